// morva-make: writes self-extracting archives for morva-stub.
//
//   morva-make [options] OUTPUT FILE...
//
// Each FILE becomes one member under its base name (or FILE=NAME). The
// output is written under a temporary name and renamed when complete, so
// a failed run never leaves a half-written archive or harms an existing one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"

namespace {

using arcwrite::Bytes;

const char* HELP =
    "morva-make: make a self-extracting archive\n"
    "\n"
    "usage: morva-make [options] OUTPUT FILE...\n"
    "\n"
    "Packs each FILE into OUTPUT, a program that unpacks them when run:\n"
    "  ./OUTPUT            extract every file into the current directory\n"
    "  ./OUTPUT -T         test every file\n"
    "  ./OUTPUT -V         list the files\n"
    "  ./OUTPUT -L         the program's own help\n"
    "\n"
    "options:\n"
    "  -m METHOD     how to compress each file:\n"
    "                  store    keep the bytes as they are\n"
    "                  pack     run-length coding (long runs of one byte)\n"
    "                  squeeze  Huffman coding\n"
    "                  crunch   12-bit LZW after run-length coding\n"
    "                  squash   13-bit LZW (usually the smallest)\n"
    "                  best     try each and keep the smallest (default)\n"
    "  -g PASSWORD   scramble every file; unpack with ./OUTPUT -GPASSWORD\n"
    "  -c COMMENT    a comment of at most 32 bytes, shown when OUTPUT runs\n"
    "  --stub PATH   the stub program to use (default: morva-stub beside morva-make)\n"
    "  --arc         write a plain archive, without stub and comment\n"
    "  -q            print nothing but errors\n"
    "  -h, --help    show this help\n"
    "\n"
    "A file is stored under its base name, which must fit 12 characters\n"
    "(DOS style, like README.TXT); give FILE=NAME to store it under another\n"
    "name. Directories cannot be stored: name their files instead.\n"
    "\n"
    "exit codes: 0 done, 1 bad usage, 2 an input or the output failed.\n";

struct MethodChoice {
    const char* name;
    uint8_t method;  // 0: best
};

const MethodChoice METHODS[] = {
    {"store", arcwrite::METHOD_STORED},   {"pack", arcwrite::METHOD_PACKED},
    {"squeeze", arcwrite::METHOD_SQUEEZED}, {"crunch", arcwrite::METHOD_CRUNCHED},
    {"squash", arcwrite::METHOD_SQUASHED}, {"best", 0},
};

const char* method_label(uint8_t method) {
    switch (method) {
    case arcwrite::METHOD_STORED: return "stored";
    case arcwrite::METHOD_PACKED: return "packed";
    case arcwrite::METHOD_SQUEEZED: return "squeezed";
    case arcwrite::METHOD_CRUNCHED: return "crunched";
    case arcwrite::METHOD_SQUASHED: return "squashed";
    default: return "?";
    }
}

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Input {
    std::string path;
    std::string name;
};

std::string default_stub() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "morva-stub";
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + "morva-stub";
}

Input parse_input(const std::string& argument) {
    Input in;
    size_t eq = argument.find('=');
    in.path = argument.substr(0, eq);
    if (eq != std::string::npos) {
        in.name = argument.substr(eq + 1);
    } else {
        size_t slash = in.path.rfind('/');
        in.name = slash == std::string::npos ? in.path : in.path.substr(slash + 1);
    }
    if (in.name.empty()) throw UsageError(argument + ": the stored name is empty");
    if (in.name.size() > arcwrite::NAME_MAX_LENGTH)
        throw UsageError(in.path + ": the name '" + in.name + "' is longer than 12 characters; store it as " +
                         in.path + "=SHORTNAME");
    if (in.name.find_first_of("/\\:") != std::string::npos || in.name == "." || in.name == "..")
        throw UsageError(argument + ": a stored name may not contain '/', '\\' or ':'");
    return in;
}

arcwrite::MemberSpec pack_file(const Input& in, uint8_t method, const std::string& password) {
    struct stat st;
    if (stat(in.path.c_str(), &st) != 0) throw IoError(in.path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw UsageError(in.path + ": is a directory; name the files in it instead");
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull)
        throw UsageError(in.path + ": larger than 4 GiB - 1 bytes, the most a member can hold");
    Bytes content;
    try {
        content = arcwrite::read_file(in.path);
    } catch (const std::exception&) {
        throw IoError(in.path + ": cannot be read");
    }
    uint16_t date = 0, time = 0;
    arcwrite::dos_date_time(st.st_mtime, date, time);

    uint8_t chosen = method;
    Bytes data;
    if (method == 0) {
        // Smallest wins; on a tie the simpler method, which comes first.
        bool have = false;
        for (uint8_t candidate : {arcwrite::METHOD_STORED, arcwrite::METHOD_PACKED, arcwrite::METHOD_SQUEEZED,
                                  arcwrite::METHOD_CRUNCHED, arcwrite::METHOD_SQUASHED}) {
            Bytes encoded;
            try {
                encoded = arcwrite::encode_member(candidate, content);
            } catch (const std::runtime_error&) {
                continue;  // an encoder that is not available
            }
            if (!have || encoded.size() < data.size()) {
                data = std::move(encoded);
                chosen = candidate;
                have = true;
            }
        }
    } else {
        data = arcwrite::encode_member(method, content);
    }
    arcwrite::MemberSpec m;
    m.name = in.name;
    m.method = chosen;
    m.data = std::move(data);
    arcwrite::scramble(m.data, password);
    m.date = date;
    m.time = time;
    m.crc = arcwrite::crc16(content);
    m.original_size = static_cast<uint32_t>(content.size());
    return m;
}

