// The out-of-line parts of data access: region callbacks, odd addresses,
// unmapped writes, longs that are split, and the fetch-region lookup.
#include <algorithm>
#include <iterator>
#include "cpu/core.h"
#include "cpu/cpu.h"
#include "cpu/observe.h"

namespace korvo {

Slice sliceCopy;

alignas(64) uint8_t deadPage[kDeadPageSize + 16] = {};
static const bool deadPageFilled = [] {
    std::memset(deadPage, 0xFF, sizeof deadPage);
    return true;
}();

static inline int32_t cycleTimeNow(const Slice& s) { return sliceCycleTime(s); }

// ---- the access observer (cpu/observe.h) ----

AccessObserver accessObserver = nullptr;
void* accessObserverContext = nullptr;

// Only the walks and the callback paths report: while an observer is
// installed the fast ranges are empty, so every access comes here.
[[gnu::cold, gnu::noinline]] static void reportAccess(uint32_t a, uint32_t value, int32_t t, int size, bool write,
                                                       bool busError = false) {
    accessObserver(BusAccess{a & 0xFFFFFF, value, t, static_cast<uint8_t>(size), write, busError},
                   accessObserverContext);
}

// A read or write of Size bytes at one cycle time: a long is two word
// accesses 4 cycles apart, as a callback record sees it.
template <int Size>
static inline void observe(const Slice& s, uint32_t a, uint32_t value, bool write, bool busError = false) {
    if (!accessObserver) [[likely]]
        return;
    const int32_t t = cycleTimeNow(s);
    if constexpr (Size == 4) {
        reportAccess(a, value >> 16, t, 2, write, busError);
        reportAccess(a + 2, value & 0xFFFF, addCycles(t, 4), 2, write, busError);
    } else {
        reportAccess(a, value, t, Size, write, busError);
    }
}

// Hands the slice to a callback. A bus error already waiting for the next
// fetch (the PC left every fetch record) is held aside, so that only the
// callback's own request counts as a fault of this access. Returns it.
static inline uint8_t saveSlice(const Slice& s) {
    keepCaptureWords(); // a callback may write memory itself
    cpu.ir = s.opcode;
    cpu.savedCycles = s.cyclesLeft;
    cpu.savedFetchBase = cpu.fetchBase;
    cpu.savedHostPC = s.hostPC;
    const uint8_t fetchFault = cpu.busErrorRequest;
    cpu.busErrorRequest = 0;
    return fetchFault;
}

// Takes the slice back after a callback and raises a bus error it asked for,
// as a failure of the read or write that called it; otherwise the held
// fetch fault waits again. Returns true when a bus error was raised.
static inline bool restoreSlice(Slice& s, uint8_t fetchFault, FaultAccess access) {
    s.cyclesLeft = cpu.savedCycles;
    cpu.fetchBase = cpu.savedFetchBase;
    s.hostPC = cpu.savedHostPC;
    bool fault = cpu.busErrorRequest != 0;
    if (fault) {
        cpuCheckBusError(s, access);
    } else {
        cpu.busErrorRequest = fetchFault;
        if (fetchFault)
            parkForLoop(s);
    }
    cpu.ioMarker = kIoMarkerSet;
    noteCaptureChange(s);
    return fault;
}

// The second word call of a long on a callback record comes 4 cycles after
// the first, whatever wait states the first charged. For that call the
// slice's length is moved by the difference, so that cpuReadOdometer and the
// count since reset say the time the call is given, and put back after it:
// what either call charged, and a trip, a release or an interrupt request
// made in it, then count from where the instruction stands.
template <typename Call>
static inline void atCycleTime(int32_t t, Call call) {
    const int32_t shift = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(cpuReadOdometer()));
    cpu.sliceLength = addCycles(cpu.sliceLength, shift);
    call();
    cpu.sliceLength = static_cast<int32_t>(static_cast<uint32_t>(cpu.sliceLength) - static_cast<uint32_t>(shift));
}

