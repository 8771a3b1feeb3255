// morva-make -x: a plain archive, or a self-extracting file of another
// tool, extracted by the stub's own code (the same output, question and
// exit codes as the stub carrying that archive); and the archive found
// behind a stub of unknown length, or "holds no archive".
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/maker_dir.h"

using testing_support::Bytes;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::operator+;

namespace {

// The stub's output with its host's path separators as morva-make, a POSIX
// program, shows them (the Windows stub writes "out\\A.TXT").
std::string posix_separators(std::string out) {
    if (testing_support::under_wine()) std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// A member header as the format lays it out: mark, method, name, sizes.
Bytes header(uint8_t method, const std::string& name, uint32_t compressed_size) {
    Bytes h(29, 0);
    h[0] = 0x1A;
    h[1] = method;
    for (size_t i = 0; i < name.size() && i < 12; i++) h[2 + i] = static_cast<uint8_t>(name[i]);
    for (int i = 0; i < 4; i++) h[15 + i] = static_cast<uint8_t>(compressed_size >> (8 * i));
    h[19] = 0x21;  // 1980-01-01
    for (int i = 0; i < 4; i++) h[25 + i] = static_cast<uint8_t>(compressed_size >> (8 * i));
    return h;
}

// The bytes of another tool's stub: random, with every fourth byte or so a
// header mark, and no header at its start.
Bytes foreign_stub(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (uint8_t& x : b) x = random() % 4 == 0 ? 0x1A : static_cast<uint8_t>(random());
    b[0] = 'M';
    b[1] = 'Z';
    return b;
}

struct MakerExtract : ::testing::Test, testing_support::MakerDir {
    const Bytes readme = testing_support::text_bytes("Read me.\r\n" + std::string(3000, 'r'));
    const Bytes prog = testing_support::mixed_input(50000, 7);
    const Bytes notes = testing_support::text_bytes("notes\r\n");

    MakerExtract() {
        EXPECT_EQ(mkdir(path("in").c_str(), 0755), 0);
        put("in/readme.txt", readme);
        put("in/prog.bin", prog);
        put("in/notes.txt", notes);
        EXPECT_EQ(make({"-q", "--arc", "-m", "squash", "data.arc", "in/readme.txt", "in/prog.bin", "in/notes.txt"})
                      .exit_code,
                  0);
        EXPECT_EQ(make({"-q", "--arc", "-g", "secret", "secret.arc", "in/readme.txt", "in/notes.txt"}).exit_code, 0);
    }

    ProcessResult make_in(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") const {
        ProcessOptions o;
        o.cwd = path(cwd);
        o.input = input;
        return testing_support::run_make(args, o);
    }

    // The stub carrying 'archive' (a plain archive in 'dir'), as ./NAME in
    // the folder 'cwd', where the host shows its own path as it was given.
    ProcessResult stub_in(const std::string& cwd, const std::string& archive, const std::vector<std::string>& args,
                          const std::string& input = "") const {
        testing_support::write_executable(path(cwd + "/" + archive), testing_support::stub_bytes() + get(archive));
        ProcessOptions o;
        o.cwd = path(cwd);
        o.argv0 = "./" + archive;
        o.input = input;
        ProcessResult r = testing_support::run_stub(path(cwd + "/" + archive), args, o);
        if (testing_support::lacking(testing_support::HostProperty::OWN_PATH)) {
            const std::string shown = testing_support::shown_path(path(cwd + "/" + archive));
            for (size_t at; (at = r.out.find(shown)) != std::string::npos;) r.out.replace(at, shown.size(), "./" + archive);
        }
        return r;
    }

    void fresh(const std::string& folder) const {
        ASSERT_EQ(mkdir(path(folder).c_str(), 0755), 0) << folder;
    }
};

TEST_F(MakerExtract, PlainArchiveExtractsAsItsStubWould) {
    struct Case {
        std::vector<std::string> maker, stub;
        std::vector<std::string> written;  // where the files land, below the run's folder
        int exit_code;
    };
    const Case cases[] = {
        {{"-x", "./data.arc"}, {"-X"}, {"readme.txt", "prog.bin", "notes.txt"}, 0},
        {{"--extract", "./data.arc", "-d", "out"}, {"-X", "out/"}, {"out/readme.txt", "out/prog.bin", "out/notes.txt"}, 0},
        {{"-x", "./data.arc", "-d", "out/", "*.TXT"}, {"-X", "out/", "*.TXT"}, {"out/readme.txt", "out/notes.txt"}, 0},
        {{"-x", "./data.arc", "prog.*", "NOTES.TXT"}, {"-X", "prog.*", "NOTES.TXT"}, {"prog.bin", "notes.txt"}, 0},
        {{"-x", "-g", "secret", "./secret.arc", "--directory=out"}, {"-XGsecret", "out/"},
         {"out/readme.txt", "out/notes.txt"}, 0},
        {{"-x", "./data.arc", "-d", "out", "nothing.*"}, {"-X", "out/", "nothing.*"}, {}, 1},
        // Unscrambled with the wrong key: the stub's CRC verdicts, exit 1.
        {{"-x", "-g", "wrong", "./secret.arc", "-d", "out"}, {"-XGwrong", "out/"}, {}, 1},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string archive = c.maker[c.maker[1] == "-g" ? 3 : 1].substr(2);
        const std::string ours = "m" + std::to_string(k), stubs = "s" + std::to_string(k++);
        fresh(ours);
        fresh(stubs);
        for (const std::string& folder : {ours, stubs}) fresh(folder + "/out");
        put(ours + "/" + archive, get(archive));
        const ProcessResult m = make_in(ours, c.maker);
        const ProcessResult s = stub_in(stubs, archive, c.stub);
        EXPECT_EQ(m.exit_code, c.exit_code) << c.maker[1] << "\n" << m.out << m.err;
        EXPECT_EQ(m.exit_code, s.exit_code) << c.maker[1];
        EXPECT_EQ(m.out, posix_separators(s.out)) << c.maker[1];
        EXPECT_EQ(m.err, "");
        for (const std::string& w : c.written) {
            const std::string base = w.substr(w.rfind('/') + 1);
            const Bytes& want = base == "readme.txt" ? readme : base == "prog.bin" ? prog : notes;
            EXPECT_EQ(get(ours + "/" + w), want) << w;
            EXPECT_NE(m.out.find(w), std::string::npos) << w << "\n" << m.out;
        }
        // Nothing else is written (a member that fails its CRC is kept
        // with its warning, as the stub keeps it).
        if (std::find(c.maker.begin(), c.maker.end(), "wrong") != c.maker.end()) continue;
        for (const char* name : {"readme.txt", "prog.bin", "notes.txt"}) {
            const bool wanted = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            const bool wanted_in_out =
                std::find(c.written.begin(), c.written.end(), std::string("out/") + name) != c.written.end();
            EXPECT_EQ(access(path(ours + "/" + name).c_str(), F_OK) == 0, wanted) << name;
            EXPECT_EQ(access(path(ours + "/out/" + name).c_str(), F_OK) == 0, wanted_in_out) << name;
        }
    }
}

TEST_F(MakerExtract, ExistingFileIsSettledAsByTheStub) {
    // The member dates are those of the inputs: set to 2001, and the
    // existing files to 1990 (older) or 2020 (newer).
    const auto set_time = [&](const std::string& name, time_t when) {
        const timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes(path(name).c_str(), times), 0) << name;
    };
    set_time("in/readme.txt", 978350400);  // 2001-01-01
    ASSERT_EQ(make({"-q", "--arc", "dated.arc", "in/readme.txt"}).exit_code, 0);
    const Bytes old_text = testing_support::text_bytes("what was there\n");
    struct Case {
        std::vector<std::string> maker_switches, stub_switches;
        std::string keys;
        time_t existing_time;
        bool replaced;
    };
    const Case cases[] = {
        {{}, {"-X"}, "n", 946684800, false},
        {{}, {"-X"}, "y", 946684800, true},
        {{"-R"}, {"-R"}, "", 946684800, true},
        {{"--replace"}, {"-R"}, "", 1577836800, true},
        {{"-N"}, {"-N"}, "", 631152000, true},       // 1990: the member is newer
        {{"--newer"}, {"-N"}, "", 1577836800, false}, // 2020: the file is newer
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string ours = "m" + std::to_string(k), stubs = "s" + std::to_string(k++);
        for (const std::string& folder : {ours, stubs}) {
            fresh(folder);
            fresh(folder + "/out");
            put(folder + "/out/readme.txt", old_text);
            set_time(folder + "/out/readme.txt", c.existing_time);
        }
        put(ours + "/dated.arc", get("dated.arc"));
        std::vector<std::string> args = c.maker_switches;
        args.insert(args.end(), {"-x", "./dated.arc", "-d", "out"});
        const ProcessResult m = make_in(ours, args, c.keys);
        std::vector<std::string> stub_args = c.stub_switches;
        stub_args.push_back("out/");
        const ProcessResult s = stub_in(stubs, "dated.arc", stub_args, c.keys);
        const std::string what = (c.maker_switches.empty() ? "ask " + c.keys : c.maker_switches[0]);
        EXPECT_EQ(m.exit_code, 0) << what << "\n" << m.out << m.err;
        EXPECT_EQ(m.exit_code, s.exit_code) << what;
        EXPECT_EQ(m.out, posix_separators(s.out)) << what;
        EXPECT_EQ(get(ours + "/out/readme.txt"), c.replaced ? readme : old_text) << what;
        EXPECT_EQ(get(stubs + "/out/readme.txt"), c.replaced ? readme : old_text) << what;
        const bool asked = m.out.find("already exists!  overwrite (y/n)?") != std::string::npos;
        EXPECT_EQ(asked, c.maker_switches.empty()) << what << "\n" << m.out;
    }
}

TEST_F(MakerExtract, ArchiveBehindAForeignStubIsFound) {
    const Bytes arc = get("data.arc");
    // A plausible start whose chain breaks (its data end on no header), and
    // one whose data run past the file's end: both passed over.
    const Bytes broken = header(2, "DECOY.TXT", 5) + Bytes(5, 'x') + Bytes{0x1A, 0xFF} + header(2, "NEXT", 0);
    const Bytes past_end = header(8, "HUGE.BIN", 0x7FFFFFF0);
    // A chain of two plausible headers that does not end in the end marker.
    const Bytes two = header(2, "ONE", 3) + Bytes(3, 'a') + header(3, "TWO", 0) + Bytes{'z', 0x1A};
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"SETUP.EXE", foreign_stub(200000, 1) + arc},
        {"LURES.EXE", foreign_stub(3000, 2) + broken + foreign_stub(100, 3) + past_end + two + arc},
        // Something after the end marker (a trailer of the other tool's).
        {"TAIL.EXE", foreign_stub(5000, 4) + arc + foreign_stub(700, 5)},
    };
    // What the members list as in the plain archive itself.
    const ProcessResult plain = make({"-l", "data.arc"});
    ASSERT_EQ(plain.exit_code, 0);
    const std::string rows = plain.out.substr(plain.out.find("Searching: data.arc") + 19);
    int k = 0;
    for (const Case& c : cases) {
        put(c.name, c.content);
        const ProcessResult l = make({"-l", c.name});
        EXPECT_EQ(l.exit_code, 0) << c.name << "\n" << l.out;
        EXPECT_NE(l.out.find(std::string("Searching: ") + c.name + rows), std::string::npos) << c.name << "\n" << l.out;
        EXPECT_EQ(l.out.find("DECOY"), std::string::npos);
        const ProcessResult t = make({"-t", c.name});
        EXPECT_EQ(t.exit_code, 0) << c.name << "\n" << t.out;
        EXPECT_NE(t.out.find("Ok"), std::string::npos);
        const std::string folder = "x" + std::to_string(k++);
        fresh(folder);
        const ProcessResult x = make({"-x", c.name, "-d", folder});
        EXPECT_EQ(x.exit_code, 0) << c.name << "\n" << x.out;
        EXPECT_EQ(get(folder + "/readme.txt"), readme) << c.name;
        EXPECT_EQ(get(folder + "/prog.bin"), prog) << c.name;
        EXPECT_EQ(get(folder + "/notes.txt"), notes) << c.name;
    }
}

