// The sizes of the program's buffers and where the decoder tables live,
// per host.
//
// Hosts with a flat address space (POSIX, Windows) keep large buffers:
// MORVA_TABLE is empty. The MS-DOS build (MORVA_HOST_MSDOS, clang -m16)
// runs in one 64 KiB segment with the buffers DOS programs have, and keeps
// the decoder tables in a segment of their own that GS holds: MORVA_TABLE
// marks the tables' object and every pointer into it, so the compiler adds
// the GS prefix to those accesses.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef MORVA_HOST_MSDOS
#define MORVA_FAR_TABLES 1
#define MORVA_TABLE __attribute__((address_space(256)))
#else
#define MORVA_TABLE
#endif

namespace morva {

#ifdef MORVA_HOST_MSDOS
constexpr int INPUT_BUFFER_BYTES = 16 * 1024;
constexpr int OUTPUT_BLOCK_BYTES = 8 * 1024;
constexpr size_t PATH_BYTES = 64;
constexpr int SQUEEZE_TABLE_MAX_BITS = 12;
// One 256-entry CRC table: sixteen would take 8 KiB of the one segment.
constexpr int CRC_TABLE_SLICES = 1;
// The LZW entry's word of its string's last bytes: 4 bytes, so that
// 8192 entries of word, prefix and length fill the 64 KiB segment.
using LzwTailWord = uint32_t;
#else
constexpr int INPUT_BUFFER_BYTES = 64 * 1024;
constexpr int OUTPUT_BLOCK_BYTES = 128 * 1024;
constexpr size_t PATH_BYTES = 4096;
constexpr int SQUEEZE_TABLE_MAX_BITS = 12;
constexpr int CRC_TABLE_SLICES = 16;
#ifdef MORVA_LZW_TAIL32
using LzwTailWord = uint32_t;  // the DOS build's word, for testing it on a host
#else
using LzwTailWord = uint64_t;
#endif
#endif

}  // namespace morva
