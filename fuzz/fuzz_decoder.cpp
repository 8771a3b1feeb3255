// Fuzz target: one decoder alone on arbitrary member data.
//
// Byte 0 picks the method, of those the method table says the stub
// decodes; the rest of the input is the member's data, and an end marker
// follows it in the fake archive file. decode_member must print nothing, must end with the
// byte source consistent, and the next header read must find that end
// marker: a decoder that takes a byte too many or too few, or leaves the
// buffer state wrong, makes the walk lose the next member. Output goes to a
// printer that takes every byte and keeps none, so memory does not grow with
// the decoded size (one that takes nothing ends the run as a full disk).
//
// Each input is decoded twice: once with a size in the header of
// FIRST_DECODE_LIMIT, giving its decoded length N (or the limit, where it
// decodes to more), and once with an original size of N, N - 1 or N / 3 (by
// the input's length): exactly N bytes must give the same verdict, and a
// smaller size exactly that many bytes and the CRC failure. The limit keeps
// the target fast: an LZW code stands for up to 8,191 bytes, so a 16 KB
// input may decode to tens of megabytes, all of it through the CRC; a
// megabyte is still eight output blocks of the large sizes.
// Both start from cleared decoder tables: a damaged LZW member reads entries
// it never set, left by whatever was decoded before.
#include <cstdint>
#include <cstring>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "base/methods.h"
#include "base/run_state.h"
#include "decode/decoder_tables.h"
#include "decode/dispatch.h"
#include "driver/output_target.h"
#include "fuzz_check.h"
#include "support/fake_dos.h"

namespace {

constexpr uint32_t FIRST_DECODE_LIMIT = uint32_t{1} << 20;

struct Decoded {
    morva::DecodeResult result;
    size_t written;
};

Decoded decode(uint8_t method, const uint8_t* data, size_t size, uint32_t original_size) {
    testing_support::FakeDos fake;
    testing_support::reset_run(fake);
    std::memset(&morva::decoder_tables, 0, sizeof morva::decoder_tables);
    testing_support::Bytes archive(data, data + size);
    archive.push_back(morva::HEADER_MARK);
    archive.push_back(morva::METHOD_END);
    testing_support::load_archive(fake, archive);

    morva::MemberHeader& h = morva::member_header;
    h.method = method;
    std::strcpy(h.name, "FUZZ.BIN");
    h.compressed_size = static_cast<uint32_t>(size);
    h.original_size = original_size;
    morva::archive_cursor = static_cast<uint32_t>(size);  // the next header's offset
    morva::run.run_mode = morva::RunMode::PRINTER;
    morva::output_target.output_handle = morva::PRINTER_HANDLE;
    fake.printer_keeps = false;

    const morva::DecodeResult result = morva::decode_member(h, morva::byte_source, morva::output_stage);
    FUZZ_CHECK(fake.console.empty());
    FUZZ_CHECK(fake.printer_offered <= original_size);
    const morva::ByteSource& s = morva::byte_source;
    FUZZ_CHECK(s.key_cursor == morva::ByteSource::KEY_INACTIVE);
    // Only a squeezed member's tree may run past the end of the file.
    if (result == morva::DecodeResult::ARCHIVE_ENDED) {
        FUZZ_CHECK(method == morva::METHOD_SQUEEZED);
        return {result, fake.printer_offered};
    }
    FUZZ_CHECK(s.read_pos >= 0 && s.read_pos <= morva::INPUT_BUFFER_SIZE);
    FUZZ_CHECK(s.available >= -1 && s.available <= morva::INPUT_BUFFER_SIZE - s.read_pos);
    const int NEXT_HEADER_FOUND = 100;
    const int code = fake.run_guarded([]() -> int { return morva::read_member_header() ? 0 : NEXT_HEADER_FOUND; });
    FUZZ_CHECK(code == NEXT_HEADER_FOUND);
    return {result, fake.printer_offered};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
    if (input_size < 1) return 0;
    const uint8_t method = morva::DECODED_METHODS[input[0] % morva::DECODED_METHODS.size()];
    const uint8_t* data = input + 1;
    const size_t size = input_size - 1;
    const Decoded full = decode(method, data, size, FIRST_DECODE_LIMIT);
    const size_t n = full.written;
    const size_t bounds[3] = {n, n == 0 ? 0 : n - 1, n / 3};
    const size_t bound = bounds[size % 3];
    const Decoded cut = decode(method, data, size, static_cast<uint32_t>(bound));
    if (bound == n) {
        FUZZ_CHECK(cut.result == full.result && cut.written == n);
    } else {
        FUZZ_CHECK(cut.result == morva::DecodeResult::CRC_FAILED && cut.written == bound);
    }
    return 0;
}
