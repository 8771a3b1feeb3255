// Writing archives in the format the stub reads: member headers, the
// member encodings, password scrambling, the end marker and the comment
// trailer. Used by morva-make and by the tests, which build hostile and
// well-formed archives with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arcwrite/stream.h"
#include "base/arc_format.h"

namespace arcwrite {

// The method numbers are the format's (base/arc_format.h).
using enum morva::Method;

constexpr size_t NAME_MAX_LENGTH = morva::NAME_FIELD_SIZE - 1;
constexpr size_t COMMENT_MAX_LENGTH = morva::COMMENT_TEXT_SIZE;
// The largest member, and the largest combined file: sizes and file
// offsets are 32-bit numbers in the archive and in the stub.
constexpr uint64_t SIZE_LIMIT = 0xFFFFFFFFu;

uint16_t crc16(const Bytes& data);

// The run-length code: a byte repeated n times (3 <= n <= 255) becomes the
// byte, the run marker and n; a literal marker becomes the marker and 0.
Bytes rle_encode(const Bytes& data);

// Member encodings in stream form. make_encoder returns the stage that
// turns plain bytes into member data for 'method' (2, 3, 8, 9; squeeze
// needs two passes and has its own stages in squeeze_encode.h), and
// encode_stream runs any method over a source, the member data into 'out'
// (finished). Both throw std::invalid_argument for any other method.
std::unique_ptr<ByteSink> make_encoder(uint8_t method, ByteSink& out);
void encode_stream(uint8_t method, BlockSource& in, ByteSink& out);

// Member encodings of whole buffers, by the same stages. Each returns the
// member data for its method.
Bytes encode_stored(const Bytes& data);
Bytes encode_packed(const Bytes& data);
Bytes encode_squeezed(const Bytes& data);  // squeeze_encode.cpp
Bytes encode_crunched(const Bytes& data);  // lzw_encode.cpp
Bytes encode_squashed(const Bytes& data);  // lzw_encode.cpp
// Encodes by method number (2, 3, 4, 8, 9); throws for any other.
Bytes encode_member(uint8_t method, const Bytes& data);

// XORs the data with the upper-cased password repeated.
void scramble(Bytes& data, const std::string& password);
std::string upcase(const std::string& s);

// A member as it goes into the archive.
struct ArchiveMember {
    std::string name;  // stored as is; up to 13 bytes (a 13th non-NUL byte is allowed for tests)
    uint8_t method = METHOD_STORED;
    Bytes data;        // member data exactly as stored (already encoded/scrambled)
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t crc = 0;
    uint32_t original_size = 0;
    // Overrides the compressed size written in the header (for damaged archives).
    bool size_override = false;
    uint32_t compressed_size = 0;
};

// Header bytes, laid out as base/arc_format.h says.
Bytes header_bytes(const ArchiveMember& m);
Bytes member_bytes(const ArchiveMember& m);

// A member made from plain content: encoded by 'method', CRC and sizes
// filled in, scrambled with 'password' when it is not empty.
ArchiveMember make_member(const std::string& name, const Bytes& content, uint8_t method,
                       const std::string& password = "", uint16_t date = 0, uint16_t time = 0);

Bytes end_marker();

// The 72-byte trailer for a comment whose record starts at 'record_offset'
// in the combined file, with the stub 'archive_start' bytes long.
Bytes comment_trailer(const std::string& comment, uint64_t record_offset, uint32_t archive_start);

// Archive bytes: members, end marker.
Bytes archive_bytes(const std::vector<ArchiveMember>& members);

// A whole self-extracting file: stub, members, end marker and (when the
// comment is not empty) the trailer.
Bytes combined_file(const Bytes& stub, const std::vector<ArchiveMember>& members,
                    const std::string& comment = "");

// DOS local date and time words for a POSIX time, seconds rounded down to
// the two-second step. A time before 1980-01-01 00:00:00 or after
// 2107-12-31 23:59:58, local time, is clamped to that bound and the result
// is false.
bool dos_date_time(int64_t posix_time, uint16_t& date, uint16_t& time);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& data);

}  // namespace arcwrite
