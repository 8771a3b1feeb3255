// morva-make on a folder as a user has it: every problem of a run reported
// together with its fix; -r packing the folder in name order with automatic
// DOS names for long and clashing names, each shown as path → NAME;
// --dos-names for files given one by one; and a tree holding a link loop,
// an unreadable file, a FIFO and a socket, each reported, nothing packed
// twice, nothing waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/maker_dir.h"

using testing_support::ProcessResult;

namespace {

// The fixture adds tree building, parsing of the summary's renames and a member listing to
// MakerDir's helpers.
struct MakerFolder : ::testing::Test, testing_support::MakerDir {
    void put_tree(const std::vector<std::string>& files) const {
        for (const std::string& f : files) {
            // Makes each parent of f in turn: "stuff/sub/x.txt" makes "stuff" then "stuff/sub". A
            // failing mkdir on a directory that already exists is ignored.
            for (size_t slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1))
                mkdir(path(f.substr(0, slash)).c_str(), 0755);
            // The content names its own path, so an extracted member can be matched to its source.
            put_text(f, "content of " + f);
        }
    }

    // The summary's "path → NAME" lines.
    static std::map<std::string, std::string> renames(const std::string& out) {
        std::map<std::string, std::string> found;
        std::istringstream lines(out);
        std::string line;
        // The arrow is U+2192 with a space on each side. A second line for the same path
        // overwrites the first.
        const std::string arrow = " \u2192 ";
        while (std::getline(lines, line)) {
            const size_t at = line.find(arrow);
            if (at != std::string::npos) found[line.substr(0, at)] = line.substr(at + arrow.size());
        }
        return found;
    }

    // The member names of a made file, in archive order, from its listing.
    std::vector<std::string> members(const std::string& made) const {
        // The made file is run with -V, and listed_names takes the member names from that output.
        return testing_support::listed_names(run_made(made, {"-V"}).out);
    }
};

TEST_F(MakerFolder, EveryProblemOfARunIsReportedWithItsFix) {
    put_tree({"stuff/README", "stuff/readme", "stuff/installation-guide.txt", "stuff/sub/x.txt", "ok.txt"});
    // ok.txt and stuff/README are fine. The four problems are readme clashing with README, a name
    // over 12 characters, a directory without -r, and a missing file.
    ProcessResult r = make({"out.sfx", "ok.txt", "stuff/README", "stuff/readme", "stuff/installation-guide.txt",
                            "stuff/sub", "missing.txt"});
    const char* const expected[] = {
        "stuff/readme: the name 'readme' is already taken", "give stuff/readme=OTHERNAME, or --dos-names",
        "stuff/installation-guide.txt: the name 'installation-guide.txt' is longer than 12 characters",
        "stuff/installation-guide.txt=NEWNAME, or give --dos-names",
        "stuff/sub: is a directory; an archive holds files only: give -r to pack the files in it",
        "or name them (stuff/sub/*)",
        "missing.txt: cannot be read", "4 problems; nothing was written",
    };
    // Exit code 1 applies because the problems include rule failures. With only unreadable inputs
    // the code is 2, as below.
    EXPECT_EQ(r.exit_code, 1);
    for (const char* e : expected) EXPECT_NE(r.err.find(e), std::string::npos) << e << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists("out.sfx"));
    EXPECT_TRUE(leftovers().empty());
    // Only inputs that cannot be read: the input error's code.
    ProcessResult io = make({"out.sfx", "ok.txt", "missing.txt", "gone.txt"});
    EXPECT_EQ(io.exit_code, 2);
    // Both missing files are counted in the one report.
    EXPECT_NE(io.err.find("2 problems"), std::string::npos) << io.err;
}

