// The LZW decoder of crunched and squashed members.
//
// Members are decoded through decode_member with a sentinel after their
// data, so a decoder that took a byte of what follows would be noticed. The
// expected output comes from a plain reference decoder in this file: it
// reads codes group by group and walks prefix/suffix tables one step at a
// time, with none of the decoder's shortcuts. Streams come from Unix
// `compress` run on files of this machine, from the archive writer's
// encoders, from random code sequences and from hand-made code lists.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "arcwrite/lzw_encode.h"
#include "base/run_state.h"
#include "decode/dispatch.h"
#include "decode/output_stage.h"
#include "driver/member.h"
#include "driver/output_target.h"
#include "support/bytes.h"
#include "support/fake_dos.h"

using namespace morva;
using arcwrite::LzwStreamWriter;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

using testing_support::read_file_bytes;

using testing_support::text_bytes;

const Bytes SENTINEL = {morva::HEADER_MARK, morva::METHOD_SQUASHED, 'N', 'E', 'X', 'T'};


// ---- The reference: codes by groups, tables walked step by step.

struct Reference {
    Bytes lzw;      // decoded bytes before the run-length stage
    Bytes output;   // after it (crunched) or the same (squashed)
    int clears = 0;
    unsigned widest = 9;
    bool table_filled = false;
    size_t longest = 0;    // the longest string decoded
    int beyond_next = 0;   // codes above next_code (damaged data)
};

// The reference's tables, for a caller that wants them to carry over from
// one member to the next as the decoder's do.
struct ReferenceTables {
    std::vector<unsigned> prefix = std::vector<unsigned>(8192, 0);
    std::vector<uint8_t> suffix = std::vector<uint8_t>(8192, 0);
};

Reference reference_decode(const Bytes& data, bool crunched, ReferenceTables* kept = nullptr) {
    Reference r;
    const unsigned max_width = crunched ? 12 : 13;
    const unsigned table_size = 1u << max_width;
    const unsigned step_limit = table_size - 2;
    ReferenceTables fresh;
    ReferenceTables& tables = kept ? *kept : fresh;
    std::vector<unsigned>& prefix = tables.prefix;
    std::vector<uint8_t>& suffix = tables.suffix;
    size_t pos = crunched ? 1 : 0;
    unsigned width = 9, max_code = 511, next_code = 257;
    std::vector<uint8_t> group;
    int bit_pos = 0, group_limit = 0;

    auto read_group = [&]() {
        group.assign(16, 0);
        size_t k = 0;
        while (k < width && pos < data.size()) group[k++] = data[pos++];
        if (8 * k < width) return false;  // no whole code, and nothing after it
        bit_pos = 0;
        group_limit = 8 * static_cast<int>(k) - static_cast<int>(width) + 1;
        return true;
    };
    auto fetch = [&](unsigned& code) {
        if (next_code > max_code) {
            width++;
            max_code = width == max_width ? 1u << width : (1u << width) - 1;
            group_limit = 0;
        }
        if (bit_pos >= group_limit && !read_group()) return false;
        code = 0;
        for (unsigned i = 0; i < width; i++) {
            int bit = bit_pos + static_cast<int>(i);
            code |= ((group[bit / 8] >> (bit % 8)) & 1u) << i;
        }
        bit_pos += static_cast<int>(width);
        r.widest = std::max(r.widest, width);
        return true;
    };
    auto string_of = [&](unsigned code) {
        Bytes reversed;
        unsigned steps = 0;
        while (code >= 256 && steps < step_limit) {
            reversed.push_back(suffix[code]);
            code = prefix[code];
            steps++;
        }
        reversed.push_back(static_cast<uint8_t>(code));
        return Bytes(reversed.rbegin(), reversed.rend());
    };

    unsigned code = 0;
    if (fetch(code)) {
        uint8_t first_byte = static_cast<uint8_t>(code);
        r.lzw.push_back(first_byte);
        unsigned prev_code = code;
        while (fetch(code)) {
            if (code == 256) {
                r.clears++;
                width = 9;
                max_code = 511;
                next_code = 256;
                group_limit = 0;
                continue;
            }
            Bytes s;
            if (code < next_code) {
                s = string_of(code);
            } else {
                if (code > next_code) r.beyond_next++;
                if (prev_code >= next_code) {
                    if (!crunched) prev_code = code;
                    continue;
                }
                s = string_of(prev_code);
                s.push_back(first_byte);
            }
            r.lzw.insert(r.lzw.end(), s.begin(), s.end());
            r.longest = std::max(r.longest, s.size());
            first_byte = s[0];
            if (next_code < table_size) {
                suffix[next_code] = first_byte;
                prefix[next_code] = prev_code;
                next_code++;
                if (next_code == table_size) r.table_filled = true;
            }
            prev_code = code;
        }
    }
    if (!crunched) {
        r.output = r.lzw;
    } else {
        bool pending = false;
        uint8_t previous = 0;  // a run's start repeats the last byte flushed, 0 in a fresh run
        for (uint8_t b : r.lzw) {
            if (pending) {
                pending = false;
                if (b == 0) r.output.push_back(0x90);
                for (int i = 1; i < b; i++) r.output.push_back(r.output.empty() ? previous : r.output.back());
            } else if (b == 0x90) {
                pending = true;
            } else {
                r.output.push_back(b);
            }
        }
    }
    return r;
}

