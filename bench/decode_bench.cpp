// Micro-benchmarks of the stub's inner loops, in process: the CRC-16 over
// a flushed block by each path, and decode_member for each method morva-make writes over 1 MiB of text-like
// data held in memory, its output discarded. Throughput is of decoded bytes.
//
//   cmake -S . -B build-bench -DMORVA_BENCH=ON && cmake --build build-bench
//   build-bench/bench/decode_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/member_header.h"
#include "arcwrite/arc_writer.h"
#include "base/methods.h"
#include "base/run_state.h"
#include "decode/crc16.h"
#include "decode/dispatch.h"
#include "decode/output_stage.h"
#include "driver/output_target.h"
#include "driver/startup.h"
#include "platform/dos.h"

namespace {

using arcwrite::Bytes;

// The archive the decoders read: from memory.
struct MemoryArchive {
    const Bytes* bytes = nullptr;
    size_t position = 0;
};
MemoryArchive archive;

}  // namespace

// The host of this program: the decoders read the archive and write their
// blocks through it; here the archive is read from memory and every block
// written is dropped.
namespace morva {

Dos dos;

long Dos::read_file(Handle, void* buffer, size_t count) {
    size_t n = std::min(count, archive.bytes->size() - archive.position);
    std::memcpy(buffer, archive.bytes->data() + archive.position, n);
    archive.position += n;
    return static_cast<long>(n);
}
long Dos::write_file(Handle, const void*, size_t count) { return static_cast<long>(count); }
void Dos::start(int&, char**&) {}
int Dos::get_version() { return 3; }
char Dos::get_switch_char() { return '-'; }
char Dos::path_separator() { return '/'; }
int Dos::open_file(const char*, uint8_t, Handle& h) { return h = 3, 0; }
int Dos::create_file(const char*, bool, Handle& h) { return h = 5, 0; }
int Dos::put_in_place(Handle) { return 0; }
void Dos::discard_file(Handle) {}
int Dos::close_file(Handle) { return 0; }
int Dos::make_directory(const char*) { return 0; }
void Dos::set_executable(Handle) {}
int Dos::seek_file(Handle, int32_t, SeekMethod, uint32_t&) { return 1; }
int Dos::get_attributes(const char*, uint16_t&) { return 2; }
int Dos::find_first(const char*, FoundEntry&) { return 2; }
int Dos::set_file_time(Handle, uint16_t, uint16_t) { return 0; }
bool Dos::begin_member_text(const uint8_t*, size_t) { return false; }
void Dos::display_char(uint8_t) {}
long Dos::display_text(const uint8_t*, size_t count) { return static_cast<long>(count); }
long Dos::write_screen_text(Handle, const void*, size_t count) { return static_cast<long>(count); }
void Dos::screen_size(uint16_t& rows, uint16_t& columns) { rows = columns = 0; }
void Dos::printer_char(uint8_t) {}
bool Dos::printer_present() { return true; }
bool Dos::finish_printing() { return true; }
C1Controls Dos::console_c1_controls() { return C1Controls::NONE; }
int Dos::read_key() { return -1; }
int Dos::get_device_info(Handle, uint16_t&) { return 1; }
int Dos::set_device_info(Handle, uint16_t) { return 1; }
void Dos::install_break_handler(void (*)()) {}
bool Dos::is_reserved_name(const char*) { return false; }
const char* Dos::get_env(const char*) { return nullptr; }
bool Dos::find_running_program(char*, size_t) { return false; }
uint16_t Dos::lowest_system_segment() { return 0; }
uint8_t Dos::peek(uint16_t, uint16_t) { return 0; }
void Dos::terminate(int) { std::abort(); }

}  // namespace morva

namespace {

// Words from a small vocabulary with Zipf-like frequencies, lines and some
// runs: compresses about as real text does.
Bytes text_like(size_t n) {
    std::mt19937 random(1);
    const char* words[] = {"the", "archive", "member", "of", "and", "header", "to", "decoder", "a", "buffer",
                           "is", "code", "table", "in", "string", "output", "with", "file", "for", "byte"};
    Bytes out;
    while (out.size() < n) {
        size_t k = random() % 20;
        k = k * k / 20;
        for (const char* c = words[k]; *c; c++) out.push_back(static_cast<uint8_t>(*c));
        out.push_back(random() % 12 == 0 ? '\n' : ' ');
        if (random() % 200 == 0) out.insert(out.end(), 40, '-');
    }
    out.resize(n);
    return out;
}

// The CRC over one flushed block: arg 0 the table path, 1 the carry-less
// multiply (skipped where the processor lacks it), 2 the choice the stub makes.
void BM_Crc16(benchmark::State& state) {
    Bytes block(morva::OUTPUT_CAPACITY, 0x5A);
    uint16_t (*crc16)(uint16_t, const uint8_t*, size_t) = morva::crc16_update;
    if (state.range(0) == 0) crc16 = morva::crc16_update_table;
#if defined(__x86_64__)
    if (state.range(0) == 1) crc16 = morva::crc16_update_clmul;
#endif
    if (state.range(0) == 1 && !morva::crc16_clmul_available()) {
        state.SkipWithError("no carry-less multiply here");
        return;
    }
    uint16_t crc = 0;
    for (auto _ : state) {
        crc = crc16(crc, block.data(), block.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_Crc16)->ArgName("path")->Arg(0)->Arg(1)->Arg(2);

void BM_DecodeMember(benchmark::State& state) {
    const uint8_t method = static_cast<uint8_t>(state.range(0));
    static const Bytes content = text_like(1 << 20);
    const arcwrite::ArchiveMember member = arcwrite::make_member("BENCH.TXT", content, method);
    archive.bytes = &member.data;
    morva::MemberHeader header;
    header.method = method;
    header.compressed_size = static_cast<uint32_t>(member.data.size());
    header.original_size = member.original_size;
    header.crc = member.crc;
    for (auto _ : state) {
        morva::reset_run_state();
        morva::run.test = true;
        morva::output_target.output_handle = 5;
        archive.position = 0;
        const morva::DecodeResult result = morva::decode_member(header, morva::byte_source, morva::output_stage);
        if (result != morva::DecodeResult::DECODED) state.SkipWithError("the member failed its CRC check");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
    state.SetLabel(std::to_string(member.data.size() * 100 / content.size()) + "% of the original");
}
BENCHMARK(BM_DecodeMember)
    ->ArgName("method")
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (uint8_t method : morva::MAKER_METHODS) b->Arg(method);
    })
    ->Unit(benchmark::kMillisecond);

}  // namespace
