// Running a program as a process in tests: arguments, standard input, a
// working directory, extra file descriptors and resource limits; the
// standard output and the exit status come back.
#pragma once

#include <string>
#include <sys/resource.h>
#include <vector>

#include "support/stub_under_test.h"

namespace testing_support {

struct ProcessResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;
};

struct ProcessOptions {
    std::string cwd;                 // empty: the current directory
    std::string input;               // fed to standard input (then closed)
    bool close_stdin = false;        // standard input is closed instead of piped
    std::string printer_file;        // when set, descriptor 4 is opened on this file
    long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    bool file_size_signal = false;   // with the limit: SIGXFSZ left at its default (ends the process)
    int umask = -1;                  // when set, the process's file mode mask
    std::vector<std::string> env;    // extra NAME=VALUE entries
    std::string argv0;               // when set, argv[0] differs from the program path
    // How long the process may stay silent before it counts as hung: long
    // enough for a large member under an emulator on a loaded machine,
    // where the wait between a progress line and its "Ok" is the member.
    int silence_seconds = 30;
};

// A process still running options.silence_seconds (30 s) after its last
// output, or 5 minutes after its start, is killed (signal 9).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});
// The stub or a file made from it, through the launcher under test.
ProcessResult run_stub(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options = {});
ProcessResult run_command(const Command& command, const ProcessOptions& options);
// morva-make beside the stub under test, making its files from that stub.
ProcessResult run_make(const std::vector<std::string>& args, const ProcessOptions& options = {});
// run_command for a command that starts the stub, perhaps through a
// wrapper such as timeout: under Wine, a start that Wine cut short is
// tried again.
ProcessResult run_stub_command(const Command& command, const ProcessOptions& options);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();

// Writes the file 'path' with 'bytes', executable.
void write_executable(const std::string& path, const std::vector<unsigned char>& bytes);

// The part of the stub's output after its banner.
std::string after_banner(const std::string& out);

}  // namespace testing_support
