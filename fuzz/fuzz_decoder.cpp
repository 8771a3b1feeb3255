// Fuzz target: one decoder alone on arbitrary member data.
//
// Built once per method (FUZZ_METHOD: 3 packed, 4 squeezed, 8 crunched,
// 9 squashed). The input is the member's data; an end marker follows it in
// the fake archive file. After decode_member the byte source must still be
// consistent and the next header read must find that end marker: a decoder
// that takes a byte too many or too few, or leaves the buffer state wrong,
// makes the walk lose the next member. Output goes to a printer that takes
// nothing, so memory does not grow with the decoded size.
#include <cstdint>
#include <cstring>

#include "archive/byte_source.h"
#include "archive/walk.h"
#include "decode/dispatch.h"
#include "decode/output_target.h"
#include "driver/run_state.h"
#include "fuzz_check.h"
#include "support/fake_dos.h"

#ifndef FUZZ_METHOD
#error "FUZZ_METHOD selects the decoder"
#endif

namespace {

// Set once decode_member has returned; a run that ends after that ended in
// the header read, which must not fail.
volatile bool decoded = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    testing_support::FakeDos fake;
    testing_support::reset_run(fake);
    testing_support::Bytes archive(data, data + size);
    archive.push_back(morva::HEADER_MARK);
    archive.push_back(0);
    testing_support::load_archive(fake, archive);

    morva::MemberHeader& h = morva::member_header;
    h.method = FUZZ_METHOD;
    std::strcpy(h.name, "FUZZ.BIN");
    h.compressed_size = static_cast<uint32_t>(size);
    morva::archive_cursor = static_cast<uint32_t>(size);  // the next header's offset
    morva::run.run_mode = morva::RunMode::PRINTER;
    morva::output_target.output_handle = morva::PRINTER_HANDLE;
    fake.printer_accepts = 0;

    decoded = false;
    const int NEXT_HEADER_FOUND = 100;
    int code = fake.run_guarded([&]() -> int {
        morva::decode_member();
        decoded = true;
        const morva::ByteSource& s = morva::byte_source;
        FUZZ_CHECK(s.read_pos >= 0 && s.read_pos <= morva::INPUT_BUFFER_SIZE);
        FUZZ_CHECK(s.available >= -1 && s.available <= morva::INPUT_BUFFER_SIZE - s.read_pos);
        FUZZ_CHECK(s.key_cursor == morva::ByteSource::KEY_INACTIVE);
        return morva::read_member_header() == 0 ? NEXT_HEADER_FOUND : 0;
    });
    // The archive error is allowed only from inside the decoder: a squeezed
    // member's tree may run past the end of the file.
    FUZZ_CHECK(code == NEXT_HEADER_FOUND || (code == 5 && !decoded && FUZZ_METHOD == 4));
    return 0;
}
