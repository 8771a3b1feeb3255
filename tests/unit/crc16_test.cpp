// CRC-16/ARC: the check value, and the table and carry-less multiply paths
// held against the bitwise definition and each other.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/arc_format.h"
#include "decode/crc16.h"

using namespace morva;

namespace {

TEST(Crc16, CheckValueOfDigits) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Nine ASCII digits from a starting CRC of 0 must give 0xBB3D, the CRC-16/ARC check value
    // named in the file's opening comment.
    EXPECT_EQ(crc16_update(0, digits, sizeof digits), 0xBB3D);
}

TEST(Crc16, AgreesWithTheBitwiseDefinitionAtEveryLengthAndAlignment) {
    uint8_t data[64];
    for (int i = 0; i < 64; i++) data[i] = static_cast<uint8_t>(i * 37 + 11);
    // The reference applies crc16_step once per byte, with no table and no multiply, so every
    // other path is measured against it.
    auto bitwise = [](uint16_t crc, const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) crc = crc16_step(crc, p[i]);
        return crc;
    };
    // Every start offset from 0 to 7 and every length that stays within the 64 bytes is checked,
    // length 0 included. The starting CRC is nonzero, so a path that ignored its start would fail.
    for (size_t offset = 0; offset < 8; offset++)
        for (size_t n = 0; offset + n <= 64; n++)
            EXPECT_EQ(crc16_update_table(0x1234, data + offset, n), bitwise(0x1234, data + offset, n)) << offset << " " << n;
}

TEST(Crc16, BothPathsAgreeAtEveryLengthAlignmentAndStart) {
#if defined(__x86_64__)
    if (!crc16_clmul_available()) GTEST_SKIP() << "no carry-less multiply on this processor: the table path only";
    std::mt19937 random(7);
    std::vector<uint8_t> data(70000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
    // After every length up to 300 come sizes on either side of 512, 768 and 1024, and larger
    // ones. The largest, 69984 at offset 15, ends at byte 69999, still inside the 70000-byte
    // buffer.
    for (size_t n : {511u, 512u, 513u, 767u, 768u, 1023u, 1024u, 1025u, 4099u, 65536u, 69984u}) lengths.push_back(n);
    for (size_t offset = 0; offset < 16; offset++)
        for (size_t n : lengths) {
            // Each case takes a fresh random starting CRC, so the paths must agree for any start,
            // not just 0.
            const uint16_t start = static_cast<uint16_t>(random());
            const uint16_t by_table = crc16_update_table(start, data.data() + offset, n);
            ASSERT_EQ(crc16_update_clmul(start, data.data() + offset, n), by_table)
                << "offset " << offset << ", length " << n << ", start " << start;
            // The 256-bit path is compared only where crc16_wide_available reports it.
            if (crc16_wide_available()) {
                ASSERT_EQ(crc16_update_wide(start, data.data() + offset, n), by_table)
                    << "256-bit: offset " << offset << ", length " << n << ", start " << start;
            }
        }
    // The general crc16_update must match the table path over the whole buffer from a start of 0.
    EXPECT_EQ(crc16_update(0, data.data(), data.size()), crc16_update_table(0, data.data(), data.size()));
#else
    GTEST_SKIP() << "the carry-less multiply path is built for x86-64 only";
#endif
}

}  // namespace
