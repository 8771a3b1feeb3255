// The path map: a tree comes back from an archive whose first member maps
// each member to its path and permission bits; a map line that cannot be
// followed leaves its member under its stored name at the output folder's
// top, with a warning, and nothing is ever written outside that folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::ArchiveMember;
using testing_support::after_banner;
using testing_support::HostProperty;
using testing_support::lacking;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::SfxDir;
using testing_support::text_bytes;

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// 15 March 1991 13:45:30 as DOS words.
constexpr uint16_t DATE_1991 = (11 << 9) | (3 << 5) | 15;
// DOS stores the seconds in two-second units, so the low five bits hold 15 for 30 seconds, and the
// date's year field counts from 1980, so 11 there is 1991.
constexpr uint16_t TIME_134530 = (13 << 11) | (45 << 5) | 15;

// Every member gets the same fixed date and time, which the date check after extraction relies on;
// an empty password leaves the member unscrambled.
ArchiveMember member(const std::string& name, const std::string& content, uint8_t method = morva::METHOD_STORED,
                     const std::string& password = "") {
    return arcwrite::make_member(name, text_bytes(content), method, password, DATE_1991, TIME_134530);
}

// Builds a map line as name, tab, mode, tab, path. Nothing is checked here, so the rows below can
// pass malformed modes, paths or names straight through to the stub.
std::string line(const std::string& name, const std::string& mode, const std::string& path) {
    return name + "\t" + mode + "\t" + path;
}

// The map's text: the signature, the member count (the lines' own count
// unless given), a password line when given, and the lines, CR LF after each.
std::string map_text(const std::vector<std::string>& lines, int members = -1, const std::string& password_line = "") {
    // For example, lines {"A.TXT\t0644\ta"} give the signature, " 1", CR LF, then "members 1", CR
    // LF, then the line and CR LF. A non-negative 'members' overrides the count, so a row can
    // claim more or fewer members than it lists.
    std::string text = std::string(morva::PATH_MAP_SIGNATURE) + " 1\r\nmembers " +
                       std::to_string(members < 0 ? static_cast<int>(lines.size()) : members) + "\r\n";
    // The password line, when given, goes between the member count and the first member line.
    if (!password_line.empty()) text += password_line + "\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The member is named PATH_MAP_NAME, the name the stub looks for; it is the same content builder
// as any member, so 'method' picks how the map text is stored.
ArchiveMember map_member(const std::string& text, uint8_t method = morva::METHOD_STORED) {
    return member(morva::PATH_MAP_NAME, text, method);
}

// What is below 'root': each file by its path (with '/') and its content,
// each folder as "path/", each link as "path@" with its target; empty when
// 'root' is not there.
std::map<std::string, std::string> tree(const std::string& root) {
    // std::map keeps the paths sorted, so two trees compare equal regardless of the order the
    // directory walk visits them in.
    std::map<std::string, std::string> found;
    std::error_code error;
    // The error_code overloads never throw: a missing 'root' fails construction, the loop never
    // runs, and an empty map comes back. Any later error ends the walk early.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        // A link is recorded with its target and never descended, so a link to a folder outside
        // 'root' does not pull that folder's files into the result.
        if (it->is_symlink()) {
            found[relative + "@"] = fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            found[relative + "/"] = "";
        } else {
            // Every other entry is read as a regular file's text.
            found[relative] = testing_support::read_file_text(it->path().string());
        }
    }
    return found;
}