// ---- Decoding through the stub's decode_member.

struct Decoded {
    Bytes output;
    Bytes following;
    std::string console;
};

Decoded stub_decode(FakeDos& fake, const Bytes& member, bool crunched, size_t offset = 0,
                    const std::string& password = "", uint16_t crc = 0) {
    testing_support::reset_run(fake);
    Bytes file(offset, 0x55);
    Bytes stored = member;
    if (!password.empty()) arcwrite::scramble(stored, password);
    file.insert(file.end(), stored.begin(), stored.end());
    file.insert(file.end(), SENTINEL.begin(), SENTINEL.end());
    testing_support::load_archive(fake, file);
    for (size_t i = 0; i < offset; i++) next_archive_byte(byte_source);

    member_header = MemberHeader{};
    member_header.method = crunched ? 8 : 9;
    std::strcpy(member_header.name, "LZW.DAT");
    member_header.compressed_size = static_cast<uint32_t>(member.size());
    member_header.original_size = UINT32_MAX;  // no bound: these cases are about the codes
    member_header.crc = crc;
    archive_cursor = static_cast<uint32_t>(offset + member.size());
    testing_support::use_password(password);
    run.run_mode = RunMode::EXTRACT;
    Handle h = -1;
    fake.files.erase("OUT");  // made afresh for each case
    EXPECT_EQ(fake.create_file("OUT", false, h), 0);
    std::strcpy(output_target.output_path, "OUT");
    output_target.output_handle = h;

    Decoded d;
    fake.run_guarded([] { return decode_and_report() ? 1 : 0; });
    d.output = fake.files["OUT"];
    d.console = fake.console;
    for (int b; (b = next_archive_byte(byte_source)) != END_OF_DATA;) d.following.push_back(static_cast<uint8_t>(b));
    return d;
}

// A member made of a code list: the leading byte for crunched members, then
// the codes as the decoder reads them.
Bytes member_of(const std::vector<unsigned>& codes, bool crunched) {
    LzwStreamWriter w(crunched ? 12 : 13);
    for (unsigned c : codes) w.code(c);
    Bytes body = w.finish();
    Bytes member;
    if (crunched) member.push_back(12);
    member.insert(member.end(), body.begin(), body.end());
    return member;
}

class LzwDecode : public ::testing::Test {
protected:
    FakeDos fake;

    // Decodes 'member' and holds the result against the reference.
    void expect_like_reference(const Bytes& member, bool crunched, const std::string& why,
                               size_t offset = 0, const std::string& password = "") {
        Reference ref = reference_decode(member, crunched);
        Decoded d = stub_decode(fake, member, crunched, offset, password);
        EXPECT_EQ(d.output.size(), ref.output.size()) << why;
        EXPECT_TRUE(d.output == ref.output) << why;
        EXPECT_EQ(d.following, SENTINEL) << why;
    }
};

// ---- Unix compress as an independent encoder.

bool have_compress() { return std::system("command -v compress >/dev/null 2>&1") == 0; }

