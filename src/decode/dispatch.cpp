// Member decoding: budget and password set up, decoder chosen by method,
// final flush and the CRC verdict.
#include "decode/dispatch.h"

#include "archive/byte_source.h"
#include "archive/walk.h"
#include "decode/lzw.h"
#include "decode/output_stage.h"
#include "decode/squeeze.h"
#include "driver/messages.h"
#include "driver/run_state.h"

namespace morva {

void copy_stored() {
    int b;
    while ((b = next_member_byte()) != END_OF_DATA) put_raw(static_cast<uint8_t>(b));
}

void copy_packed() {
    int b;
    while ((b = next_member_byte()) != END_OF_DATA) put_rle(static_cast<uint8_t>(b));
}

namespace {

// Methods 5 and 6 (the older crunched forms) have no decoder. Their data are
// passed over so that the walk goes on at the next header instead of
// scanning the member's data for header marks; the verdict reports them.
void pass_over_member() {
    while (next_member_byte() != END_OF_DATA) {
    }
}

}  // namespace

int decode_member() {
    const MemberHeader& h = member_header;
    output_stage.running_crc = 0;
    byte_source.member_budget = h.compressed_size;
    if (h.compressed_size != 0) {
        begin_member_output();
        if (run.password) byte_source.key_cursor = ByteSource::KEY_FIRST;
        unscramble_input();
        switch (h.method) {
        case 2:
            copy_stored();
            break;
        case 3:
            copy_packed();
            break;
        case 4:
            if (!squeeze_decode()) {
                byte_source.key_cursor = ByteSource::KEY_INACTIVE;
                return 0;
            }
            break;
        case 8:
            decode_lzw(12);
            break;
        case 9:
            decode_lzw(13);
            break;
        default:
            pass_over_member();
            break;
        }
        flush_output();
        byte_source.key_cursor = ByteSource::KEY_INACTIVE;
    }
    if (h.crc != output_stage.running_crc) {
        print_text("MORVA:  Warning!  file ");
        print_shown(h.name);
        print_line(" fails CRC check.");
        run.exit_status = 1;
    } else if (run.test) {
        print_line("Ok");
    }
    return 1;
}

}  // namespace morva