TEST_F(MakerFolder, AutomaticNamesForLongAndClashingNames) {
    std::vector<std::string> tree = {"stuff/README",
                                     "stuff/readme",
                                     "stuff/readme.markdown",
                                     "stuff/a long file name.text",
                                     "stuff/.profile",
                                     "stuff/x+y.c",
                                     "stuff/sub/NOTES.TXT",
                                     "stuff/sub/notes.txt",
                                     "stuff/sub/deeper/verylongname1.txt",
                                     "stuff/sub/deeper/verylongname2.txt"};
    // Ten names share the prefix "longfilename", so the tenth needs a two-digit number.
    for (int n = 1; n <= 10; n++) tree.push_back("many/longfilename" + std::to_string(100 + n) + ".txt");
    put_tree(tree);
    // --flat: the stored names are what is checked, and what the stub
    // extracts (the path map, which restores the files' own, has tests of
    // its own).
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::vector<std::string> names;  // in archive order
        std::map<std::string, std::string> renamed;
    };
    // -r walks in byte order of the path: ".profile" ('.') before "README" ('R') before "a long…"
    // ('a'), and a folder's files at the folder's own place ("sub/NOTES.TXT", "sub/deeper/…",
    // "sub/notes.txt"). Spaces are dropped and the extension is cut to three characters ("a long
    // file name.text" gives ALONGF~1.TEX). '+' becomes '_', and a leading dot is dropped. In the
    // second case the base shrinks to keep eight characters: LONGFI~9 becomes LONGF~10. In the
    // third case README is given explicitly, so readme, though first, gets README~1.
    const Case cases[] = {
        {"-r: name order, files only, base names",
         {"--flat", "-r", "out.sfx", "stuff"},
         {"PROFIL~1", "README", "ALONGF~1.TEX", "README~1", "README~1.MAR", "NOTES.TXT", "VERYLO~1.TXT",
          "VERYLO~2.TXT", "NOTES~1.TXT", "X_Y~1.C"},
         {{"stuff/.profile", "PROFIL~1"},
          {"stuff/a long file name.text", "ALONGF~1.TEX"},
          {"stuff/readme", "README~1"},
          {"stuff/readme.markdown", "README~1.MAR"},
          {"stuff/sub/deeper/verylongname1.txt", "VERYLO~1.TXT"},
          {"stuff/sub/deeper/verylongname2.txt", "VERYLO~2.TXT"},
          {"stuff/sub/notes.txt", "NOTES~1.TXT"},
          {"stuff/x+y.c", "X_Y~1.C"}}},
        {"-r: past ~9 the name gives way to the number",
         {"--flat", "-r", "out.sfx", "many/"},
         {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT", "LONGFI~5.TXT", "LONGFI~6.TXT",
          "LONGFI~7.TXT", "LONGFI~8.TXT", "LONGFI~9.TXT", "LONGF~10.TXT"},
         {{"many/longfilename101.txt", "LONGFI~1.TXT"},
          {"many/longfilename102.txt", "LONGFI~2.TXT"},
          {"many/longfilename103.txt", "LONGFI~3.TXT"},
          {"many/longfilename104.txt", "LONGFI~4.TXT"},
          {"many/longfilename105.txt", "LONGFI~5.TXT"},
          {"many/longfilename106.txt", "LONGFI~6.TXT"},
          {"many/longfilename107.txt", "LONGFI~7.TXT"},
          {"many/longfilename108.txt", "LONGFI~8.TXT"},
          {"many/longfilename109.txt", "LONGFI~9.TXT"},
          {"many/longfilename110.txt", "LONGF~10.TXT"}}},
        {"--dos-names: a given name is kept, a fitting one comes next",
         {"--flat", "--dos-names", "out.sfx", "stuff/readme", "stuff/x+y.c=README", "stuff/README", "stuff/sub/NOTES.TXT"},
         {"README~1", "README", "README~2", "NOTES.TXT"},
         {{"stuff/readme", "README~1"}, {"stuff/README", "README~2"}}},
        {"-r with a file given twice packs it once",
         {"--flat", "-r", "out.sfx", "stuff/sub/NOTES.TXT", "stuff/sub"},
         {"NOTES.TXT", "VERYLO~1.TXT", "VERYLO~2.TXT", "NOTES~1.TXT"},
         {{"stuff/sub/deeper/verylongname1.txt", "VERYLO~1.TXT"},
          {"stuff/sub/deeper/verylongname2.txt", "VERYLO~2.TXT"},
          {"stuff/sub/notes.txt", "NOTES~1.TXT"}}},
    };
    // Removing out.sfx first keeps one case's output from standing in for the next.
    for (const Case& c : cases) {
        unlink(path("out.sfx").c_str());
        ProcessResult r = make(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.why << ": " << r.err;
        EXPECT_EQ(members("out.sfx"), c.names) << c.why;
        const std::map<std::string, std::string> shown = renames(r.out);
        EXPECT_EQ(shown.size(), c.renamed.size()) << c.why << "\n" << r.out;
        // A rename missing from the summary compares "" against the expected name and so fails.
        for (const auto& [from, to] : c.renamed) EXPECT_EQ(shown.count(from) ? shown.at(from) : "", to) << c.why;
        // The stored files are the files.
        ASSERT_EQ(mkdir(path("x").c_str(), 0755), 0);
        EXPECT_EQ(run_made("out.sfx", {"x/"}).exit_code, 0);
        for (const auto& [from, to] : c.renamed) EXPECT_EQ(file("x/" + to), "content of " + from) << c.why;
        std::filesystem::remove_all(path("x"));
    }
    // The quiet summary names no file.
    unlink(path("out.sfx").c_str());
    // With -q the summary, rename lines included, stays empty.
    EXPECT_EQ(make({"-q", "-r", "out.sfx", "stuff"}).out, "");
}