// The body of `compress -b<bits>` applied to 'data' (its 3-byte header cut).
Bytes compress_body(const Bytes& data, int bits) {
    char in_name[] = "/tmp/morva-lzw-in-XXXXXX";
    int fd = mkstemp(in_name);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    std::string command = "compress -b" + std::to_string(bits) + " -c < " + in_name;
    FILE* p = popen(command.c_str(), "r");
    Bytes out;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.insert(out.end(), chunk, chunk + n);
    pclose(p);
    std::remove(in_name);
    EXPECT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[1], 0x9D);
    EXPECT_EQ(out[2], 0x80 | bits) << "block mode with " << bits << " bits";
    return Bytes(out.begin() + 3, out.end());
}

Bytes gunzip_file(const std::string& path) {
    FILE* p = popen(("gzip -dc '" + path + "' 2>/dev/null").c_str(), "r");
    Bytes out;
    uint8_t chunk[65536];
    size_t n;
    while (p && (n = fread(chunk, 1, sizeof chunk, p)) > 0) out.insert(out.end(), chunk, chunk + n);
    if (p) pclose(p);
    return out;
}

// Real files of this machine, a few bytes to several MB: text, binaries,
// and a text-then-binary mix whose falling ratio makes compress clear.
std::vector<std::pair<std::string, Bytes>> machine_samples() {
    std::vector<std::pair<std::string, Bytes>> samples;
    auto add = [&](const std::string& name, Bytes data) {
        if (!data.empty()) samples.emplace_back(name, std::move(data));
    };
    Bytes services = read_file_bytes("/etc/services");
    add("first bytes of /etc/services", Bytes(services.begin(), services.begin() + std::min<size_t>(5, services.size())));
    add("/etc/services", services);
    add("/bin/sh", read_file_bytes("/bin/sh"));
    add("man page of ls", gunzip_file("/usr/share/man/man1/ls.1.gz"));
    Bytes libc = read_file_bytes("/lib/x86_64-linux-gnu/libc.so.6");
    add("libc", libc);
    Bytes mix;
    for (const char* page : {"bash.1.gz", "gcc.1.gz", "perl.1.gz", "ls.1.gz", "cp.1.gz"}) {
        Bytes t = gunzip_file(std::string("/usr/share/man/man1/") + page);
        mix.insert(mix.end(), t.begin(), t.end());
    }
    mix.insert(mix.end(), libc.begin(), libc.end());
    mix.insert(mix.end(), services.begin(), services.end());
    add("man pages, then libc, then text again", mix);
    return samples;
}

TEST_F(LzwDecode, StreamsMadeByCompressFromFilesOfThisMachine) {
    ASSERT_TRUE(have_compress()) << "Unix compress is needed (Debian package ncompress): apt-get install -y ncompress";
    auto samples = machine_samples();
    ASSERT_GE(samples.size(), 4u) << "too few sample files found on this machine";
    bool saw_clear = false, saw_full[2] = {false, false};
    for (const auto& [name, data] : samples) {
        for (bool crunched : {false, true}) {
            Bytes plain = crunched ? arcwrite::rle_encode(data) : data;
            Bytes member = compress_body(plain, crunched ? 12 : 13);
            if (crunched) member.insert(member.begin(), 12);
            Reference ref = reference_decode(member, crunched);
            saw_clear |= ref.clears > 0;
            saw_full[crunched] |= ref.table_filled;
            Decoded d = stub_decode(fake, member, crunched, 0, "", arcwrite::crc16(data));
            EXPECT_TRUE(d.output == data) << name << (crunched ? " crunched" : " squashed");
            EXPECT_EQ(d.console.find("fails CRC"), std::string::npos) << name;
            EXPECT_EQ(d.following, SENTINEL) << name;
        }
    }
    EXPECT_TRUE(saw_clear) << "no sample made compress send a clear code";
    EXPECT_TRUE(saw_full[0] && saw_full[1]) << "no sample filled the table";
}

TEST_F(LzwDecode, EncodersRoundTripAndMatchTheReference) {
    std::mt19937 rng(8);
    std::vector<std::pair<std::string, Bytes>> inputs = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"markers and runs", text_bytes("\x90\x90\x90 aaaaaaaaaaaaaaaaaaaaa \x90 b")},
        {"/etc/services", read_file_bytes("/etc/services")},
    };
    Bytes noise(200000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng() % 7 == 0 ? 0x90 : rng() % 5);
    inputs.emplace_back("small alphabet with markers", noise);
    Bytes run(70000, 'z');
    inputs.emplace_back("one long run", run);
    for (const auto& [name, data] : inputs) {
        Bytes squashed = arcwrite::encode_squashed(data);
        Bytes crunched = arcwrite::encode_crunched(data);
        EXPECT_TRUE(stub_decode(fake, squashed, false).output == data) << name << " squashed";
        EXPECT_TRUE(stub_decode(fake, crunched, true).output == data) << name << " crunched";
        EXPECT_TRUE(reference_decode(squashed, false).output == data) << name << " squashed, reference";
        EXPECT_TRUE(reference_decode(crunched, true).output == data) << name << " crunched, reference";
    }
}

