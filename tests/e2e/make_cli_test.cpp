// morva-make as a user meets it: every method and the smallest-of-all
// choice round-trip through the stub on real files of many sizes (with a
// password and a comment), the summary agrees with what was written, the
// dates follow the files (clamped, with a warning, outside 1980 to 2107),
// plain archives and piped inputs work, and every rule of the command
// line fails with its own message, exit code and no output left behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/process.h"

using arcwrite::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::run_stub;

namespace {

// Parallel to LABELS: entry k is the -m value whose summary label is LABELS[k]. This order is also
// the tie-break order the best choice is checked against.
const char* const METHODS[] = {"store", "pack", "squeeze", "crunch", "squash"};
const char* const LABELS[] = {"Stored", "Packed", "Squeezed", "Crunched", "Squashed"};

// One parsed summary row: length is the input's size and size is the stored size.
struct Row {
    std::string method;
    uint64_t length = 0, size = 0;
    std::string saved;
};

// The summary's member rows: NAME LENGTH METHOD SIZE SAVED.
std::map<std::string, Row> summary_rows(const std::string& out) {
    // A line counts as a member row only when it parses as word, number, word, number, word and
    // the last word ends in '%'. A later row with the same name replaces an earlier one.
    std::map<std::string, Row> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, method, saved;
        Row r;
        if (fields >> name >> r.length >> method >> r.size >> saved && saved.back() == '%') {
            r.method = method;
            r.saved = saved;
            rows[name] = r;
        }
    }
    return rows;
}

// Each test gets its own temporary directory, made by the member initializer and removed with rm
// -rf in TearDown.
struct MakeCli : ::testing::Test {
    std::string dir = testing_support::make_temp_dir();
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    void put(const std::string& name, const Bytes& content) { arcwrite::write_file(dir + "/" + name, content); }
    Bytes get(const std::string& name) { return arcwrite::read_file(dir + "/" + name); }
    bool exists(const std::string& name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }
    // Runs morva-make inside the test directory with the extra environment and the given standard
    // input.
    ProcessResult make(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       const std::string& input = "") {
        ProcessOptions o;
        o.cwd = dir;
        o.env = env;
        o.input = input;
        return run_process(testing_support::make_path(), args, o);
    }
    ProcessResult run(const std::string& sfx, const std::vector<std::string>& args) {
        ProcessOptions o;
        o.cwd = dir;
        return run_stub(dir + "/" + sfx, args, o);
    }
    // Names in the directory that look like a left-over temporary output.
    std::vector<std::string> leftovers() {
        // readdir also returns . and .., and neither contains '.morva-'.
        std::vector<std::string> found;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".morva-") != std::string::npos) found.push_back(e->d_name);
        closedir(d);
        return found;
    }
};

// Real bytes: the stub program and this test program, cut to each size.
Bytes real_bytes(size_t size) {
    // Each pass of the loop below appends the pool's first min(pool, size) bytes. Asking 250 bytes
    // of a 100-byte pool grows it to 200, then 400, and cuts it to 250; a size of 1 gives the
    // stub's first byte.
    Bytes pool = testing_support::stub_bytes();
    Bytes self = arcwrite::read_file("/proc/self/exe");
    pool.insert(pool.end(), self.begin(), self.end());
    while (pool.size() < size) pool.insert(pool.end(), pool.begin(), pool.begin() + std::min(pool.size(), size));
    pool.resize(size);
    return pool;
}

