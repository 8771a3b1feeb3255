// The edges of the format's ranges, which a stub built with 32-bit time or
// file offsets gets wrong: dates up to 2107 restored and compared with the
// dates of existing files, and archives whose headers lie past 2 GiB, up to
// the 32-bit offsets' end. The large archives are sparse files: the walk
// passes over the hole by one seek.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "arcwrite/arc_writer.h"
#include "support/process.h"
#include "support/sfx_dir.h"

using arcwrite::Bytes;
using arcwrite::ArchiveMember;
using testing_support::after_banner;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;

namespace {

// A calendar moment in human units, with month and day counted from 1. It is packed into the two
// 16-bit DOS fields for the archive and turned into UTC seconds to compare with what the stub
// restores.
struct Moment {
    int year, month, day, hour, minute, second;

    // The year minus 1980 goes in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0 to
    // 4. 2107-12-31 gives 127<<9 | 12<<5 | 31 = 65439, and 2108 would need 128, which does not fit
    // in seven bits.
    uint16_t dos_date() const { return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day); }
    // Seconds are stored halved, so an odd second comes back one lower: 23:59:59 would be restored
    // as 23:59:58. That is why every case in these tests uses an even second.
    uint16_t dos_time() const { return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2); }
    int64_t seconds() const {  // UTC
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        // timegm reads the fields as UTC, so no zone or daylight rule of the host enters the
        // expected value.
        return timegm(&t);
    }
};

// A stored member whose content names it, so a test can tell a replaced file from an untouched one
// by its bytes.
ArchiveMember dated(const std::string& name, const Moment& m) {
    const std::string content = name + " content";
    return arcwrite::make_member(name, Bytes(content.begin(), content.end()), arcwrite::METHOD_STORED, "",
                                 m.dos_date(), m.dos_time());
}

// The DOS fields carry no zone. With TZ=UTC0 the stub's local time is UTC, so the dates it sets
// can match Moment::seconds.
ProcessOptions in_utc() {
    ProcessOptions o;
    o.env = {"TZ=UTC0"};
    return o;
}

struct Limits : ::testing::Test, testing_support::SfxDir {
    // The modification time of a file in the scratch directory, or -1 when stat fails; -1 equals
    // no expected date here.
    int64_t modified(const std::string& name) const {
        struct stat st;
        return stat((dir + "/" + name).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
    }
};

TEST_F(Limits, DatesUpTo2107AreRestored) {
    SKIP_WITHOUT(testing_support::HostProperty::FILE_DATES);
    const struct {
        const char* name;
        Moment when;
    } cases[] = {
        {"FIRST.TXT", {1980, 1, 1, 0, 0, 0}},
        {"BEFORE38.TXT", {2038, 1, 19, 3, 14, 6}},  // the last step of signed 32-bit seconds
        {"AFTER38.TXT", {2038, 1, 19, 3, 14, 8}},
        {"AFTER2106.TX", {2106, 2, 7, 6, 28, 16}},  // past unsigned 32-bit seconds
        {"LAST.TXT", {2107, 12, 31, 23, 59, 58}},
    };
    // AFTER38 is exactly 2^31 seconds, one past the signed 32-bit range, and AFTER2106 is exactly
    // 2^32. Each case becomes one member.
    std::vector<ArchiveMember> members;
    for (const auto& c : cases) members.push_back(dated(c.name, c.when));
    make(members);
    ProcessResult r = run({}, in_utc());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (const auto& c : cases) EXPECT_EQ(modified(c.name), c.when.seconds()) << c.name;
}

TEST_F(Limits, NewerOnlyComparesDatesPast2038) {
    // Every existing copy gets this date, which lies past the signed 32-bit range. NEWER.TXT is
    // two seconds later, the smallest step a DOS time can express, while SAME.TXT must not count
    // as newer.
    const Moment existing = {2100, 6, 1, 12, 0, 0};
    const struct {
        const char* name;
        Moment member;
        bool replaced;
    } cases[] = {
        {"OLDER.TXT", {2099, 12, 31, 23, 59, 58}, false},
        {"SAME.TXT", existing, false},
        {"NEWER.TXT", {2100, 6, 1, 12, 0, 2}, true},
        {"MUCHNEWR.TXT", {2107, 1, 1, 0, 0, 0}, true},
    };
    std::vector<ArchiveMember> members;
    for (const auto& c : cases) {
        members.push_back(dated(c.name, c.member));
        const std::string path = dir + "/" + c.name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "old", 3), 3);
        close(fd);
        const struct timespec times[2] = {{static_cast<time_t>(existing.seconds()), 0},
                                          {static_cast<time_t>(existing.seconds()), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    make(members);
    ProcessResult r = run({"-N"}, in_utc());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (const auto& c : cases)
        EXPECT_EQ(file(c.name), c.replaced ? std::string(c.name) + " content" : "old") << c.name;
}

// Member headers past 2 GiB and close to 4 GiB: a first member whose data
// are a hole of 'hole' bytes, then a small one.
TEST_F(Limits, HeadersPast2GiBAreReachedBySeek) {
    SKIP_WITHOUT(testing_support::HostProperty::LARGE_FILES);
    const Bytes stub = testing_support::stub_bytes();
    // The second hole puts the tail at 0xFFF00000 plus the header's length, because the stub's
    // size is taken back out. The small member and the end marker therefore still end below 4 GiB.
    for (uint32_t hole : {0x80000000u, 0xFFF00000u - static_cast<uint32_t>(stub.size())}) {
        SCOPED_TRACE(hole);
        ArchiveMember big;
        big.name = "HOLE.BIN";
        // The sizes are declared without data: only the header is written, and the file's hole
        // stands for the data.
        big.size_override = true;
        big.compressed_size = big.original_size = hole;
        const ArchiveMember small = dated("END.TXT", {1999, 12, 31, 23, 59, 58});
        Bytes head = stub;
        const Bytes big_header = arcwrite::header_bytes(big);
        head.insert(head.end(), big_header.begin(), big_header.end());
        Bytes tail = arcwrite::member_bytes(small);
        const Bytes end = arcwrite::end_marker();
        tail.insert(tail.end(), end.begin(), end.end());
        // The file holds the stub and the header. pwrite past its end then extends it, and the
        // bytes in between read as zeros without being written.
        testing_support::write_executable(sfx, head);
        int fd = open(sfx.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const off_t at = static_cast<off_t>(head.size()) + hole;
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
        close(fd);

        ProcessResult listed = run({"-V"});
        EXPECT_EQ(listed.exit_code, 0) << listed.out;
        EXPECT_NE(listed.out.find(std::to_string(hole)), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("END.TXT"), std::string::npos) << listed.out;
        ProcessResult tested = run({"-T", "END.TXT"});
        EXPECT_EQ(tested.exit_code, 0) << tested.out;
        EXPECT_EQ(after_banner(tested.out), title("Searching: ") + "Testing: END.TXT       Ok\r\n");
        ProcessResult extracted = run({"END.TXT"});
        EXPECT_EQ(extracted.exit_code, 0) << extracted.out;
        EXPECT_EQ(file("END.TXT"), "END.TXT content");
        // Removed so that the next hole's extraction makes END.TXT afresh instead of meeting this
        // one.
        unlink((dir + "/END.TXT").c_str());
    }
}

}  // namespace