uint32_t readByteCallback(Slice& s, const DataRegion* r, uint32_t a) {
    const uint8_t held = saveSlice(s);
    const int32_t t = cycleTimeNow(s);
    uint32_t v = r->readHandler()(a, r, t);
    if (accessObserver) [[unlikely]]
        reportAccess(a, v & 0xFF, t, 1, false, cpu.busErrorRequest);
    if (restoreSlice(s, held, FaultAccess::Read))
        return faultReadValue() & 0xFF;
    return v & 0xFF;
}

uint32_t readWordCallback(Slice& s, const DataRegion* r, uint32_t a) {
    const uint8_t held = saveSlice(s);
    const int32_t t = cycleTimeNow(s);
    uint32_t v = r->readHandler()(a, r, t);
    if (accessObserver) [[unlikely]]
        reportAccess(a, v & 0xFFFF, t, 2, false, cpu.busErrorRequest);
    if (restoreSlice(s, held, FaultAccess::Read))
        return faultReadValue();
    return v & 0xFFFF;
}

uint32_t readLongSlow(Slice& s, const DataRegion* r, uint32_t address, bool endAtFault) {
    const uint32_t a = address & 0xFFFFFF;
    uint32_t high;
    if (a + 2 <= r->high) {
        // A callback record holding the whole long: two calls 4 cycles apart
        // in one protocol, one bus-error check after both.
        const uint8_t held = saveSlice(s);
        const int32_t t = cycleTimeNow(s);
        uint32_t v1 = r->readHandler()(a, r, t);
        cpu.ioMarker = kIoMarkerSet;
        const int32_t second = addCycles(t, 4);
        uint32_t v2;
        atCycleTime(second, [&] { v2 = r->readHandler()(a + 2, r, second); });
        if (accessObserver) [[unlikely]] {
            reportAccess(a, v1 & 0xFFFF, t, 2, false, cpu.busErrorRequest);
            reportAccess(a + 2, v2 & 0xFFFF, second, 2, false, cpu.busErrorRequest);
        }
        if (restoreSlice(s, held, FaultAccess::Read))
            return faultReadValue();
        return ((v1 & 0xFFFF) << 16) | (v2 & 0xFFFF);
    }
    // The long crosses the end of its record: the low word is a read of its
    // own. When either word's read raised a bus error, the value handed back
    // is the failed read's, zero-extended, as for a long within one record;
    // with endAtFault a bus error in the high word ends the read there.
    bool faulted = false;
    if (!r->handler) {
        high = hostWord(r->hostBase + (a - r->low));
        observe<2>(s, a, high, false);
    } else {
        const uint8_t held = saveSlice(s);
        const int32_t t = cycleTimeNow(s);
        high = r->readHandler()(a, r, t) & 0xFFFF;
        if (accessObserver) [[unlikely]]
            reportAccess(a, high, t, 2, false, cpu.busErrorRequest);
        faulted = restoreSlice(s, held, FaultAccess::Read);
        if (faulted && endAtFault)
            return faultReadValue();
    }
    // accessFaulted tells whether the low word's own read raised one.
    const uint8_t faultedBefore = cpu.accessFaulted;
    cpu.accessFaulted = 0;
    const uint32_t low = cpuReadWord(s, address + 2);
    faulted |= cpu.accessFaulted != 0;
    cpu.accessFaulted |= faultedBefore;
    if (cpu.accessFaulted)
        parkForLoop(s);
    return faulted ? faultReadValue() : (high << 16) | low;
}

uint32_t oddAccessRead(Slice& s) {
    cpuGroup0Exception(s, 3, FaultAccess::Read);
    return faultReadValue();
}

void oddAccessWrite(Slice& s) { cpuGroup0Exception(s, 3, FaultAccess::Write); }

void unmappedWrite(Slice& s) { cpuGroup0Exception(s, 2, FaultAccess::Write); }

