// The front end of the combined file, run as a process: the listing, the
// selection by file name patterns, the archive comment in the title line, finding
// its own file on the host, and the banner, help and usage screens.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <filesystem>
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
using testing_support::run_stub;

namespace {

using testing_support::read_file_text;

using testing_support::operator+;

// Packs a date the way the listing decodes it: years since 1980 in bits 9 and up, the month in
// bits 5 to 8, the day in bits 0 to 4. For example, 1991-03-15 gives 11<<9 | 3<<5 | 15 = 5743,
// which the listing shows as 03-15-91. A zero date is shown as 00-00-80.
constexpr uint16_t dos_date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Hours go in bits 11 and up, minutes in bits 5 to 10, and seconds halved in bits 0 to 4, so an
// odd second is lost. For example, 13:45:30 gives 13<<11 | 45<<5 | 15 = 28079, and 23:59:58
// survives exactly.
constexpr uint16_t dos_time(int hours, int minutes, int seconds) {
    return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

// A member as the listing sees it: the data are never decoded in view mode,
// so any bytes of the right length will do.
ArchiveMember listed(const std::string& name, uint8_t method, uint32_t original, uint32_t compressed,
                  uint16_t date = 0, uint16_t time = 0, uint16_t crc = 0) {
    // The Size column comes from the length of data, and the Length column comes from
    // original_size.
    ArchiveMember m;
    m.name = name;
    m.method = method;
    // The byte value does not matter, because view mode never decodes the data.
    m.data = Bytes(compressed, 0x55);
    // For METHOD_STORED_OLD the 'original' argument is ignored and the length equals the stored
    // size. This is why OLD.BIN is made with 0 and listed with 10.
    m.original_size = method == morva::METHOD_STORED_OLD ? compressed : original;
    m.date = date;
    m.time = time;
    m.crc = crc;
    return m;
}

// A real, decodable member, for the tests that extract or test. The one-byte default serves where
// only the name matters.
ArchiveMember stored(const std::string& name, const std::string& content = "x") {
    return arcwrite::make_member(name, Bytes(content.begin(), content.end()), morva::METHOD_STORED);
}

// A plain text of src/texts as the screen shows it.
std::string screen_text(const std::string& name) {
    // The source directory comes from the build, so the expected screens follow the texts as they
    // are edited.
    std::string plain = read_file_text(std::string(MORVA_SOURCE_DIR) + "/src/texts/" + name);
    std::string shown;
    // Each LF becomes CR LF, because the program ends its screen lines that way. A text already
    // holding CR LF would come out as CR CR LF.
    for (char c : plain) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

// Used with match_continuous, so it matches only at the very start of the output. The version is
// three dotted numbers, and anything after it up to the line end is allowed.
const std::regex BANNER_LINE("morva-stub [0-9]+\\.[0-9]+\\.[0-9]+[^\r\n]*\r\n");

// Starts with an empty line, so the header is set apart from the title line. The tab after each of
// the first two columns is part of the expected output.
const char HEADER_LINES[] =
    "\r\nFilename\tLength\t Method     Size   Ratio    Date      Time    CRC\r\n"
    "--------\t------\t ------    ------  -----    ----      ----    ---\r\n";
// Separates the rows from the totals. listed_names stops at it because it begins with four dashes
// and, unlike the header rule, has no tab.
const char DASH_LINE[] = "----            ------             ------  -----\r\n";
const std::string SWITCH_HINT = "Hint: only the first argument is a switch; combine them, as in -RGsecret.\r\n";
const std::string FOLDER_HINT = "Hint: to extract into a folder, write it with a trailing /, as in out/.\r\n";

// SfxDir supplies make, make_raw, run, sfx and dir as used below. Every test here builds its
// archive into the same self-extracting file before running it.
struct Frontend : ::testing::Test, testing_support::SfxDir {
    // The title line without its end, which a comment may follow.
    std::string title(const std::string& word, const std::string& path) { return "\r\n" + word + ": " + testing_support::shown_path(path); }
};

// ---------------------------------------------------------------- screens

TEST_F(Frontend, Screens) {
    // One member, so the case in which a pattern matches has something to find.
    make({stored("A.TXT")});
    // Help and usage are each followed by the same closing text.
    const std::string help = screen_text("help.txt") + screen_text("closing.txt");
    const std::string usage = screen_text("usage.txt") + screen_text("closing.txt");
    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string after_banner;  // everything printed after the banner line
        bool banner;
    } cases[] = {
        {"help", {"-L"}, 1, help, true},
        {"help, small letter", {"-l"}, 1, help, true},
        {"help ignores what follows", {"-LX", "A.TXT"}, 1, help, true},
        {"unknown letter", {"-Z"}, 1, usage, true},
        {"a digit", {"-1"}, 1, usage, true},
        {"nothing after the switch character", {"-"}, 1, usage, true},
        {"small q is no quiet switch", {"-q"}, 1, usage, true},
        {"password switch without password", {"-G"}, 1, usage, true},
        {"extract with an empty password", {"-XG"}, 1, usage, true},
        {"paged console with an empty password", {"-CMG"}, 1, usage, true},
        {"quiet help prints nothing", {"-Q", "-L"}, 1, "", false},
        {"quiet, then Q as the switch letter", {"-Q", "-Q"}, 1, "", false},
        {"help as other programs spell it", {"--help"}, 1, help, true},
        {"help, -h", {"-h"}, 1, help, true},
        // When nothing matched, one line names the likeliest slip.
        {"a name that is no member: perhaps a folder", {"-V", "NONE"}, 1,
         title("Searching", "") + "\r\n\r\nMORVA: No file(s) found.\r\n" + FOLDER_HINT, true},
        {"a second switch became a pattern", {"-V", "-R"}, 1,
         title("Searching", "") + "\r\n\r\nMORVA: No file(s) found.\r\n" + SWITCH_HINT, true},
        {"the switch hint comes first", {"-V", "NONE", "-R"}, 1,
         title("Searching", "") + "\r\n\r\nMORVA: No file(s) found.\r\n" + SWITCH_HINT, true},
        {"wildcards that match nothing: no hint", {"-V", "*.EXE", "B?"}, 1,
         title("Searching", "") + "\r\n\r\nMORVA: No file(s) found.\r\n", true},
        {"something matched: no message, no hint", {"-T", "NONE", "A.TXT"}, 0,
         title("Searching", "") + "\r\nTesting: A.TXT         Ok\r\n", true},
    };
    for (const auto& c : cases) {
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.what;
        std::string out = r.out;
        // The quiet cases print nothing at all, not even the banner, so for them the whole output
        // must be empty.
        if (c.banner) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(out, m, BANNER_LINE, std::regex_constants::match_continuous))
                << c.what << ": " << out;
            out = out.substr(m.length());
        }
        std::string expected = c.after_banner;
        // The title line carries the path the program was started with.
        size_t at = expected.find("Searching: ");
        // 11 is the length of "Searching: ". The cases are written with an empty path because sfx
        // is known only inside the fixture.
        if (at != std::string::npos) expected.insert(at + 11, testing_support::shown_path(sfx));
        EXPECT_EQ(out, expected) << c.what;
    }
}

