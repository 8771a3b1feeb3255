// morva-stub.exe under Wine: what only the Windows host does. The '/'
// switch character, drive paths, names Windows reserves, the null device,
// paths beyond the classic limit, names outside code page 437, member times
// as local time of their date, the printer PRN, and the console: glyphs,
// keys and Ctrl-C. The tests run in the Wine prefix that the test fixture
// (wine_prefix.sh) starts once for the whole run.
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "base/le.h"
#include "support/process.h"

using arcwrite::Bytes;
using arcwrite::ArchiveMember;
using testing_support::after_banner;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;

namespace {

const std::string WINE = MORVA_WINE;
const std::string WINE_PREFIX = MORVA_WINE_PREFIX;

std::vector<std::string> wine_environment() { return {"WINEPREFIX=" + WINE_PREFIX, "WINEDEBUG=-all"}; }

const Bytes& windows_stub() {
    static const Bytes bytes = arcwrite::read_file(MORVA_WINDOWS_STUB_PATH);
    return bytes;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 15 March 1991 13:45:30 as DOS words.
constexpr uint16_t DATE_1991 = (11 << 9) | (3 << 5) | 15;
constexpr uint16_t TIME_134530 = (13 << 11) | (45 << 5) | 15;

ArchiveMember member(const std::string& name, const std::string& content, uint8_t method = arcwrite::METHOD_STORED,
                  const std::string& password = "") {
    return arcwrite::make_member(name, text(content), method, password, DATE_1991, TIME_134530);
}

std::string lines(int count, const std::string& word) {
    std::string s;
    for (int i = 0; i < count; i++) s += word + " " + std::to_string(i * 7919 % 1000) + "\r\n";
    return s;
}

// A path as Windows shows it: '\\' between the folders.
std::string windows_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string testing_line(const std::string& name, const std::string& verdict = "Ok") {
    return "Testing: " + name + std::string(14 - name.size(), ' ') + verdict + "\r\n";
}

// A scratch directory with a self-extracting .exe in it, run through Wine.
struct WindowsSfx : ::testing::Test {
    const std::string dir = testing_support::make_temp_dir();
    std::string exe = dir + "/demo.exe";

    ~WindowsSfx() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    void make(const std::vector<ArchiveMember>& members, const std::string& comment = "") const {
        testing_support::write_executable(exe, arcwrite::combined_file(windows_stub(), members, comment));
    }
    ProcessResult run(const std::vector<std::string>& args, ProcessOptions options = {}) const {
        if (options.cwd.empty()) options.cwd = dir;
        for (const std::string& e : wine_environment()) options.env.push_back(e);
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        return run_process(WINE, all, options);
    }
    // The title line as the program shows its own path: Wine's drive Z:,
    // folders apart by backslashes, as Windows users write them.
    std::string title(const std::string& verb, const std::string& comment = "") const {
        std::string line = "\r\n" + verb + windows_path("Z:" + exe);
        if (!comment.empty()) line += " - " + comment + std::string(32 - comment.size(), ' ');
        return line + "\r\n";
    }
    std::string file(const std::string& name) const { return read_text(dir + "/" + name); }
    void put(const std::string& name, const std::string& content) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    // The entries of a directory below 'dir', sorted.
    std::vector<std::string> entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        if (DIR* d = opendir((dir + "/" + sub).c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(WindowsBuild, ImportsOnlyKernel32AndTheCRuntimeStampedAndSmall) {
    ProcessResult dump = run_process(MORVA_MINGW_OBJDUMP, {"-p", MORVA_WINDOWS_STUB_PATH});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    std::vector<std::string> dlls;
    for (size_t at = dump.out.find("DLL Name: "); at != std::string::npos; at = dump.out.find("DLL Name: ", at + 1))
        dlls.push_back(dump.out.substr(at + 10, dump.out.find('\n', at) - at - 10));
    EXPECT_EQ(dlls, (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
    EXPECT_NE(dump.out.find("Subsystem\t\t00000003"), std::string::npos) << "a console program";
    const Bytes& stub = windows_stub();
    // 48 KiB until the stub read path maps (about 4.6 KB more here).
    EXPECT_LE(stub.size(), 50u * 1024u);
    const morva::StubMarkerSearch found = morva::find_stub_marker(stub.data(), stub.size());
    ASSERT_EQ(found.count, 1u);
    EXPECT_EQ(morva::load_le32(stub.data() + found.stamp_at), stub.size());
}

// Every method, both switch characters, patterns, passwords, the comment,
// -Q, output directories in both Windows forms, and the exit codes.
TEST_F(WindowsSfx, ModesSwitchesAndOutputDirectories) {
    const std::string glyphs = "caf\x82 \xC9\xCD\xBB\r\n";  // bytes of code page 437, as a DOS editor wrote them
    const std::string big = lines(3000, "squashed");
    const std::string runs = std::string(500, 'x') + "\x90 packed" + std::string(300, '\x90');
    const std::string binary = [] {
        std::string s;
        for (int i = 0; i < 20000; i++) s.push_back(static_cast<char>(i * i % 251 % 64));
        return s;
    }();
    make({member("A.TXT", glyphs), member("B.TXT", big, arcwrite::METHOD_SQUASHED),
          member("C.DAT", binary, arcwrite::METHOD_SQUEEZED),
          member("D.TXT", lines(500, "crunched"), arcwrite::METHOD_CRUNCHED), member("E.BIN", runs, arcwrite::METHOD_PACKED),
          member("SECRET.SQ", "secret text\r\n", arcwrite::METHOD_SQUASHED, "Secret")},
         "hello");
    const std::string all_ok = testing_line("A.TXT") + testing_line("B.TXT") + testing_line("C.DAT") +
                               testing_line("D.TXT") + testing_line("E.BIN");

    ASSERT_EQ(std::system(("mkdir '" + dir + "/out' '" + dir + "/abs'").c_str()), 0);
    // A directory of the prefix's own drive C:.
    std::string c_dir = "morva-" + dir.substr(dir.rfind('-') + 1);
    std::string c_path = WINE_PREFIX + "/drive_c/" + c_dir;
    ASSERT_EQ(std::system(("mkdir -p '" + c_path + "'").c_str()), 0);

    const struct {
        const char* why;
        std::vector<std::string> args;
        int exit_code;
        std::string out;  // after the banner; with 'exact' false, a part of it
        bool exact = true;
    } cases[] = {
        {"/T tests what the patterns select", {"/T", "*.TXT", "*.DAT", "*.BIN"}, 0, title("Searching: ", "hello") + all_ok},
        {"-T works as well, in lower case", {"-t", "?.*"}, 0, title("Searching: ", "hello") + all_ok},
        {"a password after the mode letter", {"/TGsecret", "SECRET.SQ"}, 0,
         title("Searching: ", "hello") + testing_line("SECRET.SQ")},
        {"without the password the member fails", {"/T", "SECRET.SQ"}, 1,
         title("Searching: ", "hello") + "Testing: SECRET.SQ     MORVA:  Warning!  file SECRET.SQ fails CRC check.\r\n"},
        {"-Q first silences everything", {"-Q", "/T", "A.TXT"}, 0, ""},
        {"a pattern that matches nothing", {"/T", "*.EXE"}, 1, title("Searching: ", "hello") + "\r\nMORVA: No file(s) found.\r\n"},
        {"an unknown switch shows the usage screen", {"/Z"}, 1, "That switch is not one I know", false},
        {"/X into dir\\", {"/X", "out\\", "*.TXT", "*.DAT", "*.BIN"}, 0,
         title("Searching: ", "hello") + " Extracting: out\\A.TXT\r\nunSquashing: out\\B.TXT\r\nunSqueezing: out\\C.DAT\r\n"
         "unCrunching: out\\D.TXT\r\n un-Packing: out\\E.BIN\r\n"},
        {"/R into out/, written the POSIX way", {"/R", "out/", "A.TXT"}, 0,
         title("Searching: ", "hello") + " Extracting: out\\A.TXT\r\n"},
        {"/X into Z:\\...\\", {"/X", "Z:" + dir + "\\abs\\", "A.TXT"}, 0,
         title("Searching: ", "hello") + " Extracting: " + windows_path("Z:" + dir + "/abs/A.TXT") + "\r\n"},
        {"/E into C:\\dir\\", {"/E", "C:\\" + c_dir + "\\", "B.TXT"}, 0,
         title("Searching: ", "hello") + "unSquashing: C:\\" + c_dir + "\\B.TXT\r\n"},
        {"/C types a member; redirected, its bytes are unchanged", {"/C", "A.TXT"}, 0,
         title("Searching: ", "hello") + " Extracting: <to console> A.TXT\r\n\r\n" + glyphs + "\r\n"},
        {"/V lists every member", {"/V"}, 0, "\r\n0006 ", false},
    };
    for (const auto& c : cases) {
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.why << "\n" << r.out;
        if (c.exact) EXPECT_EQ(after_banner(r.out), c.out) << c.why;
        else EXPECT_NE(r.out.find(c.out), std::string::npos) << c.why << "\n" << r.out;
    }

    EXPECT_EQ(read_text(dir + "/out/A.TXT"), glyphs);
    EXPECT_EQ(read_text(dir + "/out/B.TXT"), big);
    EXPECT_EQ(read_text(dir + "/out/C.DAT"), binary);
    EXPECT_EQ(read_text(dir + "/out/D.TXT"), lines(500, "crunched"));
    EXPECT_EQ(read_text(dir + "/out/E.BIN"), runs);
    EXPECT_EQ(read_text(dir + "/abs/A.TXT"), glyphs);
    EXPECT_EQ(read_text(c_path + "/B.TXT"), big);
    std::system(("rm -rf '" + c_path + "'").c_str());
    // Testing and -Q wrote to the null device: no file of that name appeared.
    EXPECT_EQ(entries(), (std::vector<std::string>{"abs", "demo.exe", "out"}));
}

TEST_F(WindowsSfx, DamagedArchiveEndsWithCodeFive) {
    Bytes archive = arcwrite::archive_bytes({member("A.TXT", lines(50, "cut"))});
    archive.resize(archive.size() / 2);
    Bytes all = windows_stub();
    all.insert(all.end(), archive.begin(), archive.end());
    testing_support::write_executable(exe, all);
    ProcessResult r = run({"/T"});
    EXPECT_EQ(r.exit_code, 5) << r.out;
    EXPECT_EQ(entries(), std::vector<std::string>{"demo.exe"});
}

TEST_F(WindowsSfx, ExistingFilesAskReplaceOrCompareDates) {
    make({member("A.TXT", "new\r\n")});
    const std::string question = "Warning!  file A.TXT already exists!  overwrite (y/n)? ";
    const struct {
        const char* why;
        std::string args;
        std::string input;
        int64_t existing_time;  // of the existing file, UTC
        bool replaced;
        std::string shown;  // after the title line
    } cases[] = {
        {"answered n on standard input", "/X", "n", 0, false, question + "n\r\nA.TXT not extracted.\r\n"},
        {"keys other than y and n are ignored", "/X", "q\rY", 0, true, question + "y\r\n Extracting: A.TXT\r\n"},
        {"end of input is n", "/X", "", 0, false, question + "n\r\nA.TXT not extracted.\r\n"},
        {"/R replaces without asking", "/R", "", 0, true, " Extracting: A.TXT\r\n"},
        {"/N passes over a file as new as the member", "/N", "", 669044730, false, ""},
        {"/N replaces an older file", "/N", "", 669044728, true, " Extracting: A.TXT\r\n"},
    };
    for (const auto& c : cases) {
        put("A.TXT", "old");
        if (c.existing_time != 0) {
            struct utimbuf times = {c.existing_time, c.existing_time};  // 15 March 1991 13:45:30 / :28
            ASSERT_EQ(utime((dir + "/A.TXT").c_str(), &times), 0);
        }
        ProcessOptions o;
        o.input = c.input;
        o.env = {"TZ=UTC"};
        ProcessResult r = run({c.args}, o);
        EXPECT_EQ(r.exit_code, 0) << c.why << "\n" << r.out;
        EXPECT_EQ(after_banner(r.out), title("Unarcing: ") + c.shown) << c.why;
        EXPECT_EQ(file("A.TXT"), c.replaced ? "new\r\n" : "old") << c.why;
    }
}

// Wine shows a Unix link as the file it points to; replacing must still
// neither write nor delete through it.
TEST_F(WindowsSfx, ReplacingNeverGoesThroughALink) {
    make({member("LINK.TXT", "member\r\n"), member("NOWHERE.TXT", "member\r\n"), member("LOCKED.TXT", "member\r\n")});
    ASSERT_EQ(std::system(("mkdir '" + dir + "/out'").c_str()), 0);
    put("target", "precious");
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/out/LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/out/NOWHERE.TXT").c_str()), 0);
    put("out/LOCKED.TXT", "read-only");
    ASSERT_EQ(chmod((dir + "/out/LOCKED.TXT").c_str(), 0444), 0);

    ProcessResult r = run({"/R", "out"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), title("Unarcing: ") + " Extracting: out\\LINK.TXT\r\n Extracting: out\\NOWHERE.TXT\r\n"
                                   "MORVA: Can't create: out\\NOWHERE.TXT\r\n Extracting: out\\LOCKED.TXT\r\n"
                                   "MORVA: Can't create: out\\LOCKED.TXT\r\n");
    EXPECT_EQ(file("target"), "precious");
    struct stat link;
    ASSERT_EQ(lstat((dir + "/out/LINK.TXT").c_str(), &link), 0);
    EXPECT_TRUE(S_ISREG(link.st_mode)) << "the link itself was replaced";
    EXPECT_EQ(file("out/LINK.TXT"), "member\r\n");
    EXPECT_EQ(access((dir + "/nowhere").c_str(), F_OK), -1);
    EXPECT_EQ(file("out/LOCKED.TXT"), "read-only");
    EXPECT_EQ(entries("out"), (std::vector<std::string>{"LINK.TXT", "LOCKED.TXT", "NOWHERE.TXT"}));
}

TEST_F(WindowsSfx, NamesWindowsReservesAreRefusedAndNothingIsWritten) {
    const std::vector<std::string> reserved = {"CON",  "nul.txt", "Aux.Dat", "COM1.TXT", "lpt9", "CONIN$",
                                               "A<B",  "A>B",     "A\"B",    "A|B",      "A?B",  "A*B",
                                               "A\x01"};
    std::vector<ArchiveMember> members;
    std::string expected = title("Unarcing: ");
    for (const std::string& name : reserved) {
        members.push_back(member(name, "device"));
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), '\x01', '?');
        expected += "MORVA: Unsafe file name: " + shown + "\r\n";
    }
    members.push_back(member("OK.TXT", "fine"));
    make(members);
    ProcessResult r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), expected + " Extracting: OK.TXT\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"OK.TXT", "demo.exe"}));
    EXPECT_EQ(file("OK.TXT"), "fine");
    // Testing writes no file, so the names are tested like any other.
    ProcessResult t = run({"/T", "NUL.TXT", "A?B"});
    EXPECT_EQ(t.exit_code, 0) << t.out;
    std::string tested = title("Searching: ") + testing_line("nul.txt");
    for (const char* name : {"A<B", "A>B", "A\"B", "A|B", "A?B", "A*B"}) tested += testing_line(name);  // all match A?B
    EXPECT_EQ(after_banner(t.out), tested);
}

TEST_F(WindowsSfx, PathsBeyondTheClassicLimit) {
    std::string deep = "deep";
    for (int i = 0; i < 6; i++) deep += "/" + std::string(50, static_cast<char>('a' + i));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/" + deep + "'").c_str()), 0);
    ASSERT_GT(dir.size() + deep.size(), 300u);
    make({member("A.TXT", "far away\r\n"), member("B.TXT", lines(100, "deep"), arcwrite::METHOD_SQUASHED)});
    std::string windows_deep = deep;
    std::replace(windows_deep.begin(), windows_deep.end(), '/', '\\');

    ProcessResult x = run({"/X", windows_deep});
    EXPECT_EQ(x.exit_code, 0) << x.out;
    EXPECT_EQ(read_text(dir + "/" + deep + "/A.TXT"), "far away\r\n");
    EXPECT_EQ(read_text(dir + "/" + deep + "/B.TXT"), lines(100, "deep"));

    // The existing files are found there (same dates: /N passes over them).
    ProcessResult n = run({"/N", windows_deep});
    EXPECT_EQ(after_banner(n.out), title("Unarcing: ")) << n.out;

    // The program finds its own file at a long path.
    std::string far_exe = dir + "/" + deep + "/far.exe";
    ASSERT_EQ(std::rename(exe.c_str(), far_exe.c_str()), 0);
    exe = far_exe;
    ProcessResult t = run({"/T"});
    EXPECT_EQ(t.exit_code, 0) << t.out;
    EXPECT_EQ(after_banner(t.out), title("Searching: ") + testing_line("A.TXT") + testing_line("B.TXT"));
}

// Characters outside code page 437 in the program's own path and in the
// output directory: the files are found and written; the messages show
// each such character as "????".
TEST_F(WindowsSfx, PathsWithCharactersOutsideTheCodePage) {
    const std::string folder = "\xC5\x81\xC3\xB3\x64\xC5\xBA";  // "Łódź" in UTF-8, as Wine names it on disk
    ASSERT_EQ(std::system(("mkdir '" + dir + "/" + folder + "'").c_str()), 0);
    make({member("A.TXT", "unicode\r\n")});
    std::string moved = dir + "/" + folder + "/demo.exe";
    ASSERT_EQ(std::rename(exe.c_str(), moved.c_str()), 0);
    exe = moved;
    ProcessResult r = run({"/X", folder});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_text(dir + "/" + folder + "/A.TXT"), "unicode\r\n");
    std::string shown_folder = "????\xA2" "d????";  // ó is in the code page (A2h)
    EXPECT_EQ(after_banner(r.out), "\r\nUnarcing: " + windows_path("Z:" + dir) + "\\" + shown_folder +
                                       "\\demo.exe\r\n Extracting: " + shown_folder + "\\A.TXT\r\n");
}

// DOS words are local time on the member's own date: summer and winter
// times keep their clock time in a zone with daylight saving time.
TEST_F(WindowsSfx, MemberTimesAreLocalTimeOfTheirDate) {
    constexpr uint16_t JULY_2021 = (41 << 9) | (7 << 5) | 1, JANUARY_2021 = (41 << 9) | (1 << 5) | 15;
    constexpr uint16_t NOON = 12 << 11;
    make({arcwrite::make_member("SUMMER.TXT", text("s"), arcwrite::METHOD_STORED, "", JULY_2021, NOON),
          arcwrite::make_member("WINTER.TXT", text("w"), arcwrite::METHOD_STORED, "", JANUARY_2021, NOON)});
    ProcessOptions o;
    o.env = {"TZ=Europe/Berlin"};
    ProcessResult r = run({}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    struct stat summer, winter;
    ASSERT_EQ(stat((dir + "/SUMMER.TXT").c_str(), &summer), 0);
    ASSERT_EQ(stat((dir + "/WINTER.TXT").c_str(), &winter), 0);
    EXPECT_EQ(summer.st_mtime, 1625133600) << "2021-07-01 10:00 UTC, noon in summer time";
    EXPECT_EQ(winter.st_mtime, 1610708400) << "2021-01-15 11:00 UTC, noon in winter time";
    // Read back in the same zone, the files are exactly as new as the members.
    ProcessResult n = run({"/N"}, o);
    EXPECT_EQ(after_banner(n.out), title("Unarcing: ")) << n.out;
}

TEST_F(WindowsSfx, PrinterIsTheDevicePrn) {
    make({member("A.TXT", "to paper\r\n"), member("B.TXT", "raw\r\n")});
    // Wine opens PRN through the prefix's device link; one test owns it.
    std::string link = WINE_PREFIX + "/dosdevices/prn", paper = dir + "/paper";
    std::remove(link.c_str());
    ASSERT_EQ(symlink(paper.c_str(), link.c_str()), 0);
    const struct {
        const char* mode;
        std::string printed;
    } cases[] = {
        {"/P", "to paper\r\n\f\rraw\r\n\f\r"},
        {"/PB", "to paper\r\nraw\r\n"},
    };
    for (const auto& c : cases) {
        put("paper", "");
        ProcessResult r = run({c.mode});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find(" Extracting: <to printer> B.TXT"), std::string::npos) << r.out;
        EXPECT_EQ(file("paper"), c.printed) << c.mode;
    }
    std::remove(link.c_str());
}

TEST_F(WindowsSfx, MorvaMakeWritesWindowsSelfExtractingFiles) {
    put("notes.txt", lines(200, "made"));
    ProcessOptions in_dir;
    in_dir.cwd = dir;
    ProcessResult m = run_process(MORVA_MAKE_PATH, {"--stub", MORVA_WINDOWS_STUB_PATH, "-c", "from make", "made.exe",
                                                    "notes.txt=NOTES.TXT"},
                                  in_dir);
    ASSERT_EQ(m.exit_code, 0) << m.err;
    exe = dir + "/made.exe";
    EXPECT_EQ(file("made.exe").substr(0, 2), "MZ");
    ProcessResult r = run({"/T"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(after_banner(r.out), title("Searching: ", "from make") + testing_line("NOTES.TXT"));
}

// The program on Wine's console, through a pseudo-terminal: what it shows
// comes back as UTF-8 among the console's cursor sequences.
class Console {
public:
    Console(const std::string& cwd, const std::vector<std::string>& argv) {
        struct winsize size = {25, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            for (std::string e : wine_environment()) putenv(strdup(e.c_str()));
            setenv("LANG", "C.UTF-8", 1);
            setenv("TERM", "xterm", 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Console() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads until the text shown holds 'text' (spaces aside: the console
    // moves the cursor over them); false after 20 s.
    bool wait_for(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown().find(without_spaces(text)) == std::string::npos)
            if (std::chrono::steady_clock::now() > deadline || !read_some(200)) return false;
        return true;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Types 'keys' until the program ends (a key typed before the program
    // asks is discarded with the type-ahead); its exit code, or -1 when it
    // has not ended within 20 s.
    int type_until_end(const std::string& keys) {
        for (int i = 0; i < 20 && !ended_; i++) {
            type(keys);
            wait_end(1000);
        }
        return ended_ ? exit_code_ : -1;
    }
    // The exit code; -1 when the program has not ended within 20 s.
    int exit_code() {
        wait_end(20000);
        return ended_ ? exit_code_ : -1;
    }
    // The text shown: escape sequences, spaces and CRs taken out.
    std::string shown() const {
        std::string out;
        for (size_t i = 0; i < raw_.size(); i++) {
            char c = raw_[i];
            if (c == '\x1b' && i + 1 < raw_.size() && raw_[i + 1] == '[') {
                i += 2;
                while (i < raw_.size() && !(raw_[i] >= 0x40 && raw_[i] <= 0x7E)) i++;
            } else if (c == '\x1b' && i + 1 < raw_.size() && raw_[i + 1] == ']') {
                while (i < raw_.size() && raw_[i] != '\a') i++;
            } else if (c == '\x1b') {
                i++;
            } else if (c != ' ' && c != '\r') {
                out.push_back(c);
            }
        }
        return out;
    }

private:
    static std::string without_spaces(std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    }
    void wait_end(int milliseconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!ended_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else if (std::chrono::steady_clock::now() > deadline) {
                break;
            } else if (!read_some(100)) {
                usleep(10000);  // the terminal is closed: only the exit is still to come
            }
        }
        read_some(0);
    }
    bool read_some(int milliseconds) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0) return true;  // nothing yet
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        raw_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    int exit_code_ = -1;
    std::string raw_;
};

TEST_F(WindowsSfx, ConsoleShowsGlyphsAsksAndPages) {
    std::string page;
    for (int i = 0; i < 60; i++) page += "line " + std::to_string(i) + "\r\n";
    make({member("A.TXT", "caf\x82 \xC9\xCD\xBB box\r\n"), member("PAGE.TXT", page),
          member("NEW.TXT", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 new\r\n")});

    // Code page 437 bytes are shown as their glyphs: "café ╔═╗".
    Console typed(dir, {WINE, exe, "/C", "A.TXT"});
    EXPECT_TRUE(typed.wait_for("caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 box")) << typed.shown();
    EXPECT_EQ(typed.exit_code(), 0);

    // A member whose text is UTF-8 is shown as that text, typed or paged.
    for (const char* mode : {"/C", "/CM"}) {
        Console utf8(dir, {WINE, exe, mode, "NEW.TXT"});
        EXPECT_TRUE(utf8.wait_for("Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 new")) << mode << utf8.shown();
        EXPECT_EQ(utf8.type_until_end("x"), 0) << mode;
    }

    // The question is answered with a key typed on the console, no Enter.
    put("A.TXT", "old");
    Console asked(dir, {WINE, exe, "A.TXT"});
    EXPECT_TRUE(asked.wait_for("overwrite (y/n)?")) << asked.shown();
    EXPECT_EQ(asked.type_until_end("y"), 0) << asked.shown();
    EXPECT_TRUE(asked.wait_for("overwrite (y/n)? y")) << asked.shown();
    EXPECT_EQ(file("A.TXT"), "caf\x82 \xC9\xCD\xBB box\r\n");

    // The More prompt with its Enter symbol "◄─┘"; Esc skips the rest. (Wine
    // reads a lone ESC from a terminal as the start of a sequence; a second
    // one makes it the Esc key.)
    Console paged(dir, {WINE, exe, "/CM", "PAGE.TXT"});
    EXPECT_TRUE(paged.wait_for("\xE2\x97\x84\xE2\x94\x80\xE2\x94\x98 for next line")) << paged.shown();
    EXPECT_EQ(paged.type_until_end("\x1b\x1b"), 0) << paged.shown();
    EXPECT_EQ(paged.shown().find("line 30"), std::string::npos) << "skipped";
}

// A path from the archive's path map is UTF-8: the file is made under its
// characters (in an output folder whose name code page 437 lacks, too), and
// the console shows the progress line as that text, not as glyphs.
TEST_F(WindowsSfx, MappedPathsAreMadeAndShownAsTheirCharacters) {
    const std::string path = "caf\xC3\xA9/th\xC3\xA9 \xE2\x82\xAC.txt";  // "café/thé €.txt"
    const std::string map = "MORVA PATH MAP 1\r\nmembers 1\r\nTHE.TXT\t0644\t" + path + "\r\n";
    make({member("MORVAMAP.TXT", map), member("THE.TXT", "tea\r\n")});

    Console shown(dir, {WINE, exe});
    EXPECT_TRUE(shown.wait_for(" Extracting: caf\xC3\xA9\\th\xC3\xA9 \xE2\x82\xAC.txt")) << shown.shown();
    EXPECT_EQ(shown.type_until_end(""), 0) << shown.shown();
    EXPECT_EQ(file(path), "tea\r\n");

    const std::string folder = "\xC5\x81\xC3\xB3\x64\xC5\xBA";  // "Łódź"
    ProcessResult r = run({"/X", folder + "\\"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(file(folder + "/" + path), "tea\r\n");
}

TEST_F(WindowsSfx, CtrlCEndsTheRunAsWindowsDoes) {
    std::string page;
    for (int i = 0; i < 60; i++) page += "line " + std::to_string(i) + "\r\n";
    make({member("PAGE.TXT", page)});
    Console paged(dir, {WINE, exe, "/CM"});
    ASSERT_TRUE(paged.wait_for("More:")) << paged.shown();
    paged.type("\x03");
    // Wine hands on the low byte of 0xC000013A as the exit status.
    EXPECT_EQ(paged.exit_code(), 0x3A);
}

}  // namespace