TEST_F(MakerFolder, HostileTreesAreReportedAndNothingWaits) {
    put_tree({"tree/a.txt", "tree/sub/b.txt", "other/c.txt"});
    // up points from tree/sub back to tree, a loop, and again.txt points at tree/a.txt, which is
    // already packed under its own path.
    ASSERT_EQ(symlink("..", path("tree/sub/up").c_str()), 0);           // a loop
    ASSERT_EQ(symlink("../a.txt", path("tree/sub/again.txt").c_str()), 0);  // the same file
    ASSERT_EQ(symlink("nowhere", path("tree/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(path("tree/fifo").c_str(), 0644), 0);
    ASSERT_TRUE(put_socket("tree/sock"));
    const char* const warnings[] = {
        "tree/fifo: is a FIFO, not a file; skipped",
        "tree/sock: is a socket, not a file; skipped",
        "tree/dangling: leads to nothing",
        "tree/sub/up: a link to a folder packed under its own path; skipped",
        "tree/sub/again.txt: a link to a file packed under its own path; skipped",
    };
    // The five warnings do not fail the run: it exits 0 and packs only a.txt and b.txt.
    ProcessResult ok = make({"--flat", "-r", "out.sfx", "tree"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    for (const char* w : warnings) EXPECT_NE(ok.err.find(w), std::string::npos) << w << "\n" << ok.err;
    EXPECT_EQ(members("out.sfx"), (std::vector<std::string>{"a.txt", "b.txt"}));

    // A file no one may read, root included (a write-only /proc file), or a
    // plain unreadable file when not root.
    std::string unreadable = "/proc/sys/vm/compact_memory";
    // Root ignores file permissions, so root instead links secret.txt to a /proc file that no one
    // may read. Others get a plain file of mode 0.
    if (geteuid() != 0) {
        put_text("tree/secret.txt", "x");
        chmod(path("tree/secret.txt").c_str(), 0);
        unreadable = "";
    } else if (access(unreadable.c_str(), F_OK) != 0) {
        GTEST_SKIP() << "no unreadable file for root on this system";
    } else {
        ASSERT_EQ(symlink(unreadable.c_str(), path("tree/secret.txt").c_str()), 0);
    }
    unlink(path("out.sfx").c_str());
    // With one unreadable file the whole run fails with code 2 and writes nothing. The walk's
    // warnings are still reported alongside.
    ProcessResult bad = make({"-r", "out.sfx", "tree", "other"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("tree/secret.txt: cannot be read"), std::string::npos) << bad.err;
    for (const char* w : warnings) EXPECT_NE(bad.err.find(w), std::string::npos) << w;
    EXPECT_FALSE(exists("out.sfx"));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
