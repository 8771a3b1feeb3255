// Dynamic LZW: crunched members (a leading width byte, 12-bit codes, then
// the run-length stage) and squashed members (13-bit codes, output as is).
//
// Codes come in groups of 'width' bytes, eight codes to a full group; a
// width step and a clear code discard the rest of the group. The code table
// keeps each string's length beside its prefix, so a decoded string is
// written straight into the output buffer, with no stack and no second
// copy. Each entry also keeps the last bytes of its string in a word (its
// "tail": 8 bytes, or 4 where the host's sizes say so), made from its
// prefix's tail and its new byte when it is defined: strings that fit the
// word, nearly all of them, go out with one load and one store, and longer
// ones a word at a time from their end, a word's bytes of prefix steps
// between words. So no string costs a chain of dependent loads per
// byte, and every test that picks a path rests on the entry's length.
//
// That fast path is exact only while every entry defined since the last
// clear was built on an older entry of the same run. Damaged data can break
// this (a first code of 256 or more, a code above next_code, and then
// entries built on codes never defined); from then until the next clear the
// decoder is "tainted" and takes the plain chain walk, which counts its
// steps, stops at the step bound and so stays finite on cyclic tables. Both
// paths index only the table's own entries, and every write into the output
// buffer is bounded by its overflow room or split around a flush.
#include "decode/lzw.h"

#include <cstring>

#include "base/arc_format.h"
#include "base/le.h"
#include "decode/buffer_sizes.h"
#include "decode/decoder_tables.h"
#include "decode/run_length.h"

namespace morva {

namespace {

constexpr unsigned CLEAR_CODE = 256;
constexpr unsigned FIRST_FREE = 257;
constexpr unsigned MIN_WIDTH = 9;
// Room for a group plus the three bytes a 32-bit code load may reach past it.
constexpr int GROUP_CAPACITY = 16;

// The tail word (platform/sizes.h).
using Word = LzwTailWord;
constexpr unsigned WORD_BYTES = sizeof(Word);
constexpr unsigned WORD_BITS = 8 * WORD_BYTES;
constexpr unsigned TOP_SHIFT = WORD_BITS - 8;  // to the string's last byte
constexpr Word ONES = static_cast<Word>(0x0101010101010101u);

// The bytes of v that are the run-length marker, as the top bit of each
// such byte, among its low 'count' bytes. The zero-byte test can only
// misfire above a true match, so the lowest bit found and the masked
// answer are exact.
inline Word marker_bits(Word v, unsigned count) {
    const Word x = v ^ (ONES * RUN_MARKER);
    const Word zero = (x - ONES) & ~x & (ONES * 0x80);
    const Word mask = count >= WORD_BYTES ? ~Word{0} : (Word{1} << (8 * count)) - 1;
    return zero & mask;
}

inline unsigned lowest_set_bit(Word v) {
    if constexpr (WORD_BYTES == 8) return static_cast<unsigned>(__builtin_ctzll(v));
    else return static_cast<unsigned>(__builtin_ctzl(v));
}

// Everything one member's decoding needs; CRUNCHED selects method 8.
template <bool CRUNCHED>
struct LzwDecoder {
    static constexpr unsigned MAX_WIDTH = CRUNCHED ? 12 : 13;
    static constexpr unsigned TABLE_SIZE = CRUNCHED ? LzwTables::CRUNCHED_ENTRIES : LZW_TABLE_SIZE;
    static constexpr unsigned CODE_MASK = TABLE_SIZE - 1;
    static constexpr unsigned STEP_LIMIT = TABLE_SIZE - 2;  // 4094 or 8190

    // Crunched entries mark the strings that hold a run-length marker.
    static unsigned marker_flag(unsigned byte) {
        return CRUNCHED && byte == RUN_MARKER ? LZW_MARKER_FLAG : 0;
    }

    MORVA_TABLE uint16_t* prefix;
    MORVA_TABLE Word* tail;
    OutputStage* stage;
    uint8_t* buffer;     // stage->out_buffer()
    uint8_t* limit;      // buffer + flush_limit
    uint8_t* room_end;   // buffer + flush_limit + the overflow room
    uint8_t* out;        // the write position, for the paths outside the main loop
    // The stage's rle_pending, kept here while the member is decoded.
    uint8_t rle_pending;

