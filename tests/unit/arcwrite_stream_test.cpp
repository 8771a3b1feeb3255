// The stream encoders against plain whole-buffer reference encoders: the
// same bytes whatever the block boundaries, for every method; squeeze's
// size from its counts; and the member packer's choice of method, its
// kept-or-read-again paths, its password and its check of a second
// reading. The references are the straightforward loops the stream
// stages replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <map>
#include <random>

#include "arcwrite/arc_writer.h"
#include "arcwrite/lzw_encode.h"
#include "arcwrite/pack_member.h"
#include "arcwrite/squeeze_encode.h"
#include "base/methods.h"
#include "base/arc_format.h"

namespace {

using arcwrite::Bytes;

// --- reference encoders, whole buffers at a time -------------------------

uint16_t reference_crc(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t b : data) crc = morva::crc16_step(crc, b);
    return crc;
}

// Whole-buffer run-length reference: a byte repeated three or more times becomes the byte, the
// marker 0x90 and the count, and runs are cut at 255, so 600 'x' become x 90 FF, x 90 FF, x 90 5A.
Bytes reference_rle(const Bytes& data) {
    Bytes out;
    size_t i = 0;
    while (i < data.size()) {
        uint8_t b = data[i];
        size_t run = 1;
        while (i + run < data.size() && data[i + run] == b && run < 255) run++;
        // The marker itself is written as 90 00, and a run of it is that pair followed by 90 and
        // the run length, so three markers give 90 00 90 03.
        if (b == 0x90) {
            out.push_back(0x90);
            out.push_back(0);
            if (run >= 2) {
                out.push_back(0x90);
                out.push_back(static_cast<uint8_t>(run));
            }
        } else if (run >= 3) {
            out.insert(out.end(), {b, 0x90, static_cast<uint8_t>(run)});
        } else {
            // Runs of one or two plain bytes are copied as they are, so {7, 7} stays 7 7.
            out.insert(out.end(), run, b);
        }
        i += run;
    }
    return out;
}

// LZW with a map for the string table and the same ratio watch.
Bytes reference_lzw(const Bytes& data, unsigned max_width) {
    arcwrite::LzwStreamWriter writer(max_width);
    // An empty input still gets whatever the writer's finish emits, with no code written.
    if (data.empty()) return writer.finish();
    // Keys are (prefix code, next byte); the value is the code of the longer string.
    std::map<std::pair<unsigned, uint8_t>, unsigned> table;
    const unsigned table_size = 1u << max_width;
    // Codes below 257 are never table entries, so new strings start at 257; the first byte is the
    // current string before the loop.
    unsigned free_entry = 257, current = data[0];
    uint64_t in_count = 1, checkpoint = 10000, best_ratio = 0;
    for (size_t i = 1; i < data.size(); i++) {
        const uint8_t byte = data[i];
        in_count++;
        auto found = table.find({current, byte});
        if (found != table.end()) {
            current = found->second;
            // The extended string is known, so it becomes the prefix and nothing is written for
            // this byte.
            continue;
        }
        writer.code(current);
        if (free_entry < table_size) {
            table[{current, byte}] = free_entry++;
        } else if (in_count >= checkpoint) {
            checkpoint = in_count + 10000;
            const uint64_t out_count = writer.size() > 0 ? writer.size() : 1;
            // Input per output in fixed point with 8 fractional bits: 20000 bytes in for 10000 out
            // gives 512.
            const uint64_t ratio = (in_count << 8) / out_count;
            if (ratio > best_ratio) {
                best_ratio = ratio;
            } else {
                best_ratio = 0;
                writer.clear();
                table.clear();
                free_entry = 257;
            }
        }
        // The byte that ended the match starts the next string.
        current = byte;
    }
    writer.code(current);
    return writer.finish();
}

