// The archive format, in one place: the stub reads it, and the archive
// writer, morva-make, the stamping tool and the tests write or check it.
// Header-only and free of the stub's state, so the tools use it as it is.
//
// A self-extracting file is the stub, then members from the stub's own
// length on (each a header and its data), an end marker, and optionally
// the comment trailer. A member header, 29 bytes:
//
//   offset  size  field
//        0     1  HEADER_MARK
//        1     1  method (Method, base/methods.h); METHOD_END, the end marker, stops here
//        2    13  name: up to 12 characters, NUL-padded
//       15     4  compressed size: the member data after the header
//       19     2  DOS date
//       21     2  DOS time
//       23     2  CRC-16/ARC of the original bytes
//       25     4  original size; not there for METHOD_STORED_OLD
//
// The header's "body" is what follows mark and method; the offsets below
// count from its start. All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morva {

constexpr uint8_t HEADER_MARK = 0x1A;

enum Method : uint8_t {
    METHOD_END = 0,
    METHOD_STORED_OLD = 1,  // stored, with the shorter header
    METHOD_STORED = 2,
    METHOD_PACKED = 3,      // the run-length code
    METHOD_SQUEEZED = 4,    // a Huffman code over the run-length code
    METHOD_CRUNCHED_OLD = 5,         // older LZW forms: listed, not decoded
    METHOD_CRUNCHED_OLD_PACKED = 6,
    METHOD_UNKNOWN = 7,     // refused, as is every method base/methods.h does not name
    METHOD_CRUNCHED = 8,    // 12-bit dynamic LZW over the run-length code
    METHOD_SQUASHED = 9,    // 13-bit dynamic LZW
};
// A mark followed by a method byte up to this one starts a header; after
// any other byte the mark is taken for data.
constexpr uint8_t METHOD_LAST_IN_HEADER = 11;

constexpr int NAME_FIELD_SIZE = 13;
constexpr int HEADER_BODY_SIZE = 27;
constexpr int OLD_HEADER_BODY_SIZE = 23;  // METHOD_STORED_OLD: no original size
constexpr int HEADER_SIZE = 2 + HEADER_BODY_SIZE;

constexpr int BODY_NAME_AT = 0;
constexpr int BODY_COMPRESSED_SIZE_AT = 13;
constexpr int BODY_DATE_AT = 17;
constexpr int BODY_TIME_AT = 19;
constexpr int BODY_CRC_AT = 21;
constexpr int BODY_ORIGINAL_SIZE_AT = 23;

// The run-length code, used by packed, squeezed and crunched members: a
// byte X, RUN_MARKER and n (2 to 255) stand for n copies of X; RUN_MARKER
// and 0 for one literal RUN_MARKER; RUN_MARKER and 1 for nothing more.
constexpr uint8_t RUN_MARKER = 0x90;

// CRC-16/ARC: reflected polynomial 8005h, initial value 0, no final XOR.
// crc16_step is the definition; table-driven forms are built from it.
constexpr uint16_t CRC16_POLYNOMIAL = 0xA001;

constexpr uint16_t crc16_step(uint16_t crc, uint8_t byte) {
    crc = static_cast<uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; bit++)
        crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ CRC16_POLYNOMIAL : crc >> 1);
    return crc;
}

