// morva-make for MS-DOS: --target dos, or a --stub that is the MS-DOS
// stub, makes an 8.3 .EXE whose files have DOS names, and the file runs in
// DOSBox.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bytes.h"
#include "support/dosbox.h"
#include "support/process.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Folder {
    Folder() : dir(make_temp_dir()) {}
    ~Folder() {
        std::error_code error;
        fs::remove_all(dir, error);
    }
    void write(const std::string& name, const std::string& text) const {
        write_executable(dir + "/" + name, text_bytes(text));
    }
    ProcessResult make(const std::vector<std::string>& args) const {
        ProcessOptions options;
        options.cwd = dir;
        return run_process(MORVA_MAKE_PATH, args, options);
    }
    const std::string dir;
};

TEST(MakerForDos, MakesAnExeWithDosNamesThatDosRuns) {
    Folder f;
    f.write("a long name.text", "long\r\n");
    f.write("readme.txt", "read me\r\n");
    f.write("Second Long.txt", "second\r\n");
    ProcessResult made = f.make({"--target", "dos", "-m", "squash", "SETUP.EXE", "a long name.text", "readme.txt",
                                 "Second Long.txt"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(made.out.find("a long name.text \u2192 ALONGN~1.TEX\n"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("Second Long.txt \u2192 SECOND~1.TXT\n"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("SETUP.EXE runs on MS-DOS 2.0 or later on a 386 or later; its files have DOS names\n"),
              std::string::npos)
        << made.out;
    const Bytes file = read_file_bytes(f.dir + "/SETUP.EXE");
    const Bytes stub = read_file_bytes(MORVA_MSDOS_STUB_PATH);
    ASSERT_GT(file.size(), stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), file.begin())) << "the MS-DOS stub in front";

    // The same with the stub named, under any name that ends in .exe.
    const std::string renamed_stub = f.dir + "/dosstub.exe";
    fs::copy_file(MORVA_MSDOS_STUB_PATH, renamed_stub);
    ProcessResult named = f.make({"--stub", renamed_stub, "SAME.EXE", "a long name.text", "readme.txt"});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_NE(named.out.find("\u2192 ALONGN~1.TEX"), std::string::npos) << named.out;
    EXPECT_NE(named.out.find("SAME.EXE runs on MS-DOS"), std::string::npos) << named.out;
    fs::remove(renamed_stub);
    fs::remove(f.dir + "/SAME.EXE");

    if (!dosbox_available()) GTEST_SKIP() << "DOSBox (Debian: dosbox) is not installed";
    fs::create_directory(f.dir + "/OUT");
    DosRunResult r = run_dos(f.dir, "SETUP OUT\\");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file_text(f.dir + "/OUT/ALONGN~1.TEX"), "long\r\n");
    EXPECT_EQ(read_file_text(f.dir + "/OUT/SECOND~1.TXT"), "second\r\n");
    // DOSBox shows the host's lower-case name in capitals and makes a new file in capitals.
    EXPECT_EQ(read_file_text(f.dir + "/OUT/README.TXT"), "read me\r\n");
    // The path map is an ordinary text file to DOS, saying where each file belongs.
    EXPECT_EQ(read_file_text(f.dir + "/OUT/MORVAMAP.TXT"),
              "MORVA PATH MAP 1\r\nmembers 3\r\n"
              "ALONGN~1.TEX\t0755\ta long name.text\r\n"
              "readme.txt\t0755\treadme.txt\r\n"
              "SECOND~1.TXT\t0755\tSecond Long.txt\r\n");
}

TEST(MakerForDos, RefusesAnOutputDosCannotRun) {
    Folder f;
    f.write("a.txt", "a\r\n");
    for (const char* output : {"setup.sfx", "SETUP", "TOOLONGNAME.EXE", "SET UP.EXE", "SETUP.COM", "SETUP.EXEC",
                               "sub/.EXE"}) {
        SCOPED_TRACE(output);
        ProcessResult r = f.make({"--target", "dos", output, "a.txt"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("MS-DOS runs a program only under an 8.3 name ending in .EXE"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(f.dir + "/" + output));
    }
    // Lower case is fine: a DOS disk shows it in capitals.
    fs::create_directory(f.dir + "/sub");
    ProcessResult r = f.make({"--target", "dos", "-q", "sub/setup.exe", "a.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Other targets keep their own rules.
    r = f.make({"--target", "posix", "-q", "setup.sfx", "a.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
