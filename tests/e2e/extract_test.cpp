// The combined file run as a process: extraction, testing, typing,
// printing, existing files, passwords, damaged archives and disk full.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::Bytes;
using arcwrite::ArchiveMember;
using testing_support::after_banner;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;

namespace {

using testing_support::text_bytes;

ProcessOptions with_input(const std::string& input) {
    ProcessOptions o;
    o.input = input;
    return o;
}
ProcessOptions with_printer(const std::string& path) {
    ProcessOptions o;
    o.printer_file = path;
    return o;
}
ProcessOptions with_size_limit(long bytes) {
    ProcessOptions o;
    o.file_size_limit = bytes;
    return o;
}


// 15 March 1991 13:45:30 as DOS words.
constexpr uint16_t DATE_1991 = (11 << 9) | (3 << 5) | 15;
// Both words are packed the DOS way. The date word holds 11 years after 1980, month 3 and day 15.
// The time word holds hour 13 and minute 45, and keeps seconds halved, so 15 in its low five bits
// reads back as 30 seconds.
constexpr uint16_t TIME_134530 = (13 << 11) | (45 << 5) | 15;

// Every member used unqualified in the tests comes from SfxDir: make, make_raw, run, file, exists,
// dir, sfx and title.
struct SfxTest : ::testing::Test, testing_support::SfxDir {};

// Each member built here carries no password and the fixed 1991 date and time, so the date and
// newer-only tests can predict the stamps.
ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, text_bytes(content), morva::METHOD_STORED, "", DATE_1991, TIME_134530);
}
ArchiveMember packed(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, text_bytes(content), morva::METHOD_PACKED, "", DATE_1991, TIME_134530);
}

// The packed member is content with long runs of one byte. The expected lines show that a stored
// member is reported as Extracting and a packed one as un-Packing.
TEST_F(SfxTest, ExtractsEveryMemberWithItsDateAndTime) {
    std::string runs = std::string(1000, 'x') + "\x90\x90 end" + std::string(300, '\x90');
    make({stored("A.TXT", "hello\r\n"), packed("b.bin", runs)});
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after_banner(r.out), title() + " Extracting: A.TXT\r\n un-Packing: b.bin\r\n");
    EXPECT_EQ(file("A.TXT"), "hello\r\n");
    EXPECT_EQ(file("b.bin"), runs);
    // Contents are checked on every host; only the timestamp checks are skipped. tm_year counts
    // from 1900 and tm_mon from zero, so 91 and 2 mean March 1991.
    SKIP_WITHOUT(testing_support::HostProperty::FILE_DATES);
    struct stat st;
    ASSERT_EQ(stat((dir + "/A.TXT").c_str(), &st), 0);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year, 91);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 15);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    EXPECT_EQ(local.tm_sec, 30);
}

// Flipping the lowest CRC bit breaks BAD.TXT. An empty member with a nonzero stored CRC fails as
// well, so empty data is still checked. The old stored method must also pass. Two failures make
// the exit code 1, and test mode creates no files.
TEST_F(SfxTest, TestModeVerdicts) {
    ArchiveMember bad = stored("BAD.TXT", "data");
    bad.crc ^= 1;
    ArchiveMember empty = stored("EMPTY", "");
    ArchiveMember empty_bad = stored("EMPTYBAD", "");
    empty_bad.crc = 0x1234;
    ArchiveMember old = stored("OLD.TXT", "old form");
    old.method = morva::METHOD_STORED_OLD;
    make({stored("GOOD.TXT", "data"), bad, empty, empty_bad, old});
    ProcessResult r = run({"-T"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), title("Searching: ") +
                                       "Testing: GOOD.TXT      Ok\r\n"
                                       "Testing: BAD.TXT       MORVA:  Warning!  file BAD.TXT fails CRC check.\r\n"
                                       "Testing: EMPTY         Ok\r\n"
                                       "Testing: EMPTYBAD      MORVA:  Warning!  file EMPTYBAD fails CRC check.\r\n"
                                       "Testing: OLD.TXT       Ok\r\n");
    EXPECT_FALSE(exists("GOOD.TXT"));
}

