// The unscrambling printer and the four stored blocks.
//
// stored_texts.inc is written by the build (morva-scramble-texts, from
// banner.txt, closing.txt, help.txt and usage.txt in this directory) and
// holds the scrambled bytes of each block.
#include "texts/stored_text.h"

#include <cstring>

#include "base/messages.h"
#include "texts/text_scrambler.h"

namespace morva {

namespace {

#include "stored_texts.inc"

}  // namespace

// The records are set as the program starts instead of being stored with
// their values: in the program file's writable data they would cost their
// bytes there (the blocks themselves must be writable, the records need not
// be stored).
StoredText BANNER_TEXT;
StoredText CLOSING_TEXT;
StoredText HELP_TEXT;
StoredText USAGE_TEXT;

namespace {

// The banner's block is kept with the read-only data and copied out at
// start. Writable data begins on the page after the relocations that are
// made read-only, so there every byte lengthens the program file, while
// this block fits in the room left before that page.
uint8_t banner_copy[sizeof banner_bytes];

[[gnu::constructor]] void set_stored_texts() {
    std::memcpy(banner_copy, banner_bytes, sizeof banner_copy);
    BANNER_TEXT = {banner_copy, sizeof banner_copy};
    CLOSING_TEXT = {closing_bytes, sizeof closing_bytes};
    HELP_TEXT = {help_bytes, sizeof help_bytes};
    USAGE_TEXT = {usage_bytes, sizeof usage_bytes};
}

}  // namespace

void print_stored_text(StoredText& text) {
    // After one print the block holds unshuffled bytes; printing them again
    // would only show garbage.
    if (text.printed || text.length == 0) return;
    text.printed = true;

    uint16_t n = text.length;
    uint8_t* s = text.bytes;
    unshuffle_block(s, n);
    seed_scramble(n);
    for (uint16_t i = n; i-- > 0;) print_char(static_cast<char>(s[i] - next_scramble_value()));
}

void reset_stored_texts() {
    StoredText* const blocks[] = {&BANNER_TEXT, &CLOSING_TEXT, &HELP_TEXT, &USAGE_TEXT};
    for (StoredText* text : blocks) {
        if (!text->printed) continue;
        reshuffle_block(text->bytes, text->length);
        text->printed = false;
    }
}

}  // namespace morva
