/*
 * Routes each I/O access to the handler of its 256-byte page. The region callbacks reduce the
 * address to an offset within the page and cut values and results to the access width. A handler
 * for byte-wide registers can pass the access on to ioByteWise, and pages without a chip go to
 * ioBusError. buildIoPageTable has to run before any chip can be reached.
 */
#include "machine/io.h"

#include <array>

#include "cpu/cpu.h"
#include "machine/dma_sound.h"
#include "machine/mfp.h"
#include "machine/region_lists.h"
#include "machine/shifter.h"
#include "machine/ym2149.h"

namespace korvo {

namespace {

// Every page answers with a bus error until the table is built for a model,
// so an access before that is refused instead of calling through nothing.
constexpr auto kUnbuiltPages = [] {
    std::array<IoPageHandler, kIoPageCount> pages{};
    pages.fill(&ioBusError);
    return pages;
}();
std::array<IoPageHandler, kIoPageCount> pageTable = kUnbuiltPages;
MachineModel model = MachineModel::Stfm;

// With the area starting at 0xFF8000, 0xFF8800 gives page 8 and 0xFFFA00 gives page 122. An
// address outside the area would index outside the table.
constexpr int pageIndex(uint32_t address) { return static_cast<int>((address - kIoBase) >> 8); }

} // namespace

void buildIoPageTable(MachineModel m) {
    model = m;
    // All pages return to the bus error first, so that a change from Ste to Stfm also removes the
    // DMA-sound page.
    for (auto& page : pageTable)
        page = &ioBusError;
    pageTable[pageIndex(0xFF8200)] = &shifterPage;
    pageTable[pageIndex(0xFF8800)] = &ym2149Page;
    pageTable[pageIndex(0xFFFA00)] = &mfpPage;
    if (m == MachineModel::Ste)
        pageTable[pageIndex(0xFF8900)] = &dmaSoundPage;
}

MachineModel machineModel() { return model; }

IoPageHandler ioPageHandler(uint32_t address) { return pageTable[pageIndex(address)]; }

uint32_t ioReadByte(uint32_t address, const DataRegion*, int32_t cycleTime) {
    return ioPageHandler(address)(IoAccess::ReadByte, address & 0xFF, 0, cycleTime) & 0xFF;
}

uint32_t ioReadWord(uint32_t address, const DataRegion*, int32_t cycleTime) {
    return ioPageHandler(address)(IoAccess::ReadWord, address & 0xFF, 0, cycleTime) & 0xFFFF;
}

void ioWriteByte(uint32_t address, uint32_t data, const DataRegion*, int32_t cycleTime) {
    ioPageHandler(address)(IoAccess::WriteByte, address & 0xFF, data & 0xFF, cycleTime);
}

void ioWriteWord(uint32_t address, uint32_t data, const DataRegion*, int32_t cycleTime) {
    ioPageHandler(address)(IoAccess::WriteWord, address & 0xFF, data & 0xFFFF, cycleTime);
}

uint32_t ioBusError(IoAccess, uint32_t, uint32_t, int32_t) {
    cpuRequestBusError();
    // A read still has to return something; ioReadByte trims this to 0xFF.
    return 0xFFFF;
}

uint32_t ioByteWise(IoAccess access, uint32_t offset, uint32_t value, int32_t cycleTime, IoByteRead read,
                    IoByteWrite write) {
    switch (access) {
    case IoAccess::ReadByte:
        return read(offset, cycleTime);
    case IoAccess::ReadWord:
        return (read(offset, cycleTime) << 8) | read(offset + 1, cycleTime);
    case IoAccess::WriteByte:
        write(offset, value, cycleTime);
        break;
    case IoAccess::WriteWord:
        // The word 0x1234 at offset 0x20 stores 0x12 at 0x20, then 0x34 at 0x21. The high byte is
        // not masked here, because ioWriteWord has already cut the value to 16 bits.
        write(offset, value >> 8, cycleTime);
        write(offset + 1, value & 0xFF, cycleTime);
        break;
    }
    return 0;
}

} // namespace korvo
