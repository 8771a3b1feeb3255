// morva-make -l and -t: any archive of the format, plain (--arc) or after a
// stub, listed and tested exactly as the stub itself lists and tests its
// own archive (the same output, the same exit code); damaged archives end
// with the stub's archive error and exit 5 (files that hold none:
// maker_extract_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/maker_dir.h"

using testing_support::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::operator+;

namespace {

struct MakerWalk : ::testing::Test, testing_support::MakerDir {
    MakerWalk() {
        put_text("readme.txt", "Read me.\r\n" + std::string(3000, 'r'));
        put("prog.bin", testing_support::mixed_input(50000, 7));
        put_text("empty.txt", "");
    }

    // The stub run on 'file' in 'cwd' under the name 'name', as the user
    // would start it. Where the host gives the program its full path
    // instead (Windows), that path is put back to the name in the output.
    ProcessResult run_stub_as(const std::string& cwd, const std::string& name, const std::vector<std::string>& args) const {
        ProcessOptions o;
        o.cwd = cwd;
        o.argv0 = name;
        ProcessResult r = testing_support::run_stub(cwd + "/" + name, args, o);
        if (testing_support::lacking(testing_support::HostProperty::OWN_PATH)) {
            const std::string shown = testing_support::shown_path(cwd + "/" + name.substr(name.rfind('/') + 1));
            const size_t at = r.out.find(shown);
            if (at != std::string::npos) r.out.replace(at, shown.size(), name);
        }
        return r;
    }
};

TEST_F(MakerWalk, ListsAndTestsAsTheStubDoes) {
    const std::vector<std::string> files = {"readme.txt", "prog.bin", "empty.txt"};
    struct Made {
        const char* name;
        std::vector<std::string> options;
    };
    const Made made[] = {
        {"plain.sfx", {}},
        {"comment.sfx", {"-c", "Release 1.2", "-m", "squash"}},
        {"secret.sfx", {"-g", "secret"}},
        {"plain.arc", {"--arc"}},
        {"secret.arc", {"--arc", "-g", "secret", "-m", "squeeze"}},
    };
    ASSERT_EQ(mkdir(path("stubbed").c_str(), 0755), 0);
    for (const Made& m : made) {
        std::vector<std::string> args = m.options;
        args.push_back("-q");
        args.push_back(m.name);
        args.insert(args.end(), files.begin(), files.end());
        ASSERT_EQ(make(args).exit_code, 0) << m.name;
        // A plain archive is compared with the stub carrying it, under the
        // same name in a directory of its own.
        const bool plain = std::string(m.name).find(".arc") != std::string::npos;
        std::string stub_dir = dir;
        if (plain) {
            testing_support::write_executable(path("stubbed/") + m.name, testing_support::stub_bytes() + get(m.name));
            stub_dir = path("stubbed");
        }
        struct Walk {
            std::vector<std::string> maker, stub;
        };
        const Walk walks[] = {
            {{"-l"}, {"-V"}},
            {{"-t"}, {"-T"}},
            {{"--test", "-g", "secret"}, {"-TGsecret"}},
            {{"-t", "-g", "wrong"}, {"-TGwrong"}},
            {{"-t", "-q"}, {"-Q", "-T"}},
        };
        for (const Walk& w : walks) {
            // Started as a user starts a file in the current directory.
            const std::string as_started = std::string("./") + m.name;
            std::vector<std::string> maker_args = w.maker;
            maker_args.push_back(as_started);
            ProcessResult ours = make(maker_args);
            ProcessResult stubs = run_stub_as(stub_dir, as_started, w.stub);
            EXPECT_EQ(ours.exit_code, stubs.exit_code) << m.name << " " << w.stub[0];
            EXPECT_EQ(ours.out, stubs.out) << m.name << " " << w.stub[0];
            if (w.stub[0] != "-Q") {
                EXPECT_NE(ours.out.find("Searching: " + as_started), std::string::npos);
            }
        }
    }
    // Several archives: each walked, the highest exit code.
    ProcessResult both = make({"-t", "-g", "secret", "plain.sfx", "secret.arc"});
    EXPECT_EQ(both.exit_code, 1);  // the plain file's members are not scrambled
    EXPECT_NE(both.out.find("Searching: plain.sfx"), std::string::npos);
    EXPECT_NE(both.out.find("Searching: secret.arc"), std::string::npos);
}

TEST_F(MakerWalk, DamagedArchivesEndWithTheArchiveError) {
    ASSERT_EQ(make({"-q", "-m", "squash", "good.sfx", "readme.txt", "prog.bin"}).exit_code, 0);
    ASSERT_EQ(make({"-q", "--arc", "good.arc", "readme.txt", "prog.bin"}).exit_code, 0);
    const Bytes sfx = get("good.sfx"), arc = get("good.arc");
    const Bytes stub = testing_support::stub_bytes();
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"cut.sfx", Bytes(sfx.begin(), sfx.begin() + static_cast<long>(stub.size() + 2000))},
        {"header-cut.sfx", Bytes(sfx.begin(), sfx.begin() + static_cast<long>(stub.size() + 10))},
        {"cut.arc", Bytes(arc.begin(), arc.begin() + 40)},
    };
    for (const Case& c : cases) {
        put(c.name, c.content);
        for (const char* flag : {"-l", "-t"}) {
            ProcessResult r = make({flag, c.name});
            EXPECT_EQ(r.exit_code, 5) << c.name << " " << flag << "\n" << r.out << r.err;
            EXPECT_NE(r.out.find("MORVA: " + std::string(c.name) + " - error in archive."), std::string::npos)
                << c.name << " " << flag << "\n" << r.out;
        }
    }
    // A file that cannot be opened: the stub's own "Can't find", exit 3.
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);  // and no writer: nothing may wait for one
    for (const char* missing : {"nothere.sfx", "adir", "fifo"}) {
        ProcessResult r = make({"-l", missing});
        EXPECT_EQ(r.exit_code, 3) << missing;
        EXPECT_NE(r.out.find("MORVA: Can't find: " + std::string(missing)), std::string::npos) << r.out;
    }
    // What making takes is refused with -l and -t.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-l", "-m", "store", "good.sfx"}, {"-t", "-r", "good.sfx"}, {"-l", "-t", "good.sfx"}, {"-l"}}) {
        ProcessResult r = make(args);
        EXPECT_EQ(r.exit_code, 1) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
    }
}

}  // namespace
