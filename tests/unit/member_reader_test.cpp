// The member reader (decode/member_reader.h), the path map's decoder: the
// same bytes as the walk's decoders give for the same member, an end where
// the member's data end, and no tree larger than a squeezed member may have.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/run_state.h"
#include "decode/member_reader.h"
#include "driver/member.h"
#include "driver/output_target.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

// Text with 0x90 bytes, short runs and runs longer than one repeat count.
Bytes text_with_runs(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b;
    while (b.size() < n) {
        const unsigned kind = random() % 8;
        const uint8_t v = kind == 0 ? 0x90 : static_cast<uint8_t>(' ' + random() % 95);
        const size_t run = kind == 1 ? 3 + random() % 700 : kind == 0 ? 1 + random() % 4 : 1;
        b.insert(b.end(), std::min(run, n - b.size()), v);
    }
    return b;
}

MemberHeader header_of(const arcwrite::ArchiveMember& m) {
    MemberHeader h{};
    h.method = m.method;
    h.compressed_size = static_cast<uint32_t>(m.data.size());
    h.original_size = m.original_size;
    h.crc = m.crc;
    return h;
}

// The member's bytes as the reader hands them out, from 'lead' bytes into
// the file ARCHIVE; 'opened' is whether it took the member.
Bytes read_all(FakeDos& fake, uint32_t lead, const MemberHeader& h, bool& opened, uint16_t* crc = nullptr) {
    Handle handle = 0;
    EXPECT_EQ(fake.open_file("ARCHIVE", 0, handle), 0);
    static MemberReader reader;  // a 4 KiB buffer and the tree: kept off the stack, as the stub keeps it
    Bytes out;
    opened = open_member_reader(reader, handle, lead, h);
    for (int c; opened && (c = next_decoded_byte(reader)) >= 0;) out.push_back(static_cast<uint8_t>(c));
    if (crc != nullptr) *crc = reader.crc;
    fake.close_file(handle);
    return out;
}

TEST(MemberReader, GivesTheBytesTheWalksDecodersGive) {
    FakeDos fake;
    const size_t sizes[] = {0, 1, 300, MEMBER_READER_BUFFER_SIZE - 1, 3 * MEMBER_READER_BUFFER_SIZE + 17};
    for (uint8_t method : {METHOD_STORED, METHOD_PACKED, METHOD_SQUEEZED})
        for (size_t size : sizes) {
            const Bytes content = text_with_runs(size, static_cast<unsigned>(size + method));
            const arcwrite::ArchiveMember m = arcwrite::make_member("X", content, method);
            const uint32_t lead = 7;  // the member's data after other bytes, as after its header
            Bytes file(lead + m.data.size() + 1, 0x55);
            std::copy(m.data.begin(), m.data.end(), file.begin() + lead);
            file.back() = HEADER_MARK;

            testing_support::reset_run(fake);
            testing_support::load_archive(fake, file);
            for (uint32_t i = 0; i < lead; i++) next_archive_byte(byte_source);
            member_header = header_of(m);
            Handle out = 0;
            fake.files.erase("OUT");
            ASSERT_EQ(fake.create_file("OUT", false, out), 0);
            output_target.output_handle = out;
            ASSERT_TRUE(decode_and_report());
            ASSERT_EQ(fake.files["OUT"], content) << int(method) << " " << size;

            bool opened = false;
            uint16_t crc = 0;
            const Bytes read = read_all(fake, lead, member_header, opened, &crc);
            EXPECT_TRUE(opened) << int(method) << " " << size;
            EXPECT_EQ(read, fake.files["OUT"]) << int(method) << " " << size;
            EXPECT_EQ(crc, m.crc) << int(method) << " " << size;
        }
}

TEST(MemberReader, EndsWhereTheMembersDataOrSizeEnd) {
    FakeDos fake;
    const Bytes content = text_with_runs(2000, 5);
    for (uint8_t method : {METHOD_STORED, METHOD_PACKED, METHOD_SQUEEZED}) {
        const arcwrite::ArchiveMember m = arcwrite::make_member("X", content, method);
        const MemberHeader whole = header_of(m);
        bool opened = false;

        // The file ends half-way through the member's code (past the tree).
        const size_t tree_end = method == METHOD_SQUEEZED ? 2 + 4 * (size_t{m.data[0]} | size_t{m.data[1]} << 8) : 0;
        const size_t half = tree_end + (m.data.size() - tree_end) / 2;
        testing_support::reset_run(fake);
        fake.files["ARCHIVE"] = Bytes(m.data.begin(), m.data.begin() + static_cast<long>(half));
        const Bytes cut = read_all(fake, 0, whole, opened);
        EXPECT_TRUE(opened) << int(method);
        EXPECT_LT(cut.size(), content.size()) << int(method);
        EXPECT_TRUE(std::equal(cut.begin(), cut.end(), content.begin())) << int(method) << ": what came was right";

        // The header gives fewer data bytes than follow: the rest is not read.
        MemberHeader short_data = whole;
        short_data.compressed_size = static_cast<uint32_t>(half);
        fake.files["ARCHIVE"] = m.data;
        const Bytes cut_by_header = read_all(fake, 0, short_data, opened);
        EXPECT_LT(cut_by_header.size(), content.size()) << int(method);
        EXPECT_TRUE(std::equal(cut_by_header.begin(), cut_by_header.end(), content.begin())) << int(method);

        // No more bytes than the header's original size.
        MemberHeader small = whole;
        small.original_size = 100;
        EXPECT_EQ(read_all(fake, 0, small, opened), Bytes(content.begin(), content.begin() + 100)) << int(method);
    }
}

TEST(MemberReader, TakesOnlyTheMethodsAndTreesItCanRead) {
    FakeDos fake;
    testing_support::reset_run(fake);
    auto tree_of = [](int nodes) {
        Bytes data = {static_cast<uint8_t>(nodes & 0xFF), static_cast<uint8_t>(nodes >> 8)};
        for (int i = 0; i < nodes; i++) data.insert(data.end(), {0xFF, 0xFE, 0xFF, 0xFE});  // both children: the end
        data.insert(data.end(), 8, 0);
        return data;
    };
    Bytes cut_tree = tree_of(3);
    cut_tree.resize(9);
    const struct {
        const char* why;
        uint8_t method;
        Bytes data;
        bool opens;
    } rows[] = {
        {"a tree of 256 nodes", METHOD_SQUEEZED, tree_of(256), true},
        {"a tree of 257 nodes", METHOD_SQUEEZED, tree_of(257), false},
        {"a node count of FFFFh", METHOD_SQUEEZED, {0xFF, 0xFF, 0, 0, 0, 0}, false},
        {"a tree cut off", METHOD_SQUEEZED, cut_tree, false},
        {"a crunched member", METHOD_CRUNCHED, Bytes(10, 0), false},
        {"a squashed member", METHOD_SQUASHED, Bytes(10, 0), false},
    };
    for (const auto& row : rows) {
        fake.files["ARCHIVE"] = row.data;
        MemberHeader h{};
        h.method = row.method;
        h.compressed_size = static_cast<uint32_t>(row.data.size());
        h.original_size = 50;
        bool opened = false;
        const Bytes read = read_all(fake, 0, h, opened);
        EXPECT_EQ(opened, row.opens) << row.why;
        EXPECT_TRUE(read.empty()) << row.why << ": a tree of ends gives nothing";
    }
}

}  // namespace
