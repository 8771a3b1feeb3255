// Squeezed members through the built stub: runs of squeezed members before
// members skipped by a seek, invalid trees in every mode, passwords whose
// tree straddles a buffer refill, and morva-make -m squeeze round trips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::Bytes;
using arcwrite::ArchiveMember;
using testing_support::after_banner;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::run_stub;

namespace {

using testing_support::read_file_bytes;
using testing_support::text_bytes;

// Turns bytes into a std::string byte for byte, so decoded contents compare directly with what
// file() returns.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Real content: the project's own sources and a system binary.
Bytes real_content() {
    Bytes all;
    // The four files are joined in this order and the tests cut fixed offsets from the result, so
    // it must hold at least 71000 bytes for the 1000 + 70000 slice used below.
    for (const char* path : {MORVA_SOURCE_DIR "/src/decode/squeeze.cpp", MORVA_SOURCE_DIR "/src/archive/walk.cpp",
                             MORVA_SOURCE_DIR "/src/decode/output_stage.cpp", "/bin/sh"}) {
        Bytes b = read_file_bytes(path);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// Copies size bytes from offset from; nothing checks bounds, so from + size must stay within b.
Bytes slice(const Bytes& b, size_t from, size_t size) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + size));
}

// gtest builds the fixture anew for each test, so every test gets a fresh SfxDir for sq.sfx and
// rereads real.
struct SqueezeSfx : ::testing::Test, testing_support::SfxDir {
    SqueezeSfx() : SfxDir("sq.sfx") {}
    Bytes real = real_content();
};

ArchiveMember squeezed(const std::string& name, const Bytes& content, const std::string& password = "") {
    return arcwrite::make_member(name, content, morva::METHOD_SQUEEZED, password);
}

// Stored data whose tail is full of 0x1A 0x02: a header scan that starts
// among these bytes reads a bogus method-2 header.
ArchiveMember decoy(const std::string& name, size_t size) {
    Bytes data(size);
    for (size_t i = 0; i < size; i++) data[i] = static_cast<uint8_t>('a' + i % 26);
    // The last 24 bytes alternate by absolute index, even ones 0x1A and odd ones 0x02 (size 40000
    // starts the run at 39976 with 0x1A); size must be at least 24.
    for (size_t i = size - 24; i < size; i++) data[i] = i % 2 ? 0x02 : 0x1A;
    return arcwrite::make_member(name, data, morva::METHOD_STORED);
}

TEST_F(SqueezeSfx, SqueezedRunThenSkipBySeekLandsOnTheNextHeader) {
    // Several squeezed members are decoded; then a large unselected member
    // is passed over by a seek to the walk's cursor, which must be exact.
    std::vector<ArchiveMember> members;
    std::vector<Bytes> contents;
    for (int i = 0; i < 6; i++) {
        // Member i starts 3001 * i bytes in and holds 500 + 2711 * i bytes, so SQ0 has 500 bytes
        // at offset 0 and SQ5 has 14055 bytes at offset 15005; the slices overlap.
        contents.push_back(slice(real, static_cast<size_t>(i) * 3001, 500 + static_cast<size_t>(i) * 2711));
        members.push_back(squeezed("SQ" + std::to_string(i) + ".TXT", contents.back()));
    }
    members.push_back(decoy("SKIP.BIN", 40000));
    members.push_back(squeezed("LAST.TXT", text_bytes("the member after the skipped one\r\n")));
    members.push_back(decoy("SKIP2.BIN", 30000));
    members.push_back(arcwrite::make_member("END.TXT", text_bytes("end\r\n"), morva::METHOD_STORED));
    make(members);

    // SKIP.BIN and SKIP2.BIN match no pattern, so the walk must seek past both to find LAST.TXT
    // and END.TXT.
    ProcessResult t = run({"-T", "SQ*.TXT", "LAST.TXT", "END.TXT"});
    EXPECT_EQ(t.exit_code, 0) << t.out;
    // Each name is padded to 14 characters before Ok: "SQ0.TXT" gets 7 spaces and "LAST.TXT" gets
    // 6.
    std::string expected = "\r\nSearching: " + testing_support::shown_path(sfx) + "\r\n";
    for (int i = 0; i < 6; i++) expected += "Testing: SQ" + std::to_string(i) + ".TXT       Ok\r\n";
    expected += "Testing: LAST.TXT      Ok\r\nTesting: END.TXT       Ok\r\n";
    EXPECT_EQ(after_banner(t.out), expected);

    // The same selection with no mode switch extracts, so every decoded byte reaches disk and can
    // be compared.
    ProcessResult x = run({"SQ*.TXT", "LAST.TXT", "END.TXT"});
    EXPECT_EQ(x.exit_code, 0) << x.out;
    for (int i = 0; i < 6; i++) EXPECT_EQ(file("SQ" + std::to_string(i) + ".TXT"), str(contents[i]));
    EXPECT_EQ(file("LAST.TXT"), "the member after the skipped one\r\n");
    EXPECT_EQ(file("END.TXT"), "end\r\n");
    EXPECT_FALSE(exists("SKIP.BIN"));
}

