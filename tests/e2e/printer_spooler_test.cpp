// Printing without descriptor 4: members go to the system spooler (lp on
// PATH), raw printing asks it for raw output, and with no spooler the
// user is told once and the bytes are dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "arcwrite/arc_writer.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

namespace {

TEST(Spooler, PrinterOutputGoesToLp) {
    SKIP_WITHOUT(testing_support::HostProperty::SPOOLER);
    const testing_support::SfxDir scratch;
    const std::string& dir = scratch.dir;
    arcwrite::Bytes text = {'h', 'i'};
    scratch.make({arcwrite::make_member("A.TXT", text, morva::METHOD_STORED)});
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    std::ofstream(bin + "/lp") << "#!/bin/sh\necho \"$*\" > \"" << dir << "/lp.args\"\ncat > \"" << dir
                               << "/lp.data\"\n";
    chmod((bin + "/lp").c_str(), 0755);

    struct Case {
        const char* why;
        const char* arg;
        std::string path;
        std::string args, data;
        int exit_code;
    };
    const Case cases[] = {
        {"cooked printing", "-P", bin + ":/usr/bin:/bin", "-s\n", "hi\x0c\r", 0},
        {"raw printing", "-PB", bin + ":/usr/bin:/bin", "-s -o raw\n", "hi", 0},
        {"no spooler: dropped", "-P", "/nonexistent", "", "", 1},
    };
    for (const Case& c : cases) {
        std::remove((dir + "/lp.args").c_str());
        std::remove((dir + "/lp.data").c_str());
        testing_support::ProcessOptions options;
        options.cwd = dir;
        options.env = {"PATH=" + c.path};
        testing_support::ProcessResult r = scratch.run({c.arg}, options);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.why;
        EXPECT_EQ(scratch.file("lp.args"), c.args) << c.why;
        EXPECT_EQ(scratch.file("lp.data"), c.data) << c.why;
        EXPECT_EQ(r.out.find("MORVA") == std::string::npos, c.exit_code == 0) << c.why;
    }
}

// A spooler that fails (lp with no default destination says so and exits
// 1, whether before reading or after) is a printer that is not there: the
// run says so once and fails.
TEST(Spooler, AFailingSpoolerIsNoPrinter) {
    SKIP_WITHOUT(testing_support::HostProperty::SPOOLER);
    const testing_support::SfxDir scratch;
    const std::string& dir = scratch.dir;
    arcwrite::Bytes big(300000, 'x');
    scratch.make({arcwrite::make_member("A.TXT", {'h', 'i'}, morva::METHOD_STORED),
                  arcwrite::make_member("B.TXT", big, morva::METHOD_STORED)});
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    struct Case {
        const char* why;
        const char* script;
    };
    const Case cases[] = {
        {"lp fails at once", "#!/bin/sh\necho 'lp: Error - no default destination available.' >&2\nexit 1\n"},
        {"lp fails after reading", "#!/bin/sh\ncat >/dev/null\necho 'lp: Error - no default destination' >&2\nexit 1\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(bin + "/lp") << c.script;
        chmod((bin + "/lp").c_str(), 0755);
        for (const char* arg : {"-P", "-PB"}) {
            testing_support::ProcessOptions options;
            options.cwd = dir;
            options.env = {"PATH=" + bin + ":/usr/bin:/bin"};
            const testing_support::ProcessResult r = scratch.run({arg}, options);
            EXPECT_EQ(r.exit_code, 1) << c.why << " " << arg << r.out;
            const size_t first = r.out.find("MORVA: No printer found.\r\n");
            EXPECT_NE(first, std::string::npos) << c.why << " " << arg << r.out;
            EXPECT_EQ(r.out.find("MORVA", first + 1), std::string::npos) << c.why << " " << arg << ": said once";
        }
    }
}

}  // namespace
