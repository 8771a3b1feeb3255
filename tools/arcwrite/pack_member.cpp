// Packing one member from a stream. The smallest-of-all choice reads the
// input once through every encoder at the same time, into sinks that only
// count (squeeze's size follows from its byte counts, stored and packed
// sizes from the lengths), then writes the winner: from the kept trial
// result or the kept input when they are small, otherwise by reading the
// input again. A second reading is checked against the first by its
// length and CRC, so a file that changes meanwhile is reported, never
// stored with a wrong CRC.
#include "arcwrite/pack_member.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "arcwrite/lzw_encode.h"
#include "arcwrite/squeeze_encode.h"

namespace arcwrite {

namespace {

// Passes a source's blocks through while counting, checksumming and
// reporting them, and refuses an input that passes SIZE_LIMIT.
class MeteredSource : public BlockSource {
public:
    MeteredSource(BlockSource& in, const PackOptions& options) : in_(in), options_(options) {}

    size_t next(const uint8_t*& data) override {
        const size_t n = in_.next(data);
        length_ += n;
        if (length_ > SIZE_LIMIT) throw TooLarge("the input is larger than 4 GiB - 1 bytes");
        crc_.update(data, n);
        if (n != 0 && options_.progress) options_.progress(n);
        return n;
    }
    // Starts a new pass: a later pass must give the same bytes as the first.
    void rewind() override {
        in_.rewind();
        passes_++;
        length_ = 0;
        crc_ = Crc16();
    }
    uint64_t length() const { return length_; }
    uint16_t crc() const { return crc_.value(); }
    unsigned passes() const { return passes_; }

private:
    BlockSource& in_;
    const PackOptions& options_;
    uint64_t length_ = 0;
    Crc16 crc_;
    unsigned passes_ = 1;
};

// Counts the member data on its way to the caller's sink and refuses data
// that pass SIZE_LIMIT. Does not finish the caller's sink.
class DataSink : public ByteSink {
public:
    explicit DataSink(ByteSink& out) : out_(out) {}
    void write(const uint8_t* data, size_t size) override {
        count_ += size;
        if (count_ > SIZE_LIMIT) throw TooLarge("the member data would be larger than 4 GiB - 1 bytes");
        out_.write(data, size);
    }
    uint64_t count() const { return count_; }

private:
    ByteSink& out_;
    uint64_t count_ = 0;
};

// Encodes all of 'in' by 'method' into 'out' and finishes it; a squeeze
// code made in an earlier pass saves squeeze its counting pass.
void encode_from(uint8_t method, BlockSource& in, ByteSink& out, const SqueezeCode* code) {
    if (method == METHOD_SQUEEZED && code != nullptr) {
        SqueezeEncoder encoder(*code, out);
        RleSink rle(encoder);
        copy_source(in, rle);
        rle.finish();
        return;
    }
    encode_stream(method, in, out);
}

uint64_t count_sum(const SqueezeCounts& counts) {
    uint64_t sum = 0;
    for (uint64_t c : counts) sum += c;
    return sum;
}

}  // namespace

unsigned pack_passes(uint8_t method, uint64_t size, size_t keep_limit) {
    if (method != 0 && method != METHOD_SQUEEZED) return 1;
    return size <= keep_limit ? 1 : 2;
}

PackResult pack_member(BlockSource& in, const PackOptions& options, ByteSink& out) {
    PackResult result;
    MeteredSource source(in, options);
    DataSink data(out);
    ScrambleSink scrambled(options.password, data);
    const uint8_t method = options.method;

    if (method != 0 && method != METHOD_SQUEEZED) {
        encode_stream(method, source, scrambled);
        result.method = method;
    } else {
        // First pass: the trial encodings, and the input kept when small.
        CaptureSink raw(options.keep_limit);
        SqueezeCounter counter;
        CaptureSink crunched(options.keep_limit), squashed(options.keep_limit);
        std::optional<LzwEncoder> lzw12, lzw13;
        std::vector<ByteSink*> after_rle{&counter};
        std::vector<ByteSink*> plain{&raw};
        if (method == 0) {
            crunched.put(CRUNCH_WIDTH_BYTE);
            lzw12.emplace(12, crunched);
            lzw13.emplace(13, squashed);
            after_rle.push_back(&*lzw12);
            plain.push_back(&*lzw13);
        }
        TeeSink rle_out(after_rle);
        RleSink rle(rle_out);
        plain.push_back(&rle);
        TeeSink first(plain);
        copy_source(source, first);
        first.finish();
        const uint64_t length = source.length();
        const uint16_t crc = source.crc();

        const SqueezeCode code(counter.counts());
        result.trial_size[METHOD_SQUEEZED] = code.data_size(counter.counts());
        result.method = METHOD_SQUEEZED;
        if (method == 0) {
            bool tried[morva::METHOD_ID_LIMIT] = {};
            auto trial = [&](uint8_t m, uint64_t size) {
                result.trial_size[m] = size;
                tried[m] = true;
            };
            trial(METHOD_STORED, length);
            trial(METHOD_PACKED, count_sum(counter.counts()));
            trial(METHOD_SQUEEZED, result.trial_size[METHOD_SQUEEZED]);
            trial(METHOD_CRUNCHED, crunched.count());
            trial(METHOD_SQUASHED, squashed.count());
            // A method added to the table needs its trial above: without
            // one it would win with a size of 0.
            for (uint8_t m : BEST_METHODS)
                if (!tried[m]) throw std::logic_error("no trial encoding for method " + std::to_string(m));
            result.method = BEST_METHODS[0];
            for (uint8_t m : BEST_METHODS)
                if (result.trial_size[m] < result.trial_size[result.method]) result.method = m;
        }

        // Then the winner, from what was kept or from a second reading.
        const CaptureSink* kept = result.method == METHOD_CRUNCHED   ? &crunched
                                  : result.method == METHOD_SQUASHED ? &squashed
                                                                     : nullptr;
        if (method == 0 && kept != nullptr && kept->captured()) {
            scrambled.write_bytes(kept->bytes());
        } else if (raw.captured()) {
            MemorySource again(raw.bytes());
            encode_from(result.method, again, scrambled, &code);
        } else {
            source.rewind();
            encode_from(result.method, source, scrambled, &code);
            if (source.length() != length || source.crc() != crc)
                throw InputChanged("the input changed while it was being read");
        }
    }
    result.crc = source.crc();
    result.original_size = static_cast<uint32_t>(source.length());
    result.data_size = static_cast<uint32_t>(data.count());
    result.passes = source.passes();
    return result;
}

}  // namespace arcwrite
