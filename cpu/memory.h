// Data access through the region lists, the prefetch capture and the
// instruction-stream fetches. The direct-record paths are inline; callbacks,
// exceptions and the odd cases live out of line in memory.cpp.
#pragma once
#include <cstring>
#include <type_traits>
#include "cpu/context.h"
#include "cpu/preserving_call.h"

namespace korvo {

// The inline parts of the access path are a few instructions each; they are
// always inlined, so no handler calls an out-of-line copy of them.
#define KORVO_INLINE inline __attribute__((always_inline))

// ---- host memory in the word-swapped layout ----

inline uint16_t hostWord(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void hostPutWord(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
// A long is two words, the high word at the lower position.
inline uint32_t hostLong(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v << 16) | (v >> 16);
}
inline void hostPutLong(uint8_t* p, uint32_t v) {
    v = (v << 16) | (v >> 16);
    std::memcpy(p, &v, 4);
}

// low <= a <= high; a record whose low lies above its high matches nothing.
inline bool regionHolds(uint32_t low, uint32_t high, uint32_t a) { return a >= low && a <= high; }
inline bool regionHolds(const DataRegion* r, uint32_t a) { return regionHolds(r->low, r->high, a); }

// Where the fetch points after a failed fetch-region lookup: a page of all
// ones that no store ever captures, so the PC stays recoverable.
extern uint8_t deadPage[];
constexpr size_t kDeadPageSize = 4096;
inline bool inDeadPage(const uint8_t* p) {
    return static_cast<size_t>(p - deadPage) < kDeadPageSize;
}

// Runs an out-of-line routine on a copy of the slice and takes the copy
// back: the handler's own slice never has its address taken, so the
// compiler can keep its fields in registers on the fast paths. The copy has
// a fixed place, so a handler needs no stack frame for it. One place does:
// slices do not nest, and a routine that reaches here again from within
// such a routine hands in that same copy.
extern Slice sliceCopy;
template <typename F>
KORVO_INLINE decltype(auto) onSliceCopy(Slice& s, F f) {
    sliceCopy = s;
    if constexpr (std::is_void_v<decltype(f(sliceCopy))>) {
        f(sliceCopy);
        s = sliceCopy;
    } else {
        auto r = f(sliceCopy);
        s = sliceCopy;
        return r;
    }
}

// ---- out-of-line parts ----
uint32_t readByteCallback(Slice& s, const DataRegion* r, uint32_t a);
uint32_t readWordCallback(Slice& s, const DataRegion* r, uint32_t a);
// endAtFault (the families whose instruction ends at a faulting access): a
// bus error that a callback asks for ends the access there, with nothing
// further of it read or written: no low word of a long that crosses the end
// of its record, no later record of a write walk.
uint32_t readLongSlow(Slice& s, const DataRegion* r, uint32_t address, bool endAtFault);
uint32_t oddAccessRead(Slice& s);
void oddAccessWrite(Slice& s);
// Return true when the callback's write raised a bus error.
bool writeByteCallback(Slice& s, const DataRegion* r, uint32_t a, uint32_t value);
bool writeWordCallback(Slice& s, const DataRegion* r, uint32_t a, uint32_t value);
void unmappedWrite(Slice& s);
// A long on a callback record, or one that crosses the end of its record.
// Returns true when the long write ends there (it crossed the end, or with
// endAtFault a callback asked for a bus error).
template <bool Capture>
bool writeLongRecordSlow(Slice& s, const DataRegion* r, uint32_t address, uint32_t value, bool endAtFault);

// Keeps the rest of the faulting instruction's stores out of the frames its
// access errors stacked, [low, top): empties the write fast ranges, so that
// those stores take the walk, which drops one that would land there. The
// first write walked after the instruction puts the ranges back.
void guardFrames(uint32_t low, uint32_t top);

// Makes the fast ranges those of the current lists after a switch of the
// lists by the mode (a pointer compare when they are the ones in place).
void selectFastRanges();
// The same between slices and at the slice start, where the host may have
// set other lists or changed a record in place.
void refreshFastRanges();
// The fast range of one list for reads or for writes (none while an access
// observer is installed).
FastRange fastRangeOf(const DataRegion* list, bool write);

// The fetch record of a PC; sets fetchBase, the cached bounds and hostPC.
// Returns false when no record holds it (the slice is then cut and a bus
// error requested).
bool cpuRebasePC(Slice& s, uint32_t pc);

// Loads a new PC, looking the fetch record up only when the PC leaves the
// cached bounds.
KORVO_INLINE void cpuJump(Slice& s, uint32_t pc) {
    if (pc < cpu.fetchLow || pc > cpu.fetchHigh) [[unlikely]]
        onSliceCopy(s, [pc](Slice& t) { return callPreserving(&cpuRebasePC, t, pc); });
    else
        s.hostPC = reinterpret_cast<const uint8_t*>(pc + cpu.fetchBase);
}

// Moves the PC by disp from where hostPC stands, as cpuJump to that PC
// would: a target inside the cached bounds lies inside them as a host
// position too; any other (one that wraps at 32 bits included) is looked up
// by its 68000 address.
KORVO_INLINE void cpuBranch(Slice& s, int32_t disp) {
    // Moved in place: the lookup sets hostPC anew.
    s.hostPC += disp;
    const uintptr_t h = reinterpret_cast<uintptr_t>(s.hostPC);
    if (h < cpu.fetchHostLow || h > cpu.fetchHostHigh) [[unlikely]] {
        const uint32_t pc = static_cast<uint32_t>(h - cpu.fetchBase);
        onSliceCopy(s, [pc](Slice& t) { return callPreserving(&cpuRebasePC, t, pc); });
    }
}

// ---- prefetch capture ----

// The capture is taken in full (words copied) only where it can matter: by a
// store into the two words at hostPC, by every store while the capture is
// live, and before anything that changes memory without a capture. Every
// other capturing store only moves prefetchPtr: the words it would copy are
// those memory keeps. Out of line in memory.cpp.

// A capturing store that touches the words at hostPC: the capture in full,
// then the store (Size bytes at the host position p, value as the fast
// path would store it). On the slice's copy: hostPC is sliceCopy's.
template <int Size>
[[gnu::cold]] void storeIntoCapture(uint8_t* p, uint32_t value);
// Copies the words at prefetchPtr before something that may change memory
// without a capture (a callback, a plain write, the host between slices).
void keepCaptureWords();
// After such a change: the capture goes live when memory no longer holds
// its words.
void noteCaptureChange(Slice& s);
// Drops the capture (no words captured).
void dropCapture();
// The slice start's check of the capture (see memory.cpp).
void checkCaptureAtSliceStart();

// Whether a store of `bytes` bytes at host position p touches the two words
// at hostPC.
KORVO_INLINE bool touchesCapture(const Slice& s, const uint8_t* p, uintptr_t bytes) {
    return static_cast<uintptr_t>(p + (bytes - 1) - s.hostPC) < bytes + 3;
}

// The word at hostPC with the extension test: the second captured word when
// the capture was taken on the word before it and differs from memory.
KORVO_INLINE uint32_t fetchExtension(Slice& s) {
    uint32_t w = (cpu.captureLive && cpu.prefetchPtr == s.hostPC - 2) ? cpu.prefetchWords[1] : hostWord(s.hostPC);
    s.hostPC += 2;
    return w;
}

// A long in the instruction stream (an immediate or an abs.L address): its
// high word with the extension test, its low word from memory, as one host
// load when the capture does not differ from memory.
KORVO_INLINE uint32_t fetchLongExtension(Slice& s) {
    uint32_t v;
    if (cpu.captureLive && cpu.prefetchPtr == s.hostPC - 2) [[unlikely]]
        v = (uint32_t{cpu.prefetchWords[1]} << 16) | hostWord(s.hostPC + 2);
    else
        v = hostLong(s.hostPC);
    s.hostPC += 4;
    return v;
}

// The word at hostPC straight from memory.
KORVO_INLINE uint32_t fetchMemoryWord(Slice& s) {
    uint32_t w = hostWord(s.hostPC);
    s.hostPC += 2;
    return w;
}

KORVO_INLINE uint32_t cpuFetchDisplacement(Slice& s) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(fetchExtension(s))));
}

