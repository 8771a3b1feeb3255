// The run's settings and outcome.
//
// Start-up fixes the settings from the command line before the walk begins;
// afterwards they are only read. The record lives in zero-filled static
// storage, so its defaults are all zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/arc_format.h"
#include "platform/dos.h"
#include "platform/sizes.h"

namespace morva {

// The host's path buffers (platform/sizes.h): on POSIX and Windows host
// paths may be as long as the host allows, and DOS's 63-character limit is
// not kept; MS-DOS keeps it.
constexpr size_t PATH_CAPACITY = SIZES.path;
// A member name has at most 12 characters, a path from the archive's path
// map PATH_MAP_PATH_MAX bytes; output paths are a prefix plus one of them.
constexpr size_t OUTPUT_PATH_CAPACITY = PATH_CAPACITY + (READS_PATH_MAP ? PATH_MAP_PATH_MAX : 0) + 32;

enum class RunMode : uint16_t { EXTRACT = 0, CONSOLE = 1, PRINTER = 2, VIEW = 3 };

struct RunState {
    RunMode run_mode = RunMode::EXTRACT;
    bool test = false;
    bool newer_only = false;
    bool replace = false;
    bool paging = false;
    bool raw_printer = false;
    bool password = false;

    // The upper-cased password: the key stream is this text repeated.
    const char* key = nullptr;

    // The command line's file name patterns, upper-cased, any number of
    // them (in the argument vector's slots).
    char** patterns = nullptr;
    int pattern_count = 0;
    char output_dir[PATH_CAPACITY] = {};

    char switch_char = 0;
    uint8_t saved_printer_mode = 0;

    int dos_major = 0;
    char own_path[PATH_CAPACITY] = {};

    bool member_found = false;
    int exit_status = 0;
};

extern RunState run;

// Puts the base layer's state (the settings, the message handle and the
// line collected so far) back to its start-of-run value.
void reset_base_state();

}  // namespace morva
