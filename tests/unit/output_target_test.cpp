// Member processing and the output targets in the platform test double:
// the pager's counting, prompts that wait under -Q, printer shortfalls,
// disk full and the refused names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/fake_dos.h"

using arcwrite::Bytes;
using testing_support::FakeDos;

namespace {

// The pager's prompt as written to the console. After the leading CR it is 64 bytes long, the same
// width that ERASE blanks out.
const std::string MORE = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
// CR, then 64 spaces, then CR: this blanks the prompt line so the next member line starts at
// column 0.
const std::string ERASE = "\r" + std::string(64, ' ') + "\r";

// archive() writes the archive as SELF.EXE, the file the stub reads. run_with puts that name in
// front of the arguments and clears the console, so each run's output stands alone.
struct MemberOutputTest : ::testing::Test {
    FakeDos fake;
    void archive(const std::vector<arcwrite::ArchiveMember>& members) {
        fake.files["SELF.EXE"] = arcwrite::archive_bytes(members);
    }
    int run_with(std::vector<std::string> args) {
        args.insert(args.begin(), "SELF.EXE");
        fake.console.clear();
        return testing_support::run_stub(fake, args);
    }
    // Console output after the member's progress line and empty line.
    std::string member_text() {
        // The marker "A.TXT\r\n\r\n" is 5 + 2 + 2 = 9 bytes, so substr(at + 9) starts right after
        // it. If the marker is missing, the whole console is returned, so the failure shows
        // everything.
        size_t at = fake.console.find("A.TXT\r\n\r\n");
        return at == std::string::npos ? fake.console : fake.console.substr(at + 9);
    }
};

arcwrite::ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, Bytes(content.begin(), content.end()), morva::METHOD_STORED);
}

// With the default screen, 20 short lines plus an 80-column line that wraps make 22 screen lines
// before the first prompt. At end of file the pager shows <EOF>, takes one key, then blanks those
// five columns. Esc drops the rest of the member and leaves just "\r\n". Enter lets one more line
// through, and Space lets a screenful through.
TEST_F(MemberOutputTest, PagerCountsColumnsAndLines) {
    struct Case {
        const char* why;
        std::string text;
        std::deque<int> keys;
        std::string shown;  // expected console output of the member, pause included
    };
    std::string line80(80, 'x');
    std::string lines20;
    for (int i = 0; i < 20; i++) lines20 += "l\r\n";
    const Case cases[] = {
        {"an 80-column line and its line end count as two lines", lines20 + line80 + "\r\nend\r\n", {' '},
         lines20 + line80 + "\r\n" + MORE + ERASE + "end\r\n\r\n<EOF>\r     \r"},
        {"Enter lets one more line through, Space a screenful", lines20 + "a\r\nb\r\nc\r\nd\r\n", {'\r', ' ', 'k'},
         lines20 + "a\r\nb\r\n" + MORE + ERASE + "c\r\n" + MORE + ERASE + "d\r\n\r\n<EOF>\r     \r"},
        {"keys other than Space, Enter and Esc do nothing", lines20 + "a\r\nb\r\nc\r\n", {'q', 0, 'x', 0x1b},
         lines20 + "a\r\nb\r\n" + MORE + ERASE + "\r\n"},
        {"Ctrl-Z is neither shown nor counted; a tab is one column", "a\x1a\tb\r\n", {'k'},
         "a\tb\r\n\r\n<EOF>\r     \r"},
    };
    for (const Case& c : cases) {
        archive({stored("A.TXT", c.text)});
        fake.keys = c.keys;
        EXPECT_EQ(run_with({"-CM"}), 0) << c.why;
        EXPECT_EQ(member_text(), c.shown) << c.why;
        // An empty queue means every key was read. A prompt shown fewer times than expected would
        // leave keys behind.
        EXPECT_TRUE(fake.keys.empty()) << c.why;
    }
}