// Index plus displacement of a brief extension word (bits 10-8 ignored).
KORVO_INLINE uint32_t cpuIndexedAddress(Slice& s) {
    uint32_t w = fetchExtension(s);
    uint32_t x = registerByNumber((w >> 12) & 15);
    if (!(w & 0x0800))
        x = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x)));
    return x + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(w)));
}

// ---- reads: the first matching record answers, all ones when none ----
//
// Every access first compares its address with the list's fast range (see
// FastRange); everything else (the walk, callbacks, odd addresses, records
// that overlap, faults) is one shared routine out of line.

// The walks of the region lists, out of line.
// Marked cold, so the compiler keeps their call sites out of the handlers'
// hot code.
template <int Size> [[gnu::cold]] uint32_t readWalk(Slice& s, uint32_t address, bool endAtFault = false);
template <int Size, bool Capture>
[[gnu::cold]] void writeWalk(Slice& s, uint32_t address, uint32_t value, bool keepMatch, bool endAtFault = false);
template <bool Capture>
[[gnu::cold]] void writeLongWalk(Slice& s, uint32_t address, uint32_t value, bool endAtFault = false);

// Offset of an address from a fast range, and whether an access of the size
// lies in it.
template <int Size>
KORVO_INLINE bool inFastRange(const FastRange& f, uint32_t d) {
    if constexpr (Size == 1)
        return d < f.bytes;
    else
        return ((d >> 1) | (d << 31)) < (Size == 2 ? f.words : f.longs);
}