    uint8_t code_group[GROUP_CAPACITY];  // a group gathered byte by byte

    // Reads the next group of n bytes (the code width) and points 'group'
    // at it. Returns the group's limit for bit positions, or 0 when the
    // member has no byte left. A short final group only yields the codes it
    // holds whole.
    int read_group(ByteSource& s, unsigned width, const uint8_t*& group) {
        const int n = static_cast<int>(width);
        if (s.available >= GROUP_CAPACITY && s.member_budget >= static_cast<uint32_t>(n)) {
            // Read in place: the buffer is not refilled before the next group.
            group = s.input_buffer + s.read_pos;
            s.read_pos += n;
            s.available -= n;
            s.member_budget -= static_cast<uint32_t>(n);
            return 7 * n + 1;
        }
        int k = 0;
        std::memset(code_group, 0, sizeof code_group);
        group = code_group;
        while (k < n) {
            int b = next_member_byte(s);
            if (b == END_OF_DATA) break;
            code_group[k++] = static_cast<uint8_t>(b);
        }
        // A group too short for one whole code (one byte) yields none;
        // the member has ended, so decoding ends too.
        if (8 * k < n) return 0;
        return 8 * k - n + 1;
    }

    // Flush after a write that reached the limit without a repeat run: the
    // buffer goes out exactly at the limit and the bytes written past it
    // start the next block, as if they had been stored one at a time.
    [[gnu::noinline]] void flush_at_limit() {
        const size_t tail = static_cast<size_t>(out - limit);
        stage->out_pos = static_cast<int>(limit - buffer);
        flush_output(*stage);
        // The tail is shorter than the overflow room, which is shorter than
        // the block (decode/buffer_sizes.h): the two spans never overlap.
        std::memcpy(buffer, limit, tail);
        out = buffer + tail;
    }

    // Flush everything written (after a repeat run, which may end past the limit).
    [[gnu::noinline]] void flush_all() {
        stage->out_pos = static_cast<int>(out - buffer);
        flush_output(*stage);
        out = buffer;
    }

    // ---- The plain chain walk: bounded, for damaged data and for strings
    // split around a flush.

    // The number of bytes in the string of 'code': the steps to a code
    // below 256, at most STEP_LIMIT of them, plus that code's own byte.
    // Out of line: only damaged data come here, and the fuzz build leaves
    // this walk, like write_chain, without coverage tracing.
    [[gnu::noinline]] unsigned chain_length(unsigned code) const {
        unsigned steps = 0;
        while (code >= 256 && steps < STEP_LIMIT) {
            code = prefix[code] & CODE_MASK;
            steps++;
        }
        return steps + 1;
    }

    // Writes bytes [from, to) of the string of 'code', whose length is
    // 'length', to dst (dst receives byte 'from'). The walk yields the
    // string from its end: steps past 'to' are only taken, and the code
    // reached after length - 1 steps gives the first byte by its low 8 bits.
    // (dst is in the output buffer or in the tables' string area.)
    template <typename Byte>
    [[gnu::noinline]] void write_chain(unsigned code, unsigned length, unsigned from, unsigned to, Byte* dst) const {
        for (unsigned skip = length - to; skip > 0; skip--) code = prefix[code] & CODE_MASK;
        for (unsigned i = to; i > from; i--) {
            if (i == 1) {
                dst[0] = static_cast<uint8_t>(code);
            } else {
                dst[i - 1 - from] = static_cast<uint8_t>(tail[code] >> TOP_SHIFT);
                code = prefix[code] & CODE_MASK;
            }
        }
    }

    // The string: the chain of 'code' ('chain' bytes), then 'last_byte'
    // when has_tail. Writes its bytes [from, to) to dst.
    template <typename Byte>
    void write_string(unsigned code, unsigned chain, bool has_tail, uint8_t last_byte, unsigned from,
                      unsigned to, Byte* dst) const {
        if (has_tail && to == chain + 1) {
            dst[chain - from] = last_byte;
            to = chain;
        }
        if (from < to) write_chain(code, chain, from, to, dst);
    }

