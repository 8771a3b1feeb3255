// File name patterns with '*' and '?' against member names.
//
// The first '.' splits both strings into a base part and an extension part;
// the two parts are matched one after the other in a single forward pass,
// with no backtracking, so a '*' in the base can only swallow the rest of
// the base and a '*' in the extension accepts whatever is left.
#pragma once

namespace morva {

// True when the (upper-cased) name matches the (upper-cased) pattern.
// Reads both strings, changes neither and keeps no state between calls.
bool match_name(const char* pattern, const char* name);

}  // namespace morva
