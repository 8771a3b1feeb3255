// The names morva-make stores and shows, from trees it did not make: names
// and paths reach the terminal with their control bytes as '?'; a stored
// name that is a control character, a wildcard or only spaces is refused
// with its fix, and for Windows and DOS so is a device name (automatic
// names avoid device names on every target); paths found by -r are taken
// whole, never split at '='; and a file of a named folder that cannot be
// packed (no permission, a path too long) stops the run with its fix.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/maker_dir.h"

using testing_support::ProcessOptions;
using testing_support::ProcessResult;

namespace {

const std::string ARROW = " \u2192 ";

struct MakerNames : ::testing::Test, testing_support::MakerDir {
    void put_tree(const std::vector<std::string>& files) const {
        for (const std::string& f : files) {
            for (size_t slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1))
                mkdir(path(f.substr(0, slash)).c_str(), 0755);
            put_text(f, "content of " + f);
        }
    }

    // The member names of a made file, from morva-make's own listing (the
    // stub's code run natively, whatever the stub of the file).
    std::vector<std::string> members(const std::string& made) const {
        return testing_support::listed_names(make({"-l", made}).out);
    }

    // The summary's "path → NAME" lines.
    static std::map<std::string, std::string> renames(const std::string& out) {
        std::map<std::string, std::string> found;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = line.find(ARROW);
            if (at != std::string::npos) found[line.substr(0, at)] = line.substr(at + ARROW.size());
        }
        return found;
    }

    // Whether the stub of a target was found (it is not built everywhere).
    static bool stub_missing(const ProcessResult& r) { return r.err.find(" found (looked for ") != std::string::npos; }
};

// What may not reach a terminal: C0 controls, DEL, and C1 controls in
// UTF-8 (the bytes C2h 80h to C2h 9Fh).
std::string first_control(const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) return "byte " + std::to_string(c);
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return "C1 control in UTF-8";
    }
    return "";
}

