// What is done with one selected member.
#pragma once

namespace morva {

void process_member();

// Decodes the member in member_header into the output target prepared for
// it and reports the verdict ("Ok" in test mode, a CRC warning, an invalid
// tree), setting the exit status for a failure. False when the member was
// abandoned (its output file discarded), true when it was decoded.
bool decode_and_report();

}  // namespace morva
