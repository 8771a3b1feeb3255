// The walk's loop. The headers come from archive/member_header.h; a member
// no pattern selects is passed over unread.
#include "driver/walk.h"

#include <cstring>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "archive/trailer.h"
#include "base/ascii.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "driver/listing.h"
#include "driver/member.h"
#include "driver/path_map.h"
#include "driver/pattern_match.h"
#include "platform/dos.h"

namespace morva {

namespace {

bool selected_by_patterns(const char* name) {
    char upper_name[NAME_FIELD_SIZE];
    std::memcpy(upper_name, name, NAME_FIELD_SIZE);
    upcase_ascii(upper_name);
    for (int i = run.pattern_count - 1; i >= 0; i--)
        if (match_name(run.patterns[i], upper_name)) return true;
    return false;
}

}  // namespace

void walk_archive(const char* path, uint32_t length) {
    print_newline();
    bool searching = run.pattern_count != 0 || run.run_mode == RunMode::VIEW || run.test;
    print_text(searching ? "Searching: " : "Unarcing: ");
    print_shown(path);  // a file name may hold control bytes

    listing_totals = ListingTotals{};
    // The byte source unscrambles the members with the run's key.
    byte_source.key = run.key;
    show_archive_comment(length);
    go_to_first_header();
    print_newline();

    bool first = true;
    while (read_member_header()) {
        const bool selected = run.pattern_count == 0 || selected_by_patterns(member_header.name);
        if constexpr (READS_PATH_MAP) {
            if (first) open_path_map(path);
            else take_map_entry(member_header.name);
            first = false;
            // The map is listed, tested, shown and printed like any member,
            // but never extracted to a file; and it is not scrambled.
            if (path_map.at_map) {
                if (selected && (run.run_mode != RunMode::EXTRACT || run.test)) {
                    byte_source.key = nullptr;
                    process_member();
                    byte_source.key = run.key;
                } else {
                    skip_member_data(byte_source, member_header.compressed_size);
                }
                continue;
            }
        }
        if (selected)
            process_member();
        else
            skip_member_data(byte_source, member_header.compressed_size);
    }
    if (listing_totals.header_printed) print_totals();
    if constexpr (READS_PATH_MAP) close_path_map();
    dos.close_file(byte_source.handle);
}

}  // namespace morva
