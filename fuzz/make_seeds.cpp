// Writes the seed corpora of the fuzz targets, made by our archive writer:
// well-formed archives and member data of every method, with and without a
// password and a comment, for each target's input layout.
//
// Usage: fuzz_seeds DIRECTORY   (creates DIRECTORY/<target>/seed-N)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "fuzz_check.h"

using arcwrite::Bytes;

namespace {

std::vector<Bytes> contents() {
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    std::string runs = std::string(600, 'x') + "\x90\x90 end" + std::string(300, '\x90') + "abc";
    std::string prose;
    for (int i = 0; prose.size() < 3000; i++)
        prose += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\r\n";
    Bytes binary(2500);
    uint32_t x = 12345;
    for (uint8_t& b : binary) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>((x >> 16) % 7 == 0 ? 0x90 : (x >> 20) & 0x3F);
    }
    return {text("hello, world\r\n"), text(runs), text(prose), binary, {}, text("A")};
}

class SeedWriter {
public:
    explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}
    void write(const std::string& target, const Bytes& bytes) {
        std::filesystem::path dir = root_ / target;
        std::filesystem::create_directories(dir);
        arcwrite::write_file((dir / ("seed-" + std::to_string(count_[target]++))).string(), bytes);
    }

private:
    std::filesystem::path root_;
    std::map<std::string, int> count_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    SeedWriter seeds(argv[1]);
    const std::vector<Bytes> all = contents();
    const uint8_t methods[] = {2, 3, 4, 8, 9};

    for (uint8_t method : methods) {
        const char* target = method == 3 ? "fuzz_packed" : method == 4 ? "fuzz_squeeze"
                           : method == 8 ? "fuzz_crunch" : method == 9 ? "fuzz_squash" : nullptr;
        for (const Bytes& content : all) {
            if (target != nullptr) seeds.write(target, arcwrite::encode_member(method, content));
            Bytes roundtrip = {static_cast<uint8_t>(method == 2 ? 0 : method == 3 ? 1 : method == 4 ? 2 : method == 8 ? 3 : 4)};
            roundtrip.push_back(0);  // the content as it is: stretched ones come from the fuzzing
            roundtrip.insert(roundtrip.end(), content.begin(), content.end());
            seeds.write("fuzz_roundtrip", roundtrip);
        }
    }

    // Whole runs: every switch, each password, the output directory, a spec
    // and -Q, over an archive holding one member of each method, a member
    // for the existing file, one for the read-only file, and a comment.
    const uint8_t option_sets[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x11,
                                   0x19, 0x0B, 0x21, 0x41, 0x80, 0xA7};
    for (uint8_t options : option_sets) {
        const std::string password = fuzz::run_password(options);
        std::vector<arcwrite::ArchiveMember> members;
        const char* names[] = {"S.TXT", "P.BIN", "Q.TXT", "C.TXT", "Z.BIN"};
        for (size_t i = 0; i < 5; i++)
            members.push_back(arcwrite::make_member(names[i], all[(i + options) % 4], methods[i], password,
                                                    static_cast<uint16_t>(0x1000 + i), 0x6000));
        members.push_back(arcwrite::make_member(fuzz::EXISTING, all[0], 2, password, 0x2000, 0));
        members.push_back(arcwrite::make_member(fuzz::READ_ONLY, all[0], 2, password));
        Bytes input = {options, 0x1B, 0};
        Bytes archive = arcwrite::combined_file({}, members, options & 1 ? "a comment" : "");
        input.insert(input.end(), archive.begin(), archive.end());
        seeds.write("fuzz_run", input);
        input[2] = fuzz::FAULT_DISK_FULL | fuzz::FAULT_PRINTER_SHORT;
        seeds.write("fuzz_run", input);

        // The maker's -l and -t: the archive alone, and after a stand-in
        // stub (bytes, the marker and its stamped length).
        const uint32_t length = 300;
        Bytes stub(length, 0x7F);
        for (size_t k = 0; k < morva::STUB_MARKER_SIZE; k++) stub[200 + k] = static_cast<uint8_t>(morva::STUB_MARKER[k]);
        for (size_t k = 0; k < 4; k++) stub[200 + morva::STUB_MARKER_SIZE + k] = static_cast<uint8_t>(length >> (8 * k));
        auto listing_input = [&](const Bytes& file) {
            Bytes out(file.size() + 1);
            out[0] = static_cast<uint8_t>(options & 7);
            for (size_t k = 0; k < file.size(); k++) out[k + 1] = file[k];
            return out;
        };
        seeds.write("fuzz_listing", listing_input(arcwrite::combined_file({}, members, "")));
        seeds.write("fuzz_listing", listing_input(arcwrite::combined_file(stub, members, options & 1 ? "a comment" : "")));
    }
    return 0;
}
