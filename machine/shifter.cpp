/*
 * Keeps the video registers as plain bytes that read back as written, and logs each write with its
 * cycle time. A changed video base reaches the screen window only when endScreenFrame or
 * resetMachine next calls videoBase.
 */
#include "machine/shifter.h"

#include <cstring>

#include "machine/screen_window.h"

namespace korvo {

uint8_t shifterRegisters[256];

uint32_t shifterPage(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime) {
    const uint32_t address = 0xFF8200 + offset;
    switch (access) {
    case IoAccess::ReadByte:
        return shifterRegisters[offset];
    case IoAccess::ReadWord:
        return (shifterRegisters[offset] << 8) | shifterRegisters[offset + 1];
    case IoAccess::WriteByte:
        shifterRegisters[offset] = static_cast<uint8_t>(value);
        appendRasterEvent({cycleTime, address, static_cast<uint16_t>(value), RasterEventKind::ShifterByte});
        break;
    case IoAccess::WriteWord:
        shifterRegisters[offset] = static_cast<uint8_t>(value >> 8);
        shifterRegisters[offset + 1] = static_cast<uint8_t>(value);
        appendRasterEvent({cycleTime, address, static_cast<uint16_t>(value), RasterEventKind::ShifterWord});
        break;
    }
    return 0;
}

uint32_t videoBase() {
    // Registers 0x01 and 0x03 holding 0x3F and 0x80 give 0x3F8000.
    uint32_t base = (shifterRegisters[0x01] << 16) | (shifterRegisters[0x03] << 8);
    // Masking bit 0 of the low byte keeps the base even.
    if (machineModel() == MachineModel::Ste)
        base |= shifterRegisters[0x0D] & 0xFE;
    return base;
}

void resetShifter() { std::memset(shifterRegisters, 0, sizeof shifterRegisters); }

} // namespace korvo
