/*
 * Builds the lists of address ranges through which the CPU core reaches memory, I/O and a host
 * device, and keeps them in step with the RAM size, ROM placement and screen base. The supervisor
 * and user sets share their arrays and differ only in where the word-read list starts. Each setter
 * remembers its setting, edits the affected records in place and ends by notifying the core.
 * installRegionLists rebuilds every record from the remembered settings and hands the sets to the
 * cpu.
 */
#include "machine/region_lists.h"

#include <algorithm>
#include <iterator>

#include "cpu/cpu.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/reset.h"
#include "machine/screen_window.h"

namespace korvo {

namespace {

// Bounds of a record that no 24-bit address reaches; unlike the terminator
// it does not end the list.
constexpr uint32_t kNoAddress = 0x01000000;
constexpr DataRegion kTerminator{kRegionEnd, kRegionEnd, nullptr, nullptr};
constexpr FetchRegion kFetchTerminator{kRegionEnd, kRegionEnd, 0};

// Positions of the records within the lists.
enum ReadSlot { kReadRam, kReadRom, kReadCartridge, kReadIo, kReadDevice, kReadEnd, kReadCount };
// The screen slot comes before RAM because the two overlap: a write inside the window has to meet
// the screen handler before the plain RAM record.
enum WriteSlot { kWriteScreen, kWriteRam, kWriteIo, kWriteDevice, kWriteEnd, kWriteCount };
enum FetchSlot { kFetchRam, kFetchRom, kFetchCartridge, kFetchEnd, kFetchCount };

FetchRegion fetchList[kFetchCount];
DataRegion readByteList[kReadCount];
// userReadWordList[0] is the bus-error record; the supervisor list starts at [1].
DataRegion userReadWordList[1 + kReadCount];
// This is a view into the user list, not a second array, so a record written through it changes
// for both modes at once.
DataRegion* const readWordList = userReadWordList + 1;
DataRegion writeByteList[kWriteCount];
DataRegion writeWordList[kWriteCount];

RegionLists supervisorLists{fetchList, readByteList, readWordList, writeByteList, writeWordList};
RegionLists userLists{fetchList, readByteList, userReadWordList, writeByteList, writeWordList};

// These settings are kept apart from the records so that installRegionLists can rebuild from the
// latest choice. The defaults are 1 MB of RAM and 192 KB of ROM at 0xFC0000.
uint32_t currentRamSize = 1u << 20;
uint32_t currentRomBase = 0xFC0000;
uint32_t currentRomLength = 0x30000;
uint32_t screenWindowBase = 0;
HostDevice hostDevice{kNoAddress, kNoAddress, nullptr, nullptr, nullptr, nullptr};

void* handler(RegionReadHandler h) { return reinterpret_cast<void*>(h); }
void* handler(RegionWriteHandler h) { return reinterpret_cast<void*>(h); }

// Subtracting the region's low address lets a 68000 address be added directly: with ROM at
// 0xFC0000, address 0xFC0010 leads to rom + 0x10.
intptr_t fetchOffset(const uint8_t* host, uint32_t low) {
    return reinterpret_cast<intptr_t>(host) - static_cast<intptr_t>(low);
}

// Bounds are inclusive, so 1 MB of RAM ends at 0x0FFFFF. The I/O and device slots are not filled
// here, because their handlers differ between byte and word lists.
void setReadRecords(DataRegion* list) {
    list[kReadRam] = {0, currentRamSize - 1, nullptr, memoryBlock.ram};
    list[kReadRom] = {currentRomBase, currentRomBase + currentRomLength - 1, nullptr, memoryBlock.rom};
    list[kReadCartridge] = {kCartridgeBase, kCartridgeBase + kCartridgeBytes - 1, nullptr,
                            memoryBlock.cartridge};
    list[kReadEnd] = kTerminator;
}

// Without a device its slot ends the lists, so that a walk goes no
// further than it did before there was a slot.
void setDeviceRecords() {
    const uint32_t low = hostDevice.low, high = hostDevice.high;
    // Only the low bound decides whether a device is present, which is why unmapHostDevice can
    // simply map one at kNoAddress.
    const bool mapped = low != kNoAddress;
    readByteList[kReadDevice] = mapped ? DataRegion{low, high, handler(hostDevice.readByte), nullptr} : kTerminator;
    readWordList[kReadDevice] = mapped ? DataRegion{low, high, handler(hostDevice.readWord), nullptr} : kTerminator;
    writeByteList[kWriteDevice] = mapped ? DataRegion{low, high, handler(hostDevice.writeByte), nullptr} : kTerminator;
    writeWordList[kWriteDevice] = mapped ? DataRegion{low, high, handler(hostDevice.writeWord), nullptr} : kTerminator;
}

} // namespace

void installRegionLists() {
    fetchList[kFetchRam] = {0, currentRamSize - 1, fetchOffset(memoryBlock.ram, 0)};
    fetchList[kFetchRom] = {currentRomBase, currentRomBase + currentRomLength - 1,
                            fetchOffset(memoryBlock.rom, currentRomBase)};
    fetchList[kFetchCartridge] = {kCartridgeBase, kCartridgeBase + kCartridgeBytes - 1,
                                  fetchOffset(memoryBlock.cartridge, kCartridgeBase)};
    fetchList[kFetchEnd] = kFetchTerminator;

    setReadRecords(readByteList);
    readByteList[kReadIo] = {kIoBase, kIoEnd, handler(&ioReadByte), nullptr};
    // This record lies ahead of RAM in the user list, so a user word read at 0x000000-0x00000F
    // requests a bus error. The supervisor list starts one record later and reads RAM there.
    userReadWordList[0] = {0x000000, 0x00000F, handler(&busErrorRegion), nullptr};
    setReadRecords(readWordList);
    readWordList[kReadIo] = {kIoBase, kIoEnd, handler(&ioReadWord), nullptr};

    writeByteList[kWriteScreen] = {kNoAddress, kNoAddress, handler(&writeScreenByte), nullptr};
    writeByteList[kWriteRam] = {0, currentRamSize - 1, nullptr, memoryBlock.ram};
    writeByteList[kWriteIo] = {kIoBase, kIoEnd, handler(&ioWriteByte), nullptr};
    writeByteList[kWriteEnd] = kTerminator;
    writeWordList[kWriteScreen] = {kNoAddress, kNoAddress, handler(&writeScreenWord), nullptr};
    writeWordList[kWriteRam] = {0, currentRamSize - 1, nullptr, memoryBlock.ram};
    writeWordList[kWriteIo] = {kIoBase, kIoEnd, handler(&ioWriteWord), nullptr};
    writeWordList[kWriteEnd] = kTerminator;
    setDeviceRecords();
    // The screen records were parked at kNoAddress above; this gives them their bounds and host
    // pointer from the remembered base.
    setScreenWindow(screenWindowBase);

    cpu.supervisor = supervisorLists;
    cpu.user = userLists;
    // Bit 13 of SR is the supervisor bit, so the set in force matches the mode the processor is
    // in.
    cpu.current = (cpu.sr & 0x2000) ? supervisorLists : userLists;
    cpu.resetHandler = &onResetInstruction;
    cpuRegionListsChanged();
}

const RegionLists& supervisorRegionLists() { return supervisorLists; }
const RegionLists& userRegionLists() { return userLists; }

bool setRamSize(uint32_t bytes) {
    // A size that is not listed is refused before anything changes, so a false result leaves the
    // old setup intact.
    if (std::find(std::begin(kRamSizes), std::end(kRamSizes), bytes) == std::end(kRamSizes))
        return false;
    currentRamSize = bytes;
    fetchList[kFetchRam].high = bytes - 1;
    readByteList[kReadRam].high = bytes - 1;
    readWordList[kReadRam].high = bytes - 1;
    writeByteList[kWriteRam].high = bytes - 1;
    writeWordList[kWriteRam].high = bytes - 1;
    // The window is clipped to the end of RAM, so a new size means computing it again: from base
    // 0xF8000 it ends at 0xFFFFF with 1 MB, and at 0x107FFF once RAM reaches that far.
    setScreenWindow(screenWindowBase); // tells the core
    return true;
}

uint32_t ramSize() { return currentRamSize; }

// The area must not be empty, or high would fall below base, and it must fit in memoryBlock.rom,
// which backs all of it.
void mapRomArea(uint32_t base, uint32_t bytes) {
    currentRomBase = base;
    currentRomLength = bytes;
    const uint32_t high = base + bytes - 1;
    // The fetch record is replaced whole because its offset depends on the base. The data records
    // keep their host pointer and need only new bounds.
    fetchList[kFetchRom] = {base, high, fetchOffset(memoryBlock.rom, base)};
    readByteList[kReadRom].low = base;
    readByteList[kReadRom].high = high;
    readWordList[kReadRom].low = base;
    readWordList[kReadRom].high = high;
    cpuRegionListsChanged();
}

uint32_t romBase() { return currentRomBase; }
uint32_t romAreaLength() { return currentRomLength; }

void setScreenWindow(uint32_t videoBase) {
    // The mask wraps the base into the 4 MB that RAM can span at most.
    screenWindowBase = videoBase & 0x3FFFFF;
    uint32_t low = screenWindowBase;
    uint32_t high = std::min(low + 0xFFFF, currentRamSize - 1);
    // A base beyond the installed RAM leaves nothing to watch. Parking the record at kNoAddress
    // disables it without ending the list, so writes still find the RAM and I/O records behind it.
    if (low >= currentRamSize)
        low = high = kNoAddress;
    uint8_t* host = low == kNoAddress ? nullptr : memoryBlock.ram + low;
    writeByteList[kWriteScreen].low = writeWordList[kWriteScreen].low = low;
    writeByteList[kWriteScreen].high = writeWordList[kWriteScreen].high = high;
    writeByteList[kWriteScreen].hostBase = writeWordList[kWriteScreen].hostBase = host;
    cpuRegionListsChanged();
}

// The word record can stand for both, since setScreenWindow gives the byte and word records the
// same bounds and host pointer.
const DataRegion& screenWindow() { return writeWordList[kWriteScreen]; }

void mapHostDevice(const HostDevice& device) {
    // The copy is kept so that a later installRegionLists maps the device again.
    hostDevice = device;
    setDeviceRecords();
    cpuRegionListsChanged();
}

void unmapHostDevice() { mapHostDevice(HostDevice{kNoAddress, kNoAddress, nullptr, nullptr, nullptr, nullptr}); }

uint32_t busErrorRegion(uint32_t, const DataRegion*, int32_t) {
    cpuRequestBusError();
    return 0xFFFF;
}

} // namespace korvo
