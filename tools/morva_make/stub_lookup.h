// Where morva-make finds the stub it puts in front of an archive when no
// --stub is given. Two layouts hold one: the build folder, where the stubs
// lie beside morva-make, and an installed tree, where morva-make is in
// PREFIX/bin and the stubs in PREFIX/lib/morva. The target (the system the
// self-extracting file is to run on) picks the stub's file name.
#pragma once

#include <string>

namespace morva_make {

enum class StubTarget { posix, windows, dos };

// The target of the system morva-make runs on.
StubTarget host_target();

// "posix", "windows" or "dos"; false for any other word.
bool parse_target(const std::string& word, StubTarget& target);

// The target's stub (morva-stub, morva-stub.exe or morva-stub-dos.exe) beside the running
// morva-make, else in the installed helper directory. Throws IoError
// naming every place looked at when neither holds one.
std::string find_stub(StubTarget target);

}  // namespace morva_make
