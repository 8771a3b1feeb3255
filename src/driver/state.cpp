// The one reset of the run's state: each layer's own reset, lower layers
// first, and the driver's records.
//
// Each layer defines its records beside its code. All of them but the
// message handle are zero at the start of a run, so they sit in zero-filled
// storage and cost nothing in the program file. Scratch storage that is
// always written before it is read (the decoder tables, the CRC tables, the
// decoders' working records, the search buffers of self location) needs no
// reset.
#include "archive/member_header.h"
#include "base/run_state.h"
#include "decode/output_stage.h"
#include "driver/listing.h"
#include "driver/output_target.h"
#include "driver/path_map.h"
#include "driver/startup.h"
#include "texts/stored_text.h"

namespace morva {

void reset_run_state() {
    reset_base_state();
    reset_stored_texts();
    reset_archive_state();
    reset_decode_state();
    output_target = OutputTarget{};
    listing_totals = ListingTotals{};
    reset_path_map();
}

}  // namespace morva