TEST_F(MakeCli, EveryMethodAndBestRoundTripOnFilesOfManySizes) {
    const Bytes text = arcwrite::read_file(std::string(MORVA_SOURCE_DIR) + "/README.md");
    std::vector<std::pair<std::string, Bytes>> files = {
        {"EMPTY", {}},
        {"ONE", real_bytes(1)},
        {"TWO", {'a', 'b'}},
        {"README.MD", text},
        {"RUNS.BIN", Bytes(70000, 0x90)},
    };
    // Around the stub's 8 KB output and 16 KB input buffers, and past the
    // 1 MiB that morva-make keeps in memory between readings.
    for (size_t size : {255, 8191, 8192, 8193, 16385, 70000, 1100000})
        files.push_back({"R" + std::to_string(size) + ".BIN", real_bytes(size)});
    // Each input is written as in-NAME and stored as NAME, so the archive's names differ from the
    // files' names.
    std::vector<std::string> args;
    for (const auto& [name, content] : files) {
        put("in-" + name, content);
        args.push_back("in-" + name + "=" + name);
    }

    std::map<std::string, std::map<std::string, Row>> by_method;
    for (const char* method : {"store", "pack", "squeeze", "crunch", "squash", "best"}) {
        SCOPED_TRACE(method);
        // Every method gets the same password, one that contains a space, and the same comment.
        std::vector<std::string> a = {"-m", method, "-g", "Pass word", "-c", "comment for the test", "out.sfx"};
        a.insert(a.end(), args.begin(), args.end());
        ProcessResult m = make(a);
        ASSERT_EQ(m.exit_code, 0) << m.err;
        by_method[method] = summary_rows(m.out);
        // The summary must hold a row for every file.
        ASSERT_EQ(by_method[method].size(), files.size()) << m.out;

        // Testing here uses the password in capitals and extraction below uses its mixed case;
        // both must succeed.
        ProcessResult t = run("out.sfx", {"-TGPASS WORD"});
        EXPECT_EQ(t.exit_code, 0) << t.out;
        EXPECT_NE(t.out.find(" - comment for the test"), std::string::npos);
        // A fresh x directory for each method, removed at the end of the pass.
        ASSERT_EQ(mkdir((dir + "/x").c_str(), 0755), 0);
        ProcessResult x = run("out.sfx", {"-GPass word", "x"});
        EXPECT_EQ(x.exit_code, 0) << x.out;
        for (const auto& [name, content] : files) {
            EXPECT_TRUE(get("x/" + name) == content) << name;
            EXPECT_EQ(by_method[method][name].length, content.size()) << name;
        }
        std::system(("rm -rf '" + dir + "/x'").c_str());
    }
    // Best keeps the smallest, and of equal sizes the method listed first.
    for (const auto& [name, content] : files) {
        // Recomputes best's expected choice from the five single-method runs. The strict < keeps
        // the first of equal sizes, so if store and pack both gave 2 bytes, Stored would be
        // expected.
        uint64_t smallest = UINT64_MAX;
        std::string label;
        for (size_t k = 0; k < 5; k++) {
            const Row& r = by_method[METHODS[k]][name];
            EXPECT_EQ(r.method, LABELS[k]) << name;
            if (r.size < smallest) {
                smallest = r.size;
                label = LABELS[k];
            }
        }
        EXPECT_EQ(by_method["best"][name].size, smallest) << name;
        EXPECT_EQ(by_method["best"][name].method, label) << name;
    }
    EXPECT_EQ(by_method["best"]["EMPTY"].method, "Stored");
    EXPECT_EQ(by_method["best"]["TWO"].method, "Stored");
}

TEST_F(MakeCli, SummaryListsEachFileAndTheTotalQuietPrintsNothing) {
    // 1000 equal bytes must pack to under 20, while three distinct bytes save nothing.
    put("a.txt", Bytes(1000, 'a'));
    put("b.txt", {'x', 'y', 'z'});
    ProcessResult m = make({"-m", "pack", "out.sfx", "a.txt", "b.txt"});
    ASSERT_EQ(m.exit_code, 0) << m.err;
    std::map<std::string, Row> rows = summary_rows(m.out);
    EXPECT_EQ(rows["a.txt"].length, 1000u);
    EXPECT_EQ(rows["a.txt"].method, "Packed");
    // With a size of 12, 12*100/1000 is 1 in integer division, so the expected saved part is 99%.
    EXPECT_LT(rows["a.txt"].size, 20u);
    // The part saved as the stub's listing computes it: a started percent counts.
    EXPECT_EQ(rows["a.txt"].saved, std::to_string(100 - rows["a.txt"].size * 100 / 1000) + "%");
    EXPECT_EQ(rows["b.txt"].saved, "0%");
    EXPECT_EQ(rows["b.txt"].size, 3u);
    EXPECT_NE(m.out.find("2 files"), std::string::npos) << m.out;
    struct stat st;
    ASSERT_EQ(stat((dir + "/out.sfx").c_str(), &st), 0);
    // The written message must give the output's actual size as stat reports it.
    EXPECT_NE(m.out.find("out.sfx: " + std::to_string(st.st_size) + " bytes written"), std::string::npos) << m.out;
    // The stub lists the same members with the same sizes.
    ProcessResult v = run("out.sfx", {"-V"});
    EXPECT_NE(v.out.find("a.txt"), std::string::npos);
    EXPECT_NE(v.out.find(std::to_string(rows["a.txt"].size)), std::string::npos);

    // -q leaves both standard output and standard error empty.
    ProcessResult q = make({"-q", "out2.sfx", "a.txt"});
    EXPECT_EQ(q.exit_code, 0);
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(q.err, "");
}

