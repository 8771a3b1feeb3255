// Shared pieces of the fuzz targets: a check that stops the fuzzer with a
// message, and the layout of a whole-run input (three choice bytes, then the
// archive from offset 0), used by the target and by the seed writer alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

namespace fuzz {

// Bytes before the archive in a whole-run input.
constexpr size_t RUN_PREFIX = 3;

// The fake disk a whole run starts with.
constexpr const char* SELF = "SELF.EXE";
constexpr const char* OUTPUT_DIR = "OUT";
constexpr const char* EXISTING = "A.TXT";       // answered at the overwrite question
constexpr const char* READ_ONLY = "RO.TXT";     // cannot be created over
constexpr const char* EXISTING_CONTENT = "existing file";

// Byte 0: the switch (bits 0-2), the password (bits 3-4), an output
// directory (bit 5), a file name pattern (bit 6), -Q first (bit 7).
inline const char* run_password(uint8_t options) {
    static const char* const PASSWORDS[4] = {
        "", "secret", "k", "a long password, far longer than people type, taken whole as the key stream"};
    return PASSWORDS[(options >> 3) & 3];
}

inline std::vector<std::string> run_arguments(uint8_t options) {
    static const char* const SWITCHES[8] = {"-X", "-T", "-V", "-C", "-CM", "-P", "-PB", "-N"};
    std::vector<std::string> args{SELF};
    if (options & 0x80) args.push_back("-Q");
    std::string switch_arg = SWITCHES[options & 7];
    const char* password = run_password(options);
    if (*password) switch_arg += std::string("G") + password;
    args.push_back(switch_arg);
    if (options & 0x20) args.push_back(std::string(OUTPUT_DIR) + "/");
    if (options & 0x40) args.push_back("*.T?T");
    return args;
}

// Byte 1: eight keys, two bits each, for the overwrite question, the More
// prompt and the end-of-file pause; after them the input is closed.
inline std::deque<int> run_keys(uint8_t keys) {
    static const int KEYS[4] = {'y', 'n', ' ', 0x1B};
    std::deque<int> out;
    for (int i = 0; i < 8; i++) out.push_back(KEYS[(keys >> (2 * (i % 4))) & 3]);
    return out;
}

// Byte 2: faults. Bit 0: the disk takes only 20000 bytes; bit 1: the
// printer takes one byte per write; bit 2: the output directory is gone.
constexpr uint8_t FAULT_DISK_FULL = 1;
constexpr uint8_t FAULT_PRINTER_SHORT = 2;
constexpr uint8_t FAULT_NO_DIRECTORY = 4;

}  // namespace fuzz
