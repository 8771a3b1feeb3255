// The built programs: the stub's stamped length (where the archive starts)
// equals its own length; it needs nothing but the C library and stays
// within its size goal; it and morva-make are hardened as Debian builds its
// programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arc_format.h"
#include "base/le.h"
#include "arcwrite/arc_writer.h"
#include "support/elf_facts.h"
#include "support/process.h"

namespace {

using testing_support::ElfFacts;

TEST(StubBuild, StampedArchiveStartEqualsFileLength) {
    std::vector<unsigned char> stub = testing_support::stub_bytes();
    const morva::StubMarkerSearch found = morva::find_stub_marker(stub.data(), stub.size());
    ASSERT_EQ(found.count, 1u);
    EXPECT_EQ(morva::load_le32(stub.data() + found.stamp_at), stub.size());
}

// The C library and, on some machines, its dynamic loader (aarch64 takes
// the stack protector's guard from it).
TEST(StubBuild, NeedsOnlyTheCLibrary) {
    SKIP_WITHOUT(testing_support::HostProperty::ELF_PROGRAM);
    const ElfFacts stub = testing_support::read_elf_facts(testing_support::stub_bytes());
    const std::string loader = stub.interpreter.substr(stub.interpreter.rfind('/') + 1);
    EXPECT_EQ(std::count(stub.needed.begin(), stub.needed.end(), "libc.so.6"), 1);
    for (const std::string& library : stub.needed) EXPECT_TRUE(library == "libc.so.6" || library == loader) << library;
}

// The goal is set for this build's stub; stubs for other machines are
// measured, not bounded (their figures are in the README).
TEST(StubBuild, FitsItsSizeGoal) {
    if (testing_support::stub_path() != MORVA_STUB_PATH) GTEST_SKIP() << "the size goal is this build's own stub's";
    EXPECT_LE(testing_support::stub_bytes().size(), static_cast<size_t>(MORVA_STUB_SIZE_GOAL));
}

// What Debian's hardening flags give: a position-independent executable,
// relocations read-only after start with every symbol bound then, no text
// relocations, no segment both writable and executable, a stack that is
// not executable, the stack protector and fortified library calls.
TEST(StubBuild, HardenedLikeDebianPrograms) {
    SKIP_WITHOUT(testing_support::HostProperty::ELF_PROGRAM);
    for (const std::string& path : {testing_support::stub_path(), testing_support::make_path()}) {
        SCOPED_TRACE(path);
        const ElfFacts f = testing_support::read_elf_facts(arcwrite::read_file(path));
        EXPECT_EQ(f.type, 3) << "ET_DYN";
        EXPECT_FALSE(f.interpreter.empty());
        EXPECT_TRUE(f.pie_flag);
        EXPECT_TRUE(f.relro);
        EXPECT_TRUE(f.bind_now);
        EXPECT_FALSE(f.text_relocations);
        EXPECT_FALSE(f.writable_and_executable);
        EXPECT_TRUE(f.stack_marked);
        EXPECT_FALSE(f.stack_executable);
        EXPECT_EQ(f.imports.count("__stack_chk_fail"), 1u);
        int fortified = 0;
        for (const std::string& name : f.imports)
            if (name != "__stack_chk_fail" && name.size() > 4 && name.compare(name.size() - 4, 4, "_chk") == 0)
                fortified++;
        EXPECT_GT(fortified, 0) << "no fortified call";
    }
}

}  // namespace
