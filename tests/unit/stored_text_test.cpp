// The stored texts: the unscrambling printer against the build's scrambler,
// the generator, the print-once rule, and the four real blocks against the
// plain texts they were built from.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "support/fake_dos.h"
#include "texts/stored_text.h"
#include "texts/text_scrambler.h"

namespace {

using testing_support::FakeDos;

struct StoredTexts : ::testing::Test {
    FakeDos fake;
    void SetUp() override { testing_support::reset_run(fake); }
    void TearDown() override { morva::reset_stored_texts(); }

    std::string print(morva::StoredText& text) {
        fake.console.clear();
        morva::print_stored_text(text);
        morva::flush_messages();
        return fake.console;
    }
};

TEST_F(StoredTexts, BlockOfLengthOne) {
    // The swap pass swaps s[0] with itself; the second pass is seeded with
    // the length, 1, and that seed is the first value drawn.
    uint8_t byte = 0x42;
    morva::StoredText text = {&byte, 1};
    EXPECT_EQ(print(text), "\x41");
    EXPECT_EQ(byte, 0x42);
}

TEST_F(StoredTexts, PrintingUnshufflesInPlaceAndKeepsTheByteSum) {
    std::string plain = "A block long enough for the shuffle to move bytes about.\r\n";
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    morva::scramble_block(bytes.data(), static_cast<uint16_t>(bytes.size()));
    std::vector<uint8_t> stored = bytes;
    uint16_t sum = morva::byte_sum(bytes.data(), static_cast<uint16_t>(bytes.size()));

    morva::StoredText text = {bytes.data(), static_cast<uint16_t>(bytes.size())};
    EXPECT_EQ(print(text), plain);
    EXPECT_NE(bytes, stored);
    EXPECT_EQ(morva::byte_sum(bytes.data(), static_cast<uint16_t>(bytes.size())), sum);
}

TEST_F(StoredTexts, ScramblerAndPrinterAreExactInverses) {
    std::mt19937 random(20240611);
    // Lengths around the generator's period of 1024 matter: the scrambler
    // replays the swaps backwards over more than one period.
    for (size_t length : {1u, 2u, 3u, 7u, 148u, 449u, 1023u, 1024u, 1025u, 2100u, 65535u}) {
        std::string plain(length, '\0');
        for (char& c : plain) c = static_cast<char>(random());
        std::vector<uint8_t> bytes(plain.begin(), plain.end());
        morva::scramble_block(bytes.data(), static_cast<uint16_t>(length));
        morva::StoredText text = {bytes.data(), static_cast<uint16_t>(length)};
        EXPECT_EQ(print(text), plain) << length;
    }
}

TEST_F(StoredTexts, ReshuffleUndoesUnshuffle) {
    std::vector<uint8_t> bytes(1500);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::vector<uint8_t> original = bytes;
    morva::unshuffle_block(bytes.data(), static_cast<uint16_t>(bytes.size()));
    EXPECT_NE(bytes, original);
    morva::reshuffle_block(bytes.data(), static_cast<uint16_t>(bytes.size()));
    EXPECT_EQ(bytes, original);
}

TEST_F(StoredTexts, GeneratorHasTenBitsAndFullPeriod) {
    morva::seed_scramble(0xFFFF);
    EXPECT_EQ(morva::next_scramble_value(), 1023);  // the seed keeps its low 10 bits
    morva::seed_scramble(0);
    std::set<uint16_t> seen;
    for (int i = 0; i < 1024; i++) seen.insert(morva::next_scramble_value());
    EXPECT_EQ(seen.size(), 1024u);
    EXPECT_EQ(*seen.rbegin(), 1023);
    EXPECT_EQ(morva::next_scramble_value(), 0);  // back at the seed after one period
}

TEST_F(StoredTexts, EachBlockIsPrintedAtMostOnce) {
    std::string plain = "once\r\n";
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    morva::scramble_block(bytes.data(), static_cast<uint16_t>(bytes.size()));
    morva::StoredText text = {bytes.data(), static_cast<uint16_t>(bytes.size())};
    EXPECT_EQ(print(text), plain);
    EXPECT_EQ(print(text), "");
}

std::string read_source_text(const std::string& name) {
    std::ifstream in(std::string(MORVA_SOURCE_DIR) + "/src/texts/" + name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The plain text as the screen shows it: LF turned into CR LF, and the
// version placeholder matched as a version number.
std::regex screen_pattern(const std::string& plain) {
    std::string pattern;
    for (size_t i = 0; i < plain.size(); i++) {
        if (plain.compare(i, 9, "@VERSION@") == 0) {
            pattern += "[0-9]+\\.[0-9]+(\\.[0-9]+)?";
            i += 8;
        } else if (plain[i] == '\n') {
            pattern += "\r\n";
        } else if (std::isalnum(static_cast<unsigned char>(plain[i])) || plain[i] == ' ') {
            pattern += plain[i];
        } else {
            pattern += std::string("\\") + plain[i];
        }
    }
    return std::regex(pattern);
}

TEST_F(StoredTexts, TheFourBlocksShowTheirPlainTexts) {
    const struct {
        const char* file;
        morva::StoredText* block;
    } blocks[] = {{"banner.txt", &morva::BANNER_TEXT},
                  {"closing.txt", &morva::CLOSING_TEXT},
                  {"help.txt", &morva::HELP_TEXT},
                  {"usage.txt", &morva::USAGE_TEXT}};
    for (const auto& b : blocks) {
        std::string plain = read_source_text(b.file);
        ASSERT_FALSE(plain.empty()) << b.file;
        // Stored scrambled: no line of the text is in the image as it stands.
        std::string stored(b.block->bytes, b.block->bytes + b.block->length);
        std::string first_line = plain.substr(0, plain.find('\n', 1));
        EXPECT_EQ(stored.find(first_line.substr(first_line.find_first_not_of('\n'))), std::string::npos) << b.file;

        std::string shown = print(*b.block);
        EXPECT_TRUE(std::regex_match(shown, screen_pattern(plain))) << b.file << ":\n" << shown;
        EXPECT_EQ(shown.size(), b.block->length) << b.file;

        // Every line ends in CR LF and fits 80 columns without touching the last.
        size_t start = 0;
        while (start < shown.size()) {
            size_t end = shown.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << b.file << ": text after the last CR LF";
            std::string line = shown.substr(start, end - start);
            EXPECT_LE(line.size(), 79u) << b.file << ": " << line;
            EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos) << b.file << ": " << line;
            start = end + 2;
        }
    }
}

TEST_F(StoredTexts, ResetPutsPrintedBlocksBack) {
    std::string first = print(morva::BANNER_TEXT);
    EXPECT_EQ(print(morva::BANNER_TEXT), "");
    morva::reset_stored_texts();
    EXPECT_EQ(print(morva::BANNER_TEXT), first);
    EXPECT_NE(first.find("morva-stub "), std::string::npos);
}

}  // namespace
