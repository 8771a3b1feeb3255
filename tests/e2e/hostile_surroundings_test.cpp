// The stub in hostile surroundings and in real use: archive positions past
// 4 GiB, links, FIFOs and sockets where a member's file goes, a planted file
// of the program's name, a file-size limit, termination signals in the
// middle of a member, many patterns, C1 control bytes on a terminal, and the
// output folder, the mode bits of programs and a missing printer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/le.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

namespace {

using arcwrite::ArchiveMember;
using arcwrite::Bytes;
using testing_support::after_banner;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::SfxDir;
using testing_support::text_bytes;
using testing_support::operator+;

ArchiveMember stored(const std::string& name, const std::string& content) {
    // A member whose data is kept as is. The last two arguments are the same for every such
    // member, so two stored members differ only in name and content.
    return arcwrite::make_member(name, text_bytes(content), morva::METHOD_STORED, "", 0x1421, 0);  // 1990
}

// The exact line the stub prints for each file it extracts. It uses the same shown_path form and
// ends in CR LF, so whole outputs can be compared byte for byte.
std::string progress(const std::string& path) { return " Extracting: " + testing_support::shown_path(path) + "\r\n"; }

mode_t mode_of(const std::string& path) {
    struct stat st {};
    // lstat reports a symbolic link's own type, not its target's. A missing entry gives 0, which
    // lets the type comparisons still run.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// ---------------------------------------------------------------- 4 GiB

// A stored header at 'at' in a sparse file, then the rest of the file sparse.
void put_header(int fd, uint64_t at, const std::string& name, uint32_t size) {
    // size_override makes the header claim compressed_size bytes that no data follows. The bytes
    // after the header stay holes in the sparse file.
    ArchiveMember m = stored(name, "");
    m.size_override = true;
    m.compressed_size = size;
    Bytes h = arcwrite::header_bytes(m);
    // pwrite writes at an absolute offset, so headers can land past 4 GiB without seeking. A short
    // write fails the test here.
    ASSERT_EQ(pwrite(fd, h.data(), h.size(), static_cast<off_t>(at)), static_cast<ssize_t>(h.size()));
}

// Each case places a second header so that the walk meets positions near 2^32, and the stub must
// stop with an archive error instead of wrapping to a low position. The third case's size is 71 +
// start: 2^32-100 + 29 + 71 + start = 2^32 + start, which truncated to 32 bits lands back on the
// first header.
TEST(HostileArchive, PositionsPast4GiBEndTheWalkInsteadOfWrapping) {
    SKIP_WITHOUT(testing_support::HostProperty::LARGE_FILES);
    SfxDir d;
    const uint64_t start = testing_support::stub_bytes().size();
    const uint64_t four_gib = uint64_t{1} << 32;
    const uint32_t header = 29;
    struct Case {
        const char* why;
        uint64_t second_at;    // where the second header starts
        uint32_t second_size;  // its compressed size
        bool end_marker;       // an end marker follows the second member
        int exit_code;
    };
    // The first member's size puts the second header where the case wants it.
    const Case cases[] = {
        {"a header crossing 2^32, its size leading back to the start", four_gib - 10,
         static_cast<uint32_t>(start + 19), false, 5},
        {"a header below 2^32 whose data would pass it", four_gib - 100, 200, false, 5},
        {"a size that wraps the position onto the first header", four_gib - 100,
         static_cast<uint32_t>(four_gib - (four_gib - 100 + header) + start), false, 5},
        {"data ending at the last 32-bit position, then nothing", four_gib - 100, 100 - header - 1, false, 5},
        {"an archive that ends below 2^32 is walked to its end", four_gib - 100, 10, true, 0},
    };
    for (const Case& c : cases) {
        // The stub is written afresh for every case, and chmod makes it runnable again.
        arcwrite::write_file(d.sfx, testing_support::stub_bytes());
        chmod(d.sfx.c_str(), 0755);
        int fd = open(d.sfx.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The first member's size is the gap from the end of its 29-byte header to the second
        // header, so the walk arrives exactly at second_at.
        put_header(fd, start, "FIRST.BIN", static_cast<uint32_t>(c.second_at - start - header));
        put_header(fd, c.second_at, "SECOND.BIN", c.second_size);
        // Case four gives 2^32-100 + 29 + 70 = 2^32-1, the last 32-bit position. Case five gives
        // 2^32-61, where the end marker goes.
        uint64_t end = c.second_at + header + c.second_size;
        if (c.end_marker) {
            Bytes marker = arcwrite::end_marker();
            ASSERT_EQ(pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(end)), 2);
        } else if (ftruncate(fd, static_cast<off_t>(four_gib + 4096)) != 0) {
            close(fd);
            GTEST_SKIP() << "this file system cannot hold a sparse file over 4 GiB";
        }
        close(fd);
        struct stat st {};
        stat(d.sfx.c_str(), &st);
        // st_blocks counts 512-byte units. More than 1 GiB actually allocated means holes were
        // filled, and the run would be too slow to mean anything.
        if (static_cast<uint64_t>(st.st_blocks) * 512 > (uint64_t{1} << 30))
            GTEST_SKIP() << "the file system filled the sparse file in";

        // Both listing and extraction walk every header, so each case is checked with both.
        for (const char* mode : {"-V", "-X"}) {
            // NONE selects nothing, so extraction passes over every member.
            std::vector<std::string> args = {mode};
            if (mode[1] == 'X') args.push_back("NONE");
            auto begun = std::chrono::steady_clock::now();
            ProcessResult r = d.run(args);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            const std::string why = std::string(c.why) + " " + mode;
            // A walk that loops back through the archive would take far longer than 25 seconds.
            EXPECT_LT(seconds, 25) << why;
            // In the good case, extracting only NONE selects nothing, and the stub then exits with
            // 1 rather than 0.
            int expected = c.exit_code == 0 && mode[1] == 'X' ? 1 : c.exit_code;  // nothing selected
            EXPECT_EQ(r.exit_code, expected) << why << "\n" << after_banner(r.out);
            if (c.exit_code == 5) {
                EXPECT_NE(r.out.find("MORVA: " + testing_support::shown_path(d.sfx) + " - error in archive.\r\n"), std::string::npos) << why;
                // A walk that went round would print the same members again and again. Output
                // under 4000 bytes shows it stopped.
                EXPECT_LE(r.out.size(), 4000u) << why << ": the walk went round";
            }
        }
    }
}

// ---------------------------------------------------------------- existing entries

int make_socket(const std::string& path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path and its terminating NUL must both fit in sun_path, hence >=.
    if (path.size() >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    // A bound socket leaves a socket entry at the path. The caller keeps the descriptor open until
    // the stub has run.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return s;
}

TEST(HostileSurroundings, EntriesOfAMembersNameAreNeverWrittenThrough) {
    SKIP_WITHOUT(testing_support::HostProperty::LINKS);
    SfxDir d;
    d.make({stored("A.TXT", "member")});
    const std::string entry = d.path("A.TXT"), outside = d.path("outside.txt");
    // The entry kinds that can already sit where A.TXT is to be written.
    enum Kind { DANGLING_LINK, LINK_OUTSIDE, FIFO, SOCKET, DIRECTORY };
    struct Case {
        const char* why;
        Kind kind;
        std::vector<std::string> args;
        std::string keys;
        bool replaced;  // the entry is now a regular file with the member
        int exit_code;
    };
    // Asked once for each existing entry when neither -R nor -N is given. The typed key is echoed
    // after it.
    const std::string question = "Warning!  file A.TXT already exists!  overwrite (y/n)? ";
    const Case cases[] = {
        {"dangling link, n", DANGLING_LINK, {}, "n", false, 0},
        {"dangling link, y", DANGLING_LINK, {}, "y", true, 0},
        {"dangling link, -R", DANGLING_LINK, {"-R"}, "", true, 0},
        {"link to a file outside, y", LINK_OUTSIDE, {}, "y", true, 0},
        {"link to a file outside, -R", LINK_OUTSIDE, {"-R"}, "", true, 0},
        {"link to a file outside, -N: the link's own date is newer", LINK_OUTSIDE, {"-N"}, "", false, 0},
        {"FIFO, -R", FIFO, {"-R"}, "", true, 0},
        {"FIFO, n", FIFO, {}, "n", false, 0},
        {"socket, -R", SOCKET, {"-R"}, "", true, 0},
        {"directory, -R", DIRECTORY, {"-R"}, "", false, 1},
    };
    for (const Case& c : cases) {
        if ((c.kind == FIFO || c.kind == SOCKET) &&
            testing_support::lacking(testing_support::HostProperty::FIFOS_AND_SOCKETS))
            continue;
        if (c.kind == DANGLING_LINK && testing_support::lacking(testing_support::HostProperty::DANGLING_LINKS)) continue;
        // Clearing outside.txt first keeps the dangling link dangling. It also lets the
        // LINK_OUTSIDE case recreate it with known content.
        std::remove(outside.c_str());
        int socket_fd = -1;
        switch (c.kind) {
        case DANGLING_LINK:
            ASSERT_EQ(symlink(outside.c_str(), entry.c_str()), 0);
            break;
        case LINK_OUTSIDE:
            std::ofstream(outside) << "outside";
            ASSERT_EQ(symlink(outside.c_str(), entry.c_str()), 0);
            break;
        case FIFO:
            ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
            break;
        case SOCKET:
            socket_fd = make_socket(entry);
            if (socket_fd < 0) GTEST_SKIP() << "no socket can be made at " << entry;
            break;
        case DIRECTORY:
            ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
            break;
        }
        // The entry's type before the run, compared afterwards in cases where nothing may be
        // replaced.
        const mode_t before = mode_of(entry);
        ProcessOptions o;
        o.input = c.keys;
        ProcessResult r = d.run(c.args, o);
        // The socket stays bound during the run, so the stub meets a live socket entry.
        if (socket_fd >= 0) close(socket_fd);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.why << " (a hang is killed)";
        std::string expected = d.title();
        if (!c.keys.empty()) expected += question + c.keys + "\r\n";
        if (c.keys == "n") expected += "A.TXT not extracted.\r\n";
        // A directory still gets the progress line, then the create error after it.
        if (c.replaced || c.kind == DIRECTORY) expected += progress("A.TXT");
        if (c.kind == DIRECTORY) expected += "MORVA: Can't create: A.TXT\r\n";
        EXPECT_EQ(after_banner(r.out), expected) << c.why;
        if (c.replaced) {
            EXPECT_TRUE(S_ISREG(mode_of(entry))) << c.why;
            EXPECT_EQ(d.file("A.TXT"), "member") << c.why;
        } else {
            // Only the S_IFMT type bits are compared: a link stays a link, a FIFO a FIFO.
            EXPECT_EQ(mode_of(entry) & S_IFMT, before & S_IFMT) << c.why;
        }
        if (c.kind == LINK_OUTSIDE) {
            // Replacing a link must replace the link itself. The file it pointed to keeps its
            // content.
            EXPECT_EQ(d.file("outside.txt"), "outside") << c.why;
        }
        if (c.kind == DANGLING_LINK) {
            // Writing through a dangling link would create its target. Here the target must still
            // not exist.
            EXPECT_FALSE(d.exists("outside.txt")) << c.why << ": made through the link";
        }
        // std::remove also removes links, FIFOs, socket entries and empty directories, so the next
        // case starts with no entry.
        std::remove(entry.c_str());
    }
}

// ---------------------------------------------------------------- own file

TEST(HostileSurroundings, ABareProgramNameIsNeverOpenedInTheCurrentDirectory) {
    SKIP_WITHOUT(testing_support::HostProperty::OWN_PATH);
    // The real archive sits in bin/ under the name demo.sfx. The planted SfxDir supplies the
    // working directory that the stub runs in.
    SfxDir real("bin/demo.sfx"), planted;
    real.make({stored("REAL.TXT", "real")});
    planted.make({stored("PLANTED.TXT", "planted")});
    struct Case {
        const char* why;
        std::string argv0;
        const char* extracted;
    };
    const Case cases[] = {
        {"found through PATH: a bare name", "demo.sfx", "REAL.TXT"},
        {"a path names the file to open", "./demo.sfx", "PLANTED.TXT"},
    };
    for (const Case& c : cases) {
        ProcessOptions o;
        o.cwd = planted.dir;
        // argv0 is what the stub sees as its own name. Its path to run is always real.sfx.
        o.argv0 = c.argv0;
        ProcessResult r = testing_support::run_stub(real.sfx, {"-R"}, o);
        EXPECT_EQ(r.exit_code, 0) << c.why;
        // With a bare name the real archive must be opened, not a same-named file in the working
        // directory. With ./demo.sfx the name is a path, and the planted one is used.
        EXPECT_NE(r.out.find(progress(c.extracted)), std::string::npos) << c.why << "\n" << r.out;
        // Either way, files are extracted into the working directory, the planted one.
        EXPECT_TRUE(planted.exists(c.extracted)) << c.why;
        std::remove(planted.path(c.extracted).c_str());
    }
}

// ---------------------------------------------------------------- limits and signals

// Text over many output blocks, quick to pack and to decode.
Bytes runs_of(size_t size) {
    Bytes b(size);
    // Runs of 1000 equal letters cycling a to z. For example, index 26500 gives (26500/1000)%26 =
    // 0, 'a'.
    for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>('a' + (i / 1000) % 26);
    return b;
}

TEST(HostileSurroundings, AFileSizeLimitIsAFullDisk) {
    SfxDir d;
    // BIG.BIN unpacks to 300000 bytes, well over the 100000-byte limit. LAST.TXT follows it and
    // must never be reached.
    d.make({stored("FIRST.TXT", "kept"), arcwrite::make_member("BIG.BIN", runs_of(300000), morva::METHOD_PACKED),
            stored("LAST.TXT", "never")});
    struct Case {
        const char* why;
        std::vector<std::string> args;
        bool existing;
    };
    const Case cases[] = {{"a new file", {}, false}, {"replacing a file", {"-R"}, true}};
    for (const Case& c : cases) {
        if (c.existing) std::ofstream(d.path("BIG.BIN")) << "old";
        ProcessOptions o;
        o.file_size_limit = 100000;
        // Where no signal reaches the program (Windows) the limit alone is
        // the full disk.
        o.file_size_signal = testing_support::lacking(testing_support::HostProperty::SIGNALS) == nullptr;
        ProcessResult r = d.run(c.args, o);
        // The stub must not die by the limit's signal. It must report it as a full disk and exit
        // with 7.
        EXPECT_EQ(r.signal, 0) << c.why;
        EXPECT_EQ(r.exit_code, 7) << c.why;
        EXPECT_EQ(after_banner(r.out), d.title() + progress("FIRST.TXT") +
                                           " un-Packing: BIG.BIN\r\n\r\nMORVA: Disk full file: BIG.BIN\r\n")
            << c.why;
        // The partial file goes; a file it was to replace stays (where the
        // host can replace a file only once the new one is complete).
        const bool kept = c.existing && !testing_support::lacking(testing_support::HostProperty::KEEPS_REPLACED_FILE);
        EXPECT_EQ(d.file("BIG.BIN"), kept ? "old" : "") << c.why;
        EXPECT_EQ(d.exists("BIG.BIN"), kept) << c.why;
        std::remove(d.path("FIRST.TXT").c_str());
        std::remove(d.path("BIG.BIN").c_str());
    }
}

TEST(HostileSurroundings, TerminationSignalsInTheMiddleOfAMemberRemoveItsFile) {
    SKIP_WITHOUT(testing_support::HostProperty::SIGNALS);
    SfxDir d;
    // 64 MiB takes long enough to write that the stub can be stopped partway.
    const size_t size = 64u << 20;
    d.make({stored("FIRST.TXT", "complete"), arcwrite::make_member("BIG.BIN", runs_of(size), morva::METHOD_PACKED),
            stored("LAST.TXT", "never")});
    const std::string big = d.path("BIG.BIN");
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1}) {
        const std::string why = strsignal(number);
        // Stopped once BIG.BIN is part written, then sent the signal.
        bool caught = false;
        // Up to five tries to stop the stub while BIG.BIN is only partly written.
        for (int attempt = 0; attempt < 5 && !caught; attempt++) {
            std::remove(big.c_str());
            std::remove(d.path("FIRST.TXT").c_str());
            pid_t pid = fork();
            if (pid == 0) {
                if (chdir(d.dir.c_str()) != 0) _exit(126);
                int null_fd = open("/dev/null", O_RDWR);
                // The stub's input and output go to /dev/null, so it never waits on a prompt and
                // never blocks on output.
                dup2(null_fd, 0), dup2(null_fd, 1);
                // Signals are reset to default, so a disposition inherited from the test runner,
                // such as an ignored SIGHUP, cannot hide the stub's own handling.
                for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1}) signal(s, SIG_DFL);
                testing_support::exec_command(testing_support::stub_command(d.sfx, {}));
            }
            struct stat st {};
            // Polls for up to 20000 × 100 µs = 2 s until BIG.BIN has at least one byte.
            for (int i = 0; i < 20000 && !(stat(big.c_str(), &st) == 0 && st.st_size > 0); i++) usleep(100);
            // SIGSTOP freezes the stub, and waitpid with WUNTRACED waits until it has stopped, so
            // the size check below sees a file that no longer grows.
            kill(pid, SIGSTOP);
            int status = 0;
            waitpid(pid, &status, WUNTRACED);
            // Caught only when the file is partial: more than zero bytes and fewer than the full
            // size.
            caught = stat(big.c_str(), &st) == 0 && st.st_size > 0 && static_cast<size_t>(st.st_size) < size;
            // The signal stays pending while the stub is stopped. SIGCONT then lets it handle the
            // signal in the middle of the member.
            kill(pid, number);
            kill(pid, SIGCONT);
            waitpid(pid, &status, 0);
            if (!caught) continue;
            // After removing the file the stub must end as killed by the same signal, not through
            // a normal exit.
            ASSERT_TRUE(WIFSIGNALED(status)) << why;
            EXPECT_EQ(WTERMSIG(status), number) << why << ": ended as killed by the signal";
            EXPECT_EQ(d.file("FIRST.TXT"), "complete") << why;
            EXPECT_FALSE(d.exists("BIG.BIN")) << why << ": the incomplete file stays";
            EXPECT_FALSE(d.exists("LAST.TXT")) << why;
        }
        if (!caught) ADD_FAILURE() << why << ": never caught in the middle of the member";
    }
}

