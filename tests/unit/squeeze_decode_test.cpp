// The squeeze decoder: hand-made members, random trees against a plain
// bit-by-bit walk, the node-count limits, passwords across buffer refills,
// and round trips through the squeeze encoder.
//
// Every member is decoded through decode_member with a sentinel after its
// data; the byte source must then deliver exactly that sentinel, so the
// decoder took all of the member's data and nothing of what follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/run_state.h"
#include "decode/dispatch.h"
#include "decode/output_stage.h"
#include "decode/squeeze.h"
#include "driver/member.h"
#include "driver/output_target.h"
#include "support/bytes.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

using testing_support::text_bytes;

// What a following header would start with: a mark and a method, so a
// decoder that ate into it would be noticed.
const Bytes SENTINEL = {morva::HEADER_MARK, morva::METHOD_CRUNCHED, 'N', 'E', 'X', 'T'};


// A stored tree: node i is {child for 0, child for 1}; a leaf is ~symbol.
using Nodes = std::vector<std::pair<int, int>>;
constexpr int END = 256;
constexpr int leaf(int symbol) { return ~symbol; }

void put_word(Bytes& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

Bytes tree_bytes(const Nodes& nodes) {
    Bytes out;
    put_word(out, static_cast<int>(nodes.size()));
    for (auto [zero, one] : nodes) {
        put_word(out, zero);
        put_word(out, one);
    }
    return out;
}

// Bits packed bit 0 first, the last byte padded with zeros.
Bytes pack_bits(const std::vector<int>& bits) {
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
        if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return out;
}

// The path to every leaf of a (finite) tree, found from the root.
std::vector<std::vector<int>> leaf_paths(const Nodes& nodes) {
    std::vector<std::vector<int>> paths(257);
    std::vector<std::pair<int, std::vector<int>>> stack{{0, {}}};
    while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        for (int bit = 0; bit < 2; bit++) {
            int child = bit ? nodes[node].second : nodes[node].first;
            std::vector<int> p = path;
            p.push_back(bit);
            if (child < 0) {
                if (paths[~child].empty()) paths[~child] = p;
            } else {
                stack.push_back({child, p});
            }
        }
    }
    return paths;
}

