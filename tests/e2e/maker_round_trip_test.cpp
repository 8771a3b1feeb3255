// morva-make as a user meets it: every method and the smallest-of-all
// choice round-trip through the stub on real files of many sizes (with a
// password and a comment), the summary agrees with what was written, the
// dates follow the files (clamped, with a warning, outside 1980 to 2107),
// plain archives and piped inputs work, and --help explains it all. The
// failures are in maker_failure_test.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "arcwrite/arc_writer.h"
#include "decode/output_stage.h"
#include "support/maker_dir.h"

using testing_support::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::run_stub;

namespace {

// Parallel arrays: LABELS[k] is the word the summary prints for the method given as METHODS[k].
// The order matters, because the best-of-all check below keeps the earlier entry when two sizes
// tie.
const char* const METHODS[] = {"store", "pack", "squeeze", "crunch", "squash"};
const char* const LABELS[] = {"Stored", "Packed", "Squeezed", "Crunched", "Squashed"};

// One parsed summary row: length is the file's own size, size is the bytes written for it, and
// saved is the percent text with its '%' kept.
struct Row {
    std::string method;
    uint64_t length = 0, size = 0;
    std::string saved;
};

// The summary's member rows: NAME LENGTH METHOD SIZE SAVED.
std::map<std::string, Row> summary_rows(const std::string& out) {
    std::map<std::string, Row> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, method, saved;
        Row r;
        // A line counts as a member row only if it splits into five whitespace-separated fields,
        // with numbers in the second and fourth and a last field ending in '%'. Header and total
        // lines fail this and are skipped, so member names here must hold no spaces.
        if (fields >> name >> r.length >> method >> r.size >> saved && saved.back() == '%') {
            r.method = method;
            r.saved = saved;
            // A second row with the same name replaces the first.
            rows[name] = r;
        }
    }
    return rows;
}

// Every helper the tests call (make, run_made, put, get, path, dir) comes from MakerDir.
struct MakerRoundTrip : ::testing::Test, testing_support::MakerDir {};

// Real bytes: the stub program and this test program, cut to each size.
Bytes real_bytes(size_t size) {
    Bytes pool = testing_support::stub_bytes();
    Bytes self = arcwrite::read_file("/proc/self/exe");
    pool.insert(pool.end(), self.begin(), self.end());
    while (pool.size() < size) pool.insert(pool.end(), pool.begin(), pool.begin() + std::min(pool.size(), size));
    // The pool is first doubled until it is large enough, then cut to exactly size. For example,
    // real_bytes(1) is the stub's first byte alone.
    pool.resize(size);
    return pool;
}

