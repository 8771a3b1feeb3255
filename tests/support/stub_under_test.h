// The stub the end-to-end tests run, how it is started, and what of the host
// it can see there.
//
// MORVA_STUB names the stub under test (default: this build's), for instance
// one cross-built for another machine; MORVA_LAUNCHER is a command prefix,
// split on spaces, that runs it there (an emulator such as
// "qemu-s390x -L /usr/s390x-linux-gnu"). Files made from the stub run through
// the same launcher. The launcher "dosbox" runs the MS-DOS stub in headless
// DOSBox (support/dosbox.h): the tests' scratch folders then live below one
// folder that is drive C:, each with an 8.3 name, so that a path is the
// same on both sides (see dos_path). Some host properties do not reach a program through a
// launcher; a test that needs one skips with the reason:
//
//     SKIP_WITHOUT(testing_support::HostProperty::PRINTER_DESCRIPTOR);
#pragma once

#include <string>
#include <vector>

namespace testing_support {

std::string stub_path();
std::vector<unsigned char> stub_bytes();
// morva-make beside the stub under test (a cross build keeps a copy of this
// build's there, so that its default stub is the one under test), else this
// build's.
std::string make_path();

// morva-make's arguments for a run that makes its file from the stub under
// test: the stub is named with --stub in front when it is not the maker's
// own default (the Windows stub) and the arguments choose no stub, no
// target and no walk themselves.
std::vector<std::string> maker_args(const std::vector<std::string>& args);

// The launcher's words, empty when the stub runs directly.
const std::vector<std::string>& launcher();

// What to execute to run 'program' (the stub or a file made from it) with
// 'args': the file, a full path, and the whole argument vector. The
// program's own argv[0] is 'argv0', or its path when that is empty.
struct Command {
    std::string file;
    std::vector<std::string> argv;
};
Command stub_command(const std::string& program, const std::vector<std::string>& args,
                     const std::string& argv0 = "");
// Replaces the calling process (a forked child) with that command.
[[noreturn]] void exec_command(const Command& command);

// Whether the stub under test is the Windows one, run under Wine.
bool under_wine();
// Whether it is the MS-DOS one, run in DOSBox.
bool under_dosbox();

// Under DOSBox: the folder that is drive C:, below which make_temp_dir
// makes its folders.
std::string dos_drive_root();
// The DOS path of a POSIX path below that folder ("C:\T1A2B3C4\A.TXT"),
// upper case as DOS shows it; empty for a path elsewhere or a name that is
// no 8.3 name (DOSBox would show it shortened, as "ALONGN~1.TXT").
std::string dos_path(const std::string& posix_path);
// The 8.3 name a program file runs under on DOS: its own when it ends in
// .EXE or .COM, else its base name with .EXE; empty when there is none.
std::string dos_program_name(const std::string& file_name);

// An absolute POSIX path as the stub under test prints it, and as a user
// of its host names it in an argument: unchanged on a POSIX host; under
// Wine on its drive Z: (a leading '/' is a switch on Windows), its folders
// apart by '\\' as Windows users write them. In DOSBox its DOS path with
// '/' for '\\' ("C:/T1A2B3C4/DEMO.EXE"), a program file by the name it
// runs under there (dos_program_name). A relative path keeps its name but
// takes the host's separators too.
std::string shown_path(const std::string& posix_path);

// Whether the host of the stub under test refuses to extract a member of
// this name to a file, besides the unsafe names every host refuses. Windows
// refuses its device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// in any case, with any extension) and names with < > " | ? * or a byte
// below 20h, as "Unsafe file name: ".
bool host_refuses_name(const std::string& name);

// Properties of a POSIX host that some tests rely on.
enum class HostProperty {
    OWN_PATH,            // argv[0] as given, and the own file through /proc/self/exe
    PRINTER_DESCRIPTOR,  // an inherited descriptor 4, with its terminal modes
    TERMINAL,            // a pseudo-terminal as the controlling terminal: modes, keys, Ctrl-C
    SIGNALS,             // signals delivered to the program, which ends as killed by them
    SPOOLER,             // lp started from PATH
    ELF_PROGRAM,         // the stub is an ELF program (its libraries and hardening are read from it)
    EXECUTABLE_BIT,      // a file's executable permission bit, which makes it runnable
    READ_ONLY_DIRECTORY, // a directory whose permission bits refuse new entries
    FIFOS_AND_SOCKETS,   // FIFOs and sockets as entries the program sees as such, and replaces
    DANGLING_LINKS,      // a symbolic link to nowhere as an entry the program sees
    FILE_DATES,          // a file's date and time set by the program are kept
    LONG_NAMES,          // names longer than 8.3, in any case, as the program's own and its files'
    FILE_SIZE_LIMIT,     // a limit on a file's size (RLIMIT_FSIZE) that the program's writes meet
    LONG_COMMAND_LINE,   // arguments beyond DOS's 127-byte command tail, with spaces or < > |
    HOST_MAKER,          // morva-make makes a file of any name from the stub (not only 8.3 .EXE names)
    LIVE_PROCESS,        // a process the test starts with descriptors of its own and talks to while it runs
    LARGE_FILES,         // files past 2 GiB, and seeks to there
    LINKS,               // symbolic links, which the program sees as such and never writes through
    NO_PRINTER,          // a run without a printer, which the program finds missing
    KEEPS_REPLACED_FILE, // a member that fails leaves the file it was to replace (a rename over it)
    BUILDS_FOLDERS,      // the archive's path map is followed: folders, long names (the DOS stub extracts it flat)
    PERMISSION_BITS,     // a file's read, write and execute bits for owner, group and others, set by the program
    FOLDER_LINKS,        // a symbolic link to a folder, which the program sees as a link and never goes through
};

// Nullptr when the property holds for the stub under the current launcher,
// else the reason to skip.
const char* lacking(HostProperty property);

}  // namespace testing_support

#define SKIP_WITHOUT(property)                                                       \
    do {                                                                             \
        if (const char* why_not = ::testing_support::lacking(property)) GTEST_SKIP() << why_not; \
    } while (0)
