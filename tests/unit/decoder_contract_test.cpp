// The decoders' contract: a decoder is a function of its input. A byte
// source of its own (its file's handle and the key) and an output stage of
// its own decode every method with the run's settings never set, and leave
// the program's own byte source and output stage as they were.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/run_state.h"
#include "decode/dispatch.h"
#include "decode/output_stage.h"
#include "driver/output_target.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

// Text-like bytes with runs and run markers, past one input buffer and one
// output block, so that every decoder refills and flushes.
Bytes varied_content() {
    std::mt19937 random(22);
    Bytes b;
    while (b.size() < static_cast<size_t>(OUTPUT_CAPACITY) + 40000) {
        const unsigned pick = random() % 8;
        const uint8_t v = pick == 0 ? RUN_MARKER : static_cast<uint8_t>('a' + random() % 12);
        b.insert(b.end(), pick == 1 ? 3 + random() % 300 : 1, v);
    }
    return b;
}

TEST(DecoderContract, ASourceOfItsOwnDecodesWithTheRunUnset) {
    const Bytes content = varied_content();
    for (uint8_t method : {METHOD_STORED, METHOD_PACKED, METHOD_SQUEEZED, METHOD_CRUNCHED, METHOD_SQUASHED}) {
        FakeDos fake;
        testing_support::reset_run(fake);
        const arcwrite::ArchiveMember m = arcwrite::make_member("X", content, method, "Key");
        Bytes file = m.data;
        file.insert(file.begin(), 7, 0x55);  // the member's data start mid-buffer
        file.push_back(HEADER_MARK);
        fake.files["OWN.ARC"] = file;

        auto in = std::make_unique<ByteSource>();
        ASSERT_EQ(fake.open_file("OWN.ARC", 0, in->handle), 0);
        in->key = "KEY";  // as the run would hand it over: upper-cased
        for (int i = 0; i < 7; i++) next_archive_byte(*in);
        auto out = std::make_unique<OutputStage>();
        Handle h = -1;
        fake.files.erase("OUT");  // made afresh for each case
        ASSERT_EQ(fake.create_file("OUT", false, h), 0);
        output_target.output_handle = h;

        MemberHeader header;
        header.method = method;
        header.compressed_size = static_cast<uint32_t>(m.data.size());
        header.original_size = m.original_size;
        header.crc = m.crc;
        EXPECT_EQ(decode_member(header, *in, *out), DecodeResult::DECODED) << int(method);
        EXPECT_TRUE(fake.files["OUT"] == content) << int(method);
        EXPECT_EQ(next_archive_byte(*in), HEADER_MARK) << int(method) << ": left at the next header";

        EXPECT_EQ(run.key, nullptr);
        EXPECT_FALSE(run.password);
        EXPECT_EQ(byte_source.handle, 0) << "the program's byte source is not read";
        EXPECT_EQ(byte_source.read_pos, 0);
        EXPECT_EQ(byte_source.available, 0);
        EXPECT_EQ(output_stage.out_pos, 0) << "nor its output stage written";
        EXPECT_EQ(output_stage.running_crc, 0);
    }
}

}  // namespace
