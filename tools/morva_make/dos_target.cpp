/*
 * Tells from the target, or from the stub's own first bytes, whether the file being made runs on
 * MS-DOS, or on Windows or MS-DOS, and refuses an OUTPUT name MS-DOS would not run. Both
 * predicates give way first to arc_only, since a plain archive has no stub, then to the target,
 * and open the stub file only when one is given.
 */
#include "morva_make/dos_target.h"

#include <cstring>
#include <fstream>

#include "morva_make/output_file.h"

namespace morva_make {

namespace {

// An MZ program whose header leads to no "PE\0\0" (a Windows program's does).
bool is_msdos_program(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[64] = {};
    // A file shorter than 64 bytes, or one that does not start with MZ, is no MS-DOS program.
    if (!in.read(header, sizeof header) || header[0] != 'M' || header[1] != 'Z') return false;
    // The little-endian offset at 3Ch points to where a Windows header would start; e.g. 80h makes
    // the signature be read from bytes 128 to 131.
    const uint32_t pe_at = static_cast<uint8_t>(header[0x3C]) | static_cast<uint8_t>(header[0x3D]) << 8 |
                           static_cast<uint32_t>(static_cast<uint8_t>(header[0x3E])) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(header[0x3F])) << 24;
    char signature[4] = {};
    in.seekg(pe_at);
    // An offset inside the 64-byte header, a failed read (such as an offset past the file's end)
    // or other bytes there all count as MS-DOS.
    return !(pe_at >= sizeof header && in.read(signature, 4) && std::memcmp(signature, "PE\0\0", 4) == 0);
}

bool is_mz_program(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

bool is_dos_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool makes_dos_file(StubTarget target, const std::string& stub_path, bool arc_only) {
    if (arc_only) return false;
    if (target == StubTarget::dos) return true;
    return !stub_path.empty() && is_msdos_program(stub_path);
}

bool makes_windows_or_dos_file(StubTarget target, const std::string& stub_path, bool arc_only) {
    if (arc_only) return false;
    if (target == StubTarget::windows || target == StubTarget::dos) return true;
    return !stub_path.empty() && is_mz_program(stub_path);
}

void check_dos_output(const std::string& output) {
    const size_t slash = output.rfind('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const size_t dot = name.find('.');
    // The first dot must sit at index 1 to 8 with exactly three characters after it; e.g.
    // SETUP.EXE has its dot at 5 and length 9. A second dot fails in the loop below.
    bool valid = dot != std::string::npos && dot >= 1 && dot <= 8 && name.size() - dot == 4;
    for (size_t i = 0; valid && i < name.size(); i++) valid = i == dot || is_dos_name_character(name[i]);
    if (valid) {
        std::string extension = name.substr(dot + 1);
        // Clearing bit 20h upper-cases ASCII letters, so setup.exe passes as well.
        for (char& c : extension) c = static_cast<char>(c & ~0x20);
        valid = extension == "EXE";
    }
    if (!valid)
        throw UsageError(output + ": MS-DOS runs a program only under an 8.3 name ending in .EXE (like SETUP.EXE)");
}

}  // namespace morva_make
