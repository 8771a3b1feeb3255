// morva-make: what it writes round-trips through the stub, and bad usage
// gets a clear message, exit code 1 or 2, and no output file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::run_stub;

namespace {

// Each test gets its own temporary directory, removed again in TearDown; SetUp fills it with two
// inputs and an empty folder "sub" that the stub extracts into.
struct MakeTest : ::testing::Test {
    std::string dir = testing_support::make_temp_dir();
    void SetUp() override {
        put("a.txt", "alpha alpha alpha alpha\n");
        // A 5000-byte run of one value followed by "tail" gives the compressing method a repeat to
        // encode and checks that the odd end survives.
        put("b.bin", std::string(5000, '\x90') + "tail");
        mkdir((dir + "/sub").c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before the next call reads it.
    void put(const std::string& name, const std::string& content) { std::ofstream(dir + "/" + name) << content; }
    // A missing file yields an empty string, so comparisons against an unextracted member fail
    // rather than crash.
    std::string get(const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ProcessResult make(const std::vector<std::string>& args) {
        ProcessOptions o;
        o.cwd = dir;
        return run_process(testing_support::make_path(), args, o);
    }
    // The stub runs from 'cwd', so a relative target such as "sub" resolves there.
    ProcessResult run(const std::string& sfx, const std::vector<std::string>& args, const std::string& cwd) {
        ProcessOptions o;
        o.cwd = cwd;
        return run_stub(dir + "/" + sfx, args, o);
    }
};

TEST_F(MakeTest, RoundTripsWithPasswordAndComment) {
    for (const char* method : {"store", "pack"}) {
        // "b.bin=B.DAT" stores b.bin under the member name B.DAT, which is the name it is
        // extracted as.
        ProcessResult m = make({"-m", method, "-g", "Secret", "-c", "the comment", "out.sfx", "a.txt", "b.bin=B.DAT"});
        ASSERT_EQ(m.exit_code, 0) << m.err;
        struct stat st;
        ASSERT_EQ(stat((dir + "/out.sfx").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
        // The key is given as "Secret" to morva-make and as "SECRET" to the stub, and extraction
        // is still expected to succeed.
        ProcessResult x = run("out.sfx", {"-GSECRET", "sub"}, dir);
        EXPECT_EQ(x.exit_code, 0) << x.out;
        EXPECT_NE(x.out.find(" - the comment"), std::string::npos);
        EXPECT_EQ(get("sub/a.txt"), get("a.txt")) << method;
        EXPECT_EQ(get("sub/B.DAT"), get("b.bin")) << method;
        // Emptying "sub" makes the second method's files prove themselves instead of the first
        // method's.
        std::system(("rm -f '" + dir + "/sub/'*").c_str());
    }
}

TEST_F(MakeTest, BadUsageIsExplainedAndWritesNothing) {
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    put("averylongname.txt", "x");
    // Exit code 2 goes with a file that cannot be found (an input or the stub); 1 goes with usage
    // that morva-make rejects.
    const Case cases[] = {
        {"missing input", {"out.sfx", "nothere.txt"}, 2, "nothere.txt"},
        {"name over 12 characters", {"out.sfx", "averylongname.txt"}, 1, "longer than 12 characters"},
        {"comment over 32 bytes", {"-c", std::string(33, 'c'), "out.sfx", "a.txt"}, 1, "at most 32"},
        {"a directory", {"out.sfx", "sub"}, 1, "is a directory"},
        {"duplicate names", {"out.sfx", "a.txt", "b.bin=A.TXT"}, 1, "already taken"},
        {"unknown method", {"-m", "zip", "out.sfx", "a.txt"}, 1, "unknown method"},
        {"no files", {"out.sfx"}, 1, "at least one FILE"},
        {"missing stub", {"--stub", "nostub", "out.sfx", "a.txt"}, 2, "nostub"},
    };
    for (const Case& c : cases) {
        ProcessResult r = make(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.why;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << ": " << r.err;
        EXPECT_NE(access((dir + "/out.sfx").c_str(), F_OK), 0) << c.why;
    }
}

TEST_F(MakeTest, FailedRunLeavesAnExistingOutputUntouched) {
    put("out.sfx", "precious");
    // a.txt comes before nothere.txt, so the run fails after one good input.
    ProcessResult r = make({"out.sfx", "a.txt", "nothere.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(get("out.sfx"), "precious");
}

}  // namespace
