/*
 * Reads the members of a morva archive straight from their headers and undoes each member's stored
 * encoding. read_arc_members walks headers from the archive start: each is the mark, a method
 * byte, then a fixed body followed by the member data, until the end method. plain_member_bytes
 * chooses by method: stored data comes back as is, packed data goes through unpack_runs, and
 * squeezed data is decoded by unsqueeze into a run-encoded stream that unpack_runs then expands. A
 * fault calls ADD_FAILURE and returns what was read so far, or empty bytes, so the test keeps
 * running.
 */
#include "support/arc_members.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/arc_format.h"
#include "base/le.h"

namespace testing_support {

std::vector<ArcMember> read_arc_members(const Bytes& file) {
    size_t at = 0;
    // An empty file or one whose first byte is not the header mark is taken as a stub; its stamp
    // holds the archive's offset as a little-endian 32-bit value.
    if (file.empty() || file[0] != morva::HEADER_MARK) {
        const morva::StubMarkerSearch found = morva::find_stub_marker(file.data(), file.size());
        if (found.count == 0) {
            ADD_FAILURE() << "neither a plain archive nor a stamped stub";
            return {};
        }
        at = morva::load_le32(file.data() + found.stamp_at);
    }
    std::vector<ArcMember> members;
    for (;;) {
        // Two bytes are enough here because the end header is only a mark and a method byte.
        if (at + 2 > file.size() || file[at] != morva::HEADER_MARK) {
            ADD_FAILURE() << "no header at " << at;
            return members;
        }
        ArcMember m;
        m.method = file[at + 1];
        if (m.method == morva::METHOD_END) return members;
        // The full header size is checked only after the end method has returned, so a two-byte
        // end header at the very end of the file is still accepted.
        if (m.method == morva::METHOD_STORED_OLD || at + morva::HEADER_SIZE > file.size()) {
            ADD_FAILURE() << "a header morva-make does not write at " << at;
            return members;
        }
        const uint8_t* body = file.data() + at + 2;
        const char* name = reinterpret_cast<const char*>(body + morva::BODY_NAME_AT);
        m.name.assign(name, strnlen(name, morva::NAME_FIELD_SIZE));
        const uint32_t size = morva::load_le32(body + morva::BODY_COMPRESSED_SIZE_AT);
        m.date = morva::load_le16(body + morva::BODY_DATE_AT);
        m.time = morva::load_le16(body + morva::BODY_TIME_AT);
        m.crc = morva::load_le16(body + morva::BODY_CRC_AT);
        m.original_size = morva::load_le32(body + morva::BODY_ORIGINAL_SIZE_AT);
        at += morva::HEADER_SIZE;
        // at is at most the file size after the check above, so this subtraction cannot wrap,
        // while at + size could overflow.
        if (size > file.size() - at) {
            ADD_FAILURE() << m.name << ": its data pass the end of the file";
            return members;
        }
        m.data.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + size));
        at += size;
        members.push_back(std::move(m));
    }
}

namespace {

Bytes unpack_runs(const Bytes& in) {
    Bytes out;
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] != morva::RUN_MARKER) {
            out.push_back(in[i]);
            continue;
        }
        // The byte after the marker is a count: 0 stands for the marker itself, and c repeats the
        // last output byte to c copies in all, so "A", marker, 4 gives AAAA.
        if (++i == in.size()) {
            ADD_FAILURE() << "a run marker ends the data";
            break;
        }
        if (in[i] == 0) {
            out.push_back(morva::RUN_MARKER);
        } else if (out.empty()) {
            ADD_FAILURE() << "a run before any byte";
            break;
        } else {
            const uint8_t repeated = out.back();
            out.insert(out.end(), in[i] - 1u, repeated);
        }
    }
    return out;
}

// The squeeze code: a node count, the nodes (two children each, a node
// index or the complement of a symbol, 256 the end), then the codes, the
// first step in a byte's lowest bit.
Bytes unsqueeze(const Bytes& in) {
    if (in.size() < 2) return {};
    const size_t nodes = morva::load_le16(in.data());
    // The codes start after the 2-byte count and 4 bytes per node (two 16-bit children).
    size_t bit = (2 + 4 * nodes) * 8;
    if (nodes == 0 || bit > in.size() * 8) {
        ADD_FAILURE() << "a squeeze tree of " << nodes << " nodes";
        return {};
    }
    Bytes runs;
    for (;;) {
        int node = 0;
        while (node >= 0) {
            if (bit >= in.size() * 8) {
                ADD_FAILURE() << "the codes end before the end symbol";
                // Returns the symbols decoded so far, with their runs expanded.
                return unpack_runs(runs);
            }
            const int step = (in[bit / 8] >> (bit % 8)) & 1;
            bit++;
            const uint8_t* pair = in.data() + 2 + 4 * static_cast<size_t>(node);
            // Children are signed 16-bit values: 0 or more is the next node, and a negative one
            // ends the walk with symbol -(node+1), so -66 gives 65.
            node = static_cast<int16_t>(morva::load_le16(pair + 2 * step));
            if (node >= static_cast<int>(nodes)) {
                ADD_FAILURE() << "a child outside the tree";
                return {};
            }
        }
        const int symbol = -(node + 1);
        if (symbol == 256) return unpack_runs(runs);
        runs.push_back(static_cast<uint8_t>(symbol));
    }
}

}  // namespace

Bytes plain_member_bytes(const ArcMember& member) {
    switch (member.method) {
    case morva::METHOD_STORED:
        return member.data;
    case morva::METHOD_PACKED:
        return unpack_runs(member.data);
    case morva::METHOD_SQUEEZED:
        return unsqueeze(member.data);
    default:
        ADD_FAILURE() << member.name << ": method " << int(member.method) << " is not read here";
        return {};
    }
}

}  // namespace testing_support