bool writeByteCallback(Slice& s, const DataRegion* r, uint32_t a, uint32_t value) {
    const uint8_t held = saveSlice(s);
    r->writeHandler()(a, value, r, cycleTimeNow(s));
    return restoreSlice(s, held, FaultAccess::Write);
}

bool writeWordCallback(Slice& s, const DataRegion* r, uint32_t a, uint32_t value) {
    const uint8_t held = saveSlice(s);
    r->writeHandler()(a, value, r, cycleTimeNow(s));
    return restoreSlice(s, held, FaultAccess::Write);
}

// Whether a callback of the long write in progress asked for a bus error.
static bool writeFaulted = false;

template <bool Capture>
bool writeLongRecordSlow(Slice& s, const DataRegion* r, uint32_t address, uint32_t value, bool endAtFault) {
    const uint32_t a = address & 0xFFFFFF;
    if (a + 2 <= r->high) {
        const uint8_t held = saveSlice(s);
        const int32_t t = cycleTimeNow(s);
        r->writeHandler()(a, value >> 16, r, t);
        cpu.ioMarker = kIoMarkerSet;
        const int32_t second = addCycles(t, 4);
        atCycleTime(second, [&] { r->writeHandler()(a + 2, value & 0xFFFF, r, second); });
        const bool fault = restoreSlice(s, held, FaultAccess::Write);
        writeFaulted |= fault;
        return fault && endAtFault;
    }
    // Crossing the end: the high word here without a capture, the low word by
    // a word write of its own that counts as matched already. After a bus
    // error on the high word the low word may fall on the frame just
    // stacked: the guard of that frame drops it there (guardFrames). With
    // endAtFault it is not written at all.
    // The high word is an access of its own, reported here; the low word's
    // walk reports it.
    const int32_t t = accessObserver ? cycleTimeNow(s) : 0;
    bool fault = false;
    if (!r->handler) {
        keepCaptureWords();
        hostPutWord(r->hostBase + (a - r->low), static_cast<uint16_t>(value >> 16));
        noteCaptureChange(s);
    } else {
        fault = writeWordCallback(s, r, a, value >> 16);
    }
    if (accessObserver) [[unlikely]]
        reportAccess(a, (value >> 16) & 0xFFFF, t, 2, true, fault);
    if (fault && endAtFault)
        return true;
    if (endAtFault)
        writeT<2, Capture, true>(s, address + 2, value & 0xFFFF, true);
    else
        writeT<2, Capture>(s, address + 2, value & 0xFFFF, true);
    return true;
}
template bool writeLongRecordSlow<false>(Slice&, const DataRegion*, uint32_t, uint32_t, bool);
template bool writeLongRecordSlow<true>(Slice&, const DataRegion*, uint32_t, uint32_t, bool);

// ---- write fast ranges: off while frames are guarded or the capture is live ----

// The overlap of a read and a write range where both map an address onto
// the same host position; empty where they map it apart.
static FastRange overlapOf(const FastRange& r, const FastRange& w) {
    FastRange m{0, 0, 0, 0, nullptr, nullptr};
    if (!r.host || !w.host ||
        reinterpret_cast<uintptr_t>(r.host) - r.low != reinterpret_cast<uintptr_t>(w.host) - w.low)
        return m;
    const uint32_t low = std::max(r.low, w.low);
    // The end of a count from a range's low, in units of `unit` bytes, and
    // the count of the overlap from its low.
    const auto count = [low](uint64_t endR, uint64_t endW, uint32_t unit) {
        const uint64_t end = std::min(endR, endW);
        return end > low ? static_cast<uint32_t>((end - low) / unit) : 0u;
    };
    m.low = low;
    m.bytes = count(uint64_t{r.low} + r.bytes, uint64_t{w.low} + w.bytes, 1);
    m.words = count(uint64_t{r.low} + 2 * uint64_t{r.words}, uint64_t{w.low} + 2 * uint64_t{w.words}, 2);
    m.longs = count(uint64_t{r.low} + 2 * uint64_t{r.longs}, uint64_t{w.low} + 2 * uint64_t{w.longs}, 2);
    m.host = r.host + (low - r.low);
    return m;
}