    // Outputs a string by the general path and returns its first byte.
    // Squashed: written into the buffer, split around the flush when it does
    // not fit the overflow room; the block holds the longest string, so the
    // rest after the flush ends below the limit (decode/buffer_sizes.h).
    // Crunched: assembled in string_area, then passed through the
    // run-length stage.
    [[gnu::noinline]] uint8_t emit_string(unsigned code, unsigned chain, bool has_tail, uint8_t last_byte) {
        const unsigned length = chain + (has_tail ? 1 : 0);
        if constexpr (CRUNCHED) {
            MORVA_TABLE uint8_t* area = lzw_string_area();
            write_string(code, chain, has_tail, last_byte, 0, length, area);
            pass_through_run_length(area, length);
            return area[0];
        } else {
            const unsigned room = static_cast<unsigned>(limit - out);
            if (length <= room + static_cast<unsigned>(room_end - limit)) {
                write_string(code, chain, has_tail, last_byte, 0, length, out);
                uint8_t first = out[0];
                out += length;
                if (out >= limit) flush_at_limit();
                return first;
            }
            write_string(code, chain, has_tail, last_byte, 0, room, out);
            uint8_t first = out[0];
            out = limit;
            flush_all();
            write_string(code, chain, has_tail, last_byte, room, length, out);
            out += length - room;
            return first;
        }
    }

    // The run-length stage over 'count' decoded bytes of a crunched member,
    // a word at a time; 'bytes' must be readable up to a word less one byte
    // past the end (the string area is, by far).
    void pass_through_run_length(const MORVA_TABLE uint8_t* bytes, unsigned count) {
        for (unsigned i = 0; i < count; i += WORD_BYTES)
            pass_word_through_run_length(load_le<Word>(bytes + i), count - i < WORD_BYTES ? count - i : WORD_BYTES);
    }

    // The run-length stage over up to a word's bytes (the first in the low
    // byte), with the same results and flushes as the stage taken a byte at
    // a time: the plain bytes up to each marker go out in one store, and a
    // flush comes exactly at the limit after plain bytes and after the
    // whole block of a repeat. Entered with out below the limit, so a word
    // store and a run of 254 both fit the overflow room.
    [[gnu::noinline]] void pass_word_through_run_length(Word v, unsigned count) {
        unsigned pending = rle_pending;
        for (;;) {
            if (pending) {
                pending = 0;
                const unsigned n = static_cast<uint8_t>(v);
                v >>= 8;
                count--;
                out = expand_run(out, n);
                if (out >= limit) flush_all();
            }
            if (count == 0) break;
            const Word markers = marker_bits(v, count);
            const unsigned plain = markers ? lowest_set_bit(markers) >> 3 : count;
            store_le<Word>(out, v);
            out += plain;
            if (out >= limit) flush_at_limit();
            if (plain == count) break;
            pending = 1;
            v >>= 8 * plain;
            v >>= 8;
            count -= plain + 1;
            if (count == 0) break;
        }
        rle_pending = static_cast<uint8_t>(pending);
    }

    // ---- The paths for clean tables and strings longer than a word.

    // Writes the string of 'code' (length bytes) at dst from its end, a
    // tail word at a time, a word's bytes of prefix steps between them; the
    // caller checked the room, with a word to spare. The first bytes, a
    // word's or fewer, go in one word with the start of the word already
    // written after them. The table is clean and the steps stop at a string
    // of at least one byte, so the chain needs no mask and never leaves the
    // defined entries.
    template <typename Byte>
    void walk_into(Byte* dst, unsigned code, unsigned length) const {
        Word last = 0;
        unsigned rest = length;
        while (rest > WORD_BYTES) {
            rest -= WORD_BYTES;
            last = tail[code];
            store_le<Word>(dst + rest, last);
#pragma GCC unroll 8
            for (unsigned step = 0; step < WORD_BYTES; step++) code = prefix[code];
        }
        Word v = tail[code] >> (8 * (WORD_BYTES - rest));
        if (rest < WORD_BYTES) v |= last << (8 * rest);
        store_le<Word>(dst, v);
    }