// The tree of files 'files' describes, with the folders they need.
std::map<std::string, std::string> with_folders(const std::map<std::string, std::string>& files) {
    // Example: "a/b/c.txt" adds "a/" and "a/b/" beside the file itself. The 'slash + 1 < size'
    // test keeps a path ending in '/' from adding itself a second time.
    std::map<std::string, std::string> all = files;
    for (const auto& [path, content] : files)
        for (size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
             slash = path.find('/', slash + 1))
            all[path.substr(0, slash + 1)] = "";
    return all;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    // Keeps the permission bits along with the set-id and sticky bits, so an unmasked set-id bit
    // would show as a mismatch. A failed stat gives 0, which matches no expected mode.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A path of exactly PATH_MAP_PATH_MAX bytes, each part shorter than the
// 255 bytes a POSIX folder's entry may have.
std::string longest_path() {
    // Each part is 250 'p' bytes plus '/', 251 in all; a part is added only while at least one
    // byte would still remain after it.
    std::string path;
    while (path.size() + 251 < morva::PATH_MAP_PATH_MAX) path += std::string(250, 'p') + "/";
    // The rest is filled with 'f' bytes, always between 1 and 251 of them. For a limit of 600:
    // 251, then 502, then 753 would not fit, so 98 'f' bytes end the path.
    return path + std::string(morva::PATH_MAP_PATH_MAX - path.size(), 'f');
}

// Content with long runs of one repeated byte, some of them the byte 0x90, used as the data of the
// packed members.
const std::string RUNS = std::string(700, 'x') + "\x90\x90 end" + std::string(300, '\x90') + "\r\n";

// One member of the tree test: its stored name, the mode and path written in its map line, its
// content and method, and the mode the extracted file should end up with.
struct TreeMember {
    std::string name, mode, path, content;
    uint8_t method;
    mode_t expected_mode;  // under the umask 022
};

// EMPTY's three-digit mode "644" is expected to be accepted, while the rows further down refuse
// two and five digits. SETID expects 0755 because the set-id bits are dropped; WIDE expects 0666 &
// ~022 = 0644.
std::vector<TreeMember> tree_members() {
    return {
        {"README.TXT", "0644", "README.txt", "read me\r\n", morva::METHOD_STORED, 0644},
        {"MAIN.C", "0644", "src/main.c", "int main(void) { return 0; }\n" + RUNS, morva::METHOD_PACKED, 0644},
        {"UTIL.H", "0600", "src/lib/util.h", "#pragma once\n", morva::METHOD_STORED, 0600},
        {"EMPTY", "644", "src/empty", "", morva::METHOD_STORED, 0644},
        {"DEEP.TXT", "0640", "a/b/c/d/e/f/g/h/i/j/deep.txt", "deep\n", morva::METHOD_SQUEEZED, 0640},
        {"LONG.TXT", "0644", "docs/A rather long file name, with spaces and commas.markdown", "long\n",
         morva::METHOD_STORED, 0644},
        {"UTF8.TXT", "0644", "docs/r\xC3\xA9sum\xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt",
         "utf-8\n", morva::METHOD_STORED, 0644},
        {"RUN.SH", "0755", "bin/run.sh", "#!/bin/sh\necho hi\n", morva::METHOD_STORED, 0755},
        // Only the read, write and execute bits are taken; the umask applies.
        {"SETID", "6755", "bin/setid", "no set-id\n", morva::METHOD_STORED, 0755},
        {"WIDE.TXT", "0666", "wide.txt", "umask\n", morva::METHOD_STORED, 0644},
        {"MAX.TXT", "0644", longest_path(), "the longest path\n", morva::METHOD_STORED, 0644},
    };
}

// The members' archive, after a map of 'map_method'.
std::vector<ArchiveMember> tree_archive(uint8_t map_method) {
    // One map line per member, in the same order as the members, since the map and the members are
    // expected to stay in step.
    std::vector<std::string> lines;
    std::vector<ArchiveMember> members;
    for (const TreeMember& m : tree_members()) {
        lines.push_back(line(m.name, m.mode, m.path));
        members.push_back(member(m.name, m.content, m.method));
    }
    // The map goes in front of all the other members, since the archive's first member is the one
    // taken as its map.
    members.insert(members.begin(), map_member(map_text(lines), map_method));
    return members;
}

// The expected result is each member at its mapped path, plus every folder on the way, so the
// ten-level DEEP.TXT path contributes ten folder entries.
std::map<std::string, std::string> expected_tree() {
    std::map<std::string, std::string> files;
    for (const TreeMember& m : tree_members()) files[m.path] = m.content;
    return with_folders(files);
}

// The fixed umask makes the expected modes in tree_members hold. A closed standard input makes any
// overwrite prompt read end of input instead of waiting.
ProcessOptions umask_022() {
    ProcessOptions o;
    o.umask = 022;
    o.close_stdin = true;
    return o;
}

// Skipped on hosts that do not build folders; on those hosts the map is expected to be an ordinary
// text member, which is covered by the last test.
TEST(PathMap, ATreeComesBackWholeWithItsModesAndDates) {
    SKIP_WITHOUT(HostProperty::BUILDS_FOLDERS);
    const struct {
        const char* why;
        uint8_t method;
    } maps[] = {{"a stored map", morva::METHOD_STORED},
                {"a packed map", morva::METHOD_PACKED},
                {"a squeezed map", morva::METHOD_SQUEEZED}};
    // A fresh SfxDir for each method, so no file from an earlier pass can satisfy a later one.
    for (const auto& map : maps) {
        SfxDir d;
        const std::vector<ArchiveMember> members = tree_archive(map.method);
        // The builder must keep the asked-for method, or the three passes would all test the same
        // stored map.
        ASSERT_EQ(members[0].method, map.method) << map.why;
        d.make(members);
        const ProcessResult r = d.run({"out/"}, umask_022());
        EXPECT_EQ(r.exit_code, 0) << map.why << r.out;
        // A clean run prints no "MORVA: " message at all, so any warning about the map fails this
        // pass.
        EXPECT_EQ(r.out.find("MORVA: "), std::string::npos) << map.why << r.out;
        EXPECT_EQ(tree(d.path("out")), expected_tree()) << map.why << r.out;
        // Each member's progress line names the file it made.
        EXPECT_NE(r.out.find(" Extracting: " + testing_support::shown_path("out/src/lib/util.h") + "\r\n"),
                  std::string::npos)
            << map.why << r.out;
        // Modes are only checked where the host keeps permission bits.
        if (!lacking(HostProperty::PERMISSION_BITS)) {
            for (const TreeMember& m : tree_members())
                EXPECT_EQ(mode_of(d.path("out/" + m.path)), m.expected_mode) << map.why << ": " << m.path;
        }
        if (!lacking(HostProperty::FILE_DATES)) {
            struct stat st {};
            ASSERT_EQ(stat(d.path("out/a/b/c/d/e/f/g/h/i/j/deep.txt").c_str(), &st), 0);
            // The check uses local time, so the stub is expected to take the stored DOS stamp as
            // local time. tm_year counts from 1900, so 91 is 1991. Only the time of day is
            // compared, in seconds, after the year and day.
            std::tm local{};
            localtime_r(&st.st_mtime, &local);
            EXPECT_EQ(local.tm_year, 91) << map.why;
            EXPECT_EQ(local.tm_mday, 15) << map.why;
            EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 13 * 3600 + 45 * 60 + 30) << map.why;
        }

        // Tested, the map is a member like the others.
        const ProcessResult t = d.run({"-T"});
        // The map is tested like the others and gets its own "Ok" line.
        EXPECT_EQ(t.exit_code, 0) << map.why << t.out;
        EXPECT_NE(t.out.find("Testing: MORVAMAP.TXT  Ok\r\n"), std::string::npos) << map.why << t.out;
    }
}