// After any change of the read or the write ranges.
static void setModifyRanges() {
    cpu.fast.modifyByte = overlapOf(cpu.fast.readByte, cpu.fast.writeByte);
    cpu.fast.modifyWord = overlapOf(cpu.fast.readWord, cpu.fast.writeWord);
}

// Empty, but of the same lists, so that a reselection keeps them empty.
static void emptyWriteRanges() {
    cpu.fast.writeByte = FastRange{0, 0, 0, 0, nullptr, cpu.current.writeByte};
    cpu.fast.writeWord = FastRange{0, 0, 0, 0, nullptr, cpu.current.writeWord};
    setModifyRanges();
}

static void setWriteRanges() {
    if (cpu.framesGuarded || cpu.captureLive) {
        emptyWriteRanges();
    } else {
        cpu.fast.writeByte = fastRangeOf(cpu.current.writeByte, true);
        cpu.fast.writeWord = fastRangeOf(cpu.current.writeWord, true);
        setModifyRanges();
    }
}

// ---- the prefetch capture ----

static bool captureDiffers() {
    return cpu.prefetchPtr && std::memcmp(cpu.prefetchWords, cpu.prefetchPtr, sizeof cpu.prefetchWords) != 0;
}

// A capture that goes live hands the next dispatch to the loop.
static void setCaptureLive(Slice& s, bool live) {
    if (live == (cpu.captureLive != 0))
        return;
    cpu.captureLive = live;
    if (live)
        parkForLoop(s);
    setWriteRanges();
}

static void clearCaptureLive() {
    if (!cpu.captureLive)
        return;
    cpu.captureLive = 0;
    setWriteRanges();
}

// Both act only while a slice runs: its end keeps the words, and the next
// start compares them, so a callback between slices (through the host's
// access) never reads at a position memory may have left since.
void keepCaptureWords() {
    if (!cpu.captureLive && cpu.prefetchPtr && (cpu.runFlags & kRunSlice))
        std::memcpy(cpu.prefetchWords, cpu.prefetchPtr, sizeof cpu.prefetchWords);
}

void noteCaptureChange(Slice& s) {
    if (!cpu.captureLive && (cpu.runFlags & kRunSlice) && captureDiffers())
        setCaptureLive(s, true);
}

void dropCapture() {
    cpu.prefetchPtr = nullptr;
    clearCaptureLive();
}

// The capture in full at a walked store into a direct record: the two words
// at hostPC as they are now. A store made while hostPC designates no host
// memory takes none: the capture before it stays. Returns whether it was
// taken (the store is then followed by settleCapture).
static bool takeCapture(const Slice& s) {
    if (inDeadPage(s.hostPC)) [[unlikely]] {
        keepCaptureWords();
        return false;
    }
    cpu.prefetchPtr = s.hostPC;
    std::memcpy(cpu.prefetchWords, s.hostPC, sizeof cpu.prefetchWords); // both words, as they lie
    return true;
}

// Before a walked store into a direct record: a capturing store takes the
// capture; a plain one changes memory without one, so the words are kept.
template <bool Capture>
static bool beforeDirectStore(const Slice& s) {
    if constexpr (Capture)
        return takeCapture(s);
    keepCaptureWords();
    return false;
}

// After that store: live exactly when the store changed the words it
// captured, or the words kept.
static void settleCapture(Slice& s, bool taken) {
    if (taken)
        setCaptureLive(s, captureDiffers());
    else
        noteCaptureChange(s);
}

