/*
 * Reads an ELF file's program headers, dynamic section and dynamic symbol tables into an ElfFacts,
 * for either word size and either byte order. A Reader turns offsets into numbers and strings and
 * throws runtime_error on any read past the end. Program headers are read first and kept as
 * Segments, so that addresses found in the dynamic section can be mapped to file offsets through
 * the PT_LOAD segments. The section headers are then scanned for SHT_DYNSYM tables to collect the
 * undefined symbol names.
 */
#include "support/elf_facts.h"

#include <stdexcept>

namespace testing_support {

namespace {

constexpr uint32_t PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3;
constexpr uint32_t PT_GNU_STACK = 0x6474e551, PT_GNU_RELRO = 0x6474e552;
constexpr uint32_t PF_X = 1, PF_W = 2;
constexpr uint32_t SHT_DYNSYM = 11;
constexpr uint64_t DT_NULL = 0, DT_NEEDED = 1, DT_STRTAB = 5, DT_TEXTREL = 22, DT_BIND_NOW = 24, DT_FLAGS = 30;
constexpr uint64_t DT_FLAGS_1 = 0x6ffffffb;
constexpr uint64_t DF_TEXTREL = 0x4, DF_BIND_NOW = 0x8, DF_1_NOW = 0x1, DF_1_PIE = 0x08000000;

// Fields of the file in its own byte order and word size; every read is
// checked against the file's end.
struct Reader {
    const std::vector<unsigned char>& f;
    bool wide;  // ELFCLASS64
    bool big;   // ELFDATA2MSB

    uint64_t number(uint64_t at, unsigned size) const {
        // The check is written as two comparisons so at + size cannot overflow; an 8-byte read at
        // f.size()-4 throws.
        if (at > f.size() || size > f.size() - at) throw std::runtime_error("ELF field past the end of the file");
        uint64_t v = 0;
        // Byte i of the value is taken from the low end in little-endian files and from the high
        // end in big-endian ones: bytes 12 34 read as 0x3412 or 0x1234.
        for (unsigned i = 0; i < size; i++) v |= static_cast<uint64_t>(f[at + (big ? size - 1 - i : i)]) << (8 * i);
        return v;
    }
    uint16_t half(uint64_t at) const { return static_cast<uint16_t>(number(at, 2)); }
    uint32_t word(uint64_t at) const { return static_cast<uint32_t>(number(at, 4)); }
    // An address, offset or size: 4 or 8 bytes by the class.
    uint64_t native(uint64_t at) const { return number(at, wide ? 8 : 4); }

