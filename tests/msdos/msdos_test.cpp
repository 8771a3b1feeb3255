// The MS-DOS stub (morva-stub-dos.exe) on DOS: DOSBox, headless, through
// the harness of support/dosbox.h. What only DOS has is tested here: the
// DOS 2 and DOS 3 ways to the program's own file, keys from a redirected
// file and its end at the overwrite question and the More prompt, the
// printer handle, damaged archives, and the size goal. A DOS run costs
// about a second, so each test makes one archive and runs it as few times
// as its cases need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/dosbox.h"
#include "support/process.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using arcwrite::ArchiveMember;

const Bytes& dos_stub() {
    static const Bytes bytes = read_file_bytes(MORVA_MSDOS_STUB_PATH);
    return bytes;
}

// A folder that is drive C: with T.EXE, made from the DOS stub.
class DosFolder {
public:
    DosFolder() : dir(make_temp_dir()) {}
    ~DosFolder() {
        std::error_code error;
        fs::remove_all(dir, error);
    }
    DosFolder(const DosFolder&) = delete;
    DosFolder& operator=(const DosFolder&) = delete;

    void make(const std::vector<ArchiveMember>& members, const std::string& name = "T.EXE") const {
        write_executable(dir + "/" + name, arcwrite::combined_file(dos_stub(), members, ""));
    }
    void write(const std::string& name, const std::string& text) const {
        write_executable(dir + "/" + name, text_bytes(text));
    }
    // A file by its DOS name, in whatever case DOSBox made it; "" when missing.
    std::string file(const std::string& dos_name) const {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
            std::string relative = fs::relative(entry.path(), dir).string();
            std::string upper = relative;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper == dos_name) return read_file_text(entry.path().string());
        }
        return "";
    }
    DosRunResult run(const std::string& command, const DosRunOptions& options = {}) const {
        DosRunResult r = run_dos(dir, command, options);
        EXPECT_FALSE(r.not_found) << command;
        EXPECT_FALSE(r.timed_out) << command << " did not end: " << r.out;
        return r;
    }

    const std::string dir;
};

#define SKIP_WITHOUT_DOSBOX()                                                    \
    do {                                                                         \
        if (!dosbox_available()) GTEST_SKIP() << "DOSBox (Debian: dosbox) is not installed"; \
    } while (0)

std::string text_lines(int count, const char* word = "line") {
    std::string s;
    for (int i = 1; i <= count; i++) s += std::string(word) + " " + std::to_string(i) + "\r\n";
    return s;
}

// Text and bytes that cross the DOS build's 16 KiB input buffer and 8 KiB
// output block, and repeat enough for every method to shrink them.
Bytes sample_text() { return text_bytes(text_lines(3000, "The quick brown fox, number")); }
Bytes sample_binary() {
    Bytes b;
    uint32_t x = 12345;
    for (int i = 0; i < 40000; i++) {
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0x90 : (x >> 24) & 0x0F));
    }
    return b;
}

// The files below 'dir': upper-case names and sizes.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(entry.path(), dir).string();
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        entries.push_back(name + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : "/"));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(MsdosStub, FitsItsSizeGoal) {
    // An MZ .EXE whose header says what the file holds: no relocations, and
    // the image (with the appended archive's start stamped at its length).
    const Bytes& stub = dos_stub();
    ASSERT_GE(stub.size(), 32u);
    EXPECT_EQ(stub[0], 'M');
    EXPECT_EQ(stub[1], 'Z');
    size_t pages = stub[4] | stub[5] << 8, last = stub[2] | stub[3] << 8;
    EXPECT_EQ((pages - 1) * 512 + (last == 0 ? 512 : last), stub.size());
    EXPECT_EQ(stub[6] | stub[7] << 8, 0) << "relocations";
    EXPECT_LE(stub.size(), 28u * 1024) << "morva-stub-dos.exe has grown past 28 KiB";
}

