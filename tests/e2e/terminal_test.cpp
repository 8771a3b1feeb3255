// The stub in a real terminal (tmux), keys typed through the terminal's line
// discipline with its default modes: every prompt answered and interrupted,
// the modes the same afterwards; code page 437 shown as Unicode in a UTF-8
// locale and left raw elsewhere; the pager sized to the terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <sstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/sfx_dir.h"
#include "support/stub_under_test.h"
#include "support/terminal.h"

namespace {

using testing_support::Terminal;

const char* const NEED_TMUX = "tmux is needed (Debian package tmux)";
const std::string MORE = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
const std::string ERASE = "\r" + std::string(64, ' ') + "\r";
// The member shown in the character-set cases: box drawing, the left
// pointer as member data, then enough lines for a prompt.
const std::string BOX_LINE = "\xC9\xCD\xCD\xBB \x11\r\n";

arcwrite::ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, arcwrite::Bytes(content.begin(), content.end()), arcwrite::METHOD_STORED);
}

std::string numbered(int first, int last) {
    std::string s;
    for (int i = first; i <= last; i++) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// The shell words that run the file made from the stub under test, through
// its launcher when it has one.
std::string sfx_command() {
    std::string words;
    for (const std::string& word : testing_support::launcher()) words += word + " ";
    return words + "./demo.sfx";
}

std::vector<std::string> rows(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) out.push_back(row);
    return out;
}

struct TerminalTest : ::testing::Test, testing_support::SfxDir {};

TEST_F(TerminalTest, KeysAtEveryPromptAndTheModesAfterwards) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    const std::string a_txt = numbered(1, 60);
    make({stored("A.TXT", a_txt), stored("B.TXT", "short\r\n")});
    struct Step {
        const char* wait;  // on the screen before the key
        const char* key;
    };
    struct Case {
        const char* why;
        const char* args;
        std::vector<Step> steps;
        const char* last;   // on the screen at the end
        const char* never;  // never on the screen, or nullptr
        int status;         // the shell's: 130 is Ctrl-C
        std::string a_txt;  // A.TXT on disk afterwards ("old" before the run)
    };
    const char* question = "already exists!  overwrite (y/n)?";
    // On 24 rows: 21 lines of the member below its progress line and an
    // empty line, then the prompt; 22 after Enter; 23 more after Space.
    const char* prompt = "Esc to skip file";
    const Case cases[] = {
        {"y replaces the file", "A.TXT", {{question, "y"}}, "overwrite (y/n)? y", nullptr, 0, a_txt},
        {"n keeps it", "A.TXT", {{question, "n"}}, "A.TXT not extracted.", nullptr, 0, "old"},
        {"Ctrl-C at the question keeps it", "A.TXT", {{question, "C-c"}}, "[exit 130]", nullptr, 130, "old"},
        {"Enter lets one line through, Space a screenful, Esc skips the rest", "-CM A.TXT",
         {{prompt, "Enter"}, {"line 22", "Space"}, {"line 45", "Escape"}}, "[exit 0]", "line 46", 0, "old"},
        {"Ctrl-C at the More prompt", "-CM A.TXT", {{prompt, "C-c"}}, "[exit 130]", "line 22", 130, "old"},
        {"a key ends the end-of-file pause", "-CM B.TXT", {{"<EOF>", "Enter"}}, "[exit 0]", nullptr, 0, "old"},
        {"Ctrl-C at the end-of-file pause", "-CM B.TXT", {{"<EOF>", "C-c"}}, "[exit 130]", nullptr, 130, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        arcwrite::write_file(dir + "/A.TXT", arcwrite::Bytes{'o', 'l', 'd'});
        Terminal terminal(dir, 24, 80);
        ASSERT_TRUE(terminal.run(sfx_command() + " " + c.args)) << NEED_TMUX;
        for (const Step& step : c.steps) {
            ASSERT_TRUE(terminal.wait_for(step.wait)) << terminal.screen();
            ASSERT_TRUE(terminal.wait_for_key_read()) << terminal.screen();
            terminal.type(step.key);
        }
        ASSERT_TRUE(terminal.wait_for(c.last)) << terminal.screen();
        ASSERT_TRUE(terminal.wait_for("[exit " + std::to_string(c.status) + "]")) << terminal.screen();
        if (c.never != nullptr) {
            EXPECT_EQ(terminal.screen().find(c.never), std::string::npos) << terminal.screen();
        }
        EXPECT_EQ(file("A.TXT"), c.a_txt);
        // The terminal turns the Enter key's CR into LF, as terminals do by
        // default, and has every mode back as it was.
        std::string before = terminal.modes_before();
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(std::stoul(before, nullptr, 16) & ICRNL) << before;
        EXPECT_EQ(terminal.modes_after(), before);
    }
}

