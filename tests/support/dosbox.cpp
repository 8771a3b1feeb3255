/*
 * Runs one DOS command under DOSBox using two folders: the folder under test is mounted as C:, and
 * a fresh temporary folder is mounted as D: and holds the batch file, the configuration and the
 * results. run_dos first asks program_present whether the shell would find the program at all. It
 * then writes RUN.BAT and dosbox.conf, runs DOSBox under timeout with SDL's dummy drivers, and
 * reads OUT.TXT, AFTER.TXT and RC.TXT back before removing the temporary folder. find_dosbox is
 * called by dosbox_available and again for each run.
 */
#include "support/dosbox.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Whether 'dir' holds a program the shell runs for 'name' (as typed: with
// or without its extension, perhaps in a subfolder): an 8.3 name, as the
// shell sees the host's names, of a .COM, .EXE or .BAT file.
bool program_present(const std::string& dir, std::string name) {
    // Backslashes become slashes so DOS-style and host-style names are split the same way below.
    for (char& c : name)
        if (c == '\\') c = '/';
    // A drive letter other than C: is not checked and counts as present; "C:FOO" drops its prefix
    // and goes on as "FOO".
    if (name.size() >= 2 && name[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') return true;  // another drive: the test's own affair
        name = name.substr(2);
    }
    // The folders on the way, in whatever case the host has them.
    std::string folder = dir;
    std::error_code error;
    // Each folder part is matched against the host's entries without regard to case; when none
    // matches, the upper-cased name is kept, so the final listing fails through 'error' and finds
    // nothing.
    for (size_t slash; (slash = name.find('/')) != std::string::npos; name = name.substr(slash + 1)) {
        const std::string part = upper(name.substr(0, slash));
        // Empty parts (from "//" or a leading slash) and "." leave the folder as it is.
        if (part.empty() || part == ".") continue;
        std::string next = folder + "/" + part;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (upper(entry.path().filename().string()) == part) next = entry.path().string();
        folder = next;
    }
    std::vector<std::string> candidates;
    // A name typed with a dot must match exactly; a name without one may match any of .COM, .EXE
    // or .BAT.
    if (name.find('.') != std::string::npos) candidates = {upper(name)};
    else candidates = {upper(name) + ".COM", upper(name) + ".EXE", upper(name) + ".BAT"};
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string entry_name = upper(entry.path().filename().string());
        for (const std::string& candidate : candidates) {
            size_t dot = candidate.find('.');
            // The 8.3 test: the dot at most 8 characters in and at most 4 bytes from the dot to
            // the end; "PROGRAM1.EXE" (dot 8, 12-8=4) passes, "PROGRAM12.EXE" fails.
            if (entry_name == candidate && dot <= 8 && candidate.size() - dot <= 4 && entry.is_regular_file(error))
                return true;
        }
    }
    return false;
}

std::string find_dosbox() {
    // Only these three folders are tried, not PATH; "" means none held an executable "dosbox".
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/games"}) {
        std::string path = std::string(dir) + "/dosbox";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

}  // namespace

bool dosbox_available() { return !find_dosbox().empty(); }

DosRunResult run_dos(const std::string& dir, const std::string& command_line, const DosRunOptions& options) {
    DosRunResult result;
    // The program is the text up to the first space, or the whole line when there is none.
    const std::string program = command_line.substr(0, command_line.find(' '));
    if (!program_present(dir, program)) {
        result.not_found = true;
        return result;
    }
    const std::string work = make_temp_dir();
    const fs::path d(work);
    const std::string crlf = "\r\n";

    std::string batch = "@echo off" + crlf;
    if (!options.version.empty()) {
        std::string v = options.version;
        size_t dot = v.find('.');
        // "3.30" gives "ver set 3 30"; "5" gives "ver set 5 0".
        batch += "ver set " + v.substr(0, dot) + " " + (dot == std::string::npos ? "0" : v.substr(dot + 1)) + crlf;
    }
    for (const std::string& line : options.before) batch += line + crlf;
    batch += command_line + " > D:\\OUT.TXT";
    // Without 'keyboard' the keys file is written even when empty, so standard input comes from a
    // file and never from the console.
    if (!options.keyboard) {
        write_all(d / "KEYS.TXT", options.keys);
        batch += " < D:\\KEYS.TXT";
    }
    batch += crlf;
    // ERRORLEVEL n holds for codes of n and above: the last line that holds wins.
    for (int n = 0; n <= 255; n++) batch += "if errorlevel " + std::to_string(n) + " set RC=" + std::to_string(n) + crlf;
    // Each 'after' line appends to AFTER.TXT, so their outputs come back joined in order.
    for (const std::string& line : options.after) batch += line + " >> D:\\AFTER.TXT" + crlf;
    batch += "echo %RC%> D:\\RC.TXT" + crlf;
    write_all(d / "RUN.BAT", batch);

    std::ostringstream conf;
    // C: is mounted by absolute path because DOSBox runs with the temporary folder as its working
    // directory.
    conf << "[sdl]\nfullscreen=false\noutput=surface\n"
         << "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         << "[cpu]\ncore=auto\ncputype=auto\ncycles=" << options.cycles << "\n"
         << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
         << "[dos]\nxms=true\nems=true\numb=true\n"
         << "[autoexec]\n"
         << "mount c \"" << fs::absolute(dir).string() << "\"\n"
         << "mount d \"" << work << "\"\n"
         << "c:\ncall D:\\RUN.BAT\nexit\n";
    write_all(d / "dosbox.conf", conf.str());

    ProcessOptions run_options;
    run_options.cwd = work;
    run_options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + work};
    run_options.file_size_limit = options.file_size_limit;
    // timeout ends DOSBox with KILL after timeout_seconds; -exit makes DOSBox quit once the
    // autoexec ends.
    ProcessResult dosbox = run_process("/usr/bin/timeout",
                                       {"-s", "KILL", std::to_string(options.timeout_seconds), find_dosbox(),
                                        "-conf", (d / "dosbox.conf").string(), "-exit"},
                                       run_options);
    // 124 is timeout's status when time ran out and 137 is 128 plus KILL's signal number 9.
    result.timed_out = dosbox.signal != 0 || dosbox.exit_code == 137 || dosbox.exit_code == 124;
    result.out = read_all(d / "OUT.TXT");
    result.after_out = read_all(d / "AFTER.TXT");
    std::string code = read_all(d / "RC.TXT");
    std::string digits;
    // Only digits are kept, so "3\r\n" gives 3; a missing or empty RC.TXT leaves exit_code at -1.
    for (char c : code)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    // A timed-out run reports no exit code even if RC.TXT was written.
    if (!digits.empty() && !result.timed_out) result.exit_code = std::stoi(digits);
    std::error_code error;
    fs::remove_all(work, error);
    return result;
}

}  // namespace testing_support