// Member data: the tree, then the codes of 'symbols' (END included where
// the caller wants one).
Bytes squeezed(const Nodes& nodes, const std::vector<int>& symbols) {
    auto paths = leaf_paths(nodes);
    std::vector<int> bits;
    for (int s : symbols) {
        EXPECT_FALSE(paths[s].empty()) << "symbol " << s << " has no leaf";
        bits.insert(bits.end(), paths[s].begin(), paths[s].end());
    }
    Bytes out = tree_bytes(nodes);
    Bytes code = pack_bits(bits);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

// The plain reading of a member: walk from the root bit by bit, a child that
// names no supplied node or a leaf above 256 ending the data like the end
// symbol, a code cut off by the member's end ending it too; then the
// run-length code, with 0 as the byte before the first.
Bytes reference_decode(const Bytes& member) {
    size_t count = member[0] | member[1] << 8;
    std::vector<std::pair<int16_t, int16_t>> nodes(std::max<size_t>(count, 1), {leaf(END), leaf(END)});
    for (size_t i = 0; i < count; i++) {
        size_t at = 2 + 4 * i;
        nodes[i] = {static_cast<int16_t>(member[at] | member[at + 1] << 8),
                    static_cast<int16_t>(member[at + 2] | member[at + 3] << 8)};
    }
    size_t bit_pos = (2 + 4 * count) * 8;
    size_t bit_end = member.size() * 8;
    std::vector<int> symbols;
    for (;;) {
        int node = 0;
        int symbol = -1;
        while (symbol < 0) {
            if (bit_pos >= bit_end) break;
            int bit = (member[bit_pos / 8] >> (bit_pos % 8)) & 1;
            bit_pos++;
            int child = bit ? nodes[node].second : nodes[node].first;
            if (child < 0)
                symbol = std::min(~child, END);
            else if (static_cast<size_t>(child) >= count)
                symbol = END;
            else
                node = child;
        }
        // The end symbol needs no bits: with no nodes it ends at once.
        if (count == 0 || symbol < 0 || symbol == END) break;
        symbols.push_back(symbol);
    }
    Bytes out;
    bool pending = false;
    for (int s : symbols) {
        if (pending) {
            pending = false;
            if (s == 0) {
                out.push_back(0x90);
            } else if (s >= 2) {
                uint8_t v = out.empty() ? 0 : out.back();
                out.insert(out.end(), static_cast<size_t>(s - 1), v);
            }
        } else if (s == 0x90) {
            pending = true;
        } else {
            out.push_back(static_cast<uint8_t>(s));
        }
    }
    return out;
}

struct Decoded {
    int result = -1;
    Bytes output;
    bool output_exists = false;
    Bytes following;  // what the byte source delivers after the member
    std::string console;
    int exit_status = 0;
};

class SqueezeDecode : public ::testing::Test {
protected:
    FakeDos fake;

    // Decodes 'member' (already scrambled when a password is given) placed
    // 'offset' bytes into the archive file and followed by the sentinel.
    Decoded decode(const Bytes& member, size_t offset = 0, const std::string& password = "",
                   uint16_t crc = 0, RunMode mode = RunMode::EXTRACT) {
        testing_support::reset_run(fake);
        Bytes file(offset, 0x55);
        file.insert(file.end(), member.begin(), member.end());
        file.insert(file.end(), SENTINEL.begin(), SENTINEL.end());
        testing_support::load_archive(fake, file);
        for (size_t i = 0; i < offset; i++) next_archive_byte(byte_source);

        member_header = MemberHeader{};
        member_header.method = 4;
        std::strcpy(member_header.name, "SQ.TXT");
        member_header.compressed_size = static_cast<uint32_t>(member.size());
        member_header.original_size = UINT32_MAX;  // no bound: these cases are about the codes
        member_header.crc = crc;
        archive_cursor = static_cast<uint32_t>(offset + member.size());
        testing_support::use_password(password);
        run.run_mode = mode;
        Handle h = STDOUT_HANDLE;
        if (mode == RunMode::EXTRACT) {
            fake.files.erase("OUT");  // made afresh for each case
            EXPECT_EQ(fake.create_file("OUT", false, h), 0);
            std::strcpy(output_target.output_path, "OUT");
        }
        output_target.output_handle = h;

        Decoded d;
        d.result = fake.run_guarded([] { return decode_and_report() ? 1 : 0; });
        d.output_exists = fake.files.count("OUT") != 0;
        if (d.output_exists) d.output = fake.files["OUT"];
        if (mode == RunMode::CONSOLE) d.output = Bytes(fake.console.begin(), fake.console.end());
        d.console = fake.console;
        d.exit_status = run.exit_status;
        for (int b; (b = next_archive_byte(byte_source)) != END_OF_DATA;) d.following.push_back(static_cast<uint8_t>(b));
        return d;
    }
};

// A tree for 'A', 0x90, 0x00, 0x05 and the end: codes 0, 10, 110, 1110, 1111.
const Nodes SMALL_TREE = {{leaf('A'), 1}, {leaf(0x90), 2}, {leaf(0x00), 3}, {leaf(0x05), leaf(END)}};

// Eight levels of 1 bits lead to the end symbol: "1111 1111" is its code.
Nodes eight_ones_to_end() {
    Nodes nodes;
    for (int i = 0; i < 8; i++) nodes.push_back({leaf('B'), i == 7 ? leaf(END) : i + 1});
    return nodes;
}

TEST_F(SqueezeDecode, HandMadeMembers) {
    struct Case {
        const char* why;
        Bytes member;
        Bytes expected;
    };
    Bytes one_node_three_a = {0x01, 0x00, 0xFF, 0xFE, 0xBE, 0xFF, 0x07};
    Bytes no_end_code = {0x01, 0x00, 0xFF, 0xFE, 0xBE, 0xFF, 0xFF, 0xFF};
    Bytes eight_ones = tree_bytes(eight_ones_to_end());
    eight_ones.push_back(0xFF);
    // Six 'A' codes, then the first two bits of the code 1110.
    Bytes cut_off = tree_bytes(SMALL_TREE);
    cut_off.push_back(0xC0);
    const Case cases[] = {
        {"one node: 0-child ends, 1-child is 'A'; 0x07 holds 1,1,1,0", one_node_three_a, text_bytes("AAA")},
        {"no nodes and no code bytes: the preset root ends at once", {0x00, 0x00}, {}},
        {"no nodes: code bytes after the count are passed over", {0x00, 0x00, 0x12, 0x34, 0x1A, 0x02}, {}},
        {"marker then 0 is one literal 0x90", squeezed(SMALL_TREE, {'A', 0x90, 0x00, 'A', END}), {'A', 0x90, 'A'}},
        {"marker then 5 repeats the byte before four more times",
         squeezed(SMALL_TREE, {'A', 0x90, 0x05, END}), text_bytes("AAAAA")},
        {"a literal 0x90 can itself be repeated", squeezed(SMALL_TREE, {0x90, 0x00, 0x90, 0x05, END}),
         {0x90, 0x90, 0x90, 0x90, 0x90}},
        {"an 8-bit end code in the single code byte", eight_ones, {}},
        {"no end code: decoding stops at the member's end", no_end_code, text_bytes("AAAAAAAAAAAAAAAA")},
        {"a code cut off by the member's end is not output", cut_off, text_bytes("AAAAAA")},
        {"a child naming a node not supplied ends like the end symbol",
         {0x01, 0x00, 0x05, 0x00, 0xBE, 0xFF, 0x03}, text_bytes("AA")},
        {"a child naming a node beyond the 256 ends too",
         {0x01, 0x00, 0x00, 0x7F, 0xBE, 0xFF, 0x03}, text_bytes("AA")},
        {"a leaf above the end symbol ends the data",
         {0x01, 0x00, 0x00, 0x80, 0xBE, 0xFF, 0x03}, text_bytes("AA")},
        {"a cyclic tree decodes until the member's bits run out",
         {0x01, 0x00, 0x00, 0x00, 0xBE, 0xFF, 0x04, 0x00, 0x00, 0x00}, text_bytes("A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Decoded d = decode(c.member);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.output, c.expected);
        EXPECT_EQ(d.following, SENTINEL);
        EXPECT_EQ(d.output, reference_decode(c.member)) << "the plain walk reads it alike";
    }
}

TEST_F(SqueezeDecode, CrcVerdictFollowsTheDecodedBytes) {
    Bytes member = {0x01, 0x00, 0xFF, 0xFE, 0xBE, 0xFF, 0x07};
    uint16_t good = arcwrite::crc16(text_bytes("AAA"));
    Decoded ok = decode(member, 0, "", good);
    EXPECT_EQ(ok.exit_status, 0);
    EXPECT_EQ(ok.console.find("fails CRC"), std::string::npos);
    Decoded bad = decode(member, 0, "", static_cast<uint16_t>(good ^ 1));
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_NE(bad.console.find("MORVA:  Warning!  file SQ.TXT fails CRC check.\r\n"), std::string::npos);
}

// A random tree of 'inner' nodes numbered in a random order (root 0), with
// leaves drawn from 'symbols'; 'deep' grows it mostly at its deepest leaf.
Nodes random_tree(std::mt19937& rng, int inner, const std::vector<int>& symbols, bool deep) {
    struct Slot {
        int node, bit, depth;
    };
    std::vector<Slot> open{{0, 0, 1}, {0, 1, 1}};
    std::vector<std::pair<int, int>> links;  // (parent*2+bit, child)
    for (int n = 1; n < inner; n++) {
        size_t pick = rng() % open.size();
        if (deep && rng() % 4 != 0)
            pick = std::max_element(open.begin(), open.end(),
                                    [](const Slot& a, const Slot& b) { return a.depth < b.depth; }) -
                   open.begin();
        Slot s = open[pick];
        open.erase(open.begin() + static_cast<long>(pick));
        links.push_back({s.node * 2 + s.bit, n});
        open.push_back({n, 0, s.depth + 1});
        open.push_back({n, 1, s.depth + 1});
    }
    // Stored numbering: the root stays 0, the rest are shuffled.
    std::vector<int> number(inner);
    for (int i = 0; i < inner; i++) number[i] = i;
    std::shuffle(number.begin() + 1, number.end(), rng);
    Nodes nodes(inner, {0, 0});
    auto set = [&](int node, int bit, int value) {
        (bit ? nodes[number[node]].second : nodes[number[node]].first) = value;
    };
    for (auto [slot, child] : links) set(slot / 2, slot % 2, number[child]);
    for (size_t i = 0; i < open.size(); i++) {
        int symbol = i < symbols.size() ? symbols[i] : symbols[rng() % symbols.size()];
        set(open[i].node, open[i].bit, leaf(symbol));
    }
    return nodes;
}

TEST_F(SqueezeDecode, RandomTreesAgreeWithThePlainWalk) {
    std::mt19937 rng(20240611);
    std::vector<int> all(257);
    for (int s = 0; s < 257; s++) all[s] = s;
    for (int round = 0; round < 300; round++) {
        int inner = 1 + static_cast<int>(rng() % 256);
        bool deep = round % 2 == 0;
        std::vector<int> symbols = all;
        std::shuffle(symbols.begin(), symbols.end(), rng);
        // The end symbol first among the leaves, so every tree has one.
        std::iter_swap(symbols.begin(), std::find(symbols.begin(), symbols.end(), END));
        Nodes nodes = random_tree(rng, inner, symbols, deep);
        SCOPED_TRACE("round " + std::to_string(round) + ", nodes " + std::to_string(inner));

        // A valid stream: random symbols through the tree, then the end.
        auto paths = leaf_paths(nodes);
        std::vector<int> present;
        for (int s = 0; s < 256; s++)
            if (!paths[s].empty()) present.push_back(s);
        std::vector<int> stream;
        for (int i = 0; i < 200 && !present.empty(); i++) stream.push_back(present[rng() % present.size()]);
        stream.push_back(END);
        Bytes member = squeezed(nodes, stream);
        Bytes expected = reference_decode(member);
        Decoded d = decode(member);
        EXPECT_EQ(d.output, expected);
        EXPECT_EQ(d.following, SENTINEL);

        // Damaged streams: random code bytes, often without an end code.
        Bytes damaged = tree_bytes(nodes);
        size_t extra = rng() % 64;
        for (size_t i = 0; i < extra; i++) damaged.push_back(static_cast<uint8_t>(rng()));
        d = decode(damaged);
        EXPECT_EQ(d.output, reference_decode(damaged));
        EXPECT_EQ(d.following, SENTINEL);
    }
}

TEST_F(SqueezeDecode, RandomNodesWithWildChildren) {
    // Children of any 16-bit value: cycles, nodes not supplied, odd leaves.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        int count = static_cast<int>(rng() % 257);
        Bytes member;
        put_word(member, count);
        for (int i = 0; i < 2 * count; i++) {
            uint32_t r = rng();
            int child = r % 3 == 0 ? static_cast<int>(r >> 8) % (count + 4)
                        : r % 3 == 1 ? ~static_cast<int>((r >> 8) % 258)
                                     : static_cast<int16_t>(r >> 8);
            put_word(member, child);
        }
        size_t extra = rng() % 100;
        for (size_t i = 0; i < extra; i++) member.push_back(static_cast<uint8_t>(rng()));
        SCOPED_TRACE("round " + std::to_string(round));
        Decoded d = decode(member);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.output, reference_decode(member));
        EXPECT_EQ(d.following, SENTINEL);
    }
}

// 256 inner nodes over all 257 symbols: node i has children 2i+1 and 2i+2
// while those are nodes, leaves after that.
Nodes full_tree() {
    Nodes nodes;
    int next_symbol = 0;
    for (int i = 0; i < 256; i++) {
        int a = 2 * i + 1 < 256 ? 2 * i + 1 : leaf(next_symbol++);
        int b = 2 * i + 2 < 256 ? 2 * i + 2 : leaf(next_symbol++);
        nodes.push_back({a, b});
    }
    return nodes;
}

TEST_F(SqueezeDecode, NodeCountLimits) {
    Nodes full = full_tree();
    ASSERT_EQ(full.size(), 256u);
    std::vector<int> symbols;
    for (int s = 0; s < 256; s++)
        if (s != 0x90) symbols.push_back(s);
    symbols.push_back(END);
    Bytes member = squeezed(full, symbols);
    Bytes expected;
    for (int s : symbols)
        if (s != END) expected.push_back(static_cast<uint8_t>(s));
    Decoded d = decode(member, 0, "", arcwrite::crc16(expected));
    EXPECT_EQ(d.result, 1) << "256 nodes are accepted";
    EXPECT_EQ(d.output, expected);
    EXPECT_EQ(d.exit_status, 0);
    EXPECT_EQ(d.following, SENTINEL);

    struct Case {
        const char* why;
        int count;
        size_t data_size;
        size_t offset;
        RunMode mode;
    };
    const Case cases[] = {
        {"257 nodes, rest of the member in the buffer", 257, 100, 0, RunMode::EXTRACT},
        {"0xFFFF nodes", 0xFFFF, 10, 0, RunMode::EXTRACT},
        {"rest of the member beyond the buffer: passed over by a seek", 300, 40000, 0, RunMode::EXTRACT},
        {"count straddling a refill", 257, 30, INPUT_BUFFER_SIZE - 1, RunMode::EXTRACT},
        {"console output is not closed", 257, 100, 0, RunMode::CONSOLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes bad;
        put_word(bad, c.count);
        for (size_t i = 0; i < c.data_size; i++) bad.push_back(static_cast<uint8_t>(i * 7 == 0x1A ? 0 : i * 7));
        Decoded a = decode(bad, c.offset, "", 0, c.mode);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.exit_status, 1);
        EXPECT_NE(a.console.find("MORVA: SQ.TXT has an invalid decode tree.\r\n"), std::string::npos);
        EXPECT_EQ(a.console.find("fails CRC"), std::string::npos) << "no verdict for an abandoned member";
        if (c.mode == RunMode::EXTRACT) {
            EXPECT_FALSE(a.output_exists) << "the output file is deleted";
        }
        EXPECT_EQ(byte_source.key_cursor, ByteSource::KEY_INACTIVE);
        EXPECT_EQ(a.following, SENTINEL);
    }
}

// Real content for round trips: the project's own sources and a few files
// every system has, with synthetic data of awkward shapes.
Bytes real_content() {
    Bytes all;
    for (const char* path : {MORVA_SOURCE_DIR "/src/decode/squeeze.cpp", MORVA_SOURCE_DIR "/src/archive/walk.cpp",
                             MORVA_SOURCE_DIR "/tools/arcwrite/squeeze_encode.cpp", "/bin/sh", "/bin/bash"}) {
        std::ifstream in(path, std::ios::binary);
        all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

TEST_F(SqueezeDecode, RoundTripsThroughTheEncoder) {
    Bytes real = real_content();
    ASSERT_GT(real.size(), 200000u);
    std::vector<std::pair<std::string, Bytes>> inputs;
    // Around the output block and the input buffer as well.
    const size_t block = OUTPUT_CAPACITY, input = INPUT_BUFFER_SIZE;
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{255}, size_t{256}, size_t{257},
                        size_t{1000}, block - 1, block, block + 1, input - 1, input, input + 1, size_t{200000}})
        inputs.push_back({"real prefix of " + std::to_string(size), Bytes(real.begin(), real.begin() + static_cast<long>(size))});
    inputs.push_back({"all real content", real});
    Bytes flat;
    for (int i = 0; i < 20000; i++) flat.push_back(static_cast<uint8_t>(i * 131 + i / 256));
    inputs.push_back({"every byte value equally often", flat});
    inputs.push_back({"one long run", Bytes(100000, 'x')});
    inputs.push_back({"runs of the marker byte", Bytes(3000, 0x90)});
    Bytes markers;
    for (int i = 0; i < 5000; i++) markers.push_back(i % 3 ? 0x90 : static_cast<uint8_t>(i));
    inputs.push_back({"marker bytes between others", markers});
    // Counts along the Fibonacci numbers make the deepest Huffman trees.
    Bytes skewed;
    std::mt19937 rng(3);
    uint64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 26; symbol++) {
        skewed.insert(skewed.end(), a, static_cast<uint8_t>(symbol * 9 + 1));
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    std::shuffle(skewed.begin(), skewed.end(), rng);
    inputs.push_back({"Fibonacci-skewed counts", skewed});

    for (const auto& [why, content] : inputs) {
        SCOPED_TRACE(why);
        Bytes member = arcwrite::encode_squeezed(content);
        int count = member[0] | member[1] << 8;
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 256);
        Decoded d = decode(member, 0, "", arcwrite::crc16(content));
        EXPECT_EQ(d.output, content);
        EXPECT_EQ(d.exit_status, 0);
        EXPECT_EQ(d.following, SENTINEL);
    }
}

