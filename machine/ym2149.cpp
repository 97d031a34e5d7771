#include "machine/ym2149.h"

#include "cpu/cpu.h"

namespace korvo {

Ym2149State ym2149;

namespace {

// Bits that each register holds: periods, noise, volumes and the envelope
// shape are narrower than a byte.
constexpr uint8_t kRegisterMask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                       0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// The sound chip's bus cycle holds the 68000 once per instruction: a MOVEM
// or MOVEP that writes several registers waits only on its first access.
constexpr int kYmWaitStates = 4;

uint32_t readByte(uint32_t offset, int32_t) {
    if ((offset & 3) == 0 && ym2149.selected < 16)
        return ym2149.registers[ym2149.selected];
    return 0xFF;
}

void writeByte(uint32_t offset, uint32_t value, int32_t) {
    if ((offset & 3) == 0) {
        ym2149.selected = static_cast<uint8_t>(value);
    } else if ((offset & 3) == 2 && ym2149.selected < 16) {
        ym2149.registers[ym2149.selected] = static_cast<uint8_t>(value & kRegisterMask[ym2149.selected]);
    }
}

} // namespace

uint32_t ym2149Page(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime) {
    // The sound chip's wait states fall on the instruction's first I/O
    // access only.
    if (cpuFirstCallbackOfInstruction())
        cpuChargeWaitStates(kYmWaitStates);
    return ioByteWise(access, offset, value, cycleTime, &readByte, &writeByte);
}

void resetYm2149Sound() {
    for (int r = 7; r <= 10; ++r)
        ym2149.registers[r] = 0;
}

} // namespace korvo