template <int Size>
void storeIntoCapture(uint8_t* p, uint32_t value) {
    const bool taken = takeCapture(sliceCopy);
    if constexpr (Size == 1)
        *p = static_cast<uint8_t>(value);
    else if constexpr (Size == 2)
        hostPutWord(p, static_cast<uint16_t>(value));
    else
        hostPutLong(p, value);
    settleCapture(sliceCopy, taken);
}
template void storeIntoCapture<1>(uint8_t*, uint32_t);
template void storeIntoCapture<2>(uint8_t*, uint32_t);
template void storeIntoCapture<4>(uint8_t*, uint32_t);

// ---- the frames of an access error ----

void guardFrames(uint32_t low, uint32_t top) {
    cpu.frameLow = low & 0xFFFFFF;
    cpu.frameTop = top & 0xFFFFFF;
    cpu.framesGuarded = 1;
    emptyWriteRanges();
}

// A store of `size` bytes at the 24-bit address a while frames are guarded:
// dropped when the faulting instruction would put it into its frames. Once
// that instruction is over (the dispatch clears accessFaulted), the guard
// ends and the write fast ranges come back. Exception stacking always goes
// through.
static bool storeDropped(uint32_t a, uint32_t size) {
    if (!cpu.accessFaulted) {
        cpu.framesGuarded = 0;
        setWriteRanges();
        return false;
    }
    if (cpu.runFlags & kRunGroup0)
        return false;
    const uint32_t length = (cpu.frameTop - cpu.frameLow) & 0xFFFFFF;
    return ((a - cpu.frameLow) & 0xFFFFFF) < length || ((cpu.frameLow - a) & 0xFFFFFF) < size;
}

// ---- the walks ----

template <int Size>
uint32_t readWalk(Slice& s, uint32_t address, bool endAtFault) {
    cpu.accessAddress = address;
    if constexpr (Size > 1) {
        if (address & 1)
            return oddAccessRead(s);
    }
    const uint32_t a = address & 0xFFFFFF;
    for (const DataRegion* r = Size == 1 ? cpu.current.readByte : cpu.current.readWord;; ++r) {
        if (regionHolds(r, a)) {
            uint32_t v;
            if constexpr (Size == 1) {
                if (r->handler)
                    return readByteCallback(s, r, a);
                v = r->hostBase[(a - r->low) ^ 1];
            } else if constexpr (Size == 2) {
                if (r->handler)
                    return readWordCallback(s, r, a);
                v = hostWord(r->hostBase + (a - r->low));
            } else {
                if (r->handler || a + 2 > r->high)
                    return readLongSlow(s, r, address, endAtFault);
                v = hostLong(r->hostBase + (a - r->low));
            }
            observe<Size>(s, a, v, false);
            return v;
        }
        if (r->low == kRegionEnd) {
            const uint32_t v = Size == 1 ? 0xFF : Size == 2 ? 0xFFFF : 0xFFFFFFFF;
            observe<Size>(s, a, v, false);
            return v;
        }
    }
}
template uint32_t readWalk<1>(Slice&, uint32_t, bool);
template uint32_t readWalk<2>(Slice&, uint32_t, bool);
template uint32_t readWalk<4>(Slice&, uint32_t, bool);