TEST_F(MemberOutputTest, PagerFollowsTheScreenSize) {
    struct Case {
        const char* why;
        // One pair is taken at each ask, so the two-entry case gives the pager 25 rows first and
        // 11 rows after the prompt.
        std::deque<std::pair<uint16_t, uint16_t>> sizes;  // (rows, columns) at each ask
        std::string text;
        std::deque<int> keys;
        std::string shown;
    };
    auto lines = [](int first, int last) {
        std::string s;
        for (int i = first; i <= last; i++) s += "l" + std::to_string(i) + "\r\n";
        return s;
    };
    // A single line of the given width. Once it is wider than the screen, it takes two screen
    // lines.
    auto wide = [](int columns) { return std::string(columns, 'w') + "\r\n"; };
    const Case cases[] = {
        {"40 rows of 120: 37 lines to the first prompt, 39 after Space; 130 columns are two lines", {{40, 120}},
         lines(1, 40) + wide(130) + lines(41, 80), {' ', 0x1b},
         lines(1, 37) + MORE + ERASE + lines(38, 40) + wide(130) + lines(41, 74) + MORE + ERASE + "\r\n"},
        {"columns past 255 are counted", {{25, 300}}, wide(310) + lines(1, 30), {0x1b},
         wide(310) + lines(1, 20) + MORE + ERASE + "\r\n"},
        {"a size the terminal does not tell is 24 lines of 80", {{0, 0}}, wide(81) + lines(1, 30), {0x1b},
         wide(81) + lines(1, 20) + MORE + ERASE + "\r\n"},
        {"one row still shows a line between prompts", {{1, 80}}, lines(1, 3), {'\r', ' ', ' '},
         lines(1, 1) + MORE + ERASE + lines(2, 2) + MORE + ERASE + lines(3, 3) + MORE + ERASE + "\r\n"},
        {"resized while the prompt waits: the next screenful fills the new size", {{25, 80}, {11, 80}},
         lines(1, 40), {' ', 0x1b}, lines(1, 22) + MORE + ERASE + lines(23, 32) + MORE + ERASE + "\r\n"},
    };
    for (const Case& c : cases) {
        archive({stored("A.TXT", c.text)});
        fake.screen_sizes = c.sizes;
        fake.keys = c.keys;
        EXPECT_EQ(run_with({"-CM"}), 0) << c.why;
        EXPECT_EQ(member_text(), c.shown) << c.why;
        EXPECT_TRUE(fake.keys.empty()) << c.why;
    }
}

// -Q silences messages but not input. The overwrite question still reads 'x', which it ignores,
// and then 'Y'. So the console stays empty, the keys are used up and the file holds "new".
TEST_F(MemberOutputTest, PromptsWaitForKeysEvenWhenMessagesAreSilenced) {
    archive({stored("A.TXT", "new")});
    fake.files["A.TXT"] = {'o', 'l', 'd'};
    fake.keys = {'x', 'Y'};
    EXPECT_EQ(run_with({"-Q"}), 0);
    EXPECT_EQ(fake.console, "");
    EXPECT_TRUE(fake.keys.empty());
    EXPECT_EQ(fake.file_text("A.TXT"), "new");

    // The More prompt too: the member's text alone reaches the screen.
    std::string text;
    for (int i = 0; i < 30; i++) text += "l\r\n";
    archive({stored("A.TXT", text)});
    fake.keys = {'x', ' '};
    EXPECT_EQ(run_with({"-Q", "-CM"}), 0);
    EXPECT_EQ(fake.console, text);
    EXPECT_TRUE(fake.keys.empty());
}

// Bytes the screen or the printer did not take are lost bytes: the run
// says so and ends as a full disk does, after the members already done.
TEST_F(MemberOutputTest, ScreenAndPrinterShortfallEndTheRunAsADiskFull) {
    // The printer takes 2 of the 6 bytes. The lost 4 end the run with code 7 and the disk-full
    // message, and B.TXT is never started.
    archive({stored("A.TXT", "abcdef"), stored("B.TXT", "ghi")});
    fake.printer_accepts = 2;
    EXPECT_EQ(run_with({"-PB"}), 7);
    EXPECT_EQ(fake.printer, "ab");
    EXPECT_NE(fake.console.find("\r\nMORVA: Disk full.\r\n"), std::string::npos);
    EXPECT_EQ(fake.console.find("B.TXT"), std::string::npos);
}

