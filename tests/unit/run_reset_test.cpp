// The reset between two runs in one process (the tests' and morva-make's
// harness): each layer puts its own state back, so nothing of one run
// reaches the next.
#include <gtest/gtest.h>

#include <string>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/run_state.h"
#include "driver/startup.h"
#include "support/fake_dos.h"

using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

// morva-make -l and -t give the walk the archive's start in the file; the
// next run in the same process walks from the stub's own stamp again.
TEST(RunReset, AStartGivenForOneRunIsForgottenByTheNext) {
    FakeDos fake;
    const Bytes archive = arcwrite::archive_bytes({arcwrite::make_member("A.TXT", {'a', 'b'}, morva::METHOD_STORED)});
    Bytes after_a_stub(300, 0x00);
    after_a_stub.insert(after_a_stub.end(), archive.begin(), archive.end());

    fake.files["SELF.EXE"] = after_a_stub;
    EXPECT_EQ(testing_support::run_stub_from(fake, {"SELF.EXE", "-T"}, 300), 0) << fake.console;
    EXPECT_NE(fake.console.find("A.TXT"), std::string::npos);

    fake.files["SELF.EXE"] = archive;  // unstamped: the archive starts at 0
    fake.console.clear();
    EXPECT_EQ(testing_support::run_stub(fake, {"SELF.EXE", "-T"}), 0) << fake.console;
    EXPECT_NE(fake.console.find("A.TXT"), std::string::npos) << fake.console;
}

TEST(RunReset, TheHeaderLayerStartsAfresh) {
    FakeDos fake;
    testing_support::reset_run(fake);
    const uint32_t stamped = morva::archive_start();
    morva::set_archive_start(stamped + 1234);
    morva::member_header.method = morva::METHOD_SQUASHED;
    morva::member_header.compressed_size = 99;
    morva::archive_cursor = 5000;
    morva::byte_source.handle = 7;
    morva::byte_source.key = "KEY";
    morva::byte_source.member_budget = 12;

    morva::reset_run_state();
    EXPECT_EQ(morva::archive_start(), stamped);
    EXPECT_EQ(morva::member_header.method, morva::METHOD_END);
    EXPECT_EQ(morva::member_header.compressed_size, 0u);
    EXPECT_EQ(morva::archive_cursor, 0u);
    EXPECT_EQ(morva::byte_source.handle, 0);
    EXPECT_EQ(morva::byte_source.key, nullptr);
    EXPECT_EQ(morva::byte_source.member_budget, 0u);
}

}  // namespace
