// Code page 437, the character set of the program's output, as Unicode.
//
// The program writes DOS bytes. A host console that speaks Unicode (a UTF-8
// terminal, the Windows console) is shown the glyph each byte had on a DOS
// screen instead. The table is portable data with no OS dependence, so both
// hosts and the tests share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// The glyphs of bytes 80h to FFh.
inline constexpr uint16_t CP437_HIGH_GLYPHS[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The one control byte the program itself shows as a glyph: the arrow of
// the More prompt's Enter symbol (11h C4h D9h).
inline constexpr uint8_t CP437_LEFT_POINTER = 0x11;
inline constexpr uint16_t CP437_LEFT_POINTER_GLYPH = 0x25C4;

// The code point shown for byte c: its glyph for 80h to FFh, otherwise the
// byte itself (ASCII, and controls that act as controls).
constexpr uint16_t cp437_glyph(uint8_t c) {
    return c >= 0x80 ? CP437_HIGH_GLYPHS[c - 0x80] : c;
}

// The code point shown for byte c in the program's own screen texts, which
// also draw the left pointer.
constexpr uint16_t cp437_symbol_glyph(uint8_t c) {
    return c == CP437_LEFT_POINTER ? CP437_LEFT_POINTER_GLYPH : cp437_glyph(c);
}

// Encodes a code point below 10000h as UTF-8 into out; returns the length.
constexpr size_t utf8_encode(uint16_t code_point, uint8_t out[3]) {
    if (code_point < 0x80) {
        out[0] = static_cast<uint8_t>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (code_point >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (code_point >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    return 3;
}

}  // namespace morva