// 10000 bytes of space hold A.TXT but not the 20000 bytes of B.TXT. The partial B.TXT must be
// closed and removed, C.TXT never made, and A.TXT left in place.
TEST_F(MemberOutputTest, DiskFullDeletesThePartialFileOnly) {
    archive({stored("A.TXT", "first"), stored("B.TXT", std::string(20000, 'b')), stored("C.TXT", "never")});
    fake.disk_space = 10000;
    EXPECT_EQ(run_with({}), 7);
    EXPECT_EQ(fake.file_text("A.TXT"), "first");
    EXPECT_FALSE(fake.files.count("B.TXT"));
    EXPECT_FALSE(fake.files.count("C.TXT"));
    EXPECT_FALSE(fake.is_open("B.TXT"));
    EXPECT_NE(fake.console.find(" Extracting: B.TXT\r\n\r\nMORVA: Disk full file: B.TXT\r\n"), std::string::npos);
}

// Consent binds to the create: a file that appears between the look and
// the create gets the question (or -R's or -N's rule) then, like any file
// that was there.
TEST_F(MemberOutputTest, AFileThatAppearsAtTheCreateGetsTheQuestion) {
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::deque<int> keys;
        std::string kept;
        bool asked;
    };
    const Case cases[] = {
        {"answered no", {}, {'n'}, "old", true},
        {"answered yes", {}, {'y'}, "new", true},
        {"no answer", {}, {}, "old", true},
        {"-R replaces without asking", {"-R"}, {}, "new", false},
        {"-N keeps a file that is not older", {"-N"}, {}, "old", false},
    };
    // The file appears only when the create is attempted, so an earlier existence check sees
    // nothing. The answer, -R or -N, must still apply at the create.
    for (const Case& c : cases) {
        fake.files.clear();
        archive({stored("A.TXT", "new")});
        fake.appear_at_create["A.TXT"] = {'o', 'l', 'd'};
        // This stamp makes the file that appears count as not older than the member, which is the
        // case where -N keeps it.
        fake.file_times["A.TXT"] = {0xFFFF, 0xFFFF};
        fake.keys = c.keys;
        EXPECT_EQ(run_with(c.args), 0) << c.why;
        EXPECT_EQ(fake.file_text("A.TXT"), c.kept) << c.why;
        EXPECT_EQ(fake.console.find("already exists!") != std::string::npos, c.asked) << c.why;
        // Exactly two files must remain. No temporary or second copy of A.TXT may be left behind,
        // whatever the answer.
        EXPECT_EQ(fake.files.size(), 2u) << c.why << ": only the archive and A.TXT";
    }
}

// The 64-byte prompt is cut to one less than the screen width, and the erase matches it. With 65
// columns it shows whole. With 64 it loses its last byte. With 2 columns only one byte is left.
TEST_F(MemberOutputTest, APromptWiderThanTheScreenIsCutShortOfItsLastColumn) {
    struct Case {
        uint16_t columns;
        size_t width;  // of the prompt after its CR, and of its erase
    };
    const Case cases[] = {{30, 29}, {64, 63}, {65, 64}, {2, 1}};
    for (const Case& c : cases) {
        archive({stored("A.TXT", "a\r\nb\r\n")});
        // Two rows leave one member line between prompts. So Enter lets "b" through, and Esc at
        // the next prompt ends the member.
        fake.screen_sizes = {{2, c.columns}};
        fake.keys = {'\r', 0x1b};
        EXPECT_EQ(run_with({"-CM"}), 0) << c.columns;
        std::string prompt = MORE.substr(0, c.width + 1) + "\r" + std::string(c.width, ' ') + "\r";
        EXPECT_EQ(member_text(), "a\r\n" + prompt + "b\r\n" + prompt + "\r\n") << c.columns;
    }
}