template <int Size, bool Capture>
void writeWalk(Slice& s, uint32_t address, uint32_t value, bool keepMatch, bool endAtFault) {
    cpu.accessAddress = address;
    if constexpr (Size == 2) {
        if (address & 1) {
            oddAccessWrite(s);
            return;
        }
    }
    const uint32_t a = address & 0xFFFFFF;
    if (cpu.framesGuarded && storeDropped(a, Size))
        return;
    // One access, however many records take it: reported once, at the
    // cycle time it began, after the callbacks have said whether it failed.
    const int32_t t = accessObserver ? cycleTimeNow(s) : 0;
    bool faulted = false;
    bool matched = keepMatch;
    for (const DataRegion* r = Size == 1 ? cpu.current.writeByte : cpu.current.writeWord; r->low != kRegionEnd; ++r) {
        if (!regionHolds(r, a))
            continue;
        matched = true;
        cpu.writeRegion = r;
        if (!r->handler) {
            const bool taken = beforeDirectStore<Capture>(s);
            if constexpr (Size == 1)
                r->hostBase[(a - r->low) ^ 1] = static_cast<uint8_t>(value);
            else
                hostPutWord(r->hostBase + (a - r->low), static_cast<uint16_t>(value));
            settleCapture(s, taken);
        } else {
            const bool fault = Size == 1 ? writeByteCallback(s, r, a, value & 0xFF)
                                         : writeWordCallback(s, r, a, value & 0xFFFF);
            faulted |= fault;
            if (fault && endAtFault)
                break;
        }
    }
    if (accessObserver) [[unlikely]]
        reportAccess(a, value & (Size == 1 ? 0xFF : 0xFFFF), t, Size, true, faulted || !matched);
    if (!matched)
        unmappedWrite(s);
}
template void writeWalk<1, false>(Slice&, uint32_t, uint32_t, bool, bool);
template void writeWalk<1, true>(Slice&, uint32_t, uint32_t, bool, bool);
template void writeWalk<2, false>(Slice&, uint32_t, uint32_t, bool, bool);
template void writeWalk<2, true>(Slice&, uint32_t, uint32_t, bool, bool);

template <bool Capture>
void writeLongWalk(Slice& s, uint32_t address, uint32_t value, bool endAtFault) {
    cpu.accessAddress = address;
    if (address & 1) {
        oddAccessWrite(s);
        return;
    }
    const uint32_t a = address & 0xFFFFFF;
    if (cpu.framesGuarded && storeDropped(a, 4))
        return;
    // Reported once as two word accesses, unless the long crosses the end
    // of a record: then each word reports itself.
    const int32_t t = accessObserver ? cycleTimeNow(s) : 0;
    writeFaulted = false;
    bool matched = false;
    for (const DataRegion* r = cpu.current.writeWord; r->low != kRegionEnd; ++r) {
        if (!regionHolds(r, a))
            continue;
        matched = true;
        cpu.writeRegion = r;
        if (r->handler || a + 2 > r->high) {
            const bool crosses = a + 2 > r->high;
            if (writeLongRecordSlow<Capture>(s, r, address, value, endAtFault)) {
                if (crosses)
                    return;
                break;
            }
            continue;
        }
        const bool taken = beforeDirectStore<Capture>(s);
        hostPutLong(r->hostBase + (a - r->low), value);
        settleCapture(s, taken);
    }
    if (matched && accessObserver) [[unlikely]] {
        reportAccess(a, value >> 16, t, 2, true, writeFaulted);
        reportAccess(a + 2, value & 0xFFFF, addCycles(t, 4), 2, true, writeFaulted);
    }
    if (matched)
        return;
    // No record holds the high word: it is dropped, and only the low word's
    // own walk may raise a bus error.
    if (endAtFault)
        writeT<2, Capture, true>(s, address + 2, value & 0xFFFF);
    else
        writeT<2, Capture>(s, address + 2, value & 0xFFFF);
}
template void writeLongWalk<false>(Slice&, uint32_t, uint32_t, bool);
template void writeLongWalk<true>(Slice&, uint32_t, uint32_t, bool);

// ---- fast ranges ----