    // Outputs a string of a clean table whose length is known; 'flag' says
    // whether a crunched string holds a run-length marker. Returns its
    // first byte.
    [[gnu::noinline]] uint8_t emit_known(unsigned code, unsigned length, unsigned flag) {
        const bool fits = length + WORD_BYTES <= static_cast<unsigned>(room_end - out);
        if constexpr (CRUNCHED) {
            // Written in place when it can stay there; otherwise, or with a
            // marker among the bytes or pending before them, assembled in
            // string_area for the run-length stage.
            if (!fits || (flag | rle_pending) != 0) {
                MORVA_TABLE uint8_t* area = lzw_string_area();
                walk_into(area, code, length);
                pass_through_run_length(area, length);
                return area[0];
            }
        } else {
            if (!fits) return emit_string(code, length, false, 0);
        }
        walk_into(out, code, length);
        uint8_t first = out[0];
        out += length;
        if (out >= limit) flush_at_limit();
        return first;
    }

    void run(ByteSource& in, OutputStage& o) {
        stage = &o;
        rle_pending = o.rle_pending;
        MORVA_TABLE LzwTables& tables = decoder_tables.lzw;
        prefix = tables.prefix;
        tail = tables.tail;
        buffer = o.out_buffer();
        limit = buffer + o.flush_limit;
        room_end = limit + OUTPUT_OVERFLOW;
        out = buffer + o.out_pos;

        // The entries of the single bytes, which every clean string starts from.
        for (unsigned b = 0; b < 256; b++) {
            tail[b] = Word{b} << TOP_SHIFT;
            tables.length[b] = static_cast<uint16_t>(1 | marker_flag(b));
        }

        unsigned code_width = MIN_WIDTH;
        unsigned code_mask = (1u << MIN_WIDTH) - 1;
        unsigned max_code = code_mask;
        unsigned next_code = FIRST_FREE;

        const uint8_t* group;
        unsigned group_limit = static_cast<unsigned>(read_group(in, code_width, group));
        if (group_limit == 0) return finish();
        unsigned code = load_le32(group) & code_mask;
        unsigned bit_pos = code_width;

        // The first code: its low 8 bits, whatever it is; no entry defined.
        uint8_t first_byte = static_cast<uint8_t>(code);
        if constexpr (CRUNCHED) {
            pass_word_through_run_length(first_byte, 1);
        } else {
            *out++ = first_byte;
            if (out >= limit) flush_at_limit();
        }
        unsigned prev_code = code;
        // A table is tainted from the moment a code that is not yet defined
        // becomes prev_code, which only damaged data do (a first code of
        // 256 or more, a code above next_code): an entry built on it could
        // lead anywhere. Taking the plain walk a code early changes nothing
        // in the output; it is exact for every table. 'taint' is added to
        // the code where the clean path is chosen, which it then never is:
        // it is above every code and next_code, and the sum keeps to 16 bits.
        constexpr unsigned TAINTED = 2u * LZW_TABLE_SIZE;
        unsigned taint = code >= CLEAR_CODE ? TAINTED : 0;

        // The write position lives in a register here; the paths outside
        // the loop get it through 'out' and hand it back the same way. It
        // is below the limit at the top of every round, so a word store
        // always fits the overflow room.
        // One base register reaches all three arrays.
        MORVA_TABLE LzwTables& t = decoder_tables.lzw;
        uint8_t* const end = limit;
        uint8_t* w = out;

        for (;;) {
            if (next_code > max_code) {
                code_width++;
                code_mask = (1u << code_width) - 1;
                max_code = code_width == MAX_WIDTH ? 1u << code_width : code_mask;
                group_limit = 0;
            }
            if (bit_pos >= group_limit) {
                // An overrun ends the member; checked once a group (at most
                // eight codes), away from the per-code path.
                if (stage->overrun) break;
                group_limit = static_cast<unsigned>(read_group(in, code_width, group));
                if (group_limit == 0) break;
                bit_pos = 0;
            }
            code = (load_le32(group + (bit_pos >> 3)) >> (bit_pos & 7)) & code_mask;
            bit_pos += code_width;

            if (code == CLEAR_CODE) {
                code_width = MIN_WIDTH;
                code_mask = max_code = (1u << MIN_WIDTH) - 1;
                next_code = CLEAR_CODE;
                group_limit = 0;
                // Entries from here on are built afresh.
                taint = 0;
                continue;
            }

            // The entry at next_code: the previous string and the first
            // byte of this one, made from the previous code's entry (which
            // a tainted table may leave meaningless, but in bounds).
            auto define_entry = [&] {
                t.tail[next_code] = t.tail[prev_code] >> 8 | Word{first_byte} << TOP_SHIFT;
                t.prefix[next_code] = static_cast<uint16_t>(prev_code);
                t.length[next_code] = static_cast<uint16_t>((t.length[prev_code] + 1) | marker_flag(first_byte));
            };

            if (code + taint <= next_code) {
                // A code equal to next_code is the previous string and its
                // own first byte, which is this string's first byte too:
                // the entry is defined now, as the end of the round defines
                // it again, and the string taken from it. A clean table's
                // prev_code is below next_code, and a table that is full
                // has no code equal to next_code.
                if (code == next_code) define_entry();
                // A crunched string that holds a marker has an entry above
                // a word's bytes as well, and goes the longer way.
                const unsigned info = t.length[code];
                if (info <= WORD_BYTES) {
                    // The whole string is in its tail word: one word store.
                    // A shift by the word's bits less 8 * info, as the
                    // machine masks it.
                    const Word v = t.tail[code] >> ((0u - 8 * info) & (WORD_BITS - 1));
                    first_byte = static_cast<uint8_t>(v);
                    if (!CRUNCHED || rle_pending == 0) {
                        store_le<Word>(w, v);
                        w += info;
                        if (w >= end) {
                            out = w;
                            flush_at_limit();
                            w = out;
                        }
                    } else {
                        out = w;
                        pass_word_through_run_length(v, info);
                        w = out;
                    }
                } else {
                    out = w;
                    first_byte = emit_known(code, info & ~LZW_MARKER_FLAG, info & LZW_MARKER_FLAG);
                    w = out;
                }
            } else if (code < next_code) {
                // Tainted: the tail words are not trusted until the next
                // clear, only their top bytes, the suffixes.
                out = w;
                first_byte = emit_string(code, chain_length(code), false, 0);
                w = out;
            } else {
                // The previous string and its own first byte, in a tainted
                // table or for a code above next_code (damaged data).
                if (prev_code >= next_code) {
                    // Nothing to build it from: no output, no entry.
                    if constexpr (!CRUNCHED) {
                        prev_code = code;
                        taint = TAINTED;
                    }
                    continue;
                }
                // Beyond next_code: the entry defined below is not this code.
                taint = TAINTED;
                out = w;
                first_byte = emit_string(prev_code, chain_length(prev_code), true, first_byte);
                w = out;
            }

            if (next_code < TABLE_SIZE) {
                define_entry();
                next_code++;
            }
            prev_code = code;
        }
        out = w;
        finish();
    }

    void finish() {
        stage->out_pos = static_cast<int>(out - buffer);
        stage->rle_pending = rle_pending;
    }
};

template <bool CRUNCHED>
void decode_member_lzw(ByteSource& in, OutputStage& out) {
    static LzwDecoder<CRUNCHED> decoder;
    decoder.run(in, out);
}

}  // namespace

DecodeResult decode_crunched(ByteSource& in, OutputStage& out) {
    // The leading byte records the code width; it is not checked.
    next_member_byte(in);
    decode_member_lzw<true>(in, out);
    return DecodeResult::DECODED;
}

DecodeResult decode_squashed(ByteSource& in, OutputStage& out) {
    decode_member_lzw<false>(in, out);
    return DecodeResult::DECODED;
}

}  // namespace morva