// Squeeze: the same tree (the code object is shared), coded bit by bit.
Bytes reference_squeeze(const Bytes& data) {
    // Squeeze codes the run-length output, so the symbol counts are taken from that and not from
    // the raw data.
    const Bytes packed = reference_rle(data);
    arcwrite::SqueezeCounts counts{};
    for (uint8_t b : packed) counts[b]++;
    const arcwrite::SqueezeCode code(counts);
    Bytes out;
    auto word = [&](int v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    // Header: the node count, then each node's two children, all as little-endian 16-bit words.
    word(static_cast<int>(code.nodes.size()));
    for (auto [zero, one] : code.nodes) {
        word(zero);
        word(one);
    }
    std::vector<bool> bits;
    // Each code is emitted lowest bit first, from bit 0 of its bits field.
    auto put = [&](int symbol) {
        for (int k = 0; k < code.codes[symbol].length; k++) bits.push_back((code.codes[symbol].bits >> k) & 1);
    };
    for (uint8_t b : packed) put(b);
    // Symbol 256 follows the data, outside the byte range, and ends the coded stream.
    put(256);
    // Bits fill each byte from bit 0 up; the last byte's unused high bits stay zero.
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8 && i + k < bits.size(); k++) byte |= static_cast<uint8_t>(bits[i + k] << k);
        out.push_back(byte);
    }
    return out;
}

Bytes reference_encode(uint8_t method, const Bytes& data) {
    switch (method) {
    case morva::METHOD_STORED: return data;
    case morva::METHOD_PACKED: return reference_rle(data);
    case morva::METHOD_SQUEEZED: return reference_squeeze(data);
    case morva::METHOD_CRUNCHED: {
        // A one-byte vector holding 12, the same width passed to the LZW coder below, which
        // precedes the crunched body.
        Bytes out{12};
        // Crunched is run-length first and then 12-bit LZW; squashed on the next line is 13-bit
        // LZW with no run-length stage.
        Bytes body = reference_lzw(reference_rle(data), 12);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    case morva::METHOD_SQUASHED: return reference_lzw(data, 13);
    }
    // Any method not in the switch fails the test here instead of comparing against an empty
    // encoding.
    ADD_FAILURE() << "no reference encoder for method " << int(method);
    return {};
}

// --- inputs --------------------------------------------------------------

// Text with a vocabulary, runs of one byte (0x90 among them) and noise, so
// that every method and every run-length case has work to do.
Bytes mixed(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* WORDS[] = {"archive ", "member ", "stub ", "the ", "of ", "\r\n", "squeeze ", "LZW "};
    Bytes out;
    while (out.size() < size) {
        switch (rng() % 6) {
        // One draw in six is a run of 3 to 602 equal bytes, the marker 0x90 when rng() % 3 is 0,
        // so runs exceed the 255 cut and marker runs occur.
        case 0: out.insert(out.end(), 3 + rng() % 600, static_cast<uint8_t>(rng() % 3 == 0 ? 0x90 : rng())); break;
        case 1:
            // One draw in six is 20 random bytes; the other four in six pick a word.
            for (int k = 0; k < 20; k++) out.push_back(static_cast<uint8_t>(rng()));
            break;
        default: {
            const char* w = WORDS[rng() % 8];
            out.insert(out.end(), w, w + std::strlen(w));
        }
        }
    }
    // The last insertion may overshoot, so the result is cut to exactly size bytes.
    out.resize(size);
    return out;
}

struct Input {
    const char* why;
    Bytes data;
};

std::vector<Input> inputs() {
    std::mt19937 rng(7);
    Bytes random(70000);
    // 70000 bytes with no structure, for which the encoders gain little.
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"one marker", {0x90}},
        {"a run of 255 markers and one more", Bytes(256, 0x90)},
        {"a run of 600 bytes (cut at 255)", Bytes(600, 'x')},
        {"two equal bytes", {7, 7}},
        {"mixed, 100 kB", mixed(100000, 1)},
        // Past the LZW tables' fill and several ratio checks and clears.
        {"mixed, 1.2 MB", mixed(1200000, 2)},
        {"random", random},
    };
}

