// Finding the program's own file: the two memory scans over made-up memory
// images, the name step, the PATH splitting and search, the prompt, and
// the order in which find_own_file tries them under DOS 2 and DOS 3.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "archive/byte_source.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "driver/self_locate.h"
#include "support/fake_dos.h"

namespace {

using testing_support::FakeDos;

// Memory is grown to its full size first, so everything outside the placed text reads as zero.
void place(FakeDos& fake, uint32_t linear, const std::string& bytes) {
    fake.memory.resize(FakeDos::MEMORY_SIZE);
    std::memcpy(fake.memory.data() + linear, bytes.data(), bytes.size());
}

// Memory is zero except where a case places text, so a NUL is everywhere.
constexpr uint16_t SYSTEM_SEGMENT = 0x0123;
// Real-mode addressing: segment 0x0123 times 16 gives linear address 0x1230.
constexpr uint32_t SYSTEM_BASE = uint32_t(SYSTEM_SEGMENT) << 4;
// The path scan covers the 64 KiB segment that starts at this linear address. The edge cases below
// place text at either end of it.
constexpr uint32_t PATH_SCAN_BASE = 0x90000;

struct Placement {
    uint32_t linear;
    std::string bytes;
};

struct ScanCase {
    const char* what;
    std::vector<Placement> memory;
    const char* expected;  // nullptr: nothing found
};

// The length is passed explicitly so the embedded NULs, including a leading drive byte of 0, are
// kept.
std::string s(const char* text, size_t n) { return std::string(text, n); }

// The scan looks for "EXE" followed by NUL, then walks back to the nearest byte below a printable
// character. That byte is read as a drive number added to '@', so 3 gives "C:" and 0 gives "@:".
// When nothing is found, out is left unchanged.
TEST(MemorySearchA, Images) {
    const ScanCase cases[] = {
        {"drive 3, a name filled to eight, EXE",
         {{SYSTEM_BASE + 0x200, s("\x03PROG    EXE\0", 13)}},
         "C:PROG    EXE"},
        {"an eight-character name", {{SYSTEM_BASE + 0x10, s("\x01" "ABCDEFGHEXE\0", 13)}}, "A:ABCDEFGHEXE"},
        {"the walk back stops at the nearest control byte",
         {{SYSTEM_BASE + 0x40, s("\x02\x05XY Z   EXE\0", 13)}},
         "E:XY Z   EXE"},
        {"the first match counts",
         {{SYSTEM_BASE + 0x40, s("\x03" "FIRST   EXE\0", 13)}, {SYSTEM_BASE + 0x90, s("\x04SECOND  EXE\0", 13)}},
         "C:FIRST   EXE"},
        {"a partial match hides no later match",
         {{SYSTEM_BASE + 0x40, s("\x03" "EXEXE\0", 7)}},
         "C:EXEXE"},
        {"EXE without its NUL is no match", {{SYSTEM_BASE + 0x40, s("\x03PROG    EXE!", 13)}}, nullptr},
        {"below the system segment is not scanned", {{SYSTEM_BASE - 0x20, s("\x03PROG    EXE\0", 13)}}, nullptr},
        // "EXE" starts 9 bytes into the placed text.
        {"the last position of the scan",
         {{SYSTEM_BASE + 0xFFFE - 9, s("\x03PROG    EXE\0", 13)}},
         "C:PROG    EXE"},
        {"past the last position", {{SYSTEM_BASE + 0xFFFF - 9, s("\x03PROG    EXE\0", 13)}}, nullptr},
        {"drive number 0 gives '@'", {{SYSTEM_BASE + 0x40, s("\x00X.EXE\0", 7)}}, "@:X.EXE"},
        {"nothing there", {}, nullptr},
    };
    // Each case gets a new fake so text placed by one case cannot be found in the next.
    for (const ScanCase& c : cases) {
        FakeDos fake;
        testing_support::reset_run(fake);
        fake.system_segment = SYSTEM_SEGMENT;
        for (const Placement& p : c.memory) place(fake, p.linear, p.bytes);
        char out[64] = "untouched";
        bool found = morva::scan_for_program_name(out, sizeof out);
        EXPECT_EQ(found, c.expected != nullptr) << c.what;
        EXPECT_STREQ(out, c.expected ? c.expected : "untouched") << c.what;
    }
}

// The scan looks for ".EXE" followed by NUL and walks back to the first colon. It takes the path
// only if a capital drive letter comes before the colon and a backslash after it. A space on the
// way back ends the attempt.
TEST(MemorySearchB, Images) {
    const ScanCase cases[] = {
        {"a full path", {{PATH_SCAN_BASE + 0x100, s("\x01" "C:\\SFX\\PROG.EXE\0", 17)}}, "C:\\SFX\\PROG.EXE"},
        {"a path in the root", {{PATH_SCAN_BASE + 0x100, s(" A:\\PROG.EXE\0", 13)}}, "A:\\PROG.EXE"},
        {"a small drive letter is refused, the next path taken",
         {{PATH_SCAN_BASE + 0x100, s("\x01" "c:\\ONE.EXE\0", 12)}, {PATH_SCAN_BASE + 0x200, s("\x01" "D:\\TWO.EXE\0", 12)}},
         "D:\\TWO.EXE"},
        {"a space ends the walk back", {{PATH_SCAN_BASE + 0x100, s("\x01" "C:\\MY DIR\\P.EXE\0", 17)}}, nullptr},
        {"a colon without a backslash", {{PATH_SCAN_BASE + 0x100, s("\x01" "C:PROG.EXE\0", 12)}}, nullptr},
        {"the walk stops at the first colon back",
         {{PATH_SCAN_BASE + 0x100, s("\x01" "C:\\X:Y.EXE\0", 12)}},
         nullptr},
        {"a partial match hides no later match",
         {{PATH_SCAN_BASE + 0x100, s("\x01" "C:\\A.EX.EXE\0", 13)}},
         "C:\\A.EX.EXE"},
        // ".EXE" starts 5 bytes into the placed text.
        {"the last start position of the segment",
         {{PATH_SCAN_BASE + 0xFFFF - 5, s("\x01Z:\\" "P.EXE\0", 10)}},
         "Z:\\P.EXE"},
        {"past the last start position", {{PATH_SCAN_BASE + 0x10000 - 5, s("\x01Z:\\" "P.EXE\0", 10)}}, nullptr},
        {"outside the segment", {{0xA0000 + 0x10, s("\x01" "C:\\PROG.EXE\0", 13)}}, nullptr},
        {"nothing there", {}, nullptr},
    };
    for (const ScanCase& c : cases) {
        FakeDos fake;
        testing_support::reset_run(fake);
        for (const Placement& p : c.memory) place(fake, p.linear, p.bytes);
        char out[64] = "untouched";
        bool found = morva::scan_for_program_path(out, sizeof out);
        EXPECT_EQ(found, c.expected != nullptr) << c.what;
        EXPECT_STREQ(out, c.expected ? c.expected : "untouched") << c.what;
    }
}

// The first path needs 27 bytes with its NUL, more than the 16-byte buffer. It is skipped, not
// cut, and the shorter path later on is returned.
TEST(MemorySearchB, PathTooLongForTheBufferIsPassedOver) {
    FakeDos fake;
    testing_support::reset_run(fake);
    place(fake, PATH_SCAN_BASE + 0x100, s("\x01" "C:\\LONGDIRECTORY\\PROG.EXE\0", 27));
    place(fake, PATH_SCAN_BASE + 0x200, s("\x01" "C:\\P.EXE\0", 10));
    char out[16] = "untouched";
    EXPECT_TRUE(morva::scan_for_program_path(out, sizeof out));
    EXPECT_STREQ(out, "C:\\P.EXE");
}

// The name found in memory is cut at the first space, dot or control byte, or else just before its
// last three bytes; then ".EXE" is appended. "AB" is too short to lose anything and becomes
// "AB.EXE".
TEST(MakeExeName, Cuts) {
    const struct {
        const char* found;
        const char* expected;
    } cases[] = {
        {"C:PROG    EXE", "C:PROG.EXE"},
        {"C:ABCDEFGHEXE", "C:ABCDEFGH.EXE"},  // eight characters lose only the EXE
        {"C:A.BEXE", "C:A.EXE"},
        {"C:X\x01YEXE", "C:X.EXE"},
        {"EXE", ".EXE"},
        {"", ".EXE"},  // the name scan found nothing
        {"AB", "AB.EXE"},
        {"A ", "A.EXE"},
    };
    for (const auto& c : cases) {
        char path[64];
        std::strcpy(path, c.found);
        morva::make_exe_name(path, sizeof path);
        EXPECT_STREQ(path, c.expected) << c.found;
    }
}

// split_path_entry returns the start of the next entry, or null after the last one, and sets n to
// the current entry's length. Only one ';' is skipped, so "A;;B" yields ";B", and a leading ';'
// stays part of the first entry.
TEST(SplitPathEntry, Entries) {
    const struct {
        const char* value;
        std::vector<std::string> entries;
    } cases[] = {
        {"A;B", {"A", "B"}},
        {"A;", {"A", ""}},
        {"A;;B", {"A", ";B"}},
        {";A", {";A"}},
        {"C:\\BIN", {"C:\\BIN"}},
        {"C:\\BIN;D:\\TOOLS\\;E:", {"C:\\BIN", "D:\\TOOLS\\", "E:"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const char* e = c.value; e != nullptr;) {
            size_t n = 0;
            const char* next = morva::split_path_entry(e, n);
            got.emplace_back(e, n);
            e = next;
        }
        EXPECT_EQ(got, c.entries) << c.value;
    }
}

const char PROMPT[] =
    "\r\nI'm sorry, you must be running MS-DOS version 2.\r\n"
    "Even though I tried, I can't find myself on the disk.\r\n"
    "Could you please enter my PATH & FILENAME ? ";

// The fake is held by pointer so SetUp can replace it wholesale for each case. That leaves no
// files, keys or memory from a case that came before.
struct FindOwnFile : ::testing::Test {
    std::unique_ptr<FakeDos> fake;
    int code = -1;

    // Also called to start each case of a table afresh.
    void SetUp() override {
        fake = std::make_unique<FakeDos>();
        testing_support::reset_run(*fake);
        fake->system_segment = SYSTEM_SEGMENT;
    }

    void dos2() {
        fake->version = 2;
        morva::run.dos_major = 2;
    }

    // The text the name scan finds: drive C, PROG filled to eight, EXE.
    void program_in_memory() { place(*fake, SYSTEM_BASE + 0x300, s("\x03PROG    EXE\0", 13)); }

    // Every file written here holds just the archive's end marker. opened() uses its 2-byte length
    // to tell that the stub opened a file of this kind.
    void add_file(const std::string& path) { fake->files[path] = arcwrite::end_marker(); }

    // find_own_file can end the run with code 3. run_guarded catches that and gives the code back
    // here, and 0 means the search returned normally.
    void find() {
        code = fake->run_guarded([] {
            morva::find_own_file();
            return 0;
        });
    }

    // The file is measured through the handle that find_own_file left in byte_source. This shows
    // the found path was actually opened, not just chosen.
    bool opened() {
        uint32_t length = 0;
        return morva::dos.seek_file(morva::byte_source.handle, 0, morva::SeekMethod::FROM_END, length) == 0 &&
               length == 2;
    }
};

// Under DOS 2 the name from memory, turned into "C:PROG.EXE", is tried before PATH. So the D: copy
// is never reached and nothing is printed.
TEST_F(FindOwnFile, Dos2CurrentDirectoryFirst) {
    dos2();
    program_in_memory();
    add_file("C:PROG.EXE");
    add_file("D:\\PROG.EXE");
    fake->env["PATH"] = "D:";
    find();
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(morva::run.own_path, "C:PROG.EXE");
    EXPECT_TRUE(opened());
    EXPECT_EQ(fake->console, "");
}

// Each PATH entry is joined to the name with a backslash, as given. A trailing backslash gives
// "\\\\", and an empty entry gives a path that starts at the root.
TEST_F(FindOwnFile, Dos2PathEntries) {
    const struct {
        const char* what;
        const char* path;
        const char* file;
    } cases[] = {
        {"the entry that holds the file", "A:\\;D:\\TOOLS;E:\\", "D:\\TOOLS\\PROG.EXE"},
        {"a trailing backslash doubles the separator", "D:\\TOOLS\\", "D:\\TOOLS\\\\PROG.EXE"},
        {"an empty entry is the root", "A:\\;", "\\PROG.EXE"},
        {"';' after ';' begins an entry", "A:\\;;X", ";X\\PROG.EXE"},
    };
    for (const auto& c : cases) {
        SetUp();
        dos2();
        program_in_memory();
        fake->env["PATH"] = c.path;
        add_file(c.file);
        find();
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(std::string(morva::run.own_path), c.file) << c.what;
        EXPECT_TRUE(opened()) << c.what;
        EXPECT_EQ(fake->console, "") << c.what;
    }
}

// When neither memory nor PATH gives a file that opens, the stub prompts and reads a line. A line
// ending in LF alone must work too.
TEST_F(FindOwnFile, Dos2PromptWhenNothingElseOpens) {
    const struct {
        const char* what;
        bool has_path;
        const char* typed;
    } cases[] = {
        {"no PATH variable", false, "C:\\GAMES\\PROG.EXE\r\n"},
        {"PATH without the file", true, "C:\\GAMES\\PROG.EXE\r\n"},
        {"a reply ended by LF alone", false, "C:\\GAMES\\PROG.EXE\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        dos2();
        program_in_memory();
        if (c.has_path) fake->env["PATH"] = "A:\\;B:\\";
        add_file("C:\\GAMES\\PROG.EXE");
        fake->stdin_bytes = c.typed;
        find();
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_STREQ(morva::run.own_path, "C:\\GAMES\\PROG.EXE") << c.what;
        EXPECT_EQ(fake->console, PROMPT) << c.what;
        EXPECT_TRUE(opened()) << c.what;
    }
}

// No name is found in memory, yet the search still ends at the prompt instead of giving up.
TEST_F(FindOwnFile, Dos2NothingInMemoryStillReachesThePrompt) {
    dos2();
    fake->env["PATH"] = "C:\\BIN";
    add_file("C:\\P.EXE");
    fake->stdin_bytes = "C:\\P.EXE\r\n";
    find();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fake->console, PROMPT);
}

// A typed path that does not open ends the run with code 3 and the "Can't find" message, printed
// after the prompt.
TEST_F(FindOwnFile, Dos2TypedPathThatDoesNotOpen) {
    dos2();
    program_in_memory();
    fake->stdin_bytes = "X:\\NOPE.EXE\r\n";
    find();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(fake->console, std::string(PROMPT) + "\r\nMORVA: Can't find: X:\\NOPE.EXE\r\n");
}

// With messages sent to NUL, the prompt goes to the null sink, but stdin is still read up to the
// line end. message_handle is restored afterwards because it is shared by later tests.
TEST_F(FindOwnFile, Dos2QuietPromptStillReads) {
    dos2();
    morva::Handle nul = -1;
    fake->open_file("NUL", 0, nul);
    morva::message_handle = nul;
    add_file("C:\\P.EXE");
    fake->stdin_bytes = "C:\\P.EXE\r\nrest";
    find();
    morva::message_handle = morva::STDOUT_HANDLE;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fake->console, "");
    EXPECT_EQ(fake->nul_sink, std::string(PROMPT));
    EXPECT_STREQ(morva::run.own_path, "C:\\P.EXE");
}

// Under DOS 3 the system's record of the program is tried first, then the path scan. own_path
// keeps the last candidate tried and stays "prog" when neither produced one. That value is what
// the failure message names.
TEST_F(FindOwnFile, Dos3Record) {
    const struct {
        const char* what;
        const char* record;        // the system's record of the program, "" for none
        const char* memory_path;   // placed for the path scan, "" for none
        const char* file;          // the file that exists
        int code;
        const char* own_path;
    } cases[] = {
        {"the system's record", "/opt/sfx/prog", "C:\\SFX\\OTHER.EXE", "/opt/sfx/prog", 0, "/opt/sfx/prog"},
        {"no record: the path scan", "", "C:\\SFX\\PROG.EXE", "C:\\SFX\\PROG.EXE", 0, "C:\\SFX\\PROG.EXE"},
        {"nothing found keeps the argument path", "", "", "elsewhere", 3, "prog"},
        {"a record that does not open", "/gone/prog", "", "elsewhere", 3, "/gone/prog"},
        {"the path scan's path that does not open", "", "C:\\SFX\\PROG.EXE", "elsewhere", 3, "C:\\SFX\\PROG.EXE"},
    };
    for (const auto& c : cases) {
        SetUp();
        morva::run.dos_major = 3;
        // This presets own_path with the argument path, the value that is left when nothing is
        // found.
        std::strcpy(morva::run.own_path, "prog");
        fake->running_program = c.record;
        if (*c.memory_path) place(*fake, PATH_SCAN_BASE + 0x40, std::string("\x01") + c.memory_path + std::string(1, '\0'));
        add_file(c.file);
        find();
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_STREQ(morva::run.own_path, c.own_path) << c.what;
        if (c.code == 3)
            EXPECT_EQ(fake->console, std::string("\r\nMORVA: Can't find: ") + c.own_path + "\r\n") << c.what;
        else
            EXPECT_TRUE(opened()) << c.what;
    }
}

}  // namespace