// The byte pattern i * 7 + i / 300 keeps the 40000 bytes from repeating in short cycles. The
// switches run together in one argument: lower-case g and upper-case G both take the rest of the
// argument as the password. A password off by one letter shows up only as a CRC failure with exit
// code 1.
TEST_F(SfxTest, PasswordUnscramblesAndWrongPasswordFailsTheCheck) {
    Bytes content(40000);
    for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<uint8_t>(i * 7 + i / 300);
    make({arcwrite::make_member("S.BIN", content, morva::METHOD_STORED, "secret"),
          arcwrite::make_member("P.BIN", content, morva::METHOD_PACKED, "secret")});
    ProcessResult good = run({"-Tgsecret"});
    EXPECT_EQ(good.exit_code, 0) << good.out;
    EXPECT_NE(good.out.find("Testing: S.BIN         Ok\r\nTesting: P.BIN         Ok\r\n"), std::string::npos);
    ProcessResult wrong = run({"-TGsecrex"});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_NE(wrong.out.find("file S.BIN fails CRC check."), std::string::npos);
    ProcessResult extract = run({"-Gsecret"});
    EXPECT_EQ(extract.exit_code, 0);
    EXPECT_EQ(file("S.BIN"), std::string(content.begin(), content.end()));
}

// The 0x1A byte in the middle reaches the console unchanged rather than ending the text. A blank
// line separates the header from the member text.
TEST_F(SfxTest, ConsoleShowsMembersUnchanged) {
    make({stored("A.TXT", "one\x1a two")});
    ProcessResult r = run({"-C"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after_banner(r.out), title() + " Extracting: <to console> A.TXT\r\n\r\none\x1a two\r\n");
}

TEST_F(SfxTest, PagerPromptsAndEsc) {
    std::string lines;
    for (int i = 1; i <= 30; i++) lines += "line " + std::to_string(i) + "\r\n";
    make({stored("A.TXT", lines), stored("B.TXT", "short\r\n")});
    const std::string more = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
    const std::string erase = "\r" + std::string(64, ' ') + "\r";
    // The first prompt comes after the 22nd line; Esc drops the rest, and
    // the next member is shown from its start with the <EOF> pause.
    ProcessResult r = run({"-CM"}, with_input("x\x1b" "k"));
    // Only one prompt appears although two keys came before Esc, so the x did not advance a
    // screen. After Esc the prompt line is wiped with 64 spaces. The final k answers the <EOF>
    // pause, which is then erased with five spaces, one per character of <EOF>.
    EXPECT_EQ(r.exit_code, 0);
    std::string first22;
    for (int i = 1; i <= 22; i++) first22 += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(after_banner(r.out), title() + " Extracting: <to console> A.TXT\r\n\r\n" + first22 + more + erase +
                                       "\r\n Extracting: <to console> B.TXT\r\n\r\nshort\r\n\r\n<EOF>\r     \r");
    // End of input counts as Space and never spins.
    ProcessResult closed = run({"-CM"});
    // With no input at all, the run still reaches the last line and the <EOF> pause and exits 0.
    EXPECT_EQ(closed.exit_code, 0);
    EXPECT_NE(closed.out.find("line 30\r\n\r\n<EOF>"), std::string::npos);
}

// By default each member sent to the printer is followed by a form feed and a carriage return.
// With B the members are joined with nothing between them. The second check sees only the raw
// output, so the printer file starts fresh on each run.
TEST_F(SfxTest, PrinterGetsMembersWithFormFeedsUnlessRaw) {
    SKIP_WITHOUT(testing_support::HostProperty::PRINTER_DESCRIPTOR);
    make({stored("A.TXT", "page one"), stored("B.TXT", "page two")});
    std::string printer = dir + "/printer.out";
    ProcessResult r = run({"-P"}, with_printer(printer));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(" Extracting: <to printer> A.TXT\r\n"), std::string::npos);
    EXPECT_EQ(file("printer.out"), "page one\x0c\rpage two\x0c\r");
    ProcessResult raw = run({"-PB"}, with_printer(printer));
    EXPECT_EQ(raw.exit_code, 0);
    EXPECT_EQ(file("printer.out"), "page onepage two");
}

TEST_F(SfxTest, ExistingFiles) {
    make({stored("A.TXT", "new")});
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string input;
        std::string expected_file;
        std::string expected_tail;
    };
    const std::string question = "Warning!  file A.TXT already exists!  overwrite (y/n)? ";
    const Case cases[] = {
        {"n keeps the file", {}, "n", "old", question + "n\r\nA.TXT not extracted.\r\n"},
        {"other keys are ignored until Y", {}, "qzY", "new", question + "y\r\n Extracting: A.TXT\r\n"},
        {"closed input answers n", {}, "", "old", question + "n\r\nA.TXT not extracted.\r\n"},
        {"-R replaces without asking", {"-R"}, "", "new", " Extracting: A.TXT\r\n"},
    };
    // A.TXT is rewritten as "old" before every case, so each answer starts from the same conflict.
    for (const Case& c : cases) {
        std::ofstream(dir + "/A.TXT") << "old";
        ProcessResult r = run(c.args, with_input(c.input));
        EXPECT_EQ(r.exit_code, 0) << c.why;
        EXPECT_EQ(file("A.TXT"), c.expected_file) << c.why;
        std::string out = after_banner(r.out);
        // The search for the first CRLF starts at index 2, skipping a possible leading CRLF, so
        // the substring drops the title line and keeps the question and what follows it. An
        // upper-case Y is echoed as lower-case y.
        EXPECT_EQ(out.substr(out.find("\r\n", 2) + 2), c.expected_tail) << c.why;
    }
}