// Well-formed random code sequences: every code is a byte, a defined entry
// or next_code itself, with clears now and then; long enough to step
// through every width and fill the table.
TEST_F(LzwDecode, RandomWellFormedSequencesMatchTheReference) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 12; round++) {
        const bool crunched = round % 2 == 1;
        LzwStreamWriter w(crunched ? 12 : 13);
        const unsigned alphabet = round < 4 ? 3 : 256;
        w.code(round < 4 ? 0x90 - 1 + rng() % 3 : rng() % 256);
        const int count = 3000 + static_cast<int>(rng() % 12000);
        for (int i = 0; i < count; i++) {
            unsigned next = w.next_code();
            unsigned roll = rng() % 1000;
            if (roll == 0) {
                w.clear();
                w.code(rng() % 256);
            } else if (roll < 300) {
                w.code(alphabet == 3 ? 0x8F + rng() % 3 : rng() % 256);
            } else if (roll < 400 && next <= (crunched ? 4095u : 8191u)) {
                w.code(next);
            } else if (next > 257) {
                w.code(257 + rng() % (next - 257));
            } else {
                w.code(rng() % 256);
            }
        }
        Bytes member = w.finish();
        if (crunched) member.insert(member.begin(), 12);
        expect_like_reference(member, crunched, "round " + std::to_string(round));
    }
}

// Hand-made code lists with their outputs worked out by hand.
TEST_F(LzwDecode, HandMadeCodeLists) {
    struct Case {
        const char* why;
        bool crunched;
        std::vector<unsigned> codes;
        Bytes expected;
    };
    const Case cases[] = {
        {"the classic: a code equal to next_code repeats the last string and its first byte", false,
         {'A', 'B', 257, 259}, text_bytes("ABABABA")},
        {"the first code defines nothing; the second defines 257", false, {'A', 'B', 257}, text_bytes("ABAB")},
        {"crunched: marker and 0 is one 0x90", true, {0x90, 0x00}, {0x90}},
        {"crunched: x, marker, 5 is five x", true, {'x', 0x90, 5}, text_bytes("xxxxx")},
        {"crunched: a marker ending one string takes its count from the next", true,
         {'q', 0x90, 0, 257, 3}, text_bytes("q\x90qqq")},
        {"squashed: 0x90 passes unchanged", false, {0x90, 0x05, 257}, {0x90, 0x05, 0x90, 0x05}},
        {"a clear: the literal after it defines 256, so 257 is next again", false,
         {'A', 'B', 256, 'C', 'D', 257}, text_bytes("ABCDCD")},
        {"damaged: a first code of 256 or more is its low 8 bits", false, {0x141, 'B'}, text_bytes("AB")},
        {"damaged: a code above next_code is taken as next_code", false, {'A', 300, 'B'}, text_bytes("AAAB")},
        {"damaged: prev_code at or above next_code writes nothing", true, {300, 258, 'B'},
         text_bytes(",B")},
    };
    for (const Case& c : cases) {
        Bytes member = member_of(c.codes, c.crunched);
        Decoded d = stub_decode(fake, member, c.crunched);
        EXPECT_EQ(d.output, c.expected) << c.why;
        EXPECT_EQ(reference_decode(member, c.crunched).output, c.expected) << c.why << " (reference)";
        EXPECT_EQ(d.following, SENTINEL) << c.why;
    }
}

