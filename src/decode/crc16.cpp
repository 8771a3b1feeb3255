// CRC-16/ARC, by table and by carry-less multiply.
//
// Two paths with the same result as the bitwise definition (crc16_step in
// base/arc_format.h). The table path folds sixteen bytes per step ("slicing
// by 16"): sixteen 256-entry tables, built on first use into zero-filled
// storage so they cost nothing in the program file. Where the processor
// multiplies without carries (x86-64 PCLMULQDQ, checked at run time), longer
// spans are folded 64 bytes at a time into a 16-byte remainder of the same
// CRC, which the table path then finishes.
#include "decode/crc16.h"

#include "base/arc_format.h"
#include "platform/sizes.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define MORVA_CRC_CLMUL 1
#endif

namespace morva {

namespace {

constexpr int CRC_SLICES = static_cast<int>(SIZES.crc_tables);
static_assert(CRC_SLICES == 16 || CRC_SLICES == 1, "the step is written out for 16 bytes, or takes one");
uint16_t crc16_storage[CRC_SLICES][256];
// The tables once built, else null. The step below reads them through this
// pointer, held in a register: taken from the symbol, position-independent
// code on 32-bit x86 spends a second instruction on every lookup.
const uint16_t (*crc16_table)[256] = nullptr;
bool crc16_clmul = false;
#ifdef MORVA_CRC_CLMUL
bool crc16_wide = false;

uint32_t xgetbv0() {
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}
#endif

[[gnu::cold]] void build_crc16_table() {
    for (int i = 0; i < 256; i++) crc16_storage[0][i] = crc16_step(0, static_cast<uint8_t>(i));
    for (int k = 1; k < CRC_SLICES; k++)
        for (int i = 0; i < 256; i++) {
            uint16_t prev = crc16_storage[k - 1][i];
            crc16_storage[k][i] = static_cast<uint16_t>((prev >> 8) ^ crc16_storage[0][prev & 0xFF]);
        }
#ifdef MORVA_CRC_CLMUL
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    crc16_clmul = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) != 0;
    // The 256-bit multiply needs AVX2 and VPCLMULQDQ, and a system that
    // saves the AVX registers (XCR0 bits 1 and 2).
    const bool os_saves_avx = crc16_clmul && (ecx & bit_OSXSAVE) != 0 && (xgetbv0() & 6) == 6;
    unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
    crc16_wide = os_saves_avx && __get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) &&
                 (ebx7 & bit_AVX2) != 0 && (ecx7 & bit_VPCLMULQDQ) != 0;
#endif
    crc16_table = crc16_storage;
}

#ifdef MORVA_CRC_CLMUL
// x^n modulo the CRC's polynomial (x^16 + x^15 + x^2 + 1), bit d holding
// the coefficient of x^d.
constexpr uint32_t x_power_mod(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; i++) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x18005;
    }
    return r;
}

// The fold constant that multiplies by x^n: as the CRC is reflected, the
// first data bit is the highest power, and a 64-bit lane holds x^63 in bit
// 0. A carry-less product of two such lanes comes out one power low, so the
// constant carries x^(n - 1). Evaluated while compiling: clang at -O2
// otherwise runs the loops of x_power_mod at every call.
consteval long long fold_constant(unsigned n) {
    const uint32_t r = x_power_mod(n - 1);
    uint64_t lane = 0;
    for (unsigned d = 0; d < 16; d++)
        if (r >> d & 1) lane |= uint64_t{1} << (63 - d);
    return static_cast<long long>(lane);
}

// A 16-byte remainder X moved on by 'distance' bits: its first eight bytes
// stand for x^64 and more, so X * x^distance is their product with
// x^(distance + 64) plus the last eight bytes' product with x^distance.
[[gnu::target("pclmul")]] inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

[[gnu::target("pclmul")]] __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

#endif

uint16_t crc16_by_table(uint16_t crc, const uint8_t* data, size_t count) {
    const uint16_t(*t)[256] = crc16_table;
    // Each byte of a step is advanced through the bytes that follow it in
    // the step by the table of that distance.
    if constexpr (CRC_SLICES == 16) while (count >= CRC_SLICES) {
        uint16_t x = static_cast<uint16_t>(crc ^ (data[0] | data[1] << 8));
        crc = static_cast<uint16_t>(t[15][x & 0xFF] ^ t[14][x >> 8] ^ t[13][data[2]] ^ t[12][data[3]] ^
                                    t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]] ^
                                    t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^
                                    t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);
        data += CRC_SLICES;
        count -= CRC_SLICES;
    }
    while (count-- > 0) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
    return crc;
}

}  // namespace