// A mode is given to a file that replaces another too, the umask applied.
TEST(PathMap, AReplacedFileTakesTheMapsModeUnderTheUmask) {
    // Needs permission bits too, since the whole point is the mode that ends up on disk.
    SKIP_WITHOUT(HostProperty::BUILDS_FOLDERS);
    SKIP_WITHOUT(HostProperty::PERMISSION_BITS);
    SfxDir d;
    d.make({map_member(map_text({line("A.TXT", "0750", "bin/a")})), member("A.TXT", "new\n")});
    fs::create_directories(d.path("out/bin"));
    // A file already at the mapped path with its own content and mode 0604, both of which the run
    // must replace.
    std::FILE* old = std::fopen(d.path("out/bin/a").c_str(), "w");
    ASSERT_NE(old, nullptr);
    std::fputs("old\n", old);
    std::fclose(old);
    chmod(d.path("out/bin/a").c_str(), 0604);
    ProcessOptions o;
    // With umask 027 the map's 0750 stays 0750 (0750 & ~027), which differs from both the old 0604
    // and the umask's default. That shows the map's mode was applied and the old mode was not
    // kept.
    o.umask = 027;
    const ProcessResult r = d.run({"-R", "out/"}, o);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(d.file("out/bin/a"), "new\n");
    EXPECT_EQ(mode_of(d.path("out/bin/a")), 0750u);
}

// What a run into "out/" may leave beside it: the file itself, and the
// folder a row puts there as the place a bad path would lead.
std::map<std::string, std::string> outside_the_output(const SfxDir& d) {
    // Takes everything under the run's folder except the output folder and the archive file.
    // Folders made by a row's setup, such as "elsewhere/", are included, so the snapshot taken
    // before the run already holds them.
    std::map<std::string, std::string> all = tree(d.dir);
    std::map<std::string, std::string> outside;
    for (const auto& [path, content] : all)
        if (path.rfind("out/", 0) != 0 && path != fs::path(d.sfx).filename().string()) outside[path] = content;
    return outside;
}

