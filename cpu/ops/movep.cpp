// MOVEP.W and MOVEP.L between a data register and every second byte from
// d16(Ay). The bytes go one by one in ascending address order, all at the
// instruction's start time (no charge between them); only the first write
// takes the prefetch capture. The displacement is read straight from memory.
#include "cpu/ea.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

template <bool ToMemory, bool Long>
Cont movep(Slice& s) {
    constexpr int kBytes = Long ? 4 : 2;
    const RegisterField dx = highRegister(s);
    const uint32_t address = addressRegister(lowRegister(s)) + signExtendWord(fetchMemoryWord(s));
    if constexpr (ToMemory) {
        const uint32_t value = dataRegister(dx);
        cpuWriteByteCapture(s, address, value >> (8 * (kBytes - 1)));
        // The later bytes take no capture: one landing in the words just
        // captured changes memory, not the capture.
        keepCaptureWords();
        for (int k = 1; k < kBytes; ++k)
            cpuWriteByte(s, address + 2 * k, value >> (8 * (kBytes - 1 - k)));
        noteCaptureChange(s);
    } else {
        uint32_t value = 0;
        for (int k = 0; k < kBytes; ++k)
            value = (value << 8) | (cpuReadByte(s, address + 2 * k) & 0xFF);
        if constexpr (Long)
            dataRegister(dx) = value;
        else
            setDataRegister<2>(dx, value);
    }
    return endRounded(s, Long ? 24 : 16);
}

} // namespace

OpHandler resolveMovep(uint16_t op) {
    switch ((op >> 6) & 3) {
    case 0: return &movep<false, false>;
    case 1: return &movep<false, true>;
    case 2: return &movep<true, false>;
    default: return &movep<true, true>;
    }
}

} // namespace korvo