#ifdef MORVA_CRC_CLMUL
// The CRC with an initial value c equals the CRC from 0 of the data with c
// added to its first two bytes; and from 0 it depends only on the data's
// remainder, so four 16-byte lanes are folded 512 bits on, then into one.
[[gnu::target("pclmul")]] uint16_t crc16_update_clmul(uint16_t crc, const uint8_t* data, size_t count) {
    if (count < 64) return crc16_update_table(crc, data, count);
    const __m128i by512 = _mm_set_epi64x(fold_constant(512), fold_constant(512 + 64));
    const __m128i by128 = _mm_set_epi64x(fold_constant(128), fold_constant(128 + 64));
    __m128i x0 = _mm_xor_si128(load16(data), _mm_cvtsi32_si128(crc));
    __m128i x1 = load16(data + 16);
    __m128i x2 = load16(data + 32);
    __m128i x3 = load16(data + 48);
    data += 64;
    count -= 64;
    while (count >= 64) {
        x0 = _mm_xor_si128(fold(x0, by512), load16(data));
        x1 = _mm_xor_si128(fold(x1, by512), load16(data + 16));
        x2 = _mm_xor_si128(fold(x2, by512), load16(data + 32));
        x3 = _mm_xor_si128(fold(x3, by512), load16(data + 48));
        data += 64;
        count -= 64;
    }
    x1 = _mm_xor_si128(fold(x0, by128), x1);
    x2 = _mm_xor_si128(fold(x1, by128), x2);
    x3 = _mm_xor_si128(fold(x2, by128), x3);
    while (count >= 16) {
        x3 = _mm_xor_si128(fold(x3, by128), load16(data));
        data += 16;
        count -= 16;
    }
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x3);
    return crc16_by_table(crc16_by_table(0, rest, 16), data, count);
}

// The same folding, 256 bytes a round in eight 256-bit lanes: twice the
// width and twice the independent chains of the loop above. The lanes are
// then a 256-byte message with the same CRC from 0 as the data so far from
// 'crc'; the 128-bit path finishes it and the tail.
[[gnu::target("avx2,vpclmulqdq")]] uint16_t crc16_update_wide(uint16_t crc, const uint8_t* data, size_t count) {
    constexpr int LANES = 8;
    constexpr size_t ROUND = LANES * 32;
    if (count < 2 * ROUND) return crc16_update_clmul(crc, data, count);
    const __m256i k =
        _mm256_broadcastsi128_si256(_mm_set_epi64x(fold_constant(8 * ROUND), fold_constant(8 * ROUND + 64)));
    __m256i x[LANES];
    for (int i = 0; i < LANES; i++) x[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
    x[0] = _mm256_xor_si256(x[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
    data += ROUND;
    count -= ROUND;
    while (count >= ROUND) {
        for (int i = 0; i < LANES; i++) {
            const __m256i folded =
                _mm256_xor_si256(_mm256_clmulepi64_epi128(x[i], k, 0x00), _mm256_clmulepi64_epi128(x[i], k, 0x11));
            x[i] = _mm256_xor_si256(folded, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i)));
        }
        data += ROUND;
        count -= ROUND;
    }
    alignas(32) uint8_t lanes[ROUND];
    for (int i = 0; i < LANES; i++) _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 32 * i), x[i]);
    return crc16_update_clmul(crc16_update_clmul(0, lanes, ROUND), data, count);
}

bool crc16_wide_available() {
    if (crc16_table == nullptr) build_crc16_table();
    return crc16_wide;
}
#endif

bool crc16_clmul_available() {
    if (crc16_table == nullptr) build_crc16_table();
    return crc16_clmul;
}

uint16_t crc16_update_table(uint16_t crc, const uint8_t* data, size_t count) {
    if (crc16_table == nullptr) build_crc16_table();
    return crc16_by_table(crc, data, count);
}

uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t count) {
    if (crc16_table == nullptr) build_crc16_table();
#ifdef MORVA_CRC_CLMUL
    if (crc16_wide && count >= 512) return crc16_update_wide(crc, data, count);
    if (crc16_clmul && count >= 64) return crc16_update_clmul(crc, data, count);
#endif
    return crc16_by_table(crc, data, count);
}

}  // namespace morva
