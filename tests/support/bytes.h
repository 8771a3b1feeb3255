// Byte strings and file contents for the tests: one definition of each
// helper the test files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

inline Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The whole file; empty when it cannot be read.
Bytes read_file_bytes(const std::string& path);
std::string read_file_text(const std::string& path);

}  // namespace testing_support
