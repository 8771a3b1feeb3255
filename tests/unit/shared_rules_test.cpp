// The rules hosts share: which locale names mean a UTF-8 terminal (POSIX),
// which text is UTF-8 (a member's text on a console that shows Unicode),
// which member names are DOS devices or hold characters DOS and Windows
// reserve (also through the driver, in the double).
#include <gtest/gtest.h>

#include "arcwrite/arc_writer.h"
#include "platform/shared_rules.h"
#include "support/fake_dos.h"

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

TEST(HostConsoleTest, Utf8TextAndTheSequenceCutAtTheEnd) {
    struct Case {
        const char* why;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"ASCII", "plain text\r\n", true},
        {"two, three and four bytes", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x94 \xF0\x9F\x98\x80", true},
        {"a sequence cut by the block's end", "ok \xE2\x95", true},
        {"a four-byte sequence cut after its lead", "ok \xF0", true},
        {"code page 437 box drawing", "\xC9\xCD\xCD\xBB", false},
        {"a lone continuation byte", "a\x80", false},
        {"a lead without its continuation, mid-block", "\xC3 b", false},
        {"an overlong form of '/'", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past 10FFFFh", "\xF4\x90\x80\x80", false},
        {"the largest code point", "\xF4\x8F\xBF\xBF", true},
        {"a byte UTF-8 never uses", "\xFF", false},
        {"empty", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(morva::is_utf8_text(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.utf8)
            << c.why;
}

struct ReservedCase {
    const char* name;
    bool device;
    bool reserved;
};

const ReservedCase RESERVED_CASES[] = {
    {"CON", true, true},
    {"con.txt", true, true},  // any case, any extension
    {"Nul", true, true},
    {"AUX.TAR.GZ", true, true},
    {"PRN", true, true},
    {"CON .TXT", true, true},  // spaces before the extension are dropped by Windows
    {"COM1", true, true},
    {"lpt9.doc", true, true},
    {"COM0", true, true},
    {"LPT\xFD", true, true},  // superscript 2
    {"CONIN$", true, true},
    {"conout$.x", true, true},
    {"A<B", false, true},
    {"A>B", false, true},
    {"A\"B", false, true},
    {"A|B", false, true},
    {"A?B", false, true},
    {"A*", false, true},
    {"A\x01", false, true},
    {"\x1F", false, true},
    {"CONSOLE.TXT", false, false},
    {"XCON", false, false},
    {"COM10", false, false},
    {"COM", false, false},
    {"COMA", false, false},
    {"LPT1X.TXT", false, false},
    {".CON", false, false},
    {"NUL_", false, false},
    {"README.TXT", false, false},
    {"CAF\x82.TXT", false, false},
    {"A B", false, false},
    {"A\x7F", false, false},
};

TEST(DosNames, DevicesAndReservedCharacters) {
    for (const ReservedCase& c : RESERVED_CASES) {
        EXPECT_EQ(morva::is_dos_device_name(c.name), c.device) << c.name;
        EXPECT_EQ(morva::is_dos_reserved_name(c.name), c.reserved) << c.name;
    }
}

TEST(DosNames, ReservedMembersAreRefusedAndTheWalkGoesOn) {
    testing_support::FakeDos fake;
    fake.reserved_name = morva::is_dos_reserved_name;
    auto member = [](const char* name) {
        return arcwrite::make_member(name, arcwrite::Bytes{'x'}, arcwrite::METHOD_STORED);
    };
    fake.files["SELF.EXE"] = arcwrite::archive_bytes({member("NUL.TXT"), member("A?.TXT"), member("OK.TXT")});
    EXPECT_EQ(testing_support::run_stub(fake, {"SELF.EXE"}), 1);
    EXPECT_NE(fake.console.find("MORVA: Unsafe file name: NUL.TXT\r\n"
                                "MORVA: Unsafe file name: A?.TXT\r\n"
                                " Extracting: OK.TXT\r\n"),
              std::string::npos)
        << fake.console;
    EXPECT_EQ(fake.files.count("NUL.TXT") + fake.files.count("A?.TXT"), 0u);
    EXPECT_EQ(fake.file_text("OK.TXT"), "x");
    // Testing and listing write no file: the names are no concern there.
    EXPECT_EQ(testing_support::run_stub(fake, {"SELF.EXE", "-T"}), 0);
}

}  // namespace