TEST(MsdosStub, ExtractsAndTestsEveryMethod) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    const Bytes text = sample_text(), binary = sample_binary();
    const struct {
        const char* name;
        uint8_t method;
        const Bytes& content;
    } members[] = {
        {"STORED.TXT", arcwrite::METHOD_STORED, text},    {"PACKED.BIN", arcwrite::METHOD_PACKED, binary},
        {"SQUEEZED.TXT", arcwrite::METHOD_SQUEEZED, text}, {"CRUNCHED.BIN", arcwrite::METHOD_CRUNCHED, binary},
        {"SQUASHED.TXT", arcwrite::METHOD_SQUASHED, text}, {"SQUASHED.BIN", arcwrite::METHOD_SQUASHED, binary},
    };
    // Scrambled with a password too: the key runs through every decoder.
    std::vector<ArchiveMember> archive;
    for (const auto& m : members) archive.push_back(arcwrite::make_member(m.name, m.content, m.method, "secret"));
    d.make(archive);

    DosRunResult tested = d.run("T -TGSECRET");
    EXPECT_EQ(tested.exit_code, 0) << tested.out;
    for (const auto& m : members)
        EXPECT_NE(tested.out.find("Testing: " + std::string(m.name)), std::string::npos) << tested.out;
    size_t oks = 0;
    for (size_t at = tested.out.find("Ok\r\n"); at != std::string::npos; at = tested.out.find("Ok\r\n", at + 1)) oks++;
    EXPECT_EQ(oks, std::size(members)) << tested.out;

    DosRunResult extracted = d.run("T -XGSECRET");
    EXPECT_EQ(extracted.exit_code, 0) << extracted.out;
    for (const auto& m : members)
        EXPECT_EQ(text_bytes(d.file(m.name)), m.content) << m.name;
}

// The program's own file: the path DOS 3 and later pass, and under DOS 2
// the memory search (DOSBox's memory holds no name it can use), the PATH
// and at last the prompt, which reads a line from standard input.
TEST(MsdosStub, FindsItsOwnFileOnEachDosVersion) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    d.make({arcwrite::make_member("A.TXT", text_bytes("alpha\r\n"), arcwrite::METHOD_STORED)});
    const std::string prompt =
        "\r\nI'm sorry, you must be running MS-DOS version 2.\r\n"
        "Even though I tried, I can't find myself on the disk.\r\n"
        "Could you please enter my PATH & FILENAME ? ";
    const struct {
        const char* version;
        const char* keys;
        int exit_code;
        bool prompted;
        const char* then;
    } cases[] = {
        {"", "", 0, false, "Searching: C:/T.EXE\r\nTesting: A.TXT"},
        {"3.30", "", 0, false, "Searching: C:/T.EXE\r\nTesting: A.TXT"},
        {"2.11", "C:\\T.EXE\r\n", 0, true, "\r\nSearching: C:/T.EXE\r\nTesting: A.TXT"},
        {"2.11", "T.EXE\r\nignored\r\n", 0, true, "\r\nSearching: T.EXE\r\nTesting: A.TXT"},
        {"2.11", "NOPE.EXE\r\n", 3, true, "\r\nMORVA: Can't find: NOPE.EXE\r\n"},
        // The end of input at the prompt: an empty line.
        {"2.11", "", 3, true, "\r\nMORVA: Can't find: \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DOS ") + (*c.version ? c.version : "5.0") + ", keys " + c.keys);
        DosRunOptions options;
        options.version = c.version;
        options.keys = c.keys;
        DosRunResult r = d.run("T -T", options);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        EXPECT_EQ(r.out.find(prompt) != std::string::npos, c.prompted) << r.out;
        EXPECT_NE(r.out.find(c.then), std::string::npos) << r.out;
    }
}

// Keys come from a redirected file, read with 3Fh: DOS's 08h would give
// the file's last byte forever at its end. The end counts as "n".
TEST(MsdosStub, OverwriteQuestionTakesKeysAndEndOfInput) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    d.make({arcwrite::make_member("NOTE.TXT", text_bytes("new text\r\n"), arcwrite::METHOD_PACKED)});
    const struct {
        const char* keys;
        bool overwritten;
        char answer;
    } cases[] = {
        {"y", true, 'y'},
        {"N", false, 'n'},
        {"", false, 'n'},
        {"x\r q?Y", true, 'y'},
        {"zz", false, 'n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("keys ") + c.keys);
        d.write("NOTE.TXT", "old text\r\n");
        DosRunOptions options;
        options.keys = c.keys;
        DosRunResult r = d.run("T", options);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("Warning!  file NOTE.TXT already exists!  overwrite (y/n)? ") + c.answer + "\r\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(d.file("NOTE.TXT"), c.overwritten ? "new text\r\n" : "old text\r\n");
        EXPECT_EQ(r.out.find("NOTE.TXT not extracted.") != std::string::npos, !c.overwritten) << r.out;
    }
}

