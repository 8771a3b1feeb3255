// Running one DOS command line in DOSBox, headless, for the tests of the
// MS-DOS stub.
//
// A host folder is drive C: and the current directory; the command's
// standard output is redirected to a file and comes back as bytes, its
// standard input is a file of keys (or the keyboard, which no one
// presses), and its exit code comes back from ERRORLEVEL. The batch file,
// the keys and the results live on a drive of their own (D:), so the
// folder under test holds only what the test and the program put there.
//
// The traps: DOSBox's shell opens a redirection before it tests an IF, so
// the exit code is collected in a variable by 256 IF ERRORLEVEL lines and
// written once; a program the shell cannot find (not there, or a name
// longer than 8.3) leaves ERRORLEVEL 0 and is checked for first; SDL's
// dummy drivers keep DOSBox off the screen and the sound card; VER SET
// makes DOS report another version.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct DosRunOptions {
    // The bytes standard input reads (redirected from a file), unless
    // 'keyboard' leaves it the console.
    std::string keys;
    bool keyboard = false;
    // "2.11", "3.30": the DOS version reported (VER SET); empty: DOSBox's 5.0.
    std::string version;
    // Batch lines run before the command (SET PATH=..., another program).
    std::vector<std::string> before;
    // Batch lines run after it, before the exit code is read.
    std::vector<std::string> after;
    std::string cycles = "max";
    int timeout_seconds = 60;
    // When set, DOSBox's files can grow to this many bytes (RLIMIT_FSIZE,
    // SIGXFSZ ignored): a write past it is short, as on a full disk.
    long file_size_limit = -1;
};

struct DosRunResult {
    std::string out;          // the bytes the command wrote to standard output
    int exit_code = -1;       // ERRORLEVEL; -1 when none came back
    bool timed_out = false;   // DOSBox did not finish in time (a program waiting for a key)
    bool not_found = false;   // no 8.3 program of the command's name in the folder: not run
    std::string after_out;    // standard output of the 'after' lines (each redirected, appended)
};

// Whether DOSBox can be run here.
bool dosbox_available();

// Runs 'command_line' (a DOS command: program name, arguments) with 'dir'
// as drive C:.
DosRunResult run_dos(const std::string& dir, const std::string& command_line, const DosRunOptions& options = {});

}  // namespace testing_support