    std::string text(uint64_t at) const {
        std::string s;
        for (; at < f.size() && f[at] != 0; at++) s += static_cast<char>(f[at]);
        // A string with no NUL before the end of the file throws instead of returning a partial
        // string.
        if (at >= f.size()) throw std::runtime_error("ELF string past the end of the file");
        return s;
    }
};

struct Segment {
    uint32_t type, flags;
    uint64_t offset, vaddr, filesz;
};

}  // namespace

ElfFacts read_elf_facts(const std::vector<unsigned char>& file) {
    // 64 bytes is a 64-bit ELF header's size, enough for every header field read below in either
    // class.
    if (file.size() < 64 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
        throw std::runtime_error("not an ELF file");
    // Byte 4 is EI_CLASS and byte 5 is EI_DATA; a value other than 2 is read as 32-bit or
    // little-endian.
    const Reader r{file, file[4] == 2, file[5] == 2};
    ElfFacts facts;
    facts.type = r.half(16);

    const uint64_t phoff = r.native(r.wide ? 32 : 28);
    // The stride between entries is the file's own e_phentsize, not a fixed entry size.
    const uint16_t phentsize = r.half(r.wide ? 54 : 42), phnum = r.half(r.wide ? 56 : 44);
    std::vector<Segment> segments;
    for (uint16_t i = 0; i < phnum; i++) {
        const uint64_t p = phoff + static_cast<uint64_t>(i) * phentsize;
        Segment s{};
        s.type = r.word(p);
        // p_flags directly follows p_type in 64-bit entries but comes after p_memsz in 32-bit
        // ones.
        s.flags = r.word(r.wide ? p + 4 : p + 24);
        s.offset = r.native(r.wide ? p + 8 : p + 4);
        s.vaddr = r.native(r.wide ? p + 16 : p + 8);
        s.filesz = r.native(r.wide ? p + 32 : p + 16);
        segments.push_back(s);
        if (s.type == PT_INTERP) facts.interpreter = r.text(s.offset);
        facts.relro |= s.type == PT_GNU_RELRO;
        if (s.type == PT_GNU_STACK) {
            facts.stack_marked = true;
            // When a file has several PT_GNU_STACK entries, the last one decides stack_executable.
            facts.stack_executable = (s.flags & PF_X) != 0;
        }
        if (s.type == PT_LOAD && (s.flags & PF_W) && (s.flags & PF_X)) facts.writable_and_executable = true;
    }
    // Maps an address through the first PT_LOAD segment whose file part holds it; an address only
    // in memory (past filesz) or in no segment throws.
    auto file_offset = [&](uint64_t vaddr) {
        for (const Segment& s : segments)
            if (s.type == PT_LOAD && vaddr >= s.vaddr && vaddr - s.vaddr < s.filesz) return s.offset + (vaddr - s.vaddr);
        throw std::runtime_error("ELF address outside the file's segments");
    };

    const unsigned entry = r.wide ? 16 : 8;
    for (const Segment& s : segments) {
        if (s.type != PT_DYNAMIC) continue;
        std::vector<uint64_t> needed_names;
        uint64_t strtab = 0;
        // Each entry is a tag and a value, two native words; the walk stops at DT_NULL or at the
        // segment's end.
        for (uint64_t d = s.offset; d + entry <= s.offset + s.filesz; d += entry) {
            const uint64_t tag = r.native(d), value = r.native(d + entry / 2);
            if (tag == DT_NULL) break;
            if (tag == DT_NEEDED) needed_names.push_back(value);
            // The DT_NEEDED names are resolved only after the whole walk, because DT_STRTAB may
            // come after them.
            if (tag == DT_STRTAB) strtab = file_offset(value);
            if (tag == DT_TEXTREL || (tag == DT_FLAGS && (value & DF_TEXTREL))) facts.text_relocations = true;
            if (tag == DT_BIND_NOW || (tag == DT_FLAGS && (value & DF_BIND_NOW)) ||
                (tag == DT_FLAGS_1 && (value & DF_1_NOW)))
                facts.bind_now = true;
            if (tag == DT_FLAGS_1 && (value & DF_1_PIE)) facts.pie_flag = true;
        }
        for (uint64_t name : needed_names) facts.needed.push_back(r.text(strtab + name));
    }

    // The dynamic symbols, through the section headers.
    const uint64_t shoff = r.native(r.wide ? 40 : 32);
    const uint16_t shentsize = r.half(r.wide ? 58 : 46), shnum = r.half(r.wide ? 60 : 48);
    auto section = [&](uint32_t index, unsigned field32, unsigned field64) {
        // Reads a native-sized field of section header 'index' at the offset for the file's class;
        // 16/24 is sh_offset and 20/32 is sh_size.
        return r.native(shoff + static_cast<uint64_t>(index) * shentsize + (r.wide ? field64 : field32));
    };
    for (uint16_t i = 0; i < shnum; i++) {
        if (r.word(shoff + static_cast<uint64_t>(i) * shentsize + 4) != SHT_DYNSYM) continue;
        const uint64_t offset = section(i, 16, 24), size = section(i, 20, 32);
        // sh_link of a dynamic symbol table gives the section whose sh_offset holds the symbol
        // names.
        const uint32_t link = r.word(shoff + static_cast<uint64_t>(i) * shentsize + (r.wide ? 40 : 24));
        const uint64_t names = section(link, 16, 24);
        const uint64_t symbol_size = r.wide ? 24 : 16;
        // The walk starts one entry in, skipping symbol 0, the null symbol.
        for (uint64_t sym = offset + symbol_size; sym + symbol_size <= offset + size; sym += symbol_size) {
            const uint32_t name = r.word(sym);
            // st_shndx is at 14 in 32-bit symbols and at 6 in 64-bit ones; 0 (SHN_UNDEF) with a
            // nonzero name marks an import.
            const uint16_t shndx = r.half(r.wide ? sym + 6 : sym + 14);
            if (shndx == 0 && name != 0) facts.imports.insert(r.text(names + name));
        }
    }
    return facts;
}

}  // namespace testing_support
