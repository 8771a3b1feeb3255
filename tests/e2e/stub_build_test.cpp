// The built stub: its stamped length (where the archive starts) equals its
// own length, it needs nothing but the C library, and it stays small.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/arc_format.h"
#include "base/le.h"
#include "support/process.h"

namespace {

TEST(StubBuild, StampedArchiveStartEqualsFileLength) {
    std::vector<unsigned char> stub = testing_support::stub_bytes();
    const morva::StubMarkerSearch found = morva::find_stub_marker(stub.data(), stub.size());
    ASSERT_EQ(found.count, 1u);
    EXPECT_EQ(morva::load_le32(stub.data() + found.stamp_at), stub.size());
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
