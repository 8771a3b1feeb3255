// The path map morva-make writes, read from the archive's own headers: it
// goes first, unscrambled, stored, packed or squeezed; its text gives each
// member its path (below the -r folder's own name), long name and mode;
// a path the map cannot hold stays flat with a warning; the map's name is
// reserved; --flat and archives whose names need no map are as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "support/arc_members.h"
#include "support/maker_dir.h"
#include "support/stub_under_test.h"

using testing_support::ArcMember;
using testing_support::ProcessResult;

namespace {

struct MakerPathMap : ::testing::Test, testing_support::MakerDir {
    // Files with their folders, each with its mode set (whatever the umask).
    void put_files(const std::vector<std::pair<std::string, mode_t>>& files) const {
        for (const auto& [name, mode] : files) {
            for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
                mkdir(path(name.substr(0, slash)).c_str(), 0755);
            put_text(name, name.find("empty") != std::string::npos ? "" : "content of " + name);
            chmod(path(name).c_str(), mode);
        }
    }

    std::vector<ArcMember> members(const std::string& made) const {
        return testing_support::read_arc_members(get(made));
    }

    // The map's text, after the checks every map must pass.
    static std::string map_text(const std::vector<ArcMember>& members) {
        if (members.empty() || members[0].name != morva::PATH_MAP_NAME) {
            ADD_FAILURE() << "the path map is not the first member";
            return "";
        }
        const ArcMember& map = members[0];
        EXPECT_TRUE(map.method == morva::METHOD_STORED || map.method == morva::METHOD_PACKED ||
                    map.method == morva::METHOD_SQUEEZED)
            << "method " << int(map.method);
        const testing_support::Bytes text = testing_support::plain_member_bytes(map);
        EXPECT_EQ(map.original_size, text.size());
        EXPECT_EQ(map.crc, arcwrite::crc16(text)) << "the map is read as it was written, unscrambled";
        return std::string(text.begin(), text.end());
    }

