// Calls into the shared slow paths that keep every general register of
// the caller.
//
// A handler's fast path calls nothing, but its slow paths do (the walk of a
// region list, a callback, a fetch-record lookup). For an ordinary call the
// compiler must keep whatever the handler needs afterwards in registers
// the callee saves, and those it has to save and restore itself, on the
// fast path too: pushes and pops in most handlers that touch memory. Made
// through the trampoline below, the call keeps every register but the
// result's, so nothing needs saving, and the cost stays on the slow path.
//
// On x86-64 with GCC or clang: the call skips the red zone below the stack
// pointer, which a leaf handler may use, and the trampoline aligns the stack
// for the callee. The callee is an ordinary function; vector registers are
// declared clobbered. Elsewhere it is a plain call.
#pragma once
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(KORVO_PLAIN_SLOW_CALLS)
#define KORVO_PRESERVING_CALLS 1
#endif

namespace korvo {

#ifdef KORVO_PRESERVING_CALLS
extern "C" void korvoPreservingTrampoline();

namespace detail {
// An argument as the callee's register holds it: references go as their
// address, as the calling convention passes them.
template <typename P, typename A>
inline uint64_t argumentWord(A&& a) {
    if constexpr (std::is_reference_v<P>)
        return reinterpret_cast<uintptr_t>(&a);
    else if constexpr (std::is_pointer_v<P>)
        return reinterpret_cast<uintptr_t>(a);
    else
        return static_cast<uint64_t>(static_cast<P>(a));
}
} // namespace detail

#define KORVO_PRESERVING_CLOBBERS                                                                                \
    "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", \
        "xmm12", "xmm13", "xmm14", "xmm15", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
#define KORVO_PRESERVING_ASM "lea -128(%%rsp), %%rsp\n\tcall korvoPreservingTrampoline\n\tlea 128(%%rsp), %%rsp"

template <typename R, typename... P, typename... A>
inline __attribute__((always_inline)) R callPreserving(R (*fn)(P...), A&&... args) {
    static_assert(sizeof...(P) == sizeof...(A) && sizeof...(P) <= 6, "up to six register arguments");
    const uint64_t w[6] = {detail::argumentWord<P>(static_cast<A&&>(args))...};
    register uint64_t rax asm("rax") = reinterpret_cast<uintptr_t>(fn);
    register uint64_t rdi asm("rdi") = w[0];
    register uint64_t rsi asm("rsi") = w[1];
    register uint64_t rdx asm("rdx") = w[2];
    register uint64_t rcx asm("rcx") = w[3];
    register uint64_t r8 asm("r8") = w[4];
    register uint64_t r9 asm("r9") = w[5];
    asm volatile(KORVO_PRESERVING_ASM
                 : "+r"(rax)
                 : "r"(rdi), "r"(rsi), "r"(rdx), "r"(rcx), "r"(r8), "r"(r9)
                 : KORVO_PRESERVING_CLOBBERS);
    if constexpr (std::is_same_v<R, bool>)
        return static_cast<uint8_t>(rax) != 0;
    else if constexpr (!std::is_void_v<R>)
        return static_cast<R>(rax);
}
#else
template <typename R, typename... P, typename... A>
inline R callPreserving(R (*fn)(P...), A&&... args) {
    return fn(static_cast<A&&>(args)...);
}
#endif

} // namespace korvo
