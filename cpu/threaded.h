// Threaded dispatch: each handler is entered with the slice's hot values
// (host PC, cycles left, opcode, flags) as arguments, runs its
// instruction on a local copy of them and jumps straight to the handler of
// the next opcode. Anything but a plain completion (an SR write, a slice
// end, a bus error request) writes the values
// to threadedExit and returns to the loop, which takes them back and handles
// it as before. The jump is a call in tail position: when the compiler does not
// turn it into a jump every instruction would add a frame, so builds that
// cannot count on it (unoptimised, sanitised: their instrumented frames keep
// some calls from becoming jumps) return to the loop after each one.
#pragma once
#include "cpu/memory.h"

namespace korvo {

// flags: the slice's working flags as they are (see Slice).
using ThreadedHandler = Cont (*)(const uint8_t* hostPC, int32_t cyclesLeft, uintptr_t opcode, uint32_t flags);

extern ThreadedHandler threadedTable[65536];

// The slice's values as the last entry left them when it returned to the
// loop. A fixed place rather than an argument: no register of the entries
// is held for it.
extern Slice threadedExit;

#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(KORVO_NO_THREADING)
constexpr bool kThreadedChain = true;
#else
constexpr bool kThreadedChain = false;
#endif

// The end of every threaded entry: what the loop does before each
// instruction (see cpuExecute) when nothing is out of the way. The slice end
// is left to it, and so are a bus error request, a fault of the last
// instruction (its flags are cleared there) and a capture that differs from
// memory: what raises them parks the budget (parkForLoop), so one sign test
// covers them all.
KORVO_INLINE Cont threadedTail(Cont c, const uint8_t* hostPC, int32_t cyclesLeft, uintptr_t opcode, uint32_t flags) {
    if (!kThreadedChain || c != Cont::cpuDispatchTail || cyclesLeft < 0) [[unlikely]] {
        threadedExit = Slice{hostPC, cyclesLeft, opcode, flags};
        return c;
    }
    const uintptr_t op = hostWord(hostPC);
    return threadedTable[op](hostPC + 2, cyclesLeft, op, flags);
}

// The threaded entry of handler H: H and everything it calls in its own
// file are inlined on a local slice. The shared access and jump paths hand
// their out-of-line routines a copy of it (onSliceCopy), so its address is
// never taken and its fields stay in registers from one entry to the next.
//
// A handler with a fast path (cpu/fast_path.h) has its general handler G
// beside it: when H answers cpuGeneralPath, G runs the instruction from its
// start, out of line, on the slice as it came, and the entry runs on from
// there along a tail of its own, so that nothing of that path joins H's.
// Whether a general handler G is given, and the handler the plain table
// holds: G when it is, else H. Specialised on nullptr rather than compared
// with it, which GCC does not take as a constant under the sanitizers.
template <OpHandler G>
inline constexpr bool kHasGeneral = true;
template <>
inline constexpr bool kHasGeneral<nullptr> = false;
template <OpHandler H, OpHandler G>
inline constexpr OpHandler kTableHandler = G;
template <OpHandler H>
inline constexpr OpHandler kTableHandler<H, nullptr> = H;

template <OpHandler H, OpHandler G = nullptr>
[[gnu::flatten, gnu::noinline]] Cont threadedEntry(const uint8_t* hostPC, int32_t cyclesLeft, uintptr_t opcode,
                                                   uint32_t flags) {
    Cont c;
    {
        Slice s{hostPC, cyclesLeft, opcode, flags};
        c = H(s);
        if constexpr (kHasGeneral<G>) {
            if (c == Cont::cpuGeneralPath) [[unlikely]] {
                Slice g{hostPC, cyclesLeft, opcode, flags};
                c = onSliceCopy(g, [](Slice& t) { return callPreserving(G, t); });
                return threadedTail(c, g.hostPC, g.cyclesLeft, g.opcode, g.flags);
            }
        }
        hostPC = s.hostPC;
        cyclesLeft = s.cyclesLeft;
        opcode = s.opcode;
        flags = s.flags;
    }
    return threadedTail(c, hostPC, cyclesLeft, opcode, flags);
}

// H's threaded entry with a count: what the instruction observer's table
// (observe.h) holds for the opcodes its hooks do not see. One add and a jump
// to the entry: a whole copy of each entry with the add in front would
// spare a run that only counts its instructions (korvo-run's plain run)
// the jump, about 4% of its time, for as much code again as all the entries
// take. Each entry counts in a counter of its own: one shared counter would
// chain every instruction to the last through memory. (Carrying the count in
// a register costs more: the handlers' out-of-line paths keep it.)
template <OpHandler H>
struct EntryCount {
    static inline uint64_t value = 0;
};
template <OpHandler H, OpHandler G = nullptr>
Cont countedEntry(const uint8_t* hostPC, int32_t cyclesLeft, uintptr_t opcode, uint32_t flags) {
    ++EntryCount<H>::value;
    return threadedEntry<H, G>(hostPC, cyclesLeft, opcode, flags);
}

// Records H's threaded and counted entries, and the counter of the latter,
// for the table builders.
bool registerThreadedEntry(OpHandler plain, ThreadedHandler threaded, ThreadedHandler counted, uint64_t* count);
template <OpHandler H, OpHandler G = nullptr>
struct ThreadedRegistration {
    static inline const bool done = registerThreadedEntry(kTableHandler<H, G>, &threadedEntry<H, G>,
                                                          &countedEntry<H, G>, &EntryCount<H>::value);
};

// What a family's table builder takes a handler through: H itself, with its
// threaded entry made and recorded. A handler not taken through here is
// entered through a generic entry that calls it out of line. With a general
// handler G, H is a fast path (cpu/fast_path.h): G is what the plain table
// holds, and its threaded entry runs H.
template <OpHandler H, OpHandler G = nullptr>
constexpr OpHandler threaded() {
    (void)&ThreadedRegistration<H, G>::done;
    return kTableHandler<H, G>;
}

// The threaded entry recorded for a handler, or the generic one.
ThreadedHandler threadedEntryFor(OpHandler plain);
// The counted entry of a threaded entry that threadedEntryFor gave.
ThreadedHandler countedEntryFor(ThreadedHandler threaded);
// The counts of all counted entries together, and their reset.
uint64_t countedEntriesTotal();
void clearCountedEntries();

// After the table is filled: an installed instruction observer (observe.h)
// takes the new entries as the core's own and stays in place.
void keepInstructionObserver();

} // namespace korvo