TEST_F(SqueezeDecode, EncoderKeepsCodesWithinSixteenBits) {
    Bytes skewed;
    uint64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 24; symbol++) {
        for (uint64_t i = 0; i < a; i++) {
            skewed.push_back(static_cast<uint8_t>(symbol));
            skewed.push_back(0xEE);  // keeps equal bytes apart, out of the run-length code
        }
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    Bytes member = arcwrite::encode_squeezed(skewed);
    size_t count = member[0] | member[1] << 8;
    Nodes nodes;
    for (size_t i = 0; i < count; i++) {
        size_t at = 2 + 4 * i;
        nodes.push_back({static_cast<int16_t>(member[at] | member[at + 1] << 8),
                         static_cast<int16_t>(member[at + 2] | member[at + 3] << 8)});
    }
    size_t longest = 0;
    for (const auto& path : leaf_paths(nodes)) longest = std::max(longest, path.size());
    EXPECT_GT(longest, 8u) << "the tree is deep enough to need the long-code walk";
    EXPECT_LE(longest, 16u);
    EXPECT_EQ(decode(member).output, skewed);
}

TEST_F(SqueezeDecode, CodesAroundEveryTableWidth) {
    // The table is narrower for a smaller member. A comb (node i: a leaf for
    // 0, node i + 1 for 1) has a code of every length from 1 to 16, so at
    // each member size some codes are exactly the table's width, some one
    // bit longer, and pairs of codes fill it exactly. A one-leaf tree has a
    // single 1-bit code, which pairs with itself.
    Nodes comb;
    for (int i = 0; i < 16; i++) comb.push_back({leaf(i == 3 ? 0x90 : 'a' + i), i == 15 ? leaf(END) : i + 1});
    const Nodes one_leaf = {{leaf('A'), leaf(END)}};
    const Nodes* trees[] = {&comb, &one_leaf};
    std::mt19937 rng(16);
    for (size_t code_bytes : {40, 2000, 4095, 4096, 8192, 16384, 32767, 32768, 70000}) {
        for (const Nodes* nodes : trees) {
            SCOPED_TRACE(std::to_string(code_bytes) + " code bytes, " + std::to_string(nodes->size()) + " nodes");
            auto paths = leaf_paths(*nodes);
            std::vector<int> symbols;
            for (int s = 0; s < 256; s++)
                if (!paths[s].empty()) symbols.push_back(s);
            std::vector<int> stream;
            for (size_t bits = 0; bits < 8 * code_bytes;) {
                stream.push_back(symbols[rng() % symbols.size()]);
                bits += paths[stream.back()].size();
            }
            stream.push_back(END);
            Bytes member = squeezed(*nodes, stream);
            Decoded d = decode(member);
            EXPECT_EQ(d.output, reference_decode(member));
            EXPECT_EQ(d.following, SENTINEL);
        }
    }
}