template <int Size, bool EndAtFault = false>
KORVO_INLINE uint32_t readT(Slice& s, uint32_t address) {
    const FastRange& f = Size == 1 ? cpu.fast.readByte : cpu.fast.readWord;
    const uint32_t d = address - f.low;
    if (inFastRange<Size>(f, d)) [[likely]] {
        cpu.accessAddress = address;
        if constexpr (Size == 1)
            return f.host[d ^ 1];
        else if constexpr (Size == 2)
            return hostWord(f.host + d);
        else
            return hostLong(f.host + d);
    }
    return onSliceCopy(s, [address](Slice& t) { return callPreserving(&readWalk<Size>, t, address, EndAtFault); });
}

KORVO_INLINE uint32_t cpuReadByte(Slice& s, uint32_t address) { return readT<1>(s, address); }
KORVO_INLINE uint32_t cpuReadWord(Slice& s, uint32_t address) { return readT<2>(s, address); }
KORVO_INLINE uint32_t cpuReadLong(Slice& s, uint32_t address) { return readT<4>(s, address); }

// ---- writes: every matching record of the list gets the value ----

// A byte or word write. keepMatch: the low word of a long that crossed the
// end of its record; the write counts as matched already, so no bus error
// follows.
template <int Size, bool Capture, bool EndAtFault = false>
KORVO_INLINE void writeT(Slice& s, uint32_t address, uint32_t value, bool keepMatch = false) {
    const FastRange& f = Size == 1 ? cpu.fast.writeByte : cpu.fast.writeWord;
    const uint32_t d = address - f.low;
    if (inFastRange<Size>(f, d)) [[likely]] {
        cpu.accessAddress = address;
        uint8_t* p = f.host + (Size == 1 ? d ^ 1 : d);
        if constexpr (Capture) {
            if (touchesCapture(s, p, Size)) [[unlikely]] {
                // On the slice's copy, like every out-of-line path, so
                // that no value of the handler lives across the call.
                onSliceCopy(s, [=](Slice&) { callPreserving(&storeIntoCapture<Size>, p, value); });
                return;
            }
            cpu.prefetchPtr = s.hostPC;
        }
        if constexpr (Size == 1)
            *p = static_cast<uint8_t>(value);
        else
            hostPutWord(p, static_cast<uint16_t>(value));
        return;
    }
    onSliceCopy(s, [=](Slice& t) {
        callPreserving(&writeWalk<Size, Capture>, t, address, value, keepMatch, EndAtFault);
    });
}

template <bool Capture, bool EndAtFault = false>
KORVO_INLINE void writeLongT(Slice& s, uint32_t address, uint32_t value) {
    const FastRange& f = cpu.fast.writeWord;
    const uint32_t d = address - f.low;
    if (inFastRange<4>(f, d)) [[likely]] {
        cpu.accessAddress = address;
        uint8_t* p = f.host + d;
        if constexpr (Capture) {
            if (touchesCapture(s, p, 4)) [[unlikely]] {
                // On the slice's copy, like every out-of-line path, so
                // that no value of the handler lives across the call.
                onSliceCopy(s, [=](Slice&) { callPreserving(&storeIntoCapture<4>, p, value); });
                return;
            }
            cpu.prefetchPtr = s.hostPC;
        }
        hostPutLong(p, value);
        return;
    }
    onSliceCopy(s, [=](Slice& t) { callPreserving(&writeLongWalk<Capture>, t, address, value, EndAtFault); });
}

KORVO_INLINE void cpuWriteByte(Slice& s, uint32_t address, uint32_t value) { writeT<1, false>(s, address, value); }
KORVO_INLINE void cpuWriteWord(Slice& s, uint32_t address, uint32_t value) { writeT<2, false>(s, address, value); }
KORVO_INLINE void cpuWriteLong(Slice& s, uint32_t address, uint32_t value) { writeLongT<false>(s, address, value); }
KORVO_INLINE void cpuWriteByteCapture(Slice& s, uint32_t address, uint32_t value) { writeT<1, true>(s, address, value); }
KORVO_INLINE void cpuWriteWordCapture(Slice& s, uint32_t address, uint32_t value) { writeT<2, true>(s, address, value); }
KORVO_INLINE void cpuWriteLongCapture(Slice& s, uint32_t address, uint32_t value) { writeLongT<true>(s, address, value); }

// The accesses of a family whose instruction ends at its faulting access: a
// bus error that a callback asks for ends the access there (see
// readLongSlow). Only longs read through more than one call; every write
// walk may meet more than one record.
KORVO_INLINE uint32_t cpuReadLongEndingAtFault(Slice& s, uint32_t address) { return readT<4, true>(s, address); }
template <int Size>
KORVO_INLINE void cpuWriteCaptureEndingAtFault(Slice& s, uint32_t address, uint32_t value) {
    if constexpr (Size == 4)
        writeLongT<true, true>(s, address, value);
    else
        writeT<Size, true, true>(s, address, value);
}

} // namespace korvo
