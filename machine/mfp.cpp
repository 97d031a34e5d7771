#include "machine/mfp.h"

#include <cstring>

#include "cpu/cpu.h"

namespace korvo {

uint8_t mfpRegisters[256];

namespace {

// Every access to the MFP waits for its bus cycle.
constexpr int kMfpWaitStates = 4;

// The sixteen sources as one word: register A holds sources 8-15, B 0-7.
uint32_t sourceBits(uint32_t offsetA) {
    return (mfpRegisters[offsetA] << 8) | mfpRegisters[offsetA + 2];
}

uint32_t readRegister(uint32_t offset) {
    // The MFP drives only the low byte of the bus.
    if ((offset & 1) == 0 || offset > kMfpLastRegister)
        return 0xFF;
    return mfpRegisters[offset];
}

} // namespace

int mfpPendingSource() {
    const uint32_t requests = sourceBits(kMfpIpra) & sourceBits(kMfpImra);
    const uint32_t inService = sourceBits(kMfpIsra);
    for (int source = 15; source >= 0; --source) {
        if (inService & (1u << source))
            return -1;
        if (requests & (1u << source))
            return source;
    }
    return -1;
}

int mfpVector(int source) { return (mfpRegisters[kMfpVr] & 0xF0) | source; }

void mfpAcknowledge(int source) {
    const uint32_t offset = source >= 8 ? kMfpIpra : kMfpIprb;
    const uint8_t bit = static_cast<uint8_t>(1u << (source & 7));
    mfpRegisters[offset] &= ~bit;
    if (mfpRegisters[kMfpVr] & kMfpSoftwareEoi)
        mfpRegisters[offset + (kMfpIsra - kMfpIpra)] |= bit;
}

void mfpWriteRegister(uint32_t offset, uint8_t value) {
    if ((offset & 1) == 0 || offset > kMfpLastRegister)
        return;
    switch (offset) {
    case kMfpGpip: {
        // Only the lines programmed as outputs take the written level.
        const uint8_t outputs = mfpRegisters[kMfpDdr];
        mfpRegisters[kMfpGpip] = static_cast<uint8_t>((mfpRegisters[kMfpGpip] & ~outputs) | (value & outputs));
        return;
    }
    case kMfpIera:
    case kMfpIerb:
        // Disabling a source also drops its pending request.
        mfpRegisters[offset] = value;
        mfpRegisters[offset + (kMfpIpra - kMfpIera)] &= value;
        break;
    case kMfpIpra:
    case kMfpIprb:
    case kMfpIsra:
    case kMfpIsrb:
        // Writing 0 clears a bit; writing 1 leaves it.
        mfpRegisters[offset] &= value;
        break;
    case kMfpImra:
    case kMfpImrb:
    case kMfpVr:
        mfpRegisters[offset] = value;
        break;
    default:
        mfpRegisters[offset] = value;
        return;
    }
    if (mfpPendingSource() >= 0)
        cpuReleaseTimeslice();
}

void mfpWriteWord(uint32_t offset, uint32_t value, int32_t) {
    if (offset >= 64) {
        cpuRequestBusError();
        return;
    }
    mfpWriteRegister(offset + 1, static_cast<uint8_t>(value));
}

uint32_t mfpPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime) {
    cpuChargeWaitStates(kMfpWaitStates);
    switch (access) {
    case IoAccess::ReadByte:
        return readRegister(offset);
    case IoAccess::ReadWord:
        return 0xFF00 | readRegister(offset + 1);
    case IoAccess::WriteByte:
        mfpWriteRegister(offset, static_cast<uint8_t>(value));
        break;
    case IoAccess::WriteWord:
        mfpWriteWord(offset, value, cycleTime);
        break;
    }
    return 0;
}

void resetMfp() {
    std::memset(mfpRegisters, 0, sizeof mfpRegisters);
    // The general-purpose inputs idle high: no interrupt line active and a
    // colour monitor attached.
    mfpRegisters[kMfpGpip] = 0xFF;
}

} // namespace korvo
