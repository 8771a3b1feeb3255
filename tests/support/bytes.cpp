/*
 * Reads whole files in binary mode, with no newline translation; a file that cannot be opened
 * yields no characters and so an empty result.
 */
#include "support/bytes.h"

#include <fstream>
#include <iterator>

namespace testing_support {

Bytes read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
