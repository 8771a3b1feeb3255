// The files morva-make packs: the FILE or FILE=NAME arguments, the rules
// for stored names, the checks made before anything is written, and the
// block source that reads an input (a pipe or device is first copied to
// an unnamed temporary file, since packing may read an input twice).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arcwrite/stream.h"

namespace morva_make {

struct Input {
    std::string argument;  // as given
    std::string path;
    std::string name;      // the stored name
    // Where the file belongs below the output folder, for the path map:
    // the base name or NAME of FILE=NAME, or the path a -r walk found.
    std::string map_path;
    bool named = false;    // given as FILE=NAME
    struct stat status {};
};

// How parse_input reads an argument and which stored names it takes.
struct NameRules {
    // Base names are left to assign_dos_names.
    bool automatic_names = false;
    // The argument is a path the -r walk found: a file name, never split
    // at '=' (only what the user typed may say FILE=NAME).
    bool walked = false;
    // The file is to unpack on Windows or DOS, where a device name
    // (CON, AUX.C, COM1.LOG ...) opens the device and < > " | are refused.
    bool windows_names = false;
};

// Splits FILE=NAME at the last '=' (unless the whole argument is an
// existing path with a '/' after that '=') or takes the base name, and
// applies the name rules: 1 to 12 characters, no '/', '\' or ':', not "."
// or "..", no control character, no '*' or '?' (the unpacking program's
// wildcards), not only spaces; with 'windows_names' no device name and no
// < > " |. Throws UsageError naming the file and the fix.
Input parse_input(const std::string& argument, const NameRules& rules = {});

// Every duplicate stored name (compared as the stub compares them, a to z
// without case), one message each with its fix.
std::vector<std::string> duplicate_names(const std::vector<Input>& inputs);

// Gives every input whose base name is no DOS name, or clashes with a name
// kept before it, an automatic DOS name; FILE=NAME names and fitting names
// are kept, in that order of precedence. Returns the indexes of the
// renamed inputs, and in 'clashes' the given names that clash. A
// 'reserved' name (upper case) is given to no file automatically.
std::vector<size_t> assign_dos_names(std::vector<Input>& inputs, std::vector<std::string>& clashes,
                                     const std::string& reserved = "");

// Looks at each input before anything is written: it must exist and be
// readable (IoError), and must not be a directory or larger than a member
// can hold (UsageError). Fills in 'status'. Reads no data.
//
// The problems found before writing are collected and reported together;
// each throw above is one of them.
void check_input(Input& input);

// Reads an input in blocks; rewinding reads it again from the start.
class FileSource : public arcwrite::BlockSource {
public:
    // Opens the input. A pipe, terminal or other unseekable input is copied
    // to a temporary file first (refused when it passes 4 GiB - 1 bytes).
    explicit FileSource(const Input& input);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    size_t next(const uint8_t*& data) override;
    void rewind() override;

private:
    [[noreturn]] void fail(int error) const;

    std::string path_;
    int fd_ = -1;
    std::vector<uint8_t> buffer_;
};

}  // namespace morva_make