// Raw LZW of chosen bytes, so the run-length stage of crunched members sees
// whatever these bytes are: markers at every place in strings short and
// long, counts of 0, 1, 2 and 255, a marker as the member's last byte, and
// runs that reach past the flush limit. Squashed members take the same
// streams at 13 bits. The decoder writes short strings in one word, long
// ones a word at a time from their end, so strings of many lengths and of
// distinct bytes must come out right, also across flushes.
TEST_F(LzwDecode, ChosenBytesThroughShortAndLongStrings) {
    std::mt19937 rng(99);
    auto small_alphabet = [&](size_t n, bool end_with_marker) {
        // Mostly a, with markers and counts between: strings of a grow long.
        const uint8_t alphabet[] = {0x90, 0x00, 0x01, 0x02, 0xFF, 'a', 'b', 0x90};
        Bytes d(n);
        for (auto& b : d) b = rng() % 3 ? 'a' : alphabet[rng() % 8];
        if (end_with_marker) d.back() = 0x90;
        return d;
    };
    // A block of distinct bytes (some of them markers and counts) repeated:
    // LZW builds ever longer strings of it.
    auto repeated_block = [&](size_t block, size_t copies) {
        Bytes pattern(block);
        for (size_t i = 0; i < block; i++) pattern[i] = static_cast<uint8_t>(i % 11 == 3 ? 0x90 : 0x20 + i * 7);
        Bytes d;
        for (size_t c = 0; c < copies; c++) d.insert(d.end(), pattern.begin(), pattern.end());
        return d;
    };
    struct Case {
        const char* why;
        Bytes data;
        size_t longest_at_least;
    };
    const Case cases[] = {
        {"small alphabet with markers and counts, ending in a marker", small_alphabet(120000, true), 6},
        {"small alphabet, no marker at the end", small_alphabet(50000, false), 6},
        {"a 97-byte block repeated: long strings of distinct bytes", repeated_block(97, 2000), 30},
        {"a 13-byte block repeated", repeated_block(13, 3000), 30},
        {"runs of 255 and 2 after a byte", [] {
             Bytes d;
             for (int i = 0; i < 3000; i++) {
                 const uint8_t run[] = {static_cast<uint8_t>('c' + i % 3), 0x90, static_cast<uint8_t>(i % 4 ? 0xFF : 2)};
                 d.insert(d.end(), run, run + 3);
             }
             return d;
         }(), 7},
    };
    for (const Case& c : cases) {
        for (bool crunched : {false, true}) {
            Bytes member = arcwrite::lzw_encode(c.data, crunched ? 12 : 13);
            if (crunched) member.insert(member.begin(), 12);
            Reference ref = reference_decode(member, crunched);
            ASSERT_TRUE(ref.lzw == c.data) << c.why << ": the reference must undo the encoder";
            EXPECT_GE(ref.longest, c.longest_at_least) << c.why;
            expect_like_reference(member, crunched, std::string(c.why) + (crunched ? ", crunched" : ", squashed"));
        }
    }
}

// Each entry keeps the last 8 bytes of its string in a word made from its
// prefix's word, and strings up to 8 bytes are written from that word
// alone. Codes equal to next_code make strings one byte longer each round
// across that length, which are then taken again as older codes, newest
// first; after a clear the same codes are built anew from other bytes, so
// a word carried over from before the clear would show. The last case
// makes such strings in the last entries of a table that fills up.
TEST_F(LzwDecode, StringsAcrossTheLengthOfAWord) {
    struct Codes {
        std::vector<unsigned> list;
        unsigned next = 257;
        bool first = true;
        void add(unsigned c) {
            list.push_back(c);
            if (c == 256) {
                next = 256;
            } else if (!first && next < 8192) {
                next++;
            }
            first = false;
        }
        // Literals, then 'rounds' codes equal to next_code, then those again.
        void chain(const std::vector<unsigned>& start, int rounds) {
            for (unsigned b : start) add(b);
            const unsigned from = next;
            for (int i = 0; i < rounds; i++) add(next);
            for (unsigned c = next - 1; c >= from; c--) add(c);
        }
    };
    struct Case {
        const char* why;
        std::vector<unsigned> start;
    };
    const Case cases[] = {
        {"one byte", {'a'}},
        {"two bytes and their entry", {'a', 'b', 257}},
        {"a byte and a marker and their entry", {'x', 0x90, 257}},
    };
    for (bool crunched : {false, true}) {
        for (const Case& c : cases) {
            Codes k;
            k.chain(c.start, 20);
            k.add(256);
            std::vector<unsigned> other = c.start;
            other[0] = 'q';
            k.chain(other, 20);
            Bytes member = member_of(k.list, crunched);
            EXPECT_GE(reference_decode(member, crunched).longest, 21u) << c.why;
            expect_like_reference(member, crunched, std::string(c.why) + (crunched ? ", crunched" : ", squashed"));
        }
        const unsigned table_size = crunched ? 4096 : 8192;
        Codes k;
        for (unsigned i = 0; k.next < table_size - 14; i++) k.add('a' + i % 2);
        k.chain({'c'}, 13);
        k.add('d');
        Bytes member = member_of(k.list, crunched);
        Reference ref = reference_decode(member, crunched);
        EXPECT_TRUE(ref.table_filled);
        EXPECT_EQ(ref.longest, 14u);
        expect_like_reference(member, crunched, crunched ? "a full table, crunched" : "a full table, squashed");
    }
}

