// N, Z, V and C of an addition, a subtraction or a moved value, in the
// working layout (see Slice): the host's own flags where it has them, plain
// arithmetic elsewhere.
//
// On x86-64 one host instruction at the operand's own size sets SF, ZF, OF
// and CF as the 68000 sets N, Z, V and C (a 68000 borrow is the host's
// carry out of SUB and CMP). LAHF copies SF, ZF and CF to bits 7, 6 and 0
// of AH, their places in the working flags, and for an addition or a
// subtraction SETO puts OF in CH, bit 8. The result is built in ECX, where
// the threaded entries hand the flags on, so no register copy follows.
// Other bits come along (AH's bits 1, 2 and 4, and the high half of ECX
// after an addition or subtraction): nothing reads the working flags but
// through kFlagN/Z/V/C, so they are never seen. A handful of host
// instructions instead of about fifteen for every ADD, SUB, CMP and MOVE.

#pragma once
#include <cstdint>
#include <type_traits>
#include "cpu/context.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(KORVO_PORTABLE_FLAGS)
#define KORVO_HOST_FLAGS 1
#endif

namespace korvo {

// ---- the portable forms (the reference the host forms are tested against) ----

template <typename T>
constexpr uint32_t portableNZ(T r) {
    using S = std::make_signed_t<T>;
    return (static_cast<S>(r) < 0 ? kFlagN : 0) | (r == 0 ? kFlagZ : 0);
}

template <typename T>
constexpr T portableAdd(T dst, T src, uint32_t& flags) {
    const T r = static_cast<T>(dst + src);
    const bool c = r < dst;
    const bool v = static_cast<std::make_signed_t<T>>((src ^ r) & (dst ^ r)) < 0;
    flags = workingFlags(portableNZ(r) | (c ? kFlagC : 0), v);
    return r;
}

template <typename T>
constexpr T portableSub(T dst, T src, uint32_t& flags) {
    const T r = static_cast<T>(dst - src);
    const bool c = src > dst;
    const bool v = static_cast<std::make_signed_t<T>>((src ^ dst) & (r ^ dst)) < 0;
    flags = workingFlags(portableNZ(r) | (c ? kFlagC : 0), v);
    return r;
}

// ---- what the core uses ----

// N and Z of r, V and C clear.
template <typename T>
inline uint32_t flagsNZ(T r) {
#ifdef KORVO_HOST_FLAGS
    uint32_t f, ah;
    asm("test %[r], %[r]\n\t"
        "lahf\n\t"
        "movzbl %%ah, %[f]"
        : [f] "=c"(f), "=&a"(ah)
        : [r] "q"(r)
        : "cc");
    return f;
#else
    return portableNZ(r);
#endif
}

#ifdef KORVO_HOST_FLAGS
// The host instruction INSN (add or sub) on dst and src, its flags to
// flags (bits 16-31 are left as they were): OF into CH, then AH into CL.
#define KORVO_HOST_ARITH(insn, dst, src, flags)              \
    do {                                                     \
        uint32_t ah_;                                        \
        asm(insn " %[s], %[r]\n\t"                           \
            "seto %%ch\n\t"                                  \
            "lahf\n\t"                                       \
            "mov %%ah, %%cl"                                 \
            : [r] "+q"(dst), [f] "=&c"(flags), "=&a"(ah_)    \
            : [s] "q"(src)                                   \
            : "cc");                                         \
    } while (0)
#endif

// dst + src, or dst - src when Subtract, at T's size; flags gets N, Z, V
// and C (for a subtraction C is the borrow).
template <bool Subtract, typename T>
inline T hostArith(T dst, T src, uint32_t& flags) {
#ifdef KORVO_HOST_FLAGS
    if constexpr (Subtract)
        KORVO_HOST_ARITH("sub", dst, src, flags);
    else
        KORVO_HOST_ARITH("add", dst, src, flags);
    return dst;
#else
    return Subtract ? portableSub(dst, src, flags) : portableAdd(dst, src, flags);
#endif
}

template <typename T>
inline T hostAdd(T dst, T src, uint32_t& flags) { return hostArith<false>(dst, src, flags); }
template <typename T>
inline T hostSub(T dst, T src, uint32_t& flags) { return hostArith<true>(dst, src, flags); }

// Lowers the low word of r by one, as DBcc counts; true when it was 0 (it
// wraps to 0xFFFF). On x86-64 one host instruction on the word in memory,
// whose borrow says it.
inline bool decrementLowWord(uint32_t& r) {
#ifdef KORVO_HOST_FLAGS
    bool wasZero;
    asm("subw $1, %[r]" : [r] "+m"(r), "=@ccc"(wasZero));
    return wasZero;
#else
    const uint32_t count = r & 0xFFFF;
    r = (r & 0xFFFF0000u) | ((count - 1) & 0xFFFF);
    return count == 0;
#endif
}

} // namespace korvo