TEST(PathMap, ALineThatCannotBeFollowedLeavesItsMemberAtTheTop) {
    SKIP_WITHOUT(HostProperty::BUILDS_FOLDERS);
    // B's line is always good, so whether sub/b.txt appears shows that the map stayed in step
    // after A's line.
    const std::string b_line = line("B.TXT", "0644", "sub/b.txt");
    const std::string unsafe = "MORVA: Unsafe path in the path map for: A.TXT\r\n";
    const std::string no_folders = "MORVA: Can't make the folders for: A.TXT\r\n";
    const std::string damaged = "MORVA: MORVAMAP.TXT is damaged: the members keep their stored names.\r\n";
    // A is the row's; B keeps its good line after it, so a row also shows
    // that the map stays in step past a bad line.
    const std::map<std::string, std::string> a_flat = with_folders({{"A.TXT", "a\n"}, {"sub/b.txt", "b\n"}});
    // When the map is judged damaged as a whole, both members keep their stored names at the top.
    const std::map<std::string, std::string> both_flat = {{"A.TXT", "a\n"}, {"B.TXT", "b\n"}};
    // Both members at their mapped paths, for rows where the map's lines are followed and only a
    // count or CRC complaint is expected.
    const std::map<std::string, std::string> both_mapped = with_folders({{"x/a.txt", "a\n"}, {"sub/b.txt", "b\n"}});
    const std::string a_good = line("A.TXT", "0644", "x/a.txt");
    // Builds a map of exactly two lines: A's line as given, then B's good line.
    auto with_a = [&](const std::string& a_line) { return map_text({a_line, b_line}); };
    // Whether this host refuses a device name such as "NUL" decides the device row: a refusal
    // falls back like an unsafe path with exit 1, otherwise x/nul is made as a plain file and the
    // run exits 0.
    const bool refuses_devices = testing_support::host_refuses_name("NUL");

    // Each row is one archive of map, A and B, run into "out/" with standard input closed.
    struct Row {
        const char* why;
        std::string map;
        // An empty message means the output must hold no "MORVA: " line.
        std::string message;  // a line the output holds; "" for none from the map
        // A code of -1 skips both the exit code and the message checks.
        int code;             // -1: the host's to choose
        // Without a tree, only B's file at sub/b.txt is checked.
        std::optional<std::map<std::string, std::string>> out;  // the output folder afterwards, where known
        // The setup runs after the archive is made and before the snapshot of what is outside the
        // output folder.
        std::function<void(const SfxDir&)> setup = nullptr;
        // When true, the map member's stored CRC is altered after it is built.
        bool damage_map = false;
        // A row whose property the host lacks is reported and passed over.
        HostProperty needs = HostProperty::BUILDS_FOLDERS;
    };
    const std::vector<Row> rows = {
        {"an absolute path", with_a(line("A.TXT", "0644", "/abs/a.txt")), unsafe, 1, a_flat},
        {"a '..' part", with_a(line("A.TXT", "0644", "../escape.txt")), unsafe, 1, a_flat},
        {"a '..' part further in", with_a(line("A.TXT", "0644", "x/../../escape.txt")), unsafe, 1, a_flat},
        {"a '.' part", with_a(line("A.TXT", "0644", "./a.txt")), unsafe, 1, a_flat},
        {"the path '..' itself", with_a(line("A.TXT", "0644", "..")), unsafe, 1, a_flat},
        {"an empty part", with_a(line("A.TXT", "0644", "x//a.txt")), unsafe, 1, a_flat},
        {"a trailing '/'", with_a(line("A.TXT", "0644", "x/")), unsafe, 1, a_flat},
        {"an empty path", with_a(line("A.TXT", "0644", "")), unsafe, 1, a_flat},
        {"a control byte", with_a(line("A.TXT", "0644", "x/a\x01.txt")), unsafe, 1, a_flat},
        {"a DEL byte", with_a(line("A.TXT", "0644", "x/a\x7F.txt")), unsafe, 1, a_flat},
        {"a C1 control in UTF-8", with_a(line("A.TXT", "0644", "x/a\xC2\x85.txt")), unsafe, 1, a_flat},
        {"bytes that are no UTF-8", with_a(line("A.TXT", "0644", "x/a\xFF.txt")), unsafe, 1, a_flat},
        {"an overlong UTF-8 '/'", with_a(line("A.TXT", "0644", "x\xC0\xAF..\xC0\xAF" "a.txt")), unsafe, 1, a_flat},
        {"a backslash", with_a(line("A.TXT", "0644", "..\\escape.txt")), unsafe, 1, a_flat},
        {"a ':'", with_a(line("A.TXT", "0644", "c:a.txt")), unsafe, 1, a_flat},
        {"a path one byte over the limit", with_a(line("A.TXT", "0644", longest_path() + "f")), unsafe, 1, a_flat},
        {"a line longer than any path", with_a(line("A.TXT", "0644", std::string(3000, 'q'))), unsafe, 1, a_flat},
        {"a NUL in the line", with_a(std::string("A.TXT\t0644\tx/a") + '\0' + ".txt"), unsafe, 1, a_flat},
        {"a line without its tabs", with_a("A.TXT 0644 x/a.txt"), unsafe, 1, a_flat},
        {"a line without its path", with_a("A.TXT\t0644"), unsafe, 1, a_flat},
        {"a mode of two digits", with_a(line("A.TXT", "64", "x/a.txt")), unsafe, 1, a_flat},
        {"a mode of five digits", with_a(line("A.TXT", "00644", "x/a.txt")), unsafe, 1, a_flat},
        {"a mode that is not octal", with_a(line("A.TXT", "0648", "x/a.txt")), unsafe, 1, a_flat},
        {"a device name", with_a(line("A.TXT", "0644", "x/nul")), refuses_devices ? unsafe : "", refuses_devices,
         refuses_devices ? a_flat : with_folders({{"x/nul", "a\n"}, {"sub/b.txt", "b\n"}})},
        {"a line naming another member", with_a(line("C.TXT", "0644", "x/a.txt")),
         "MORVA: The path map names another file for: A.TXT\r\n", 1, a_flat},
        {"a name in another case", with_a(line("a.txt", "0644", "x/a.txt")),
         "MORVA: The path map names another file for: A.TXT\r\n", 1, a_flat},
        {"a map that claims fewer members than follow", map_text({a_good, b_line}, 1),
         "MORVA: Not in the path map: B.TXT\r\n", 1, with_folders({{"x/a.txt", "a\n"}, {"B.TXT", "b\n"}})},
        {"a map whose lines end early", map_text({a_good}, 2), "MORVA: Not in the path map: B.TXT\r\n", 1,
         with_folders({{"x/a.txt", "a\n"}, {"B.TXT", "b\n"}})},
        {"a map that claims more members than follow", map_text({a_good, b_line}, 3),
         "MORVA: MORVAMAP.TXT lists members the archive does not hold.\r\n", 1, both_mapped},
        {"a map that lists a member too many", map_text({a_good, b_line, line("C.TXT", "0644", "c")}),
         "MORVA: MORVAMAP.TXT lists members the archive does not hold.\r\n", 1, both_mapped},
        // Each line is checked all the same; the CRC's verdict comes at the end.
        {"a map that fails its CRC", with_a(a_good), "MORVA:  Warning!  file MORVAMAP.TXT fails CRC check.\r\n", 1,
         both_mapped, nullptr, true},
        {"a map without its member count", "MORVA PATH MAP 1\r\n" + a_good + "\r\n" + b_line + "\r\n", damaged, 1,
         both_flat},
        {"a map with a bad password line", map_text({a_good, b_line}, -1, "password 12G4 0000"), damaged, 1,
         both_flat},
        // Not a map: an ordinary text member, extracted as one.
        {"another version", "MORVA PATH MAP 2\r\nmembers 2\r\n" + a_good + "\r\n" + b_line + "\r\n", "", 0,
         Tree{{"A.TXT", "a\n"}, {"B.TXT", "b\n"},
              {"MORVAMAP.TXT", "MORVA PATH MAP 2\r\nmembers 2\r\n" + a_good + "\r\n" + b_line + "\r\n"}}},
        {"another signature", "MORVA PATHS 1\r\n", "", 0,
         Tree{{"A.TXT", "a\n"}, {"B.TXT", "b\n"}, {"MORVAMAP.TXT", "MORVA PATHS 1\r\n"}}},
        // The host's entries in the way.
        {"a folder that is a file", with_a(line("A.TXT", "0644", "plain/a.txt")), no_folders, 1,
         with_folders({{"plain", "a file\n"}, {"A.TXT", "a\n"}, {"sub/b.txt", "b\n"}}),
         [](const SfxDir& d) {
             // A regular file named "plain" where A's path needs a folder, so no folder can be
             // made there.
             fs::create_directories(d.path("out"));
             std::FILE* f = std::fopen(d.path("out/plain").c_str(), "w");
             // The text written here appears under "plain" in the row's expected tree, so the file
             // must come through unchanged.
             std::fputs("a file\n", f);
             std::fclose(f);
         }},
        {"a folder that is a link to a folder outside", with_a(line("A.TXT", "0644", "link/deeper/a.txt")),
         no_folders, 1, with_folders({{"link@", "../elsewhere"}, {"A.TXT", "a\n"}, {"sub/b.txt", "b\n"}}),
         [](const SfxDir& d) {
             // out/link points at a folder beside "out"; following it would write A outside the
             // output folder, and the final snapshot comparison would catch that.
             fs::create_directories(d.path("out"));
             fs::create_directories(d.path("elsewhere"));
             fs::create_directory_symlink("../elsewhere", d.path("out/link"));
         },
         false, HostProperty::FOLDER_LINKS},
        {"a last folder that is a link", with_a(line("A.TXT", "0644", "x/link/a.txt")), no_folders, 1,
         with_folders({{"x/link@", "../../elsewhere"}, {"A.TXT", "a\n"}, {"sub/b.txt", "b\n"}}),
         [](const SfxDir& d) {
             // From out/x, "../../elsewhere" leads to the same outside folder, here as the last
             // folder before the file name.
             fs::create_directories(d.path("out/x"));
             fs::create_directories(d.path("elsewhere"));
             fs::create_directory_symlink("../../elsewhere", d.path("out/x/link"));
         },
         false, HostProperty::FOLDER_LINKS},
        // Windows drops a part's trailing dots and spaces, which would make
        // ".. " a "..": a part of only dots and spaces is refused everywhere.
        {"a part of dots and a space", with_a(line("A.TXT", "0644", "x/.. /.. /a.txt")), unsafe, 1, a_flat},
        {"a part of three dots", with_a(line("A.TXT", "0644", "x/.../a.txt")), unsafe, 1, a_flat},
        {"a last part of dots and spaces", with_a(line("A.TXT", "0644", "x/.. ")), unsafe, 1, a_flat},
        {"a part of spaces", with_a(line("A.TXT", "0644", "  /a.txt")), unsafe, 1, a_flat},
        // The second is asked about, and the closed input answers no.
        {"two members with one path", map_text({line("A.TXT", "0644", "same/f.txt"), line("B.TXT", "0644", "same/f.txt")}),
         "Warning!  file " + testing_support::shown_path("out/same/f.txt") + " already exists!  overwrite (y/n)? n\r\n",
         0, with_folders({{"same/f.txt", "a\n"}})},
    };
    for (const Row& row : rows) {
        // Skipped rows are printed rather than skipped through gtest, so the other rows in the
        // same test still run.
        if (const char* why_not = lacking(row.needs)) {
            std::printf("[ SKIPPED  ] %s: %s\n", row.why, why_not);
            continue;
        }
        SfxDir d;
        ArchiveMember map = map_member(row.map);
        // Flipping two bits of the stored CRC makes the map's data fail its check, while its text
        // is unchanged and is still read line by line.
        if (row.damage_map) map.crc ^= 0x0101;
        d.make({map, member("A.TXT", "a\n"), member("B.TXT", "b\n")});
        if (row.setup) row.setup(d);
        const std::map<std::string, std::string> before = outside_the_output(d);
        ProcessOptions o;
        o.close_stdin = true;
        const ProcessResult r = d.run({"out/"}, o);
        // Rows with a host-chosen outcome check only the tree and the outside-of-output rule.
        if (row.code >= 0) {
            EXPECT_EQ(r.exit_code, row.code) << row.why << r.out;
            if (row.message.empty()) {
                EXPECT_EQ(r.out.find("MORVA: "), std::string::npos) << row.why << r.out;
            } else {
                EXPECT_NE(r.out.find(row.message), std::string::npos) << row.why << r.out;
            }
        }
        if (row.out) {
            EXPECT_EQ(tree(d.path("out")), *row.out) << row.why << r.out;
        } else {
            EXPECT_EQ(d.file("out/sub/b.txt"), "b\n") << row.why << r.out;
        }
        // Holds for every row, including the ones with links and files in the way.
        EXPECT_EQ(outside_the_output(d), before) << row.why << ": written outside the output folder";
    }
}

