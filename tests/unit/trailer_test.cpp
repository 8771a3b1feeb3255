// The comment trailer: which signature counts, where the pointer leads, and
// every way a trailer can fail to be one. archive_start() is the unstamped
// library's value here (0), so pointers are computed from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/member_header.h"
#include "archive/trailer.h"
#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "support/bytes.h"
#include "support/fake_dos.h"

namespace {

using testing_support::operator+;
using arcwrite::Bytes;

const Bytes SIGNATURE(std::begin(morva::TRAILER_SIGNATURE), std::end(morva::TRAILER_SIGNATURE));

Bytes filler(size_t n, uint8_t value = 'x') { return Bytes(n, value); }

// A trailer whose record is at 'offset' of the file.
Bytes trailer_at(const std::string& comment, size_t offset) {
    return arcwrite::comment_trailer(comment, offset, morva::archive_start());
}

// An archive with one member and its end marker, standing in for the part
// before the trailer.
Bytes archive() {
    return arcwrite::archive_bytes({arcwrite::make_member("A.TXT", Bytes{'a', 'b'}, morva::METHOD_STORED)});
}

Bytes with_trailer(const Bytes& body, const std::string& comment) { return body + trailer_at(comment, body.size()); }

std::string padded(const std::string& comment) { return comment + std::string(32 - comment.size(), ' '); }

struct TrailerCase {
    const char* what;
    Bytes file;
    std::string shown;  // what follows the title, "" for no comment
};

std::vector<TrailerCase> trailer_cases() {
    std::vector<TrailerCase> cases;
    Bytes body = archive();

    cases.push_back({"a trailer after the end marker", with_trailer(body, "Hello"), " - " + padded("Hello")});
    cases.push_back({"32 characters fill the text", with_trailer(body, std::string(32, 'C')), " - " + std::string(32, 'C')});
    cases.push_back({"a NUL ends the comment early", with_trailer(body, std::string("0123456789\0tail", 15)),
                     " - 0123456789"});
    cases.push_back({"control bytes are shown as '?'", with_trailer(body, "Hi\x1B[2J\x07"), " - " + padded("Hi?[2J?")});
    cases.push_back({"no trailer after the end marker", body, ""});

    Bytes first = with_trailer(body, "first");
    cases.push_back({"of two trailers the later counts", with_trailer(first, "second"), " - " + padded("second")});

    // The last signature has fewer than four bytes after it: not considered.
    Bytes late = with_trailer(body, "valid") + SIGNATURE + Bytes{1, 2, 3};
    cases.push_back({"a signature in the last 7 bytes is ignored", late, " - " + padded("valid")});

    Bytes bad35 = with_trailer(body, "flagged");
    bad35[body.size() + 35] = 'X';
    cases.push_back({"byte 35 not zero", bad35, ""});

    // The pointer alone says where the record is: here well before the
    // signature, with unrelated bytes in between.
    Bytes record = trailer_at("elsewhere", 0);
    Bytes detached = body + Bytes(record.begin(), record.begin() + 36) + filler(100);
    Bytes signature = trailer_at("elsewhere", body.size());
    detached = detached + Bytes(signature.begin() + 64, signature.end());
    cases.push_back({"the record is found through the pointer", detached, " - " + padded("elsewhere")});

    Bytes before_start = body + filler(64) + SIGNATURE + Bytes{0, 0, 0, 0};
    cases.push_back({"a pointer before the start of the file", before_start, ""});

    // The record would start 10 bytes before the end: it cannot be read whole.
    Bytes short_record = body + filler(64) + SIGNATURE;
    uint32_t v = static_cast<uint32_t>(short_record.size() + 4 - 10) - morva::archive_start() + 32;
    short_record = short_record + Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    cases.push_back({"a record cut short by the end of the file", short_record, ""});

    // The signature is 8 bytes before the trailer's end.
    Bytes far = with_trailer(body, "near the edge") + filler(1032 - 8);
    cases.push_back({"a signature at the first byte of the tail", far, " - " + padded("near the edge")});
    Bytes too_far = with_trailer(body, "too far") + filler(1032 - 8 + 1);
    cases.push_back({"a signature one byte before the tail", too_far, ""});

    Bytes smallest = trailer_at("tiny", 0) + filler(2);
    cases.push_back({"a file of 74 bytes is searched", smallest, " - " + padded("tiny")});
    Bytes too_small = trailer_at("tiny", 0) + filler(1);
    cases.push_back({"a file of 73 bytes is not", too_small, ""});
    return cases;
}

TEST(ShowArchiveComment, Cases) {
    for (const TrailerCase& c : trailer_cases()) {
        testing_support::FakeDos fake;
        testing_support::reset_run(fake);
        testing_support::load_archive(fake, c.file);
        morva::show_archive_comment(static_cast<uint32_t>(c.file.size()));
        morva::flush_messages();
        EXPECT_EQ(fake.console, c.shown) << c.what;
    }
}

TEST(FindLastSignature, RangeAndOrder) {
    const Bytes sig = SIGNATURE;
    const struct {
        const char* what;
        Bytes data;
        int expected;
    } cases[] = {
        {"none", filler(20), -1},
        {"too short to hold one", sig + filler(3), -1},
        {"exactly room for the pointer", sig + filler(4), 0},
        {"the later of two", filler(2) + sig + filler(5) + sig + filler(4), 11},
        {"a partial match hides nothing", Bytes{'Q'} + SIGNATURE + filler(4), 1},
        {"a later one without room is skipped", sig + filler(6) + sig + filler(3), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(morva::find_last_signature(c.data.data(), static_cast<uint32_t>(c.data.size())), c.expected)
            << c.what;
}

}  // namespace