// -CM: 24 lines a screen, the first two taken by the member's lines.
// Space shows the next screen, Enter one more line, Esc skips the rest;
// the end of input counts as Space.
TEST(MsdosStub, MorePromptTakesKeysAndEndOfInput) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    d.make({arcwrite::make_member("LONG.TXT", text_bytes(text_lines(60)), arcwrite::METHOD_SQUEEZED)});
    const std::string more = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file";
    const struct {
        const char* keys;
        int prompts;       // More prompts shown
        const char* last;  // the last line shown
        bool eof_pause;    // the pause after a member shown to its end
    } cases[] = {
        {"", 2, "line 60", true},  // prompts after lines 22 and 46
        {"   ", 2, "line 60", true},
        {"\x1b", 1, "line 22", false},
        {"\r\x1b", 2, "line 23", false},
        {"x\r\x1b", 2, "line 23", false},  // other keys do nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("keys ") + c.keys);
        DosRunOptions options;
        options.keys = c.keys;
        DosRunResult r = d.run("T -CM", options);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        int prompts = 0;
        for (size_t at = r.out.find(more); at != std::string::npos; at = r.out.find(more, at + 1)) prompts++;
        EXPECT_EQ(prompts, c.prompts) << r.out;
        EXPECT_EQ(r.out.find("<EOF>") != std::string::npos, c.eof_pause) << r.out;
        EXPECT_NE(r.out.find(std::string(c.last) + "\r\n"), std::string::npos) << r.out;
        std::string next = "line " + std::to_string(std::stoi(std::string(c.last).substr(5)) + 1) + "\r\n";
        EXPECT_EQ(r.out.find(next), std::string::npos) << r.out;
    }
}

// Names as DOS has them: a base of more than eight characters is cut
// to eight (DOS does that, the stub passes the name on), a device name is
// refused, and a folder DOS cannot make gives "Can't create".
TEST(MsdosStub, NamesAndFoldersAsDosGivesThem) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    d.make({arcwrite::make_member("ABCDEFGHIJ.T", text_bytes("cut\r\n"), arcwrite::METHOD_STORED),
            arcwrite::make_member("lower.txt", text_bytes("lower\r\n"), arcwrite::METHOD_STORED),
            arcwrite::make_member("CON", text_bytes("device\r\n"), arcwrite::METHOD_STORED),
            arcwrite::make_member("nul.txt", text_bytes("device\r\n"), arcwrite::METHOD_STORED),
            arcwrite::make_member("LPT1.DOC", text_bytes("device\r\n"), arcwrite::METHOD_STORED)});
    DosRunResult r = d.run("T");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(d.file("ABCDEFGH.T"), "cut\r\n");
    EXPECT_EQ(d.file("LOWER.TXT"), "lower\r\n");
    for (const char* device : {"CON", "nul.txt", "LPT1.DOC"})
        EXPECT_NE(r.out.find(std::string("MORVA: Unsafe file name: ") + device + "\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(listing(d.dir), (std::vector<std::string>{"ABCDEFGH.T 5", "LOWER.TXT 7", "T.EXE " +
                                                          std::to_string(fs::file_size(d.dir + "/T.EXE"))}));

    // Drive Q: is not there: nothing can be made on it.
    DosFolder e;
    e.make({arcwrite::make_member("A.TXT", text_bytes("a\r\n"), arcwrite::METHOD_STORED)});
    r = e.run("T Q:\\OUT\\");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("MORVA: Can't create: Q:/OUT/A.TXT\r\n"), std::string::npos) << r.out;
}


// What SPY.EXE (tests/msdos/spy) saw of a run: its "spy:" lines.
struct Spied {
    std::vector<std::string> printer_sets;  // the DX of each 4401h on handle 4
    std::vector<std::string> break_vectors; // "SEGM OFFS" of each 2523h
    std::string printer_before;             // handle 4's device information before the run
    std::string break_before;               // the 23h vector before the run
    bool aborted = false;                   // the break ended the program
    std::string exit;                       // 4Dh: termination type and exit code
    std::string out;                        // the program's output, without the spy's lines
};

// 'how': the writes after which the spy breaks in (0: never), or "M" for
// a run with too little memory left for the decoder tables.
Spied spy(const DosFolder& d, const std::string& command, const std::string& how = "0") {
    fs::copy_file(MORVA_MSDOS_SPY_PATH, d.dir + "/SPY.EXE", fs::copy_options::overwrite_existing);
    DosRunResult r = d.run("SPY " + how + " " + command);
    fs::remove(d.dir + "/SPY.EXE");
    Spied s;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("spy: ", 0) != 0) {
            s.out += line + "\n";
            continue;
        }
        line = line.substr(5, line.find('\r') - 5);
        if (line.rfind("4401 0004 ", 0) == 0) s.printer_sets.push_back(line.substr(10));
        else if (line.rfind("2523 ", 0) == 0) s.break_vectors.push_back(line.substr(5));
        else if (line.rfind("prn was ", 0) == 0) s.printer_before = line.substr(8);
        else if (line.rfind("23 was ", 0) == 0) s.break_before = line.substr(7);
        else if (line.rfind("aborted by the break", 0) == 0) s.aborted = true;
        if (line.rfind("exit ") != std::string::npos) s.exit = line.substr(line.rfind("exit ") + 5);
    }
    EXPECT_FALSE(s.printer_before.empty()) << r.out;
    return s;
}

