// The command line: the switch table, passwords, directories and patterns,
// the quiet switch and the printer's device mode, run through the whole
// program in the platform test double.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/messages.h"
#include "base/run_state.h"
#include "driver/startup.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::FakeDos;

namespace {

// Every run finds a one-member archive as SELF.EXE: A.TXT holding the single byte 'a', stored.
struct CommandLineTest : ::testing::Test {
    FakeDos fake;
    void SetUp() override {
        arcwrite::Bytes archive = arcwrite::archive_bytes(
            {arcwrite::make_member("A.TXT", {'a'}, morva::METHOD_STORED)});
        fake.files["SELF.EXE"] = archive;
    }
    int run_with(std::vector<std::string> args) {
        // The program's own path goes first, as argv[0] would.
        args.insert(args.begin(), "SELF.EXE");
        return testing_support::run_stub(fake, args);
    }
};

TEST_F(CommandLineTest, SwitchTable) {
    struct Case {
        const char* argument;
        RunMode mode;
        bool test, newer_only, replace, paging, raw_printer, password;
    };
    const Case cases[] = {
        {"-x", RunMode::EXTRACT, false, false, false, false, false, false},
        {"-E", RunMode::EXTRACT, false, false, false, false, false, false},
        {"-TR", RunMode::EXTRACT, true, false, false, false, false, false},  // the R is ignored
        {"-n", RunMode::EXTRACT, false, true, false, false, false, false},
        {"-R", RunMode::EXTRACT, false, false, true, false, false, false},
        {"-C", RunMode::CONSOLE, false, false, true, false, false, false},
        {"-cm", RunMode::CONSOLE, false, false, true, true, false, false},
        {"-CX", RunMode::CONSOLE, false, false, true, false, false, false},
        {"-P", RunMode::PRINTER, false, false, true, false, false, false},
        {"-PAX", RunMode::PRINTER, false, false, true, false, false, false},  // X ignored
        {"-PB", RunMode::PRINTER, false, false, true, false, true, false},
        {"-V", RunMode::VIEW, false, false, true, false, false, false},
        {"-Gpw", RunMode::EXTRACT, false, false, false, false, false, true},
        {"-TGpw", RunMode::EXTRACT, true, false, false, false, false, true},
        {"-CMGpw", RunMode::CONSOLE, false, false, true, true, false, true},
        {"-CGpw", RunMode::CONSOLE, false, false, true, false, false, true},
        {"-TXGpw", RunMode::EXTRACT, true, false, false, false, false, false},  // G only right after the letter
    };
    for (const Case& c : cases) {
        testing_support::reset_run(fake);
        std::string argument = c.argument;
        // A usage exit inside parse_switch would come back as a nonzero code, which the assertion
        // catches.
        int code = fake.run_guarded([&] {
            parse_switch(argument.data());
            return 0;
        });
        ASSERT_EQ(code, 0) << c.argument;
        EXPECT_EQ(run.run_mode, c.mode) << c.argument;
        EXPECT_EQ(run.test, c.test) << c.argument;
        EXPECT_EQ(run.newer_only, c.newer_only) << c.argument;
        EXPECT_EQ(run.replace, c.replace) << c.argument;
        EXPECT_EQ(run.paging, c.paging) << c.argument;
        EXPECT_EQ(run.raw_printer, c.raw_printer) << c.argument;
        EXPECT_EQ(run.password, c.password) << c.argument;
    }
}

TEST_F(CommandLineTest, PasswordIsUpperCasedWhateverItsLength) {
    // The key stream is the key repeated; the byte source's tests check the
    // stream itself.
    for (const std::string& password : {std::string("abc"), std::string("MiXed9"), std::string(70, 'q')}) {
        // Passwords of three, six and seventy characters must all come back upper-cased in full in
        // run.key.
        std::string argument = "-G" + password;
        testing_support::reset_run(fake);
        parse_switch(argument.data());
        std::string expected = password;
        for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(run.password);
        EXPECT_EQ(std::string(run.key), expected);
    }
}

TEST_F(CommandLineTest, UsageExitsWithoutWalking) {
    for (const char* argument : {"-L", "-Z", "-q", "-G", "-XG", "-CMG", "-"}) {
        fake.console.clear();
        // Each of these is a usage error: exit code 1, with no walk of the archive and no file
        // written.
        EXPECT_EQ(run_with({argument}), 1) << argument;
        EXPECT_EQ(fake.console.find("Unarcing"), std::string::npos) << argument;
        EXPECT_FALSE(fake.files.count("A.TXT")) << argument;
    }
    // -Q -Q: the second is the switch argument, and Q is no switch letter.
    EXPECT_EQ(run_with({"-Q", "-Q"}), 1);
}

TEST_F(CommandLineTest, DirectoriesAndSpecs) {
    fake.directories.insert("SUB");
    fake.files["README"] = {};
    struct Case {
        std::vector<std::string> args;
        std::string output_dir;
        std::vector<std::string> patterns;
    };
    const Case cases[] = {
        {{"A:"}, "A:", {}},
        {{"SUB"}, "SUB/", {}},
        {{"C:\\OUT"}, "C:/OUT/", {}},
        {{"C:\\OUT\\"}, "C:/OUT/", {}},
        {{"A:*.TXT"}, "A:*.TXT/", {}},
        {{"*.txt", "README"}, "", {"*.TXT", "README"}},
        {{"one/", "two/"}, "two/", {}},  // the later directory counts
        {{"-X", "-R"}, "", {"-R"}},       // only one switch argument
    };
    for (const Case& c : cases) {
        testing_support::reset_run(fake);
        std::vector<std::string> storage = c.args;
        std::vector<char*> arguments;
        for (std::string& s : storage) arguments.push_back(s.data());
        size_t first = 0;
        // Only the first argument can be a switch, and only when it starts with '-'; the rest are
        // classified as directories or patterns.
        if (storage[0][0] == '-') parse_switch(arguments[first++]);
        classify_arguments(arguments.data() + first, static_cast<int>(arguments.size() - first));
        EXPECT_EQ(std::string(run.output_dir), c.output_dir) << c.args[0];
        ASSERT_EQ(run.pattern_count, static_cast<int>(c.patterns.size())) << c.args[0];
        for (size_t i = 0; i < c.patterns.size(); i++) EXPECT_EQ(std::string(run.patterns[i]), c.patterns[i]);
    }
}

TEST_F(CommandLineTest, EveryPatternIsKept) {
    testing_support::reset_run(fake);
    std::vector<std::string> storage;
    for (int i = 0; i < 40; i++) storage.push_back(std::string(1, 'f').append(std::to_string(i)));
    storage.insert(storage.begin() + 20, "OUT/");
    std::vector<char*> arguments;
    for (std::string& s : storage) arguments.push_back(s.data());
    // The directory OUT/ sits at index 20 among 40 patterns, which come back upper-cased and in
    // order.
    classify_arguments(arguments.data(), static_cast<int>(arguments.size()));
    ASSERT_EQ(run.pattern_count, 40);
    for (int i = 0; i < 40; i++) EXPECT_EQ(std::string(run.patterns[i]), "F" + std::to_string(i));
    EXPECT_EQ(std::string(run.output_dir), "OUT/") << "a directory among the patterns still counts";
}

TEST_F(CommandLineTest, PrinterModeIsSetAndRestoredAtEveryExit) {
    struct Case {
        std::vector<std::string> args;
        std::vector<uint16_t> sets;  // device information written, in order
    };
    const uint16_t start = 0x80;
    const Case cases[] = {
        {{"-PB"}, {0xA0, start}},
        {{"-PA"}, {0x80, start}},
        {{"-P"}, {start}},
        {{"-PBX", "-L"}, {0xA0, start}},  // a usage exit after the switch: not reached; one switch only
        {{"-L"}, {start}},
    };
    for (const Case& c : cases) {
        fake.printer_info = start;
        fake.printer_info_sets.clear();
        run_with(c.args);
        EXPECT_EQ(fake.printer_info_sets, c.sets) << c.args[0];
        EXPECT_EQ(fake.printer_info, start) << c.args[0];
    }
    // A Ctrl-C restores the mode too.
    fake.printer_info_sets.clear();
    testing_support::reset_run(fake);
    std::string argument = "-PB";
    // Set by hand because this path skips run_stub: the Ctrl-C handler restores the mode saved
    // here.
    run.saved_printer_mode = start;
    dos.install_break_handler(on_break);
    parse_switch(argument.data());
    ASSERT_NE(fake.break_handler, nullptr);
    fake.break_handler();
    EXPECT_EQ(fake.printer_info, start);
}

TEST_F(CommandLineTest, QuietSwitchSendsMessagesToTheNullDevice) {
    // With -Q first, the console stays empty and the messages reach the null device.
    EXPECT_EQ(run_with({"-Q", "-T"}), 0);
    EXPECT_EQ(fake.console, "");
    EXPECT_NE(fake.nul_sink.find("Testing: A.TXT"), std::string::npos);
    // Only as the first argument, only in capitals.
    fake.console.clear();
    // In second place -Q is taken as a pattern, and when nothing matches the run exits with 1.
    EXPECT_EQ(run_with({"-T", "-Q"}), 1);  // -Q is a pattern matching nothing
    EXPECT_NE(fake.console.find("No file(s) found."), std::string::npos);
}

TEST_F(CommandLineTest, MissingOwnFileEndsWithCodeThree) {
    // Without its own file the program exits with 3 and prints the name it looked for.
    fake.files.erase("SELF.EXE");
    EXPECT_EQ(run_with({"-T"}), 3);
    EXPECT_NE(fake.console.find("\r\nMORVA: Can't find: SELF.EXE\r\n"), std::string::npos);
}

}  // namespace
