/*
 * Decides which stub the end-to-end tests run, how it is started, and what of its host it can see.
 * MORVA_STUB and MORVA_LAUNCHER are read from the environment on first use and cached, so later
 * changes to them are not seen. The launcher's first word picks the host (qemu, Wine or DOSBox),
 * and under_wine, under_dosbox and under_qemu steer everything after it. stub_command and
 * exec_command build and run the argument vector with the launcher in front. shown_path, dos_path
 * and host_refuses_name turn POSIX paths and names into what that host prints or refuses, and
 * lacking maps each HostProperty to a skip reason, or nullptr when it holds there.
 */
#include "support/stub_under_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "arcwrite/arc_writer.h"
#include "platform/sizes.h"

namespace testing_support {

namespace {

std::string directory_of(const std::string& path) {
    // "a/b/c" gives "a/b"; a name with no slash gives "."; "/x" gives the empty string.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A command name looked up in PATH now: a test may run the stub with
// another PATH. As the shell does, only a runnable regular file counts: a
// directory of that name earlier in PATH is passed over.
std::string full_path(const std::string& name) {
    // A name holding a slash is already a path. A name found in no PATH directory is also returned
    // unchanged, for execv to fail on.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current directory, as in the shell: "a::b" also tries
        // "./name".
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

bool under_qemu() {
    const std::vector<std::string>& l = launcher();
    // The last component of the first word must begin with "qemu-": "/usr/bin/qemu-s390x" gives
    // "qemu-s390x", which matches. rfind(x, 0) == 0 is a prefix test, and with no slash npos + 1
    // wraps to 0, so the whole word is used.
    return !l.empty() && l[0].substr(l[0].rfind('/') + 1).rfind("qemu-", 0) == 0;
}

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is returned.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// Every word is checked, not only the first, so "env WINEPREFIX=... wine" counts as Wine too.
bool under_wine() {
    // The launcher may set Wine's variables through env first.
    for (const std::string& word : launcher())
        if (base_name(word) == "wine" || base_name(word) == "wine64") return true;
    return false;
}

// Only the first word counts here, unlike under_wine.
bool under_dosbox() { return !launcher().empty() && base_name(launcher()[0]) == "dosbox"; }

std::string dos_drive_root() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return std::string(base && *base ? base : "/tmp") + "/morva-dos";
}

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name DOS keeps as it is (but for its case): at most 8 characters, a
// dot and at most 3, of the characters a DOS name may hold.
bool is_8_3(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // "README.TXT" passes. "A.B.C" fails because its extension "B.C" holds a dot, a 9-character
    // base fails, and ".TXT" fails on its empty base. "NAME." passes with an empty extension.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    for (unsigned char c : base + ext)
        if (!std::isalnum(c) && std::strchr("!#$%&'()-@^_`{}~", c) == nullptr) return false;
    return true;
}

// A file made from the DOS stub (or its name as the tests give one, before
// it is made): it runs under its DOS program name.
bool is_program_file(const std::string& path) {
    std::string name = upper(base_name(path));
    // A .SFX name counts even before its file exists. Otherwise the file's first two bytes must be
    // "MZ", and a missing or shorter file gives false.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".SFX") return true;
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

}  // namespace

std::string dos_path(const std::string& posix_path) {
    const std::string root = dos_drive_root();
    // The path must be the root itself or continue with '/'. A sibling such as root + "X/..." is
    // rejected by the character that follows the root.
    if (posix_path.compare(0, root.size(), root) != 0 ||
        (posix_path.size() > root.size() && posix_path[root.size()] != '/'))
        return "";
    std::string dos = "C:";
    std::istringstream parts(posix_path.substr(root.size()));
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Empty parts from doubled slashes, and "." parts, are dropped. ".." is kept as it stands,
        // not resolved.
        if (part.empty() || part == ".") continue;
        if (part != ".." && !is_8_3(part)) return "";
        // For example, root + "/t1a2b3c4/a.txt" becomes "C:\T1A2B3C4\A.TXT".
        dos += "\\" + upper(part);
    }
    // The root itself leaves only "C:", which is shown as the drive's top folder.
    return dos == "C:" ? "C:\\" : dos;
}

std::string dos_program_name(const std::string& file_name) {
    const std::string name = upper(file_name);
    size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if ((ext == ".EXE" || ext == ".COM") && is_8_3(name)) return name;
    // "demo.sfx" and "demo" both give "DEMO.EXE". "longername.sfx" gives "LONGERNAME.EXE", which
    // is not 8.3, so the result is empty.
    const std::string base = name.substr(0, dot) + ".EXE";
    return is_8_3(base) ? base : "";
}

std::string shown_path(const std::string& posix_path) {
    if (under_dosbox()) {
        std::string path = posix_path;
        // DOSBox runs a program file by its DOS program name, so the path is rewritten to that
        // name in the same directory before it is converted.
        if (is_program_file(path) && !dos_program_name(base_name(path)).empty())
            path = directory_of(path) + "/" + dos_program_name(base_name(path));
        std::string dos = dos_path(path);
        // With no DOS form, the POSIX path is shown as it is.
        if (dos.empty()) return posix_path;
        for (char& c : dos)
            if (c == '\\') c = '/';
        return dos;
    }
    if (!under_wine()) return posix_path;
    // "/tmp/x/a" becomes "Z:\tmp\x\a", and a relative "a/b" becomes "a\b".
    std::string shown = !posix_path.empty() && posix_path[0] == '/' ? "Z:" + posix_path : posix_path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

bool host_refuses_name(const std::string& name) {
    // DOSBox adds its own device names and then falls through to the Windows checks. A POSIX host
    // refuses nothing beyond the common rules.
    if (under_dosbox()) {
        // DOS's own devices besides those of Windows.
        std::string base = upper(name.substr(0, name.find('.')));
        for (const char* device : {"CONIN$", "CONOUT$", "CLOCK$"})
            if (base == device) return true;
    } else if (!under_wine()) {
        return false;
    }
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("<>\"|?*", c) != nullptr) return true;
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (base == device) return true;
    // "com1.txt" has base "COM1" and is refused. "COM0" fails on its digit, and "COM10" fails on
    // its length.
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

std::string stub_path() {
    const char* chosen = std::getenv("MORVA_STUB");
    // An empty MORVA_STUB counts as unset, giving the build's MORVA_STUB_PATH.
    return chosen != nullptr && *chosen ? chosen : MORVA_STUB_PATH;
}

std::vector<unsigned char> stub_bytes() {
    // The file is read once, on the first call, and each call returns a copy of those bytes.
    static const std::vector<unsigned char> bytes = arcwrite::read_file(stub_path());
    return bytes;
}

std::string make_path() {
    std::string beside = directory_of(stub_path()) + "/morva-make";
    // morva-make is used beside the stub only when it is executable there; otherwise the build's
    // MORVA_MAKE_PATH is used.
    return access(beside.c_str(), X_OK) == 0 ? beside : MORVA_MAKE_PATH;
}

std::vector<std::string> maker_args(const std::vector<std::string>& args) {
    const std::string stub = stub_path();
    // When the stub under test is the maker's neighbouring morva-stub, the maker picks it by
    // default and the arguments are left alone.
    if (stub == directory_of(make_path()) + "/morva-stub") return args;
    for (const std::string& a : args) {
        if (a == "--") break;
        // Only options before "--" count. An option matches when the argument is exactly it or
        // continues with '=': "--stub=x" matches, while "-lx" and "--stubs" do not.
        for (const char* chooses : {"--stub", "--target", "--arc", "-l", "--list", "-t", "--test", "-x", "--extract",
                                    "-h", "--help", "--version"})
            if (a.rfind(chooses, 0) == 0 && (a.size() == std::strlen(chooses) || a[std::strlen(chooses)] == '='))
                return args;
    }
    std::vector<std::string> with_stub{"--stub", stub};
    with_stub.insert(with_stub.end(), args.begin(), args.end());
    return with_stub;
}

const std::vector<std::string>& launcher() {
    // Parsed once. operator>> splits on any whitespace, and the first word is resolved through
    // PATH now because execv does not search PATH.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        const char* value = std::getenv("MORVA_LAUNCHER");
        std::istringstream in(value ? value : "");
        std::string word;
        while (in >> word) w.push_back(word);
        if (!w.empty()) w[0] = full_path(w[0]);
        return w;
    }();
    return words;
}

Command stub_command(const std::string& program, const std::vector<std::string>& args,
                     const std::string& argv0) {
    Command c;
    // With no launcher the program runs itself, with argv[0] taken from argv0 or, failing that,
    // its path.
    if (launcher().empty()) {
        c.file = program;
        c.argv.push_back(argv0.empty() ? program : argv0);
    } else {
        c.file = launcher()[0];
        c.argv = launcher();
        // qemu sets the guest's argv[0] on request; other launchers pass
        // the program path.
        if (!argv0.empty() && under_qemu()) c.argv.insert(c.argv.end(), {"-0", argv0});
        c.argv.push_back(program);
    }
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return c;
}

[[noreturn]] void exec_command(const Command& command) {
    // under_dosbox is true only for a non-empty launcher, so launcher()[0] exists here.
    if (under_dosbox() && command.file == launcher()[0]) {
        // A DOS program is no process of this machine: it runs through
        // run_stub and the DOSBox harness only.
        std::fprintf(stderr, "exec_command: the MS-DOS stub cannot be executed directly\n");
        _exit(127);
    }
    // execv wants a null-terminated array of char*. The pointers refer to command's strings, which
    // outlive the call because execv either replaces the process or returns to _exit.
    std::vector<char*> argv;
    for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(command.file.c_str(), argv.data());
    // Reached only when execv fails. _exit ends the forked child without running the parent's exit
    // handlers, and 127 is the shell's code for a command that cannot be run.
    _exit(127);
}

namespace {

// What the Windows host lacks, or what Wine does not pass on.
const char* lacking_under_wine(HostProperty property) {
    // The cases that return nullptr are properties that hold under Wine. The return after the
    // switch covers values outside the enumerators.
    switch (property) {
    case HostProperty::OWN_PATH:
        return "Wine gives the program its own path as Z:..., not argv[0] as the test sets it, and Windows "
               "has no /proc/self/exe";
    case HostProperty::PRINTER_DESCRIPTOR:
        return "Windows has no inherited descriptor 4: the printer is the device PRN (see windows_tests)";
    case HostProperty::TERMINAL:
        return "a pseudo-terminal's modes and keys do not reach a Windows program through Wine's console";
    case HostProperty::SIGNALS:
        return "Windows has no POSIX signals: Ctrl-C reaches a console handler (see windows_tests)";
    case HostProperty::SPOOLER:
        return "the Windows stub prints to PRN and starts no lp";
    case HostProperty::EXECUTABLE_BIT:
        return "Windows runs a file by its name, not by a permission bit";
    case HostProperty::PERMISSION_BITS:
        return "Windows files have no permission bits: a new file takes its folder's access list";
    case HostProperty::FOLDER_LINKS:
        return "Wine shows a Unix link to a folder as the folder itself: no Windows program can tell it from one";
    case HostProperty::READ_ONLY_DIRECTORY:
        return "Windows takes no permission of a directory to refuse new files (its read-only attribute does not)";
    case HostProperty::FIFOS_AND_SOCKETS:
        return "Windows has no FIFOs or sockets in its folders; Wine shows them as entries that cannot be replaced";
    case HostProperty::DANGLING_LINKS:
        return "Wine shows a Unix link as its target, so a link to nowhere is no entry a Windows program sees";
    case HostProperty::ELF_PROGRAM:
        return "morva-stub.exe is a PE program: its imports and size are checked by windows_tests";
    case HostProperty::FILE_DATES:
    case HostProperty::LONG_NAMES:
    case HostProperty::FILE_SIZE_LIMIT:
    case HostProperty::LONG_COMMAND_LINE:
    case HostProperty::HOST_MAKER:
    case HostProperty::LIVE_PROCESS:
    case HostProperty::LARGE_FILES:
    case HostProperty::LINKS:
    case HostProperty::NO_PRINTER:
    case HostProperty::KEEPS_REPLACED_FILE:
    case HostProperty::BUILDS_FOLDERS:
        return nullptr;
    }
    return nullptr;
}

// What MS-DOS lacks, or what DOSBox does not show.
const char* lacking_in_dosbox(HostProperty property) {
    switch (property) {
    case HostProperty::OWN_PATH:
        return "DOS gives the program its own path in the environment (C:\\...), not argv[0] as the test sets "
               "it, and has no /proc/self/exe (msdos_tests: the DOS 2 and DOS 3 ways)";
    case HostProperty::PRINTER_DESCRIPTOR:
        return "DOS's handle 4 is the device PRN of the machine, not a descriptor the test opens "
               "(msdos_tests: -PB/-PA through IOCTL)";
    case HostProperty::TERMINAL:
        return "DOSBox runs headless: its console is no pseudo-terminal the test can type on";
    case HostProperty::SIGNALS:
        return "DOS has no signals: Ctrl-C is INT 23h, which no key reaches in headless DOSBox";
    case HostProperty::SPOOLER:
        return "the MS-DOS stub prints to PRN and starts no lp";
    case HostProperty::ELF_PROGRAM:
        return "morva-stub-dos.exe is an MZ program: its size is checked by msdos_tests";
    case HostProperty::EXECUTABLE_BIT:
        return "DOS runs a file by its .EXE name, not by a permission bit";
    case HostProperty::PERMISSION_BITS:
        return "DOS files have no permission bits, only a read-only attribute";
    case HostProperty::FOLDER_LINKS:
        return "DOS has no links: DOSBox shows a host link to a folder as the folder";
    case HostProperty::BUILDS_FOLDERS:
        return "the MS-DOS stub's 8.3 names and 64-byte paths hold no tree: it extracts the path map as a text file";
    case HostProperty::READ_ONLY_DIRECTORY:
        return "DOSBox writes into a host folder whatever its permission bits say";
    case HostProperty::FIFOS_AND_SOCKETS:
        return "DOS has no FIFOs or sockets in its folders";
    case HostProperty::DANGLING_LINKS:
        return "DOS has no links; DOSBox shows none that leads nowhere";
    case HostProperty::FILE_DATES:
        return "DOSBox 0.74 takes a file's date and time (INT 21h 5701h) and keeps the time of writing "
               "(msdos_tests and the unit tests check the dates the program sets)";
    case HostProperty::LONG_NAMES:
        return "DOS names are 8.3 and upper case: DOSBox shows a longer one shortened (ALONGN~1.TXT)";
    case HostProperty::FILE_SIZE_LIMIT:
        // The file size limit does reach a program in DOSBox.
        return nullptr;
    case HostProperty::LONG_COMMAND_LINE:
        return "a DOS command tail holds 127 bytes, no argument with a space, and no < > | (the shell's)";
    case HostProperty::HOST_MAKER:
        return "morva-make makes a DOS file only under an 8.3 .EXE name (msdos_tests: maker_dos_test)";
    case HostProperty::LIVE_PROCESS:
        return "a DOS program runs inside DOSBox, whose output and keys are files: no process here whose "
               "descriptors the test sets and watches while it runs";
    case HostProperty::LARGE_FILES:
        return "DOSBox 0.74 seeks with a signed 32-bit offset: no file position past 2 GiB (nor has FAT16 such "
               "files)";
    case HostProperty::LINKS:
        return "DOS has no links: DOSBox shows a host link as the file it leads to, and writes through it";
    case HostProperty::NO_PRINTER:
        return "DOS's handle 4 is always PRN: DOS itself reports a printer that does not answer, and DOSBox's "
               "takes every byte";
    case HostProperty::KEEPS_REPLACED_FILE:
        return "DOS has no rename over an entry: a member is written over the file it replaces, as DOS "
               "programs do, and a failed one is removed";
    }
    return nullptr;
}

}  // namespace

// Order matters: a build with the DOS sizes lacks BUILDS_FOLDERS on every host, even with no
// launcher, so this check comes before the launcher checks.
const char* lacking(HostProperty property) {
    // A stub with the DOS sizes, on any host, keeps to what the DOS one does.
    if (property == HostProperty::BUILDS_FOLDERS && !morva::READS_PATH_MAP)
        return "a build with the DOS sizes extracts the path map as a text file, as the MS-DOS stub does";
    // qemu-user passes them all through (the whole suite runs there); for
    // another launcher nothing is known until its row is written here.
    if (launcher().empty() || under_qemu()) return nullptr;
    if (under_wine()) return lacking_under_wine(property);
    if (under_dosbox()) return lacking_in_dosbox(property);
    // Built once from the first launcher word. Because the string is static, the returned pointer
    // stays valid for the rest of the process.
    static const std::string reason = "not known to hold under the launcher " + launcher()[0];
    return reason.c_str();
}

}  // namespace testing_support
