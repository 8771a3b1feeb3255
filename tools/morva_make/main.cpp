// morva-make: writes self-extracting archives for morva-stub.
//
//   morva-make [options] OUTPUT FILE...
//   morva-make -l|-t [options] ARCHIVE...
//   morva-make -x [options] ARCHIVE [PATTERN...]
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
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "arcwrite/pack_member.h"
#include "arcwrite/path_map.h"
#include "base/arc_format.h"
#include "base/methods.h"
#include "base/le.h"
#include "morva_make/archive_check.h"
#include "morva_make/archive_extract.h"
#include "morva_make/inputs.h"
#include "morva_make/map_paths.h"
#include "morva_make/output_file.h"
#include "morva_make/progress.h"
#include "morva_make/shown.h"
#include "morva_make/dos_target.h"
#include "morva_make/stub_lookup.h"
#include "morva_make/tree_walk.h"

namespace {

using arcwrite::Bytes;
using morva_make::Input;
using morva_make::IoError;
using morva_make::UsageError;

// The help, around the list of methods that methods_help() makes from
// the method table.
const char* HELP_BEFORE_METHODS =
    "NAME\n"
    "    morva-make - make a self-extracting archive\n"
    "\n"
    "SYNOPSIS\n"
    "    morva-make [options] OUTPUT FILE...\n"
    "    morva-make -l|-t [-g PASSWORD] [-q] ARCHIVE...\n"
    "    morva-make -x [-d DIR] [-R|-N] [-g PASSWORD] [-q] ARCHIVE [PATTERN...]\n"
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
    "        How to compress each file:\n";

// The limits this help gives as numbers (32 bytes, 12 characters, 4294967295 bytes, 16 MiB) are
// written out here and in the error messages apart from the constants the checks use, so a changed
// constant does not change this text.
const char* HELP_AFTER_METHODS =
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
    "        in name order; links are followed, each file is packed once (under\n"
    "        its own path when the tree has one: a link to it is left out), and\n"
    "        FIFOs, sockets, devices, links to nothing and links back up the\n"
    "        tree are skipped with a warning. A file below it that cannot be\n"
    "        packed (unreadable, or deeper than the longest path) is a problem:\n"
    "        reported with its fix, nothing written. The files are stored\n"
    "        under DOS names as with --dos-names (their paths are never split\n"
    "        at '='), and the path map (see PATH MAP) puts them back in their\n"
    "        folders: below the folder's own name (-r out.sfx some/where/proj\n"
    "        gives proj/src/main.c), or, for a folder given as '.', '..' or\n"
    "        '/' (or ending in one), right below the output folder.\n"
    "    --dos-names\n"
    "        A base name that is no DOS name (8.3: up to 8 characters, a dot\n"
    "        and up to 3 more, no spaces or \"*+,:;<=>?[]|; no device name such\n"
    "        as CON or AUX.C), or that another file has already taken, becomes\n"
    "        an automatic one as Windows makes them: upper case, cut to 6\n"
    "        characters, ~1, ~2 ... and the first 3 characters of the extension\n"
    "        (\"a long name.text\" is ALONGN~1.TEX, con is CON~1, for any target).\n"
    "        FILE=NAME names are kept. The summary shows each as PATH \u2192 NAME,\n"
    "        and the path map gives the files their own names back.\n"
    "    --flat\n"
    "        Write no path map: the files come back flat under their stored\n"
    "        names, as any program that reads the format unpacks them.\n"
    "    -l ARCHIVE..., --list ARCHIVE...\n"
    "    -t ARCHIVE..., --test ARCHIVE...\n"
    "        List or test each ARCHIVE, a self-extracting file or a plain\n"
    "        archive (--arc), exactly as ./ARCHIVE -V or -T would: the same\n"
    "        output and exit codes (the highest of them for several). -g gives\n"
    "        the password, -q prints nothing (the exit code tells).\n"
    "    -x ARCHIVE [PATTERN...], --extract ARCHIVE [PATTERN...]\n"
    "        Extract the files of ARCHIVE, or those a PATTERN matches (without\n"
    "        case; * the rest of the name or extension, ? one character, *.*\n"
    "        every name), exactly as ./ARCHIVE would: the same output, the same\n"
    "        question before an existing file is replaced, the same exit codes.\n"
    "        -g gives the password, -q prints nothing (the question is still\n"
    "        asked, unseen).\n"
    "    -d DIR, --directory DIR\n"
    "        With -x: extract into DIR instead of the current directory (made\n"
    "        when missing).\n"
    "    -R, --replace\n"
    "        With -x: replace existing files without asking (./ARCHIVE -R).\n"
    "    -N, --newer\n"
    "        With -x: replace an existing file, without asking, only by a\n"
    "        newer one; leave it otherwise (./ARCHIVE -N).\n"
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
    "    characters (DOS style, like README.TXT), no '\\', ':', '*', '?' or\n"
    "    control character, and not only spaces; for Windows and MS-DOS also\n"
    "    no device name (CON, AUX.C, COM1.LOG ...) and none of < > \" |. Give\n"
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
    "    Names and paths are printed with control characters as '?'.\n"
    "\n"
    "PATH MAP\n"
    "    When a file is to come back under another path than its stored\n"
    "    name (a folder of -r, a name made by --dos-names), the archive\n"
    "    starts with the member MORVAMAP.TXT, a text that gives each file\n"
    "    its path, its long name and its permission bits (rwx). morva-stub\n"
    "    and morva-stub.exe follow it; the MS-DOS stub and other programs\n"
    "    unpack it as a text file that says where each file belongs. A\n"
    "    plain FILE's path is its base name, FILE=NAME's is NAME. A path that\n"
    "    the map cannot hold (not UTF-8, with '\\', ':' or a control\n"
    "    character, longer than 1024 bytes, or taken by an earlier file)\n"
    "    comes back under its stored name, with a warning. The map is\n"
    "    stored, packed or squeezed, never scrambled (with -g it holds a\n"
    "    check of the password, not the password), and dated as the newest\n"
    "    file. The name MORVAMAP.TXT is then the map's alone. --flat\n"
    "    leaves it out.\n"
    "\n"
    "LIMITS\n"
    "    A file may hold up to 4294967295 bytes (4 GiB - 1); larger files are\n"
    "    refused before anything is read. OUTPUT as a whole must also stay\n"
    "    below 4 GiB. Files of any size are read in blocks: memory use stays\n"
    "    at a few megabytes.\n"
    "\n"
    "OUTPUT\n"
    "    A table of the files (stored name, length, method, packed size and\n"
    "    the part saved) and a total line, like ./OUTPUT -V shows, and the\n"
    "    path map's size when there is one. On a terminal a progress bar\n"
    "    appears on standard error when the work takes more than a second.\n"
    "\n"
    "EXIT STATUS\n"
    "    0  done\n"
    "    1  bad usage: unknown option, bad or duplicate name, directory,\n"
    "       comment too long, file too large (also when other problems were\n"
    "       found in the same run)\n"
    "    2  a FILE or the stub cannot be read or found, or OUTPUT cannot be\n"
    "       written or is not a file (a directory, FIFO, device or socket,\n"
    "       which is left as it is; a link is replaced by the new file)\n"
    "    With -l, -t and -x, the stub's codes: 0 all well, 1 a file failed\n"
    "    its test or could not be extracted, or no file was found, 3 ARCHIVE\n"
    "    cannot be opened, 5 ARCHIVE is damaged or holds no archive, 7 the\n"
    "    disk is full.\n"
    "\n"
    "FINDING THE ARCHIVE\n"
    "    -l, -t and -x read a plain archive (one that starts with a header),\n"
    "    a self-extracting file of morva-make's (its stub records where the\n"
    "    archive starts) and one made by another tool: there the archive is\n"
    "    taken to start at the first byte, within the first 16 MiB, from\n"
    "    which header after header (each with a method, a name DOS could\n"
    "    hold and data that end inside the file) leads to the end marker.\n"
    "    When nothing does, ARCHIVE holds no archive (exit code 5).\n"
    "\n"
    "EXAMPLES\n"
    "    morva-make setup.sfx README.TXT PROGRAM.EXE\n"
    "    morva-make -m squash -c \"Release 1.2\" rel12.sfx dist/*\n"
    "    morva-make -g secret -q private.sfx notes.txt=NOTES.TXT\n"
    "    morva-make --arc data.arc *.dat\n"
    "    morva-make -r stuff.sfx stuff/\n"
    "    morva-make -t data.arc stuff.sfx\n"
    "    morva-make -x data.arc -d out '*.TXT'\n"
    "    morva-make -x -R -g secret OTHER.EXE\n"
    "    morva-make --target windows setup.exe README.TXT PROGRAM.EXE\n"
    "    morva-make --target dos SETUP.EXE readme.txt \"long name.doc\"\n"
    "\n"
    "FILES\n"
    "    DIR/morva-stub, DIR/morva-stub.exe, DIR/morva-stub-dos.exe\n"
    "        The stubs in a build folder, DIR being morva-make's own directory.\n"
    "    PREFIX/lib/morva/morva-stub, morva-stub.exe, morva-stub-dos.exe\n"
    "        The stubs of an installed morva-make in PREFIX/bin.\n";

// The word of -m that asks for the smallest of all methods.
const char* const BEST_WORD = "best";

// Words for 0 to 9, digits from 10 on: 4 gives 'four', 12 gives '12'.
std::string count_word(size_t n) {
    const char* const WORDS[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    return n < std::size(WORDS) ? WORDS[n] : std::to_string(n);
}

// The help's list of methods: a row for each method of the table that
// morva-make writes, in its order, then "best".
std::string methods_help() {
    std::string text;
    // Each row indents the word by ten spaces and pads it to eight, so the text starts at column
    // 19; every newline in the text is followed by 19 spaces to keep continuation lines under it.
    // A word of eight or more characters gets no padding and pushes its first line to the right.
    auto row = [&](const std::string& word, const std::string& lines) {
        text += "          " + word + std::string(word.size() < 8 ? 8 - word.size() : 0, ' ') + " ";
        for (char c : lines) text += c == '\n' ? "\n" + std::string(19, ' ') : std::string(1, c);
        text += "\n";
    };
    // Entries without a maker_word are skipped here, in parse_method, in method_words and for
    // --methods alike.
    for (const morva::MethodInfo& m : morva::METHOD_TABLE)
        if (m.maker_word != nullptr) row(m.maker_word, m.maker_help);
    row(BEST_WORD, "try all " + count_word(morva::MAKER_METHOD_COUNT) +
                       " on each file and keep the smallest; of\n"
                       "equal sizes the simpler method, in the order above\n"
                       "(the default)");
    return text;
}

// The method -m names (0: best); false for a word no method has.
bool parse_method(const std::string& word, uint8_t& method) {
    // Words are compared exactly, so case matters; 0 stands for trying every method.
    if (word == BEST_WORD) {
        method = 0;
        return true;
    }
    for (const morva::MethodInfo& m : morva::METHOD_TABLE)
        if (m.maker_word != nullptr && word == m.maker_word) {
            method = m.id;
            return true;
        }
    return false;
}

// The -m words for the unknown-method message, comma-separated and always ending in best.
std::string method_words() {
    std::string words;
    for (const morva::MethodInfo& m : morva::METHOD_TABLE)
        if (m.maker_word != nullptr) words += std::string(m.maker_word) + ", ";
    return words + BEST_WORD;
}

// The name the stub's listing gives a method, without its padding.
std::string method_label(uint8_t method) {
    // An unknown id gives '?'. Both ends are trimmed; a name of only spaces becomes empty, since
    // erase(0, npos) clears it and the second erase then starts at 0.
    const morva::MethodInfo* m = morva::find_method(method);
    if (m == nullptr) return "?";
    std::string label = m->listing_name;
    label.erase(0, label.find_first_not_of(' '));
    label.erase(label.find_last_not_of(' ') + 1);
    return label;
}

// method 0 is best, the default; target defaults to host_target().
struct Options {
    uint8_t method = 0;
    std::string password, comment, stub_path, output;
    morva_make::StubTarget target = morva_make::host_target();
    bool arc_only = false, quiet = false, help = false, version = false;
    bool recursive = false, dos_names = false, flat = false;
    bool list_methods = false;
    char walk = 0;  // 'l', 't' or 'x': list, test or extract the archives in 'files'
    std::vector<std::string> files;
    std::string extract_dir;  // -x: -d DIR
    char extract_rule = 0;    // -x: 'R' replaces existing files, 'N' only by newer members
};

// What parse_options remembers beyond the options themselves, for the
// checks of their combination.
struct ParseState {
    // making_option and extract_option keep only the last such option seen, used to name one in
    // the messages of take_operands; options_done is set by --.
    bool stub_given = false, target_given = false, options_done = false;
    std::string making_option;  // one option that only making takes
    std::string extract_option;  // one option that only -x takes
    std::vector<std::string> positional;
};

// The value of the option argv[i]: "-m NAME", "-mNAME", "--method NAME" or
// "--method=NAME" (short_name may be empty). A separate value moves i on.
bool option_value(int argc, char** argv, int& i, const std::string& short_name, const std::string& long_name,
                  std::string& into) {
    // A separate value is taken whatever it looks like: '--method --arc' makes --arc the method
    // word. The attached and '=' forms can give an empty value ('--password='), which the callers
    // refuse where it matters. A name with nothing after it throws.
    const std::string a = argv[i];
    if (a == short_name || a == long_name) {
        if (i + 1 >= argc) throw UsageError(a + " needs a value (see --help)");
        into = argv[++i];
    } else if (!short_name.empty() && a.compare(0, short_name.size(), short_name) == 0 &&
               a.size() > short_name.size() && a[1] != '-') {
        into = a.substr(short_name.size());
    } else if (a.compare(0, long_name.size() + 1, long_name + "=") == 0) {
        // The '=' form needs the exact long name followed by '=', so '--targetx' matches nothing;
        // '-mstore' above gives 'store'.
        into = a.substr(long_name.size() + 1);
    } else {
        return false;
    }
    return true;
}

// Takes the option argv[i] (and its value).
void take_option(int argc, char** argv, int& i, Options& o, ParseState& s) {
    // Exact flags are tried first, then the options that take a value; the first match wins.
    // Options only making takes record themselves in making_option, those only -x takes in
    // extract_option, and -g and -q in neither, since every mode takes them.
    const std::string a = argv[i];
    std::string v;
    if (a == "--") {
        s.options_done = true;
    } else if (a == "-h" || a == "--help") {
        o.help = true;
    } else if (a == "--version") {
        o.version = true;
    } else if (a == "--methods") {
        // The words of -m, one a line, for scripts (the benchmarks and
        // fuzzers go through every method with them); not in the help.
        o.list_methods = true;
    } else if (a == "-q" || a == "--quiet") {
        o.quiet = true;
    } else if (a == "--arc") {
        o.arc_only = true;
        s.making_option = a;
    } else if (a == "-r" || a == "--recursive") {
        o.recursive = true;
        s.making_option = a;
    } else if (a == "--flat") {
        o.flat = true;
        s.making_option = a;
    } else if (a == "--dos-names") {
        o.dos_names = true;
        s.making_option = a;
    } else if (a == "-l" || a == "--list" || a == "-t" || a == "--test" || a == "-x" || a == "--extract") {
        // '-l', '--list', '-t' and '--test' give their letter from the second or third character;
        // '--extract' has 'e' there, mapped to 'x'. Repeating the same mode is allowed.
        const char walk = a[1] == '-' ? (a[2] == 'e' ? 'x' : a[2]) : a[1];
        if (o.walk != 0 && o.walk != walk) throw UsageError("give one of -l, -t and -x");
        o.walk = walk;
    } else if (a == "-R" || a == "--replace" || a == "-N" || a == "--newer") {
        const char rule = a == "-R" || a == "--replace" ? 'R' : 'N';
        // Repeating the same rule is allowed; -R together with -N is not.
        if (o.extract_rule != 0 && o.extract_rule != rule)
            throw UsageError("give -R (replace existing files) or -N (only by newer files), not both");
        o.extract_rule = rule;
        s.extract_option = a;
    } else if (option_value(argc, argv, i, "-d", "--directory", v)) {
        // E.g. '--directory=' or -d followed by an empty argument.
        if (v.empty()) throw UsageError("-d needs a folder to extract into");
        o.extract_dir = v;
        s.extract_option = a;
    } else if (option_value(argc, argv, i, "-m", "--method", v)) {
        // Recorded before the word is checked; an unknown word throws at once.
        s.making_option = a;
        if (!parse_method(v, o.method)) throw UsageError("unknown method '" + v + "' (" + method_words() + ")");
    } else if (option_value(argc, argv, i, "-g", "--password", v)) {
        // An empty password is refused rather than taken as no password.
        if (v.empty()) throw UsageError("-g needs a password that is not empty");
        o.password = v;
    } else if (option_value(argc, argv, i, "-c", "--comment", v)) {
        s.making_option = a;
        // The limit counts bytes, so a comment in multibyte UTF-8 holds fewer characters.
        if (v.size() > arcwrite::COMMENT_MAX_LENGTH)
            throw UsageError("the comment has " + std::to_string(v.size()) +
                             " bytes; at most 32 fit (shorten it; nothing was written)");
        o.comment = v;
    } else if (option_value(argc, argv, i, "", "--target", v)) {
        s.making_option = a;
        if (!morva_make::parse_target(v, o.target)) throw UsageError("unknown target '" + v + "' (posix, windows, dos)");
        s.target_given = true;
    } else if (option_value(argc, argv, i, "", "--stub", v)) {
        o.stub_path = v;
        s.stub_given = true;
        s.making_option = a;
    } else {
        // Only arguments of two or more characters starting with '-' reach here; a lone '-' is an
        // operand.
        throw UsageError("unknown option '" + a + "' (see --help; a file whose name starts with '-' goes after --)");
    }
}

// The operands, and the options that do not go together.
void take_operands(Options& o, const ParseState& s) {
    // walk_option is used only in messages for a chosen mode. Mode conflicts are checked before
    // the operands, so a misplaced option is reported even when operands are missing.
    const std::string walk_option = "-" + std::string(1, o.walk);
    if (o.walk != 0 && !s.making_option.empty())
        throw UsageError(s.making_option + " is for making an archive; " + walk_option + " takes only " +
                         (o.walk == 'x' ? "-d, -R, -N, -g and -q" : "-g and -q"));
    if (o.walk != 'x' && !s.extract_option.empty())
        throw UsageError(s.extract_option + " is for extracting, with -x" +
                         (o.walk != 0 ? "; " + walk_option + " takes only -g and -q" : std::string()));
    // This more specific message comes before the general one below.
    if (o.walk == 'x' && s.positional.empty()) throw UsageError("give the ARCHIVE to extract to -x");
    if (o.walk != 0) {
        if (s.positional.empty()) throw UsageError("give at least one ARCHIVE to " + walk_option);
        // Every operand is an archive; with -x run takes the first as the archive and the rest as
        // patterns.
        o.files = s.positional;
        return;
    }
    // The first operand is OUTPUT, so 'morva-make out.sfx' alone is refused.
    if (s.positional.size() < 2) throw UsageError("give an OUTPUT and at least one FILE (see --help)");
    o.output = s.positional[0];
    o.files.assign(s.positional.begin() + 1, s.positional.end());
    // These conflicts concern only making, so they come after the modes that read archives have
    // returned.
    if (o.arc_only && !o.comment.empty())
        throw UsageError("--arc writes no comment trailer: leave out -c, or leave out --arc");
    if (o.arc_only && s.stub_given) throw UsageError("--arc writes no stub: leave out --stub, or leave out --arc");
    if (o.arc_only && s.target_given)
        throw UsageError("--arc writes no stub: leave out --target, or leave out --arc");
    // Both choose the stub, one by path and one by lookup.
    if (s.stub_given && s.target_given)
        throw UsageError("--stub names the stub itself: leave out --target, or leave out --stub");
}

// Options and operands may be mixed in any order until --, after which everything is an operand.
// An unknown option throws while scanning, even when --help is also given; help, version and
// --methods skip the operand checks, so they need no OUTPUT or FILE.
Options parse_options(int argc, char** argv) {
    Options o;
    ParseState s;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (s.options_done || a.size() < 2 || a[0] != '-')
            s.positional.push_back(a);
        else
            take_option(argc, argv, i, o, s);
    }
    if (!o.help && !o.version && !o.list_methods) take_operands(o, s);
    return o;
}

// A message on standard error; the names and paths in it are shown with
// their control bytes as '?'.
void say(const std::string& message) {
    std::fprintf(stderr, "morva-make: %s\n", morva_make::shown_on(stderr, message).c_str());
}

void warn(const std::string& message) { say("warning: " + message); }

// The stub's length is stamped into it after the marker; a file whose
// stamp differs from its length (another self-extracting file, a stub
// changed after the build) would make archives the stub cannot find.
void check_stub(const std::string& path, const Bytes& stub) {
    // No marker, or more than one, only warns and the file is used as it is. With exactly one, the
    // little-endian stamp must equal the file's length: a stub of 40000 bytes stamped 40000
    // passes, while a self-extracting file made from it is longer than its stamp and is refused.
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

// Case is ignored: SETUP.EXE and setup.Exe both pass.
bool has_exe_suffix(const std::string& path) {
    if (path.size() < 4) return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".exe";
}

// Used in the out-of-range date warning; when local time or formatting fails, the raw seconds are
// shown instead.
std::string local_time_text(time_t t) {
    std::tm tm{};
    char text[64];
    if (localtime_r(&t, &tm) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return std::to_string(static_cast<long long>(t)) + " seconds after 1970";
    return text;
}

// The part saved, as the stub's listing computes it.
long long ratio(uint64_t size, uint64_t length) {
    // Integer division truncates: 250 of 1000 gives 75, 333 of 1000 gives 67, and data larger than
    // the original gives a negative part, 1100 of 1000 giving -10. An empty member shows 0.
    if (length == 0) return 0;
    return 100 - static_cast<long long>(size * 100 / length);
}

// Names longer than 12 and numbers longer than 10 widen their column and push the rest of the row
// to the right.
void print_row(const char* name, const std::string& length, const char* method, const std::string& size,
               const std::string& saved) {
    std::printf("%-12s  %10s  %-8s  %10s  %5s\n", morva_make::shown_on(stdout, name).c_str(), length.c_str(), method,
                size.c_str(), saved.c_str());
}

std::string percent(long long r) { return std::to_string(r) + "%"; }

// Every problem found before writing, reported together.
class Problems {
public:
    // One usage problem is enough to make the exit code 1.
    void add(const std::string& message, bool usage) {
        messages_.push_back(message);
        usage_ = usage_ || usage;
    }
    // Runs a step of the checks; what it throws becomes a problem.
    template <class Step>
    void check(Step&& step) {
        // Only UsageError and IoError are collected; any other exception leaves the checks and
        // reaches main, which exits with 2.
        try {
            step();
        } catch (const UsageError& e) {
            add(e.what(), true);
        } catch (const IoError& e) {
            add(e.what(), false);
        }
    }
    bool empty() const { return messages_.empty(); }
    // Prints them; the exit code: 1 when any is a usage problem, else 2.
    int report() const {
        // The count line is printed only for two or more problems.
        for (const std::string& p : messages_) say(p);
        if (messages_.size() > 1)
            std::fprintf(stderr, "morva-make: %zu problems; nothing was written\n", messages_.size());
        return usage_ ? 1 : 2;
    }

private:
    std::vector<std::string> messages_;
    bool usage_ = false;
};

// What is to be written: the inputs under their stored names, and the stub.
struct Plan {
    std::vector<Input> inputs;
    // Indexes into inputs, in input order, as assign_dos_names returns them.
    std::vector<size_t> renamed;  // inputs given an automatic DOS name
    Bytes stub;
    // A file for MS-DOS gets DOS names and an 8.3 .EXE name of its own.
    bool for_dos = false;
    // The path map goes first: some file comes back under another path
    // than its stored name.
    bool path_map = false;
};

// The FILE arguments as inputs (a directory's files with -r), and their
// stored names.
Plan collect_inputs(const Options& o, Problems& problems) {
    // Automatic names come from -r, --dos-names or an MS-DOS file; the Windows name rules from a
    // Windows or DOS target or stub. An argument that parse_input refuses becomes a problem and is
    // left out of the plan, so the plan may hold fewer inputs than arguments.
    Plan plan;
    plan.for_dos = morva_make::makes_dos_file(o.target, o.stub_path, o.arc_only);
    morva_make::NameRules rules;
    rules.automatic_names = o.recursive || o.dos_names || plan.for_dos;
    rules.windows_names = morva_make::makes_windows_or_dos_file(o.target, o.stub_path, o.arc_only);
    const bool automatic_names = rules.automatic_names;
    morva_make::TreeWalk tree;
    auto add_input = [&](const std::string& argument, bool walked) {
        morva_make::NameRules these = rules;
        these.walked = walked;
        problems.check([&] { plan.inputs.push_back(morva_make::parse_input(argument, these)); });
    };
    for (const std::string& f : o.files) {
        struct stat st;
        // stat follows links, so a link to a directory is walked as a directory.
        const bool directory = stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (o.recursive && directory) {
            // walk_tree appends to tree.files across calls; only the entries from 'before' on
            // belong to this directory.
            const size_t before = tree.files.size();
            morva_make::walk_tree(f, tree);
            for (size_t k = before; k < tree.files.size(); k++) {
                const size_t added = plan.inputs.size();
                add_input(tree.files[k], true);
                // The map path is set only when parse_input accepted the file, which the size
                // comparison tells.
                if (plan.inputs.size() > added) plan.inputs.back().map_path = morva_make::walked_map_path(f, tree.files[k]);
            }
        } else if (o.recursive && !directory && stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   f.find('=') == std::string::npos && !tree.seen_files.insert({st.st_dev, st.st_ino}).second) {
            // With -r, a regular-file argument without '=' whose device and inode are already in
            // seen_files is skipped; the insert also records it for later arguments. A FILE=NAME
            // argument, and any argument without -r, is never skipped this way.
            tree.skipped.push_back(f + ": the same file as one already packed; skipped");
        } else {
            add_input(f, false);
        }
    }
    // Skipped entries only warn; unreadable ones are problems with exit code 2 unless a usage
    // problem is also found. 'No files' is reported only when no other problem explains the empty
    // plan.
    for (const std::string& s : tree.skipped) warn(s);
    for (const std::string& s : tree.unreadable) problems.add(s, false);
    if (o.recursive && plan.inputs.empty() && problems.empty()) problems.add("no files to pack were found", true);

    if (automatic_names) {
        std::vector<std::string> clashes;
        // With a map its name is reserved, so no made or fitting base name takes it; with --flat
        // no map is written and the name is free. clashes holds only FILE=NAME names, since all
        // others are renamed on a clash.
        plan.renamed = morva_make::assign_dos_names(plan.inputs, clashes, o.flat ? "" : morva::PATH_MAP_NAME);
        for (const std::string& c : clashes) problems.add(c, true);
    } else {
        for (const std::string& d : morva_make::duplicate_names(plan.inputs)) problems.add(d, true);
    }
    if (!o.flat) {
        // Its warnings are printed, then needs_path_map decides whether the map is written.
        for (const std::string& w : morva_make::settle_map_paths(plan.inputs)) warn(w);
        plan.path_map = morva_make::needs_path_map(plan.inputs);
    }
    // A FILE=NAME name can still be the map's, since such names are kept before the reserved name
    // is added, and without automatic names nothing reserves it at all.
    if (plan.path_map)
        for (const Input& in : plan.inputs)
            if (arcwrite::upcase(in.name) == morva::PATH_MAP_NAME)
                problems.add(in.path + ": the name '" + in.name + "' is the path map's, which goes first in this "
                             "archive; give " + in.path + "=OTHERNAME, or --flat for no map", true);
    return plan;
}

// The checks that need the file system: inputs, OUTPUT, the stub (read
// into the plan), and OUTPUT being one of them.
void find_problems(Options& o, Plan& plan, Problems& problems) {
    // Each input's 'status' is filled here and used later for sizes, dates and the same-file test;
    // an input that fails leaves its own problem.
    for (Input& in : plan.inputs) problems.check([&] { morva_make::check_input(in); });
    problems.check([&] { morva_make::check_output(o.output); });
    // Checked on top of check_output, only for MS-DOS files.
    if (plan.for_dos) problems.check([&] { morva_make::check_dos_output(o.output); });

    if (!o.arc_only) {
        problems.check([&] {
            // The lookup's result stays in o.stub_path, which the same-file test below reads.
            if (o.stub_path.empty()) o.stub_path = morva_make::find_stub(o.target);
            try {
                plan.stub = arcwrite::read_file(o.stub_path);
            } catch (const std::exception&) {
                throw IoError(o.stub_path + ": the stub cannot be read (" + std::strerror(errno) +
                              "); build morva-stub or give --stub PATH");
            }
            check_stub(o.stub_path, plan.stub);
        });
    }

    // Writing OUTPUT over one of its own inputs would lose that input; a
    // link as OUTPUT is replaced, never written through.
    struct stat out_status;
    // Devices and inodes are compared, so another path to the same file is caught as well; a
    // missing OUTPUT skips the test.
    if (lstat(o.output.c_str(), &out_status) == 0 && S_ISREG(out_status.st_mode)) {
        auto same = [&](const struct stat& s) { return s.st_dev == out_status.st_dev && s.st_ino == out_status.st_ino; };
        for (const Input& in : plan.inputs)
            if (same(in.status))
                problems.add(o.output + ": is also an input (" + in.path + "); name another OUTPUT", true);
        struct stat stub_status;
        // The stub's path is stat-ed, following links, unless --arc is given or no stub path was
        // found.
        if (!o.arc_only && !o.stub_path.empty() && stat(o.stub_path.c_str(), &stub_status) == 0 && same(stub_status))
            problems.add(o.output + ": is the stub itself; name another OUTPUT", true);
    }
}

struct Totals {
    // length and size total the members' original and stored bytes; written is OUTPUT's whole
    // length.
    uint64_t length = 0, size = 0, written = 0;
    size_t map_entries = 0;
    uint64_t map_size = 0;  // the map's member data
};

// The map member, dated as the newest file packed (so the same files give
// the same archive), or now when none is a regular file. The salt of the
// password line is random, so the line tells nothing of the password
// beyond what the check itself gives.
arcwrite::ArchiveMember make_path_map(const Options& o, const Plan& plan) {
    // Only regular files count, as in write_member, where other inputs are dated at the time of
    // packing.
    time_t newest = 0;
    bool any = false;
    for (const Input& in : plan.inputs)
        if (S_ISREG(in.status.st_mode) && (!any || in.status.st_mtime > newest)) {
            newest = in.status.st_mtime;
            any = true;
        }
    uint16_t date = 0, time = 0;
    // Out of range is clamped; the file's own warning has said so.
    arcwrite::dos_date_time(any ? newest : std::time(nullptr), date, time);
    std::random_device random;
    // Sixteen random bits from random_device.
    const auto salt = static_cast<uint16_t>(random());
    const Bytes text = arcwrite::path_map_text(morva_make::path_map_entries(plan.inputs), o.password, salt);
    return arcwrite::path_map_member(text, date, time);
}

// One member: its header first with the sizes still unknown, its data,
// then the header again, complete; and its row of the table.
void write_member(const Options& o, const Input& in, bool first, arcwrite::PackOptions& pack,
                  morva_make::Progress& progress, morva_make::OutputFile& out, Totals& totals) {
    // The first header carries the name and date; method, CRC and sizes are known only once
    // packing ends, and are then written over it at header_at.
    arcwrite::ArchiveMember m;
    m.name = in.name;
    m.method = arcwrite::METHOD_STORED;
    m.size_override = true;
    // Inputs other than regular files are dated at the time of packing.
    const time_t when = S_ISREG(in.status.st_mode) ? in.status.st_mtime : std::time(nullptr);
    // dos_date_time clamps and returns false out of range; the clamped date tells which end:
    // (1<<5)|1 is month 1, day 1 of year 0, that is 1980-01-01, and anything else is the upper
    // end.
    if (!arcwrite::dos_date_time(when, m.date, m.time))
        warn(in.path + ": modified " + local_time_text(when) +
             ", outside what DOS dates hold (1980 to 2107); stored as " +
             (m.date == ((1 << 5) | 1) ? "1980-01-01 00:00:00" : "2107-12-31 23:59:58"));

    const uint64_t header_at = out.offset();
    out.write_bytes(arcwrite::header_bytes(m));
    progress.set_label(morva_make::shown_on(stderr, in.name));
    // Bytes pack_member reports are both passed to the bar and counted, so the rest can be made up
    // below.
    uint64_t reported = 0;
    pack.progress = [&](uint64_t n) {
        reported += n;
        progress.add(n);
    };
    arcwrite::PackResult r;
    try {
        // The source lives only inside the try, so its descriptor is closed before the header is
        // rewritten; an IoError from it passes through unchanged.
        morva_make::FileSource source(in);
        r = arcwrite::pack_member(source, pack, out);
    } catch (const arcwrite::TooLarge& e) {
        throw UsageError(in.path + ": " + e.what() + "; split the files over several archives");
    } catch (const arcwrite::InputChanged&) {
        throw IoError(in.path + ": changed while it was being packed; run morva-make again");
    }
    // The bar's total was summed in write_archive by the same formula, so topping up keeps it
    // reaching its end even when packing reported less: 3 planned passes over 1000 bytes with 2000
    // reported adds 1000. Reports beyond the plan are not taken back.
    const uint64_t planned =
        arcwrite::pack_passes(o.method, static_cast<uint64_t>(in.status.st_size), pack.keep_limit) *
        static_cast<uint64_t>(in.status.st_size);
    if (planned > reported) progress.add(planned - reported);

    m.method = r.method;
    m.crc = r.crc;
    m.original_size = r.original_size;
    m.compressed_size = r.data_size;
    // Written over the first header, in place.
    out.write_at(header_at, arcwrite::header_bytes(m));
    totals.length += r.original_size;
    totals.size += r.data_size;
    if (!o.quiet) {
        // The bar is cleared before a row goes to stdout, so the two do not share a line on the
        // terminal.
        progress.clear();
        // The heading comes with the first member's row, so nothing is printed before packing
        // starts.
        if (first) {
            print_row("Name", "Length", "Method", "Size", "Saved");
            print_row("------------", "----------", "--------", "----------", "-----");
        }
        print_row(m.name.c_str(), std::to_string(r.original_size), method_label(r.method).c_str(),
                  std::to_string(r.data_size), percent(ratio(r.data_size, r.original_size)));
        std::fflush(stdout);
    }
}

// Writes OUTPUT: the stub, the members, the end marker and the comment,
// under a temporary name that becomes OUTPUT when complete.
Totals write_archive(const Options& o, const Plan& plan) {
    arcwrite::PackOptions pack;
    pack.method = o.method;
    pack.password = o.password;
    // Each input's share is its passes times its size, as write_member counts it.
    uint64_t total_work = 0;
    for (const Input& in : plan.inputs)
        total_work += arcwrite::pack_passes(o.method, static_cast<uint64_t>(in.status.st_size), pack.keep_limit) *
                      static_cast<uint64_t>(in.status.st_size);
    // The bar shows only when not quiet and stderr is a terminal.
    morva_make::Progress progress(!o.quiet && isatty(2), total_work);

    Totals totals;
    morva_make::OutputFile out(o.output);
    out.write_bytes(plan.stub);
    // The map goes right after the stub, before every member, and is built whole in memory.
    if (plan.path_map) {
        const arcwrite::ArchiveMember map = make_path_map(o, plan);
        out.write_bytes(arcwrite::member_bytes(map));
        // One entry per input is counted, whatever the map text holds.
        totals.map_entries = plan.inputs.size();
        totals.map_size = map.data.size();
    }
    for (size_t k = 0; k < plan.inputs.size(); k++)
        write_member(o, plan.inputs[k], k == 0, pack, progress, out, totals);
    out.write_bytes(arcwrite::end_marker());
    // record_at is the trailer's own offset, passed to comment_trailer with the stub's length; a
    // trailer starting at 80000000h (2 GiB) or later is still written, with only a warning.
    if (!o.arc_only && !o.comment.empty()) {
        const uint64_t record_at = out.offset();
        if (record_at >= 0x80000000u)
            warn("the comment starts beyond 2 GiB in " + o.output + "; the stub shows comments only before that");
        out.write_bytes(arcwrite::comment_trailer(o.comment, record_at, static_cast<uint32_t>(plan.stub.size())));
    }
    totals.written = out.offset();
    // umask can only be read by setting it, so it is set to 0 and put back at once. With umask 022
    // the file gets 0755, or 0644 with --arc.
    const mode_t mask = umask(0);
    umask(mask);
    out.commit((o.arc_only ? 0666 : 0777) & ~mask);
    progress.clear();
    return totals;
}

// The table's total line, the automatic names given, and the size written.
void print_summary(const Options& o, const Plan& plan, const Totals& totals) {
    // Called only without -q; this separator leaves the method column empty.
    print_row("------------", "----------", "", "----------", "-----");
    // E.g. '1 file' or '3 files'.
    const std::string count = std::to_string(plan.inputs.size()) + (plan.inputs.size() == 1 ? " file" : " files");
    print_row(count.c_str(), std::to_string(totals.length), "", std::to_string(totals.size),
              percent(ratio(totals.size, totals.length)));
    auto on_stdout = [](const std::string& text) { return morva_make::shown_on(stdout, text); };
    const std::string output = on_stdout(o.output);
    if (plan.path_map)
        std::printf("path map: %zu entries, %llu bytes (%s, first)\n", totals.map_entries,
                    static_cast<unsigned long long>(totals.map_size), morva::PATH_MAP_NAME);
    // One line per automatic name, in input order: the path and the name it is stored under.
    for (size_t k : plan.renamed)
        std::printf("%s \u2192 %s\n", on_stdout(plan.inputs[k].path).c_str(), on_stdout(plan.inputs[k].name).c_str());
    std::printf("%s: %llu bytes written\n", output.c_str(), static_cast<unsigned long long>(totals.written));
    if (plan.for_dos)
        std::printf("%s runs on MS-DOS 2.0 or later on a 386 or later; its files have DOS names\n", output.c_str());
}

int run(int argc, char** argv) {
    // Help, version and --methods need nothing else; -x, -l and -t read archives; only after them
    // is an archive made.
    Options o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(HELP_BEFORE_METHODS, stdout);
        std::fputs(methods_help().c_str(), stdout);
        std::fputs(HELP_AFTER_METHODS, stdout);
        return 0;
    }
    if (o.version) {
        std::puts("morva-make " MORVA_VERSION);
        return 0;
    }
    if (o.list_methods) {
        for (const morva::MethodInfo& m : morva::METHOD_TABLE)
            if (m.maker_word != nullptr) std::puts(m.maker_word);
        return 0;
    }

    // The first operand is the archive, the rest are patterns.
    if (o.walk == 'x')
        return morva_make::extract_archive({o.files[0], o.extract_dir,
                                            std::vector<std::string>(o.files.begin() + 1, o.files.end()),
                                            o.extract_rule, o.password, o.quiet});
    if (o.walk != 0) {
        // The stub's own switches: -Q first silences its messages.
        std::vector<std::string> switches;
        if (o.quiet) switches.push_back("-Q");
        // The password rides on the switch itself: -t with -g secret gives -TGsecret, -l without a
        // password gives -V.
        switches.push_back(std::string(o.walk == 'l' ? "-V" : "-T") + (o.password.empty() ? "" : "G" + o.password));
        return morva_make::walk_archives(o.files, switches);
    }

    Problems problems;
    Plan plan = collect_inputs(o, problems);
    find_problems(o, plan, problems);
    // Every problem has been collected by now and nothing has been written yet, so returning here
    // leaves OUTPUT untouched.
    if (!problems.empty()) return problems.report();
    // Only the target, given or by default, brings this warning; a Windows stub given with --stub
    // does not, and the file is written anyway.
    if (o.target == morva_make::StubTarget::windows && !o.arc_only && !has_exe_suffix(o.output))
        warn(o.output + ": Windows runs a program only under a name that ends in .exe");

    const Totals totals = write_archive(o, plan);
    if (!o.quiet) print_summary(o, plan, totals);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    morva_make::install_signal_cleanup();
    // A UsageError escaping run exits with 1, any other exception with 2, as the help's exit
    // status says; the problems found before writing are reported inside run.
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        say(e.what());
        return 1;
    } catch (const std::exception& e) {
        say(e.what());
        return 2;
    }
}