TEST_F(MakerNames, HostileNamesReachTheTerminalAsQuestionMarks) {
    const std::string title = "e/a\033[2J\033]0;pwned\007.txt";
    const std::string c1 = "e/b\302\23331m.txt";  // CSI in UTF-8
    put_tree({title, c1, "plain.txt"});
    ASSERT_EQ(mkfifo(path("e/f\033[31m").c_str(), 0644), 0);

    ProcessResult walked = make({"-r", "out.sfx", "e"});
    EXPECT_EQ(walked.exit_code, 0) << walked.err;
    EXPECT_EQ(first_control(walked.out), "") << walked.out;
    EXPECT_EQ(first_control(walked.err), "") << walked.err;
    const std::map<std::string, std::string> shown = renames(walked.out);
    EXPECT_EQ(shown.count("e/a?[2J?]0;pwned?.txt"), 1u) << walked.out;
    EXPECT_EQ(shown.count("e/b?31m.txt"), 1u) << walked.out;
    EXPECT_NE(walked.err.find("e/f?[31m: is a FIFO, not a file; skipped"), std::string::npos) << walked.err;

    // Problems and errors name the path shown the same way.
    ProcessResult refused = make({"out2.sfx", "gone\033[2J/a.txt", title + "=A.TXT", title});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(first_control(refused.err), "") << refused.err;
    EXPECT_NE(refused.err.find("gone?[2J/a.txt: cannot be read"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("e/a?[2J?]0;pwned?.txt: the name 'a?[2J?]0;pwned?.txt' is longer"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(exists("out2.sfx"));
}

TEST_F(MakerNames, StoredNamesThatAreNoFileNamesAreRefusedWithTheirFix) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"A\033[2J", "the stored name 'A?[2J' holds a control character"},
        {"TWO\nLINES", "the stored name 'TWO?LINES' holds a control character"},
        {"DEL\177", "holds a control character"},
        {"*.TXT", "the stored name '*.TXT' holds '*' or '?', which unpacking reads as a wildcard"},
        {"WHAT?.TXT", "the stored name 'WHAT?.TXT' holds '*' or '?'"},
        {" ", "the stored name is only spaces"},
        {"   ", "the stored name is only spaces"},
    };
    // One run: every refusal reported with its fix, nothing written.
    std::vector<std::string> args = {"out.sfx"};
    for (size_t k = 0; k < std::size(cases); k++) {
        put_text("f" + std::to_string(k), "x");
        args.push_back("f" + std::to_string(k) + "=" + cases[k].name);
    }
    ProcessResult r = make(args);
    EXPECT_EQ(r.exit_code, 1);
    for (size_t k = 0; k < std::size(cases); k++) {
        const std::string expected = "morva-make: f" + std::to_string(k) + ": ";
        const size_t at = r.err.find(expected);
        ASSERT_NE(at, std::string::npos) << cases[k].message << "\n" << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(line.find(cases[k].message), std::string::npos) << line;
        EXPECT_NE(line.find("give f" + std::to_string(k) + "=NEWNAME"), std::string::npos) << line;
    }
    EXPECT_NE(r.err.find(std::to_string(std::size(cases)) + " problems; nothing was written"), std::string::npos)
        << r.err;
    EXPECT_EQ(first_control(r.err), "") << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists("out.sfx"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(MakerNames, AutomaticNamesAvoidDeviceNamesOnEveryTarget) {
    put_tree({"t/aux.c", "t/con", "t/nul.txt", "t/COM1.log", "t/LPT9", "t/conin$", "t/ok.txt"});
    const std::map<std::string, std::string> devices = {
        {"t/COM1.log", "COM1~1.LOG"}, {"t/LPT9", "LPT9~1"},      {"t/aux.c", "AUX~1.C"},
        {"t/con", "CON~1"},           {"t/conin$", "CONIN$~1"}, {"t/nul.txt", "NUL~1.TXT"},
    };
    const std::vector<std::string> in_order = {"COM1~1.LOG", "LPT9~1",    "AUX~1.C", "CON~1",
                                               "CONIN$~1",   "NUL~1.TXT", "ok.txt"};
    struct Case {
        const char* target;
        std::vector<std::string> args;
    };
    // --flat: the stored names are what is checked.
    const Case cases[] = {
        {"a plain archive", {"--flat", "--arc", "-r", "OUT.EXE", "t"}},
        {"posix", {"--flat", "--target", "posix", "-r", "OUT.EXE", "t"}},
        {"windows", {"--flat", "--target", "windows", "-r", "OUT.EXE", "t"}},
        {"dos", {"--flat", "--target", "dos", "-r", "OUT.EXE", "t"}},
        {"dos, files one by one", {"--flat", "--target", "dos", "OUT.EXE", "t/aux.c", "t/con", "t/ok.txt"}},
        {"--dos-names", {"--flat", "--target", "posix", "--dos-names", "OUT.EXE", "t/aux.c", "t/con", "t/ok.txt"}},
    };
    for (const Case& c : cases) {
        unlink(path("OUT.EXE").c_str());
        ProcessResult r = make(c.args);
        if (stub_missing(r)) {
            std::printf("(no stub for %s here: not checked)\n", c.target);
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << c.target << ": " << r.err;
        const bool walked = c.args[c.args.size() - 1] == "t";
        const std::vector<std::string> one_by_one = {"AUX~1.C", "CON~1", "ok.txt"};
        EXPECT_EQ(members("OUT.EXE"), walked ? in_order : one_by_one) << c.target;
        const std::map<std::string, std::string> shown = renames(r.out);
        EXPECT_EQ(shown.size(), walked ? devices.size() : 2u) << c.target << "\n" << r.out;
        for (const auto& [from, to] : shown) EXPECT_EQ(devices.at(from), to) << c.target;
    }
}

TEST_F(MakerNames, DeviceNamesAndWindowsCharactersAreRefusedForWindowsAndDos) {
    put_text("a.txt", "a");
    put_tree({"t/aux.c"});
    struct Case {
        std::string argument;
        const char* message;
        bool on_posix;  // stored as given for POSIX
    };
    const Case cases[] = {
        {"a.txt=CON", "the stored name 'CON' is a device to Windows and DOS", true},
        {"a.txt=aux.c", "the stored name 'aux.c' is a device", true},
        {"a.txt=nul.txt", "is a device", true},
        {"a.txt=COM1.log", "is a device", true},
        {"a.txt=lpt1", "is a device", true},
        {"a.txt=CON .TXT", "is a device", true},
        {"a.txt=A<B", "holds a character Windows refuses in a file name", true},
        {"a.txt=A|B", "holds a character Windows refuses", true},
        {"a.txt=A\"B", "holds a character Windows refuses", true},
        {"a.txt=what?.txt", "holds '*' or '?'", false},
        // A base name kept as it is, without automatic names.
        {"t/aux.c", "t/aux.c: the stored name 'aux.c' is a device", true},
    };
    struct Target {
        const char* name;
        std::vector<std::string> options;
        const char* output;
    };
    const Target targets[] = {
        {"windows", {"--target", "windows"}, "setup.exe"},
        {"dos", {"--target", "dos"}, "SETUP.EXE"},
    };
    for (const Target& t : targets) {
        for (const Case& c : cases) {
            if (std::string(t.name) == "dos" && c.argument == "t/aux.c") continue;  // dos names it itself
            std::vector<std::string> args = t.options;
            args.push_back(t.output);
            args.push_back(c.argument);
            ProcessResult r = make(args);
            EXPECT_EQ(r.exit_code, 1) << t.name << " " << c.argument << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << t.name << " " << c.argument << "\n" << r.err;
            const std::string file = c.argument.substr(0, c.argument.find('='));
            EXPECT_NE(r.err.find("give " + file + "=NEWNAME"), std::string::npos) << r.err;
            EXPECT_FALSE(exists(t.output));
        }
    }
    // A base name that is a device is named automatically with --dos-names.
    ProcessResult helped = make({"--flat", "--target", "windows", "--dos-names", "setup.exe", "t/aux.c"});
    if (!stub_missing(helped)) {
        EXPECT_EQ(helped.exit_code, 0) << helped.err;
        EXPECT_EQ(members("setup.exe"), std::vector<std::string>{"AUX~1.C"});
    }
    // POSIX opens no device for them: the given names are stored.
    for (const Case& c : cases) {
        if (!c.on_posix) continue;
        unlink(path("out.sfx").c_str());
        ProcessResult r = make({"--target", "posix", "out.sfx", c.argument});
        EXPECT_EQ(r.exit_code, 0) << c.argument << "\n" << r.err;
        const std::vector<std::string> names = members("out.sfx");
        const std::string stored = c.argument.substr(c.argument.find_first_of("=/") + 1);
        ASSERT_EQ(names.size(), 1u) << c.argument;
        EXPECT_EQ(names[0], stored.substr(0, stored.find(' '))) << c.argument;
    }
}

TEST_F(MakerNames, PathsTheWalkFindsAreTakenWhole) {
    struct Case {
        const char* why;
        std::map<std::string, std::string> files;  // name in the folder: content
        std::map<std::string, std::string> packed;  // member: content
        const char* warning;
    };
    const Case cases[] = {
        {"x beside x=y", {{"x", "content of x"}, {"x=y", "content of x=y"}}, {{"x", "content of x"}, {"X_Y~1", "content of x=y"}}, nullptr},
        {"a name ending in =", {{"notes=", "my notes"}}, {{"NOTES_~1", "my notes"}}, nullptr},
        // Opening the FIFO would wait forever for a writer.
        {"a FIFO beside p=q", {{"p", ""}, {"p=q", ""}}, {{"P_Q~1", ""}}, "t/p: is a FIFO, not a file; skipped"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path("t"));
        std::filesystem::remove_all(path("x"));
        unlink(path("out.sfx").c_str());
        ASSERT_EQ(mkdir(path("t").c_str(), 0755), 0);
        for (const auto& [name, content] : c.files) {
            if (c.warning != nullptr && name == "p") {
                ASSERT_EQ(mkfifo(path("t/p").c_str(), 0644), 0);
            } else {
                put_text("t/" + name, content);
            }
        }
        ProcessOptions o;
        o.cwd = dir;
        o.silence_seconds = 10;
        // --flat: the stored names are what is checked, and extracted.
        ProcessResult r = testing_support::run_make({"--flat", "-r", "out.sfx", "t"}, o);
        if (r.signal != 0 || r.exit_code != 0) {
            ADD_FAILURE() << c.why << ": "
                          << (r.signal != 0 ? "the run hung and was killed" : "exit code " + std::to_string(r.exit_code))
                          << "\n" << r.err;
            continue;
        }
        if (c.warning != nullptr) {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.why << "\n" << r.err;
        }
        std::vector<std::string> names;
        for (const auto& [member, content] : c.packed) names.push_back(member);
        std::vector<std::string> listed = members("out.sfx");
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, names) << c.why;
        ASSERT_EQ(mkdir(path("x").c_str(), 0755), 0);
        EXPECT_EQ(run_made("out.sfx", {"x/"}).exit_code, 0) << c.why;
        for (const auto& [member, content] : c.packed) {
            EXPECT_TRUE(exists("x/" + member)) << c.why << " " << member;
            EXPECT_EQ(file("x/" + member), content) << c.why << " " << member;
        }
    }
    // What the user types is still FILE=NAME.
    ProcessResult typed = make({"-r", "typed.sfx", "t/p=q=Y.TXT"});
    EXPECT_EQ(typed.exit_code, 0) << typed.err;
    EXPECT_EQ(members("typed.sfx"), std::vector<std::string>{"Y.TXT"});
}

// ------------------------------------------------- files that cannot be packed

// Removes a tree through descriptors, however deep it goes.
void remove_below(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        std::vector<std::string> entries;
        if (DIR* d = fdopendir(dup(fd))) {
            while (const dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") entries.push_back(e->d_name);
            closedir(d);
        }
        for (const std::string& e : entries) remove_below(fd, e.c_str());
        close(fd);
        unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        unlinkat(parent, name, 0);
    }
}

TEST_F(MakerNames, AFileOfANamedFolderThatCannotBePackedStopsTheRun) {
    // A file deeper than the system's paths reach.
    put_tree({"deep/ok.txt"});
    int at = open(path("deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    const std::string level(200, 'd');
    for (int k = 0; k < 22; k++) {  // 22 levels of 201 bytes: past 4096
        ASSERT_EQ(mkdirat(at, level.c_str(), 0755), 0);
        const int next = openat(at, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        at = next;
        ASSERT_GE(at, 0);
    }
    const int deep_file = openat(at, "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(deep_file, 0);
    ASSERT_EQ(write(deep_file, "x", 1), 1);
    close(deep_file);
    close(at);

    ProcessResult too_deep = make({"-r", "out.sfx", "deep"});
    const int top = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    remove_below(top, "deep");
    close(top);
    EXPECT_EQ(too_deep.exit_code, 2) << too_deep.err;
    EXPECT_NE(too_deep.err.find(": cannot be packed (File name too long); its path is longer than the"),
              std::string::npos)
        << too_deep.err;
    EXPECT_NE(too_deep.err.find("run morva-make in a folder nearer to it"), std::string::npos);
    EXPECT_EQ(too_deep.out, "");
    EXPECT_FALSE(exists("out.sfx"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(MakerNames, AnUnreadableFileOfANamedFolderStopsTheRun) {
    // Run as nobody when root, whom no permission stops.
    const bool as_root = geteuid() == 0;
    if (as_root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    put_tree({"tree/ok.txt", "tree/locked/secret.txt"});
    ASSERT_EQ(chmod(path("tree/locked").c_str(), 0644), 0);  // listed, but its files cannot be looked at
    ASSERT_EQ(mkfifo(path("tree/fifo").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    auto run = [&] {
        const std::vector<std::string> args = {"-r", "out.sfx", "tree"};
        if (!as_root) return make(args);
        std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                              testing_support::make_path()};
        for (const std::string& a : testing_support::maker_args(args)) as_nobody.push_back(a);
        ProcessOptions o;
        o.cwd = dir;
        return testing_support::run_process("/usr/bin/setpriv", as_nobody, o);
    };
    const std::string locked = "morva-make: tree/locked/secret.txt: cannot be packed (Permission denied); make it readable";
    const std::string fifo = "morva-make: warning: tree/fifo: is a FIFO, not a file; skipped";

    ProcessResult one = run();
    EXPECT_EQ(one.exit_code, 2) << one.err;
    EXPECT_NE(one.err.find(locked), std::string::npos) << one.err;
    EXPECT_NE(one.err.find(fifo), std::string::npos) << one.err;  // not asked for as a file: still a warning
    EXPECT_EQ(one.out, "");
    EXPECT_FALSE(exists("out.sfx"));

    // A file that cannot be opened, beside it: both in the one report.
    put_text("tree/closed.txt", "x");
    ASSERT_EQ(chmod(path("tree/closed.txt").c_str(), 0), 0);
    ProcessResult two = run();
    chmod(path("tree/locked").c_str(), 0755);
    EXPECT_EQ(two.exit_code, 2) << two.err;
    EXPECT_NE(two.err.find(locked), std::string::npos) << two.err;
    EXPECT_NE(two.err.find("tree/closed.txt: cannot be read (Permission denied); make it readable"), std::string::npos)
        << two.err;
    EXPECT_NE(two.err.find("2 problems; nothing was written"), std::string::npos) << two.err;
    EXPECT_FALSE(exists("out.sfx"));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
