// What DOS hands a program at its start, read without the machine: the
// command tail (the PSP's bytes from 80h) and the environment block. The
// MS-DOS host reads them through far pointers; the unit tests hand them
// byte arrays. 'peek(offset)' gives the environment block's byte at that
// offset in its segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva::msdos {

// The command tail: a length byte, then at most 127 characters, normally
// ended by a carriage return.
constexpr size_t COMMAND_TAIL_TEXT = 128;

// Splits the command tail at spaces and tabs into arguments, copied into
// 'text' and pointed at from arguments[first] on; at most 'capacity'
// slots are used and one more is set to nullptr. Returns the count of
// slots in use, 'first' included. DOS passes quotes on as they are: a
// quoted name with a space is no name a DOS file can have.
inline int split_command_tail(const uint8_t* tail, char (&text)[COMMAND_TAIL_TEXT], char** arguments, int first,
                              int capacity) {
    size_t n = tail[0];
    if (n > COMMAND_TAIL_TEXT - 1) n = COMMAND_TAIL_TEXT - 1;
    size_t i = 0;
    for (; i < n && tail[1 + i] != '\r'; i++) text[i] = static_cast<char>(tail[1 + i] == '\0' ? ' ' : tail[1 + i]);
    text[i] = '\0';
    int count = first;
    char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '\0' || count >= capacity - 1) break;
        arguments[count++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') p++;
        if (*p != '\0') *p++ = '\0';
    }
    arguments[count] = nullptr;
    return count;
}

// The environment block is at most 32 KiB: strings "NAME=value", each
// ended by a NUL, then an empty string; from DOS 3 on, a word (the count
// of strings after it, 1) and the program's full path.
constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;

// Copies the value of the variable named exactly 'name' into 'value'
// (capacity 'size'). False when there is none, or when it does not fit.
template <typename Peek>
bool find_variable(Peek peek, const char* name, char* value, size_t size) {
    uint16_t at = 0;
    while (at < ENVIRONMENT_LIMIT && peek(at) != 0) {
        uint16_t k = 0;
        while (name[k] != '\0' && peek(static_cast<uint16_t>(at + k)) == static_cast<uint8_t>(name[k])) k++;
        at = static_cast<uint16_t>(at + k);
        if (name[k] == '\0' && peek(at) == '=') {
            at++;
            for (size_t i = 0; i < size; i++, at++) {
                value[i] = static_cast<char>(peek(at));
                if (value[i] == '\0') return true;
                if (at >= ENVIRONMENT_LIMIT) return false;
            }
            return false;
        }
        while (at < ENVIRONMENT_LIMIT && peek(at) != 0) at++;
        at++;
    }
    return false;
}

// Copies the program's path that DOS 3 and later put after the strings
// into 'path' (capacity 'size'). False when there is none (DOS 2 puts
// none, and its word may be missing or 0), or when it does not fit.
template <typename Peek>
bool find_program_path(Peek peek, char* path, size_t size) {
    uint16_t at = 0;
    while (at < ENVIRONMENT_LIMIT && peek(at) != 0) {
        while (at < ENVIRONMENT_LIMIT && peek(at) != 0) at++;
        at++;
    }
    at++;  // the empty string that ends them
    if (at + 3u >= ENVIRONMENT_LIMIT) return false;
    if ((peek(at) | peek(static_cast<uint16_t>(at + 1)) << 8) == 0) return false;
    at = static_cast<uint16_t>(at + 2);
    for (size_t i = 0; i < size && at < ENVIRONMENT_LIMIT; i++, at++) {
        path[i] = static_cast<char>(peek(at));
        if (path[i] == '\0') return i != 0;
    }
    return false;
}

}  // namespace morva::msdos