TEST_F(SfxTest, NewerOnlyComparesDateThenTime) {
    make({stored("A.TXT", "member")});
    struct Case {
        const char* why;
        int seconds_offset;  // the existing file's time relative to the member's
        bool replaced;
    };
    const Case cases[] = {{"same date and time: kept", 0, false},
                          {"two seconds older: replaced", -2, true},
                          {"a day newer: kept", 86400, false}};
    std::tm member{};
    member.tm_year = 91, member.tm_mon = 2, member.tm_mday = 15, member.tm_hour = 13, member.tm_min = 45,
    member.tm_sec = 30, member.tm_isdst = -1;
    // tm_isdst = -1 lets mktime settle daylight saving itself, so member_time is the member's
    // stamp read as local time.
    time_t member_time = mktime(&member);
    for (const Case& c : cases) {
        std::ofstream(dir + "/A.TXT") << "existing";
        // The same time is set for access and modification. Minus two seconds is the smallest step
        // a DOS time word can show, and it is enough to count as older.
        struct timespec times[2] = {{member_time + c.seconds_offset, 0}, {member_time + c.seconds_offset, 0}};
        utimensat(AT_FDCWD, (dir + "/A.TXT").c_str(), times, 0);
        ProcessResult r = run({"-N"});
        EXPECT_EQ(r.exit_code, 0) << c.why;
        EXPECT_EQ(file("A.TXT"), c.replaced ? "member" : "existing") << c.why;
        // The exit code is 0 whether or not the file is kept. Only a replaced file prints an
        // Extracting line.
        EXPECT_EQ(after_banner(r.out), title() + (c.replaced ? " Extracting: A.TXT\r\n" : "")) << c.why;
    }
}

// -Q removes even the banner, so the whole output is compared with an empty string.
TEST_F(SfxTest, QuietSwitchSilencesEverything) {
    make({stored("A.TXT", "x")});
    ProcessResult r = run({"-Q"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file("A.TXT"), "x");
    ProcessResult console = run({"-Q", "-C"});
    EXPECT_EQ(console.out, "x");  // member text does not go through the message handle
}

// Each of these argument sets ends on a usage screen with code 1, before any Unarcing line appears
// and before anything is extracted.
TEST_F(SfxTest, UsageScreensEndWithCodeOne) {
    make({stored("A.TXT", "x")});
    for (const char* args : {"-L", "-Z", "-G", "-XG", "-"}) {
        ProcessResult r = run({args});
        EXPECT_EQ(r.exit_code, 1) << args;
        EXPECT_EQ(r.out.find("Unarcing"), std::string::npos) << args;
    }
    EXPECT_FALSE(exists("A.TXT"));
}

TEST_F(SfxTest, OutputDirectoryAndPatterns) {
    make({stored("A.TXT", "a"), stored("B.TXT", "b")});
    mkdir((dir + "/sub").c_str(), 0755);
    // The first plain argument names the output directory and the next one is a member pattern.
    // The Extracting line shows the path in the host's own form.
    ProcessResult r = run({"sub", "B.TXT"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after_banner(r.out), title("Searching: ") + " Extracting: " + testing_support::shown_path("sub/B.TXT") + "\r\n");
    EXPECT_EQ(file("sub/B.TXT"), "b");
    EXPECT_FALSE(exists("sub/A.TXT"));
    // An absolute directory with a trailing slash works too. The lower-case pattern a.txt still
    // selects A.TXT, so matching ignores case.
    ProcessResult absolute = run({"-X", dir + "/sub/", "a.txt"});
    EXPECT_EQ(absolute.exit_code, 0);
    EXPECT_EQ(file("sub/A.TXT"), "a");
    ProcessResult none = run({"-X", "-R"});  // -R after the switch is a pattern
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(after_banner(none.out), title("Searching: ") + "\r\nMORVA: No file(s) found.\r\n"
                                      "Hint: only the first argument is a switch; combine them, as in -RGsecret.\r\n");
}

// A parent reference, a path separator and a bare dot are each refused as unsafe names, and method
// 7 is refused as unknown. Each refusal is one line and the run goes on, so OK.TXT is still
// extracted, but the exit code becomes 1.
TEST_F(SfxTest, RefusedMembersAreReportedAndPassedOver) {
    ArchiveMember unknown = stored("M7.DAT", "seven");
    unknown.method = 7;
    make({stored("../ESCAPE", "x"), stored("a/b", "x"), stored(".", "x"), unknown, stored("OK.TXT", "fine")});
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), title() +
                                       "MORVA: Unsafe file name: ../ESCAPE\r\n"
                                       "MORVA: Unsafe file name: a/b\r\n"
                                       "MORVA: Unsafe file name: .\r\n"
                                       "MORVA: Unknown compression method for: M7.DAT\r\n"
                                       " Extracting: OK.TXT\r\n");
    EXPECT_EQ(file("OK.TXT"), "fine");
    EXPECT_FALSE(exists("../ESCAPE"));
}