// Splits the input at pseudo-random points, some of them one byte apart.
void write_in_pieces(arcwrite::ByteSink& sink, const Bytes& data, unsigned seed) {
    std::mt19937 rng(seed);
    size_t pos = 0;
    while (pos < data.size()) {
        // A third of the pieces are one byte; the rest are 0 to 69999 bytes, so zero-length writes
        // can occur too.
        const size_t n = std::min(data.size() - pos, static_cast<size_t>(rng() % 3 == 0 ? 1 : rng() % 70000));
        sink.write(data.data() + pos, n);
        pos += n;
    }
}

// Every method morva-make writes.
constexpr auto ALL_METHODS = morva::MAKER_METHODS;

TEST(ArcwriteStream, EveryMethodMatchesTheReferenceWhateverTheBlocks) {
    for (const Input& in : inputs()) {
        for (uint8_t method : ALL_METHODS) {
            SCOPED_TRACE(std::string(in.why) + ", method " + std::to_string(method));
            const Bytes expected = reference_encode(method, in.data);
            // The whole-buffer entry point is checked first, then three block sizes fed through a
            // block source.
            EXPECT_TRUE(arcwrite::encode_member(method, in.data) == expected) << "whole buffer";
            for (size_t block : {size_t{1}, size_t{4093}, size_t{65536}}) {
                // One-byte blocks are skipped for the 1.2 MB input, the only one over 200000
                // bytes.
                if (block == 1 && in.data.size() > 200000) continue;
                arcwrite::MemorySource source(in.data, block);
                Bytes out;
                arcwrite::VectorSink sink(out);
                arcwrite::encode_stream(method, source, sink);
                EXPECT_TRUE(out == expected) << "blocks of " << block;
            }
            // Squeezed is left out of the piecewise encoder check; the piece seed is the method
            // number, so each method sees different cut points.
            if (method != morva::METHOD_SQUEEZED) {
                Bytes out;
                arcwrite::VectorSink sink(out);
                auto encoder = arcwrite::make_encoder(method, sink);
                write_in_pieces(*encoder, in.data, method);
                encoder->finish();
                EXPECT_TRUE(out == expected) << "odd pieces";
            }
        }
    }
}