// Damaged code sequences: first codes of 256 and more, codes above
// next_code, clears followed by a code that is not a byte. The decoder
// drops its fast paths for such tables; the output must still be the
// reference's, byte for byte. Damaged data read entries the member never
// defined, whose content is whatever an earlier member left: a priming
// member defines every entry (256 included, after a clear) first, in the
// decoder and in the reference alike.
TEST_F(LzwDecode, DamagedCodeSequencesMatchTheReference) {
    std::mt19937 rng(4321);
    int beyond = 0;
    for (int round = 0; round < 40; round++) {
        const bool crunched = round % 2 == 1;
        const unsigned table_size = crunched ? 4096 : 8192;
        ReferenceTables tables;
        {
            LzwStreamWriter p(crunched ? 12 : 13);
            for (int pass = 0; pass < 2; pass++) {
                if (pass == 1) p.clear();
                p.code(rng() % 256);
                while (p.next_code() < table_size) {
                    unsigned next = p.next_code();
                    p.code(rng() % 3 == 0 || next == 257 ? rng() % 256 : 257 + rng() % (next - 257));
                }
            }
            Bytes priming = p.finish();
            if (crunched) priming.insert(priming.begin(), 12);
            Reference ref = reference_decode(priming, crunched, &tables);
            ASSERT_TRUE(ref.table_filled);
            ASSERT_TRUE(stub_decode(fake, priming, crunched).output == ref.output) << "priming " << round;
        }
        LzwStreamWriter w(crunched ? 12 : 13);
        w.code(round % 4 < 2 ? 256 + rng() % 256 : rng() % 256);
        const int count = 2000 + static_cast<int>(rng() % 8000);
        for (int i = 0; i < count; i++) {
            const unsigned next = w.next_code();
            const unsigned top = (1u << w.width()) - 1;
            const unsigned roll = rng() % 1000;
            if (roll < 4) {
                w.clear();
                // Half the time the code after the clear is not a byte.
                w.code(rng() % 2 ? 257 + rng() % 100 : rng() % 256);
            } else if (roll < 30 && next < top) {
                unsigned c = next + 1 + rng() % (top - next);
                w.code(c == 256 ? 257 : c);
            } else if (roll < 300) {
                w.code(rng() % 256);
            } else if (roll < 400 && next < table_size) {
                w.code(next);
            } else if (next > 257) {
                w.code(257 + rng() % (next - 257));
            } else {
                w.code(rng() % 256);
            }
        }
        Bytes member = w.finish();
        if (crunched) member.insert(member.begin(), 12);
        Reference ref = reference_decode(member, crunched, &tables);
        beyond += ref.beyond_next;
        Decoded d = stub_decode(fake, member, crunched);
        EXPECT_EQ(d.output.size(), ref.output.size()) << "damaged round " << round;
        EXPECT_TRUE(d.output == ref.output) << "damaged round " << round;
        EXPECT_EQ(d.following, SENTINEL) << "damaged round " << round;
    }
    EXPECT_GT(beyond, 0) << "no code above next_code was sent";
}

TEST_F(LzwDecode, CrunchedMemberOfTheLeadingByteAloneIsEmpty) {
    for (uint8_t lead : {0x0C, 0x00, 0xFF}) {
        Decoded d = stub_decode(fake, {lead}, true);
        EXPECT_TRUE(d.output.empty()) << int(lead);
        EXPECT_EQ(d.following, SENTINEL);
    }
}

