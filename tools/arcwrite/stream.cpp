// The stream stages shared by all encoders: capture, CRC-16, the
// run-length code, the password scrambling and the memory source.
#include "arcwrite/stream.h"

#include <algorithm>
#include <cstring>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"

namespace arcwrite {

namespace {

using morva::RUN_MARKER;

// Each entry is crc16_step run from zero over one byte value, so Crc16::update needs one table
// lookup per byte.
struct CrcTable {
    uint16_t entry[256];
    CrcTable() {
        for (unsigned i = 0; i < 256; i++) entry[i] = morva::crc16_step(0, static_cast<uint8_t>(i));
    }
};

const CrcTable CRC_TABLE;

}  // namespace

void CaptureSink::write(const uint8_t* data, size_t size) {
    count_ += size;
    if (!captured_) return;
    // count_ keeps growing after capture stops, so count() still gives the full size. Once
    // captured_ goes false it never turns back on: with a limit of 10, writes of 6 and then 6
    // bytes reach 12 and drop everything.
    if (count_ > limit_) {
        captured_ = false;
        Bytes().swap(bytes_);  // give the memory back at once
        return;
    }
    bytes_.insert(bytes_.end(), data, data + size);
}

void Crc16::update(const uint8_t* data, size_t size) {
    uint16_t crc = crc_;
    // The low byte of the CRC XOR the data byte picks the table entry; the high byte shifts down
    // into the low byte.
    for (size_t i = 0; i < size; i++) crc = static_cast<uint16_t>((crc >> 8) ^ CRC_TABLE.entry[(crc ^ data[i]) & 0xFF]);
    crc_ = crc;
}

void RleSink::write(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
        const uint8_t b = data[i];
        // The 255 cap keeps the count within one byte. For example, 300 equal bytes become the
        // byte, the marker and 255, then the byte, the marker and 45.
        if (b == run_byte_ && run_length_ < 255) {
            run_length_++;
            continue;
        }
        end_run();
        run_byte_ = b;
        run_length_ = 1;
    }
}

void RleSink::end_run() {
    if (run_byte_ < 0) return;
    const uint8_t b = static_cast<uint8_t>(run_byte_);
    if (b == RUN_MARKER) {
        // A literal marker, then the rest of its run as a repeat of it.
        emit(RUN_MARKER);
        emit(0);
        if (run_length_ >= 2) {
            emit(RUN_MARKER);
            emit(static_cast<uint8_t>(run_length_));
        }
    } else if (run_length_ >= 3) {
        emit(b);
        emit(RUN_MARKER);
        emit(static_cast<uint8_t>(run_length_));
    } else {
        for (unsigned k = 0; k < run_length_; k++) emit(b);
    }
    // The reset lets finish() call end_run again after the last run without emitting that run
    // twice.
    run_byte_ = -1;
    run_length_ = 0;
}

void RleSink::drain() {
    if (used_ == 0) return;
    next_.write(out_.data(), used_);
    used_ = 0;
}

void RleSink::finish() {
    end_run();
    drain();
    next_.finish();
}

ScrambleSink::ScrambleSink(const std::string& password, ByteSink& next) : key_(upcase(password)), next_(next) {}

void ScrambleSink::write(const uint8_t* data, size_t size) {
    if (key_.empty()) {
        next_.write(data, size);
        return;
    }
    while (size > 0) {
        // The key cursor carries over from one write to the next, so splitting the input into
        // different blocks does not change the output.
        const size_t n = std::min(size, buffer_.size());
        for (size_t i = 0; i < n; i++) {
            buffer_[i] = data[i] ^ static_cast<uint8_t>(key_[cursor_]);
            if (++cursor_ == key_.size()) cursor_ = 0;
        }
        next_.write(buffer_.data(), n);
        data += n;
        size -= n;
    }
}

size_t MemorySource::next(const uint8_t*& data) {
    const size_t left = data_.size() - pos_;
    // When no bytes are left, n is 0, and that ends copy_source's loop.
    const size_t n = block_ == 0 ? left : std::min(left, block_);
    data = data_.data() + pos_;
    pos_ += n;
    return n;
}

void copy_source(BlockSource& in, ByteSink& out) {
    const uint8_t* block = nullptr;
    while (size_t n = in.next(block)) out.write(block, n);
}

}  // namespace arcwrite
