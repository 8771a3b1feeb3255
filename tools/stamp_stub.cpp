// Writes the stub's own file length into the stamp after its marker
// (base/arc_format.h) after linking, and checks the result. The value must
// equal the length of the finished file, so nothing may change the file
// afterwards.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/arc_format.h"
#include "base/le.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morva-stamp STUB\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "morva-stamp: cannot read %s\n", argv[1]);
        return 1;
    }
    const morva::StubMarkerSearch found = morva::find_stub_marker(image.data(), image.size());
    if (found.count != 1) {
        std::fprintf(stderr, "morva-stamp: %s holds the marker %zu times, expected once\n", argv[1], found.count);
        return 1;
    }
    const uint32_t length = static_cast<uint32_t>(image.size());
    uint8_t stamp[4];
    morva::store_le32(stamp, length);
    std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(found.stamp_at));
    out.write(reinterpret_cast<const char*>(stamp), sizeof stamp);
    out.close();
    if (!out) {
        std::fprintf(stderr, "morva-stamp: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("morva-stamp: the stub's length, %u, stamped\n", length);
    return 0;
}
