// Writes the stub's own file length into its marked ARCHIVE_START constant
// after linking, and checks the result. The value must equal the length of
// the finished file, so nothing may change the file afterwards.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morva-stamp STUB\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "morva-stamp: cannot read %s\n", argv[1]);
        return 1;
    }
    static const char MAGIC[12] = {'M', 'O', 'R', 'V', 'A', '-', 'S', 'T', 'U', 'B', '@', '#'};
    size_t found = 0, count = 0;
    for (size_t i = 0; i + sizeof MAGIC + 4 <= image.size(); i++) {
        if (std::memcmp(image.data() + i, MAGIC, sizeof MAGIC) == 0) {
            found = i;
            count++;
        }
    }
    if (count != 1) {
        std::fprintf(stderr, "morva-stamp: %s holds the marker %zu times, expected once\n", argv[1], count);
        return 1;
    }
    uint32_t length = static_cast<uint32_t>(image.size());
    for (int k = 0; k < 4; k++) image[found + sizeof MAGIC + k] = static_cast<char>(length >> (8 * k));
    std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(found + sizeof MAGIC));
    out.write(image.data() + found + sizeof MAGIC, 4);
    out.close();
    if (!out) {
        std::fprintf(stderr, "morva-stamp: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("morva-stamp: ARCHIVE_START = %u\n", length);
    return 0;
}
