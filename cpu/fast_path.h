// A whole instruction on the fast path.
//
// Most instructions that touch memory find every operand in the fast range
// of its list (see FastRange): no callback, no fault, no walk. A handler of
// such a family first tries its instruction that way: it forms its
// addresses, finds the host position of each operand and makes none of its
// effects before every access is known to be a plain host access. Where one
// is not (another record, a callback, an odd address, a store into the next
// instruction's words, a capture that differs from memory), it makes
// nothing of the instruction and answers cpuGeneralPath: its threaded entry
// then runs it from its start through its general handler, out of line,
// which does all of it in the order the bus does (see threadedEntry).
//
// On the fast path nothing watches the order of the accesses and charges:
// the instruction may read, then write, then charge its whole count, and
// keeps no value across a call, so its code runs straight through.
#pragma once
#include "cpu/ea.h"
#include "cpu/threaded.h"

namespace korvo {

// The host position of offset d from the range's low (a byte at the word's
// position XOR 1, the word-swapped layout). Worked out before the
// range test, so that the two run side by side: in integers, since for an
// offset outside the range the position lies outside any host object, where
// pointer arithmetic is undefined; it is used only when the test passes.
template <int Size, typename P>
KORVO_INLINE P* fastPosition(const FastRange& f, uint32_t d) {
    return reinterpret_cast<P*>(reinterpret_cast<uintptr_t>(f.host) + (Size == 1 ? d ^ 1 : d));
}

// Whether an operand of Size bytes at address, read or written, lies in its
// list's fast range; p is then its host position.
template <int Size, bool Write, typename P>
KORVO_INLINE bool fastOperand(uint32_t address, P*& p) {
    const FastRange& f = Write ? (Size == 1 ? cpu.fast.writeByte : cpu.fast.writeWord)
                               : (Size == 1 ? cpu.fast.readByte : cpu.fast.readWord);
    const uint32_t d = address - f.low;
    p = fastPosition<Size, P>(f, d);
    return inFastRange<Size>(f, d);
}

// Whether an operand of Size bytes at address lies in both its read and its
// write range, mapped alike (FastRanges::modifyByte, modifyWord); p is then
// its host position.
template <int Size>
KORVO_INLINE bool fastModifyPlace(uint32_t address, uint8_t*& p) {
    const FastRange& f = Size == 1 ? cpu.fast.modifyByte : cpu.fast.modifyWord;
    const uint32_t d = address - f.low;
    p = fastPosition<Size, uint8_t>(f, d);
    return inFastRange<Size>(f, d);
}

template <int Size>
KORVO_INLINE uint32_t loadOperand(const uint8_t* p) {
    if constexpr (Size == 1)
        return *p;
    else if constexpr (Size == 2)
        return hostWord(p);
    else
        return hostLong(p);
}

template <int Size>
KORVO_INLINE void storeOperand(uint8_t* p, uint32_t value) {
    if constexpr (Size == 1)
        *p = static_cast<uint8_t>(value);
    else if constexpr (Size == 2)
        hostPutWord(p, static_cast<uint16_t>(value));
    else
        hostPutLong(p, value);
}

// A read on the fast path; false when the operand is not in its fast range.
template <int Size>
KORVO_INLINE bool fastRead(uint32_t address, uint32_t& value) {
    const uint8_t* p;
    if (!fastOperand<Size, false>(address, p)) [[unlikely]]
        return false;
    value = loadOperand<Size>(p);
    return true;
}

// A capturing store on the fast path, the instruction's last access (no
// later check may send it to the general path): false, with nothing
// stored, when the operand is not in its fast range or it touches the words
// of the instruction at s.hostPC, whose capture the general path must take.
template <int Size>
KORVO_INLINE bool fastStore(const Slice& s, uint32_t address, uint32_t value) {
    uint8_t* p;
    if (!fastOperand<Size, true>(address, p) || touchesCapture(s, p, Size)) [[unlikely]]
        return false;
    cpu.prefetchPtr = s.hostPC;
    storeOperand<Size>(p, value);
    return true;
}

// A jump on the fast path: false when the target lies outside the cached
// fetch bounds, where the general path looks its record up.
KORVO_INLINE bool fastJump(Slice& s, uint32_t pc) {
    if (pc < cpu.fetchLow || pc > cpu.fetchHigh) [[unlikely]]
        return false;
    s.hostPC = reinterpret_cast<const uint8_t*>(pc + cpu.fetchBase);
    return true;
}

// The register step of (An)+ and -(An) after a fast access: no fault can
// have come, and a word or long address is even.
template <Ea E, int Size>
KORVO_INLINE void stepOnFastPath(RegisterField reg, uint32_t address) {
    if constexpr (E == Ea::PostInc)
        addressRegister(reg) = address + addressStep<Size>(reg);
    else if constexpr (E == Ea::PreDec)
        addressRegister(reg) = address;
}

// An instruction that reads one memory operand of form E and writes no
// memory, on the fast path: the operand read, its address register
// stepped; work(t, value) then does the rest on the slice's copy t.
template <Ea E, int Size, typename Work>
KORVO_INLINE Cont fastReadOperand(Slice& s, RegisterField reg, Work work) {
    Slice t = s;
    const uint32_t address = eaAddress<E, Size>(t, reg);
    uint32_t value;
    if (!fastRead<Size>(address, value)) [[unlikely]]
        return Cont::cpuGeneralPath;
    cpu.accessAddress = address;
    stepOnFastPath<E, Size>(reg, address);
    work(t, value);
    s = t;
    return Cont::cpuDispatchTail;
}

// An instruction that reads a memory operand of form E and writes back
// op(t, value) to it, on the fast path: in the overlap of the operand's fast
// ranges and clear of the next instruction's words; the address
// register stepped after. The caller charges on s.
template <Ea E, int Size, typename Op>
KORVO_INLINE Cont fastModifyOperand(Slice& s, RegisterField reg, Op op) {
    Slice t = s;
    const uint32_t address = eaAddress<E, Size>(t, reg);
    uint8_t* p;
    if (!fastModifyPlace<Size>(address, p) || touchesCapture(t, p, Size)) [[unlikely]]
        return Cont::cpuGeneralPath;
    const uint32_t value = op(t, loadOperand<Size>(p));
    cpu.prefetchPtr = t.hostPC;
    storeOperand<Size>(p, value);
    cpu.accessAddress = address;
    stepOnFastPath<E, Size>(reg, address);
    s = t;
    return Cont::cpuDispatchTail;
}

} // namespace korvo
