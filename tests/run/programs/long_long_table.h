/* The 64-bit arithmetic that long_long.c runs on the 68000 and the tests
 * run on the host, C that compiles as both C and C++: every operation over
 * a table of edge values, each group folded into a 32-bit checksum. On the
 * 68000 the operators are calls of the runtime's helpers, and the helpers
 * GCC calls at some optimisation levels only (the shifts) or never (the
 * compares, negation, __udivmoddi4) are called by name; on the host the
 * same group uses the operators. Left out, as C leaves them undefined:
 * division by zero, the most negative number divided by -1, and the
 * leading or trailing zeros of 0 (long_long.c prints those apart). */
#ifndef LONG_LONG_TABLE_H
#define LONG_LONG_TABLE_H

typedef unsigned long long u64;
typedef long long s64;
typedef unsigned int u32;
typedef int s32;

#ifdef __mc68000__
u64 __ashldi3(u64 a, int n);
u64 __lshrdi3(u64 a, int n);
s64 __ashrdi3(s64 a, int n);
s64 __negdi2(s64 a);
int __cmpdi2(s64 a, s64 b);
int __ucmpdi2(u64 a, u64 b);
u64 __udivmoddi4(u64 a, u64 b, u64 *remainder);
#define SHIFT_LEFT(a, n) __ashldi3(a, n)
#define SHIFT_RIGHT(a, n) __lshrdi3(a, n)
#define SHIFT_RIGHT_SIGNED(a, n) __ashrdi3(a, n)
#define NEGATE(a) __negdi2(a)
#define COMPARE(a, b) __cmpdi2(a, b)
#define COMPARE_UNSIGNED(a, b) __ucmpdi2(a, b)
#define DIVIDE_WITH_REMAINDER(a, b, r) __udivmoddi4(a, b, r)
#else
#define SHIFT_LEFT(a, n) ((a) << (n))
#define SHIFT_RIGHT(a, n) ((a) >> (n))
#define SHIFT_RIGHT_SIGNED(a, n) ((a) >> (n))
#define NEGATE(a) ((s64)(0 - (u64)(a)))
#define COMPARE(a, b) ((a) < (b) ? 0 : (a) == (b) ? 1 : 2)
#define COMPARE_UNSIGNED(a, b) ((a) < (b) ? 0 : (a) == (b) ? 1 : 2)
#define DIVIDE_WITH_REMAINDER(a, b, r) (*(r) = (a) % (b), (a) / (b))
#endif

#define LONG_LONG_SMALLEST ((s64)0x8000000000000000ull)

/* The checksums, one a group, in the order long_long.c prints them. */
enum { MULTIPLY, DIVIDE_UNSIGNED, DIVIDE_SIGNED, SHIFT, COMPARISON, BITS, BY_NAME, GROUPS };

static const char *const long_long_group_names[GROUPS] = {
    "multiply", "divide unsigned", "divide signed", "shift", "compare", "bits", "by name",
};

/* Edges of the words and longs, of the sign, powers of two and their
 * neighbours, values whose high long is 0 or all ones, and some without a
 * pattern; long_long_values() adds more of those. */
static const u64 long_long_edges[] = {
    0, 1, 2, 3, 5, 7, 10, 0xFFFF, 0x10000, 0x10001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000,
    0x100000001, 0x1FFFFFFFF, 0x0000FFFF00000000, 0x00010000FFFFFFFF, 0x0000800000000000, 0x0000FFFFFFFFFFFF,
    0x3FFFFFFFFFFFFFFF, 0x4000000000000000, 0x4000000000000001, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000,
    0x8000000000000001, 0x8000000080000000, 0x7FFFFFFF80000000, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE,
    0xFFFFFFFFFFFFFFF6, 0xFFFFFFFF00000000, 0xFFFFFFFF80000000, 0xFFFFFFFF7FFFFFFF, 0xFFFFFFFFFFFF0000,
    0x123456789ABCDEF0, 0xFEDCBA9876543210, 0xDEADBEEFCAFEBABE, 0x00000000DEADBEEF, 0x0000000012345678,
};

#define LONG_LONG_EDGES (sizeof long_long_edges / sizeof long_long_edges[0])
#define LONG_LONG_MORE 12
#define LONG_LONG_VALUES (LONG_LONG_EDGES + LONG_LONG_MORE)