std::string with_raw_bit(const std::string& info, bool raw) {
    unsigned low = std::stoul(info, nullptr, 16) & 0xFF;
    low = raw ? (low | 0x20) : (low & ~0x20u);
    char text[5];
    std::snprintf(text, sizeof text, "%04X", low);
    return text;
}

// -PB and -PA set the printer's raw bit with IOCTL 4401h on handle 4 as
// the switch is read, plain -P and the other modes leave it, and every
// run's end puts back the mode it found. (DOSBox ignores the bit itself,
// and keeps no printer: the members' bytes go nowhere.)
TEST(MsdosStub, PrinterModesThroughIoctl) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    d.make({arcwrite::make_member("ONE.TXT", text_bytes(text_lines(30)), arcwrite::METHOD_CRUNCHED),
            arcwrite::make_member("TWO.TXT", text_bytes("two\r\n"), arcwrite::METHOD_STORED)});
    const struct {
        const char* command;
        int sets_raw;  // -1: no setting before the end
    } cases[] = {{"T.EXE -PB", 1}, {"T.EXE -PA", 0}, {"T.EXE -pb", 1}, {"T.EXE -P", -1}, {"T.EXE -V", -1},
                 {"T.EXE -PBX", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Spied s = spy(d, c.command);
        const std::string restored = with_raw_bit(s.printer_before, (std::stoul(s.printer_before, nullptr, 16) & 0x20) != 0);
        std::vector<std::string> expected;
        if (c.sets_raw >= 0) expected.push_back(with_raw_bit(s.printer_before, c.sets_raw == 1));
        expected.push_back(restored);
        EXPECT_EQ(s.printer_sets, expected) << s.out;
        if (std::string(c.command) != "T.EXE -V") {
            EXPECT_NE(s.out.find("<to printer> ONE.TXT"), std::string::npos) << s.out;
            EXPECT_NE(s.out.find("<to printer> TWO.TXT"), std::string::npos) << s.out;
        }
    }
}

// Ctrl-C during a member's writes (the spy calls interrupt 23h after the
// Nth write, as DOS does when it sees the key): the handler removes the
// incomplete file, puts back the printer's mode and the 23h vector, and
// has DOS end the program. Files finished before stay.
TEST(MsdosStub, CtrlCRemovesTheIncompleteFileAndRestores) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    const Bytes text = sample_text();
    d.make({arcwrite::make_member("FIRST.TXT", text, arcwrite::METHOD_SQUASHED),
            arcwrite::make_member("SECOND.TXT", text, arcwrite::METHOD_SQUEEZED)});
    const size_t blocks = (text.size() + 8191) / 8192;  // writes of one member
    const struct {
        int after;
        const char* switch_;
        bool first_complete;
    } cases[] = {
        {1, "", false},
        {2, "-PB", false},  // the printer mode comes back from raw
        {static_cast<int>(blocks) + 2, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.after) + " writes, " + c.switch_);
        fs::remove_all(d.dir + "/OUT");
        fs::create_directory(d.dir + "/OUT");
        Spied s = spy(d, std::string("T.EXE ") + c.switch_ + " OUT\\", std::to_string(c.after));
        EXPECT_TRUE(s.aborted) << s.out;
        ASSERT_EQ(s.break_vectors.size(), 2u) << s.out;
        EXPECT_EQ(s.break_vectors[1], s.break_before) << "the vector start-up found is put back";
        EXPECT_NE(s.break_vectors[0], s.break_before) << "start-up installs its own handler";
        ASSERT_FALSE(s.printer_sets.empty());
        EXPECT_EQ(s.printer_sets.back(), with_raw_bit(s.printer_before, (std::stoul(s.printer_before, nullptr, 16) & 0x20) != 0));
        // -PB sends the members to the printer: no file at all.
        std::vector<std::string> expected;
        if (c.first_complete) expected.push_back("FIRST.TXT " + std::to_string(text.size()));
        EXPECT_EQ(listing(d.dir + "/OUT"), expected) << s.out;
    }
}

