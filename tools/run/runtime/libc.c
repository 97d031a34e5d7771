/* The few library functions GCC may call even in a freestanding program
 * (block copies and fills, compares), and number output for the console.
 * Built with -fno-tree-loop-distribute-patterns, so that these loops are
 * not turned back into calls of themselves. */
#include <stddef.h>

#include "korvo_run.h"

void *memcpy(void *dest, const void *src, size_t n)
{
    unsigned char *d = dest;
    const unsigned char *s = src;
    while (n--)
        *d++ = *s++;
    return dest;
}

void *memmove(void *dest, const void *src, size_t n)
{
    unsigned char *d = dest;
    const unsigned char *s = src;
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n--)
            *--d = *--s;
    }
    return dest;
}

void *memset(void *dest, int c, size_t n)
{
    unsigned char *d = dest;
    while (n--)
        *d++ = (unsigned char)c;
    return dest;
}

int memcmp(const void *a, const void *b, size_t n)
{
    const unsigned char *p = a, *q = b;
    for (; n; --n, ++p, ++q)
        if (*p != *q)
            return *p < *q ? -1 : 1;
    return 0;
}

size_t strlen(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void korvo_put_decimal(long value)
{
    char digits[12];
    int n = 0;
    unsigned long v = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        korvo_putc('-');
    while (n)
        korvo_putc(digits[--n]);
}

void korvo_put_hex(unsigned long value, int digits)
{
    while (digits-- > 0)
        korvo_putc("0123456789abcdef"[(value >> (4 * digits)) & 15]);
}
