// Finding the archive in a file: at its start, by our stub's stamp, or by
// the chain of headers behind a stub of unknown length.
//
// The chain search tries every marker byte of the file's head in order.
// The header after a plausible one is fixed by that header alone, so
// whether an offset leads to the end marker is a property of the offset:
// every offset of a chain that failed is remembered and ends any later
// chain that reaches it. Each offset is thus read once however many
// candidates share it, and the work stays linear in the head plus the
// headers read; CHAIN_SEARCH_HEADER_LIMIT caps the latter.
#include "morva_make/archive_find.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/arc_format.h"
#include "base/le.h"

namespace morva_make {

namespace {

// The walk's offsets are 32-bit: a header past this one cannot be reached.
constexpr uint64_t LAST_REACHABLE = UINT32_MAX;

class FileHead {
public:
    FileHead(const ReadAt& read_at, uint64_t file_size) : read_at_(read_at), size_(file_size) {
        bytes_.resize(static_cast<size_t>(std::min<uint64_t>(file_size, ARCHIVE_HEAD_SIZE)));
        size_t n = 0;
        while (n < bytes_.size()) {
            const size_t got = read_at_(n, bytes_.data() + n, bytes_.size() - n);
            if (got == 0) break;
            n += got;
        }
        bytes_.resize(n);
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint64_t file_size() const { return size_; }

    // Up to 'n' bytes at 'offset': from the head when it holds them.
    size_t read(uint64_t offset, uint8_t* into, size_t n) const {
        if (offset >= size_) return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
        if (offset + n <= bytes_.size()) {
            std::memcpy(into, bytes_.data() + offset, n);
            return n;
        }
        return read_at_(offset, into, n);
    }

private:
    const ReadAt& read_at_;
    uint64_t size_;
    std::vector<uint8_t> bytes_;
};

// A header or the end marker starts at 'offset'.
bool header_starts_at(const FileHead& file, uint64_t offset) {
    uint8_t mark[2];
    return file.read(offset, mark, 2) == 2 && mark[0] == morva::HEADER_MARK &&
           mark[1] <= morva::METHOD_LAST_IN_HEADER;
}

// A name field DOS could hold as a file name: 1 to 12 characters before a
// NUL, no control byte, no path or drive separator, not "." or "..". Case,
// spaces and the code page's letters are left alone: archives hold them.
bool plausible_name(const uint8_t* field) {
    size_t n = 0;
    while (n < static_cast<size_t>(morva::NAME_FIELD_SIZE) && field[n] != 0) n++;
    if (n == 0 || n == static_cast<size_t>(morva::NAME_FIELD_SIZE) || field[0] == ' ') return false;
    if (field[0] == '.' && (n == 1 || (n == 2 && field[1] == '.'))) return false;
    for (size_t i = 0; i < n; i++) {
        const uint8_t c = field[i];
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

enum class Found { end_marker, member, nothing };

// What starts at 'at': the end marker, a plausible member header (and
// 'next', where the header after its data would be), or nothing.
Found examine(const FileHead& file, uint64_t at, uint64_t& next) {
    uint8_t h[morva::HEADER_SIZE];
    const size_t got = file.read(at, h, sizeof h);
    if (got < 2 || h[0] != morva::HEADER_MARK) return Found::nothing;
    if (h[1] == morva::METHOD_END) return Found::end_marker;
    if (h[1] > morva::METHOD_LAST_IN_HEADER) return Found::nothing;
    const size_t body =
        h[1] == morva::METHOD_STORED_OLD ? morva::OLD_HEADER_BODY_SIZE : morva::HEADER_BODY_SIZE;
    if (got < 2 + body || !plausible_name(h + 2 + morva::BODY_NAME_AT)) return Found::nothing;
    next = at + 2 + body + morva::load_le32(h + 2 + morva::BODY_COMPRESSED_SIZE_AT);
    if (next > std::min(file.file_size(), LAST_REACHABLE)) return Found::nothing;
    return Found::member;
}

std::optional<uint32_t> stamped_start(const FileHead& file) {
    const std::vector<uint8_t>& head = file.bytes();
    for (size_t at = 0; at + sizeof(morva::StubStamp) <= head.size(); at++) {
        if (std::memcmp(head.data() + at, morva::STUB_MARKER, morva::STUB_MARKER_SIZE) != 0) continue;
        // The stamp points past itself: a stub stored as a member of the
        // archive comes later and points back. It must point at a header.
        const uint32_t stamp = morva::load_le32(head.data() + at + morva::STUB_MARKER_SIZE);
        if (stamp >= at + sizeof(morva::StubStamp) && header_starts_at(file, stamp)) return stamp;
    }
    return std::nullopt;
}

std::optional<uint32_t> chain_start(const FileHead& file) {
    const std::vector<uint8_t>& head = file.bytes();
    std::unordered_set<uint64_t> leads_nowhere;
    std::vector<uint64_t> chain;
    size_t budget = CHAIN_SEARCH_HEADER_LIMIT;
    const uint8_t* const begin = head.data();
    const uint8_t* const end = begin + head.size();
    for (const uint8_t* p = begin; p < end; p++) {
        p = static_cast<const uint8_t*>(std::memchr(p, morva::HEADER_MARK, static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        const uint64_t start = static_cast<uint64_t>(p - begin);
        uint64_t next = 0;
        // An end marker alone is no archive: two bytes any program holds.
        if (examine(file, start, next) != Found::member || leads_nowhere.count(start) != 0) continue;
        chain.clear();
        uint64_t at = start;
        for (;;) {
            if (budget == 0) return std::nullopt;
            budget--;
            chain.push_back(at);
            if (leads_nowhere.count(next) != 0) break;
            at = next;
            const Found found = examine(file, at, next);
            if (found == Found::end_marker) return static_cast<uint32_t>(start);
            if (found == Found::nothing) break;
        }
        leads_nowhere.insert(chain.begin(), chain.end());
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint32_t> locate_archive(const ReadAt& read_at, uint64_t file_size) {
    const FileHead file(read_at, file_size);
    const std::vector<uint8_t>& head = file.bytes();
    if (head.size() >= 2 && head[0] == morva::HEADER_MARK && head[1] <= morva::METHOD_LAST_IN_HEADER) return 0;
    if (const std::optional<uint32_t> stamp = stamped_start(file)) return stamp;
    return chain_start(file);
}

std::optional<uint32_t> locate_archive_in(const uint8_t* file, size_t size) {
    const ReadAt read_at = [file, size](uint64_t offset, uint8_t* into, size_t n) -> size_t {
        if (offset >= size) return 0;
        n = std::min<size_t>(n, size - static_cast<size_t>(offset));
        std::memcpy(into, file + offset, n);
        return n;
    };
    return locate_archive(read_at, size);
}

}  // namespace morva_make
