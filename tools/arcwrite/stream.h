// Streams for the encoders: byte sinks that encoding stages push their
// output into, and rewindable block sources they read from. A member is
// encoded by a chain of sinks (run-length code, LZW or Huffman, password,
// file), so any input streams through in fixed-size blocks and no stage
// ever holds a whole member. The whole-buffer encoders in arc_writer.h are
// thin wrappers around the same chains.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace arcwrite {

using Bytes = std::vector<uint8_t>;

// An input gave other bytes on a second pass than on the first (a file
// that changed while it was being packed).
struct InputChanged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const uint8_t* data, size_t size) = 0;
    // Ends the stream: an encoding stage writes out what it still holds and
    // finishes the stage after it. Called once, after the last write.
    virtual void finish() {}
    void write_bytes(const Bytes& bytes) { write(bytes.data(), bytes.size()); }
    void put(uint8_t byte) { write(&byte, 1); }
};

// Appends to a vector.
class VectorSink : public ByteSink {
public:
    explicit VectorSink(Bytes& out) : out_(out) {}
    void write(const uint8_t* data, size_t size) override { out_.insert(out_.end(), data, data + size); }

private:
    Bytes& out_;
};

// Keeps what it is given while that stays within 'limit' bytes; past the
// limit it lets the bytes go and only counts them. Lets a trial encoding
// be kept when it is small and be redone when it is not.
class CaptureSink : public ByteSink {
public:
    explicit CaptureSink(size_t limit) : limit_(limit) {}
    void write(const uint8_t* data, size_t size) override;
    uint64_t count() const { return count_; }
    bool captured() const { return captured_; }
    const Bytes& bytes() const { return bytes_; }

private:
    size_t limit_;
    uint64_t count_ = 0;
    bool captured_ = true;
    Bytes bytes_;
};

// Passes everything on to several sinks.
class TeeSink : public ByteSink {
public:
    explicit TeeSink(std::vector<ByteSink*> sinks) : sinks_(std::move(sinks)) {}
    void write(const uint8_t* data, size_t size) override {
        for (ByteSink* s : sinks_) s->write(data, size);
    }
    void finish() override {
        for (ByteSink* s : sinks_) s->finish();
    }

private:
    std::vector<ByteSink*> sinks_;
};

// CRC-16/ARC (base/arc_format.h), a table byte by byte.
class Crc16 {
public:
    void update(const uint8_t* data, size_t size);
    uint16_t value() const { return crc_; }

private:
    uint16_t crc_ = 0;
};

// The run-length code: a byte repeated n times (3 <= n <= 255) becomes the
// byte, the run marker and n; a literal marker becomes the marker and 0,
// and more of them follow as a repeat of it. Runs longer than 255 are cut into pieces of
// 255 from their start, wherever the input's blocks happen to end.
class RleSink : public ByteSink {
public:
    explicit RleSink(ByteSink& next) : next_(next) {}
    void write(const uint8_t* data, size_t size) override;
    void finish() override;

private:
    void end_run();
    void emit(uint8_t byte) {
        out_[used_++] = byte;
        if (used_ == out_.size()) drain();
    }
    void drain();

    ByteSink& next_;
    int run_byte_ = -1;  // -1: no run open
    unsigned run_length_ = 0;
    std::array<uint8_t, 16384> out_;
    size_t used_ = 0;
};

// The password scrambling: each byte XORed with the upper-cased password
// repeated, the key running on from write to write. An empty password
// changes nothing.
class ScrambleSink : public ByteSink {
public:
    ScrambleSink(const std::string& password, ByteSink& next);
    void write(const uint8_t* data, size_t size) override;
    void finish() override { next_.finish(); }

private:
    std::string key_;
    size_t cursor_ = 0;
    ByteSink& next_;
    std::array<uint8_t, 16384> buffer_;
};

// Input that can be read more than once, a block at a time.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Points 'data' at the next block and returns its length; 0 at the end.
    // The block stays valid until the next call.
    virtual size_t next(const uint8_t*& data) = 0;
    // Starts again at the first byte.
    virtual void rewind() = 0;
};

// A vector in memory, handed out in blocks of 'block' bytes (all at once
// when 0); the tests cut it into odd pieces with it.
class MemorySource : public BlockSource {
public:
    explicit MemorySource(const Bytes& data, size_t block = 0) : data_(data), block_(block) {}
    size_t next(const uint8_t*& data) override;
    void rewind() override { pos_ = 0; }

private:
    const Bytes& data_;
    size_t block_;
    size_t pos_ = 0;
};

// Pushes a whole source through a sink (without finishing it).
void copy_source(BlockSource& in, ByteSink& out);

}  // namespace arcwrite