TEST_F(Frontend, BannerComesFirstAndOnce) {
    make({stored("A.TXT", "alpha")});
    // -T with no pattern tests every member, and a good archive exits with 0.
    ProcessResult r = run({"-T"});
    EXPECT_EQ(r.exit_code, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, BANNER_LINE, std::regex_constants::match_continuous)) << r.out;
    std::string rest = r.out.substr(m.length());
    // A second banner anywhere in the remaining output fails the test.
    EXPECT_EQ(rest.find("morva-stub"), std::string::npos);
    EXPECT_EQ(rest, title("Searching", sfx) + "\r\nTesting: A.TXT         Ok\r\n");
}

// ---------------------------------------------------------------- listing

TEST_F(Frontend, Listings) {
    // Used only in the first row, giving 03-15-91 and 13:45:30 there.
    const uint16_t d91 = dos_date(1991, 3, 15), t91 = dos_time(13, 45, 30);
    const struct {
        const char* what;
        std::vector<ArchiveMember> members;
        // The expected ratios fit 100 minus the truncated percentage of size over length. For
        // example, 559*100/1000 = 55 gives 45%, 7*100/10 = 70 gives 30%, 105*100/100 = 105 gives
        // -5%, and a zero length gives 0%. The -50% of SQUASH.BIN is shown as --%.
        std::string listing;  // after the title line
    } cases[] = {
        {"one packed member",
         {listed("README.TXT", 3, 1000, 559, d91, t91, 0xBEEF)},
         std::string(HEADER_LINES) +
             "README.TXT   " " " "    1000" "  " " Packed " " " "     559" "  " " " "45%" " "
             "  03-15-91" "  13:45:30" "  BEEF\r\n" +
             DASH_LINE +
             "0001" "         " " " "    1000" "  " "        " " " "     559" "  " " " "45%\r\n"},
        {"every method name, old stored header, empty and grown members",
         {listed("OLD.BIN", 1, 0, 10, dos_date(2000, 1, 2), 0, 0x0001),
          listed("STORED.BIN", 2, 10, 10, 0, 0, 0x0002),
          listed("SQ.BIN", 4, 10, 7, 0, 0, 0x0003),
          listed("CR5.BIN", 5, 1000, 500, 0, 0, 0x0004),
          listed("CR6.BIN", 6, 0, 0, 0, 0, 0x0005),
          listed("M7.BIN", 7, 100, 105, 0, 0, 0x0006),
          listed("CRUNCH.BIN", 8, 1000, 1, 0, 0, 0x0007),
          listed("SQUASH.BIN", 9, 200, 300, dos_date(2024, 12, 31), dos_time(23, 59, 58), 0xFFFF),
          listed("M10.BIN", 10, 1, 1, 0, 0, 0x0A0B),
          listed("ABCDEFGHIJKL", 11, 5, 5, 0, 0, 0xC0DE)},
         std::string(HEADER_LINES) +
             "OLD.BIN      " " " "      10" "  " " Stored " " " "      10" "  " " " " 0%" " " "  01-02-00" "  00:00:00" "  0001\r\n"
             "STORED.BIN   " " " "      10" "  " " Stored " " " "      10" "  " " " " 0%" " " "  00-00-80" "  00:00:00" "  0002\r\n"
             "SQ.BIN       " " " "      10" "  " "Squeezed" " " "       7" "  " " " "30%" " " "  00-00-80" "  00:00:00" "  0003\r\n"
             "CR5.BIN      " " " "    1000" "  " "crunched" " " "     500" "  " " " "50%" " " "  00-00-80" "  00:00:00" "  0004\r\n"
             "CR6.BIN      " " " "       0" "  " "crunched" " " "       0" "  " " " " 0%" " " "  00-00-80" "  00:00:00" "  0005\r\n"
             "M7.BIN       " " " "     100" "  " "Unknown " " " "     105" "  " " " "-5%" " " "  00-00-80" "  00:00:00" "  0006\r\n"
             "CRUNCH.BIN   " " " "    1000" "  " "Crunched" " " "       1" "  " " " "100" " " "  00-00-80" "  00:00:00" "  0007\r\n"
             "SQUASH.BIN   " " " "     200" "  " "Squashed" " " "     300" "  " " " "--%" " " "  12-31-24" "  23:59:58" "  FFFF\r\n"
             "M10.BIN      " " " "       1" "  " "Unknown " " " "       1" "  " " " " 0%" " " "  00-00-80" "  00:00:00" "  0A0B\r\n"
             "ABCDEFGHIJKL " " " "       5" "  " "Unknown " " " "       5" "  " " " " 0%" " " "  00-00-80" "  00:00:00" "  C0DE\r\n" +
             DASH_LINE +
             // 10+10+10+1000+0+100+1000+200+1+5 = 2336, 10+10+7+500+0+105+1+300+1+5 = 939
             "0010" "         " " " "    2336" "  " "        " " " "     939" "  " " " "60%\r\n"},
        {"no members: neither header nor totals", {}, ""},
    };
    for (const auto& c : cases) {
        // Each case rebuilds the archive over the previous one.
        make(c.members);
        ProcessResult r = run({"-V"});
        // An empty archive counts as nothing found: exit code 1 and the not-found message, with no
        // header and no totals.
        EXPECT_EQ(r.exit_code, c.members.empty() ? 1 : 0) << c.what;
        std::string expected = title("Searching", sfx) + "\r\n" + c.listing;
        if (c.members.empty()) expected += "\r\nMORVA: No file(s) found.\r\n";
        EXPECT_EQ(after_banner(r.out), expected) << c.what;
    }
}

