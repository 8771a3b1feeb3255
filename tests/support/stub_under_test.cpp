#include "support/stub_under_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "arcwrite/arc_writer.h"

namespace testing_support {

namespace {

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A command name looked up in PATH now: a test may run the stub with
// another PATH. As the shell does, only a runnable regular file counts: a
// directory of that name earlier in PATH is passed over.
std::string full_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

bool under_qemu() {
    const std::vector<std::string>& l = launcher();
    return !l.empty() && l[0].substr(l[0].rfind('/') + 1).rfind("qemu-", 0) == 0;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

bool under_wine() {
    // The launcher may set Wine's variables through env first.
    for (const std::string& word : launcher())
        if (base_name(word) == "wine" || base_name(word) == "wine64") return true;
    return false;
}

std::string shown_path(const std::string& posix_path) {
    if (!under_wine()) return posix_path;
    std::string shown = !posix_path.empty() && posix_path[0] == '/' ? "Z:" + posix_path : posix_path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

bool host_refuses_name(const std::string& name) {
    if (!under_wine()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("<>\"|?*", c) != nullptr) return true;
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (base == device) return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

std::string stub_path() {
    const char* chosen = std::getenv("MORVA_STUB");
    return chosen != nullptr && *chosen ? chosen : MORVA_STUB_PATH;
}

std::vector<unsigned char> stub_bytes() {
    static const std::vector<unsigned char> bytes = arcwrite::read_file(stub_path());
    return bytes;
}

std::string make_path() {
    std::string beside = directory_of(stub_path()) + "/morva-make";
    return access(beside.c_str(), X_OK) == 0 ? beside : MORVA_MAKE_PATH;
}

std::vector<std::string> maker_args(const std::vector<std::string>& args) {
    const std::string stub = stub_path();
    if (stub == directory_of(make_path()) + "/morva-stub") return args;
    for (const std::string& a : args) {
        if (a == "--") break;
        for (const char* chooses : {"--stub", "--target", "--arc", "-l", "--list", "-t", "--test", "-h", "--help",
                                    "--version"})
            if (a.rfind(chooses, 0) == 0 && (a.size() == std::strlen(chooses) || a[std::strlen(chooses)] == '='))
                return args;
    }
    std::vector<std::string> with_stub{"--stub", stub};
    with_stub.insert(with_stub.end(), args.begin(), args.end());
    return with_stub;
}

const std::vector<std::string>& launcher() {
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
    std::vector<char*> argv;
    for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(command.file.c_str(), argv.data());
    _exit(127);
}

namespace {

// What the Windows host lacks, or what Wine does not pass on.
const char* lacking_under_wine(HostProperty property) {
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
    case HostProperty::READ_ONLY_DIRECTORY:
        return "Windows takes no permission of a directory to refuse new files (its read-only attribute does not)";
    case HostProperty::FIFOS_AND_SOCKETS:
        return "Windows has no FIFOs or sockets in its folders; Wine shows them as entries that cannot be replaced";
    case HostProperty::DANGLING_LINKS:
        return "Wine shows a Unix link as its target, so a link to nowhere is no entry a Windows program sees";
    case HostProperty::ELF_PROGRAM:
        return "morva-stub.exe is a PE program: its imports and size are checked by windows_tests";
    }
    return nullptr;
}

}  // namespace

const char* lacking(HostProperty property) {
    // qemu-user passes them all through (the whole suite runs there); for
    // another launcher nothing is known until its row is written here.
    if (launcher().empty() || under_qemu()) return nullptr;
    if (under_wine()) return lacking_under_wine(property);
    static const std::string reason = "not known to hold under the launcher " + launcher()[0];
    return reason.c_str();
}

}  // namespace testing_support
