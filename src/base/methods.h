// The compression methods, in one table: what the stub calls each in its
// listing and on its progress line, whether it decodes it, and the word
// that asks morva-make for it. The stub's refusal, listing and progress
// lines, morva-make's -m, help, labels and smallest-of-all trials, and the
// method lists of the tests, fuzzers and benchmarks all read this table,
// so a method added here reaches all of them (or fails their build or
// their tests where it needs code of its own).
//
// A method byte that no row names is unknown: the stub refuses the member.
// A row that is not decoded is listed and passed over; its check fails.
//
// The stub takes its texts from MethodTexts, a compact form built from the
// table when compiling; the table itself, with its pointers and the
// maker's words, never reaches the stub.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/arc_format.h"

namespace morva {

struct MethodInfo {
    Method id;
    const char* listing_name;    // the listing's Method column: LISTING_NAME_SIZE characters
    const char* progress_label;  // before the path on the progress line: PROGRESS_LABEL_SIZE characters
    bool decoded;
    // Tools only. The word of morva-make's -m, or nullptr when morva-make
    // does not write the method; and the lines of its --help about it, a
    // continuation after each '\n'.
    const char* maker_word;
    const char* maker_help;
};

constexpr size_t LISTING_NAME_SIZE = 8;
constexpr size_t PROGRESS_LABEL_SIZE = 13;

// In the order of their numbers, which is also the order of simplicity:
// the smallest-of-all choice keeps the earlier of two equal sizes.
inline constexpr MethodInfo METHOD_TABLE[] = {
    {METHOD_STORED_OLD, " Stored ", " Extracting: ", true, nullptr, nullptr},
    {METHOD_STORED, " Stored ", " Extracting: ", true, "store", "keep the bytes as they are"},
    {METHOD_PACKED, " Packed ", " un-Packing: ", true, "pack", "run-length coding: long runs of one byte shrink"},
    {METHOD_SQUEEZED, "Squeezed", "unSqueezing: ", true, "squeeze",
     "Huffman coding after run-length coding: good for text\nwith a small alphabet (the file is read twice)"},
    {METHOD_CRUNCHED_OLD, "crunched", "uncrunching: ", false, nullptr, nullptr},
    {METHOD_CRUNCHED_OLD_PACKED, "crunched", "uncrunching: ", false, nullptr, nullptr},
    {METHOD_CRUNCHED, "Crunched", "unCrunching: ", true, "crunch", "12-bit LZW after run-length coding"},
    {METHOD_SQUASHED, "Squashed", "unSquashing: ", true, "squash",
     "13-bit LZW: usually the smallest for text and programs"},
};
constexpr size_t METHOD_COUNT = sizeof METHOD_TABLE / sizeof METHOD_TABLE[0];
inline constexpr char UNKNOWN_LISTING_NAME[] = "Unknown ";

// The table's row for a method byte, or nullptr when it names none.
constexpr const MethodInfo* find_method(uint8_t id) {
    for (const MethodInfo& m : METHOD_TABLE)
        if (m.id == id) return &m;
    return nullptr;
}

// One more than the largest method number in the table: the size of an
// array indexed by method.
constexpr size_t METHOD_ID_LIMIT = [] {
    size_t limit = 0;
    for (const MethodInfo& m : METHOD_TABLE)
        if (m.id >= limit) limit = m.id + size_t{1};
    return limit;
}();

// How many rows morva-make writes.
constexpr size_t MAKER_METHOD_COUNT = [] {
    size_t n = 0;
    for (const MethodInfo& m : METHOD_TABLE) n += m.maker_word != nullptr;
    return n;
}();

// A fixed list of methods, as std::array would hold them (the MS-DOS stub
// is built without the C++ library's containers).
template <size_t N>
struct MethodList {
    Method items[N];
    static constexpr size_t size() { return N; }
    constexpr Method operator[](size_t i) const { return items[i]; }
    constexpr const Method* begin() const { return items; }
    constexpr const Method* end() const { return items + N; }
};

// The methods morva-make writes, in table order (simplest first), and the
// methods the stub decodes: the lists the tests, fuzzers and benchmarks
// go through.
inline constexpr auto MAKER_METHODS = [] {
    MethodList<MAKER_METHOD_COUNT> list{};
    size_t n = 0;
    for (const MethodInfo& m : METHOD_TABLE)
        if (m.maker_word != nullptr) list.items[n++] = m.id;
    return list;
}();

constexpr size_t DECODED_METHOD_COUNT = [] {
    size_t n = 0;
    for (const MethodInfo& m : METHOD_TABLE) n += m.decoded;
    return n;
}();

inline constexpr auto DECODED_METHODS = [] {
    MethodList<DECODED_METHOD_COUNT> list{};
    size_t n = 0;
    for (const MethodInfo& m : METHOD_TABLE)
        if (m.decoded) list.items[n++] = m.id;
    return list;
}();

namespace method_table_checks {

constexpr size_t length(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') n++;
    return n;
}

constexpr bool well_formed() {
    for (size_t i = 0; i < METHOD_COUNT; i++) {
        const MethodInfo& m = METHOD_TABLE[i];
        if (m.id == METHOD_END || m.id > METHOD_LAST_IN_HEADER) return false;
        if (i > 0 && METHOD_TABLE[i - 1].id >= m.id) return false;
        if (length(m.listing_name) != LISTING_NAME_SIZE || length(m.progress_label) != PROGRESS_LABEL_SIZE)
            return false;
        if ((m.maker_word == nullptr) != (m.maker_help == nullptr)) return false;
        if (m.maker_word != nullptr && !m.decoded) return false;
    }
    return length(UNKNOWN_LISTING_NAME) == LISTING_NAME_SIZE;
}

}  // namespace method_table_checks

static_assert(method_table_checks::well_formed(),
              "rows in number order, numbers of a header, texts of their column's width, "
              "and morva-make writes only what the stub decodes");

// The stub's form of the table: for every method byte a header can hold,
// the listing name and progress label, as fixed-width texts (no pointers
// to relocate). Methods that share both texts share one entry; an unknown
// method takes the last entry, whose label is never shown.
namespace method_table_checks {

constexpr bool same_text(const char* a, const char* b) {
    for (; *a != '\0' || *b != '\0'; a++, b++)
        if (*a != *b) return false;
    return true;
}

constexpr bool same_texts(const MethodInfo& a, const MethodInfo& b) {
    return same_text(a.listing_name, b.listing_name) && same_text(a.progress_label, b.progress_label);
}

// The row of the first method with the same texts as row i.
constexpr size_t first_alike(size_t i) {
    size_t k = 0;
    while (!same_texts(METHOD_TABLE[k], METHOD_TABLE[i])) k++;
    return k;
}

constexpr size_t distinct_texts() {
    size_t n = 0;
    for (size_t i = 0; i < METHOD_COUNT; i++) n += first_alike(i) == i;
    return n;
}

}  // namespace method_table_checks

struct MethodTexts {
    static constexpr size_t ENTRIES = method_table_checks::distinct_texts() + 1;
    uint8_t entry_of[METHOD_LAST_IN_HEADER + 1];
    char listing_name[ENTRIES][LISTING_NAME_SIZE + 1];
    char progress_label[ENTRIES][PROGRESS_LABEL_SIZE + 1];
};

namespace method_table_checks {

constexpr void copy_text(char* to, const char* from) {
    while ((*to++ = *from++) != '\0') {}
}

constexpr MethodTexts make_method_texts() {
    MethodTexts t{};
    const uint8_t unknown = MethodTexts::ENTRIES - 1;
    for (uint8_t& e : t.entry_of) e = unknown;
    copy_text(t.listing_name[unknown], UNKNOWN_LISTING_NAME);
    copy_text(t.progress_label[unknown], METHOD_TABLE[0].progress_label);
    uint8_t entries = 0;
    uint8_t entry_of_row[METHOD_COUNT] = {};
    for (size_t i = 0; i < METHOD_COUNT; i++) {
        const MethodInfo& m = METHOD_TABLE[i];
        const size_t first = first_alike(i);
        if (first == i) {
            entry_of_row[i] = entries++;
            copy_text(t.listing_name[entry_of_row[i]], m.listing_name);
            copy_text(t.progress_label[entry_of_row[i]], m.progress_label);
        } else {
            entry_of_row[i] = entry_of_row[first];
        }
        t.entry_of[m.id] = entry_of_row[i];
    }
    return t;
}

}  // namespace method_table_checks

inline constexpr MethodTexts METHOD_TEXTS = method_table_checks::make_method_texts();

// The entry of METHOD_TEXTS for a method byte.
constexpr uint8_t method_entry(uint8_t id) {
    return id <= METHOD_LAST_IN_HEADER ? METHOD_TEXTS.entry_of[id] : MethodTexts::ENTRIES - 1;
}

// Whether the table names the method.
constexpr bool method_is_known(uint8_t id) { return method_entry(id) != MethodTexts::ENTRIES - 1; }

}  // namespace morva
