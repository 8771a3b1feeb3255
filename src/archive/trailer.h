// The archive comment kept in a trailer after the end marker (its layout is
// in base/arc_format.h).
//
// The trailer's last eight bytes are a signature and a pointer to the
// 36-byte comment record; the reader searches the file's tail for the last
// signature and follows the pointer, so the record may lie anywhere.
#pragma once

#include <cstdint>

namespace morva {

// Prints " - " and the comment when the file ends with a valid trailer.
// Uses the byte source's buffer as scratch and moves the file position;
// the walk puts both right afterwards.
void show_archive_comment(uint32_t length);

// Offset of the last signature in data[0..n) that has all four pointer
// bytes after it, or -1.
int find_last_signature(const uint8_t* data, uint32_t n);

}  // namespace morva