ArchiveMember invalid_tree(const std::string& name, size_t data_size) {
    Bytes data = {0x01, 0x01};  // 257 nodes
    for (size_t i = 0; i < data_size; i++) data.push_back(static_cast<uint8_t>(i % 2 ? 0x1A : 0x03));
    // Only the header comes from a stored "x"; the method and data are replaced afterwards, so the
    // size and CRC describe "x" and not the tree bytes.
    ArchiveMember m = arcwrite::make_member(name, text_bytes("x"), morva::METHOD_STORED);
    m.method = morva::METHOD_SQUEEZED;
    m.data = data;
    return m;
}

TEST_F(SqueezeSfx, InvalidTreeAbandonsTheMemberAndTheRunGoesOn) {
    // BAD.TXT's 100 data bytes end before the 2 + 4 * 257 = 1030 bytes its tree needs, while
    // BIG.BAD's 50000 bytes hold a whole tree of the same alternating bytes; both are followed by
    // a good member.
    make({invalid_tree("BAD.TXT", 100), squeezed("GOOD.TXT", text_bytes("good\r\n")), invalid_tree("BIG.BAD", 50000),
          squeezed("AFTER.TXT", text_bytes("after\r\n"))});
    const std::string message = "MORVA: BAD.TXT has an invalid decode tree.\r\n";
    const std::string big_message = "MORVA: BIG.BAD has an invalid decode tree.\r\n";
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::vector<std::string> expected_in_output;
    };
    const Case cases[] = {
        {"test mode", {"-T"}, {message, "Testing: GOOD.TXT      Ok\r\n", big_message, "Testing: AFTER.TXT     Ok\r\n"}},
        {"extract mode", {}, {message, "unSqueezing: GOOD.TXT\r\n", big_message, "unSqueezing: AFTER.TXT\r\n"}},
        {"console mode", {"-C"}, {message, "good\r\n", big_message, "after\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        // Each search starts where the last piece ended, so the pieces must appear in this order;
        // a missing piece leaves at unchanged, and the later pieces are still checked.
        size_t at = 0;
        for (const std::string& piece : c.expected_in_output) {
            size_t found = r.out.find(piece, at);
            EXPECT_NE(found, std::string::npos) << "missing in order: " << piece << "\n" << r.out;
            if (found != std::string::npos) at = found + piece.size();
        }
        // An abandoned member gets only the tree message, never a CRC warning as well.
        EXPECT_EQ(r.out.find("fails CRC"), std::string::npos) << r.out;
    }
    // Checked once, after all three modes have run.
    EXPECT_FALSE(exists("BAD.TXT")) << "the abandoned member's file is deleted";
    EXPECT_FALSE(exists("BIG.BAD"));
    EXPECT_EQ(file("GOOD.TXT"), "good\r\n");
    EXPECT_EQ(file("AFTER.TXT"), "after\r\n");
}

TEST_F(SqueezeSfx, PasswordWithTheTreeAcrossARefill) {
    // The stub reads blocks from the archive's start; a stored member
    // in front moves the squeezed member's tree across the first refill.
    Bytes content = slice(real, 1000, 70000);
    Bytes squeezed_data = arcwrite::encode_squeezed(content);
    // The first two data bytes give the node count, little-endian, and each node takes 4 bytes
    // after them.
    size_t tree_size = 2 + 4 * static_cast<size_t>(squeezed_data[0] | squeezed_data[1] << 8);
    const size_t header = 29;
    for (size_t into_tree : {size_t{1}, tree_size / 2, tree_size - 1}) {
        SCOPED_TRACE("refill " + std::to_string(into_tree) + " bytes into the member");
        // FILL.BIN's and DATA.BIN's 29-byte headers plus the filler end INPUT_BUFFER_SIZE -
        // into_tree bytes into the archive, so the first block ends into_tree bytes into
        // DATA.BIN's data; with into_tree 1 the block ends between the two count bytes.
        size_t filler = morva::INPUT_BUFFER_SIZE - 2 * header - into_tree;
        make({arcwrite::make_member("FILL.BIN", Bytes(filler, 'f'), morva::METHOD_STORED, "Key"),
              squeezed("DATA.BIN", content, "Key"), decoy("SKIP.BIN", 20000),
              arcwrite::make_member("Z.TXT", text_bytes("z"), morva::METHOD_STORED, "Key")});
        // The key is given in lower case against members made with Key, and both members must
        // still test Ok.
        ProcessResult ok = run({"-TGkey", "DATA.BIN", "Z.TXT"});
        EXPECT_EQ(ok.exit_code, 0) << ok.out;
        EXPECT_NE(ok.out.find("Testing: DATA.BIN      Ok\r\nTesting: Z.TXT         Ok\r\n"), std::string::npos) << ok.out;
        // A key wrong in its last letter fails DATA.BIN's CRC, yet the walk still has to pass
        // SKIP.BIN and reach Z.TXT.
        ProcessResult wrong = run({"-TGkex", "DATA.BIN", "Z.TXT"});
        EXPECT_EQ(wrong.exit_code, 1);
        EXPECT_NE(wrong.out.find("file DATA.BIN fails CRC check."), std::string::npos) << wrong.out;
        EXPECT_NE(wrong.out.find("Testing: Z.TXT"), std::string::npos) << "the walk goes on after a wrong key";
    }
}

TEST_F(SqueezeSfx, MorvaMakeSqueezeRoundTrips) {
    std::string in = dir + "/in";
    ASSERT_TRUE(std::filesystem::create_directory(in));
    // The inputs cover no bytes, one byte, exactly one input buffer, a single long run and the
    // whole of real.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"EMPTY", {}},
        {"ONE.BIN", {0x90}},
        {"TEXT.TXT", slice(real, 0, 9000)},
        {"EDGE.BIN", slice(real, 5000, morva::INPUT_BUFFER_SIZE)},
        {"RUNS.BIN", Bytes(70000, 0x20)},
        {"REAL.BIN", real},
    };
    // The method switch comes first, then the output file, then each input path as the loop adds
    // it.
    std::vector<std::string> args = {"-m", "squeeze", dir + "/made.sfx"};
    for (const auto& [name, content] : files) {
        arcwrite::write_file(in + "/" + name, content);
        args.push_back(in + "/" + name);
    }
    ProcessResult made = testing_support::run_make(args);
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

    std::string out = dir + "/out/";
    ASSERT_TRUE(std::filesystem::create_directory(out));
    ProcessOptions options;
    options.cwd = dir;
    // The test run and the extract run both use the same made file from dir; the extract run
    // writes into out, whose path is passed as the stub would show it.
    ProcessResult t = run_stub(dir + "/made.sfx", {"-T"}, options);
    EXPECT_EQ(t.exit_code, 0) << t.out;
    ProcessResult x = run_stub(dir + "/made.sfx", {testing_support::shown_path(out)}, options);
    EXPECT_EQ(x.exit_code, 0) << x.out;
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        EXPECT_NE(t.out.find("Testing: " + name), std::string::npos);
        // Each file must come back byte for byte, the empty one included.
        EXPECT_EQ(read_file_bytes(out + name), content);
    }
}

}  // namespace
