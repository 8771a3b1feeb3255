// Matching one file name pattern against one member name.
//
// Three phases over the two strings: the base parts character by character,
// then (after a '*', or a '?' past the end of the name's base) the star step
// that lets the rest of the base go, then the extension parts. Both strings
// are only ever read forward. The rules are deliberately those of the old
// DOS tools rather than of a shell glob: '*' takes no letters after it in
// the base, a pattern without '.' wants a name without an extension, and a '?'
// may match nothing once the name's part has ended.
#include "driver/pattern_match.h"

namespace morva {

namespace {

bool ends_base(char c) { return c == '.' || c == '\0'; }

enum class BaseOutcome { NO_MATCH, STAR, SEPARATOR };

// Walks the base parts; leaves both positions where the base phase stopped.
BaseOutcome match_base(const char*& p, const char*& c) {
    for (;;) {
        bool pattern_ended = ends_base(*p);
        bool name_ended = ends_base(*c);
        if (!pattern_ended && !name_ended) {
            if (*p == *c || *p == '?') {
                p++;
                c++;
                continue;
            }
            return *p == '*' ? BaseOutcome::STAR : BaseOutcome::NO_MATCH;
        }
        if (!pattern_ended) return (*p == '*' || *p == '?') ? BaseOutcome::STAR : BaseOutcome::NO_MATCH;
        if (!name_ended) return BaseOutcome::NO_MATCH;
        return BaseOutcome::SEPARATOR;
    }
}

bool match_extension(const char* p, const char* c) {
    for (;;) {
        if (*p == *c || *p == '?') {
            if (*c != '\0') {
                p++;
                c++;
                continue;
            }
            if (*p == '\0') return true;
            // A '?' at the end of the name matches nothing, as long as only
            // '?' follow it up to the end of the pattern.
            if (p[1] == '\0') return true;
            if (p[1] != '?') return false;
            p++;
            continue;
        }
        return *p == '*';
    }
}

}  // namespace

bool match_name(const char* pattern, const char* name) {
    const char* p = pattern;
    const char* c = name;

    BaseOutcome outcome = match_base(p, c);
    if (outcome == BaseOutcome::NO_MATCH) return false;

    if (outcome == BaseOutcome::STAR) {
        while (*p == '*' || *p == '?') p++;
        // Letters after a '*' in the base are never matched.
        if (!ends_base(*p)) return false;
        while (!ends_base(*c)) c++;
        if (*c == '\0' && *p == '.' && p[1] != '\0') return p[1] == '*';
    }

    if (*c == '.') c++;
    if (*p == '.') p++;
    return match_extension(p, c);
}

}  // namespace morva