void write_atomically(const std::string& output, const Bytes& bytes, bool executable) {
    std::string temporary = output + ".morva-tmp." + std::to_string(getpid());
    try {
        arcwrite::write_file(temporary, bytes);
    } catch (const std::exception&) {
        unlink(temporary.c_str());
        throw IoError(output + ": cannot be written (" + std::strerror(errno) + ")");
    }
    if (executable) chmod(temporary.c_str(), 0755);
    if (rename(temporary.c_str(), output.c_str()) != 0) {
        int e = errno;
        unlink(temporary.c_str());
        throw IoError(output + ": cannot be written (" + std::strerror(e) + ")");
    }
}

int run(int argc, char** argv) {
    uint8_t method = 0;
    std::string password, comment, stub_path, output;
    bool arc_only = false, quiet = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char* option) {
            if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a value");
            return std::string(argv[++i]);
        };
        if (a == "-h" || a == "--help") {
            std::fputs(HELP, stdout);
            return 0;
        } else if (a == "-m") {
            std::string name = value("-m");
            bool known = false;
            for (const MethodChoice& m : METHODS)
                if (name == m.name) {
                    method = m.method;
                    known = true;
                }
            if (!known) throw UsageError("unknown method '" + name + "' (store, pack, squeeze, crunch, squash, best)");
        } else if (a == "-g") {
            password = value("-g");
            if (password.empty()) throw UsageError("-g needs a password");
        } else if (a == "-c") {
            comment = value("-c");
            if (comment.size() > arcwrite::COMMENT_MAX_LENGTH)
                throw UsageError("the comment has " + std::to_string(comment.size()) + " bytes; at most 32 fit");
        } else if (a == "--stub") {
            stub_path = value("--stub");
        } else if (a == "--arc") {
            arc_only = true;
        } else if (a == "-q") {
            quiet = true;
        } else if (a.size() > 1 && a[0] == '-' && output.empty()) {
            throw UsageError("unknown option '" + a + "' (see --help)");
        } else if (output.empty()) {
            output = a;
        } else {
            files.push_back(a);
        }
    }
    if (output.empty() || files.empty()) throw UsageError("give an OUTPUT and at least one FILE (see --help)");

    std::vector<Input> inputs;
    std::set<std::string> names;
    for (const std::string& f : files) {
        Input in = parse_input(f);
        if (!names.insert(arcwrite::upcase(in.name)).second)
            throw UsageError(in.path + ": the name '" + in.name + "' is already taken; store it as " + in.path +
                             "=OTHERNAME");
        inputs.push_back(in);
    }

    Bytes stub;
    if (!arc_only) {
        if (stub_path.empty()) stub_path = default_stub();
        try {
            stub = arcwrite::read_file(stub_path);
        } catch (const std::exception&) {
            throw IoError(stub_path + ": the stub cannot be read (give --stub PATH)");
        }
    }

    std::vector<arcwrite::MemberSpec> members;
    uint64_t total_length = 0, total_size = 0;
    for (const Input& in : inputs) {
        members.push_back(pack_file(in, method, password));
        const arcwrite::MemberSpec& m = members.back();
        total_length += m.original_size;
        total_size += m.data.size();
        if (!quiet)
            std::printf("%-12s %10u  %-8s %10zu  %3d%%\n", m.name.c_str(), m.original_size, method_label(m.method),
                        m.data.size(),
                        m.original_size ? static_cast<int>(100 - (m.data.size() * 100) / m.original_size) : 0);
    }
    Bytes bytes = arc_only ? arcwrite::archive_bytes(members) : arcwrite::combined_file(stub, members, comment);
    write_atomically(output, bytes, !arc_only);
    if (!quiet)
        std::printf("%zu file%s, %llu bytes packed into %llu; %s written\n", members.size(),
                    members.size() == 1 ? "" : "s", static_cast<unsigned long long>(total_length),
                    static_cast<unsigned long long>(total_size), output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "morva-make: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morva-make: %s\n", e.what());
        return 2;
    }
}
