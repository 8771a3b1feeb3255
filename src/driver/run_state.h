// Run-wide settings and outcome flags.
//
// Start-up fixes the settings from the command line before the walk begins;
// afterwards they are only read. Everything lives in static storage for the
// run; tests start from a fresh RunState by assigning RunState{}. Defaults
// are all zero so that the record costs nothing in the program file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace morva {

// Host paths may be as long as the host allows; DOS's 63-character limit
// on path buffers is not kept.
constexpr size_t PATH_CAPACITY = 4096;
// A member name has at most 12 characters; output paths are a prefix plus it.
constexpr size_t OUTPUT_PATH_CAPACITY = PATH_CAPACITY + 32;
constexpr size_t KEY_BUFFER_SIZE = 64;
constexpr int MAX_FILE_SPECS = 24;

enum class RunMode : uint16_t { EXTRACT = 0, CONSOLE = 1, PRINTER = 2, VIEW = 3 };

struct RunState {
    RunMode run_mode = RunMode::EXTRACT;
    bool test = false;
    bool newer_only = false;
    bool replace = false;
    bool paging = false;
    bool raw_printer = false;
    bool password = false;

    // The upper-cased password repeated while it fits; 'key' is where the key
    // stream is read from (key_buffer, or the argument itself for passwords
    // too long for the buffer). The stream cycles up to the terminating NUL.
    char key_buffer[KEY_BUFFER_SIZE] = {};
    const char* key = nullptr;

    char* file_specs[MAX_FILE_SPECS] = {};
    int spec_count = 0;
    char output_dir[PATH_CAPACITY] = {};

    char switch_char = 0;
    uint8_t saved_printer_mode = 0;

    int dos_major = 0;
    char own_path[PATH_CAPACITY] = {};
    Handle archive_handle = 0;
    uint32_t archive_length = 0;

    bool member_found = false;
    int exit_status = 0;
};

extern RunState run;

// In-place string helpers used across the front end and the walk.
char* upcase_ascii(char* s);
char* backslash_to_slash(char* s);

}  // namespace morva