TEST(HostileArchive, AnArchiveEndingInsideAMember) {
    SfxDir d;
    const Bytes text = runs_of(5000);
    struct Case {
        const char* why;
        uint8_t method;
        size_t keep;  // bytes of the member's data left in the file
        bool file_stays;
        std::string tail;
    };
    const Case cases[] = {
        {"a squeeze tree cut off", morva::METHOD_SQUEEZED, 3, false, "unSqueezing: CUT.TXT\r\n\r\n"},
        {"stored data cut short: a shorter file failing its CRC", morva::METHOD_STORED, 1000, true,
         " Extracting: CUT.TXT\r\nMORVA:  Warning!  file CUT.TXT fails CRC check.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Bytes all = arcwrite::member_bytes(arcwrite::make_member("CUT.TXT", text, c.method));
        // The 29-byte header is kept with only keep bytes of data, and no end marker is added.
        all.resize(29 + c.keep);
        // A complete FIRST.TXT comes first, so the cut member is reached after a normal
        // extraction.
        d.make_raw(arcwrite::member_bytes(stored("FIRST.TXT", "complete")) + all);
        ProcessResult r = d.run({});
        EXPECT_EQ(r.exit_code, 5) << c.why;
        EXPECT_EQ(after_banner(r.out), d.title() + progress("FIRST.TXT") + c.tail + "MORVA: " + testing_support::shown_path(d.sfx) +
                                           " - error in archive.\r\n")
            << c.why;
        EXPECT_EQ(d.exists("CUT.TXT"), c.file_stays) << c.why;
        if (c.file_stays) {
            // Stored data is copied as it comes, so the file holds exactly the bytes left.
            EXPECT_EQ(d.file("CUT.TXT").size(), c.keep) << c.why;
        }
        std::remove(d.path("CUT.TXT").c_str());
        std::remove(d.path("FIRST.TXT").c_str());
    }
}

// ---------------------------------------------------------------- patterns

TEST(HostileSurroundings, EveryPatternCounts) {
    SKIP_WITHOUT(testing_support::HostProperty::LONG_COMMAND_LINE);
    SfxDir d;
    d.make({stored("A.TXT", "a"), stored("LAST.TXT", "last")});
    // Each count is the total number of patterns. Only the last one matches, so a stub that
    // dropped later patterns would extract nothing.
    for (int count : {25, 30, 200}) {
        std::vector<std::string> args = {"-T"};
        for (int i = 1; i < count; i++) args.push_back("NONE" + std::to_string(i));
        // Lower case matching LAST.TXT shows that patterns match regardless of case.
        args.push_back("last.*");
        ProcessResult r = d.run(args);
        EXPECT_EQ(r.exit_code, 0) << count;
        EXPECT_EQ(after_banner(r.out), d.title("Searching: ") + "Testing: LAST.TXT      Ok\r\n") << count;
    }
}

// ---------------------------------------------------------------- C1 controls

// The stub's output with standard output on a pseudo-terminal, or a pipe.
std::string run_on(const SfxDir& d, const char* locale, bool terminal) {
    testing_support::Pty pty;
    int p[2];
    // Without a pseudo-terminal or a pipe the result is empty, so the finds in the caller fail.
    if (pty.slave_name.empty() || pipe(p) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the child's controlling terminal.
        int out = terminal ? open(pty.slave_name.c_str(), O_RDWR | O_NOCTTY) : p[1];
        dup2(out, 1);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        // Every locale variable is cleared first. Then LC_ALL alone decides the locale.
        for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(v);
        setenv("LC_ALL", locale, 1);
        testing_support::exec_command(testing_support::stub_command(d.sfx, {"-T"}));
    }
    // The parent closes the write end, so a pipe read returns 0 once the child has ended.
    close(p[1]);
    int from = terminal ? pty.master : p[0];
    std::string seen;
    char buffer[4096];
    ssize_t n;
    int status = 0;
    for (;;) {
        n = read(from, buffer, sizeof buffer);
        if (n > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // On a pseudo-terminal a read can return nothing before the child ends. Reading goes on
        // until waitpid reports that the child has exited.
        if (!terminal || waitpid(pid, &status, WNOHANG) == pid) break;
    }
    close(p[0]);
    waitpid(pid, &status, 0);
    return seen;
}

TEST(HostileSurroundings, C1ControlBytesReachNoTerminalOutsideUtf8) {
    SKIP_WITHOUT(testing_support::HostProperty::LIVE_PROCESS);
    SfxDir d;
    // 0x85 and 0x9B lie in the C1 range 0x80–0x9F, while 0xE9 does not. "\x9B" "2J" is split
    // because a \x escape would take the hex digit 2 into the byte.
    const std::string name = "A\x85\x9B\xE9.TXT", comment = "\x9B" "2J";
    d.make({stored(name, "text")}, comment);
    struct Case {
        const char* why;
        const char* locale;
        bool terminal;
        bool replaced;
    };
    const Case cases[] = {
        {"a terminal in the C locale", "C", true, true},
        {"a terminal in Latin-1", "en_US.ISO-8859-1", true, true},
        {"a UTF-8 terminal: no C1 controls there", "C.UTF-8", true, false},
        {"a pipe: the bytes unchanged", "C", false, false},
    };
    for (const Case& c : cases) {
        if (c.terminal && testing_support::lacking(testing_support::HostProperty::TERMINAL)) continue;
        std::string out = run_on(d, c.locale, c.terminal);
        // Outside UTF-8, on a terminal, each C1 byte becomes '?', and 0xE9 passes through
        // unchanged.
        const std::string shown_name = c.replaced ? "A??\xE9.TXT" : name;
        const std::string shown_comment = c.replaced ? "?2J" : comment;
        EXPECT_NE(out.find("Testing: " + shown_name), std::string::npos) << c.why << "\n" << out;
        EXPECT_NE(out.find(" - " + shown_comment), std::string::npos) << c.why << "\n" << out;
        // Replacement happens exactly when no 0x9B byte reaches the output, checked in both
        // directions.
        EXPECT_EQ(out.find('\x9B') == std::string::npos, c.replaced) << c.why;
    }
}

// ---------------------------------------------------------------- the output folder

std::string cant_create(const std::string& path) {
    return "MORVA: Can't create: " + testing_support::shown_path(path) + "\r\n";
}

TEST(RealUse, TheOutputFolderIsMadeWhenExtracting) {
    SfxDir d;
    d.make({stored("A.TXT", "a"), stored("B.TXT", "b")});
    // A plain file named plain blocks any folder path through it.
    std::ofstream(d.path("plain")) << "a file";
    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* folder;  // where the files go ("" when nowhere)
        int exit_code;
        std::string tail;
    };
    const Case cases[] = {
        {"a missing folder", {"new/"}, "new", 0, progress("new/A.TXT") + progress("new/B.TXT")},
        {"missing parents", {"-R", "one/two/three"}, "one/two/three", 0,
         progress("one/two/three/A.TXT") + progress("one/two/three/B.TXT")},
        {"a file where the folder should be", {"plain/sub/"}, "", 1,
         progress("plain/sub/A.TXT") + cant_create("plain/sub/A.TXT") + progress("plain/sub/B.TXT") +
             cant_create("plain/sub/B.TXT")},
        {"a path with a wildcard", {"n*w/"}, "", 1,
         progress("n*w/A.TXT") + cant_create("n*w/A.TXT") + progress("n*w/B.TXT") + cant_create("n*w/B.TXT")},
        {"test mode makes none", {"-T", "tested/"}, "", 0, "Testing: A.TXT         Ok\r\nTesting: B.TXT         Ok\r\n"},
        {"the listing makes none", {"-V", "listed/"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        ProcessResult r = d.run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.why;
        // Listing output is not compared. Extraction and test runs begin with the verb shown in
        // the title.
        if (c.args[0] != "-V") {
            std::string verb = c.args[0] == "-T" ? "Searching: " : "Unarcing: ";
            EXPECT_EQ(after_banner(r.out), d.title(verb.c_str()) + c.tail) << c.why;
        }
        // An empty folder means no files are checked. The missing folders in the first two cases
        // were made, nested ones included.
        if (*c.folder != '\0') {
            EXPECT_EQ(d.file(std::string(c.folder) + "/A.TXT"), "a") << c.why;
            EXPECT_EQ(d.file(std::string(c.folder) + "/B.TXT"), "b") << c.why;
        }
    }
    // A wildcard path, test mode and listing create no folder. The blocking file keeps its
    // content.
    for (const char* never : {"n*w", "tested", "listed"}) EXPECT_FALSE(d.exists(never)) << never;
    EXPECT_EQ(d.file("plain"), "a file");
}

// ---------------------------------------------------------------- mode bits

TEST(RealUse, ProgramsStayRunnable) {
    SKIP_WITHOUT(testing_support::HostProperty::EXECUTABLE_BIT);
    SfxDir d;
    const std::string script = "#!/bin/sh\necho unpacked and running\n";
    // "\x7F" "ELF" is split because E is a hex digit and would join the escape.
    std::string elf = "\x7F" "ELF";
    elf += std::string(100, '\0');
    // PACKED.SH is packed with 9000 '#' after the script, so its mode is decided from unpacked
    // content.
    d.make({stored("RUN.SH", script), arcwrite::make_member("PACKED.SH", text_bytes(script + std::string(9000, '#')),
                                                            morva::METHOD_PACKED),
            stored("PROG", elf), stored("HASH", "#"), stored("ELFISH", "\x7F" "EL"), stored("EMPTY", ""),
            stored("TEXT.TXT", "#include <not a script>\n"), stored("SHEBANG", "#!")});
    struct Case {
        const char* name;
        bool runnable;
    };
    // Runnable files begin with "#!" or 0x7F "ELF". A lone '#', a three-byte "\x7FEL", an empty
    // file and text starting with '#' stay plain.
    const Case cases[] = {{"RUN.SH", true},  {"PACKED.SH", true}, {"PROG", true},  {"SHEBANG", true},
                          {"HASH", false},   {"ELFISH", false},   {"EMPTY", false}, {"TEXT.TXT", false}};
    for (int mask : {022, 077, 002}) {
        // New files each time: a file that is replaced keeps its own mode.
        for (const Case& c : cases) std::remove(d.path(c.name).c_str());
        ProcessOptions o;
        o.umask = mask;
        ProcessResult r = d.run({}, o);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        for (const Case& c : cases) {
            // With umask 022, a runnable file is 0777 & ~022 = 0755 and others 0644. With 077 they
            // are 0700 and 0600.
            mode_t expected = static_cast<mode_t>((c.runnable ? 0777 : 0666) & ~mask);
            EXPECT_EQ(mode_of(d.path(c.name)) & 07777, expected) << c.name << " umask " << mask;
        }
    }
    // Running RUN.SH directly needs its execute bit, so the extracted script must actually start.
    ProcessResult ran = testing_support::run_process(d.path("RUN.SH"), {});
    EXPECT_EQ(ran.out, "unpacked and running\n");
}

// ---------------------------------------------------------------- the printer

TEST(RealUse, NoPrinterIsToldOnce) {
    SKIP_WITHOUT(testing_support::HostProperty::NO_PRINTER);
    SfxDir d;
    d.make({stored("A.TXT", "a"), stored("B.TXT", "b")});
    // PATH holds only the test directory, where no printer program is found.
    const std::string empty_path = "PATH=" + d.dir;  // no lp there
    struct Case {
        const char* why;
        std::vector<std::string> args;
        bool descriptor_4;
        int exit_code;
        std::string tail;
        std::string printed;
    };
    const std::string both = " Extracting: <to printer> A.TXT\r\n Extracting: <to printer> B.TXT\r\n";
    const Case cases[] = {
        {"-P, no printer", {"-P"}, false, 1,
         " Extracting: <to printer> A.TXT\r\nMORVA: No printer found.\r\n Extracting: <to printer> B.TXT\r\n", ""},
        {"-PB, no printer", {"-PB"}, false, 1,
         " Extracting: <to printer> A.TXT\r\nMORVA: No printer found.\r\n Extracting: <to printer> B.TXT\r\n", ""},
        {"-P, descriptor 4", {"-P"}, true, 0, both, "a\f\rb\f\r"},
    };
    for (const Case& c : cases) {
        if (c.descriptor_4 && testing_support::lacking(testing_support::HostProperty::PRINTER_DESCRIPTOR)) continue;
        ProcessOptions o;
        o.env = {empty_path};
        if (c.descriptor_4) o.printer_file = d.path("printed");
        ProcessResult r = d.run(c.args, o);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.why;
        EXPECT_EQ(after_banner(r.out), d.title() + c.tail) << c.why;
        if (c.descriptor_4) {
            EXPECT_EQ(d.file("printed"), c.printed) << c.why;
        }
    }
}

}  // namespace
