// The path map's writer: which paths it takes, the text it lays out, and
// the member it makes of the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "arcwrite/path_map.h"
#include "base/arc_format.h"
#include "support/arc_members.h"

namespace {

// An empty string from path_map_refusal means the path is taken. Any other result is the reason it
// is refused.
TEST(PathMap, TakesOnlyPathsAStubCanFollow) {
    // The path is exactly PATH_MAP_PATH_MAX bytes long: max - 4 'a's plus the 4 bytes "/b.c".
    // Adding "c" makes it one over.
    const std::string at_limit = std::string(morva::PATH_MAP_PATH_MAX - 4, 'a') + "/b.c";
    struct Case {
        const char* why;
        std::string path;
        bool taken;
    };
    const Case cases[] = {
        {"a folder and a file", "proj/src/main.c", true},
        {"spaces, dots inside names and '='", "my dir/.profile/x=y..txt", true},
        {"two- to four-byte UTF-8", "caf\u00e9/\u20ac/\U0001F600.txt", true},
        {"the longest path", at_limit, true},
        {"one byte longer", at_limit + "c", false},
        {"empty", "", false},
        {"absolute", "/etc/passwd", false},
        {"a slash at the end", "proj/", false},
        {"two slashes", "proj//x", false},
        {"'.'", "proj/./x", false},
        {"'..'", "../x", false},
        {"only dots and spaces, which Windows makes '..'", "x/.. /y", false},
        {"three dots", ".../y", false},
        {"a name ending in a dot", "notes./y.", true},
        {"a backslash", "a\\b", false},
        {"a colon", "c:x", false},
        {"a tab", "a\tb", false},
        {"DEL", "a\x7f", false},
        {"C1 as UTF-8", "a\xc2\x9f", false},
        {"U+00A0 after C1 is fine", "a\xc2\xa0", true},
        {"a lone continuation byte", "a\x80", false},
        {"a sequence cut short at the end", "caf\xc3", false},
        {"an overlong '/'", "a\xc0\xaf" "b", false},
        {"a surrogate", "a\xed\xa0\x80", false},
        {"past U+10FFFF", "a\xf4\x90\x80\x80", false},
        {"Latin-1", "caf\xe9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(arcwrite::path_map_refusal(c.path).empty(), c.taken) << c.why;
}

TEST(PathMap, TextIsTheSignatureTheCountThePasswordLineAndOneLinePerMember) {
    const std::vector<arcwrite::PathMapEntry> entries = {
        {"README", 0644, "proj/README"},
        {"RUN.SH", 04755, "proj/bin/run.sh"},  // set-id and sticky are dropped
        {"CAF__~1.TXT", 0600, "proj/caf\u00e9.txt"},
    };
    const std::string lines =
        "README\t0644\tproj/README\r\n"
        "RUN.SH\t0755\tproj/bin/run.sh\r\n"
        "CAF__~1.TXT\t0600\tproj/caf\u00e9.txt\r\n";
    // With an empty password no password line is written. The header goes straight from the member
    // count to the entry lines, and the seed 0x1234 appears nowhere.
    const arcwrite::Bytes plain = arcwrite::path_map_text(entries, "", 0x1234);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "MORVA PATH MAP 1\r\nmembers 3\r\n" + lines);

    // The password as the members are scrambled: letters without case.
    char expected[32];
    // The password line carries the seed as four hex digits and the check, which is computed over
    // the upper-case password and its 11 bytes. So every spelling below, whatever its case, must
    // give this same line.
    std::snprintf(expected, sizeof expected, "password 0A0B %04X\r\n",
                  static_cast<unsigned>(morva::path_map_password_check(0x0A0B, "OPEN SESAME", 11)));
    // Each spelling differs only in case, so all three must produce the same text.
    for (const char* password : {"open sesame", "OPEN SESAME", "Open Sesame"}) {
        const arcwrite::Bytes text = arcwrite::path_map_text(entries, password, 0x0A0B);
        EXPECT_EQ(std::string(text.begin(), text.end()),
                  std::string("MORVA PATH MAP 1\r\nmembers 3\r\n") + expected + lines)
            << password;
    }
    // The check must change when one letter of the password changes, and when the seed changes.
    EXPECT_NE(arcwrite::path_map_check(0x0A0B, "open sesame"), arcwrite::path_map_check(0x0A0B, "open sesamf"));
    EXPECT_NE(arcwrite::path_map_check(0x0A0B, "open sesame"), arcwrite::path_map_check(0x0A0C, "open sesame"));

    // What would break a line or lead out of the output folder is refused.
    for (const arcwrite::PathMapEntry& bad : {arcwrite::PathMapEntry{"A", 0644, "../A"},
                                              arcwrite::PathMapEntry{"A", 0644, "a\r\nB\t0644\tb"},
                                              arcwrite::PathMapEntry{"A\tB", 0644, "a"},
                                              arcwrite::PathMapEntry{"", 0644, "a"}})
        EXPECT_THROW(arcwrite::path_map_text({bad}, "", 0), std::invalid_argument) << bad.path;
}

// The writer tries each method and keeps the smallest, and never scrambles the map. Whichever
// method wins, the name, date, time, CRC and original size must match the plain text.
TEST(PathMap, MemberIsTheSmallestOfStoredPackedAndSqueezedNeverScrambled) {
    std::string many_lines = "MORVA PATH MAP 1\r\nmembers 200\r\n";
    for (int k = 0; k < 200; k++) many_lines += "FILE~" + std::to_string(k) + "\t0644\tsome/deep/folder/file\r\n";
    struct Case {
        const char* why;
        std::string text;
        uint8_t method;
    };
    const Case cases[] = {
        {"short and without repeats: stored (the simplest of equal sizes)", "MORVA PATH MAP 1\r\n", morva::METHOD_STORED},
        {"runs: packed beats stored", "ab" + std::string(200, 'x'), morva::METHOD_PACKED},
        {"a long map of few letters: squeezed", many_lines, morva::METHOD_SQUEEZED},
    };
    for (const Case& c : cases) {
        const arcwrite::Bytes text(c.text.begin(), c.text.end());
        const arcwrite::ArchiveMember m = arcwrite::path_map_member(text, 0x5021, 0x6000);
        EXPECT_EQ(m.name, morva::PATH_MAP_NAME);
        EXPECT_EQ(m.method, c.method) << c.why;
        EXPECT_EQ(m.date, 0x5021);
        EXPECT_EQ(m.time, 0x6000);
        EXPECT_EQ(m.crc, arcwrite::crc16(text));
        EXPECT_EQ(m.original_size, text.size());
        // The result is read back through the test reader to show the chosen method decodes to the
        // original text.
        testing_support::ArcMember read;
        read.name = m.name;
        read.method = m.method;
        read.data = m.data;
        EXPECT_EQ(testing_support::plain_member_bytes(read), text) << c.why;
    }
}

}  // namespace
