// The sizes each host chooses for the program's buffers, in one place.
//
// POSIX and Windows take large blocks (fewer system calls, and host paths
// as long as the host allows); MS-DOS takes what fits one 64 KiB segment
// beside the code and the stack, as the DOS design has it: 64-byte paths,
// and an LZW tail word of 4 bytes, so that the 8192 entries of the LZW
// tables (word, prefix, length) fill a segment of their own.
//
// MORVA_SIZES_DOS selects the MS-DOS sizes. The MS-DOS host sets it with
// MORVA_HOST_MSDOS; a build for another host may set it too (cmake
// -DMORVA_SIZES=dos), so that the tests run over the DOS sizes here.
//
// What the decoders need of these sizes is checked where they are used
// (decode/buffer_sizes.h), for every set below in every build.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(MORVA_HOST_MSDOS) && !defined(MORVA_SIZES_DOS)
#define MORVA_SIZES_DOS 1
#endif

// The qualifier of the decoder tables (decode/decoder_tables.h) and of
// pointers into them. MS-DOS keeps them in a segment of their own, which GS
// holds: clang adds the segment prefix to every access through a pointer
// in address space 256. Elsewhere the address space is flat, and so are
// the tables with DOS sizes on another host.
#if defined(MORVA_HOST_MSDOS)
#define MORVA_TABLE __attribute__((address_space(256)))
#define MORVA_FAR_TABLES 1
#else
#define MORVA_TABLE
#endif

namespace morva {

// Counts in bytes, as 32-bit numbers: 64 * 1024 in int arithmetic
// overflows where int has 16 bits.
struct BufferSizes {
    // Archive bytes read at a time (byte_source.h).
    uint32_t input_buffer;
    // Decoded bytes collected before they are written (output_stage.h).
    uint32_t output_block;
    // Room past the block, for a write that starts inside it.
    uint32_t output_overflow;
    // A path buffer, its NUL included (run_state.h).
    uint32_t path;
    // The bytes of an LZW entry's word of its string's last bytes
    // (decoder_tables.h): 8 or 4.
    uint32_t lzw_tail_word;
    // The CRC's tables of 256 words (decode/crc16.cpp): 16 for its step of
    // 16 bytes, or 1 for a byte at a time in 512 bytes.
    uint32_t crc_tables;
};

inline constexpr BufferSizes LARGE_SIZES = {
    uint32_t{64} * 1024,   // input_buffer
    uint32_t{128} * 1024,  // output_block
    256,                   // output_overflow
    4096,                  // path
    8,                     // lzw_tail_word
    16,                    // crc_tables
};

inline constexpr BufferSizes DOS_SIZES = {
    uint32_t{16} * 1024,  // input_buffer
    uint32_t{8} * 1024,   // output_block
    256,                  // output_overflow
    64,                   // path
    4,                    // lzw_tail_word
    1,                    // crc_tables
};

#ifdef MORVA_SIZES_DOS
inline constexpr BufferSizes SIZES = DOS_SIZES;
using LzwTailWord = uint32_t;
#else
inline constexpr BufferSizes SIZES = LARGE_SIZES;
using LzwTailWord = uint64_t;
#endif
static_assert(sizeof(LzwTailWord) == SIZES.lzw_tail_word, "the tail word's type is the size chosen");

// Whether the stub reads an archive's path map and rebuilds the folders,
// long names and permission bits it gives. The DOS program does not: its
// 8.3 names and 64-byte paths hold no such tree, and it extracts the map
// as the text member it is. A build with the DOS sizes elsewhere does the
// same, so the DOS behaviour is tested on every host.
#ifdef MORVA_SIZES_DOS
inline constexpr bool READS_PATH_MAP = false;
#else
inline constexpr bool READS_PATH_MAP = true;
#endif

}  // namespace morva
