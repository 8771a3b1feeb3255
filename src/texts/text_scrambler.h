// The generator and the scrambling shared by the stored-text printer and
// the build tool that produces the stored form.
//
// A 10-bit linear congruential generator drives two passes: a shuffle of
// the block's bytes, seeded from the block's byte sum (which a shuffle does
// not change), and a running offset added to each byte, seeded from the
// block's length. The printer undoes both while it prints; the build tool
// applies their inverse once, so the texts never sit in the image in plain.
#pragma once

#include <cstdint>

namespace morva {

// Multiplier = 1 (mod 4) and an odd increment give the full period of 1024.
constexpr uint16_t SCRAMBLE_MULTIPLIER = 421;
constexpr uint16_t SCRAMBLE_INCREMENT = 173;
constexpr uint16_t SCRAMBLE_MASK = 1023;

// The generator state, shared by both passes of a print.
extern uint16_t scramble_state;

void seed_scramble(uint16_t seed);
// Returns the current state and steps the generator.
uint16_t next_scramble_value();

// The 16-bit sum of the bytes.
uint16_t byte_sum(const uint8_t* bytes, uint16_t length);

// The printer's first step: seeded from the byte sum, 'length' swaps of
// bytes[j] with bytes[length - 1 - j], in place.
void unshuffle_block(uint8_t* bytes, uint16_t length);

// The inverse of unshuffle_block.
void reshuffle_block(uint8_t* bytes, uint16_t length);

// Turns plain text into its stored form, in place: the exact inverse of
// printing it.
void scramble_block(uint8_t* bytes, uint16_t length);

}  // namespace morva