TEST_F(TerminalTest, CodePage437AsUnicodeOnlyInAUtf8Locale) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    make({stored("BOX\x1b.TXT", BOX_LINE + numbered(1, 30))});
    struct Case {
        const char* why;
        const char* locale;  // variables set for the run, after all three are unset
        bool unicode;
    };
    const Case cases[] = {
        {"LANG names UTF-8", "LANG=C.UTF-8", true},
        {"LC_CTYPE comes before LANG", "LANG=C LC_CTYPE=en_US.UTF-8", true},
        {"LC_ALL comes before both", "LC_ALL=C LC_CTYPE=C.UTF-8 LANG=C.UTF-8", false},
        {"an empty LC_ALL counts as unset", "LC_ALL= LANG=C.UTF-8", true},
        {"another character set", "LANG=en_US.ISO-8859-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Terminal terminal(dir, 24, 80);
        ASSERT_TRUE(terminal.run(std::string("unset LC_ALL LC_CTYPE LANG; ") + c.locale + " " + sfx_command() + " -CM"))
            << NEED_TMUX;
        ASSERT_TRUE(terminal.wait_for("Esc to skip file")) << terminal.screen();
        std::string screen = terminal.screen();
        if (c.unicode) {
            EXPECT_NE(screen.find("More: Space for next screen, ◄─┘ for next line, Esc to skip file"),
                      std::string::npos) << screen;
            // The member's own 11h stays a control: nothing after the box.
            EXPECT_NE(screen.find("╔══╗\n"), std::string::npos) << screen;
        } else {
            EXPECT_NE(screen.find("More: Space for next screen,  for next line"), std::string::npos) << screen;
            EXPECT_EQ(screen.find("╔"), std::string::npos) << screen;
        }
        EXPECT_NE(screen.find("<to console> BOX?.TXT"), std::string::npos) << screen;  // names keep their '?'
        ASSERT_TRUE(terminal.wait_for_key_read());
        terminal.type("Escape");
        EXPECT_TRUE(terminal.wait_for("[exit 0]")) << terminal.screen();
    }
}

