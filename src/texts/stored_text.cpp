// The unscrambling printer and the four stored blocks.
//
// stored_texts.inc is written by the build (morva-scramble-texts, from
// banner.txt, closing.txt, help.txt and usage.txt in this directory) and
// holds the scrambled bytes of each block.
#include "texts/stored_text.h"

#include "base/messages.h"
#include "texts/text_scrambler.h"

namespace morva {

namespace {

#include "stored_texts.inc"

}  // namespace

StoredText BANNER_TEXT = {banner_bytes, sizeof banner_bytes};
StoredText CLOSING_TEXT = {closing_bytes, sizeof closing_bytes};
StoredText HELP_TEXT = {help_bytes, sizeof help_bytes};
StoredText USAGE_TEXT = {usage_bytes, sizeof usage_bytes};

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
