// Crunched and squashed members end to end: Unix `uncompress` must read
// what the encoders write, and the built stub must test, extract and type
// archives of real files of this machine packed with both methods (all
// members with one password, since the switch applies to the whole run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::Bytes;
using testing_support::run_stub;

namespace {

using testing_support::read_file_bytes;

// system returns 0 only when the shell finds both programs.
bool have_uncompress() { return std::system("command -v uncompress >/dev/null 2>&1 && command -v compress >/dev/null 2>&1") == 0; }

// Sample inputs: real files of several kinds and sizes.
std::vector<std::pair<std::string, Bytes>> samples() {
    // Paths missing on this host, and empty files, are left out, so the set varies by machine. The
    // last, built-in sample is always present.
    std::vector<std::pair<std::string, Bytes>> out;
    for (const char* path : {"/etc/services", "/bin/sh", "/lib/x86_64-linux-gnu/libc.so.6", "/etc/hostname"}) {
        Bytes data = read_file_bytes(path);
        if (!data.empty()) out.emplace_back(path, data);
    }
    out.emplace_back("markers and runs", Bytes{0x90, 0x90, 0x90, 0x41, 0x41, 0x41, 0x41, 0x90, 0x00, 0x05});
    return out;
}

// `uncompress -c` of a .Z file made of the 3-byte header and 'body'.
Bytes uncompress_body(const Bytes& body, int bits, const std::string& dir) {
    // The header is the compress format's magic pair followed by a flags byte. Its 0x80 bit
    // selects block mode and its low bits give the widest code: 13 here for squashed, 12 for
    // crunched.
    std::string path = dir + "/stream.Z";
    Bytes file(body.size() + 3);
    file[0] = 0x1F;
    file[1] = 0x9D;
    file[2] = static_cast<uint8_t>(0x80 | bits);
    std::copy(body.begin(), body.end(), file.begin() + 3);
    arcwrite::write_file(path, file);
    // The shell runs uncompress on the single-quoted path, and its standard output is read in
    // chunks until fread returns 0.
    FILE* p = popen(("uncompress -c < '" + path + "'").c_str(), "r");
    Bytes out;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.insert(out.end(), chunk, chunk + n);
    pclose(p);
    return out;
}

TEST(LzwEncoders, UncompressReadsWhatTheEncodersWrite) {
    ASSERT_TRUE(have_uncompress()) << "Unix compress/uncompress are needed (Debian package ncompress): apt-get install -y ncompress";
    // Only its directory is used, as a place for the .Z file.
    const testing_support::SfxDir scratch;
    const std::string& dir = scratch.dir;
    for (const auto& [name, data] : samples()) {
        Bytes squashed = arcwrite::encode_squashed(data);
        // A squashed body is a plain 13-bit compress stream.
        EXPECT_TRUE(uncompress_body(squashed, 13, dir) == data) << name << " squashed";
        Bytes crunched = arcwrite::encode_crunched(data);
        ASSERT_FALSE(crunched.empty());
        // A crunched stream starts with one byte that must be 0x0C. The rest is a 12-bit compress
        // stream that must decode to the run-length encoding of the input, not to the input
        // itself.
        EXPECT_EQ(crunched[0], 0x0C) << name;
        Bytes body(crunched.begin() + 1, crunched.end());
        EXPECT_TRUE(uncompress_body(body, 12, dir) == arcwrite::rle_encode(data)) << name << " crunched";
    }
}

TEST(LzwStub, TestsExtractsAndTypesCrunchedAndSquashedMembers) {
    const testing_support::SfxDir scratch("lzw.exe");
    const std::string& dir = scratch.dir;
    std::vector<arcwrite::ArchiveMember> members;
    std::vector<std::pair<std::string, Bytes>> contents;
    int index = 0;
    for (const auto& [name, data] : samples()) {
        for (uint8_t method : {morva::METHOD_CRUNCHED, morva::METHOD_SQUASHED}) {
            // Gives names CR0, SQ0, CR1 and so on, unique across all samples.
            std::string member_name = (method == morva::METHOD_CRUNCHED ? "CR" : "SQ") + std::to_string(index);
            members.push_back(arcwrite::make_member(member_name, data, method, "pw"));
            contents.emplace_back(member_name, data);
        }
        index++;
    }
    const Bytes text = read_file_bytes("/etc/services");
    // A text member for the typing step at the end.
    members.push_back(arcwrite::make_member("TEXT.TXT", text, morva::METHOD_SQUASHED, "pw"));
    scratch.make(members);

    // -T with -Gpw tests every member. Each name must appear in the output, and no member may fail
    // its CRC.
    auto tested = scratch.run({"-TGpw"});
    EXPECT_EQ(tested.exit_code, 0) << tested.out;
    for (const auto& [name, data] : contents) EXPECT_NE(tested.out.find(name), std::string::npos) << name;
    EXPECT_EQ(tested.out.find("fails CRC"), std::string::npos) << tested.out;

    auto extracted = scratch.run({"-Gpw"});
    EXPECT_EQ(extracted.exit_code, 0) << extracted.out;
    for (const auto& [name, data] : contents) EXPECT_TRUE(read_file_bytes(dir + "/" + name) == data) << name;
    EXPECT_TRUE(read_file_bytes(dir + "/TEXT.TXT") == text);

    // -C types TEXT.TXT to standard output, which must contain the file's text verbatim.
    auto typed = scratch.run({"-CGpw", "TEXT.TXT"});
    EXPECT_EQ(typed.exit_code, 0);
    EXPECT_NE(typed.out.find(std::string(text.begin(), text.end())), std::string::npos);
}

}  // namespace