TEST_F(MakeCli, DatesFollowTheFilesAndAreClampedOutside1980To2107) {
    // Each case sets one file's modification time. listed is what the stub's -V must print for it,
    // and warned tells whether morva-make must warn that the date was changed.
    struct Case {
        const char* name;
        time_t mtime;
        const char* listed;  // the stub's date and time columns
        bool warned;
    };
    // 1975 and 2150 are clamped to the first and last DOS moments, with a warning. The odd seconds
    // of 13:45:31 and 23:59:59 drop to 30 and 58 without a warning. The year shows in two digits,
    // so 2107 appears as 07.
    const Case cases[] = {
        {"OLD.TXT", 170812800 /* 1975-06-01 */, "01-01-80  00:00:00", true},
        {"FIRST.TXT", 315532800 /* 1980-01-01 00:00:00 */, "01-01-80  00:00:00", false},
        {"ODD.TXT", 669044731 /* 1991-03-15 13:45:31 */, "03-15-91  13:45:30", false},
        {"LAST.TXT", 4354819199 /* 2107-12-31 23:59:59 */, "12-31-07  23:59:58", false},
        {"FUTURE.TXT", 5680281600 /* 2150-01-01 */, "12-31-07  23:59:58", true},
    };
    std::vector<std::string> args = {"out.sfx"};
    for (const Case& c : cases) {
        put(c.name, {'d'});
        struct timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + c.name).c_str(), times, 0), 0) << c.name;
        args.push_back(c.name);
    }
    // TZ=UTC makes morva-make's local time UTC, so the listed times match the UTC values above.
    ProcessResult m = make(args, {"TZ=UTC"});
    ASSERT_EQ(m.exit_code, 0) << m.err;
    ProcessResult v = run("out.sfx", {"-V"});
    for (const Case& c : cases) {
        const size_t row = v.out.find(c.name);
        ASSERT_NE(row, std::string::npos) << c.name;
        // Only the case's own row, up to its carriage return, is searched, so a date on another
        // row cannot match.
        EXPECT_EQ(v.out.substr(row, v.out.find('\r', row) - row).find(c.listed) != std::string::npos, true)
            << c.name << ": " << v.out;
        // The warning names the file followed by ': modified'.
        EXPECT_EQ(m.err.find(std::string(c.name) + ": modified") != std::string::npos, c.warned) << m.err;
    }
}

