// The built stub: its stamped ARCHIVE_START equals its own length, it
// needs nothing but the C library, and it stays small.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/process.h"

namespace {

TEST(StubBuild, StampedArchiveStartEqualsFileLength) {
    std::vector<unsigned char> stub = testing_support::stub_bytes();
    const char magic[12] = {'M', 'O', 'R', 'V', 'A', '-', 'S', 'T', 'U', 'B', '@', '#'};
    size_t found = 0, count = 0;
    for (size_t i = 0; i + 16 <= stub.size(); i++)
        if (std::memcmp(stub.data() + i, magic, sizeof magic) == 0) found = i, count++;
    ASSERT_EQ(count, 1u);
    uint32_t value = 0;
    for (int k = 0; k < 4; k++) value |= static_cast<uint32_t>(stub[found + 12 + k]) << (8 * k);
    EXPECT_EQ(value, stub.size());
}

TEST(StubBuild, NeedsOnlyTheCLibraryAndIsSmall) {
    testing_support::ProcessResult ldd = testing_support::run_process("/usr/bin/ldd", {testing_support::stub_path()});
    ASSERT_EQ(ldd.exit_code, 0) << ldd.err;
    size_t start = 0;
    int libraries = 0;
    while (start < ldd.out.size()) {
        size_t end = ldd.out.find('\n', start);
        std::string line = ldd.out.substr(start, end - start);
        start = end == std::string::npos ? ldd.out.size() : end + 1;
        if (line.find("linux-vdso") != std::string::npos || line.find("ld-linux") != std::string::npos) continue;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        libraries++;
        EXPECT_NE(line.find("libc.so"), std::string::npos) << line;
    }
    EXPECT_EQ(libraries, 1) << ldd.out;
    EXPECT_LE(testing_support::stub_bytes().size(), 64u * 1024u);
}

}  // namespace
