// The output stage: the run-length stage, flush behaviour and the CRC kept
// over the flushed blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arc_format.h"
#include "base/run_state.h"
#include "decode/crc16.h"
#include "decode/output_stage.h"
#include "driver/output_target.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

// The fixture gives each case a fresh run, an empty OUT file as the output target, and a member
// size of UINT32_MAX, so cases that do not test the size limit never have a flush cut short.
struct OutputStageTest : ::testing::Test {
    FakeDos fake;
    void SetUp() override {
        testing_support::reset_run(fake);
        Handle h = -1;
        fake.files.erase("OUT");  // made afresh for each case
        ASSERT_EQ(fake.create_file("OUT", false, h), 0);
        output_target.output_handle = h;
        begin_member_output(output_stage, UINT32_MAX);
    }
    // Flushes first so the bytes still in the buffer reach the file. Without it, short cases would
    // read back an empty file.
    Bytes out() {
        flush_output(output_stage);
        return fake.files["OUT"];
    }
};

// Each input runs through put_rle. 0x90 is the marker; the byte after it is a count that includes
// the copy already written, so 5 adds four more 'A's to the one stored.
TEST_F(OutputStageTest, RunLengthCases) {
    struct Case {
        const char* why;
        Bytes in;
        Bytes expected;
    };
    const Case cases[] = {
        {"marker and 0 is one literal 0x90", {0x90, 0x00}, {0x90}},
        {"marker and 1 stores nothing", {0x41, 0x90, 0x01}, {0x41}},
        {"byte, marker, 5 gives five bytes", {0x41, 0x90, 0x05}, {0x41, 0x41, 0x41, 0x41, 0x41}},
        {"a literal 0x90 can itself be repeated", {0x90, 0x00, 0x90, 0x04}, {0x90, 0x90, 0x90, 0x90}},
        {"a marker as the last byte stores nothing", {0x42, 0x90}, {0x42}},
    };
    for (const Case& c : cases) {
        // Calling SetUp again between cases resets the stage. Otherwise the last byte and a
        // waiting marker from one case would carry into the next.
        SetUp();
        for (uint8_t b : c.in) put_rle(output_stage, b);
        EXPECT_EQ(out(), c.expected) << c.why;
    }
}

// The buffer holds OUTPUT_CAPACITY - 1 'a's and then a 'z', which fills it and makes it flush. The
// byte to repeat must outlive that flush: a count of 3 adds two 'z's, giving OUTPUT_CAPACITY + 2
// bytes in all.
TEST_F(OutputStageTest, RepeatAfterFlushUsesLastFlushedByte) {
    for (int i = 0; i < OUTPUT_CAPACITY - 1; i++) put_raw(output_stage, 'a');
    put_raw(output_stage, 'z');  // fills the buffer: flushed here
    EXPECT_EQ(output_stage.out_pos, 0);
    put_rle(output_stage, 0x90);
    put_rle(output_stage, 3);
    Bytes all = out();
    ASSERT_EQ(all.size(), static_cast<size_t>(OUTPUT_CAPACITY + 2));
    EXPECT_EQ(all[OUTPUT_CAPACITY], 'z');
    EXPECT_EQ(all[OUTPUT_CAPACITY + 1], 'z');
}

// After OUTPUT_CAPACITY - 1 bytes the file is still empty. A count of 255 adds 254 copies, which
// run past the capacity. The stage must hold them all and then write everything at once.
TEST_F(OutputStageTest, LongRunBelowTheLimitUsesOverflowRoom) {
    for (int i = 0; i < OUTPUT_CAPACITY - 1; i++) put_raw(output_stage, 'a');
    EXPECT_EQ(fake.files["OUT"].size(), 0u);
    put_rle(output_stage, 0x90);
    put_rle(output_stage, 255);  // 254 more copies from position 8191
    // The run is stored whole, then the buffer is flushed in one write.
    EXPECT_EQ(output_stage.out_pos, 0);
    EXPECT_EQ(fake.files["OUT"].size(), static_cast<size_t>(OUTPUT_CAPACITY - 1 + 254));
}

TEST_F(OutputStageTest, FlushesPassOnNoMoreThanTheMembersSize) {
    struct Case {
        const char* why;
        uint32_t size;
        int bytes;  // put one at a time, so full blocks flush on the way
        size_t written;
        bool overrun;
    };
    const Case cases[] = {
        {"exactly the size, in one final flush", 100, 100, 100, false},
        {"exactly the size, ending on a block", OUTPUT_CAPACITY * 2, OUTPUT_CAPACITY * 2, OUTPUT_CAPACITY * 2, false},
        {"one byte over", 100, 101, 100, true},
        {"one byte over after a full block", OUTPUT_CAPACITY, OUTPUT_CAPACITY + 1, OUTPUT_CAPACITY, true},
        {"a size of nothing", 0, 5, 0, true},
        {"much more, cut inside the first block", 10, OUTPUT_CAPACITY * 3, 10, true},
    };
    for (const Case& c : cases) {
        // Clearing the files lets SetUp create OUT again. begin_member_output then replaces
        // SetUp's unlimited size with the case's size.
        fake.files.clear();
        SetUp();
        begin_member_output(output_stage, c.size);
        // The bytes cycle through '0' to '9', so a cut at the wrong place shows up in the content
        // and not only in the length.
        for (int i = 0; i < c.bytes; i++) put_raw(output_stage, static_cast<uint8_t>('0' + i % 10));
        Bytes written = out();
        EXPECT_EQ(written.size(), c.written) << c.why;
        EXPECT_EQ(output_stage.overrun, c.overrun) << c.why;
        Bytes expected(c.written);
        for (size_t i = 0; i < c.written; i++) expected[i] = static_cast<uint8_t>('0' + i % 10);
        EXPECT_EQ(written, expected) << c.why;
        // The running CRC, started from 0, must cover exactly the bytes passed on. Bytes dropped
        // past the member's size stay out of it.
        EXPECT_EQ(output_stage.running_crc, crc16_update(0, expected.data(), expected.size())) << c.why;
    }
}

// The CRC is updated only when a block is flushed, so flush_output must run before running_crc is
// read. The nine-digit string and its fixed expected value pin the CRC variant.
TEST_F(OutputStageTest, CrcCoversExactlyTheFlushedBytes) {
    std::string text = "123456789";
    for (char c : text) put_raw(output_stage, static_cast<uint8_t>(c));
    flush_output(output_stage);
    EXPECT_EQ(output_stage.running_crc, 0xBB3D);
}

}  // namespace