    static std::vector<std::string> names(const std::vector<ArcMember>& members) {
        std::vector<std::string> found;
        for (const ArcMember& m : members) found.push_back(m.name);
        return found;
    }
};

TEST_F(MakerPathMap, GivesEachFileItsPathLongNameAndMode) {
    put_files({{"some/where/proj/README.md", 0640},
               {"some/where/proj/a-long-name.txt", 0644},
               {"some/where/proj/bin/run.sh", 0755},
               {"some/where/proj/caf\u00e9.txt", 0600},
               {"some/where/proj/d1/d2/d3/d4/deep.txt", 0640},
               {"some/where/proj/empty", 0644},
               {"loose-notes.txt", 04755},  // set-id bits are never carried
               {"x.txt", 0600}});
    ProcessResult r = make({"--arc", "-r", "out.arc", "some/where/proj", "loose-notes.txt", "x.txt=GIVEN.TXT"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<ArcMember> made = members("out.arc");
    EXPECT_EQ(map_text(made),
              "MORVA PATH MAP 1\r\n"
              "members 8\r\n"
              "README.md\t0640\tproj/README.md\r\n"
              "A-LONG~1.TXT\t0644\tproj/a-long-name.txt\r\n"
              "run.sh\t0755\tproj/bin/run.sh\r\n"
              "CAF__~1.TXT\t0600\tproj/caf\u00e9.txt\r\n"
              "deep.txt\t0640\tproj/d1/d2/d3/d4/deep.txt\r\n"
              "empty\t0644\tproj/empty\r\n"
              "LOOSE-~1.TXT\t0755\tloose-notes.txt\r\n"
              "GIVEN.TXT\t0600\tGIVEN.TXT\r\n");
    EXPECT_EQ(names(made), (std::vector<std::string>{morva::PATH_MAP_NAME, "README.md", "A-LONG~1.TXT", "run.sh",
                                                     "CAF__~1.TXT", "deep.txt", "empty", "LOOSE-~1.TXT",
                                                     "GIVEN.TXT"}));
    EXPECT_NE(r.out.find("path map: 8 entries, " + std::to_string(made[0].data.size()) + " bytes"), std::string::npos)
        << r.out;

    // The same in a self-extracting file, and with the folder given as
    // "." inside it or with a slash after it.
    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* first_line;
    };
    const Case cases[] = {
        {"a self-extracting file", {"-r", "out.sfx", "some/where/proj"}, "README.md\t0640\tproj/README.md\r\n"},
        {"for MS-DOS", {"--target", "dos", "-r", "OUT.EXE", "some/where/proj"}, "README.md\t0640\tproj/README.md\r\n"},
        {"a slash after the folder", {"--arc", "-r", "out.arc", "some/where/proj/"}, "README.md\t0640\tproj/README.md\r\n"},
        {"'.': the paths below it", {"--arc", "-r", "out.arc", "some/where/proj/."}, "README.md\t0640\tREADME.md\r\n"},
        {"'..': the paths below it", {"--arc", "-r", "out.arc", "some/where/proj/bin/.."}, "README.md\t0640\tREADME.md\r\n"},
    };
    // A build without the MS-DOS stub (no clang) has no DOS target.
    const bool dos_stub =
        std::filesystem::exists(std::filesystem::path(testing_support::make_path()).parent_path() / "morva-stub-dos.exe");
    for (const Case& c : cases) {
        if (c.args[0] == "--target" && !dos_stub) continue;
        const std::string output = c.args[c.args.size() - 2];
        unlink(path(output).c_str());
        ProcessResult again = make(c.args);
        ASSERT_EQ(again.exit_code, 0) << c.why << ": " << again.err;
        const std::string text = map_text(members(output));
        EXPECT_EQ(text.substr(0, text.find("\r\n", 30) + 2), std::string("MORVA PATH MAP 1\r\nmembers 6\r\n") + c.first_line)
            << c.why;
    }
}

// A link that sorts before what it leads to, inside the tree, gives way to
// it: the file and the folder are packed under their own paths (the link
// is left out with a warning); a link out of the tree is followed.
TEST_F(MakerPathMap, LinksInsideTheTreeGiveWayToWhatTheyLeadTo) {
    put_files({{"tree/real/f.txt", 0644}, {"tree/z.txt", 0644}, {"outside/o.txt", 0644}});
    ASSERT_EQ(symlink("real", path("tree/a-folder-link").c_str()), 0);
    ASSERT_EQ(symlink("z.txt", path("tree/a-file-link").c_str()), 0);
    ASSERT_EQ(symlink("../outside", path("tree/ext").c_str()), 0);
    ProcessResult r = make({"--arc", "-r", "out.arc", "tree"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(map_text(members("out.arc")),
              "MORVA PATH MAP 1\r\n"
              "members 3\r\n"
              "o.txt\t0644\ttree/ext/o.txt\r\n"
              "f.txt\t0644\ttree/real/f.txt\r\n"
              "z.txt\t0644\ttree/z.txt\r\n");
    EXPECT_NE(r.err.find("tree/a-folder-link: a link to a folder packed under its own path; skipped"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tree/a-file-link: a link to a file packed under its own path; skipped"), std::string::npos)
        << r.err;
}

// Each file in a row with a path the map cannot hold keeps its stored
// name as its path, with one warning naming it; the others are mapped.
TEST_F(MakerPathMap, APathTheMapCannotHoldStaysFlatWithAWarning) {
    const std::string long_folder(250, 'f');
    std::string too_long;
    for (int k = 0; k < 5; k++) too_long += long_folder + "/";
    too_long += "x.txt";
    struct Case {
        const char* why;
        std::string file;  // below t/
        const char* warning;
    };
    const Case cases[] = {
        {"a backslash", "back\\slash.txt", "holds a '\\' or ':'"},
        {"a colon", "co:lon.txt", "holds a '\\' or ':'"},
        {"a control byte", "tab\there.txt", "holds a control character"},
        {"C1 control", "next\xc2\x85line.txt", "holds a control character"},
        {"not UTF-8", "latin\xe9.txt", "is not UTF-8"},
        {"an overlong form", "over\xc0\xaflong.txt", "is not UTF-8"},
        {"longer than the map holds", too_long, "is longer than 1024 bytes"},
    };
    std::vector<std::pair<std::string, mode_t>> files = {{"t/fine-long-name.txt", 0644}};
    for (const Case& c : cases) files.push_back({"t/" + c.file, 0644});
    put_files(files);
    ProcessResult r = make({"--arc", "-r", "out.arc", "t"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<ArcMember> made = members("out.arc");
    const std::string text = map_text(made);
    EXPECT_NE(text.find("\tt/fine-long-name.txt\r\n"), std::string::npos) << text;
    for (size_t k = 1; k < made.size(); k++) {
        const std::string& name = made[k].name;
        if (name == "FINE-L~1.TXT") continue;
        EXPECT_NE(text.find("\n" + name + "\t0644\t" + name + "\r\n"), std::string::npos) << name << "\n" << text;
    }
    for (const Case& c : cases) {
        // Warnings show control bytes as '?'; the path's start names it.
        const std::string start = "t/" + c.file.substr(0, 3);
        const size_t at = r.err.find("warning: " + start);
        ASSERT_NE(at, std::string::npos) << c.why << "\n" << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(line.find(": not in the path map (its path " + std::string(c.warning) + "); extracted as "),
                  std::string::npos)
            << c.why << ": " << line;
    }
    EXPECT_EQ(made.size(), std::size(cases) + 2);
    // Only the paths that cannot go in the map are warned of.
    size_t warnings = 0;
    for (size_t at = r.err.find("warning:"); at != std::string::npos; at = r.err.find("warning:", at + 1)) warnings++;
    EXPECT_EQ(warnings, std::size(cases)) << r.err;
}

TEST_F(MakerPathMap, TheMapsNameIsReservedWhenAMapIsWritten) {
    put_files({{"a-long-name.txt", 0644}, {"notes.txt", 0644}, {"t/morvamap.txt", 0644}});
    // Given by hand: a problem of the run, with its fix.
    ProcessResult named = make({"--dos-names", "out.sfx", "a-long-name.txt", "notes.txt=morvamap.TXT"});
    EXPECT_EQ(named.exit_code, 1);
    EXPECT_NE(named.err.find("notes.txt: the name 'morvamap.TXT' is the path map's"), std::string::npos) << named.err;
    EXPECT_NE(named.err.find("give notes.txt=OTHERNAME, or --flat"), std::string::npos) << named.err;
    EXPECT_FALSE(exists("out.sfx"));
    // With no map to write the name is free.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--arc", "--flat", "--dos-names", "out.arc", "a-long-name.txt", "notes.txt=MORVAMAP.TXT"},
          std::vector<std::string>{"--arc", "out.arc", "notes.txt=MORVAMAP.TXT"}}) {
        unlink(path("out.arc").c_str());
        ProcessResult free = make(args);
        ASSERT_EQ(free.exit_code, 0) << free.err;
        const std::vector<std::string> found = names(members("out.arc"));
        EXPECT_EQ(found.back(), "MORVAMAP.TXT");
        EXPECT_EQ(std::count(found.begin(), found.end(), "MORVAMAP.TXT"), 1);
    }
    // Found by -r: renamed automatically, its own name kept in the map.
    unlink(path("out.arc").c_str());
    ProcessResult walked = make({"--arc", "-r", "out.arc", "t"});
    ASSERT_EQ(walked.exit_code, 0) << walked.err;
    const std::vector<ArcMember> made = members("out.arc");
    EXPECT_EQ(map_text(made), "MORVA PATH MAP 1\r\nmembers 1\r\nMORVAM~1.TXT\t0644\tt/morvamap.txt\r\n");
}

TEST_F(MakerPathMap, ThePasswordLineChecksThePasswordWithARandomSalt) {
    put_files({{"t/secret-notes.txt", 0600}});
    std::set<std::string> salts;
    for (int run = 0; run < 3; run++) {
        unlink(path("out.arc").c_str());
        ProcessResult r = make({"--arc", "-r", "-m", "store", "-g", "Sesame", "out.arc", "t"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<ArcMember> made = members("out.arc");
        const std::string text = map_text(made);
        const std::string head = "MORVA PATH MAP 1\r\nmembers 1\r\npassword ";
        ASSERT_EQ(text.substr(0, head.size()), head) << text;
        const std::string line = text.substr(head.size(), text.find("\r\n", head.size()) - head.size());
        ASSERT_EQ(line.size(), 9u) << line;
        ASSERT_EQ(line.find_first_not_of("0123456789ABCDEF "), std::string::npos) << line;
        const auto salt = static_cast<uint16_t>(std::strtoul(line.substr(0, 4).c_str(), nullptr, 16));
        const auto check = static_cast<uint16_t>(std::strtoul(line.substr(5).c_str(), nullptr, 16));
        // Letters count without case, as the members are scrambled.
        EXPECT_EQ(check, morva::path_map_password_check(salt, "SESAME", 6)) << line;
        EXPECT_NE(check, morva::path_map_password_check(salt, "SESAMF", 6)) << line;
        EXPECT_NE(check, morva::path_map_password_check(salt, "Sesame", 6)) << line;
        EXPECT_EQ(text.substr(head.size() + 11), "SECRET~1.TXT\t0600\tt/secret-notes.txt\r\n");
        // The member after it is scrambled, the map not.
        ASSERT_EQ(made.size(), 2u);
        testing_support::Bytes scrambled = testing_support::text_bytes("content of t/secret-notes.txt");
        arcwrite::scramble(scrambled, "Sesame");
        EXPECT_EQ(made[1].data, scrambled);
        salts.insert(line.substr(0, 4));
    }
    EXPECT_GT(salts.size(), 1u) << "the salt is the same every time";
}

// Archives that need no map, and --flat, hold exactly the members they
// held before maps: the mapped archive's members after its map.
TEST_F(MakerPathMap, FlatArchivesAndNamesThatNeedNoMapHaveNone) {
    put_files({{"t/README", 0644}, {"t/readme-first.txt", 0644}, {"t/sub/NOTES.TXT", 0755}});
    ProcessResult mapped = make({"--arc", "-r", "mapped.arc", "t"});
    ProcessResult flat = make({"--arc", "-r", "--flat", "flat.arc", "t"});
    ASSERT_EQ(mapped.exit_code, 0) << mapped.err;
    ASSERT_EQ(flat.exit_code, 0) << flat.err;
    EXPECT_EQ(flat.out.find("path map"), std::string::npos) << flat.out;
    const testing_support::Bytes mapped_bytes = get("mapped.arc");
    const testing_support::Bytes flat_bytes = get("flat.arc");
    const std::vector<ArcMember> with_map = members("mapped.arc");
    ASSERT_EQ(with_map.size(), 4u);
    EXPECT_EQ(with_map[0].name, morva::PATH_MAP_NAME);
    // The flat archive is the mapped one without its first member.
    const size_t map_size = morva::HEADER_SIZE + with_map[0].data.size();
    EXPECT_EQ(testing_support::Bytes(mapped_bytes.begin() + static_cast<long>(map_size), mapped_bytes.end()),
              flat_bytes);

    struct Case {
        const char* why;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"fitting names given one by one", {"--arc", "out.arc", "t/README", "t/sub/NOTES.TXT"}},
        {"FILE=NAME", {"--arc", "--dos-names", "out.arc", "t/readme-first.txt=FIRST.TXT", "t/README"}},
        {"-r of files, not folders", {"--arc", "-r", "out.arc", "t/README", "t/sub/NOTES.TXT"}},
    };
    for (const Case& c : cases) {
        unlink(path("out.arc").c_str());
        ProcessResult r = make(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.why << ": " << r.err;
        for (const ArcMember& m : members("out.arc")) EXPECT_NE(m.name, morva::PATH_MAP_NAME) << c.why;
        EXPECT_EQ(r.out.find("path map"), std::string::npos) << c.why;
    }
}

}  // namespace
