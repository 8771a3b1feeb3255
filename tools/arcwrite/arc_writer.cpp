// Archive writing: headers, stored and packed members, the password
// scrambling, the end marker and the comment trailer, and the method
// table that maps a method to its stream encoder.
#include "arcwrite/arc_writer.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "arcwrite/lzw_encode.h"
#include "arcwrite/squeeze_encode.h"
#include "base/le.h"

namespace arcwrite {

// Callers such as make_member pass the content before encoding, so the CRC checks the decoded
// bytes and not the stored ones.
uint16_t crc16(const Bytes& data) {
    Crc16 crc;
    crc.update(data.data(), data.size());
    return crc.value();
}

// Whole-buffer form of the packed method: the bytes pass through an RleSink into a VectorSink over
// 'out', and finish() ends the stream before 'out' is returned. The reserve only sizes the buffer
// ahead; it sets no limit.
Bytes rle_encode(const Bytes& data) {
    Bytes out;
    out.reserve(data.size() + data.size() / 64 + 4);
    VectorSink sink(out);
    RleSink rle(sink);
    rle.write_bytes(data);
    rle.finish();
    return out;
}

namespace {

// Stored member data: the bytes as they are.
class StoredEncoder : public ByteSink {
public:
    explicit StoredEncoder(ByteSink& next) : next_(next) {}
    void write(const uint8_t* data, size_t size) override { next_.write(data, size); }
    void finish() override { next_.finish(); }

private:
    ByteSink& next_;
};

}  // namespace

// Both stored methods share the pass-through encoder. The squeezed method has no case here and
// throws; encode_stream sends it to encode_squeezed instead. Any other method, such as METHOD_END,
// also throws.
std::unique_ptr<ByteSink> make_encoder(uint8_t method, ByteSink& out) {
    switch (method) {
    case METHOD_STORED_OLD:
    case METHOD_STORED:
        return std::make_unique<StoredEncoder>(out);
    case METHOD_PACKED:
        return std::make_unique<RleSink>(out);
    case METHOD_CRUNCHED:
        return std::make_unique<CrunchEncoder>(out);
    case METHOD_SQUASHED:
        return std::make_unique<LzwEncoder>(13, out);
    default:
        throw std::invalid_argument("no stream encoder for method " + std::to_string(method));
    }
}

// Squeezed data is encoded straight from the source. Every other method copies the source through
// its encoder, then calls finish() so the encoder ends the stream.
void encode_stream(uint8_t method, BlockSource& in, ByteSink& out) {
    if (method == METHOD_SQUEEZED) {
        encode_squeezed(in, out);
        return;
    }
    std::unique_ptr<ByteSink> encoder = make_encoder(method, out);
    copy_source(in, *encoder);
    encoder->finish();
}

Bytes encode_stored(const Bytes& data) { return data; }
Bytes encode_packed(const Bytes& data) { return rle_encode(data); }

// Buffer counterpart of encode_stream: each method maps to its whole-buffer encoder, and an
// unknown method throws.
Bytes encode_member(uint8_t method, const Bytes& data) {
    switch (method) {
    case METHOD_STORED_OLD:
    case METHOD_STORED:
        return encode_stored(data);
    case METHOD_PACKED:
        return encode_packed(data);
    case METHOD_SQUEEZED:
        return encode_squeezed(data);
    case METHOD_CRUNCHED:
        return encode_crunched(data);
    case METHOD_SQUASHED:
        return encode_squashed(data);
    default:
        throw std::invalid_argument("no encoder for method " + std::to_string(method));
    }
}

// Only ASCII a to z change, so code page 437 letters above 127 stay as they are.
std::string upcase(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// An empty password leaves the data as it is. Otherwise the bytes go through a ScrambleSink into a
// new buffer, which is swapped in.
void scramble(Bytes& data, const std::string& password) {
    if (password.empty()) return;
    Bytes out;
    out.reserve(data.size());
    VectorSink sink(out);
    ScrambleSink scrambler(password, sink);
    scrambler.write_bytes(data);
    data.swap(out);
}

// The old stored method gets the shorter body with no original-size field. Because the vector
// starts zeroed, a name shorter than the field is padded with zero bytes. size_override writes
// compressed_size in place of the real data length.
Bytes header_bytes(const ArchiveMember& m) {
    using namespace morva;
    const bool old = m.method == METHOD_STORED_OLD;
    Bytes out(2 + (old ? OLD_HEADER_BODY_SIZE : HEADER_BODY_SIZE), 0);
    out[0] = HEADER_MARK;
    out[1] = m.method;
    uint8_t* body = out.data() + 2;
    if (m.name.size() > NAME_FIELD_SIZE) throw std::invalid_argument("name field holds 13 bytes: " + m.name);
    std::copy(m.name.begin(), m.name.end(), body + BODY_NAME_AT);
    store_le32(body + BODY_COMPRESSED_SIZE_AT, m.size_override ? m.compressed_size : static_cast<uint32_t>(m.data.size()));
    store_le16(body + BODY_DATE_AT, m.date);
    store_le16(body + BODY_TIME_AT, m.time);
    store_le16(body + BODY_CRC_AT, m.crc);
    if (!old) store_le32(body + BODY_ORIGINAL_SIZE_AT, m.original_size);
    return out;
}

Bytes member_bytes(const ArchiveMember& m) {
    Bytes out = header_bytes(m);
    out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

// The order matters here: the content is encoded first and the encoded bytes are scrambled, while
// the CRC and original size come from the plain content.
ArchiveMember make_member(const std::string& name, const Bytes& content, uint8_t method,
                       const std::string& password, uint16_t date, uint16_t time) {
    ArchiveMember m;
    m.name = name;
    m.method = method;
    m.data = encode_member(method, content);
    scramble(m.data, password);
    m.date = date;
    m.time = time;
    m.crc = crc16(content);
    m.original_size = static_cast<uint32_t>(content.size());
    return m;
}

// Two bytes: the header mark, then METHOD_END.
Bytes end_marker() { return Bytes{morva::HEADER_MARK, METHOD_END}; }

// The trailer is spaces, with the comment at its start and a NUL at COMMENT_RECORD_NUL_AT. The
// signature and a 32-bit pointer follow at TRAILER_BLOCK_SIZE. For example, with a 40000-byte stub
// and a 500-byte archive, record_offset is 40500, so the pointer stores 500 plus
// COMMENT_POINTER_BIAS.
Bytes comment_trailer(const std::string& comment, uint64_t record_offset, uint32_t archive_start) {
    using namespace morva;
    if (comment.size() > COMMENT_MAX_LENGTH) throw std::invalid_argument("comment over 32 bytes");
    Bytes out(TRAILER_SIZE, ' ');
    std::copy(comment.begin(), comment.end(), out.begin());
    out[COMMENT_RECORD_NUL_AT] = 0;
    std::copy(TRAILER_SIGNATURE, TRAILER_SIGNATURE + 4, out.begin() + TRAILER_BLOCK_SIZE);
    store_le32(out.data() + TRAILER_BLOCK_SIZE + 4,
               static_cast<uint32_t>(record_offset - archive_start + COMMENT_POINTER_BIAS));
    return out;
}

// Members are written in the given order, followed by the end marker. An empty list yields only
// the end marker.
Bytes archive_bytes(const std::vector<ArchiveMember>& members) {
    Bytes out;
    for (const ArchiveMember& m : members) {
        Bytes b = member_bytes(m);
        out.insert(out.end(), b.begin(), b.end());
    }
    Bytes end = end_marker();
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// The trailer is added only for a non-empty comment. The record offset is the file length so far,
// which is where the trailer begins.
Bytes combined_file(const Bytes& stub, const std::vector<ArchiveMember>& members, const std::string& comment) {
    Bytes out = stub;
    Bytes archive = archive_bytes(members);
    out.insert(out.end(), archive.begin(), archive.end());
    if (!comment.empty()) {
        Bytes trailer = comment_trailer(comment, out.size(), static_cast<uint32_t>(stub.size()));
        out.insert(out.end(), trailer.begin(), trailer.end());
    }
    return out;
}

// The year since 1980 goes in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0 to 4.
// The time holds the hour in bits 11 to 15, the minute in bits 5 to 10 and seconds divided by two.
// For 1991-03-15 13:45:30 this gives date 5743 and time 28079. A leap second of 60 is stored as
// 59, which becomes 29. The function returns false when it clamps the value.
bool dos_date_time(int64_t posix_time, uint16_t& date, uint16_t& time) {
    std::time_t t = static_cast<std::time_t>(posix_time);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        // Out of the C library's range altogether: clamp by the sign.
        local = std::tm{};
        local.tm_year = posix_time < 0 ? -1 : 300;
    }
    const int year = local.tm_year - 80;
    if (year < 0) {
        date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        time = 0;
        return false;
    }
    if (year > 127) {
        date = static_cast<uint16_t>(127 << 9 | 12 << 5 | 31);  // 2107-12-31 23:59:58
        time = static_cast<uint16_t>(23 << 11 | 59 << 5 | 29);
        return false;
    }
    date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | std::min(local.tm_sec, 59) / 2);
    return true;
}

// Throws if the file cannot be opened. An empty file gives empty bytes.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates any existing file. It throws if the open or the write has failed.
void write_file(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace arcwrite
