// match_name: the worked examples of the DOS-style rules, plus cases that
// show where they differ from a shell glob. Selection through the walk is
// exercised end to end in tests/e2e/frontend_test.cpp.
#include <gtest/gtest.h>

#include "driver/pattern_match.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    int expected;
};

const MatchCase MATCH_CASES[] = {
    {"*.*", "README.TXT", 1},
    {"*.*", "README", 1},
    {"*.*", "A.B.C", 1},
    {"*", "README", 1},
    {"*", "README.TXT", 0},  // '*' alone wants a name without extension
    {"*.", "README", 1},
    {"*.", "README.TXT", 0},
    {"*.TXT", "README.TXT", 1},
    {"*.TXT", "A.TXTX", 0},
    {"*.X", "A", 0},
    {"*.?", "A", 0},  // after the star step only an extension starting with '*' fits no '.'
    {"*.?", "A.", 1},
    {"A*.C", "ABC.C", 1},
    {"A*.C", "A.C", 1},
    {"A*.C", "B.C", 0},
    {"A*.C", "ABC.CC", 0},
    {"A*B.TXT", "AXB.TXT", 0},  // letters after '*' in the base never match
    {"A*?.TXT", "AB.TXT", 1},
    {"?B.TXT", "AB.TXT", 1},
    {"?B.TXT", "B.TXT", 0},
    {"?B.TXT", "ABC.TXT", 0},
    {"A??.TXT", "A.TXT", 1},  // '?' past the end of the base matches nothing
    {"??", "A", 1},
    {"NAME", "NAME", 1},
    {"NAME", "NAME.TXT", 0},
    {"NAME.", "NAME", 1},
    {"NAME.*", "NAME", 1},
    {"NAME.*", "NAME.TXT", 1},
    {"NAME.T*", "NAME.T", 1},
    {"NAME.T*", "NAME.TXT", 1},
    {"NAME.T*", "NAME", 0},
    {"A.?", "A", 1},
    {"A?.?", "A", 0},
    {"A?.*", "A", 1},
    {"A.T??", "A.T", 1},
    {"A.T?*", "A.T", 0},
    {"A.T*?", "A.T", 1},
    {".TXT", "README.TXT", 0},
    {".TXT", ".TXT", 1},
    {"A.B", "A.B.C", 0},  // a second '.' is an ordinary extension character
    {"A.B*", "A.B.C", 1},
    // Beyond the worked examples.
    {"README.TXT", "README.TXT", 1},
    {"README.TXT", "README.TX", 0},
    {"README.TX", "README.TXT", 0},
    {"README.TX?", "README.TXT", 1},
    {"READ", "README", 0},  // the pattern's base ends first
    {"README", "READ", 0},
    {"?????????", "ABCDEFGH", 1},
    {"*.*", "", 1},
    {"", "", 1},
    {"", "A", 0},
    {"\x84X.TXT", "\x84X.TXT", 1},  // bytes above 7Fh compare unchanged
    {"\x84X.TXT", "\x94X.TXT", 0},
    {"?X.TXT", "\x84X.TXT", 1},
    {"A.*B", "A.XYZ", 1},  // '*' in the extension takes the rest, whatever follows
};

TEST(MatchName, WorkedExamplesAndMore) {
    for (const MatchCase& c : MATCH_CASES) {
        EXPECT_EQ(morva::match_name(c.pattern, c.name), c.expected) << "pattern '" << c.pattern << "' name '" << c.name << "'";
    }
}

TEST(MatchName, LeavesBothStringsUnchanged) {
    char pattern[] = "A*?.T?*";
    char name[] = "ABC.TXT";
    morva::match_name(pattern, name);
    EXPECT_STREQ(pattern, "A*?.T?*");
    EXPECT_STREQ(name, "ABC.TXT");
}

}  // namespace
