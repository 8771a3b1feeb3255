// Every record of the run's state, defined together, and the one reset.
//
// All of them but the message handle are zero at the start of a run, so
// they sit in zero-filled storage and cost nothing in the program file.
// Scratch storage that is always written before it is read (the decoder
// tables, the CRC tables, the decoders' working records, the search
// buffers of self location) lives beside its code and needs no reset.
#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "decode/output_stage.h"
#include "driver/listing.h"
#include "driver/output_target.h"
#include "driver/startup.h"
#include "platform/dos.h"
#include "texts/stored_text.h"

namespace morva {

RunState run;
Handle message_handle = STDOUT_HANDLE;
ByteSource byte_source;
MemberHeader member_header;
uint32_t archive_cursor = 0;
OutputStage output_stage;
OutputTarget output_target;
ListingTotals listing_totals;

void reset_run_state() {
    run = RunState{};
    message_handle = STDOUT_HANDLE;
    discard_messages();
    byte_source = ByteSource{};
    member_header = MemberHeader{};
    archive_cursor = 0;
    output_stage = OutputStage{};
    output_target = OutputTarget{};
    listing_totals = ListingTotals{};
    reset_stored_texts();
}

}  // namespace morva
