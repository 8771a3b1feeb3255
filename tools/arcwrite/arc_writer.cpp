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

namespace arcwrite {

namespace {

constexpr uint8_t MARK = 0x1A;
constexpr uint8_t SIGNATURE[4] = {'Q', 'Z', 0xAA, 0x55};

void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

uint16_t crc16(const Bytes& data) {
    Crc16 crc;
    crc.update(data.data(), data.size());
    return crc.value();
}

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

std::string upcase(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void scramble(Bytes& data, const std::string& password) {
    if (password.empty()) return;
    Bytes out;
    out.reserve(data.size());
    VectorSink sink(out);
    ScrambleSink scrambler(password, sink);
    scrambler.write_bytes(data);
    data.swap(out);
}

Bytes header_bytes(const MemberSpec& m) {
    Bytes out;
    out.push_back(MARK);
    out.push_back(m.method);
    if (m.name.size() > 13) throw std::invalid_argument("name field holds 13 bytes: " + m.name);
    for (size_t i = 0; i < 13; i++) out.push_back(i < m.name.size() ? static_cast<uint8_t>(m.name[i]) : 0);
    put32(out, m.size_override ? m.compressed_size : static_cast<uint32_t>(m.data.size()));
    put16(out, m.date);
    put16(out, m.time);
    put16(out, m.crc);
    if (m.method != METHOD_STORED_OLD) put32(out, m.original_size);
    return out;
}

Bytes member_bytes(const MemberSpec& m) {
    Bytes out = header_bytes(m);
    out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

MemberSpec make_member(const std::string& name, const Bytes& content, uint8_t method,
                       const std::string& password, uint16_t date, uint16_t time) {
    MemberSpec m;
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

Bytes end_marker() { return Bytes{MARK, METHOD_END}; }

Bytes comment_trailer(const std::string& comment, uint64_t record_offset, uint32_t archive_start) {
    if (comment.size() > COMMENT_MAX_LENGTH) throw std::invalid_argument("comment over 32 bytes");
    Bytes out(64, ' ');
    for (size_t i = 0; i < comment.size(); i++) out[i] = static_cast<uint8_t>(comment[i]);
    out[35] = 0;
    out.insert(out.end(), SIGNATURE, SIGNATURE + 4);
    put32(out, static_cast<uint32_t>(record_offset - archive_start + 32));
    return out;
}

Bytes archive_bytes(const std::vector<MemberSpec>& members) {
    Bytes out;
    for (const MemberSpec& m : members) {
        Bytes b = member_bytes(m);
        out.insert(out.end(), b.begin(), b.end());
    }
    Bytes end = end_marker();
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes combined_file(const Bytes& stub, const std::vector<MemberSpec>& members, const std::string& comment) {
    Bytes out = stub;
    Bytes archive = archive_bytes(members);
    out.insert(out.end(), archive.begin(), archive.end());
    if (!comment.empty()) {
        Bytes trailer = comment_trailer(comment, out.size(), static_cast<uint32_t>(stub.size()));
        out.insert(out.end(), trailer.begin(), trailer.end());
    }
    return out;
}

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

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace arcwrite