// An entry whose prefix is itself: the walk stops at its bound. The string
// is the low byte of the code reached and the suffixes collected.
TEST_F(LzwDecode, CyclicTableStopsAtTheStepBound) {
    for (bool crunched : {false, true}) {
        const size_t bound = crunched ? 4094 : 8190;
        // 257 first (byte 0x01, prev 257), 'x' defines 257 = 257 + 'x'.
        Bytes member = member_of({257, 'x', 257, 'y'}, crunched);
        Bytes expected = {0x01, 'x', 0x01};
        expected.insert(expected.end(), bound, 'x');
        expected.push_back('y');
        Decoded d = stub_decode(fake, member, crunched);
        EXPECT_EQ(d.output.size(), expected.size()) << crunched;
        EXPECT_TRUE(d.output == expected) << crunched;
        EXPECT_EQ(d.following, SENTINEL);
    }
}

// The codes left in a group at a width step or after a clear are skipped:
// the same codes padded with 1 bits instead of 0 must decode the same.
TEST_F(LzwDecode, RestOfGroupIsSkippedAtWidthStepsAndClears) {
    for (bool crunched : {false, true}) {
        Bytes streams[2];
        for (bool ones : {false, true}) {
            LzwStreamWriter w(crunched ? 12 : 13);
            w.pad_with_ones(ones);
            w.code('a');
            for (int i = 0; i < 9000; i++) {
                if (i == 700 || i == 6500) {
                    w.clear();
                    w.code('a');
                }
                w.code(i % 5 == 0 && w.next_code() < (crunched ? 4096u : 8192u) ? w.next_code() : 'a' + i % 3);
            }
            streams[ones] = w.finish();
            if (crunched) streams[ones].insert(streams[ones].begin(), 12);
        }
        ASSERT_NE(streams[0], streams[1]) << "no group was padded";
        Reference ref = reference_decode(streams[0], crunched);
        ASSERT_EQ(ref.widest, crunched ? 12u : 13u);
        ASSERT_EQ(ref.clears, 2);
        EXPECT_TRUE(reference_decode(streams[1], crunched).output == ref.output) << crunched;
        Decoded d = stub_decode(fake, streams[1], crunched);
        EXPECT_TRUE(d.output == ref.output) << crunched;
    }
}

// A final group of k bytes yields floor(8k / width) codes.
TEST_F(LzwDecode, ShortFinalGroups) {
    for (bool crunched : {false, true}) {
        for (unsigned target : {9u, 11u, 12u, 13u}) {
            if (crunched && target == 13) continue;
            LzwStreamWriter w(crunched ? 12 : 13);
            w.code('a');
            while (w.width() < target) w.code('b');
            while (w.group_position() != 0) w.code('b');
            ASSERT_EQ(w.width(), target);
            const size_t group_start = w.size() + (crunched ? 1 : 0);
            for (int i = 0; i < 8; i++) w.code('c' + i % 3);
            ASSERT_EQ(w.width(), target);
            Bytes full = w.finish();
            if (crunched) full.insert(full.begin(), 12);
            ASSERT_EQ(full.size(), group_start + target);
            const size_t before = reference_decode(Bytes(full.begin(), full.begin() + static_cast<long>(group_start)), crunched).lzw.size();
            for (unsigned k = 1; k < target; k++) {
                Bytes cut(full.begin(), full.begin() + static_cast<long>(group_start + k));
                Reference ref = reference_decode(cut, crunched);
                // Each literal code of the group adds one byte.
                EXPECT_EQ(ref.lzw.size() - before, 8 * k / target) << "width " << target << ", " << k << " bytes";
                Decoded d = stub_decode(fake, cut, crunched);
                EXPECT_TRUE(d.output == ref.output) << "width " << target << ", " << k << " bytes";
            }
        }
    }
}

