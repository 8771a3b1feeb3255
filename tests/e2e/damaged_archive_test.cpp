// A catalogue of bad archives run end to end through the built stub: cut at
// every header byte, sizes past the end and zero sizes, every method byte,
// long and hostile names, damaged squeeze trees and LZW streams, wrong
// passwords and broken comment trailers. Each case names the exact output
// after the banner and the exit code. Every run is bounded by a timeout, so
// a hang shows up as a failure (exit code 137) instead of stopping the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/methods.h"
#include "decode/output_stage.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::Bytes;
using arcwrite::ArchiveMember;
using testing_support::after_banner;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;

namespace {

using testing_support::text_bytes;



Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Names as the stub shows them: control bytes as '?'.
std::string shown(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The lines of the test mode, as the progress line and the verdicts make them.
std::string testing(const std::string& name) {
    return "Testing: " + shown(name) + std::string(name.size() < 12 ? 14 - name.size() : 2, ' ');
}
std::string ok(const std::string& name) { return testing(name) + "Ok\r\n"; }
std::string crc_fails(const std::string& name) {
    return testing(name) + "MORVA:  Warning!  file " + shown(name) + " fails CRC check.\r\n";
}
std::string bad_tree(const std::string& name) {
    return testing(name) + "MORVA: " + shown(name) + " has an invalid decode tree.\r\n";
}
std::string unknown_method(const std::string& path) {
    return "MORVA: Unknown compression method for: " + shown(path) + "\r\n";
}
const std::string NO_FILES = "\r\nMORVA: No file(s) found.\r\n";

ArchiveMember stored(const std::string& name, const std::string& content) {
    return arcwrite::make_member(name, text_bytes(content), morva::METHOD_STORED);
}

// The methods the stub decodes, but for the old stored form (its shorter
// header has no original size).
std::vector<uint8_t> full_header_methods() {
    std::vector<uint8_t> methods;
    for (morva::Method m : morva::DECODED_METHODS)
        if (m != morva::METHOD_STORED_OLD) methods.push_back(m);
    return methods;
}

// A member whose data are given as stored, with the CRC of 'content'.
ArchiveMember raw_member(const std::string& name, uint8_t method, const Bytes& data, const Bytes& content) {
    ArchiveMember m;
    m.name = name;
    m.method = method;
    m.data = data;
    m.crc = arcwrite::crc16(content);
    m.original_size = static_cast<uint32_t>(content.size());
    return m;
}

// The member that follows a damaged one: the walk must still reach it.
// (A function: the writer's CRC table may not exist yet at static start-up.)
ArchiveMember next_member() { return stored("NEXT.TXT", "still here"); }

// Text long enough to cross the output block, with runs and 0x90s.
Bytes sample_content() {
    std::string s;
    for (int i = 0; s.size() < static_cast<size_t>(morva::OUTPUT_CAPACITY) + 8192; i++)
        s += "row " + std::to_string(i * 37 % 1000) + std::string(i % 9, '-') + (i % 50 == 0 ? "\x90\x90" : "") + "\r\n";
    return text_bytes(s);
}

struct Catalogue : ::testing::Test {
    testing_support::SfxDir scratch{"work/cat.sfx"};
    std::string root = scratch.dir;
    std::string dir = root + "/work";  // the stub runs here; root must stay empty otherwise
    std::string sfx = scratch.sfx;

    void make(const Bytes& archive) { scratch.make_raw(archive); }
    void make(const std::vector<ArchiveMember>& members, const std::string& comment = "") {
        scratch.make(members, comment);
    }
    ProcessResult run(const std::vector<std::string>& args, const std::string& input = "") {
        ProcessOptions o;
        o.cwd = dir;
        o.input = input;
        // timeout runs the stub with argv[0] = sfx, as a shell would.
        testing_support::Command command{"/usr/bin/timeout", {"/usr/bin/timeout", "-s", "KILL", "60"}};
        const std::vector<std::string> stub = testing_support::stub_command(sfx, args).argv;
        command.argv.insert(command.argv.end(), stub.begin(), stub.end());
        return testing_support::run_stub_command(command, o);
    }
    std::string title(const char* verb = "Searching: ", const std::string& comment = "") {
        return "\r\n" + std::string(verb) + testing_support::shown_path(sfx) + comment + "\r\n";
    }
    std::string archive_error() { return "\r\nMORVA: " + testing_support::shown_path(sfx) + " - error in archive.\r\n"; }
    std::string file(const std::string& name) { return testing_support::read_file_text(dir + "/" + name); }
    bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    // Entries of a directory other than the self-extracting file.
    std::vector<std::string> entries(const std::string& d) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(d)) {
            const std::string name = entry.path().filename().string();
            if (name != "cat.sfx" && name != "work") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct Case {
    std::string why;
    Bytes archive;
    std::vector<std::string> args;
    int code;
    std::string tail;  // the output after the title line
};

// ---------------------------------------------------------------- cuts

TEST_F(Catalogue, CutAtEveryHeaderAndDataByte) {
    const Bytes content = sample_content();
    const ArchiveMember first = stored("FIRST.TXT", "complete");
    std::vector<Case> cases;
    for (uint8_t method : morva::DECODED_METHODS) {
        ArchiveMember b = method == 1 ? arcwrite::make_member("B.BIN", content, 2) : arcwrite::make_member("B.BIN", content, method);
        b.method = method;
        const Bytes whole = cat({arcwrite::member_bytes(first), arcwrite::member_bytes(b), arcwrite::end_marker()});
        const size_t header = method == 1 ? 25 : 29;
        const size_t start = arcwrite::member_bytes(first).size();
        const size_t data = b.data.size();
        const size_t tree = method == 4 ? 2 + 4 * (b.data[0] | b.data[1] << 8) : 0;
        std::vector<size_t> cuts;
        for (size_t k = 0; k <= header; k++) cuts.push_back(k);         // every header byte
        for (size_t k = header + 1; k < header + tree; k++) cuts.push_back(k);  // the squeeze tree
        for (size_t k : {header + tree + 1, header + data / 2, header + data - 4}) cuts.push_back(k);
        cuts.push_back(header + data);      // the end marker missing
        cuts.push_back(header + data + 1);  // half an end marker
        for (size_t k : cuts) {
            std::string tail = ok("FIRST.TXT");
            if (k > header || (k == header && method != 4)) {
                // Some of the member's data: the decoder stops where the file
                // ends. A squeezed member cut inside its tree is an archive error.
                if (method == 4 && k < header + tree) tail += testing("B.BIN");
                else if (k < header + data) tail += crc_fails("B.BIN");
                else tail += ok("B.BIN");
            } else if (k == header && method == 4) {
                tail += testing("B.BIN");  // no node count at all
            }
            cases.push_back({"method " + std::to_string(method) + " cut after " + std::to_string(k) + " bytes",
                             Bytes(whole.begin(), whole.begin() + static_cast<long>(start + k)), {"-T"}, 5,
                             tail + archive_error()});
        }
    }
    for (const Case& c : cases) {
        make(c.archive);
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.why << "\n" << r.err;
        EXPECT_EQ(after_banner(r.out), title() + c.tail) << c.why;
    }
}

// ---------------------------------------------------------------- sizes

TEST_F(Catalogue, SizesPastTheEndAndZeroSizes) {
    const Bytes content = sample_content();
    std::vector<Case> cases;
    for (uint8_t method : full_header_methods()) {
        const std::string m = "method " + std::to_string(method) + ": ";
        ArchiveMember zero = raw_member("ZERO.BIN", method, {}, {});
        cases.push_back({m + "size 0 and CRC 0 passes without decoding", arcwrite::archive_bytes({zero, next_member()}), {"-T"},
                         0, ok("ZERO.BIN") + ok("NEXT.TXT")});
        zero.crc = 0x1234;
        cases.push_back({m + "size 0 with another CRC fails", arcwrite::archive_bytes({zero, next_member()}), {"-T"}, 1,
                         crc_fails("ZERO.BIN") + ok("NEXT.TXT")});
        // Sizes past the end of the file, up to the largest 32-bit size.
        ArchiveMember past = arcwrite::make_member("PAST.BIN", content, method);
        for (uint32_t size : {static_cast<uint32_t>(past.data.size()) + 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            past.size_override = true;
            past.compressed_size = size;
            // A squeezed member ends at its end code whatever its size says;
            // the others decode on into the end marker and fail the check.
            const std::string verdict = method == 4 ? ok("PAST.BIN") : crc_fails("PAST.BIN");
            cases.push_back({m + "size " + std::to_string(size) + " past the end", arcwrite::archive_bytes({past}),
                             {"-T"}, 5, verdict + archive_error()});
            // Passed over unselected, and listed: one seek past the end.
            cases.push_back({m + "size " + std::to_string(size) + " past the end, not selected",
                             arcwrite::archive_bytes({past, next_member()}), {"-T", "NEXT.TXT"}, 5, archive_error()});
        }
    }
    // A size that brings the 32-bit archive cursor round to the member's own
    // header: the skip must not go back and read it again for ever.
    ArchiveMember wrap = stored("WRAP.TXT", "x");
    wrap.size_override = true;
    wrap.compressed_size = 0u - 29u;
    cases.push_back({"size wrapping the cursor back to its own header", arcwrite::archive_bytes({wrap, next_member()}),
                     {"-T", "NEXT.TXT"}, 5, archive_error()});
    wrap.compressed_size = 0u - 29u - static_cast<uint32_t>(testing_support::stub_bytes().size());
    cases.push_back({"size wrapping the cursor back to the file's start", arcwrite::archive_bytes({wrap, next_member()}),
                     {"-T", "NEXT.TXT"}, 5, archive_error()});
    for (const Case& c : cases) {
        make(c.archive);
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.why << "\n" << r.err;
        EXPECT_EQ(after_banner(r.out), title() + c.tail) << c.why;
    }
}

// ---------------------------------------------------------------- methods

TEST_F(Catalogue, EveryMethodByte) {
    const Bytes hello = text_bytes("hello");
    for (int method = 0; method <= 255; method++) {
        ArchiveMember m = raw_member("M.DAT", static_cast<uint8_t>(method), hello, hello);
        m.date = 0x1234;
        m.time = 0x4321;
        const Bytes archive = cat({arcwrite::member_bytes(m), arcwrite::end_marker()});
        // Bytes after the method byte must not hold a marker of their own, so
        // that a method above 11 leads the scan straight to the end marker.
        ASSERT_EQ(std::count(archive.begin() + 2, archive.end() - 2, morva::HEADER_MARK), 0);
        std::string tail;
        int code = 1;
        if (method == morva::METHOD_END || method > morva::METHOD_LAST_IN_HEADER) {
            // The end marker right away, or not a header: the scan passes over it.
            tail = NO_FILES;
        } else if (morva::find_method(static_cast<uint8_t>(method)) == nullptr) {
            tail = unknown_method("M.DAT");
        } else {
            // What "hello" is as the data of each method the table names.
            switch (method) {
            case morva::METHOD_STORED_OLD:
            case morva::METHOD_STORED:
            case morva::METHOD_PACKED:
                tail = ok("M.DAT"), code = 0;  // stored (old and new header) and packed
                break;
            case morva::METHOD_SQUEEZED:
                tail = bad_tree("M.DAT");  // "he" read as a node count of 25960
                break;
            case morva::METHOD_CRUNCHED_OLD:
            case morva::METHOD_CRUNCHED_OLD_PACKED:
            case morva::METHOD_CRUNCHED:
            case morva::METHOD_SQUASHED:
                tail = crc_fails("M.DAT");  // no decoder, or LZW codes that are not "hello"
                break;
            default:
                ADD_FAILURE() << "method " << method << " is in the method table but not in this test";
            }
        }
        make(archive);
        ProcessResult r = run({"-T"});
        EXPECT_EQ(r.exit_code, code) << "method " << method;
        EXPECT_EQ(after_banner(r.out), title() + tail) << "method " << method;
    }
}

// ---------------------------------------------------------------- names

TEST_F(Catalogue, ThirteenByteNamesAreCutToTwelve) {
    for (uint8_t method : {1, 2}) {
        ArchiveMember m = stored("ABCDEFGHIJKLM", "thirteen");
        m.method = method;
        make({m});
        ProcessResult t = run({"-T"});
        EXPECT_EQ(t.exit_code, 0);
        EXPECT_EQ(after_banner(t.out), title() + ok("ABCDEFGHIJKL")) << int(method);
        ProcessResult x = run({});
        EXPECT_EQ(x.exit_code, 0);
        EXPECT_EQ(after_banner(x.out), title("Unarcing: ") + " Extracting: ABCDEFGHIJKL\r\n");
        // DOS keeps 8 characters of a name without a dot.
        const std::string on_disk = testing_support::under_dosbox() ? "ABCDEFGH" : "ABCDEFGHIJKL";
        EXPECT_EQ(file(on_disk), "thirteen");
        EXPECT_FALSE(exists(dir + "/ABCDEFGHIJKLM"));
        unlink((dir + "/" + on_disk).c_str());
    }
}

TEST_F(Catalogue, ControlBytesInNamesAndCommentsAreShownAsQuestionMarks) {
    const std::string name = "E\x1b[2J\x07\x7f\r\nX";
    const std::string comment = "C\x1b]0;owned\x07";
    ArchiveMember good = stored(name, "text");
    ArchiveMember bad_crc = good;
    bad_crc.crc ^= 1;
    ArchiveMember method7 = good;
    method7.method = 7;
    ArchiveMember tree = raw_member(name, 4, {0x2C, 0x01}, text_bytes("text"));  // 300 nodes
    ArchiveMember unsafe = stored("../\x1b[1m", "x");
    const std::string n = shown(name);
    const std::string shown_comment = " - " + shown(comment) + std::string(32 - comment.size(), ' ');
    struct NameCase {
        const char* why;
        std::vector<ArchiveMember> members;
        std::vector<std::string> args;
        std::string input;
        bool existing;  // the output file exists beforehand
        int code;
        std::string tail;
    };
    const NameCase cases[] = {
        {"test line and CRC warning", {bad_crc}, {"-T"}, "", false, 1, crc_fails(name)},
        {"progress line", {good}, {}, "", false, 0, " Extracting: " + n + "\r\n"},
        {"console progress line", {good}, {"-C"}, "", false, 0, " Extracting: <to console> " + n + "\r\n\r\ntext\r\n"},
        {"unknown method", {method7}, {}, "", false, 1, unknown_method(name)},
        {"invalid decode tree", {tree}, {"-T"}, "", false, 1, bad_tree(name)},
        {"overwrite question", {good}, {}, "n", true, 0,
         "Warning!  file " + n + " already exists!  overwrite (y/n)? n\r\n" + n + " not extracted.\r\n"},
        {"uncreatable file (the folder is a file)", {good}, {"cat.sfx/"}, "", false, 1,
         " Extracting: cat.sfx/" + n + "\r\nMORVA: Can't create: cat.sfx/" + n + "\r\n"},
        {"unsafe name", {unsafe}, {}, "", false, 1, "MORVA: Unsafe file name: ../?[1m\r\n"},
    };
    for (const NameCase& c : cases) {
        make(c.members, comment);
        if (c.existing) std::ofstream(dir + "/" + name) << "old";
        ProcessResult r = run(c.args, c.input);
        // A host that takes no control byte in a file name (Windows) refuses
        // the member where it would be written (a member of an unknown
        // method is passed over before its name counts).
        const bool to_file = (c.args.empty() || c.args[0] == "cat.sfx/") && c.members[0].method != method7.method;
        const bool refused = to_file && c.members[0].name == name && testing_support::host_refuses_name(name);
        EXPECT_EQ(r.exit_code, refused ? 1 : c.code) << c.why;
        const char* verb = c.args.empty() || c.args[0] == "-C" || c.args[0] == "cat.sfx/" ? "Unarcing: " : "Searching: ";
        EXPECT_EQ(after_banner(r.out),
                  title(verb, shown_comment) + (refused ? "MORVA: Unsafe file name: " + n + "\r\n" : c.tail))
            << c.why;
        unlink((dir + "/" + name).c_str());
    }
    // The listing shows the name the same way.
    make({good}, comment);
    ProcessResult v = run({"-V"});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_NE(v.out.find(n), std::string::npos);
    for (char c : {'\x1b', '\x07', '\x7f'}) EXPECT_EQ(v.out.find(c), std::string::npos);
}

TEST_F(Catalogue, UnsafeNamesAreNeverWritten) {
    const char* names[] = {"..", ".", "", "/ABS.TXT", "../UP.TXT", "a/../../UP", "\\WIN.TXT", "..\\UP.TXT",
                           "C:DRIVE.TXT", "sub/IN.TXT", "a:b"};
    mkdir((dir + "/sub").c_str(), 0755);
    for (const char* name : names) {
        make({stored(name, "x"), next_member()});
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-R"}, {"sub/"}}) {
            ProcessResult r = run(args);
            EXPECT_EQ(r.exit_code, 1) << name;
            std::string out = after_banner(r.out);
            const std::string next_path = (args.size() == 1 && args[0] == "sub/" ? "sub/" : "") + std::string("NEXT.TXT");
            EXPECT_EQ(out.substr(out.find("\r\n", 2) + 2),
                      "MORVA: Unsafe file name: " + std::string(name) + "\r\n Extracting: " +
                          testing_support::shown_path(next_path) + "\r\n")
                << name;
            EXPECT_EQ(file(next_path), "still here") << name;
            unlink((dir + "/" + next_path).c_str());
        }
        // Test mode writes nothing, so the name is harmless there.
        ProcessResult t = run({"-T"});
        EXPECT_EQ(t.exit_code, 0) << name;
        EXPECT_EQ(after_banner(t.out), title() + ok(name) + ok("NEXT.TXT")) << name;
    }
    EXPECT_EQ(entries(root), std::vector<std::string>{}) << "nothing written next to the work directory";
    EXPECT_EQ(entries(dir), std::vector<std::string>{"sub"});
    EXPECT_EQ(entries(dir + "/sub"), std::vector<std::string>{});
    EXPECT_FALSE(exists("/ABS.TXT"));
}

// ---------------------------------------------------------------- squeeze

// Squeezed member data: node count, nodes (two children each), code bytes.
Bytes squeezed(const std::vector<std::pair<int16_t, int16_t>>& nodes, const Bytes& codes, int count = -1) {
    uint16_t n = static_cast<uint16_t>(count < 0 ? nodes.size() : count);
    Bytes data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    for (auto [zero, one] : nodes)
        for (int16_t child : {zero, one}) {
            data.push_back(static_cast<uint8_t>(child));
            data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(child) >> 8));
        }
    data.insert(data.end(), codes.begin(), codes.end());
    return data;
}
constexpr int16_t leaf(int symbol) { return static_cast<int16_t>(~symbol); }

// Bits, first bit first, packed from bit 0 of each byte.
Bytes pack_bits(const std::string& bits) {
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return out;
}

TEST_F(Catalogue, DamagedSqueezeTrees) {
    const Bytes a = text_bytes("A");
    // 256 nodes in a chain: node i has the byte i on its 0 side and node i+1
    // on its 1 side; the last node's 1 side is the end. Byte i's code is i
    // ones and a zero, so bytes above 8 take the long-code walk.
    std::vector<std::pair<int16_t, int16_t>> chain;
    for (int i = 0; i < 256; i++) chain.push_back({leaf(i), i == 255 ? leaf(256) : static_cast<int16_t>(i + 1)});
    const Bytes chain_content = {0x00, 0x05, 0xFE, 0x41};
    std::string chain_bits;
    for (uint8_t b : chain_content) chain_bits += std::string(b, '1') + "0";
    chain_bits += std::string(256, '1');

    struct TreeCase {
        const char* why;
        Bytes data;
        Bytes content;
        std::string verdict;  // for the member SQ.BIN
    };
    const TreeCase cases[] = {
        {"N = 256 is accepted; long codes decode", squeezed(chain, pack_bits(chain_bits)), chain_content, ok("SQ.BIN")},
        {"a child at or above N", squeezed({{5, leaf('A')}}, {0x00, 0x00}), a, crc_fails("SQ.BIN")},
        {"a child far outside the tree", squeezed({{leaf('A'), 30000}}, {0xFF, 0xFF}), a, crc_fails("SQ.BIN")},
        {"a leaf above the end symbol", squeezed({{leaf(700), leaf('A')}}, {0x00}), a, crc_fails("SQ.BIN")},
        {"a cycle without leaves", squeezed({{1, 1}, {0, 0}}, Bytes(10, 0x55)), a, crc_fails("SQ.BIN")},
        {"a node that is its own child", squeezed({{0, 0}}, Bytes(40, 0xAA)), a, crc_fails("SQ.BIN")},
        {"no end code in the data", squeezed({{leaf('A'), leaf('B')}}, {0x00}), a, crc_fails("SQ.BIN")},
        {"N = 257", squeezed(chain, {0x00}, 257), a, bad_tree("SQ.BIN")},
        {"N = 65535", squeezed({}, {0x00}, 65535), a, bad_tree("SQ.BIN")},
        {"a tree longer than the member", squeezed({}, {}, 200), a, crc_fails("SQ.BIN")},
    };
    // A tree that runs past its member reads on into the members after it;
    // those must still be found, so the filler gives it room.
    const ArchiveMember filler = stored("FILL.TXT", std::string(1000, 'f'));
    for (const TreeCase& c : cases) {
        make({raw_member("SQ.BIN", 4, c.data, c.content), next_member(), filler});
        ProcessResult t = run({"-T"});
        const bool good = c.verdict == ok("SQ.BIN");
        EXPECT_EQ(t.exit_code, good ? 0 : 1) << c.why;
        EXPECT_EQ(after_banner(t.out), title() + c.verdict + ok("NEXT.TXT") + ok("FILL.TXT")) << c.why;
        // Extracting: an abandoned member leaves no file; the next is written.
        ProcessResult x = run({"-R"});
        EXPECT_EQ(x.exit_code, good ? 0 : 1) << c.why;
        EXPECT_EQ(exists(dir + "/SQ.BIN"), c.verdict != bad_tree("SQ.BIN")) << c.why;
        EXPECT_EQ(file("NEXT.TXT"), "still here") << c.why;
        unlink((dir + "/SQ.BIN").c_str());
        unlink((dir + "/NEXT.TXT").c_str());
        unlink((dir + "/FILL.TXT").c_str());
    }
    // A tree that runs past the end of the file is an archive error.
    make(cat({arcwrite::header_bytes(raw_member("SQ.BIN", 4, squeezed({}, {}, 200), a)), squeezed({}, {}, 200)}));
    ProcessResult r = run({"-T"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(after_banner(r.out), title() + testing("SQ.BIN") + archive_error());
}

// ---------------------------------------------------------------- LZW

// Codes packed as the LZW decoder reads them: least significant bit first,
// in groups of 'width' bytes, eight codes to a group. A clear code ends its
// group; widths follow next_code as a well-formed stream's would.
Bytes pack_codes(const std::vector<unsigned>& codes, bool crunched) {
    Bytes out;
    if (crunched) out.push_back(0x0C);
    unsigned width = 9, next_code = 257;
    unsigned max_width = crunched ? 12 : 13;
    std::vector<unsigned> group;
    // A group the decoder leaves early still takes its full width in bytes;
    // only the last one may be short.
    auto flush = [&](bool last) {
        Bytes bytes(width, 0);
        size_t bits = 0;
        for (unsigned c : group) {
            for (unsigned i = 0; i < width; i++, bits++)
                if (c >> i & 1) bytes[bits / 8] |= static_cast<uint8_t>(1 << (bits % 8));
        }
        if (last) bytes.resize((bits + 7) / 8);
        out.insert(out.end(), bytes.begin(), bytes.end());
        group.clear();
    };
    for (size_t i = 0; i < codes.size(); i++) {
        group.push_back(codes[i]);
        if (codes[i] == 256 && i > 0) {
            flush(false);
            width = 9;
            next_code = 256;
            continue;
        }
        if (i > 0 && next_code < (1u << max_width)) next_code++;
        unsigned limit = width == max_width ? 1u << width : (1u << width) - 1;
        if (next_code > limit) {
            flush(false);
            width++;
        } else if (group.size() == 8) {
            flush(false);
        }
    }
    if (!group.empty()) flush(true);
    return out;
}

TEST_F(Catalogue, DamagedLzwStreams) {
    struct LzwCase {
        const char* why;
        std::vector<unsigned> codes;
        std::string squashed;  // the output the stream defines for method 9
        std::string crunched;  // and for method 8
    };
    // A cycle: code 259 (above next_code) defines 258 = "BB" and becomes the
    // previous code, so 258 then defines 259 on itself. Decoding 259 walks
    // the cycle up to the step bound; the string is the low 8 bits of the
    // code reached and the bytes collected.
    const std::string cycle_prefix = "ABBBBB";
    const LzwCase cases[] = {
        {"a code above next_code is taken as next_code", {'A', 300}, "AAA", "AAA"},
        {"a non-literal after a clear", {'A', 256, 258, 'C'}, "AAAC", "AAAC"},
        {"a first code of 256 or more writes its low byte", {300, 301, 'A'}, ",A", ",A"},
        {"a cyclic table stops at the step bound", {'A', 'B', 259, 258, 259},
         cycle_prefix + "\x03" + std::string(8190, 'B'), cycle_prefix + "\x03" + std::string(4094, 'B')},
        {"a clear code first", {256, 'A', 'B'}, std::string(1, '\0') + "AB", std::string(1, '\0') + "AB"},
    };
    for (const LzwCase& c : cases) {
        for (bool crunched : {false, true}) {
            const std::string& expected = crunched ? c.crunched : c.squashed;
            make({raw_member("LZ.BIN", crunched ? 8 : 9, pack_codes(c.codes, crunched), text_bytes(expected)), next_member()});
            ProcessResult r = run({"-T"});
            EXPECT_EQ(r.exit_code, 0) << c.why << (crunched ? " (crunched)" : " (squashed)");
            EXPECT_EQ(after_banner(r.out), title() + ok("LZ.BIN") + ok("NEXT.TXT"))
                << c.why << (crunched ? " (crunched)" : " (squashed)");
        }
    }
    // Streams too short to hold a code: nothing is written.
    for (const Bytes& data : {Bytes{0x0C}, Bytes{0x0C, 0x41}}) {
        make({raw_member("LZ.BIN", 8, data, {}), next_member()});
        ProcessResult r = run({"-T"});
        EXPECT_EQ(after_banner(r.out), title() + ok("LZ.BIN") + ok("NEXT.TXT")) << data.size();
    }
    make({raw_member("LZ.BIN", 9, {0x41}, {}), next_member()});
    EXPECT_EQ(after_banner(run({"-T"}).out), title() + ok("LZ.BIN") + ok("NEXT.TXT"));
}

// ---------------------------------------------------------------- passwords

TEST_F(Catalogue, Passwords) {
    const Bytes content = sample_content();
    const std::string password = "Secret";
    auto members = [&](const std::string& pw) {
        std::vector<ArchiveMember> all;
        for (uint8_t method : full_header_methods())
            all.push_back(arcwrite::make_member("M" + std::to_string(method) + ".BIN", content, method, pw));
        return all;
    };
    // What each member reports when unscrambled with the wrong key stream:
    // a squeezed member whose node count comes out above 256 is abandoned.
    auto wrong = [&](const std::vector<ArchiveMember>& all, const std::string& given) {
        std::string tail;
        for (const ArchiveMember& m : all) {
            Bytes data = m.data;
            if (!given.empty()) arcwrite::scramble(data, given);
            const bool tree_too_big = m.method == 4 && (data[0] | data[1] << 8) > 256;
            tail += tree_too_big ? bad_tree(m.name) : crc_fails(m.name);
        }
        return tail;
    };
    std::string all_ok;
    for (const ArchiveMember& m : members(password)) all_ok += ok(m.name);
    const std::string long_password(100, 'p');
    std::vector<ArchiveMember> long_members = members(long_password);
    std::string long_ok;
    for (const ArchiveMember& m : long_members) long_ok += ok(m.name);

    const Case cases[] = {
        {"the right password", arcwrite::archive_bytes(members(password)), {"-TG" + password}, 0, all_ok},
        {"the password in small letters", arcwrite::archive_bytes(members(password)), {"-tgsecret"}, 0, all_ok},
        {"a password of 100 letters", arcwrite::archive_bytes(long_members), {"-TG" + long_password}, 0,
         long_ok},
        {"one character password", arcwrite::archive_bytes(members("k")), {"-TGk"}, 0,
         [&] { std::string s; for (const ArchiveMember& m : members("k")) s += ok(m.name); return s; }()},
        {"a wrong password", arcwrite::archive_bytes(members(password)), {"-TGsecrets"}, 1, [&] {
             // The key streams of SECRET and SECRETS differ from the 7th byte.
             std::vector<ArchiveMember> as_read = members(password);
             for (ArchiveMember& m : as_read) arcwrite::scramble(m.data, "SECRETS");
             std::string s;
             for (const ArchiveMember& m : as_read) {
                 const bool big = m.method == 4 && (m.data[0] | m.data[1] << 8) > 256;
                 s += big ? bad_tree(m.name) : crc_fails(m.name);
             }
             return s;
         }()},
        {"no password for a scrambled archive", arcwrite::archive_bytes(members(password)), {"-T"}, 1,
         wrong(members(password), "")},
        {"a password for a plain archive", arcwrite::archive_bytes(members("")), {"-TG" + password}, 1,
         wrong(members(""), password)},
    };
    for (const Case& c : cases) {
        make(c.archive);
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.why << "\n" << r.err;
        EXPECT_EQ(after_banner(r.out), title() + c.tail) << c.why;
    }
}

// ---------------------------------------------------------------- trailers

TEST_F(Catalogue, CommentTrailersWithBadPointers) {
    const Bytes stub = testing_support::stub_bytes();
    const uint32_t start = static_cast<uint32_t>(stub.size());
    const Bytes archive = arcwrite::archive_bytes({next_member()});
    // A trailer whose pointer is 'v': the comment record it names is at
    // v + start - 32.
    auto with_pointer = [&](uint32_t v) {
        Bytes trailer = arcwrite::comment_trailer("the comment", stub.size() + archive.size(), start);
        for (int i = 0; i < 4; i++) trailer[68 + i] = static_cast<uint8_t>(v >> (8 * i));
        return cat({archive, trailer});
    };
    // What a record at 'at' of the file shows: its text up to a NUL, when
    // the file holds all 36 bytes and byte 35 is zero.
    auto record = [&](const Bytes& tail, uint32_t at) {
        const Bytes file = cat({stub, tail});
        if (at + 36 > file.size() || file[at + 35] != 0) return std::string();
        std::string s;
        for (uint32_t i = at; i < at + 32 && file[i] != 0; i++) s += static_cast<char>(file[i]);
        return " - " + shown(s);
    };
    const uint32_t good = static_cast<uint32_t>(archive.size()) + 32;
    struct TrailerCase {
        const char* why;
        Bytes archive;
        std::string comment;  // as the title line shows it
    };
    const TrailerCase cases[] = {
        {"a valid pointer", with_pointer(good), " - the comment" + std::string(32 - 11, ' ')},
        {"a pointer to the file's first byte", with_pointer(32 - start), record(with_pointer(32 - start), 0)},
        {"a pointer into the stub", with_pointer(32 - start + 100), record(with_pointer(32 - start + 100), 100)},
        {"a pointer past the end", with_pointer(good + 5000), ""},
        {"a pointer 36 bytes short of the end", with_pointer(good + 40), ""},
        {"a pointer before the file's start", with_pointer(31 - start), ""},
        {"a negative position", with_pointer(0x80000000u), ""},
        {"the largest pointer: 33 bytes before the archive", with_pointer(0xFFFFFFFFu),
         record(with_pointer(0xFFFFFFFFu), start - 33)},
    };
    for (const TrailerCase& c : cases) {
        make(c.archive);
        ProcessResult r = run({"-T"});
        EXPECT_EQ(r.exit_code, 0) << c.why;
        EXPECT_EQ(after_banner(r.out), title("Searching: ", c.comment) + ok("NEXT.TXT")) << c.why;
    }
}

}  // namespace
