// The byte source: budgets, refills, failed reads and the password key
// stream across buffer boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/run_state.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

// Each test loads an archive into the fake, then reads members through the shared byte_source as
// the dispatch does.
struct ByteSourceTest : ::testing::Test {
    FakeDos fake;

    void load(const Bytes& data) {
        // The run state is reset before the new archive is loaded.
        testing_support::reset_run(fake);
        testing_support::load_archive(fake, data);
    }
    // Starts a member as the dispatch does.
    void begin_member(uint32_t size) {
        byte_source.member_budget = size;
        // With a password, each member restarts the key stream at its first key byte.
        if (byte_source.key != nullptr) byte_source.key_cursor = ByteSource::KEY_FIRST;
        unscramble_input(byte_source);
    }
    Bytes take_member() {
        Bytes out;
        int b;
        while ((b = next_member_byte(byte_source)) != END_OF_DATA) out.push_back(static_cast<uint8_t>(b));
        return out;
    }
};

Bytes pattern(size_t n) {
    Bytes b(n);
    // Bytes vary from one position to the next and rarely repeat in a short span, so any shift in
    // the key stream shows up as a mismatch.
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 31 + i / 7);
    return b;
}

TEST_F(ByteSourceTest, PasswordKeyStreamRunsOnAcrossRefills) {
    // A member spanning three buffers, with a header byte after it that must
    // stay untouched; the member starts mid-buffer.
    Bytes plain = pattern(2 * INPUT_BUFFER_SIZE + 1000);
    for (const std::string& password : std::vector<std::string>{"k", "secret", std::string(100, 'x') + "y"}) {
        Bytes scrambled = plain;
        arcwrite::scramble(scrambled, password);
        // Three plain bytes come before the member, so its first byte sits three bytes into the
        // first buffer.
        Bytes file(3 + scrambled.size());
        file[0] = 1, file[1] = 2, file[2] = 3;
        std::copy(scrambled.begin(), scrambled.end(), file.begin() + 3);
        file.push_back(morva::HEADER_MARK);
        load(file);
        testing_support::use_password(password);
        // Those three leading bytes are read as plain archive bytes before the member starts.
        for (int i = 0; i < 3; i++) next_archive_byte(byte_source);
        begin_member(static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(take_member(), plain) << password;
        // Turning the key stream off shows that the byte after the member arrives unscrambled.
        byte_source.key_cursor = ByteSource::KEY_INACTIVE;
        EXPECT_EQ(next_archive_byte(byte_source), morva::HEADER_MARK) << password;
        EXPECT_EQ(next_archive_byte(byte_source), END_OF_DATA);
    }
}

TEST_F(ByteSourceTest, MemberEndingAtBufferEndLeavesNextHeaderPlain) {
    Bytes plain = pattern(INPUT_BUFFER_SIZE);
    Bytes scrambled = plain;
    arcwrite::scramble(scrambled, "pw");
    scrambled.push_back(morva::HEADER_MARK);
    scrambled.push_back(0x00);
    load(scrambled);
    testing_support::use_password("pw");
    // The first read fills the input buffer; moving read_pos back to 0 with the buffer full makes
    // the member start at the buffer's start and end exactly at its end.
    next_archive_byte(byte_source);  // fill the buffer
    byte_source.read_pos = 0;
    byte_source.available = INPUT_BUFFER_SIZE;
    begin_member(INPUT_BUFFER_SIZE);
    EXPECT_EQ(take_member(), plain);
    EXPECT_EQ(next_archive_byte(byte_source), morva::HEADER_MARK);
    EXPECT_EQ(next_archive_byte(byte_source), 0x00);
}

TEST_F(ByteSourceTest, BudgetEndsTheMemberAndStaysEnded) {
    load({10, 20, 30});
    // A budget of 0 gives END_OF_DATA at once, without a refill.
    begin_member(0);
    EXPECT_EQ(next_member_byte(byte_source), END_OF_DATA);
    EXPECT_EQ(byte_source.available, 0) << "nothing is read for an empty member";
    begin_member(2);
    EXPECT_EQ(take_member(), (Bytes{10, 20}));
    // Once the budget is used up, further reads keep returning END_OF_DATA, and the next archive
    // byte is still there afterwards.
    EXPECT_EQ(next_member_byte(byte_source), END_OF_DATA);
    EXPECT_EQ(next_archive_byte(byte_source), 30);
}

TEST_F(ByteSourceTest, ArchiveEndingInsideAMemberKeepsTheMissingCount) {
    load({1, 2, 3});
    begin_member(10);
    EXPECT_EQ(take_member(), (Bytes{1, 2, 3}));
    // Three of the ten bytes arrived, so seven stay owed, and available of -1 marks the failed
    // read.
    EXPECT_EQ(byte_source.member_budget, 7u);
    EXPECT_EQ(byte_source.read_pos, 0);
    EXPECT_EQ(byte_source.available, -1);
    // A later delivery tries to read again.
    fake.files["ARCHIVE"].push_back(4);
    EXPECT_EQ(next_member_byte(byte_source), 4);
}

TEST_F(ByteSourceTest, ReadingPastTheEndIsTheArchiveError) {
    load({1, 2});
    uint8_t buffer[4];
    // Asking for four bytes when only two remain fails.
    EXPECT_FALSE(read_archive_bytes(byte_source, buffer, 4));
    // A header cut short by the end of the file ends the run.
    load({HEADER_MARK, METHOD_STORED, 'A', 0});
    std::string path = "SELF.EXE";
    std::copy(path.begin(), path.end(), run.own_path);
    // run_guarded returns the program's exit code; a header cut short exits with 5 and names the
    // program's own path in the message.
    int code = fake.run_guarded([&] { return read_member_header() ? 1 : 0; });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(fake.console, "\r\nMORVA: SELF.EXE - error in archive.\r\n");
}

}  // namespace