// The path map: an ordinary member, the first of the archive, that gives
// the members after it back their folders, long names and permission bits.
// Any reader of the format sees a text member named PATH_MAP_NAME; the
// POSIX and Windows stubs take it for a map when its text starts with the
// signature line, and read it in step with the walk (the MS-DOS stub
// extracts it as the text it is). The text is UTF-8 with CR LF line ends:
//
//   MORVA PATH MAP 1              the signature, a space, the version
//   members N                     how many members follow the map
//   password SSSS CCCC            only when the members are scrambled
//   NAME<TAB>MODE<TAB>PATH        one line per member, in archive order
//
// NAME is the member's stored name; MODE its permission bits, rwx only, as
// 3 or 4 octal digits (0644); PATH its path below the output folder in
// UTF-8, folders separated by '/', without '.', '..' or empty components,
// '\', ':' or control characters, at most PATH_MAP_PATH_MAX bytes. SSSS
// is a salt and CCCC the CRC-16 of the salt's two bytes (least significant
// first) followed by the password as the members are scrambled with it
// (upper-cased a to z), both 4 upper-case hexadecimal digits: a run can
// tell a missing or wrong password before it writes anything. The map is
// not scrambled itself. It is stored, packed or squeezed, the methods a
// stub decodes beside the member it is extracting.
inline constexpr char PATH_MAP_NAME[] = "MORVAMAP.TXT";
inline constexpr char PATH_MAP_SIGNATURE[] = "MORVA PATH MAP";
constexpr int PATH_MAP_VERSION = 1;
constexpr uint32_t PATH_MAP_PATH_MAX = 1024;
constexpr uint16_t PATH_MAP_MODE_BITS = 0777;

constexpr uint16_t path_map_password_check(uint16_t salt, const char* key, size_t length) {
    uint16_t crc = crc16_step(crc16_step(0, static_cast<uint8_t>(salt & 0xFF)), static_cast<uint8_t>(salt >> 8));
    for (size_t i = 0; i < length; i++) crc = crc16_step(crc, static_cast<uint8_t>(key[i]));
    return crc;
}

// The comment trailer after the end marker, 72 bytes: a 64-byte block
// whose first 36 bytes are the comment record (32 bytes of text, padded
// with spaces, and a NUL at COMMENT_RECORD_NUL_AT), then the signature and
// a 4-byte pointer to the record. The pointer counts from the stub's
// length minus COMMENT_POINTER_BIAS, so the record may lie anywhere. The
// reader looks for the last signature in the file's last
// TRAILER_SEARCH_SIZE bytes, and not at all in a file shorter than
// TRAILER_MIN_TAIL.
constexpr uint8_t TRAILER_SIGNATURE[4] = {'Q', 'Z', 0xAA, 0x55};
constexpr int COMMENT_TEXT_SIZE = 32;
constexpr int COMMENT_RECORD_SIZE = 36;
constexpr int COMMENT_RECORD_NUL_AT = 35;
constexpr int TRAILER_BLOCK_SIZE = 64;
constexpr int TRAILER_SIZE = TRAILER_BLOCK_SIZE + 4 + 4;
constexpr uint32_t COMMENT_POINTER_BIAS = 32;
constexpr uint32_t TRAILER_SEARCH_SIZE = 1032;
constexpr uint32_t TRAILER_MIN_TAIL = 74;

// The stub's length, where the first header is, is stamped into the built
// stub after linking: the 4 bytes (little-endian) after STUB_MARKER, which
// must occur exactly once in the stub.
inline constexpr char STUB_MARKER[] = "MORVA-STUB@#";
constexpr size_t STUB_MARKER_SIZE = sizeof STUB_MARKER - 1;

struct StubStamp {
    char marker[STUB_MARKER_SIZE];
    uint8_t archive_start[4];  // least significant first, whatever the machine
};
static_assert(sizeof(StubStamp) == STUB_MARKER_SIZE + 4, "the stamp follows the marker directly");

constexpr StubStamp unstamped_stub_stamp() {
    StubStamp stamp{};
    for (size_t i = 0; i < STUB_MARKER_SIZE; i++) stamp.marker[i] = STUB_MARKER[i];
    return stamp;
}

struct StubMarkerSearch {
    size_t count = 0;     // places of the marker with room for the stamp after it
    size_t stamp_at = 0;  // where the last one's stamp is
};

inline StubMarkerSearch find_stub_marker(const uint8_t* image, size_t size) {
    StubMarkerSearch found;
    for (size_t i = 0; i + sizeof(StubStamp) <= size; i++) {
        if (std::memcmp(image + i, STUB_MARKER, STUB_MARKER_SIZE) != 0) continue;
        found.count++;
        found.stamp_at = i + STUB_MARKER_SIZE;
    }
    return found;
}

}  // namespace morva
