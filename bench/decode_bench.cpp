// Micro-benchmarks of the stub's inner loops, in process: the CRC-16 over
// a flushed block by each path, and decode_member for each method morva-make writes over 1 MiB of text-like
// data held in memory, its output discarded. Throughput is of decoded bytes.
//
//   cmake -S . -B build-bench -DMORVA_BENCH=ON && cmake --build build-bench
//   build-bench/bench/decode_bench
#include <benchmark/benchmark.h>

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

// The decoders read the archive and write their blocks through the
// platform: here the archive is read from memory and every block written
// is dropped.
class MemoryDos final : public morva::Dos {
public:
    const Bytes* archive = nullptr;
    size_t position = 0;

    long read_file(morva::Handle, void* buffer, size_t count) override {
        size_t n = std::min(count, archive->size() - position);
        std::memcpy(buffer, archive->data() + position, n);
        position += n;
        return static_cast<long>(n);
    }
    long write_file(morva::Handle, const void*, size_t count) override { return static_cast<long>(count); }
    int get_version() override { return 3; }
    char get_switch_char() override { return '-'; }
    int open_file(const char*, uint8_t, morva::Handle& h) override { return h = 3, 0; }
    int create_file(const char*, morva::Handle& h) override { return h = 5, 0; }
    int close_file(morva::Handle) override { return 0; }
    int delete_file(const char*) override { return 0; }
    int make_directory(const char*) override { return 0; }
    void set_executable(morva::Handle) override {}
    int seek_file(morva::Handle, int32_t, morva::SeekMethod, uint32_t&) override { return 1; }
    int get_attributes(const char*, uint16_t&) override { return 2; }
    int find_first(const char*, morva::FoundEntry&) override { return 2; }
    int set_file_time(morva::Handle, uint16_t, uint16_t) override { return 0; }
    void display_char(uint8_t) override {}
    long write_screen_text(morva::Handle, const void*, size_t count) override { return static_cast<long>(count); }
    void screen_size(uint16_t& rows, uint16_t& columns) override { rows = columns = 0; }
    void printer_char(uint8_t) override {}
    bool printer_present() override { return true; }
    bool console_takes_c1() override { return false; }
    int read_key() override { return -1; }
    int get_device_info(morva::Handle, uint16_t&) override { return 1; }
    int set_device_info(morva::Handle, uint16_t) override { return 1; }
    void install_break_handler(void (*)()) override {}
    bool is_reserved_name(const char*) override { return false; }
    const char* get_env(const char*) override { return nullptr; }
    bool find_running_program(char*, size_t) override { return false; }
    uint16_t lowest_system_segment() override { return 0; }
    uint8_t peek(uint16_t, uint16_t) override { return 0; }
    [[noreturn]] void terminate(int) override { std::abort(); }
};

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
    MemoryDos memory;
    memory.archive = &member.data;
    morva::dos = &memory;
    morva::MemberHeader header;
    header.method = method;
    header.compressed_size = static_cast<uint32_t>(member.data.size());
    header.original_size = member.original_size;
    header.crc = member.crc;
    for (auto _ : state) {
        morva::reset_run_state();
        morva::run.test = true;
        morva::output_target.output_handle = 5;
        memory.position = 0;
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
