// Where morva-make finds the archive in a file: at the start, by our stamp,
// or by the first chain of plausible headers that reaches the end marker;
// and what that search costs on a file built to make it slow.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/arc_format.h"
#include "morva_make/archive_find.h"
#include "support/bytes.h"

using testing_support::Bytes;
using testing_support::operator+;

namespace {

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A header of 'method' (its body 23 bytes for method 1, else 27) with a
// 13-byte name field as given, for 'size' bytes of data.
Bytes header(uint8_t method, const std::string& name_field, uint32_t size) {
    Bytes h{0x1A, method};
    Bytes name(13, 0);
    std::memcpy(name.data(), name_field.data(), std::min<size_t>(name_field.size(), 13));
    h = h + name + le32(size) + Bytes{0x21, 0, 0, 0, 0, 0};
    if (method != 1) h = h + le32(size);
    return h;
}

// The header and its data.
Bytes member(uint8_t method, const std::string& name_field, uint32_t size) {
    return header(method, name_field, size) + Bytes(size, 'd');
}

const Bytes END = {0x1A, 0x00};

Bytes junk(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i % 7 == 0 ? 0x1A : 'A' + i % 26);
    b[0] = 'M';
    return b;
}

std::optional<uint32_t> locate(const Bytes& file) { return morva_make::locate_archive_in(file.data(), file.size()); }

TEST(ArchiveFind, StartsAtTheFirstWholeChain) {
    const Bytes archive = member(2, "README.TXT", 10) + member(8, "prog.bin", 300) + member(1, "OLD", 4) + END;
    Bytes stamped = Bytes{'x', 'y'} + testing_support::text_bytes(morva::STUB_MARKER) + le32(100);
    stamped.resize(100, 'S');
    const Bytes bare_stub = stamped;
    // A stamp that points at no header: taken for no stamp.
    Bytes stamp_astray = Bytes{'x'} + testing_support::text_bytes(morva::STUB_MARKER) + le32(60);
    stamp_astray.resize(200, 'S');
    const Bytes decoy_into_archive = member(2, "DECOY", 0);  // the archive follows as its next header
    Bytes cut_short = member(2, "HUGE", 1000);
    cut_short.resize(29 + 10);
    struct Case {
        const char* what;
        Bytes file;
        std::optional<uint32_t> start;
    };
    const Case cases[] = {
        {"a plain archive", archive, 0},
        {"a plain archive without members", END, 0},
        {"a damaged plain archive: its start is its start", member(2, "A", 500), 0},
        {"our stub", stamped + archive, 100},
        {"our bare stub", bare_stub, std::nullopt},
        {"a stamp that points at no header", stamp_astray + archive, 200},
        {"another tool's stub", junk(5000) + archive, 5000},
        {"a trailer after the end marker", junk(300) + archive + junk(90), 300},
        {"no end marker", junk(300) + member(2, "A", 10), std::nullopt},
        {"an end marker alone", junk(300) + END + junk(20), std::nullopt},
        {"nothing at all", {}, std::nullopt},
        {"marks only", Bytes(4000, 0x1A), std::nullopt},
        {"a chain that breaks",
         junk(50) + member(2, "BROKEN", 3) + Bytes{0x1A, 0x0C} + junk(10) + archive, 50 + 32 + 2 + 10},
        {"data past the file's end", junk(50) + cut_short + END, std::nullopt},
        {"a name without its NUL", junk(40) + member(2, "ABCDEFGHIJKLM", 0) + archive, 40 + 29},
        {"a name with a path", junk(40) + member(2, "A/B", 0) + archive, 40 + 29},
        {"a name of control bytes", junk(40) + member(2, "\x01\x02", 0) + archive, 40 + 29},
        {"an empty name", junk(40) + member(2, "", 0) + archive, 40 + 29},
        {"a method above 11", junk(40) + member(12, "A", 0) + archive, 40 + 29},
        // The first offset from which a chain reaches the end marker, even
        // when its first header is another program's bytes.
        {"a plausible header whose data lead into the archive", junk(40) + decoy_into_archive + archive, 40},
    };
    for (const Case& c : cases) EXPECT_EQ(locate(c.file), c.start) << c.what;
}

// Many starts whose chains all lead into one long chain that never ends,
// after the head, where each header costs a read: each header is read
// once, however many chains pass through it.
TEST(ArchiveFind, ReadsEachHeaderOnce) {
    const size_t starts = 2000, chain = 2000;
    const size_t tail_at = morva_make::ARCHIVE_HEAD_SIZE;
    Bytes file(tail_at, 'M');
    for (size_t i = 0; i < starts; i++) {
        const size_t at = 1 + i * 29;
        const Bytes h = header(2, "START", static_cast<uint32_t>(tail_at - at - 29));
        std::memcpy(file.data() + at, h.data(), 29);
    }
    const Bytes link = member(3, "LINK", 0), after = junk(100);
    for (size_t i = 0; i < chain; i++) file.insert(file.end(), link.begin(), link.end());
    file.insert(file.end(), after.begin(), after.end());
    size_t reads = 0;
    const morva_make::ReadAt read_at = [&](uint64_t offset, uint8_t* into, size_t n) -> size_t {
        reads++;
        if (offset >= file.size()) return 0;
        n = std::min<size_t>(n, file.size() - offset);
        std::memcpy(into, file.data() + offset, n);
        return n;
    };
    EXPECT_EQ(morva_make::locate_archive(read_at, file.size()), std::nullopt);
    EXPECT_LT(reads, 2 * (starts + chain)) << "tried anew from each start, the chain costs " << starts * chain;

    // With the end marker after the chain, the first start is the archive's.
    file.resize(file.size() - after.size());
    file.insert(file.end(), END.begin(), END.end());
    EXPECT_EQ(morva_make::locate_archive_in(file.data(), file.size()), 1u);
}

}  // namespace
