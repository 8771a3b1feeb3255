// The POSIX host's console: which locale names mean a UTF-8 terminal.
#include <gtest/gtest.h>

#include "platform/host_dos.h"

namespace {

TEST(HostConsoleTest, LocaleNamesThatMeanUtf8) {
    struct Case {
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"en_US.UTF-8", true},
        {"C.utf8", true},            // glibc's own spelling
        {"de_DE.UTF-8@euro", true},  // a modifier after the character set
        {"UTF-8", true},             // macOS sets LC_CTYPE to the character set alone
        {"C", false},
        {"POSIX", false},
        {"en_US", false},
        {"en_US.ISO-8859-1", false},
        {"en_US.UTF-16", false},
        {"en_US.UTF-8x", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(morva::locale_uses_utf8(c.name), c.utf8) << (c.name ? c.name : "(unset)");
}

}  // namespace
