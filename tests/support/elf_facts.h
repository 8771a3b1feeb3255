// What a built program's ELF headers say about how it was linked: position
// independence, read-only relocations, immediate binding, the stack's
// permissions, the libraries it needs and the symbols it imports. Read from
// the file itself, for any word size and byte order, so the same checks
// apply to the stubs built for other machines.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct ElfFacts {
    uint16_t type = 0;           // ET_EXEC 2, ET_DYN 3
    std::string interpreter;     // PT_INTERP: a program, not a library
    bool relro = false;          // PT_GNU_RELRO
    bool bind_now = false;       // DF_BIND_NOW, DF_1_NOW or DT_BIND_NOW
    bool pie_flag = false;       // DF_1_PIE
    bool text_relocations = false;
    bool stack_marked = false;   // PT_GNU_STACK present
    bool stack_executable = false;
    bool writable_and_executable = false;  // a PT_LOAD segment with both
    std::vector<std::string> needed;       // DT_NEEDED
    std::set<std::string> imports;         // undefined dynamic symbols, without versions
};

// Throws std::runtime_error when the bytes are not an ELF file it can read.
ElfFacts read_elf_facts(const std::vector<unsigned char>& file);

}  // namespace testing_support
