// Little-endian loads and stores of 16, 32 and 64 bits at any alignment.
//
// Everything the archive holds is little-endian, and the decoders move
// bytes between their buffers a word at a time; both go through these. On
// a little-endian machine each is one plain load or store.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/sizes.h"

namespace morva {

template <typename Word>
inline Word load_le(const uint8_t* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof word == 2) word = __builtin_bswap16(word);
    if constexpr (sizeof word == 4) word = __builtin_bswap32(word);
    if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
#endif
    return word;
}

template <typename Word>
inline void store_le(uint8_t* p, Word word) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof word == 2) word = __builtin_bswap16(word);
    if constexpr (sizeof word == 4) word = __builtin_bswap32(word);
    if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
#endif
    std::memcpy(p, &word, sizeof word);
}

#ifdef MORVA_FAR_TABLES
// The same through a pointer into the tables' segment (DOS is
// little-endian; x86 takes unaligned words).
template <typename Word>
inline Word load_le(const MORVA_TABLE uint8_t* p) {
    typedef Word __attribute__((aligned(1), may_alias)) Unaligned;
    return *reinterpret_cast<const MORVA_TABLE Unaligned*>(p);
}
template <typename Word>
inline void store_le(MORVA_TABLE uint8_t* p, Word word) {
    typedef Word __attribute__((aligned(1), may_alias)) Unaligned;
    *reinterpret_cast<MORVA_TABLE Unaligned*>(p) = word;
}
#endif

inline uint16_t load_le16(const uint8_t* p) { return load_le<uint16_t>(p); }
inline uint32_t load_le32(const uint8_t* p) { return load_le<uint32_t>(p); }
inline uint64_t load_le64(const uint8_t* p) { return load_le<uint64_t>(p); }
inline void store_le16(uint8_t* p, uint16_t v) { store_le<uint16_t>(p, v); }
inline void store_le32(uint8_t* p, uint32_t v) { store_le<uint32_t>(p, v); }
inline void store_le64(uint8_t* p, uint64_t v) { store_le<uint64_t>(p, v); }

}  // namespace morva
