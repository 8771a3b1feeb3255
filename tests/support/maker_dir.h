// A scratch directory for morva-make runs: inputs put in, the maker run in
// it, its products read back and run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

namespace testing_support {

class MakerDir : public SfxDir {
public:
    MakerDir() : SfxDir("out.sfx") {}

    void put(const std::string& name, const Bytes& content) const;
    void put_text(const std::string& name, const std::string& content) const { put(name, text_bytes(content)); }
    // A socket's node, which stays after its descriptor is closed.
    bool put_socket(const std::string& name) const;
    Bytes get(const std::string& name) const { return read_file_bytes(path(name)); }

    // morva-make in the directory.
    ProcessResult make(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       const std::string& input = "") const;
    // A file the maker wrote, run in the directory.
    ProcessResult run_made(const std::string& name, const std::vector<std::string>& args,
                           int silence_seconds = 30) const;
    // Names in the directory that look like a left-over temporary output.
    std::vector<std::string> leftovers() const;
};

// Peak memory, time and end of one morva-make run that the test starts
// itself: for the runs that are measured, signalled or watched on a
// terminal while they go.
struct Measured {
    int exit_code = -1;
    int signal = 0;
    long max_rss_kb = 0;
    double seconds = 0;
};

// Starts morva-make in 'cwd' with its output streams on 'out_fd' and
// 'err_fd' (-1: the null device).
pid_t spawn_make(const std::vector<std::string>& args, const std::string& cwd, int out_fd, int err_fd);
Measured wait_measured(pid_t pid, std::chrono::steady_clock::time_point start);
Measured run_measured(const std::vector<std::string>& args, const std::string& cwd);

// Text-like data with runs and noise, quick to make in bulk.
Bytes mixed_input(size_t size, unsigned seed);

// The member names in a listing's rows (the stub's -V or morva-make -l), in
// archive order.
std::vector<std::string> listed_names(const std::string& listing);

}  // namespace testing_support
