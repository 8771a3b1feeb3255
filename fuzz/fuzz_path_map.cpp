// Fuzz target: the path map. The input's text is an archive's map (see
// path_map_input.h), followed by four members; the whole program runs over
// it in the fake host. Beyond "no crash, no hang, no sanitizer report": a
// known exit code; every file and folder made lies below the output folder,
// each part of its path a plain name (no '..', '.', empty part, '\', ':' or
// control byte, no reserved name under the Windows rule); a file is either
// a member under its stored name or under a path the map's lines give, and
// holds a member's content; a map is never written out; nothing that was
// there before is gone; no file is left open; no bits past rwx are given.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "path_map_input.h"
#include "platform/shared_rules.h"
#include "support/fake_dos.h"

using testing_support::Bytes;
using testing_support::FakeDos;

namespace {

bool is_plain_part(const std::string& part, bool windows_rule) {
    if (part.empty() || part == "." || part == "..") return false;
    for (unsigned char c : part)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
    return !windows_rule || !morva::is_dos_reserved_name(part.c_str());
}

bool is_plain_path(const std::string& path, bool windows_rule) {
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        if (!is_plain_part(path.substr(start, slash - start), windows_rule)) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// The third field of each line of the map's text: the paths it may give.
std::set<std::string> listed_paths(const std::string& text) {
    std::set<std::string> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        if (second != std::string::npos) paths.insert(line.substr(second + 1));
        start = end + 1;
    }
    return paths;
}

bool is_map_signature(const std::string& text) {
    const std::string signature = std::string(morva::PATH_MAP_SIGNATURE) + " 1";
    if (text.compare(0, signature.size(), signature) != 0) return false;
    const std::string rest = text.substr(signature.size(), 2);
    return rest.empty() || rest == "\r" || rest[0] == '\n' || rest == "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < fuzz::MAP_PREFIX) return 0;
    const uint8_t options = data[0];
    const std::string text(data + fuzz::MAP_PREFIX, data + size);
    const bool windows_rule = options & 0x20;
    const std::string root = options & 0x80 ? "" : std::string(fuzz::OUTPUT_DIR) + "/";

    FakeDos fake;
    fake.files[fuzz::SELF] = fuzz::path_map_archive(options, data + fuzz::MAP_PREFIX, size - fuzz::MAP_PREFIX);
    if (!root.empty()) fake.directories.insert(fuzz::OUTPUT_DIR);
    const Bytes in_the_way = {'i', 'n', ' ', 't', 'h', 'e', ' ', 'w', 'a', 'y'};
    fake.files[root + fuzz::MAP_OBSTACLE] = in_the_way;
    fake.files[root + fuzz::MAP_EXISTING] = in_the_way;
    if (windows_rule) fake.reserved_name = morva::is_dos_reserved_name;
    for (int i = 0; i < 8; i++) fake.keys.push_back(data[1] >> i & 1 ? 'y' : 'n');
    const auto files_before = fake.files;
    const auto directories_before = fake.directories;

    const std::string switch_text = fuzz::MAP_SWITCHES[options >> 2 & 7];
    std::vector<std::string> args{fuzz::SELF, switch_text + (options & 0x40 ? std::string("G") + fuzz::MAP_PASSWORD : "")};
    if (!root.empty()) args.push_back(root);
    const int code = testing_support::run_stub(fake, args);
    FUZZ_CHECK(code == 0 || code == 1);

    const bool writes_files = switch_text == "-X" || switch_text == "-R" || switch_text == "-N";
    std::set<std::string> allowed = listed_paths(text);
    std::set<std::string> contents;
    for (size_t i = 0; i < fuzz::MAP_MEMBER_COUNT; i++) {
        allowed.insert(fuzz::MAP_MEMBER_NAMES[i]);
        contents.insert(fuzz::map_member_content(i));
    }
    for (const auto& [path, content] : fake.files) {
        auto was = files_before.find(path);
        if (was != files_before.end() && was->second == content) continue;
        FUZZ_CHECK(writes_files);
        FUZZ_CHECK(path.compare(0, root.size(), root) == 0);
        const std::string below = path.substr(root.size());
        FUZZ_CHECK(is_plain_path(below, windows_rule));
        FUZZ_CHECK(!fake.is_open(path));
        // A member the map sends to the path MORVAMAP.TXT is a member's
        // file like any other; what else lands there is the map member.
        const std::string written(content.begin(), content.end());
        if (below == morva::PATH_MAP_NAME && !(allowed.count(below) && contents.count(written))) {
            FUZZ_CHECK(!is_map_signature(text));
            // Not a map: an ordinary member, which the run's password
            // unscrambles like the others (a map is never scrambled).
            if (!(options & 0x40)) FUZZ_CHECK(written == text);
            continue;
        }
        FUZZ_CHECK(allowed.count(below));
        FUZZ_CHECK(contents.count(written));
    }
    for (const std::string& dir : fake.directories) {
        if (directories_before.count(dir)) continue;
        FUZZ_CHECK(writes_files);
        FUZZ_CHECK(dir.compare(0, root.size(), root) == 0);
        FUZZ_CHECK(is_plain_path(dir.substr(root.size()), windows_rule));
    }
    for (const auto& [path, content] : files_before) FUZZ_CHECK(fake.files.count(path));
    FUZZ_CHECK(fake.files[fuzz::SELF] == files_before.at(fuzz::SELF));
    for (const auto& [path, bits] : fake.permissions) FUZZ_CHECK((bits & ~morva::PATH_MAP_MODE_BITS) == 0);
    return 0;
}