TEST_F(SfxTest, DamagedArchives) {
    Bytes a = arcwrite::member_bytes(stored("A.TXT", "aaa"));
    Bytes b = arcwrite::member_bytes(stored("B.TXT", "bbb"));
    // cat joins the byte pieces in order and builds the damaged archives.
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // size_override lets the header claim 1000 compressed bytes when only three exist, so reading
    // runs past the end of the file.
    ArchiveMember long_size = stored("C.TXT", "ccc");
    long_size.size_override = true;
    long_size.compressed_size = 1000;
    const std::string error = "\r\nMORVA: " + testing_support::shown_path(sfx) + " - error in archive.\r\n";
    struct Case {
        const char* why;
        Bytes archive;
        int code;
        std::string tail;
    };
    const Case cases[] = {
        {"junk between members is passed over", cat({{'j', 'u', 'n', 'k'}, a, {0x00, 0x1A, 0xC8, 0x1A}, b, arcwrite::end_marker()}),
         0, "Testing: A.TXT         Ok\r\nTesting: B.TXT         Ok\r\n"},
        {"a doubled mark reads as one header", cat({{0x1A}, a, arcwrite::end_marker()}), 0, "Testing: A.TXT         Ok\r\n"},
        {"missing end marker", cat({a}), 5, "Testing: A.TXT         Ok\r\n" + error},
        {"cut inside a header", cat({a, Bytes(b.begin(), b.begin() + 10)}), 5, "Testing: A.TXT         Ok\r\n" + error},
        {"size past the end of the file", cat({a, arcwrite::member_bytes(long_size), arcwrite::end_marker()}), 5,
         "Testing: A.TXT         Ok\r\nTesting: C.TXT         MORVA:  Warning!  file C.TXT fails CRC check.\r\n" + error},
        {"no members at all", arcwrite::end_marker(), 1, "\r\nMORVA: No file(s) found.\r\n"},
        {"nothing appended", {}, 5, error},
    };
    // Each case replaces the appended archive and runs in test mode. Code 5 comes with the "error
    // in archive" line, while an archive holding only an end marker gives code 1 and "No file(s)
    // found".
    for (const Case& c : cases) {
        make_raw(c.archive);
        ProcessResult r = run({"-T"});
        EXPECT_EQ(r.exit_code, c.code) << c.why;
        EXPECT_EQ(after_banner(r.out), title("Searching: ") + c.tail) << c.why;
    }
}

TEST_F(SfxTest, DiskFullRemovesThePartialFileAndEndsWithCodeSeven) {
    Bytes big(300000, 'z');
    make({stored("FIRST.TXT", "kept"), arcwrite::make_member("BIG.BIN", big, morva::METHOD_STORED),
          stored("LAST.TXT", "never")});
    // The 100000-byte limit is a third of BIG.BIN's 300000 bytes, so its write fails partway
    // through. The partial file is removed and extraction stops, so LAST.TXT is never created. The
    // run ends with code 7.
    ProcessResult r = run({}, with_size_limit(100000));
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(after_banner(r.out),
              title() + " Extracting: FIRST.TXT\r\n Extracting: BIG.BIN\r\n\r\nMORVA: Disk full file: BIG.BIN\r\n");
    EXPECT_EQ(file("FIRST.TXT"), "kept");
    EXPECT_FALSE(exists("BIG.BIN"));
    EXPECT_FALSE(exists("LAST.TXT"));
}

TEST_F(SfxTest, UncreatableFileIsReportedAndTheRunGoesOn) {
    make({stored("A.TXT", "a"), stored("B.TXT", "b")});
    // -R rules out the overwrite question, so the directory in the way fails only at file
    // creation. That failure is reported, B.TXT is still extracted, and the exit code is 1.
    mkdir((dir + "/A.TXT").c_str(), 0755);  // a directory in the way
    ProcessResult r = run({"-R"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), title() + " Extracting: A.TXT\r\nMORVA: Can't create: A.TXT\r\n Extracting: B.TXT\r\n");
    EXPECT_EQ(file("B.TXT"), "b");
}

}  // namespace