namespace {

// The largest run of a direct record that no conflicting record touches:
// for reads the records before it, for writes every other record.
// The range comes with the record it lies in (null when empty).
FastRange computeFastRange(const DataRegion* list, bool write, const DataRegion*& record) {
    FastRange best{0, 0, 0, 0, nullptr, list};
    record = nullptr;
    if (!list)
        return best;
    size_t n = 0;
    while (list[n].low != kRegionEnd)
        ++n;
    uint32_t bestLow = 1, bestHigh = 0; // empty
    const DataRegion* bestRecord = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const DataRegion& r = list[i];
        if (r.handler || r.low > r.high || r.low > 0xFFFFFF)
            continue;
        const uint32_t high = std::min<uint32_t>(r.high, 0xFFFFFF);
        // Walk the record from its low end, skipping the conflicting ranges.
        uint32_t from = r.low;
        while (from <= high) {
            uint32_t to = high;
            bool blocked = false;
            for (size_t j = 0; j < n; ++j) {
                if (j == i || (!write && j > i))
                    continue;
                const DataRegion& o = list[j];
                if (o.low > o.high)
                    continue;
                if (o.low <= from && o.high >= from) { // covers from: skip past it
                    blocked = true;
                    from = o.high >= high ? high + 1 : o.high + 1;
                    break;
                }
                if (o.low > from && o.low <= to)
                    to = o.low - 1;
            }
            if (blocked) {
                if (from == 0) // wrapped past the top
                    break;
                continue;
            }
            if (bestRecord == nullptr || to - from > bestHigh - bestLow) {
                bestLow = from;
                bestHigh = to;
                bestRecord = &r;
            }
            if (to == high)
                break;
            from = to + 1;
        }
    }
    if (!bestRecord)
        return best;
    // Even bounds: a run from an even address to an odd one.
    const uint32_t low = (bestLow + 1) & ~1u;
    const uint32_t high = (bestHigh & 1) ? bestHigh : bestHigh - 1;
    if (bestHigh == 0 || high < low)
        return best;
    best.low = low;
    best.bytes = high - low + 1;
    best.words = best.bytes / 2;
    // A long at a needs a + 2 inside its record.
    const uint32_t recordHigh = std::min<uint32_t>(bestRecord->high, 0xFFFFFF);
    if (recordHigh >= low + 2) {
        const uint32_t lastLong = std::min(high, recordHigh - 2);
        best.longs = (lastLong - low) / 2 + 1;
    }
    best.host = bestRecord->hostBase + (low - bestRecord->low);
    record = bestRecord;
    return best;
}

// Ranges of the lists met so far; emptied when lists or bounds change.
// Ranges of the lists met so far, each with its record as it stood when the
// range was made, so that a record changed in place is noticed when the
// range is taken into use or at the next slice start, even when the host did
// not say so. Emptied when the host says lists or bounds changed.
struct CachedRange {
    const DataRegion* list;
    bool write;
    FastRange range;
    const DataRegion* record;
    DataRegion seen;
};
CachedRange rangeCache[8];
size_t rangeCount = 0;

void makeRange(CachedRange& c) {
    c.range = computeFastRange(c.list, c.write, c.record);
    if (c.record)
        c.seen = *c.record;
}

bool stillSeen(const CachedRange& c) {
    if (!c.record)
        return true;
    const DataRegion& r = *c.record;
    return r.low == c.seen.low && r.high == c.seen.high && r.handler == c.seen.handler &&
           r.hostBase == c.seen.hostBase;
}

// The cached range of a list, made afresh when its record has changed.
CachedRange& cachedRange(const DataRegion* list, bool write) {
    for (size_t i = 0; i < rangeCount; ++i) {
        CachedRange& c = rangeCache[i];
        if (c.list != list || c.write != write)
            continue;
        if (!stillSeen(c))
            makeRange(c);
        return c;
    }
    if (rangeCount == std::size(rangeCache))
        rangeCount = 0;
    CachedRange& c = rangeCache[rangeCount++];
    c.list = list;
    c.write = write;
    makeRange(c);
    return c;
}

// The cache entries behind the four ranges in use, by access kind.
CachedRange* inUse[4];

template <typename Select>
void forEachList(Select select) {
    select(0, cpu.fast.readByte, cpu.current.readByte, false);
    select(1, cpu.fast.readWord, cpu.current.readWord, false);
    select(2, cpu.fast.writeByte, cpu.current.writeByte, true);
    select(3, cpu.fast.writeWord, cpu.current.writeWord, true);
}