// The salt and check of a password line for 'password'.
std::string password_line(const std::string& password, uint16_t salt = 0xA55A) {
    // The password is upcased before the check is computed, which is why the rows accept both
    // "-Gsecret" and "-TGSECRET".
    const std::string key = arcwrite::upcase(password);
    // "password", the two four-digit hex words, two spaces and the terminator come to 19 bytes,
    // well within 32.
    char text[32];
    std::snprintf(text, sizeof text, "password %04X %04X", salt,
                  morva::path_map_password_check(salt, key.data(), key.size()));
    return text;
}

TEST(PathMap, APasswordIsAskedForAndCheckedBeforeAnythingIsWritten) {
    SKIP_WITHOUT(HostProperty::BUILDS_FOLDERS);
    SfxDir d;
    const std::string map = map_text({line("A.TXT", "0644", "docs/a.txt"), line("B.TXT", "0644", "src/b.c")}, -1,
                                     password_line("Secret"));
    // Both members are scrambled with the same password, one packed and one stored; the map itself
    // is given none.
    d.make({map_member(map, morva::METHOD_PACKED), member("A.TXT", "a\n" + RUNS, morva::METHOD_PACKED, "Secret"),
            member("B.TXT", "b\n", morva::METHOD_STORED, "Secret")});
    // What a correct password must produce: each member at its mapped path, with the folders those
    // paths need.
    const std::map<std::string, std::string> extracted = with_folders({{"docs/a.txt", "a\n" + RUNS}, {"src/b.c", "b\n"}});
    const std::string needs = "MORVA: This archive needs a password.\r\n";
    const std::string wrong = "MORVA: Wrong password.\r\n";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string holds;  // a line the output holds
        std::map<std::string, std::string> out;
    } rows[] = {
        {{"out/"}, 1, needs, {}},
        {{"-T"}, 1, needs, {}},
        {{"-C"}, 1, needs, {}},
        {{"-Gsecreu", "out/"}, 1, wrong, {}},
        {{"-Gsecretx", "out/"}, 1, wrong, {}},
        {{"-Gsecret", "out/"}, 0, " Extracting: " + testing_support::shown_path("out/src/b.c") + "\r\n", extracted},
        // The map itself is not scrambled: it tests Ok with the members.
        {{"-TGSECRET"}, 0, "Testing: MORVAMAP.TXT  Ok\r\nTesting: A.TXT         Ok\r\nTesting: B.TXT         Ok\r\n", {}},
        // A listing decodes nothing.
        {{"-V"}, 0, "\r\n  -> docs/a.txt\r\n", {}},
    };
    // Each row starts without an output folder, so a leftover from an earlier row cannot pass as
    // this row's result.
    for (const auto& row : rows) {
        std::string args;
        for (const std::string& a : row.args) args += a + " ";
        fs::remove_all(d.path("out"));
        const ProcessResult r = d.run(row.args);
        EXPECT_EQ(r.exit_code, row.code) << args << r.out;
        EXPECT_NE(r.out.find(row.holds), std::string::npos) << args << r.out;
        // On a refused password no member line may be printed at all, which shows the check comes
        // before any member is read or written.
        if (row.code != 0) {
            EXPECT_EQ(r.out.find("Extracting"), std::string::npos) << args << r.out;
            EXPECT_EQ(r.out.find("Testing"), std::string::npos) << args << r.out;
        }
        // For failing rows the expected tree is empty; tree() also gives that when "out" was never
        // made.
        EXPECT_EQ(tree(d.path("out")), row.out) << args << r.out;
        // No member may land in the run's folder under its stored name either, whatever the row.
        EXPECT_FALSE(d.exists("A.TXT") || d.exists("B.TXT") || d.exists("MORVAMAP.TXT")) << args;
    }
}

