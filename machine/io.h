// The I/O area 0xFF8000-0xFFFFFF: the callbacks of its region record and the
// page table that routes each 256-byte page to the handler of its chip.
#pragma once
#include <cstdint>

#include "cpu/context.h"

namespace korvo {

enum class IoAccess : uint8_t { ReadByte, ReadWord, WriteByte, WriteWord };

// A page handler gets the offset within its page (a word access: even), the
// value for writes and the cycle time; a read returns the byte or word.
using IoPageHandler = uint32_t (*)(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

constexpr int kIoPageCount = 128;

// The STFM has neither the DMA-sound nor the Blitter page; the STE has DMA
// sound. No Blitter is emulated, so its page answers with a bus error on
// both models.
enum class MachineModel : uint8_t { Stfm, Ste };

// Fills the page table for the model (at start-up, between slices).
void buildIoPageTable(MachineModel model);
// The model the page table was built for.
MachineModel machineModel();

// The handler of the page that holds a 24-bit I/O address.
IoPageHandler ioPageHandler(uint32_t address);

// The region callbacks of the I/O record.
uint32_t ioReadByte(uint32_t address, const DataRegion* region, int32_t cycleTime);
uint32_t ioReadWord(uint32_t address, const DataRegion* region, int32_t cycleTime);
void ioWriteByte(uint32_t address, uint32_t data, const DataRegion* region, int32_t cycleTime);
void ioWriteWord(uint32_t address, uint32_t data, const DataRegion* region, int32_t cycleTime);

// The handler of unmapped and disabled pages: requests a bus error.
uint32_t ioBusError(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime);

// For chips whose registers are bytes: a word access is the access of its
// high byte at offset and its low byte at offset + 1.
using IoByteRead = uint32_t (*)(uint32_t offset, int32_t cycleTime);
using IoByteWrite = void (*)(uint32_t offset, uint32_t value, int32_t cycleTime);
uint32_t ioByteWise(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime, IoByteRead read,
                    IoByteWrite write);

} // namespace korvo
