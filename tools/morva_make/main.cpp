// morva-make: writes self-extracting archives for morva-stub.
//
//   morva-make [options] OUTPUT FILE...
//   morva-make -l|-t [options] ARCHIVE...
//
// Each FILE becomes one member under its base name (or FILE=NAME); with -r
// a directory's files do. All checks that need no reading come first and
// every problem they find is reported in the same run, so a mistake costs
// nothing; then the members stream one by one into a temporary file beside OUTPUT
// (each header written first and completed once its sizes are known), and
// only a complete file is renamed onto OUTPUT.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "arcwrite/pack_member.h"
#include "base/arc_format.h"
#include "base/le.h"
#include "morva_make/archive_check.h"
#include "morva_make/inputs.h"
#include "morva_make/output_file.h"
#include "morva_make/progress.h"
#include "morva_make/dos_target.h"
#include "morva_make/stub_lookup.h"
#include "morva_make/tree_walk.h"

namespace {

using arcwrite::Bytes;
using morva_make::Input;
using morva_make::IoError;
using morva_make::UsageError;

const char* HELP =
    "NAME\n"
    "    morva-make - make a self-extracting archive\n"
    "\n"
    "SYNOPSIS\n"
    "    morva-make [options] OUTPUT FILE...\n"
    "    morva-make -l|-t [-g PASSWORD] [-q] ARCHIVE...\n"
    "    morva-make --help | --version\n"
    "\n"
    "DESCRIPTION\n"
    "    Packs each FILE into OUTPUT, a program that unpacks them when run:\n"
    "        ./OUTPUT            extract every file into the current directory\n"
    "        ./OUTPUT DIR/       extract into DIR\n"
    "        ./OUTPUT -T         test every file\n"
    "        ./OUTPUT -V         list the files\n"
    "        ./OUTPUT -L         the program's own help\n"
    "    OUTPUT is a stub program (morva-stub, morva-stub.exe for Windows or\n"
    "    morva-stub-dos.exe for MS-DOS)\n"
    "    followed by an archive of the files and, with -c, a comment. It is\n"
    "    written under a temporary name and renamed when complete, so a failed\n"
    "    run leaves no half-written file and does not harm an existing OUTPUT.\n"
    "\n"
    "OPTIONS\n"
    "    -m METHOD, --method METHOD\n"
    "        How to compress each file:\n"
    "          store    keep the bytes as they are\n"
    "          pack     run-length coding: long runs of one byte shrink\n"
    "          squeeze  Huffman coding after run-length coding: good for text\n"
    "                   with a small alphabet (the file is read twice)\n"
    "          crunch   12-bit LZW after run-length coding\n"
    "          squash   13-bit LZW: usually the smallest for text and programs\n"
    "          best     try all five on each file and keep the smallest; of\n"
    "                   equal sizes the simpler method, in the order above\n"
    "                   (the default)\n"
    "    -g PASSWORD, --password PASSWORD\n"
    "        Scramble every file; unpack with ./OUTPUT -GPASSWORD. Letters a to\n"
    "        z count without case. This keeps out the curious, not an attacker.\n"
    "    -c COMMENT, --comment COMMENT\n"
    "        A comment of at most 32 bytes, shown when OUTPUT runs.\n"
    "    --target posix|windows|dos\n"
    "        The system OUTPUT is to run on: posix takes morva-stub, windows\n"
    "        morva-stub.exe (name OUTPUT something.exe), dos morva-stub-dos.exe\n"
    "        (MS-DOS 2.0 or later on a 386 or later; OUTPUT must be an 8.3 name\n"
    "        ending in .EXE, and the files get DOS names as with --dos-names;\n"
    "        so does a --stub that is an MS-DOS program). The stub is looked for\n"
    "        beside morva-make, then in ../lib/morva from its directory (see\n"
    "        FILES). The default is the system morva-make runs on.\n"
    "    --stub PATH\n"
    "        The stub program to put in front, instead of the one --target\n"
    "        finds. It must be an unmodified stub, not a self-extracting file.\n"
    "    --arc\n"
    "        Write a plain archive: no stub, no comment, not executable.\n"
    "    -r, --recursive\n"
    "        A FILE that is a directory stands for the files below it, walked\n"
    "        in name order; links are followed, each file is packed once, and\n"
    "        FIFOs, sockets, devices and links back up the tree are skipped\n"
    "        with a warning. The files keep only their base names (the archive\n"
    "        holds no directories), with automatic DOS names as --dos-names.\n"
    "    --dos-names\n"
    "        A base name that is no DOS name (8.3: up to 8 characters, a dot\n"
    "        and up to 3 more, no spaces or \"*+,:;<=>?[]|), or that another\n"
    "        file has already taken, becomes an automatic one as Windows makes\n"
    "        them: upper case, cut to 6 characters, ~1, ~2 ... and the first 3\n"
    "        characters of the extension (\"a long name.text\" is ALONGN~1.TEX).\n"
    "        FILE=NAME names are kept. The summary shows each as PATH \u2192 NAME.\n"
    "    -l ARCHIVE..., --list ARCHIVE...\n"
    "    -t ARCHIVE..., --test ARCHIVE...\n"
    "        List or test each ARCHIVE, a self-extracting file or a plain\n"
    "        archive (--arc), exactly as ./ARCHIVE -V or -T would: the same\n"
    "        output and exit codes (the highest of them for several). -g gives\n"
    "        the password, -q prints nothing (the exit code tells).\n"
    "    -q, --quiet\n"
    "        Print nothing but errors and warnings.\n"
    "    -h, --help\n"
    "        Show this help.\n"
    "    --version\n"
    "        Show the version.\n"
    "    --\n"
    "        Everything after it is OUTPUT or a FILE, even when it starts with -.\n"
    "\n"
    "FILES AND NAMES\n"
    "    A file is stored under its base name, which must have 1 to 12\n"
    "    characters (DOS style, like README.TXT) and no '\\' or ':'. Give\n"
    "    FILE=NAME to store a file under another name:\n"
    "        morva-make out.sfx docs/installation-guide.txt=INSTALL.TXT\n"
    "    Two files may not share a name (compared without case); --dos-names\n"
    "    names long and clashing files itself. Directories cannot be stored,\n"
    "    since the archive holds files only: give -r, or name the files in\n"
    "    them (dir/*). All inputs are checked before anything is written, and\n"
    "    every problem found is reported in the same run. A pipe or device (/dev/stdin=DATA.BIN) is copied to\n"
    "    a temporary file first. Each file's modification time is stored as\n"
    "    a DOS date and time in local time, in two-second steps; times before\n"
    "    1980 or after 2107 are clamped to those years, with a warning.\n"
    "\n"
    "LIMITS\n"
    "    A file may hold up to 4294967295 bytes (4 GiB - 1); larger files are\n"
    "    refused before anything is read. OUTPUT as a whole must also stay\n"
    "    below 4 GiB. Files of any size are read in blocks: memory use stays\n"
    "    at a few megabytes.\n"
    "\n"
    "OUTPUT\n"
    "    A table of the files (stored name, length, method, packed size and\n"
    "    the part saved) and a total line, like ./OUTPUT -V shows. On a\n"
    "    terminal a progress bar appears on standard error when the work takes\n"
    "    more than a second.\n"
    "\n"
    "EXIT STATUS\n"
    "    0  done\n"
    "    1  bad usage: unknown option, bad or duplicate name, directory,\n"
    "       comment too long, file too large (also when other problems were\n"
    "       found in the same run)\n"
    "    2  a FILE or the stub cannot be read or found, or OUTPUT cannot be\n"
    "       written or is not a file (a directory, FIFO, device or socket,\n"
    "       which is left as it is; a link is replaced by the new file)\n"
    "    With -l and -t, the stub's codes: 0 all well, 1 a file failed its\n"
    "    test or no file was found, 3 ARCHIVE cannot be opened, 5 ARCHIVE is\n"
    "    damaged or no archive.\n"
    "\n"
    "EXAMPLES\n"
    "    morva-make setup.sfx README.TXT PROGRAM.EXE\n"
    "    morva-make -m squash -c \"Release 1.2\" rel12.sfx dist/*\n"
    "    morva-make -g secret -q private.sfx notes.txt=NOTES.TXT\n"
    "    morva-make --arc data.arc *.dat\n"
    "    morva-make -r stuff.sfx stuff/\n"
    "    morva-make -t data.arc stuff.sfx\n"
    "    morva-make --target windows setup.exe README.TXT PROGRAM.EXE\n"
    "    morva-make --target dos SETUP.EXE readme.txt \"long name.doc\"\n"
    "\n"
    "FILES\n"
    "    DIR/morva-stub, DIR/morva-stub.exe, DIR/morva-stub-dos.exe\n"
    "        The stubs in a build folder, DIR being morva-make's own directory.\n"
    "    PREFIX/lib/morva/morva-stub, morva-stub.exe, morva-stub-dos.exe\n"
    "        The stubs of an installed morva-make in PREFIX/bin.\n";

struct MethodChoice {
    const char* name;
    uint8_t method;  // 0: best
};

const MethodChoice METHODS[] = {
    {"store", arcwrite::METHOD_STORED},     {"pack", arcwrite::METHOD_PACKED},
    {"squeeze", arcwrite::METHOD_SQUEEZED}, {"crunch", arcwrite::METHOD_CRUNCHED},
    {"squash", arcwrite::METHOD_SQUASHED},  {"best", 0},
};

// The names the stub's listing gives the methods.
const char* method_label(uint8_t method) {
    switch (method) {
    case arcwrite::METHOD_STORED: return "Stored";
    case arcwrite::METHOD_PACKED: return "Packed";
    case arcwrite::METHOD_SQUEEZED: return "Squeezed";
    case arcwrite::METHOD_CRUNCHED: return "Crunched";
    case arcwrite::METHOD_SQUASHED: return "Squashed";
    default: return "?";
    }
}

struct Options {
    uint8_t method = 0;
    std::string password, comment, stub_path, output;
    morva_make::StubTarget target = morva_make::host_target();
    bool arc_only = false, quiet = false, help = false, version = false;
    bool recursive = false, dos_names = false;
    char walk = 0;  // 'l' or 't': list or test the archives in 'files'
    std::vector<std::string> files;
};

Options parse_options(int argc, char** argv) {
    Options o;
    bool stub_given = false, target_given = false, options_done = false;
    std::string making_option;  // one option that only making takes
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (options_done || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        // The value of an option: "-m NAME", "-mNAME", "--method NAME" or "--method=NAME".
        auto value = [&](const char* short_name, const char* long_name, std::string& into) {
            const std::string s = short_name, l = long_name;
            std::string v;
            if (a == s || a == l) {
                if (i + 1 >= argc) throw UsageError(a + " needs a value (see --help)");
                v = argv[++i];
            } else if (!s.empty() && a.compare(0, s.size(), s) == 0 && a.size() > s.size() && a[1] != '-') {
                v = a.substr(s.size());
            } else if (a.compare(0, l.size() + 1, l + "=") == 0) {
                v = a.substr(l.size() + 1);
            } else {
                return false;
            }
            into = v;
            return true;
        };
        std::string v;
        if (a == "--") {
            options_done = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--arc") {
            o.arc_only = true;
            making_option = a;
        } else if (a == "-r" || a == "--recursive") {
            o.recursive = true;
            making_option = a;
        } else if (a == "--dos-names") {
            o.dos_names = true;
            making_option = a;
        } else if (a == "-l" || a == "--list" || a == "-t" || a == "--test") {
            const char walk = a[a[1] == '-' ? 2 : 1];
            if (o.walk != 0 && o.walk != walk) throw UsageError("give -l or -t, not both");
            o.walk = walk;
        } else if (value("-m", "--method", v)) {
            making_option = a;
            bool known = false;
            for (const MethodChoice& m : METHODS)
                if (v == m.name) {
                    o.method = m.method;
                    known = true;
                }
            if (!known) throw UsageError("unknown method '" + v + "' (store, pack, squeeze, crunch, squash, best)");
        } else if (value("-g", "--password", v)) {
            if (v.empty()) throw UsageError("-g needs a password that is not empty");
            o.password = v;
        } else if (value("-c", "--comment", v)) {
            making_option = a;
            if (v.size() > arcwrite::COMMENT_MAX_LENGTH)
                throw UsageError("the comment has " + std::to_string(v.size()) +
                                 " bytes; at most 32 fit (shorten it; nothing was written)");
            o.comment = v;
        } else if (value("", "--target", v)) {
            making_option = a;
            if (!morva_make::parse_target(v, o.target)) throw UsageError("unknown target '" + v + "' (posix, windows, dos)");
            target_given = true;
        } else if (value("", "--stub", v)) {
            o.stub_path = v;
            stub_given = true;
            making_option = a;
        } else {
            throw UsageError("unknown option '" + a + "' (see --help; a file whose name starts with '-' goes after --)");
        }
    }
    if (o.help || o.version) return o;
    if (o.walk != 0) {
        if (!making_option.empty())
            throw UsageError(making_option + " is for making an archive; -" + std::string(1, o.walk) +
                             " takes only -g and -q");
        if (positional.empty()) throw UsageError("give at least one ARCHIVE to -" + std::string(1, o.walk));
        o.files = positional;
        return o;
    }
    if (positional.size() < 2) throw UsageError("give an OUTPUT and at least one FILE (see --help)");
    o.output = positional[0];
    o.files.assign(positional.begin() + 1, positional.end());
    if (o.arc_only && !o.comment.empty())
        throw UsageError("--arc writes no comment trailer: leave out -c, or leave out --arc");
    if (o.arc_only && stub_given) throw UsageError("--arc writes no stub: leave out --stub, or leave out --arc");
    if (o.arc_only && target_given) throw UsageError("--arc writes no stub: leave out --target, or leave out --arc");
    if (stub_given && target_given)
        throw UsageError("--stub names the stub itself: leave out --target, or leave out --stub");
    return o;
}

void warn(const std::string& message) { std::fprintf(stderr, "morva-make: warning: %s\n", message.c_str()); }

// The stub's length is stamped into it after the marker; a file whose
// stamp differs from its length (another self-extracting file, a stub
// changed after the build) would make archives the stub cannot find.
void check_stub(const std::string& path, const Bytes& stub) {
    const morva::StubMarkerSearch found = morva::find_stub_marker(stub.data(), stub.size());
    if (found.count != 1) {
        warn(path + " does not look like a morva-stub; using it anyway");
        return;
    }
    const uint32_t stamped = morva::load_le32(stub.data() + found.stamp_at);
    if (stamped != stub.size())
        throw UsageError(path + ": not an unmodified morva-stub (it expects its archive at byte " +
                         std::to_string(stamped) + " but is " + std::to_string(stub.size()) +
                         " bytes long; a self-extracting file cannot serve as a stub)");
}

bool has_exe_suffix(const std::string& path) {
    if (path.size() < 4) return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".exe";
}

std::string local_time_text(time_t t) {
    std::tm tm{};
    char text[64];
    if (localtime_r(&t, &tm) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return std::to_string(static_cast<long long>(t)) + " seconds after 1970";
    return text;
}

// The part saved, as the stub's listing computes it.
long long ratio(uint64_t size, uint64_t length) {
    if (length == 0) return 0;
    return 100 - static_cast<long long>(size * 100 / length);
}

void print_row(const char* name, const std::string& length, const char* method, const std::string& size,
               const std::string& saved) {
    std::printf("%-12s  %10s  %-8s  %10s  %5s\n", name, length.c_str(), method, size.c_str(), saved.c_str());
}

std::string percent(long long r) { return std::to_string(r) + "%"; }

int run(int argc, char** argv) {
    Options o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (o.version) {
        std::puts("morva-make " MORVA_VERSION);
        return 0;
    }

    if (o.walk != 0) {
        // The stub's own switches: -Q first silences its messages.
        std::vector<std::string> switches;
        if (o.quiet) switches.push_back("-Q");
        switches.push_back(std::string(o.walk == 'l' ? "-V" : "-T") + (o.password.empty() ? "" : "G" + o.password));
        return morva_make::walk_archives(o.files, switches);
    }

    // Every problem found before writing, reported together.
    std::vector<std::string> problems;
    bool usage_problem = false;
    auto problem = [&](const std::string& message, bool usage) {
        problems.push_back(message);
        usage_problem = usage_problem || usage;
    };
    auto checked = [&](auto&& step) {
        try {
            step();
        } catch (const UsageError& e) {
            problem(e.what(), true);
        } catch (const IoError& e) {
            problem(e.what(), false);
        }
    };

    // A file for MS-DOS gets DOS names and an 8.3 .EXE name of its own.
    const bool for_dos = morva_make::makes_dos_file(o.target, o.stub_path, o.arc_only);
    const bool automatic_names = o.recursive || o.dos_names || for_dos;
    std::vector<Input> inputs;
    morva_make::TreeWalk tree;
    auto add_input = [&](const std::string& argument) {
        checked([&] { inputs.push_back(morva_make::parse_input(argument, automatic_names)); });
    };
    for (const std::string& f : o.files) {
        struct stat st;
        const bool directory = stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (o.recursive && directory) {
            const size_t before = tree.files.size();
            morva_make::walk_tree(f, tree);
            for (size_t k = before; k < tree.files.size(); k++) add_input(tree.files[k]);
        } else if (o.recursive && !directory && stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   f.find('=') == std::string::npos && !tree.seen_files.insert({st.st_dev, st.st_ino}).second) {
            tree.skipped.push_back(f + ": the same file as one already packed; skipped");
        } else {
            add_input(f);
        }
    }
    for (const std::string& s : tree.skipped) warn(s);
    for (const std::string& s : tree.unreadable) problem(s, false);
    if (o.recursive && inputs.empty() && problems.empty()) problem("no files to pack were found", true);

    std::vector<size_t> renamed;
    if (automatic_names) {
        std::vector<std::string> clashes;
        renamed = morva_make::assign_dos_names(inputs, clashes);
        for (const std::string& c : clashes) problem(c, true);
    } else {
        for (const std::string& d : morva_make::duplicate_names(inputs)) problem(d, true);
    }
    for (Input& in : inputs) checked([&] { morva_make::check_input(in); });
    checked([&] { morva_make::check_output(o.output); });
    if (for_dos) checked([&] { morva_make::check_dos_output(o.output); });

    Bytes stub;
    if (!o.arc_only) {
        checked([&] {
            if (o.stub_path.empty()) o.stub_path = morva_make::find_stub(o.target);
            try {
                stub = arcwrite::read_file(o.stub_path);
            } catch (const std::exception&) {
                throw IoError(o.stub_path + ": the stub cannot be read (" + std::strerror(errno) +
                              "); build morva-stub or give --stub PATH");
            }
            check_stub(o.stub_path, stub);
        });
    }

    // Writing OUTPUT over one of its own inputs would lose that input; a
    // link as OUTPUT is replaced, never written through.
    struct stat out_status;
    if (lstat(o.output.c_str(), &out_status) == 0 && S_ISREG(out_status.st_mode)) {
        auto same = [&](const struct stat& s) { return s.st_dev == out_status.st_dev && s.st_ino == out_status.st_ino; };
        for (const Input& in : inputs)
            if (same(in.status)) problem(o.output + ": is also an input (" + in.path + "); name another OUTPUT", true);
        struct stat stub_status;
        if (!o.arc_only && !o.stub_path.empty() && stat(o.stub_path.c_str(), &stub_status) == 0 && same(stub_status))
            problem(o.output + ": is the stub itself; name another OUTPUT", true);
    }

    if (!problems.empty()) {
        for (const std::string& p : problems) std::fprintf(stderr, "morva-make: %s\n", p.c_str());
        if (problems.size() > 1)
            std::fprintf(stderr, "morva-make: %zu problems; nothing was written\n", problems.size());
        return usage_problem ? 1 : 2;
    }
    if (o.target == morva_make::StubTarget::windows && !o.arc_only && !has_exe_suffix(o.output))
        warn(o.output + ": Windows runs a program only under a name that ends in .exe");

    arcwrite::PackOptions pack;
    pack.method = o.method;
    pack.password = o.password;
    uint64_t total_work = 0;
    for (const Input& in : inputs)
        total_work += arcwrite::pack_passes(o.method, static_cast<uint64_t>(in.status.st_size), pack.keep_limit) *
                      static_cast<uint64_t>(in.status.st_size);
    morva_make::Progress progress(!o.quiet && isatty(2), total_work);

    morva_make::OutputFile out(o.output);
    out.write_bytes(stub);
    uint64_t total_length = 0, total_size = 0;
    for (size_t k = 0; k < inputs.size(); k++) {
        const Input& in = inputs[k];
        arcwrite::ArchiveMember m;
        m.name = in.name;
        m.method = arcwrite::METHOD_STORED;
        m.size_override = true;
        const time_t when = S_ISREG(in.status.st_mode) ? in.status.st_mtime : std::time(nullptr);
        if (!arcwrite::dos_date_time(when, m.date, m.time))
            warn(in.path + ": modified " + local_time_text(when) +
                 ", outside what DOS dates hold (1980 to 2107); stored as " +
                 (m.date == ((1 << 5) | 1) ? "1980-01-01 00:00:00" : "2107-12-31 23:59:58"));

        // The header goes first with its sizes still unknown, and is
        // written again once the member's data are complete.
        const uint64_t header_at = out.offset();
        out.write_bytes(arcwrite::header_bytes(m));
        progress.set_label(in.name);
        uint64_t reported = 0;
        pack.progress = [&](uint64_t n) {
            reported += n;
            progress.add(n);
        };
        arcwrite::PackResult r;
        try {
            morva_make::FileSource source(in);
            r = arcwrite::pack_member(source, pack, out);
        } catch (const arcwrite::TooLarge& e) {
            throw UsageError(in.path + ": " + e.what() + "; split the files over several archives");
        } catch (const arcwrite::InputChanged&) {
            throw IoError(in.path + ": changed while it was being packed; run morva-make again");
        }
        const uint64_t planned = arcwrite::pack_passes(o.method, static_cast<uint64_t>(in.status.st_size),
                                                       pack.keep_limit) *
                                 static_cast<uint64_t>(in.status.st_size);
        if (planned > reported) progress.add(planned - reported);

        m.method = r.method;
        m.crc = r.crc;
        m.original_size = r.original_size;
        m.compressed_size = r.data_size;
        out.write_at(header_at, arcwrite::header_bytes(m));
        total_length += r.original_size;
        total_size += r.data_size;
        if (!o.quiet) {
            progress.clear();
            if (k == 0) {
                print_row("Name", "Length", "Method", "Size", "Saved");
                print_row("------------", "----------", "--------", "----------", "-----");
            }
            print_row(m.name.c_str(), std::to_string(r.original_size), method_label(r.method),
                      std::to_string(r.data_size), percent(ratio(r.data_size, r.original_size)));
            std::fflush(stdout);
        }
    }
    out.write_bytes(arcwrite::end_marker());
    if (!o.arc_only && !o.comment.empty()) {
        const uint64_t record_at = out.offset();
        if (record_at >= 0x80000000u)
            warn("the comment starts beyond 2 GiB in " + o.output + "; the stub shows comments only before that");
        out.write_bytes(arcwrite::comment_trailer(o.comment, record_at, static_cast<uint32_t>(stub.size())));
    }
    const uint64_t written = out.offset();
    const mode_t mask = umask(0);
    umask(mask);
    out.commit((o.arc_only ? 0666 : 0777) & ~mask);
    progress.clear();

    if (!o.quiet) {
        print_row("------------", "----------", "", "----------", "-----");
        const std::string count = std::to_string(inputs.size()) + (inputs.size() == 1 ? " file" : " files");
        print_row(count.c_str(), std::to_string(total_length), "", std::to_string(total_size),
                  percent(ratio(total_size, total_length)));
        for (size_t k : renamed) std::printf("%s \u2192 %s\n", inputs[k].path.c_str(), inputs[k].name.c_str());
        std::printf("%s: %llu bytes written\n", o.output.c_str(), static_cast<unsigned long long>(written));
        if (for_dos) std::printf("%s runs on MS-DOS 2.0 or later on a 386 or later; its files have DOS names\n", o.output.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    morva_make::install_signal_cleanup();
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
