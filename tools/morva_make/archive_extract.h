// morva-make -x: extracting a plain archive, a self-extracting file of ours
// or one of another tool's, by the stub's own extraction (the same output,
// questions, -R and -N rules and exit codes as running the file itself).
#pragma once

#include <string>
#include <vector>

namespace morva_make {

struct ExtractRequest {
    std::string archive;
    std::string directory;  // where the files go; empty: the current one
    std::vector<std::string> patterns;  // the members to extract; none: all
    char rule = 0;          // 'R': replace existing files, 'N': only by newer members; 0: ask
    std::string password;
    bool quiet = false;
};

// The arguments the stub takes after its own path for the request: -Q,
// the switch (with the password), the folder and the patterns. Throws
// UsageError for a pattern the stub would take for a folder.
std::vector<std::string> stub_arguments(const ExtractRequest& request);

// Extracts as the stub would; its exit code.
int extract_archive(const ExtractRequest& request);

}  // namespace morva_make
