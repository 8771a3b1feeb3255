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

const std::string MORE = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
const std::string ERASE = "\r" + std::string(64, ' ') + "\r";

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
        size_t at = fake.console.find("A.TXT\r\n\r\n");
        return at == std::string::npos ? fake.console : fake.console.substr(at + 9);
    }
};

arcwrite::ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, Bytes(content.begin(), content.end()), morva::METHOD_STORED);
}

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
        EXPECT_TRUE(fake.keys.empty()) << c.why;
    }
}

TEST_F(MemberOutputTest, PagerFollowsTheScreenSize) {
    struct Case {
        const char* why;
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
    archive({stored("A.TXT", "abcdef"), stored("B.TXT", "ghi")});
    fake.printer_accepts = 2;
    EXPECT_EQ(run_with({"-PB"}), 7);
    EXPECT_EQ(fake.printer, "ab");
    EXPECT_NE(fake.console.find("\r\nMORVA: Disk full.\r\n"), std::string::npos);
    EXPECT_EQ(fake.console.find("B.TXT"), std::string::npos);
}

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
    for (const Case& c : cases) {
        fake.files.clear();
        archive({stored("A.TXT", "new")});
        fake.appear_at_create["A.TXT"] = {'o', 'l', 'd'};
        fake.file_times["A.TXT"] = {0xFFFF, 0xFFFF};
        fake.keys = c.keys;
        EXPECT_EQ(run_with(c.args), 0) << c.why;
        EXPECT_EQ(fake.file_text("A.TXT"), c.kept) << c.why;
        EXPECT_EQ(fake.console.find("already exists!") != std::string::npos, c.asked) << c.why;
        EXPECT_EQ(fake.files.size(), 2u) << c.why << ": only the archive and A.TXT";
    }
}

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
