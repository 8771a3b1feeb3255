// morva-make where it is installed: it finds the stub of the chosen target
// in its build folder or its installed tree (through links too), names
// every place it looked when there is none, and its --help and --version
// say what its manual page says; the stub's page lists the switches its
// usage screen lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/process.h"

using testing_support::ProcessResult;
using testing_support::run_process;

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct StubLookup : ::testing::Test {
    std::string root;
    void SetUp() override {
        const std::string temp = testing_support::make_temp_dir();
        char real[PATH_MAX];
        ASSERT_NE(realpath(temp.c_str(), real), nullptr);
        root = real;
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

    void make_dirs(const std::string& path) {
        for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);
    }
    // A stand-in stub whose bytes are its own path, so that the output's
    // first bytes tell which one was taken.
    void put_stub(const std::string& rel) {
        make_dirs(root + "/" + rel);
        const std::string content = "stub at " + rel;
        arcwrite::write_file(root + "/" + rel, arcwrite::Bytes(content.begin(), content.end()));
    }
    void put_make(const std::string& rel) {
        make_dirs(root + "/" + rel);
        testing_support::write_executable(root + "/" + rel, arcwrite::read_file(MORVA_MAKE_PATH));
    }
};

TEST_F(StubLookup, FindsTheTargetsStubInTheBuildFolderOrTheInstalledTree) {
    struct Case {
        const char* why;
        std::vector<std::string> stubs;  // stand-in stubs below the root
        const char* link;                // when set, morva-make is run through this link
        std::vector<std::string> args;
        const char* used;                // the stub taken; nullptr: none found
        std::vector<std::string> looked; // the places the failure names
    };
    const Case cases[] = {
        {"build folder", {"b/morva-stub"}, nullptr, {}, "b/morva-stub", {}},
        {"installed tree", {"p/lib/morva/morva-stub"}, nullptr, {}, "p/lib/morva/morva-stub", {}},
        {"beside morva-make comes first", {"p/bin/morva-stub", "p/lib/morva/morva-stub"}, nullptr, {},
         "p/bin/morva-stub", {}},
        {"installed through a link", {"p/lib/morva/morva-stub"}, "l/morva-make", {}, "p/lib/morva/morva-stub", {}},
        {"windows, installed", {"p/lib/morva/morva-stub", "p/lib/morva/morva-stub.exe"}, nullptr,
         {"--target", "windows"}, "p/lib/morva/morva-stub.exe", {}},
        {"windows, build folder", {"b/morva-stub", "b/morva-stub.exe"}, nullptr, {"--target=windows"},
         "b/morva-stub.exe", {}},
        {"posix named", {"p/lib/morva/morva-stub", "p/lib/morva/morva-stub.exe"}, nullptr, {"--target", "posix"},
         "p/lib/morva/morva-stub", {}},
        {"none", {}, nullptr, {}, nullptr, {"p/bin/morva-stub", "p/lib/morva/morva-stub"}},
        {"only the other target's", {"p/lib/morva/morva-stub"}, nullptr, {"--target", "windows"}, nullptr,
         {"p/bin/morva-stub.exe", "p/lib/morva/morva-stub.exe"}},
        {"a directory is no stub", {"p/bin/morva-stub/x"}, nullptr, {}, nullptr,
         {"p/bin/morva-stub", "p/lib/morva/morva-stub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::system(("rm -rf '" + root + "'/*").c_str());
        const bool build_folder = c.used != nullptr && std::string(c.used).rfind("b/", 0) == 0;
        const std::string program = build_folder ? "b/morva-make" : "p/bin/morva-make";
        put_make(program);
        for (const std::string& s : c.stubs) put_stub(s);
        std::string run = root + "/" + program;
        if (c.link != nullptr) {
            make_dirs(root + "/" + c.link);
            ASSERT_EQ(symlink(run.c_str(), (root + "/" + c.link).c_str()), 0);
            run = root + "/" + c.link;
        }
        arcwrite::write_file(root + "/A.TXT", {'a'});
        std::vector<std::string> args = c.args;
        for (const char* a : {"-q", "out.sfx", "A.TXT"}) args.push_back(a);
        testing_support::ProcessOptions o;
        o.cwd = root;
        const ProcessResult r = run_process(run, args, o);

        const std::string out = read_text(root + "/out.sfx");
        if (c.used != nullptr) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(out.rfind("stub at " + std::string(c.used) + "\x1A", 0), 0u) << out.substr(0, 40);
        } else {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(out, "");
            EXPECT_NE(r.err.find("looked for " + root + "/" + c.looked[0] + " and " + root + "/" + c.looked[1]),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("--stub PATH"), std::string::npos) << r.err;
        }
    }
}

TEST_F(StubLookup, WindowsTargetWarnsOfAnOutputNameWithoutExe) {
    put_make("p/bin/morva-make");
    put_stub("p/lib/morva/morva-stub.exe");
    arcwrite::write_file(root + "/A.TXT", {'a'});
    const struct {
        const char* output;
        bool warned;
    } cases[] = {{"setup.sfx", true}, {"SETUP.EXE", false}, {"setup.exe", false}, {"exe", true}};
    for (const auto& c : cases) {
        testing_support::ProcessOptions o;
        o.cwd = root;
        const ProcessResult r = run_process(root + "/p/bin/morva-make", {"--target", "windows", "-q", c.output, "A.TXT"}, o);
        EXPECT_EQ(r.exit_code, 0) << c.output << ": " << r.err;
        EXPECT_EQ(r.err.find(std::string(c.output) + ": Windows runs a program only under a name that ends in .exe") !=
                      std::string::npos,
                  c.warned)
            << c.output << ": " << r.err;
    }
}

// The words of a troff macro line: quoted arguments kept whole.
std::vector<std::string> macro_arguments(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if (ch == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// The options a manual page's OPTIONS section describes: the bold words
// that start with '-' in each paragraph's tag (the line after .TP).
std::set<std::string> page_options(const std::string& page) {
    std::set<std::string> options;
    std::istringstream lines(page);
    std::string line;
    bool in_section = false, tag = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH", 0) == 0) in_section = line == ".SH OPTIONS";
        if (!in_section) continue;
        if (line.rfind(".TP", 0) == 0) {
            tag = true;
            continue;
        }
        if (!tag) continue;
        tag = false;
        std::vector<std::string> words = macro_arguments(line);
        if (words.empty()) continue;
        const std::string macro = words[0];
        for (size_t k = 1; k < words.size(); k++) {
            const bool bold = macro == ".B" || ((macro == ".BR" || macro == ".BI") && k % 2 == 1);
            if (!bold) continue;
            const std::string word = std::regex_replace(words[k], std::regex(R"(\\-)"), "-");
            if (word.rfind("-", 0) == 0) options.insert(word);
        }
    }
    return options;
}

// The numbers an EXIT STATUS section gives.
std::set<std::string> page_exit_codes(const std::string& page) {
    std::set<std::string> codes;
    const size_t at = page.find(".SH EXIT STATUS");
    const std::string section = page.substr(at, page.find(".SH", at + 1) - at);
    std::smatch m;
    for (std::string rest = section; std::regex_search(rest, m, std::regex(R"(\.TP\n\.B (\d+)\n)"));
         rest = m.suffix())
        codes.insert(m[1]);
    return codes;
}

// "morva 0.1.0" from the .TH line.
std::string page_version(const std::string& page) {
    std::smatch m;
    return std::regex_search(page, m, std::regex(R"re(\n\.TH \S+ 1 \S+ "morva ([^"]+)")re")) ? m[1].str() : "";
}

// The block of lines after the line that starts with 'heading', up to the
// first blank line (blank lines right after the heading are passed over).
std::vector<std::string> block_after(const std::string& text, const std::string& heading) {
    std::vector<std::string> block;
    const size_t at = text.find(heading);
    if (at == std::string::npos) return block;
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() && block.empty()) continue;
        if (line.empty()) break;
        block.push_back(line);
    }
    return block;
}

// The matches of the first group of 'pattern' in 'line'.
void collect(const std::string& line, const std::regex& pattern, std::set<std::string>& into) {
    for (std::sregex_iterator m(line.begin(), line.end(), pattern), end; m != end; ++m) into.insert((*m)[1]);
}

TEST(ManualPages, MorvaMakeHelpAndVersionAgreeWithItsPage) {
    const std::string page = read_text(std::string(MORVA_SOURCE_DIR) + "/man/morva-make.1");
    const ProcessResult help = run_process(MORVA_MAKE_PATH, {"--help"});
    ASSERT_EQ(help.exit_code, 0);

    // Option lines are indented by four spaces; their descriptions by more.
    std::set<std::string> helped, help_codes;
    for (const std::string& line : block_after(help.out, "OPTIONS\n"))
        if (line.rfind("    -", 0) == 0) collect(line, std::regex(R"((?:^ +|, )(-[-a-zA-Z]*))"), helped);
    EXPECT_EQ(helped, page_options(page));
    EXPECT_TRUE(helped.count("--target") && helped.count("--version") && helped.count("--")) << help.out;
    for (const std::string& line : block_after(help.out, "EXIT STATUS\n")) collect(line, std::regex(R"(^    (\d+)  )"), help_codes);
    EXPECT_EQ(help_codes, page_exit_codes(page));
    EXPECT_EQ(help_codes, (std::set<std::string>{"0", "1", "2"}));

    const ProcessResult version = run_process(MORVA_MAKE_PATH, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "morva-make " + page_version(page) + "\n");
}

TEST(ManualPages, MorvaStubPageListsTheSwitchesOfItsUsageScreen) {
    const std::string page = read_text(std::string(MORVA_SOURCE_DIR) + "/man/morva-stub.1");
    const ProcessResult help = run_process(MORVA_STUB_PATH, {"-L"});
    // The usage screen's first column: "-E or -X", "-PA -PB", "-Gpass" (the
    // lower-case part is the value, as in the page's -Gpassword).
    std::set<std::string> screen;
    for (const std::string& line : block_after(help.out, "Usage:"))
        if (line.rfind("  -", 0) == 0) collect(line.substr(0, line.find("  ", 2)), std::regex(R"((-[A-Z]+))"), screen);
    EXPECT_EQ(screen, page_options(page));
    EXPECT_EQ(screen.size(), 14u) << help.out;
    EXPECT_EQ(page_exit_codes(page), (std::set<std::string>{"0", "1", "3", "5", "7"}));
    EXPECT_NE(help.out.find("morva-stub " + page_version(page) + ","), std::string::npos) << help.out;
}

}  // namespace
