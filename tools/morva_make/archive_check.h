// morva-make -l and -t: any archive of this format, plain or after a stub,
// listed or tested by the stub's own walk (the core library, with the
// POSIX host), so the output and exit codes are the stub's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morva_make {

// How many bytes from a file's start find_archive_start looks at: more
// than any stub's length, an instrumented build's (about 2 MB) included.
constexpr size_t ARCHIVE_HEAD_SIZE = 16 << 20;

// Where the archive in a file begins, from its first bytes 'head' (up to
// ARCHIVE_HEAD_SIZE of them) and its size: 0 when the file starts with a
// member header or end marker, else the length stamped into the stub in
// front. A file that is neither gets its own size, an archive that ends at
// once, so the walk reports the stub's archive error.
uint32_t find_archive_start(const uint8_t* head, size_t n, uint64_t file_size);

// Walks each of 'paths' as the stub run with 'switches' (-V, -T or -TG...,
// after -Q for silence) would walk its own archive: in a child process
// each, since the stub's errors end the process. Returns the highest exit
// code.
int walk_archives(const std::vector<std::string>& paths, const std::vector<std::string>& switches);

}  // namespace morva_make
