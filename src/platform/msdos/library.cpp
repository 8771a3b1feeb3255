// The library routines the compiled code calls: the memory and string
// functions, with the string instructions (every object is in the one
// segment, so counts and offsets fit CX, SI and DI), and the 64-bit
// helpers that clang calls for a 32-bit target. Built with -fno-builtin,
// so that the loops below are not turned back into calls to themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* d, const void* s, size_t n) {
    void* r = d;
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return r;
}

void* memmove(void* d, const void* s, size_t n) {
    if (d <= s || static_cast<const char*>(s) + n <= d) return memcpy(d, s, n);
    void* r = d;
    d = static_cast<char*>(d) + n - 1;
    s = static_cast<const char*>(s) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return r;
}

void* memset(void* d, int c, size_t n) {
    void* r = d;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return r;
}

int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (; n != 0; n--, p++, q++)
        if (*p != *q) return *p - *q;
    return 0;
}

void* memchr(const void* s, int c, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(s);
    for (; n != 0; n--, p++)
        if (*p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
    return nullptr;
}

char* strchr(const char* s, int c) {
    for (;; s++) {
        if (*s == static_cast<char>(c)) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

size_t strcspn(const char* s, const char* reject) {
    size_t n = 0;
    for (; s[n] != '\0'; n++)
        for (const char* r = reject; *r != '\0'; r++)
            if (s[n] == *r) return n;
    return n;
}

size_t strlen(const char* s) {
    const char* p = s;
    while (*p != '\0') p++;
    return static_cast<size_t>(p - s);
}

// The 64-bit helpers clang calls: shifts by a variable count (the squeeze
// decoder's bit window, at -Oz) and the unsigned division of the
// listing's ratios. Written on 32-bit halves, so they call nothing.
union Halves {
    uint64_t whole;
    struct {
        uint32_t low, high;
    } h;
};

uint64_t __ashldi3(uint64_t v, int n) {
    Halves x{v};
    if (n >= 32) {
        x.h.high = x.h.low << (n - 32);
        x.h.low = 0;
    } else if (n > 0) {
        x.h.high = x.h.high << n | x.h.low >> (32 - n);
        x.h.low <<= n;
    }
    return x.whole;
}

uint64_t __lshrdi3(uint64_t v, int n) {
    Halves x{v};
    if (n >= 32) {
        x.h.low = x.h.high >> (n - 32);
        x.h.high = 0;
    } else if (n > 0) {
        x.h.low = x.h.low >> n | x.h.high << (32 - n);
        x.h.high >>= n;
    }
    return x.whole;
}

// Shift and subtract; a quotient whose operands fit 32 bits takes the
// processor's division.
uint64_t __udivdi3(uint64_t n, uint64_t d) {
    Halves hn{n}, hd{d};
    if (hn.h.high == 0 && hd.h.high == 0) return hd.h.low == 0 ? 0 : hn.h.low / hd.h.low;
    uint64_t q = 0, r = 0;
    for (int i = 63; i >= 0; i--) {
        r = r << 1 | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= uint64_t{1} << i;
        }
    }
    return q;
}

}  // extern "C"
