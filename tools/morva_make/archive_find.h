// Where the archive in a file begins: at its start (a plain archive), where
// the stamp of our stub in front says, or, behind a stub of another tool
// whose length nothing records, at the first offset from which a whole
// chain of plausible member headers leads to the end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace morva_make {

// How many bytes from a file's start are looked at for a stamp or for the
// start of a chain: more than any stub's length, an instrumented build's
// (about 2 MB) included.
constexpr size_t ARCHIVE_HEAD_SIZE = 16 << 20;

// How many headers the chain search reads in all before it gives up. Each
// offset is read at most once, so this bounds both its time and the memory
// of the offsets already known to lead nowhere; a file that needs more is
// hostile, or an archive of a million members behind a foreign stub.
constexpr size_t CHAIN_SEARCH_HEADER_LIMIT = 1 << 20;

// Reads up to 'n' bytes of the file at 'offset' into 'into'; returns how
// many it read (fewer only at the file's end or on an error).
using ReadAt = std::function<size_t(uint64_t offset, uint8_t* into, size_t n)>;

// The offset of the archive's first header (or end marker) in a file of
// 'file_size' bytes, in this order:
//  - 0 when the file starts with a header or an end marker;
//  - the length stamped into our stub in front, when a header or the end
//    marker starts there (a bare stub, with nothing after it, holds none);
//  - the first offset below ARCHIVE_HEAD_SIZE where a member header starts
//    from which header after header, each plausible (marker, method, a
//    name DOS could hold, data that end inside the file), reaches an end
//    marker.
// Nothing when none of these holds: the file holds no archive.
std::optional<uint32_t> locate_archive(const ReadAt& read_at, uint64_t file_size);

// locate_archive over a file in memory.
std::optional<uint32_t> locate_archive_in(const uint8_t* file, size_t size);

}  // namespace morva_make
