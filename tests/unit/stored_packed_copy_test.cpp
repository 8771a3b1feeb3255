// The stored and packed copies (decode/copy.cpp) on members that span input
// buffers, with markers and repeat counts on every kind of boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/run_state.h"
#include "decode/dispatch.h"
#include "decode/output_stage.h"
#include "driver/member.h"
#include "driver/output_target.h"
#include "support/fake_dos.h"

using namespace morva;
using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

// Data rich in 0x90 bytes and runs, so that the packed form has markers
// and counts at many offsets, including the input and output buffer edges.
Bytes awkward_data(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b;
    while (b.size() < n) {
        uint8_t v = random() % 3 == 0 ? 0x90 : static_cast<uint8_t>(random());
        size_t run = random() % 4 == 0 ? random() % 600 : 1;
        b.insert(b.end(), std::min(run, n - b.size()), v);
    }
    return b;
}

TEST(Dispatch, StoredAndPackedCopiesAcrossBuffers) {
    FakeDos fake;
    // Past two output blocks and three input buffers: once the input
    // buffer is used up, stored data are read straight into the output
    // block.
    const size_t length = std::max<size_t>(2 * OUTPUT_CAPACITY, 3 * INPUT_BUFFER_SIZE) + 1000;
    const size_t input_edge = static_cast<size_t>(INPUT_BUFFER_SIZE) - 1;  // data start at the buffer's last byte
    for (uint8_t method : {morva::METHOD_STORED, morva::METHOD_PACKED})
        for (size_t lead : {size_t{0}, size_t{1}, size_t{5000}, input_edge})
            for (const std::string password : {"", "Key"}) {
                Bytes content = awkward_data(length, static_cast<unsigned>(lead + method));
                arcwrite::ArchiveMember m = arcwrite::make_member("X", content, method, password);
                Bytes file(lead, 0x55);  // member data start mid-buffer
                file.insert(file.end(), m.data.begin(), m.data.end());
                file.push_back(morva::HEADER_MARK);
                testing_support::reset_run(fake);
                testing_support::load_archive(fake, file);
                testing_support::use_password(password);
                for (size_t i = 0; i < lead; i++) next_archive_byte(byte_source);
                member_header.method = method;
                member_header.compressed_size = static_cast<uint32_t>(m.data.size());
                member_header.original_size = m.original_size;
                member_header.crc = m.crc;
                Handle h = 0;
                fake.files.erase("OUT");  // made afresh for each case
                ASSERT_EQ(fake.create_file("OUT", false, h), 0);
                output_target.output_handle = h;
                EXPECT_TRUE(decode_and_report());
                EXPECT_EQ(fake.files["OUT"], content) << int(method) << " " << lead << " " << password;
                EXPECT_EQ(run.exit_status, 0);
                EXPECT_EQ(next_archive_byte(byte_source), morva::HEADER_MARK) << "the copy takes exactly the member's bytes";
            }
}

}  // namespace