TEST_F(MakerRoundTrip, EveryMethodAndBestRoundTripOnFilesOfManySizes) {
    const Bytes text = arcwrite::read_file(std::string(MORVA_SOURCE_DIR) + "/README.md");
    std::vector<std::pair<std::string, Bytes>> files = {
        {"EMPTY", {}},
        {"ONE", real_bytes(1)},
        {"TWO", {'a', 'b'}},
        {"README.MD", text},
        {"RUNS.BIN", Bytes(70000, 0x90)},
    };
    // Around the stub's input buffer and output block, and past the 1 MiB
    // that morva-make keeps in memory between readings.
    const size_t input = morva::INPUT_BUFFER_SIZE, block = morva::OUTPUT_CAPACITY;
    // Each size is written as R<size>.BIN, for example R255.BIN. Together they land one short of,
    // on, and one past the stub's block, plus one file above 1 MiB.
    for (size_t size : {size_t{255}, input + 1, block - 1, block, block + 1, size_t{1100000}})
        files.push_back({"R" + std::to_string(size) + ".BIN", real_bytes(size)});
    std::vector<std::string> args;
    for (const auto& [name, content] : files) {
        put("in-" + name, content);
        // Each input is put on disk as in-NAME and given as in-NAME=NAME, so the member and the
        // extracted file are named NAME without the prefix.
        args.push_back("in-" + name + "=" + name);
    }

    std::map<std::string, std::map<std::string, Row>> by_method;
    for (const char* method : {"store", "pack", "squeeze", "crunch", "squash", "best"}) {
        SCOPED_TRACE(method);
        // The password holds a space and lower-case letters, and a comment is added, so both
        // travel with every method.
        std::vector<std::string> a = {"-m", method, "-g", "Pass word", "-c", "comment for the test", "out.sfx"};
        a.insert(a.end(), args.begin(), args.end());
        ProcessResult m = make(a);
        ASSERT_EQ(m.exit_code, 0) << m.err;
        by_method[method] = summary_rows(m.out);
        ASSERT_EQ(by_method[method].size(), files.size()) << m.out;

        // The test run gets the password in capitals and must still exit 0, so letter case of the
        // password does not matter here.
        ProcessResult t = run_made("out.sfx", {"-TGPASS WORD"});
        EXPECT_EQ(t.exit_code, 0) << t.out;
        EXPECT_NE(t.out.find(" - comment for the test"), std::string::npos);
        // mkdir must succeed on every pass, which is why x is removed at the end of each method.
        ASSERT_EQ(mkdir((dir + "/x").c_str(), 0755), 0);
        ProcessResult x = run_made("out.sfx", {"-GPass word", "x"});
        EXPECT_EQ(x.exit_code, 0) << x.out;
        for (const auto& [name, content] : files) {
            // Each extracted file must match its input byte for byte, and the summary's length
            // must match the input size.
            EXPECT_TRUE(get("x/" + name) == content) << name;
            EXPECT_EQ(by_method[method][name].length, content.size()) << name;
        }
        std::filesystem::remove_all(path("x"));
    }
    // Best keeps the smallest, and of equal sizes the method listed first.
    for (const auto& [name, content] : files) {
        uint64_t smallest = UINT64_MAX;
        std::string label;
        // The strict < keeps the first method on a tie. If store and pack both give 2 bytes, the
        // label stays Stored.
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
    // These two inputs pin the tie rule: for them no method is expected to do better than storing.
    EXPECT_EQ(by_method["best"]["EMPTY"].method, "Stored");
    EXPECT_EQ(by_method["best"]["TWO"].method, "Stored");
}

TEST_F(MakerRoundTrip, StoredAndPackedWithPasswordAndComment) {
    put_text("a.txt", "alpha alpha alpha alpha\n");
    put_text("b.bin", std::string(5000, '\x90') + "tail");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    for (const char* method : {"store", "pack"}) {
        ProcessResult m = make({"-m", method, "-g", "Secret", "-c", "the comment", "out.sfx", "a.txt", "b.bin=B.DAT"});
        ASSERT_EQ(m.exit_code, 0) << m.err;
        struct stat st;
        ASSERT_EQ(stat((dir + "/out.sfx").c_str(), &st), 0);
        // A self-extracting output must carry the owner's execute bit.
        EXPECT_TRUE(st.st_mode & S_IXUSR);
        // The password was given as Secret and is typed here as SECRET, and extraction must still
        // succeed.
        ProcessResult x = run_made("out.sfx", {"-GSECRET", "sub"});
        EXPECT_EQ(x.exit_code, 0) << x.out;
        EXPECT_NE(x.out.find(" - the comment"), std::string::npos);
        EXPECT_EQ(get("sub/a.txt"), get("a.txt")) << method;
        // b.bin was given as b.bin=B.DAT, so it comes out under the given name.
        EXPECT_EQ(get("sub/B.DAT"), get("b.bin")) << method;
        // sub is emptied, not removed, so the next method extracts into a clean folder that
        // already exists.
        for (const auto& entry : std::filesystem::directory_iterator(path("sub"))) std::filesystem::remove(entry.path());
    }
}

TEST_F(MakerRoundTrip, SummaryListsEachFileAndTheTotalQuietPrintsNothing) {
    put("a.txt", Bytes(1000, 'a'));
    put("b.txt", {'x', 'y', 'z'});
    ProcessResult m = make({"-m", "pack", "out.sfx", "a.txt", "b.txt"});
    ASSERT_EQ(m.exit_code, 0) << m.err;
    std::map<std::string, Row> rows = summary_rows(m.out);
    EXPECT_EQ(rows["a.txt"].length, 1000u);
    EXPECT_EQ(rows["a.txt"].method, "Packed");
    // 1000 identical bytes must pack to fewer than 20 bytes.
    EXPECT_LT(rows["a.txt"].size, 20u);
    // The part saved as the stub's listing computes it: a started percent counts.
    EXPECT_EQ(rows["a.txt"].saved, std::to_string(100 - rows["a.txt"].size * 100 / 1000) + "%");
    // Three bytes written for three bytes read give 100 - 300/3 = 0, so 0%.
    EXPECT_EQ(rows["b.txt"].saved, "0%");
    EXPECT_EQ(rows["b.txt"].size, 3u);
    EXPECT_NE(m.out.find("2 files"), std::string::npos) << m.out;
    struct stat st;
    ASSERT_EQ(stat((dir + "/out.sfx").c_str(), &st), 0);
    // The byte count in the summary must equal the size of the file on disk.
    EXPECT_NE(m.out.find("out.sfx: " + std::to_string(st.st_size) + " bytes written"), std::string::npos) << m.out;
    // The stub lists the same members with the same sizes.
    ProcessResult v = run_made("out.sfx", {"-V"});
    EXPECT_NE(v.out.find("a.txt"), std::string::npos);
    EXPECT_NE(v.out.find(std::to_string(rows["a.txt"].size)), std::string::npos);

    // With -q nothing may be printed, not even to stderr.
    ProcessResult q = make({"-q", "out2.sfx", "a.txt"});
    EXPECT_EQ(q.exit_code, 0);
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(q.err, "");
}

TEST_F(MakerRoundTrip, DatesFollowTheFilesAndAreClampedOutside1980To2107) {
    struct Case {
        const char* name;
        time_t mtime;
        const char* listed;  // the stub's date and time columns
        bool warned;
    };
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
        // Both the access and the modified times are set to the case's second, with zero
        // nanoseconds.
        struct timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + c.name).c_str(), times, 0), 0) << c.name;
        args.push_back(c.name);
    }
    // With TZ=UTC, each epoch value lists as the UTC time in its comment. The stored time keeps
    // only even seconds, so ODD's :31 lists as :30 and LAST's :59 as :58. The year is shown in two
    // digits, so 2107 lists as 07.
    ProcessResult m = make(args, {"TZ=UTC"});
    ASSERT_EQ(m.exit_code, 0) << m.err;
    ProcessResult v = run_made("out.sfx", {"-V"});
    for (const Case& c : cases) {
        const size_t row = v.out.find(c.name);
        ASSERT_NE(row, std::string::npos) << c.name;
        // The search is limited to the member's own row, up to its '\r', so a date in another row
        // cannot match.
        EXPECT_EQ(v.out.substr(row, v.out.find('\r', row) - row).find(c.listed) != std::string::npos, true)
            << c.name << ": " << v.out;
        // The "NAME: modified" warning must appear only for the two clamped files, OLD and FUTURE.
        EXPECT_EQ(m.err.find(std::string(c.name) + ": modified") != std::string::npos, c.warned) << m.err;
    }
}