TEST(PathMap, TheListingShowsThePathsAndPatternsMatchStoredNames) {
    SKIP_WITHOUT(HostProperty::BUILDS_FOLDERS);
    SfxDir d;
    d.make({map_member(map_text({line("README", "0644", "README"), line("MAIN.C", "0644", "src/main.c"),
                                 line("NOTES.TXT", "0644", "doc/notes.txt"), line("UTIL.C", "0644", "src/util.c")})),
            member("README", "r\n"), member("MAIN.C", "m\n"), member("NOTES.TXT", "n\n"), member("UTIL.C", "u\n")});

    // The listing is taken from the text after the banner, and each expected part is searched for
    // from just past the previous match, so the order is checked as well as the presence.
    const ProcessResult listed = d.run({"-V"});
    EXPECT_EQ(listed.exit_code, 0) << listed.out;
    const std::string out = after_banner(listed.out);
    // Each row, then its path when it differs from the stored name.
    const std::vector<std::string> in_order = {"\r\nMORVAMAP.TXT ", "\r\nREADME ",       "\r\nMAIN.C ",
                                               "\r\n  -> src/main.c\r\n", "\r\nNOTES.TXT ", "\r\n  -> doc/notes.txt\r\n",
                                               "\r\nUTIL.C ",     "\r\n  -> src/util.c\r\n"};
    size_t at = 0;
    for (const std::string& part : in_order) {
        const size_t found = out.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << out;
        if (found != std::string::npos) at = found + 1;
    }
    // README maps to its own name, so it gets no arrow line, and the map member never gets one.
    EXPECT_EQ(out.find("-> README"), std::string::npos) << out;
    EXPECT_EQ(out.find("-> MORVAMAP"), std::string::npos) << out;
    EXPECT_EQ(listed.out.find("MORVA: "), std::string::npos) << listed.out;

    // Patterns choose by stored name; each chosen member goes to its path,
    // the map staying in step over the members passed by.
    const struct {
        std::string pattern;
        std::map<std::string, std::string> out;
    } rows[] = {
        {"*.C", with_folders({{"src/main.c", "m\n"}, {"src/util.c", "u\n"}})},
        {"UTIL.C", with_folders({{"src/util.c", "u\n"}})},
        // The map matches too, and is still not written.
        {"*.TXT", with_folders({{"doc/notes.txt", "n\n"}})},
        {"src/*", {}},
    };
    for (const auto& row : rows) {
        fs::remove_all(d.path("out"));
        const ProcessResult r = d.run({"out/", row.pattern});
        // Success or failure follows only from whether the pattern chose any member other than the
        // map.
        EXPECT_EQ(r.exit_code, row.out.empty() ? 1 : 0) << row.pattern << r.out;
        EXPECT_EQ(tree(d.path("out")), row.out) << row.pattern << r.out;
    }

    // Shown on the screen, the map is a text like any other.
    const ProcessResult shown = d.run({"-C", "MORVAMAP.TXT"});
    EXPECT_EQ(shown.exit_code, 0) << shown.out;
    EXPECT_NE(shown.out.find("NOTES.TXT\t0644\tdoc/notes.txt\r\n"), std::string::npos) << shown.out;
}

