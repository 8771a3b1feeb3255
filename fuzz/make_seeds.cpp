// Writes the seed corpora of the fuzz targets, made by our archive writer:
// well-formed archives and member data of every method, with and without a
// password and a comment, for each target's input layout.
//
// Usage: fuzz_seeds DIRECTORY   (creates DIRECTORY/<target>/seed-N)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "base/arc_format.h"
#include "base/le.h"
#include "base/methods.h"
#include "fuzz_check.h"
#include "path_map_input.h"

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

    for (size_t k = 0; k < morva::DECODED_METHODS.size(); k++)
        for (const Bytes& content : all) {
            Bytes decoder = {static_cast<uint8_t>(k)};
            const Bytes data = arcwrite::encode_member(morva::DECODED_METHODS[k], content);
            decoder.insert(decoder.end(), data.begin(), data.end());
            seeds.write("fuzz_decoder", decoder);
        }
    for (size_t k = 0; k < morva::MAKER_METHODS.size(); k++)
        for (const Bytes& content : all) {
            Bytes roundtrip = {static_cast<uint8_t>(k)};
            roundtrip.push_back(0);  // the content as it is: stretched ones come from the fuzzing
            roundtrip.insert(roundtrip.end(), content.begin(), content.end());
            seeds.write("fuzz_roundtrip", roundtrip);
        }

    // Whole runs: every switch, each password, the output directory, a
    // pattern and -Q, over an archive holding one member of each method
    // morva-make writes (text and binary names in turn), a member
    // for the existing file, one for the read-only file, and a comment.
    const uint8_t option_sets[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x11,
                                   0x19, 0x0B, 0x21, 0x41, 0x80, 0xA7};
    for (uint8_t options : option_sets) {
        const std::string password = fuzz::run_password(options);
        std::vector<arcwrite::ArchiveMember> members;
        for (size_t i = 0; i < morva::MAKER_METHODS.size(); i++) {
            const uint8_t method = morva::MAKER_METHODS[i];
            const std::string name = "M" + std::to_string(method) + (i % 2 == 0 ? ".TXT" : ".BIN");
            members.push_back(arcwrite::make_member(name, all[(i + options) % 4], method, password,
                                                    static_cast<uint16_t>(0x1000 + i), 0x6000));
        }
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
        morva::StubStamp stamp = morva::unstamped_stub_stamp();
        morva::store_le32(stamp.archive_start, length);
        std::memcpy(stub.data() + 200, &stamp, sizeof stamp);
        auto listing_input = [&](const Bytes& file) {
            Bytes out(file.size() + 1);
            out[0] = static_cast<uint8_t>(options & 7);
            for (size_t k = 0; k < file.size(); k++) out[k + 1] = file[k];
            return out;
        };
        seeds.write("fuzz_listing", listing_input(arcwrite::combined_file({}, members, "")));
        seeds.write("fuzz_listing", listing_input(arcwrite::combined_file(stub, members, options & 1 ? "a comment" : "")));
    }

    // Path maps: a sound one with folders, long and UTF-8 names; one with
    // the password line; lines of every kind that is refused (absolute,
    // '..', a folder that is a file, a device name, another member, a bad
    // mode, a path past the limit); maps that claim more or fewer members
    // than follow, and another version; under each choice of method,
    // switch, name rule, password and output folder.
    auto map = [](const std::string& header, const std::vector<std::string>& lines) {
        std::string text = std::string(morva::PATH_MAP_SIGNATURE) + " 1\r\n" + header;
        for (const std::string& l : lines) text += l + "\r\n";
        return text;
    };
    const std::string key = arcwrite::upcase(fuzz::MAP_PASSWORD);
    char password_line[40];
    std::snprintf(password_line, sizeof password_line, "password 1234 %04X\r\n",
                  morva::path_map_password_check(0x1234, key.data(), key.size()));
    const std::vector<std::string> sound = {"A.TXT\t0644\tdocs/readme.txt", "B.TXT\t0600\tsrc/lib/b.txt",
                                            "C.BIN\t0755\tbin/r\xC3\xA9sum\xC3\xA9 long name.bin",
                                            "PLAIN\t0640\tsrc/plain"};
    const std::vector<std::string> refused = {"A.TXT\t0644\t/abs/a", "B.TXT\t0644\tx/../../b",
                                              "C.BIN\t0644\tplain/c", "PLAIN\t0644\tdev/nul"};
    const std::vector<std::string> odd = {"C.BIN\t0644\tc", "B.TXT\t64\tb", "C.BIN\t0644\t" + std::string(1100, 'p'),
                                          "PLAIN 0644 plain"};
    const std::string map_texts[] = {
        map("members 4\r\n", sound),
        map("members 4\r\n" + std::string(password_line), sound),
        map("members 4\r\n", refused),
        map("members 4\r\n", odd),
        map("members 2\r\n", sound),
        map("members 9\r\n", sound),
        "MORVA PATH MAP 2\r\nmembers 4\r\n" + sound[0] + "\r\n",
    };
    const uint8_t map_options[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x0C, 0x10, 0x1C, 0x20, 0x40, 0x41, 0x80, 0xE6};
    for (const std::string& text : map_texts)
        for (uint8_t options : map_options) {
            Bytes input = {options, 0x55};
            input.insert(input.end(), text.begin(), text.end());
            seeds.write("fuzz_path_map", input);
        }
    return 0;
}
