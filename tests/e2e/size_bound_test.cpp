// A member delivers at most the original size its header gives: data that
// decode to more are cut there and fail the CRC check, whatever the header's
// CRC says, so an archive cannot write more than its listing shows. Run end
// to end through the built stub, for every method, and for a small crunched
// member that would decode to 512 MiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "arcwrite/lzw_encode.h"
#include "base/methods.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::ArchiveMember;
using arcwrite::Bytes;
using testing_support::after_banner;
using testing_support::ProcessResult;

namespace {

struct SizeBound : ::testing::Test, testing_support::SfxDir {};

std::string crc_fails(const std::string& name) { return "MORVA:  Warning!  file " + name + " fails CRC check.\r\n"; }

// Text with runs and run markers, long enough for several output blocks.
Bytes content_of(size_t n) {
    Bytes b;
    for (size_t i = 0; b.size() < n; i++) {
        if (i % 7 == 0)
            b.insert(b.end(), std::min<size_t>(40, n - b.size()), static_cast<uint8_t>(i % 3 == 0 ? 0x90 : '-'));
        else
            b.push_back(static_cast<uint8_t>("the quick brown fox "[i % 20]));
    }
    return b;
}

// 'content' packed by 'method', with a header that claims 'size' bytes and
// the CRC of the first 'size' of them: a cut member whose CRC matches what
// was written must still fail.
ArchiveMember claiming(const std::string& name, uint8_t method, const Bytes& content, size_t size) {
    ArchiveMember m = arcwrite::make_member(name, content, method);
    m.original_size = static_cast<uint32_t>(size);
    m.crc = arcwrite::crc16(Bytes(content.begin(), content.begin() + static_cast<long>(size)));
    return m;
}

TEST_F(SizeBound, OutputStopsAtTheOriginalSize) {
    const Bytes content = content_of(20000);
    struct Size {
        const char* why;
        size_t size;
        bool ok;
    };
    const Size sizes[] = {
        {"exactly the decoded length", content.size(), true},
        {"one byte less than decoded", content.size() - 1, false},
        {"far less than decoded", 100, false},
    };
    for (uint8_t method : morva::MAKER_METHODS)
        for (const Size& s : sizes) {
            const std::string name = "METHOD" + std::to_string(method);
            make({claiming(name, method, content, s.size), arcwrite::make_member("NEXT", {'n'}, morva::METHOD_STORED)});
            ProcessResult r = run({"-R"});
            const std::string why = name + ": " + s.why;
            EXPECT_EQ(r.exit_code, s.ok ? 0 : 1) << why;
            EXPECT_NE(after_banner(r.out).find(name + "\r\n" + (s.ok ? "" : crc_fails(name))), std::string::npos)
                << why << "\n" << r.out;
            EXPECT_EQ(file(name), std::string(content.begin(), content.begin() + static_cast<long>(s.size))) << why;
            EXPECT_EQ(file("NEXT"), "n") << why;
        }
}

// 'A' and then 'runs' repeats of the run-length pair for 254 more copies of
// it: 1 + 254 * runs bytes, as a crunched member. LZW takes the repeating
// pair down to a few kilobytes.
Bytes crunched_bomb(size_t runs) {
    Bytes rle{'A'};
    rle.reserve(1 + 2 * runs);
    for (size_t i = 0; i < runs; i++) {
        rle.push_back(morva::RUN_MARKER);
        rle.push_back(255);
    }
    Bytes data{arcwrite::CRUNCH_WIDTH_BYTE};
    const Bytes codes = arcwrite::lzw_encode(rle, 12);
    data.insert(data.end(), codes.begin(), codes.end());
    return data;
}

TEST_F(SizeBound, SmallCrunchedMemberThatWouldDecodeTo512MiB) {
    const size_t runs = ((size_t{512} << 20) - 1) / 254 + 1;
    ArchiveMember bomb;
    bomb.name = "BOMB.TXT";
    bomb.method = morva::METHOD_CRUNCHED;
    bomb.data = crunched_bomb(runs);
    bomb.original_size = 100;
    bomb.crc = arcwrite::crc16(Bytes(100, 'A'));
    ASSERT_LT(bomb.data.size(), 42u * 1024);
    make({bomb, arcwrite::make_member("NEXT", {'n'}, morva::METHOD_STORED)});

    struct Case {
        std::vector<std::string> args;
        std::string output;  // after the title line
    };
    const std::string a100(100, 'A');
    const Case cases[] = {
        {{}, "unCrunching: BOMB.TXT\r\n" + crc_fails("BOMB.TXT") + " Extracting: NEXT\r\n"},
        {{"-T"}, "Testing: BOMB.TXT      " + crc_fails("BOMB.TXT") + "Testing: NEXT          Ok\r\n"},
        {{"-C"}, "unCrunching: <to console> BOMB.TXT\r\n\r\n" + a100 + crc_fails("BOMB.TXT") +
                     "\r\n Extracting: <to console> NEXT\r\n\r\nn\r\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = run(c.args);
        const std::string shown = after_banner(r.out);
        EXPECT_EQ(r.exit_code, 1) << c.args.size();
        EXPECT_NE(shown.find(c.output), std::string::npos) << shown;
    }
    EXPECT_EQ(file("BOMB.TXT"), a100);
    EXPECT_EQ(file("NEXT"), "n");
    const std::string listing = after_banner(run({"-V"}).out);
    EXPECT_NE(listing.find("BOMB.TXT           100  Crunched"), std::string::npos) << listing;
}

}  // namespace
