// Where morva-make finds the stub it puts in front of an archive when no
// --stub is given. Two layouts hold one: the build folder, where the stubs
// lie beside morva-make, and an installed tree, where morva-make is in
// PREFIX/bin and the stubs in PREFIX/lib/morva. The target (the system the
// self-extracting file is to run on) picks the stub's file name.
#pragma once

#include <string>
#include <vector>

namespace morva_make {

enum class StubTarget { posix, windows };

// The target of the system morva-make runs on.
StubTarget host_target();

// "posix" or "windows"; false for any other word.
bool parse_target(const std::string& word, StubTarget& target);

// "morva-stub" or "morva-stub.exe".
const char* stub_file_name(StubTarget target);

// The places to look, in order, for morva-make in 'program_dir' (no
// trailing '/'): beside it, then the installed helper directory.
std::vector<std::string> stub_candidates(const std::string& program_dir, StubTarget target);

// The first candidate that exists for the running morva-make. Throws
// IoError naming every place looked at when none does.
std::string find_stub(StubTarget target);

}  // namespace morva_make