TEST_F(MakerRoundTrip, PlainArchiveIsTheSelfExtractingFileWithoutItsStub) {
    put("a.txt", real_bytes(5000));
    put("b.txt", Bytes(300, 'b'));
    ProcessResult a = make({"--arc", "-g", "pw", "data.arc", "a.txt", "b.txt"});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ProcessResult s = make({"-g", "pw", "data.sfx", "a.txt", "b.txt"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/data.arc").c_str(), &st), 0);
    // Unlike the self-extracting file, the plain archive is written without the execute bit.
    EXPECT_FALSE(st.st_mode & S_IXUSR);
    const Bytes arc = get("data.arc");
    ASSERT_GE(arc.size(), 2u);
    EXPECT_EQ(arc[0], morva::HEADER_MARK);
    Bytes joined = testing_support::stub_bytes();
    joined.insert(joined.end(), arc.begin(), arc.end());
    // The stub's bytes followed by the archive must equal the self-extracting file made from the
    // same files and password.
    EXPECT_TRUE(joined == get("data.sfx"));
}

TEST_F(MakerRoundTrip, PipesAreReadThroughATemporaryCopy) {
    const Bytes content = real_bytes(300000);
    // The third argument feeds the content to make's stdin, and /dev/stdin=PIPED.BIN gives the
    // piped member its name.
    ProcessResult m = make({"-m", "squeeze", "out.sfx", "/dev/stdin=PIPED.BIN"}, {},
                           std::string(content.begin(), content.end()));
    ASSERT_EQ(m.exit_code, 0) << m.err;
    ASSERT_EQ(mkdir((dir + "/x").c_str(), 0755), 0);
    // No password was set, so extraction needs no -G.
    ProcessResult x = run_made("out.sfx", {"x"});
    EXPECT_EQ(x.exit_code, 0) << x.out;
    EXPECT_TRUE(get("x/PIPED.BIN") == content);
}

TEST_F(MakerRoundTrip, HelpExplainsMethodsNamesLimitsAndExitCodes) {
    ProcessResult h = make({"--help"});
    EXPECT_EQ(h.exit_code, 0);
    // Each word must appear somewhere in the help text, covering methods, options, the size limit,
    // exit status and the date range.
    for (const char* word : {"store", "pack", "squeeze", "crunch", "squash", "best", "FILE=NAME", "-g PASSWORD",
                             "-c COMMENT", "--stub PATH", "--arc", "-q", "4 GiB", "EXIT STATUS", "1980"})
        EXPECT_NE(h.out.find(word), std::string::npos) << word;
}

}  // namespace