/* A 32-bit xorshift, so that the values do not depend on what is tested. */
static u32 long_long_next(u32 *state)
{
    u32 x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

static void long_long_values(u64 *values)
{
    u32 state = 0x2545F491;
    unsigned i;
    for (i = 0; i < LONG_LONG_EDGES; ++i)
        values[i] = long_long_edges[i];
    for (i = 0; i < LONG_LONG_MORE; ++i) {
        u32 high = long_long_next(&state), low = long_long_next(&state);
        if (i % 4 == 1)
            high = 0; /* a long */
        else if (i % 4 == 2)
            high &= 0xFF; /* a little more than a long */
        values[LONG_LONG_EDGES + i] = ((u64)high << 32) | low;
    }
}

static u32 long_long_mix(u32 h, u64 v)
{
    h = ((h << 5) | (h >> 27)) ^ (u32)(v >> 32);
    return ((h << 5) | (h >> 27)) ^ (u32)v;
}

/* The bits builtins of a 32-bit value, the leading and trailing zeros of
 * 0 left out. */
static u32 long_long_bits32(u32 h, u32 x)
{
    const int s = (int)x;
    if (x != 0) {
        h = long_long_mix(h, (u64)__builtin_clz(x));
        h = long_long_mix(h, (u64)__builtin_ctz(x));
    }
    h = long_long_mix(h, (u64)__builtin_popcount(x));
    h = long_long_mix(h, (u64)__builtin_parity(x));
    h = long_long_mix(h, (u64)__builtin_ffs(s));
    return long_long_mix(h, (u64)__builtin_clrsb(s));
}

static void long_long_table(u32 sums[GROUPS])
{
    u64 values[LONG_LONG_VALUES];
    unsigned i, j;
    int n;
    long_long_values(values);
    for (i = 0; i < GROUPS; ++i)
        sums[i] = 0;
    for (i = 0; i < LONG_LONG_VALUES; ++i) {
        const u64 a = values[i];
        const s64 sa = (s64)a;
        for (j = 0; j < LONG_LONG_VALUES; ++j) {
            const u64 b = values[j];
            const s64 sb = (s64)b;
            u64 r = 0;
            sums[MULTIPLY] = long_long_mix(sums[MULTIPLY], a * b);
            /* Signed products of the signed halves: C leaves a product of two
             * 64-bit values that overflows undefined (the host's sanitizer
             * stops on it), and these never overflow. */
            sums[MULTIPLY] = long_long_mix(sums[MULTIPLY], (u64)((s64)(s32)a * (s64)(s32)b));
            sums[MULTIPLY] = long_long_mix(sums[MULTIPLY], (u64)((s64)(s32)(a >> 32) * (s64)(s32)(b >> 32)));
            sums[COMPARISON] = long_long_mix(sums[COMPARISON], (u64)((sa < sb) | (a < b) << 1 | (a == b) << 2 |
                                                                     (sa >= sb) << 3 | (a >= b) << 4));
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], (u64)COMPARE(sa, sb));
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], (u64)COMPARE_UNSIGNED(a, b));
            if (b == 0)
                continue;
            sums[DIVIDE_UNSIGNED] = long_long_mix(sums[DIVIDE_UNSIGNED], a / b);
            sums[DIVIDE_UNSIGNED] = long_long_mix(sums[DIVIDE_UNSIGNED], a % b);
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], DIVIDE_WITH_REMAINDER(a, b, &r));
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], r);
            if (sa == LONG_LONG_SMALLEST && sb == -1)
                continue;
            sums[DIVIDE_SIGNED] = long_long_mix(sums[DIVIDE_SIGNED], (u64)(sa / sb));
            sums[DIVIDE_SIGNED] = long_long_mix(sums[DIVIDE_SIGNED], (u64)(sa % sb));
        }
        for (n = 0; n < 64; ++n) {
            sums[SHIFT] = long_long_mix(sums[SHIFT], a << n);
            sums[SHIFT] = long_long_mix(sums[SHIFT], a >> n);
            sums[SHIFT] = long_long_mix(sums[SHIFT], (u64)(sa >> n));
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], SHIFT_LEFT(a, n));
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], SHIFT_RIGHT(a, n));
            sums[BY_NAME] = long_long_mix(sums[BY_NAME], (u64)SHIFT_RIGHT_SIGNED(sa, n));
        }
        sums[BY_NAME] = long_long_mix(sums[BY_NAME], (u64)NEGATE(sa));
        if (a != 0) {
            sums[BITS] = long_long_mix(sums[BITS], (u64)__builtin_clzll(a));
            sums[BITS] = long_long_mix(sums[BITS], (u64)__builtin_ctzll(a));
        }
        sums[BITS] = long_long_mix(sums[BITS], (u64)__builtin_popcountll(a));
        sums[BITS] = long_long_mix(sums[BITS], (u64)__builtin_parityll(a));
        sums[BITS] = long_long_mix(sums[BITS], (u64)__builtin_ffsll(sa));
        sums[BITS] = long_long_mix(sums[BITS], (u64)__builtin_clrsbll(sa));
        sums[BITS] = long_long_bits32(sums[BITS], (u32)(a >> 32));
        sums[BITS] = long_long_bits32(sums[BITS], (u32)a);
    }
}

#endif