TEST(ArcwriteStream, CrcAndScrambleRunOnAcrossWrites) {
    for (const Input& in : inputs()) {
        SCOPED_TRACE(in.why);
        arcwrite::Crc16 crc;
        std::mt19937 rng(3);
        for (size_t pos = 0; pos < in.data.size();) {
            // Pieces of 0 to 4999 bytes, so the running CRC must carry over any boundary,
            // including empty updates.
            const size_t n = std::min(in.data.size() - pos, static_cast<size_t>(rng() % 5000));
            crc.update(in.data.data() + pos, n);
            pos += n;
        }
        EXPECT_EQ(crc.value(), reference_crc(in.data));
        EXPECT_EQ(arcwrite::crc16(in.data), reference_crc(in.data));

        // Passwords of one byte, seven bytes and 40000 bytes, the last longer than most inputs, so
        // the key index wraps or never wraps.
        for (const std::string& password : {std::string("k"), std::string("Secret7"), std::string(40000, 'z')}) {
            Bytes expected = in.data;
            const std::string key = arcwrite::upcase(password);
            // Reference scramble: each byte XORed with the upper-cased password repeated from its
            // start.
            for (size_t i = 0; i < expected.size(); i++) expected[i] ^= static_cast<uint8_t>(key[i % key.size()]);
            Bytes out;
            arcwrite::VectorSink sink(out);
            arcwrite::ScrambleSink scrambler(password, sink);
            write_in_pieces(scrambler, in.data, 5);
            EXPECT_TRUE(out == expected) << password.size();
            Bytes whole = in.data;
            arcwrite::scramble(whole, password);
            EXPECT_TRUE(whole == expected);
        }
    }
    // A fixed check value for the nine ASCII digits ties the CRC to a known answer and not just to
    // the reference loop.
    EXPECT_EQ(arcwrite::crc16(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xBB3D);
}

TEST(ArcwriteStream, SqueezeSizeFromTheCountsIsExact) {
    for (const Input& in : inputs()) {
        SCOPED_TRACE(in.why);
        // The counter sees the run-length output, as the squeeze encoder would, and the size
        // computed from those counts must equal the full squeezed length.
        arcwrite::SqueezeCounter counter;
        arcwrite::RleSink rle(counter);
        rle.write_bytes(in.data);
        rle.finish();
        const arcwrite::SqueezeCode code(counter.counts());
        EXPECT_EQ(code.data_size(counter.counts()), arcwrite::encode_squeezed(in.data).size());
    }
}

// A source that gives other bytes after a rewind: a file changed between
// the two readings.
class ChangingSource : public arcwrite::BlockSource {
public:
    ChangingSource(Bytes first, Bytes second) : first_(std::move(first)), second_(std::move(second)) {}
    // Serves at most 1000 bytes at a time from the current buffer and returns 0 once it is used
    // up.
    size_t next(const uint8_t*& data) override {
        const Bytes& d = rewound_ ? second_ : first_;
        const size_t n = std::min<size_t>(d.size() - pos_, 1000);
        data = d.data() + pos_;
        pos_ += n;
        return n;
    }
    // After a rewind the source reads second_ from its start, and it stays on second_ for any
    // later rewind.
    void rewind() override {
        rewound_ = true;
        pos_ = 0;
    }

private:
    Bytes first_, second_;
    bool rewound_ = false;
    size_t pos_ = 0;
};

// Packs through a 5000-byte block source with a progress callback that adds up every reported
// count.
arcwrite::PackResult pack(const Bytes& data, uint8_t method, size_t keep_limit, Bytes& out,
                          const std::string& password = "") {
    arcwrite::MemorySource source(data, 5000);
    arcwrite::VectorSink sink(out);
    arcwrite::PackOptions options;
    options.method = method;
    options.keep_limit = keep_limit;
    options.password = password;
    uint64_t reported = 0;
    options.progress = [&](uint64_t n) { reported += n; };
    arcwrite::PackResult r = arcwrite::pack_member(source, options, sink);
    // Each pass must report every input byte once, so the total is passes times the size.
    EXPECT_EQ(reported, static_cast<uint64_t>(r.passes) * data.size());
    // The passes taken may not exceed what pack_passes predicts for the method, size and keep
    // limit.
    EXPECT_LE(r.passes, arcwrite::pack_passes(method, data.size(), keep_limit));
    return r;
}

TEST(ArcwriteStream, BestKeepsTheSmallestAndTheSimplerOfEqualSizes) {
    std::vector<Input> cases = inputs();
    // Stored and packed tie on text without runs or markers.
    cases.push_back({"two letters", {'a', 'b'}});
    for (const Input& in : cases) {
        SCOPED_TRACE(in.why);
        // The expected method is the first in ALL_METHODS order with the strictly smallest
        // reference size, so a tie goes to the earlier method.
        uint8_t expected = 0;
        size_t smallest = 0;
        for (uint8_t method : ALL_METHODS) {
            const size_t size = reference_encode(method, in.data).size();
            if (expected == 0 || size < smallest) {
                expected = method;
                smallest = size;
            }
        }
        Bytes previous;
        // Everything kept in memory, nothing kept, and in between.
        for (size_t keep : {size_t{1} << 24, size_t{0}, size_t{2000}}) {
            Bytes out;
            // Method 0 asks pack_member to try the methods and keep the smallest.
            const arcwrite::PackResult r = pack(in.data, 0, keep, out, "pw");
            EXPECT_EQ(r.method, expected) << keep;
            for (uint8_t method : ALL_METHODS)
                EXPECT_EQ(r.trial_size[method], reference_encode(method, in.data).size()) << int(method);
            Bytes plain = reference_encode(expected, in.data);
            // The written member is the winning encoding scrambled with the password.
            arcwrite::scramble(plain, "pw");
            EXPECT_TRUE(out == plain) << keep;
            EXPECT_EQ(r.data_size, out.size());
            EXPECT_EQ(r.original_size, in.data.size());
            EXPECT_EQ(r.crc, reference_crc(in.data));
        }
    }
}

TEST(ArcwriteStream, OneMethodWritesItsEncoding) {
    const Bytes data = mixed(300000, 9);
    for (uint8_t method : ALL_METHODS)
        for (size_t keep : {size_t{1} << 24, size_t{0}}) {
            Bytes out;
            // With a method given, each keep limit must yield that method's exact reference bytes,
            // unscrambled.
            const arcwrite::PackResult r = pack(data, method, keep, out);
            EXPECT_EQ(r.method, method);
            EXPECT_TRUE(out == reference_encode(method, data)) << int(method) << " keep " << keep;
        }
}

TEST(ArcwriteStream, ASecondReadingThatDiffersIsReported) {
    const Bytes first = mixed(50000, 4);
    struct Case {
        const char* why;
        Bytes second;
    };
    Bytes longer = first;
    longer.push_back('!');
    Bytes flipped = first;
    // One bit changed in the middle of the second reading, with the length unchanged.
    flipped[25000] ^= 1;
    Bytes new_byte = first;
    new_byte[100] = 0xFF;  // a value the text does not hold: squeeze has no code for it
    const Case cases[] = {{"shorter", Bytes(first.begin(), first.end() - 1)},
                          {"longer", longer},
                          {"one bit", flipped},
                          {"unseen byte", new_byte}};
    for (const Case& c : cases)
        for (uint8_t method : {uint8_t{0}, uint8_t{morva::METHOD_SQUEEZED}}) {
            ChangingSource source(first, c.second);
            Bytes out;
            arcwrite::VectorSink sink(out);
            arcwrite::PackOptions options;
            options.method = method;
            // A keep limit of 0 forces a second reading from the source, which ChangingSource
            // serves from the changed bytes.
            options.keep_limit = 0;
            EXPECT_THROW(arcwrite::pack_member(source, options, sink), arcwrite::InputChanged)
                << c.why << ", method " << int(method);
        }
}

TEST(ArcwriteStream, DosDatesClampOutside1980To2107) {
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz ? old_tz : "";
    // The conversion runs in UTC so the expected fields do not depend on the host's zone; TZ is
    // restored at the end.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* why;
        int64_t when;
        bool in_range;
        uint16_t date, time;
    };
    // The packed date is (year - 1980) << 9 | month << 5 | day, so 0x21 is 1 January 1980; the
    // time is hour << 11 | minute << 5 | seconds / 2.
    const Case cases[] = {
        {"the epoch", 0, false, 0x21, 0},
        {"last second of 1979", 315532799, false, 0x21, 0},
        {"first second of 1980", 315532800, true, 0x21, 0},
        // 1991-03-15 13:45:31: the odd second rounds down.
        {"odd second", 669044731, true, (11 << 9) | (3 << 5) | 15, (13 << 11) | (45 << 5) | 15},
        {"last second of 2107", 4354819199, true, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {"first second of 2108", 4354819200, false, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {"before 1970", -86400, false, 0x21, 0},
    };
    for (const Case& c : cases) {
        // Both start at 0xFFFF, so an output the function leaves unwritten fails the comparison.
        uint16_t date = 0xFFFF, time = 0xFFFF;
        // The return is false outside the range; earlier times clamp to the first day of 1980 at
        // midnight, later ones to the last two-second step of 2107.
        EXPECT_EQ(arcwrite::dos_date_time(c.when, date, time), c.in_range) << c.why;
        EXPECT_EQ(date, c.date) << c.why;
        EXPECT_EQ(time, c.time) << c.why;
    }
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
