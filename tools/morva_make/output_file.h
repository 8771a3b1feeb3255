// The output of morva-make, written safely: all bytes go to a temporary
// file beside the output and only a complete file is renamed onto the
// output's name. A failed run, an exception or a Ctrl-C removes the
// temporary file, so an existing output is never harmed and a half-written
// one never appears.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "arcwrite/stream.h"

namespace morva_make {

// Exit code 1: the command line asks for something that cannot be done.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Exit code 2: an input cannot be read or the output cannot be written.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Removes the temporary file on every signal that ends a process and can
// be caught (those not ignored at start) before the signal ends the
// process as it would have. Ignores SIGPIPE, so that a reader of the
// summary that goes away does not cut the archive short, and SIGXFSZ, so
// that a write past the file-size limit fails and the run cleans up.
void install_signal_cleanup();

// An existing OUTPUT must be a regular file, or a link, which the new file
// replaces (it is never written through). Anything else (a directory, a
// FIFO, a device, a socket) throws IoError and is left as it is.
void check_output(const std::string& path);

class OutputFile : public arcwrite::ByteSink {
public:
    // Creates the temporary file in the output's directory.
    explicit OutputFile(const std::string& path);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Buffered; throws IoError, or arcwrite::TooLarge past the file's
    // size limit (the stub addresses its file with 32-bit offsets).
    void write(const uint8_t* data, size_t size) override;
    uint64_t offset() const { return offset_; }
    // Overwrites bytes written earlier (a member header, once its sizes
    // are known).
    void write_at(uint64_t offset, const arcwrite::Bytes& bytes);
    // Writes out, syncs, sets the mode and renames onto the output.
    void commit(mode_t mode);

    const std::string& temporary_path() const { return temporary_; }

private:
    void drain();
    [[noreturn]] void fail(int error);

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    arcwrite::Bytes buffer_;
    uint64_t offset_ = 0;
    bool committed_ = false;
};

}  // namespace morva_make