// On a UTF-8 terminal each member is shown by what its text is: code page
// 437 bytes as their glyphs, UTF-8 as it is; -C and -CM alike.
TEST_F(TerminalTest, EachMemberShownAsItsTextIsOnAUtf8Terminal) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    make({stored("DOS.TXT", "caf\x82 \xC9\xCD\xBB box\r\n"),
          stored("NEW.TXT", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 box\r\n")});
    struct Case {
        const char* args;
        const char* shown;
        const char* never;  // what the other reading of the bytes would show
    };
    const Case cases[] = {
        {"-C DOS.TXT", "café ╔═╗ box", "caf\xEF\xBF\xBD"},
        {"-CM DOS.TXT", "café ╔═╗ box", "caf\xEF\xBF\xBD"},
        {"-C NEW.TXT", "Grüße ╔═╗ box", "Gr├╝├ƒe"},
        {"-CM NEW.TXT", "Grüße ╔═╗ box", "Gr├╝├ƒe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Terminal terminal(dir, 24, 80);
        ASSERT_TRUE(terminal.run("LANG=C.UTF-8 " + sfx_command() + " " + c.args + " </dev/null")) << NEED_TMUX;
        ASSERT_TRUE(terminal.wait_for("[exit 0]")) << terminal.screen();
        EXPECT_NE(terminal.screen().find(c.shown), std::string::npos) << terminal.screen();
        EXPECT_EQ(terminal.screen().find(c.never), std::string::npos) << terminal.screen();
    }
}

// On a screen narrower than the More prompt, the prompt takes one row and
// its erase leaves none of it behind.
TEST_F(TerminalTest, ThePromptFitsANarrowTerminal) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    make({stored("A.TXT", numbered(1, 60))});
    Terminal terminal(dir, 24, 30);
    ASSERT_TRUE(terminal.run("LANG=C.UTF-8 " + sfx_command() + " -CM")) << NEED_TMUX;
    ASSERT_TRUE(terminal.wait_for("line 21")) << terminal.screen();
    ASSERT_TRUE(terminal.wait_for_key_read()) << terminal.screen();
    std::vector<std::string> screen = rows(terminal.screen());
    ASSERT_EQ(screen.size(), 24u) << terminal.screen();
    EXPECT_EQ(screen[23], "More: Space for next screen,") << terminal.screen();
    EXPECT_EQ(screen[22], "line 21") << terminal.screen();
    terminal.type("Enter");
    ASSERT_TRUE(terminal.wait_for("line 22")) << terminal.screen();
    ASSERT_TRUE(terminal.wait_for_key_read()) << terminal.screen();
    screen = rows(terminal.screen());
    ASSERT_EQ(screen.size(), 24u) << terminal.screen();
    EXPECT_EQ(screen[21], "line 21") << terminal.screen();
    EXPECT_EQ(screen[22], "line 22") << terminal.screen();
    EXPECT_EQ(screen[23], "More: Space for next screen,") << terminal.screen();
    terminal.type("Escape");
    EXPECT_TRUE(terminal.wait_for("[exit 0]")) << terminal.screen();
}

TEST_F(TerminalTest, RedirectedOutputKeepsTheBytesAndTheDosScreen) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    // Keys from a UTF-8 terminal of 40 rows of 120; the output to a file
    // gets the bytes as they are, paged as 24 lines of 80.
    make({stored("BOX.TXT", BOX_LINE + numbered(1, 30))});
    Terminal terminal(dir, 40, 120);
    ASSERT_TRUE(terminal.run("LANG=C.UTF-8 " + sfx_command() + " -CM >out.txt")) << NEED_TMUX;
    ASSERT_TRUE(terminal.wait_for_key_read());
    terminal.type("Escape");
    ASSERT_TRUE(terminal.wait_for("[exit 0]")) << terminal.screen();
    std::string out = file("out.txt");
    size_t text = out.find("BOX.TXT\r\n\r\n");
    ASSERT_NE(text, std::string::npos) << out;
    EXPECT_EQ(out.substr(text + 11), BOX_LINE + numbered(1, 21) + MORE + ERASE + "\r\n");
}

TEST_F(TerminalTest, PagerFillsA40By120Terminal) {
    SKIP_WITHOUT(testing_support::HostProperty::TERMINAL);
    std::string wide = "line 50 " + std::string(122, 'x');  // 130 columns: two rows
    make({stored("A.TXT", numbered(1, 49) + wide + "\r\n" + numbered(51, 100))});
    Terminal terminal(dir, 40, 120);
    ASSERT_TRUE(terminal.run(sfx_command() + " -CM")) << NEED_TMUX;
    ASSERT_TRUE(terminal.wait_for("Esc to skip file")) << terminal.screen();
    // The progress line, the empty line and 37 lines of text above the prompt.
    std::vector<std::string> screen = rows(terminal.screen());
    ASSERT_EQ(screen.size(), 40u) << terminal.screen();
    EXPECT_EQ(screen[0], " Extracting: <to console> A.TXT");
    EXPECT_EQ(screen[2], "line 1");
    EXPECT_EQ(screen[38], "line 37");
    EXPECT_EQ(screen[39].rfind("More: ", 0), 0u) << screen[39];
    ASSERT_TRUE(terminal.wait_for_key_read());
    terminal.type("Space");
    // A full screen of 39 rows, the wide line wrapped at 120 and counted twice.
    ASSERT_TRUE(terminal.wait_for("line 75")) << terminal.screen();
    ASSERT_TRUE(terminal.wait_for_key_read());
    screen = rows(terminal.screen());
    ASSERT_EQ(screen.size(), 40u) << terminal.screen();
    EXPECT_EQ(screen[0], "line 38");
    EXPECT_EQ(screen[12], wide.substr(0, 120));
    EXPECT_EQ(screen[13], wide.substr(120));
    EXPECT_EQ(screen[38], "line 75");
    EXPECT_EQ(screen[39].rfind("More: ", 0), 0u) << screen[39];
    terminal.type("Escape");
    EXPECT_TRUE(terminal.wait_for("[exit 0]")) << terminal.screen();
}

}  // namespace