// Seven members of 3 bytes each, so the totals line must read 0007 members and a length of 21.
TEST_F(Frontend, ListingCountsSevenMembers) {
    std::vector<ArchiveMember> members;
    for (int i = 0; i < 7; i++) members.push_back(listed("F" + std::to_string(i), 2, 3, 3));
    make(members);
    ProcessResult r = run({"-V"});
    EXPECT_EQ(r.exit_code, 0);
    // Only the start of the totals line is checked, from the dash line through the Length column.
    EXPECT_NE(r.out.find(std::string(DASH_LINE) + "0007" "         " " " "      21" "  "), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- selection

// The names of the listed rows, in order.
std::vector<std::string> listed_names(const std::string& out) {
    // Empty when the header rule is absent, for example when nothing matched.
    std::vector<std::string> names;
    size_t at = out.find("--------\t------");
    if (at == std::string::npos) return names;
    // Skips past the header rule to the first row.
    at = out.find("\r\n", at) + 2;
    while (at < out.size() && out.compare(at, 4, "----") != 0) {
        // The name column is 13 characters wide: a 12-character name such as ABCDEFGHIJKL still
        // leaves one space.
        std::string name = out.substr(at, 13);
        // Trailing spaces are cut. For a column of spaces only, find_last_not_of gives npos, and
        // npos + 1 wraps to 0, so the name is empty.
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        at = out.find("\r\n", at) + 2;
    }
    return names;
}

TEST_F(Frontend, WildcardSelection) {
    const std::vector<std::string> all = {"README.TXT", "README", "A.B.C", "DATA1.DAT", "DATA22.DAT", "notes.txt",
                                          "LETTER.DOC"};
    std::vector<ArchiveMember> members;
    // Stored members of one byte each; only the names matter here.
    for (const std::string& n : all) members.push_back(listed(n, 2, 1, 1));
    make(members);

    // 23 misses plus LETTER.DOC make 24 patterns. The next vector adds one more miss to make 25.
    std::vector<std::string> many(23, "NOMATCH.*");
    many.push_back("LETTER.DOC");
    std::vector<std::string> too_many(24, "NOMATCH.*");
    too_many.push_back("LETTER.DOC");

    const struct {
        const char* what;
        std::vector<std::string> patterns;
        std::vector<std::string> selected;
    } cases[] = {
        {"no pattern takes every member", {}, all},
        {"*.* takes every member", {"*.*"}, all},
        {"* takes names without extension", {"*"}, {"README"}},
        {"*. likewise", {"*."}, {"README"}},
        {"an extension, in either case", {"*.txt"}, {"README.TXT", "notes.txt"}},
        {"? is one character", {"DATA?.DAT"}, {"DATA1.DAT"}},
        {"?? may match nothing at the end of the base", {"DATA??.*"}, {"DATA1.DAT", "DATA22.DAT"}},
        {"letters after * never match", {"D*1.DAT"}, {}},
        {"an exact name", {"readme"}, {"README"}},
        {"a second dot is an extension character", {"A.B*"}, {"A.B.C"}},
        {"any pattern selects; order of the archive kept", {"LETTER.DOC", "README.*"},
         {"README.TXT", "README", "LETTER.DOC"}},
        {"a later switch-like argument is a pattern", {"-R"}, {}},
        {"the 24th pattern is tried", many, {"LETTER.DOC"}},
        {"a 25th pattern is tried too", too_many, {"LETTER.DOC"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-V"};
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        size_t length = 0;
        // Each argument counts one separating space, like a command tail. For example, -V with 24
        // patterns is 3 + 23*10 + 11 = 244 characters.
        for (const std::string& a : args) length += 1 + a.size();
        // Cases longer than 126 characters are skipped on hosts lacking LONG_COMMAND_LINE. This
        // affects only the 24- and 25-pattern cases.
        if (length > 126 && testing_support::lacking(testing_support::HostProperty::LONG_COMMAND_LINE)) continue;
        ProcessResult r = run(args);
        EXPECT_EQ(listed_names(r.out), c.selected) << c.what;
        // The exit code follows the selection: 1 when no row is listed, 0 otherwise.
        EXPECT_EQ(r.exit_code, c.selected.empty() ? 1 : 0) << c.what;
        if (c.selected.empty()) {
            EXPECT_NE(r.out.find("MORVA: No file(s) found.\r\n"), std::string::npos) << c.what;
        }
    }
}

TEST_F(Frontend, SelectionAppliesToExtraction) {
    make({stored("KEEP.TXT", "kept"), stored("SKIP.DAT", "skipped"), stored("ALSO.TXT", "also")});
    // With no switch the run extracts, and the lone argument is a name pattern.
    ProcessResult r = run({"*.TXT"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file_text(dir + "/KEEP.TXT"), "kept");
    EXPECT_EQ(read_file_text(dir + "/ALSO.TXT"), "also");
    // SKIP.DAT must not have been created at all, not even as an empty file.
    EXPECT_NE(access((dir + "/SKIP.DAT").c_str(), F_OK), 0);
}

// ---------------------------------------------------------------- comment

TEST_F(Frontend, CommentInTheTitleLine) {
    const std::vector<ArchiveMember> members = {stored("A.TXT", "alpha")};
    const Bytes archive = arcwrite::archive_bytes(members);
    // The archive begins right after the stub in the combined file, so every offset a trailer
    // records is counted from there.
    const uint32_t start = static_cast<uint32_t>(testing_support::stub_bytes().size());
    auto trailer_after = [&](const Bytes& before, const std::string& comment) {
        // Gives the trailer its own offset in the combined file and the offset of the archive's
        // start.
        return arcwrite::comment_trailer(comment, start + before.size(), start);
    };
    // Shown comments fill 32 characters: for example, "hello" is followed by 27 spaces.
    auto padded = [](const std::string& s) { return s + std::string(32 - s.size(), ' '); };

    Bytes one = archive + trailer_after(archive, "Greetings from the archive");
    // The second trailer is appended after the first, so both are present in the file.
    Bytes two = one + trailer_after(one, "the later trailer");
    // Only the signature and three zero bytes, placed at the very end of the file.
    Bytes late_signature = one + Bytes(std::begin(morva::TRAILER_SIGNATURE), std::end(morva::TRAILER_SIGNATURE)) + Bytes{0, 0, 0};
    Bytes flagged = one;
    // Offset 35 is counted from the start of the first trailer, which sits right after the
    // archive.
    flagged[archive.size() + 35] = '!';
    // The length 17 keeps the NUL and "hidden" inside the string. The expected comment, cut at the
    // NUL, is not padded.
    Bytes with_nul = archive + trailer_after(archive, std::string("ten chars!\0hidden", 17));
    // BEL and ESC are each shown as one '?'. The printable rest of the escape sequence is kept.
    Bytes control = archive + trailer_after(archive, "bell\a and \x1b[31mred");

    const struct {
        const char* what;
        Bytes after_stub;
        std::string comment;  // "" for none
    } cases[] = {
        {"a trailer", one, padded("Greetings from the archive")},
        {"no trailer", archive, ""},
        {"two trailers: the later counts", two, padded("the later trailer")},
        {"a signature in the last 7 bytes is not considered", late_signature, padded("Greetings from the archive")},
        {"byte 35 not zero", flagged, ""},
        {"a NUL ends the comment", with_nul, "ten chars!"},
        {"control bytes shown as '?'", control, padded("bell? and ?[31mred")},
    };
    for (const auto& c : cases) {
        make_raw(c.after_stub);
        ProcessResult r = run({"-V"});
        EXPECT_EQ(r.exit_code, 0) << c.what;
        // A comment follows the path after " - ". Without a comment the line ends right after the
        // path.
        std::string line = title("Searching", sfx) + (c.comment.empty() ? "" : " - " + c.comment) + "\r\n";
        std::string out = after_banner(r.out);
        // Only the title line is compared; the listing that follows is checked through
        // listed_names.
        EXPECT_EQ(out.substr(0, line.size()), line) << c.what;
        // The members are read from the archive's start whatever the trailer said.
        EXPECT_EQ(listed_names(out), std::vector<std::string>{"A.TXT"}) << c.what;
    }
}

TEST_F(Frontend, CommentWithExtraction) {
    // The second argument becomes the archive comment.
    make({stored("A.TXT", "alpha")}, "hello");
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 0);
    // The extraction title uses the verb Unarcing and shows the comment padded to 32 characters,
    // just as the listing title does.
    EXPECT_EQ(after_banner(r.out),
              title("Unarcing", sfx) + " - hello" + std::string(27, ' ') + "\r\n Extracting: A.TXT\r\n");
    EXPECT_EQ(read_file_text(dir + "/A.TXT"), "alpha");
}

// ---------------------------------------------------------------- own file

std::string real_path(const std::string& path) {
    // Falls back to the given path when realpath fails. The result is the form the program shows
    // when it cannot use its argv[0].
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

TEST_F(Frontend, FindsItsOwnFile) {
    SKIP_WITHOUT(testing_support::HostProperty::OWN_PATH);
    make({stored("A.TXT", "alpha")});
    // Used as the working directory, so that relative names of the program cannot be resolved
    // there.
    std::string other = dir + "/elsewhere";
    std::string links = dir + "/links";
    ASSERT_TRUE(std::filesystem::create_directory(other) && std::filesystem::create_directory(links));
    std::string link = links + "/sfx-link";
    ASSERT_EQ(symlink(sfx.c_str(), link.c_str()), 0);
    std::string escape_link = links + "/sfx\x1b[1m";
    ASSERT_EQ(symlink(sfx.c_str(), escape_link.c_str()), 0);
    // Every ESC and BEL in the name must appear as '?', so that nothing reaches the terminal as a
    // sequence.
    std::string title_link = links + "/x\x1b]0;OWNED\a\x1b[2J.sfx";  // sets the title, clears the screen
    ASSERT_EQ(symlink(sfx.c_str(), title_link.c_str()), 0);

    const struct {
        const char* what;
        std::string program;  // what is executed
        // With an empty argv0, run_stub starts the program with its own path as argv[0].
        std::string argv0;    // "" for the program path itself
        std::string cwd;
        std::string shown;    // the path in the title line
    } cases[] = {
        {"through a symlink", link, "", other, link},
        {"a control byte in the path is shown as '?'", escape_link, "", other, links + "/sfx?[1m"},
        {"from another directory", sfx, "", other, sfx},
        {"escape sequences in the path are shown with '?'", title_link, "", other, links + "/x?]0;OWNED??[2J.sfx"},
        {"a relative path from its own directory", sfx, "./demo.sfx", dir, "./demo.sfx"},
        {"a bare name is not looked for in the current directory", sfx, "demo.sfx", dir, real_path(sfx)},
        {"an argv[0] that does not open", sfx, "no-such-program", other, real_path(sfx)},
        {"a relative argv[0] from elsewhere", sfx, "demo.sfx", other, real_path(sfx)},
        {"a symlink with an argv[0] that does not open", link, "gone", other, real_path(sfx)},
    };
    for (const auto& c : cases) {
        ProcessOptions o;
        o.cwd = c.cwd;
        o.argv0 = c.argv0;
        ProcessResult r = run_stub(c.program, {"-V"}, o);
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out;
        std::string out = after_banner(r.out);
        // The title is taken up to the first CR LF after its leading one. This is why the search
        // starts at offset 2.
        EXPECT_EQ(out.substr(0, out.find("\r\n", 2)), title("Searching", c.shown)) << c.what;
        EXPECT_EQ(listed_names(out), std::vector<std::string>{"A.TXT"}) << c.what;
    }
}

}  // namespace
