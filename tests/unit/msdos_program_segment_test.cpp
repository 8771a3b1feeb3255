// The MS-DOS host's reading of what DOS hands a program: the command tail
// and the environment block, from byte images as DOS lays them out.
#include "platform/msdos/program_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morva::msdos::COMMAND_TAIL_TEXT;

std::vector<std::string> split(const std::string& tail_text, int capacity = 66) {
    std::vector<uint8_t> tail;
    tail.push_back(static_cast<uint8_t>(tail_text.size() > 127 ? 127 : tail_text.size()));
    tail.insert(tail.end(), tail_text.begin(), tail_text.end());
    tail.push_back('\r');
    tail.resize(129, 0);
    char text[COMMAND_TAIL_TEXT];
    std::vector<char*> arguments(static_cast<size_t>(capacity) + 1, nullptr);
    char program[] = "C:\\T.EXE";
    arguments[0] = program;
    int count = morva::msdos::split_command_tail(tail.data(), text, arguments.data(), 1, capacity);
    EXPECT_EQ(arguments[static_cast<size_t>(count)], nullptr);
    EXPECT_STREQ(arguments[0], program);
    std::vector<std::string> words;
    for (int i = 1; i < count; i++) words.push_back(arguments[static_cast<size_t>(i)]);
    return words;
}

using Words = std::vector<std::string>;

TEST(MsdosCommandTail, SplitsAtSpacesAndTabs) {
    EXPECT_EQ(split(""), Words{});
    EXPECT_EQ(split("   "), Words{});
    EXPECT_EQ(split(" -X"), (Words{"-X"}));
    EXPECT_EQ(split(" -T  A*.TXT\tB.DOC "), (Words{"-T", "A*.TXT", "B.DOC"}));
    // Quotes and switch characters are the program's affair, as DOS passes them.
    EXPECT_EQ(split(" /V \"A B\""), (Words{"/V", "\"A", "B\""}));
    EXPECT_EQ(split(" C:\\OUT\\ *.*"), (Words{"C:\\OUT\\", "*.*"}));
}

TEST(MsdosCommandTail, StopsAtTheCarriageReturnOrTheCount) {
    std::vector<uint8_t> tail = {5, ' ', 'A', ' ', 'B', '\r', 'C', 'D', '\r'};
    tail.resize(129, 0);
    char text[COMMAND_TAIL_TEXT];
    char* arguments[8] = {};
    EXPECT_EQ(morva::msdos::split_command_tail(tail.data(), text, arguments, 1, 8), 3);
    EXPECT_STREQ(arguments[1], "A");
    EXPECT_STREQ(arguments[2], "B");
    // A count that claims more than the tail holds reads no further than 127.
    tail.assign(129, 'Z');
    tail[0] = 0xFF;
    EXPECT_EQ(morva::msdos::split_command_tail(tail.data(), text, arguments, 1, 8), 2);
    EXPECT_EQ(std::string(arguments[1]).size(), 127u);
}

TEST(MsdosCommandTail, TheMostArgumentsThe127CharactersHold) {
    std::string tail;
    for (int i = 0; i < 63; i++) tail += " X";
    EXPECT_EQ(split(tail).size(), 63u);
    // A vector with fewer slots keeps the first ones and its final null.
    EXPECT_EQ(split(tail, 10).size(), 8u);
}

// An environment block: the strings, the empty one, then (DOS 3 and later)
// the word 1 and the program's path.
struct Block {
    std::vector<uint8_t> bytes;
    uint8_t operator()(uint16_t offset) const { return offset < bytes.size() ? bytes[offset] : 0xEE; }
};

Block environment(const std::vector<std::string>& strings, const char* program = nullptr, uint16_t word = 1) {
    Block b;
    for (const std::string& s : strings) {
        b.bytes.insert(b.bytes.end(), s.begin(), s.end());
        b.bytes.push_back(0);
    }
    b.bytes.push_back(0);  // the empty string: the only byte of an empty block
    if (program != nullptr) {
        b.bytes.push_back(static_cast<uint8_t>(word));
        b.bytes.push_back(static_cast<uint8_t>(word >> 8));
        b.bytes.insert(b.bytes.end(), program, program + std::string(program).size() + 1);
    }
    return b;
}

TEST(MsdosEnvironment, FindsAVariableByItsExactName) {
    Block b = environment({"COMSPEC=C:\\COMMAND.COM", "PATHX=wrong", "PAT=wrong", "PATH=C:\\DOS;D:\\", "path=lower"},
                          "C:\\T.EXE");
    char value[64];
    ASSERT_TRUE(morva::msdos::find_variable(b, "PATH", value, sizeof value));
    EXPECT_STREQ(value, "C:\\DOS;D:\\");
    ASSERT_TRUE(morva::msdos::find_variable(b, "COMSPEC", value, sizeof value));
    EXPECT_STREQ(value, "C:\\COMMAND.COM");
    EXPECT_FALSE(morva::msdos::find_variable(b, "PROMPT", value, sizeof value));
    EXPECT_FALSE(morva::msdos::find_variable(b, "C", value, sizeof value));
    // A value that does not fit is no value.
    char small[5];
    EXPECT_FALSE(morva::msdos::find_variable(b, "PATH", small, sizeof small));
    // An empty value is a value.
    ASSERT_TRUE(morva::msdos::find_variable(environment({"EMPTY="}), "EMPTY", value, sizeof value));
    EXPECT_STREQ(value, "");
}

TEST(MsdosEnvironment, TheProgramPathAfterTheStrings) {
    char path[64];
    ASSERT_TRUE(morva::msdos::find_program_path(environment({"PATH=C:\\"}, "C:\\SUB\\T.EXE"), path, sizeof path));
    EXPECT_STREQ(path, "C:\\SUB\\T.EXE");
    ASSERT_TRUE(morva::msdos::find_program_path(environment({}, "A:\\X.EXE"), path, sizeof path));
    EXPECT_STREQ(path, "A:\\X.EXE");
    // DOS 2: nothing after the strings, or a count of 0.
    EXPECT_FALSE(morva::msdos::find_program_path(environment({"PATH=C:\\"}, nullptr), path, sizeof path));
    EXPECT_FALSE(morva::msdos::find_program_path(environment({"PATH=C:\\"}, "C:\\T.EXE", 0), path, sizeof path));
    EXPECT_FALSE(morva::msdos::find_program_path(environment({"A=1"}, ""), path, sizeof path));
    char small[6];
    EXPECT_FALSE(morva::msdos::find_program_path(environment({"A=1"}, "C:\\LONG.EXE"), small, sizeof small));
}

TEST(MsdosEnvironment, ABlockWithoutItsEndStopsAt32KiB) {
    Block b;
    b.bytes.assign(0x9000, 'A');
    char value[64];
    EXPECT_FALSE(morva::msdos::find_variable(b, "PATH", value, sizeof value));
    EXPECT_FALSE(morva::msdos::find_program_path(b, value, sizeof value));
}

}  // namespace