TEST_F(MakeCli, PlainArchiveIsTheSelfExtractingFileWithoutItsStub) {
    put("a.txt", real_bytes(5000));
    put("b.txt", Bytes(300, 'b'));
    ProcessResult a = make({"--arc", "-g", "pw", "data.arc", "a.txt", "b.txt"});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ProcessResult s = make({"-g", "pw", "data.sfx", "a.txt", "b.txt"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/data.arc").c_str(), &st), 0);
    EXPECT_FALSE(st.st_mode & S_IXUSR);
    const Bytes arc = get("data.arc");
    ASSERT_GE(arc.size(), 2u);
    EXPECT_EQ(arc[0], 0x1A);
    Bytes joined = testing_support::stub_bytes();
    joined.insert(joined.end(), arc.begin(), arc.end());
    // The stub prefixed to the plain archive must give the self-extracting file byte for byte.
    // Both runs must therefore write identical member bytes for identical inputs and password.
    EXPECT_TRUE(joined == get("data.sfx"));
}

TEST_F(MakeCli, PipesAreReadThroughATemporaryCopy) {
    const Bytes content = real_bytes(300000);
    // /dev/stdin reads from a pipe holding 300000 bytes, which are stored under the name
    // PIPED.BIN.
    ProcessResult m = make({"-m", "squeeze", "out.sfx", "/dev/stdin=PIPED.BIN"}, {},
                           std::string(content.begin(), content.end()));
    ASSERT_EQ(m.exit_code, 0) << m.err;
    ASSERT_EQ(mkdir((dir + "/x").c_str(), 0755), 0);
    ProcessResult x = run("out.sfx", {"x"});
    EXPECT_EQ(x.exit_code, 0) << x.out;
    EXPECT_TRUE(get("x/PIPED.BIN") == content);
}

TEST_F(MakeCli, EveryRuleFailsWithItsMessageAndWritesNothing) {
    // Sets up what the rules below need: a name too long to store, a file whose name holds '=', a
    // directory, and two finished outputs, made.arc and made.sfx, to offer as stubs.
    put("a.txt", {'a'});
    put("b.txt", {'b'});
    put("averylongname.txt", {'l'});
    put("x=y", {'e'});
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(make({"--arc", "made.arc", "a.txt"}).exit_code, 0);
    ASSERT_EQ(make({"-q", "made.sfx", "a.txt"}).exit_code, 0);
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // In these cases, exit code 1 marks a broken command-line rule and 2 a file that cannot be
    // read or a place that cannot be written. 'x=y' is split at its '=' into the missing file x
    // named y, so it fails as unreadable.
    const Case cases[] = {
        // Names.
        {"base name over 12", {"out.sfx", "averylongname.txt"}, 1, "averylongname.txt=NEWNAME"},
        {"given name over 12", {"out.sfx", "a.txt=ABCDEFGHI.TXTX"}, 1, "longer than 12 characters"},
        {"slash in a name", {"out.sfx", "a.txt=dir/A.TXT"}, 1, "path separator"},
        {"backslash in a name", {"out.sfx", "a.txt=DIR\\A.TXT"}, 1, "path separator"},
        {"colon in a name", {"out.sfx", "a.txt=C:A.TXT"}, 1, "path separator"},
        {"dot-dot as a name", {"out.sfx", "a.txt=.."}, 1, "cannot be stored as a name"},
        {"empty name", {"out.sfx", "a.txt="}, 1, "empty"},
        {"no file before =", {"out.sfx", "=A.TXT"}, 1, "no file before"},
        {"a file named x=y needs =NAME", {"out.sfx", "x=y"}, 2, "x: cannot be read"},
        {"duplicate names", {"out.sfx", "a.txt", "b.txt=A.TXT"}, 1, "already taken"},
        {"duplicates differ in case only", {"out.sfx", "a.txt=NAME", "b.txt=name"}, 1, "already taken"},
        {"a directory", {"out.sfx", "sub"}, 1, "is a directory"},
        {"a directory with a slash", {"out.sfx", "sub/"}, 1, "is a directory"},
        // Options.
        {"unknown option", {"-x", "out.sfx", "a.txt"}, 1, "unknown option '-x'"},
        {"unknown method", {"-m", "zip", "out.sfx", "a.txt"}, 1, "unknown method 'zip'"},
        {"option without its value", {"out.sfx", "a.txt", "-m"}, 1, "-m needs a value"},
        {"empty password", {"-g", "", "out.sfx", "a.txt"}, 1, "password"},
        {"comment over 32 bytes", {"-c", std::string(33, 'c'), "out.sfx", "a.txt"}, 1, "has 33 bytes; at most 32"},
        {"comment with --arc", {"--arc", "-c", "hi", "out.sfx", "a.txt"}, 1, "no comment trailer"},
        {"stub with --arc", {"--arc", "--stub", testing_support::stub_path(), "out.sfx", "a.txt"}, 1, "writes no stub"},
        {"no files", {"out.sfx"}, 1, "at least one FILE"},
        {"nothing", {}, 1, "at least one FILE"},
        // Inputs and outputs.
        {"missing input", {"out.sfx", "a.txt", "nothere.txt"}, 2, "nothere.txt: cannot be read"},
        {"missing stub", {"--stub", "nostub", "out.sfx", "a.txt"}, 2, "nostub: the stub cannot be read"},
        {"a self-extracting file as stub", {"--stub", "made.sfx", "out.sfx", "a.txt"}, 1, "not an unmodified morva-stub"},
        {"output is a directory", {"sub", "a.txt"}, 1, "sub: is a directory"},
        {"output is an input", {"a.txt", "a.txt=B.TXT", "b.txt=C.TXT"}, 1, "is also an input"},
        {"output is the stub", {"--stub", "made.arc", "made.arc", "a.txt"}, 1, "is the stub itself"},
        {"output directory missing", {"nodir/out.sfx", "a.txt"}, 2, "no new file can be made in nodir"},
    };
    // Kept to show that the case naming a.txt as its output left it unchanged.
    const Bytes a_before = get("a.txt");
    for (const Case& c : cases) {
        ProcessResult r = make(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.why << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.why;
        // No case may create out.sfx, even in part, or leave a temporary output behind.
        EXPECT_FALSE(exists("out.sfx")) << c.why;
        EXPECT_TRUE(leftovers().empty()) << c.why;
    }
    EXPECT_TRUE(get("a.txt") == a_before);
    // A file whose own name holds '=' is stored with a name of its own.
    ProcessResult ok = make({"-q", "out.sfx", "x=y=XY.TXT", "--", "a.txt"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    // 32 bytes is the longest comment accepted, and the stub's test output must show it in full
    // after ' - '.
    ProcessResult comment32 = make({"-q", "-c", std::string(32, 'c'), "c32.sfx", "a.txt"});
    EXPECT_EQ(comment32.exit_code, 0) << comment32.err;
    EXPECT_NE(run("c32.sfx", {"-T"}).out.find(" - " + std::string(32, 'c')), std::string::npos);
}

TEST_F(MakeCli, HelpExplainsMethodsNamesLimitsAndExitCodes) {
    // --help must mention every method, every option, the size and date limits, and the exit
    // status section.
    ProcessResult h = make({"--help"});
    EXPECT_EQ(h.exit_code, 0);
    for (const char* word : {"store", "pack", "squeeze", "crunch", "squash", "best", "FILE=NAME", "-g PASSWORD",
                             "-c COMMENT", "--stub PATH", "--arc", "-q", "4 GiB", "EXIT STATUS", "1980"})
        EXPECT_NE(h.out.find(word), std::string::npos) << word;
}

}  // namespace