TEST_F(MakerExtract, FileWithoutArchiveIsSaidToHoldNone) {
    const Bytes stub = testing_support::stub_bytes();
    Bytes short_stub = stub;
    short_stub.resize(stub.size() - 1);  // its stamp points past the file's end
    // A chain of plausible headers, each right after the last, that never
    // reaches an end marker: tried from each of its headers anew, it would
    // cost the square of their number.
    Bytes endless = {'M', 'Z'};
    const Bytes one = header(2, "A", 0);
    for (int i = 0; i < 150000; i++) endless.insert(endless.end(), one.begin(), one.end());
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"text.txt", testing_support::text_bytes("just some text, no archive here\n")},
        {"empty.bin", {}},
        {"stub-only", stub},
        {"short-stub", short_stub},
        {"marks.bin", Bytes(5000, 0x1A)},
        {"random.exe", foreign_stub(300000, 9)},
        {"endless.exe", endless},
    };
    for (const Case& c : cases) {
        put(c.name, c.content);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"-l", c.name}, {"-t", c.name}, {"-x", c.name, "-d", "."}}) {
            const auto start = std::chrono::steady_clock::now();
            const ProcessResult r = make(args);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(r.exit_code, 5) << c.name << " " << args[0] << "\n" << r.out << r.err;
            EXPECT_EQ(r.out, std::string("\r\nMORVA: ") + c.name + " - holds no archive.\r\n") << c.name << " " << args[0];
            EXPECT_LT(seconds, 20) << c.name;
        }
        const ProcessResult quiet = make({"-x", "-q", c.name});
        EXPECT_EQ(quiet.exit_code, 5) << c.name;
        EXPECT_EQ(quiet.out, "") << c.name;
    }
    // Nothing was extracted from any of them.
    for (const char* name : {"readme.txt", "A", "DECOY.TXT"}) EXPECT_NE(access(path(name).c_str(), F_OK), 0) << name;
}

