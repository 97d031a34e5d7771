// The out-of-line parts of data access: region callbacks, odd addresses,
// unmapped writes, longs that are split, and the fetch-region lookup.
#include "cpu/core.h"

namespace korvo {

alignas(64) uint8_t deadPage[kDeadPageSize + 16] = {};
static const bool deadPageFilled = [] {
    std::memset(deadPage, 0xFF, sizeof deadPage);
    return true;
}();

// The cycle time a callback sees: the odometer plus what the slice has used.
static inline int32_t cycleTimeNow(const Slice& s) {
    return cpu.Odometer + cpu.sliceLength - cpu.deferredCycles - (s.cyclesLeft + 1);
}

static inline void saveSlice(const Slice& s) {
    cpu.savedCycles = s.cyclesLeft;
    cpu.savedFetchBase = s.fetchBase;
    cpu.savedHostPC = s.hostPC;
}

// Takes the slice back after a callback and raises a bus error it asked for.
// Returns true when a bus error was raised.
static inline bool restoreSlice(Slice& s) {
    s.cyclesLeft = cpu.savedCycles;
    s.fetchBase = cpu.savedFetchBase;
    s.hostPC = cpu.savedHostPC;
    bool fault = cpu.busErrorRequest != 0;
    if (fault)
        cpuCheckBusError(s);
    cpu.ioMarker = kIoMarkerSet;
    return fault;
}

uint32_t readByteCallback(Slice& s, const DataRegion* r, uint32_t a) {
    saveSlice(s);
    uint32_t v = r->readHandler()(a, r, cycleTimeNow(s));
    if (restoreSlice(s))
        return faultReadValue() & 0xFF;
    return v & 0xFF;
}

uint32_t readWordCallback(Slice& s, const DataRegion* r, uint32_t a) {
    saveSlice(s);
    uint32_t v = r->readHandler()(a, r, cycleTimeNow(s));
    if (restoreSlice(s))
        return faultReadValue();
    return v & 0xFFFF;
}

uint32_t readLongSlow(Slice& s, const DataRegion* r, uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    uint32_t high;
    if (a + 2 <= r->high) {
        // A callback record holding the whole long: two calls 4 cycles apart
        // in one protocol, one bus-error check after both.
        saveSlice(s);
        const int32_t t = cycleTimeNow(s);
        uint32_t v1 = r->readHandler()(a, r, t);
        cpu.ioMarker = kIoMarkerSet;
        uint32_t v2 = r->readHandler()(a + 2, r, t + 4);
        if (restoreSlice(s))
            return faultReadValue();
        return ((v1 & 0xFFFF) << 16) | (v2 & 0xFFFF);
    }
    // The long crosses the end of its record: the low word is a read of its own.
    if (!r->handler) {
        high = hostWord(r->hostBase + (a - r->low));
    } else {
        high = readWordCallback(s, r, a);
    }
    uint32_t low = cpuReadWord(s, address + 2);
    return (high << 16) | low;
}

uint32_t oddAccessRead(Slice& s) {
    cpuGroup0Exception(s, 3);
    return faultReadValue();
}

void oddAccessWrite(Slice& s) { cpuGroup0Exception(s, 3); }

void unmappedWrite(Slice& s) { cpuGroup0Exception(s, 2); }

void writeByteCallback(Slice& s, const DataRegion* r, uint32_t a, uint32_t value) {
    saveSlice(s);
    r->writeHandler()(a, value, r, cycleTimeNow(s));
    restoreSlice(s);
}

void writeWordCallback(Slice& s, const DataRegion* r, uint32_t a, uint32_t value) {
    saveSlice(s);
    r->writeHandler()(a, value, r, cycleTimeNow(s));
    restoreSlice(s);
}

template <bool Capture>
bool writeLongRecordSlow(Slice& s, const DataRegion* r, uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFF;
    if (a + 2 <= r->high) {
        saveSlice(s);
        const int32_t t = cycleTimeNow(s);
        r->writeHandler()(a, value >> 16, r, t);
        cpu.ioMarker = kIoMarkerSet;
        r->writeHandler()(a + 2, value & 0xFFFF, r, t + 4);
        restoreSlice(s);
        return false;
    }
    // Crossing the end: the high word here without a capture, the low word by
    // a word write of its own that counts as matched already.
    if (!r->handler)
        hostPutWord(r->hostBase + (a - r->low), static_cast<uint16_t>(value >> 16));
    else
        writeWordCallback(s, r, a, value >> 16);
    writeT<2, Capture>(s, address + 2, value & 0xFFFF, true);
    return true;
}
template bool writeLongRecordSlow<false>(Slice&, const DataRegion*, uint32_t, uint32_t);
template bool writeLongRecordSlow<true>(Slice&, const DataRegion*, uint32_t, uint32_t);

bool cpuRebasePC(Slice& s, uint32_t pc) {
    const uint32_t a = pc & 0xFFFFFF;
    for (const FetchRegion* r = cpu.current.fetch; r && r->low != kRegionEnd; ++r) {
        if (regionHolds(r->low, r->high, a)) {
            const uint32_t top = pc & 0xFF000000;
            cpu.fetchLow = r->low | top;
            cpu.fetchHigh = r->high | top;
            s.fetchBase = static_cast<uintptr_t>(r->hostOffset) - top;
            s.hostPC = reinterpret_cast<const uint8_t*>(pc + s.fetchBase);
            return true;
        }
    }
    // No fetch record: the fetch goes to the dead page with the PC kept
    // recoverable, the slice is cut and a bus error waits for the next fetch.
    cpu.fetchLow = 0xFFFFFFFF;
    cpu.fetchHigh = 0;
    s.hostPC = deadPage;
    s.fetchBase = reinterpret_cast<uintptr_t>(deadPage) - pc;
    s.cyclesLeft -= cpu.sliceLength;
    cpu.sliceLength = 0;
    cpu.busErrorRequest = 1;
    return false;
}

} // namespace korvo