// The decoder tables' 64 KiB come from DOS at start; when DOS has not got
// them the stub says so and ends with exit code 1 before anything else:
// no banner, no vector or printer mode taken.
TEST(MsdosStub, SaysSoWhenDosHasNoMemoryForTheTables) {
    SKIP_WITHOUT_DOSBOX();
    DosFolder d;
    d.make({arcwrite::make_member("A.TXT", text_bytes("a\r\n"), arcwrite::METHOD_STORED)});
    Spied s = spy(d, "T.EXE -T", "M");
    EXPECT_EQ(s.out, "\r\nMORVA: Not enough memory.\r\n");
    EXPECT_EQ(s.exit, "0001") << "a normal end, exit code 1";
    EXPECT_TRUE(s.break_vectors.empty());
    EXPECT_TRUE(s.printer_sets.empty());
    // The same stub with the memory there.
    s = spy(d, "T.EXE -T");
    EXPECT_EQ(s.exit, "0000") << s.out;
    EXPECT_NE(s.out.find("Testing: A.TXT"), std::string::npos) << s.out;
}

// Damaged archives end as they do on every host: the DOS stub's messages
// and exit code are the native stub's for the same archive, and nothing
// outside the output folder is written.
TEST(MsdosStub, DamagedArchivesEndAsOnOtherHosts) {
    SKIP_WITHOUT_DOSBOX();
    const Bytes text = sample_text();
    ArchiveMember good = arcwrite::make_member("GOOD.TXT", text, arcwrite::METHOD_SQUASHED);
    ArchiveMember bad_crc = arcwrite::make_member("BADCRC.TXT", text, arcwrite::METHOD_CRUNCHED);
    bad_crc.crc ^= 0x5A5A;
    ArchiveMember flipped = arcwrite::make_member("FLIPPED.TXT", text, arcwrite::METHOD_SQUEEZED);
    for (size_t i = 100; i < flipped.data.size(); i += 97) flipped.data[i] ^= 0xA5;
    ArchiveMember garbled = arcwrite::make_member("GARBLED.TXT", text, arcwrite::METHOD_SQUASHED);
    for (size_t i = 50; i < garbled.data.size(); i += 31) garbled.data[i] = static_cast<uint8_t>(garbled.data[i] * 7 + 1);
    ArchiveMember oversized = arcwrite::make_member("LONGER.TXT", text, arcwrite::METHOD_STORED);
    oversized.original_size = 100;  // no more than this is delivered

    struct Case {
        const char* what;
        std::vector<ArchiveMember> members;
        size_t cut;  // bytes cut off the end of the file
        const char* message;
    };
    const Case cases[] = {
        {"CRC", {bad_crc, good}, 0, "MORVA:  Warning!  file BADCRC.TXT fails CRC check.\r\n"},
        {"squeezed bytes", {flipped, good}, 0, "FLIPPED.TXT"},
        {"squashed bytes", {garbled, good}, 0, "GARBLED.TXT"},
        {"cut", {good}, 5000, "\r\nMORVA: C:/T.EXE - error in archive.\r\n"},
        {"size", {oversized, good}, 0, "LONGER.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes archive = arcwrite::archive_bytes(c.members);
        archive.resize(archive.size() - c.cut);

        DosFolder d;
        write_executable(d.dir + "/T.EXE", dos_stub() + archive);
        fs::create_directory(d.dir + "/OUT");
        DosRunResult r = d.run("T OUT\\");
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.exit_code, 0) << r.out;

        // The native stub with the same archive: the same messages, exit
        // code and files (names upper-case on DOS).
        const std::string native_dir = make_temp_dir();
        const std::string native = native_dir + "/T.EXE";
        write_executable(native, read_file_bytes(MORVA_STUB_PATH) + archive);
        fs::create_directory(native_dir + "/OUT");
        ProcessOptions in_folder;
        in_folder.cwd = native_dir;
        ProcessResult n = run_process(native, {"OUT/"}, in_folder);
        std::string expected = n.out;
        for (size_t at; (at = expected.find(native)) != std::string::npos;) expected.replace(at, native.size(), "C:/T.EXE");
        EXPECT_EQ(r.exit_code, n.exit_code);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(listing(d.dir + "/OUT"), listing(native_dir + "/OUT"));
        EXPECT_EQ(listing(d.dir).size(), listing(d.dir + "/OUT").size() + 2) << "only T.EXE and OUT beside them";
        std::error_code error;
        fs::remove_all(native_dir, error);
    }
}

}  // namespace