// The range to use: none while an access observer is installed, so that
// every access takes the walk, which reports it.
FastRange rangeInUse(const CachedRange& c) {
    if (accessObserver) [[unlikely]]
        return FastRange{0, 0, 0, 0, nullptr, c.list};
    return c.range;
}

} // namespace

FastRange fastRangeOf(const DataRegion* list, bool write) { return rangeInUse(cachedRange(list, write)); }

// On a switch of the lists by the mode: a pointer compare for the lists
// that stay.
void selectFastRanges() {
    forEachList([](int k, FastRange& f, const DataRegion* list, bool write) {
        if (f.list == list)
            return;
        inUse[k] = &cachedRange(list, write);
        f = rangeInUse(*inUse[k]);
    });
    if (cpu.captureLive)
        emptyWriteRanges();
    else
        setModifyRanges();
}

// At the slice start the ranges in use are checked against their records.
void refreshFastRanges() {
    forEachList([](int k, FastRange& f, const DataRegion* list, bool write) {
        CachedRange* c = inUse[k];
        // The entry may have been made afresh for another kind that shares
        // the list, so the copy is compared too.
        if (c && c->list == list && c->write == write && stillSeen(*c)) {
            const FastRange wanted = rangeInUse(*c);
            if (std::memcmp(&f, &wanted, sizeof f) == 0)
                return;
        }
        inUse[k] = &cachedRange(list, write);
        f = rangeInUse(*inUse[k]);
    });
    setModifyRanges();
}

// At the slice start, after the lookup of the PC's fetch record: the host
// may have changed memory since the words were kept at the last slice's
// end. A capture inside that record is compared with memory; one elsewhere
// is taken as live (its words are kept, and memory there may be gone).
void checkCaptureAtSliceStart() {
    bool live = false;
    if (cpu.prefetchPtr) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(cpu.prefetchPtr);
        const bool inside = p >= cpu.fetchHostLow && p + sizeof cpu.prefetchWords <= cpu.fetchHostHigh + 1;
        live = !inside || captureDiffers();
    }
    cpu.captureLive = live;
    if (live)
        emptyWriteRanges();
}

void cpuRegionListsChanged() {
    rangeCount = 0;
    for (auto& c : inUse)
        c = nullptr;
    refreshFastRanges();
}

// ---- the fetch record ----

bool cpuRebasePC(Slice& s, uint32_t pc) {
    const uint32_t a = pc & 0xFFFFFF;
    for (const FetchRegion* r = cpu.current.fetch; r && r->low != kRegionEnd; ++r) {
        if (regionHolds(r->low, r->high, a)) {
            const uint32_t top = pc & 0xFF000000;
            cpu.fetchLow = r->low | top;
            cpu.fetchHigh = r->high | top;
            cpu.fetchBase = static_cast<uintptr_t>(r->hostOffset) - top;
            cpu.fetchHostLow = cpu.fetchLow + cpu.fetchBase;
            cpu.fetchHostHigh = cpu.fetchHigh + cpu.fetchBase;
            s.hostPC = reinterpret_cast<const uint8_t*>(pc + cpu.fetchBase);
            return true;
        }
    }
    // No fetch record: the fetch goes to the dead page with the PC kept
    // recoverable, the slice is cut and a bus error waits for the next fetch.
    cpu.fetchLow = 0xFFFFFFFF;
    cpu.fetchHigh = 0;
    cpu.fetchHostLow = UINTPTR_MAX;
    cpu.fetchHostHigh = 0;
    s.hostPC = deadPage;
    cpu.fetchBase = reinterpret_cast<uintptr_t>(deadPage) - pc;
    s.cyclesLeft -= cpu.sliceLength;
    cpu.sliceLength = 0;
    cpu.busErrorRequest = 1;
    parkForLoop(s);
    return false;
}

} // namespace korvo