// The processes whose parent is 'parent' and that have not ended.
std::vector<pid_t> live_children(pid_t parent) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat_file(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat_file, line) || line.rfind(')') == std::string::npos) continue;
        // pid (comm) state ppid ...
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z')
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

TEST_F(MakerExtract, EndingSignalEndsTheExtractionToo) {
    SKIP_WITHOUT(testing_support::HostProperty::SIGNALS);
    fresh("out");
    const Bytes old_notes = testing_support::text_bytes("old notes\n");
    put("out/notes.txt", old_notes);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string make = testing_support::make_path();
    const pid_t maker = fork();
    if (maker == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(make.c_str(), make.c_str(), "-x", "data.arc", "-d", "out", "NOTES.TXT", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Wait for the question: the extraction then waits on its keys.
    std::string seen;
    char buffer[512];
    pollfd p{out[0], POLLIN, 0};
    while (seen.find("overwrite (y/n)?") == std::string::npos && poll(&p, 1, 20000) > 0) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    ASSERT_NE(seen.find("overwrite (y/n)?"), std::string::npos) << seen;
    const std::vector<pid_t> walk = live_children(maker);
    ASSERT_EQ(walk.size(), 1u);

    kill(maker, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // The extraction has ended with it, not left waiting for a key.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; i++) {
        std::ifstream stat_file("/proc/" + std::to_string(walk[0]) + "/stat");
        std::string line;
        ended = !std::getline(stat_file, line) || line.find(") Z ") != std::string::npos;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended);
    if (!ended) kill(walk[0], SIGKILL);
    close(in[1]);
    close(out[0]);
    EXPECT_EQ(get("out/notes.txt"), old_notes);
}

TEST_F(MakerExtract, OptionsOfExtractingAreCheckedFirst) {
    ASSERT_EQ(mkdir(path("docs").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"-x"}, "give the ARCHIVE to extract to -x"},
        {{"-x", "-R", "-N", "data.arc"}, "not both"},
        {{"-x", "-l", "data.arc"}, "give one of -l, -t and -x"},
        {{"-x", "-m", "store", "data.arc"}, "-x takes only -d, -R, -N, -g and -q"},
        {{"-t", "-R", "data.arc"}, "-R is for extracting, with -x; -t takes only -g and -q"},
        {{"-d", "out", "new.sfx", "in/notes.txt"}, "-d is for extracting, with -x"},
        {{"-x", "data.arc", "-d", ""}, "-d needs a folder"},
        {{"-x", "data.arc", "out/"}, "a pattern names members"},
        {{"-x", "data.arc", "docs"}, "'docs' is a folder here"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = make(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.says << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
    EXPECT_NE(access(path("new.sfx").c_str(), F_OK), 0);
    EXPECT_NE(access(path("readme.txt").c_str(), F_OK), 0);
}

}  // namespace