// Strings around a flush: a run of one byte coded as strings of length 1,
// 2, 3, ... (string k ends k(k + 1) / 2 bytes into the run), after filler
// bytes that put the end of its string n 'gap' bytes before a flush. Each
// case takes the first flush (a multiple of the block) that string n + 1
// can reach with a length the case allows; the run goes on past it.
TEST_F(LzwDecode, SquashedStringsAroundTheFlushLimit) {
    const unsigned block = static_cast<unsigned>(OUTPUT_CAPACITY);
    const unsigned overflow = static_cast<unsigned>(OUTPUT_OVERFLOW);
    auto run_bytes = [](unsigned strings) { return strings * (strings + 1) / 2; };
    struct Case {
        const char* why;
        unsigned gap;  // from the end of string n to the flush
        unsigned min_length, max_length;  // of string n + 1
    };
    const Case cases[] = {
        {"a string ends exactly at the limit", 0, 2, UINT_MAX},
        {"a string starts a byte below the limit and ends in the overflow room", 1, 2, overflow},
        {"a string fills the limit's last byte and the overflow room exactly", 1, overflow + 1, overflow + 1},
        {"a string starts 11 bytes below the limit and is split around the flush", 11, overflow + 12, UINT_MAX},
    };
    for (const Case& c : cases) {
        unsigned flush = 0, n = 0;
        for (unsigned m = 1; n == 0; m++) {
            flush = m * block;
            unsigned k = 1;
            while (k + 2 <= c.max_length && run_bytes(k + 1) + c.gap <= flush) k++;
            if (k + 1 >= c.min_length) n = k;
        }
        // The filler in few codes, so that the table keeps room for the
        // run: a run of 'f' as strings 1, 2, 3, ..., then single 'g's.
        const unsigned filler = flush - c.gap - run_bytes(n);
        unsigned f_strings = 0;
        while (run_bytes(f_strings + 1) <= filler) f_strings++;
        LzwStreamWriter probe(13);
        std::vector<unsigned> codes;
        auto add = [&](unsigned code) {
            codes.push_back(code);
            probe.code(code);
        };
        auto add_run = [&](unsigned byte, unsigned strings) {
            add(byte);
            for (unsigned k = 2; k <= strings; k++) add(probe.next_code());
        };
        if (f_strings > 0) add_run('f', f_strings);
        for (unsigned i = run_bytes(f_strings); i < filler; i++) add('g');
        add_run('a', n + 4);
        const std::string why = std::string(c.why) + ": string " + std::to_string(n + 1) + " from " +
                                std::to_string(flush - c.gap) + ", the flush at " + std::to_string(flush);
        ASSERT_GT(reference_decode(member_of(codes, false), false).output.size(), flush + overflow) << why;
        expect_like_reference(member_of(codes, false), false, "squashed, " + why);
        expect_like_reference(member_of(codes, true), true, "crunched, " + why);
    }
}

// Members across input buffer refills, with a password, at odd offsets:
// groups straddle the buffer's end and take the byte-at-a-time path.
TEST_F(LzwDecode, MembersAcrossBufferRefillsWithPassword) {
    std::mt19937 rng(5);
    Bytes data(300000);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(rng() % 3 ? 'a' + i % 17 : rng());
    for (bool crunched : {false, true}) {
        Bytes member = crunched ? arcwrite::encode_crunched(data) : arcwrite::encode_squashed(data);
        for (size_t offset : {size_t{0}, size_t{5}, static_cast<size_t>(INPUT_BUFFER_SIZE) - 4}) {
            Decoded d = stub_decode(fake, member, crunched, offset, "Secret", arcwrite::crc16(data));
            EXPECT_TRUE(d.output == data) << crunched << " at " << offset;
            EXPECT_EQ(d.console.find("fails CRC"), std::string::npos);
            EXPECT_EQ(d.following, SENTINEL);
        }
    }
}

// Random bytes as member data: the decoder must end, stay inside the member
// and keep its writes bounded (run under the sanitizers to see the latter).
TEST_F(LzwDecode, RandomDamagedMembersEndInsideTheirData) {
    std::mt19937 rng(77);
    for (int round = 0; round < 60; round++) {
        const bool crunched = round % 2 == 0;
        Bytes member(1 + rng() % 40000);
        for (auto& b : member) b = static_cast<uint8_t>(rng());
        // Some rounds start well-formed and then turn to noise.
        if (round % 3 == 0) {
            Bytes good = crunched ? arcwrite::encode_crunched(Bytes(20000, 'k')) : arcwrite::encode_squashed(Bytes(20000, 'k'));
            member.insert(member.begin(), good.begin(), good.end());
        }
        Decoded d = stub_decode(fake, member, crunched);
        EXPECT_EQ(d.following, SENTINEL) << round;
        // No code yields more than a table's worth of bytes (and a run 254).
        EXPECT_LE(d.output.size(), (member.size() * 8 / 9 + 1) * 8192 * 254) << round;
    }
}

}  // namespace