// Where no folders are built, the map is the text member it is: extracted
// beside the others, which keep their stored names, without a word.
TEST(PathMap, WithoutFoldersTheMapIsAnOrdinaryTextFile) {
    // Runs only where the host does not build folders; it is the counterpart of the skips at the
    // head of the tests above.
    if (!lacking(HostProperty::BUILDS_FOLDERS)) GTEST_SKIP() << "this host builds the map's folders";
    SfxDir d;
    const std::string map = map_text({line("A.TXT", "0644", "docs/a.txt"), line("B.TXT", "0755", "bin/b")});
    d.make({map_member(map), member("A.TXT", "a\n"), member("B.TXT", "b\n", morva::METHOD_PACKED)});
    const ProcessResult r = d.run({});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("MORVA: "), std::string::npos) << r.out;
    // The map is extracted byte for byte as text, including its signature and CR LF line ends.
    EXPECT_EQ(d.file("MORVAMAP.TXT"), map);
    EXPECT_EQ(d.file("A.TXT"), "a\n");
    EXPECT_EQ(d.file("B.TXT"), "b\n");
    // Neither mapped folder may exist, so the map's paths were not followed in any part.
    EXPECT_FALSE(d.exists("docs") || d.exists("bin"));
    const ProcessResult listed = d.run({"-V"});
    // The listing shows no "->" path lines on such a host.
    EXPECT_EQ(listed.out.find("->"), std::string::npos) << listed.out;
}

}  // namespace
