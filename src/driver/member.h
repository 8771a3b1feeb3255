// What is done with one selected member.
#pragma once

namespace morva {

void process_member();

// True when a member name may be written as a file: no path separators or
// drive colon, not "." or "..", not empty, not a name the host reserves.
bool is_safe_member_name(const char* name);

}  // namespace morva