// The host learns once per member, from its first block, how to show the
// member's text; a UTF-8 character takes one column.
TEST_F(MemberOutputTest, EachConsoleMemberShowsItsFirstBlockToTheHost) {
    // At one column per UTF-8 character the line fills an 80-column screen exactly. Counted as
    // bytes, it would wrap.
    const std::string utf8_line = "\xE2\x95\x94" + std::string(78, 'x') + "\xC3\xBC\r\n";  // 80 columns, 84 bytes
    archive({stored("A.TXT", utf8_line), stored("B.TXT", "b\r\n"), stored("C.TXT", "")});
    struct Case {
        const char* why;
        std::string args;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"-C", "-C", {utf8_line, "b\r\n"}},
        {"-CM", "-CM", {utf8_line, "b\r\n"}},
        {"extraction tells nothing", "-R", {}},
        {"nor does the printer", "-P", {}},
    };
    // For console output (-C and -CM) the host is told the first block of each member that has
    // text. Empty C.TXT adds nothing, and extraction and printing add nothing at all.
    for (const Case& c : cases) {
        fake.member_text_starts.clear();
        fake.member_text_utf8 = true;
        fake.keys = {'k', 'k', 'k'};
        EXPECT_EQ(run_with({c.args}), 0) << c.why;
        EXPECT_EQ(fake.member_text_starts, c.starts) << c.why;
    }
    // 79 columns in 83 bytes: as UTF-8 each is one line of the screen, so
    // 15 of them fit without a prompt (as bytes they would wrap).
    std::string narrow_lines;
    // Fifteen 79-column lines take 15 screen lines when counted as UTF-8, which is too few for a
    // prompt. Counted as 83 bytes each, each line wraps to two, so the pager prompts.
    for (int i = 0; i < 15; i++) narrow_lines += "\xE2\x95\x94" + std::string(77, 'x') + "\xC3\xBC\r\n";
    archive({stored("A.TXT", narrow_lines)});
    fake.keys = {'k'};
    EXPECT_EQ(run_with({"-CM"}), 0);
    EXPECT_EQ(member_text(), narrow_lines + "\r\n<EOF>\r     \r");
    fake.member_text_utf8 = false;
    fake.keys = {0x1b};
    EXPECT_EQ(run_with({"-CM"}), 0);
    EXPECT_NE(member_text().find(MORE), std::string::npos) << "as bytes the lines wrap";
}

TEST_F(MemberOutputTest, C1ControlsInNamesAsTheTerminalWouldTakeThem) {
    // The name mixes a lone 0x85, the two-byte sequence C2 9B and a UTF-8 'é'. Each terminal mode
    // sees a different set of these bytes as controls to replace with '?'.
    archive({stored("A\x85" "B\xC2\x9B" "C\xC3\xA9", "x")});
    struct Case {
        morva::C1Controls c1;
        std::string shown;
    };
    const Case cases[] = {
        {morva::C1Controls::NONE, "A\x85" "B\xC2\x9B" "C\xC3\xA9"},
        {morva::C1Controls::BYTES, "A?B\xC2?C\xC3\xA9"},
        {morva::C1Controls::UTF8, "A\x85" "B?C\xC3\xA9"},  // C2h 9Bh is one character, CSI
    };
    for (const Case& c : cases) {
        fake.c1_controls = c.c1;
        EXPECT_EQ(run_with({"-T"}), 0);
        EXPECT_NE(fake.console.find("Testing: " + c.shown + " "), std::string::npos) << fake.console;
    }
}

// Flipping one CRC bit makes the test fail with code 1, so the name is printed twice. ESC must be
// replaced by '?' both times and never reach the console.
TEST_F(MemberOutputTest, ControlBytesInNamesAreShownAsQuestionMarks) {
    arcwrite::ArchiveMember m = stored("A\x1b[2JB", "x");
    m.crc ^= 1;
    archive({m});
    EXPECT_EQ(run_with({"-T"}), 1);
    EXPECT_NE(fake.console.find("Testing: A?[2JB"), std::string::npos);
    EXPECT_NE(fake.console.find("file A?[2JB fails CRC check."), std::string::npos);
    EXPECT_EQ(fake.console.find('\x1b'), std::string::npos);
}

}  // namespace