TEST_F(SqueezeDecode, PasswordAcrossBufferRefills) {
    Bytes real = real_content();
    Bytes content(real.begin(), real.begin() + 60000);  // squeezed, it spans three buffers
    Bytes member = arcwrite::encode_squeezed(content);
    size_t tree_end = 2 + 4 * static_cast<size_t>(member[0] | member[1] << 8);
    ASSERT_GT(tree_end, 100u);
    const std::string password = "Secret7";
    Bytes scrambled = member;
    arcwrite::scramble(scrambled, password);
    struct Case {
        const char* why;
        size_t bytes_before_boundary;  // member bytes in the first buffer
    };
    const Case cases[] = {
        {"node count split by the refill", 1},
        {"refill right after the node count", 2},
        {"tree split in the middle of a node", 2 + 4 * 3 + 1},
        {"tree split halfway", tree_end / 2},
        {"refill right after the tree", tree_end},
        {"refill one byte into the code stream", tree_end + 1},
        {"refill seven bytes into the code stream", tree_end + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Decoded d = decode(scrambled, INPUT_BUFFER_SIZE - c.bytes_before_boundary, password, arcwrite::crc16(content));
        EXPECT_EQ(d.output, content);
        EXPECT_EQ(d.exit_status, 0);
        EXPECT_EQ(d.following, SENTINEL) << "the bytes after the member are not unscrambled";
    }
    Decoded wrong = decode(scrambled, 100, "other", arcwrite::crc16(content));
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_EQ(wrong.following, SENTINEL);
}

TEST_F(SqueezeDecode, MemberEndingAtBufferEdges) {
    // The member's last byte at, just before and just after a buffer's end:
    // the decoder must not take the sentinel in any of them.
    Bytes content = text_bytes("Squeezed data at the edge of the input buffer.\r\n");
    Bytes member = arcwrite::encode_squeezed(content);
    for (long shift : {-2, -1, 0, 1, 2}) {
        size_t offset = static_cast<size_t>(INPUT_BUFFER_SIZE - static_cast<long>(member.size()) + shift);
        SCOPED_TRACE("member ends " + std::to_string(shift) + " bytes past the buffer's end");
        Decoded d = decode(member, offset, "", arcwrite::crc16(content));
        EXPECT_EQ(d.output, content);
        EXPECT_EQ(d.following, SENTINEL);
    }
}

TEST_F(SqueezeDecode, TreeRunningPastTheMembersEnd) {
    // A compressed size smaller than the tree: the tree is read in full, no
    // code is decoded, and the byte source goes back to the next header.
    Nodes nodes = full_tree();
    Bytes tree = tree_bytes(nodes);
    Bytes file_member(tree.begin(), tree.begin() + 40);  // what the header claims
    testing_support::reset_run(fake);
    Bytes file = file_member;
    file.insert(file.end(), SENTINEL.begin(), SENTINEL.end());
    file.insert(file.end(), tree.begin() + 40, tree.end());  // enough bytes for the tree read
    testing_support::load_archive(fake, file);
    member_header = MemberHeader{};
    member_header.method = 4;
    std::strcpy(member_header.name, "SHORT");
    member_header.compressed_size = 40;
    member_header.original_size = UINT32_MAX;
    member_header.crc = 0;
    archive_cursor = 40;
    run.run_mode = RunMode::EXTRACT;
    Handle h = -1;
    fake.files.erase("OUT");  // made afresh for each case
    ASSERT_EQ(fake.create_file("OUT", false, h), 0);
    output_target.output_handle = h;
    EXPECT_EQ(fake.run_guarded([] { return decode_and_report() ? 1 : 0; }), 1);
    EXPECT_TRUE(fake.files["OUT"].empty());
    Bytes following;
    for (int i = 0; i < static_cast<int>(SENTINEL.size()); i++) following.push_back(static_cast<uint8_t>(next_archive_byte(byte_source)));
    EXPECT_EQ(following, SENTINEL);
}

}  // namespace
