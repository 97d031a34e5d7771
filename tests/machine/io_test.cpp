// The I/O area: page routing by model, the register images read and written
// through their handlers, wait states, and the MFP's bus error, slice end
// and interrupt.
#include <gtest/gtest.h>

#include "cpu/cpu.h"
#include "machine/dma_sound.h"
#include "machine/io.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "machine/screen_window.h"
#include "machine/shifter.h"
#include "machine/ym2149.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

// The tests work on global state: the cpu, the register images and the I/O page table. What a test
// changes there outlives it unless it is put back.
class Io : public MachineFixture {
protected:
    // Puts back the cpu fields these tests set by hand, with no slice under way (savedCycles -1,
    // sliceLength 0), and the STFM page table, since some tests leave the STE's in place. It runs
    // after a failed assertion too.
    void TearDown() override {
        cpu.savedCycles = -1;
        cpu.sliceLength = 0;
        cpu.ioMarker = 0;
        cpu.busErrorRequest = 0;
        buildIoPageTable(MachineModel::Stfm);
    }
};

// These four helpers pass 0 as the last argument, the cycle time of the access. A test that checks
// times has to call the io functions directly.
uint32_t readByte(uint32_t a) { return ioReadByte(a, nullptr, 0); }
uint32_t readWord(uint32_t a) { return ioReadWord(a, nullptr, 0); }
void writeByte(uint32_t a, uint32_t v) { ioWriteByte(a, v, nullptr, 0); }
void writeWord(uint32_t a, uint32_t v) { ioWriteWord(a, v, nullptr, 0); }

TEST_F(Io, PagesRouteByModel) {
    struct Row { uint32_t address; IoPageHandler stfm; IoPageHandler ste; };
    // 0xFF8200 and 0xFF82FF share a handler because routing goes by pages of 256 bytes. Only the
    // 0xFF8900 row differs between the models.
    const Row rows[] = {
        {0xFF8000, &ioBusError, &ioBusError},     // memory configuration: not emulated
        {0xFF8200, &shifterPage, &shifterPage},
        {0xFF82FF, &shifterPage, &shifterPage},
        {0xFF8600, &ioBusError, &ioBusError},     // floppy controller: not built
        {0xFF8800, &ym2149Page, &ym2149Page},
        {0xFF88FE, &ym2149Page, &ym2149Page},
        {0xFF8900, &ioBusError, &dmaSoundPage},
        {0xFF8A00, &ioBusError, &ioBusError},     // no Blitter on either
        {0xFFFA00, &mfpPage, &mfpPage},
        {0xFFFC00, &ioBusError, &ioBusError},     // ACIAs: not built
        {0xFFFFFF, &ioBusError, &ioBusError},
    };
    for (MachineModel model : {MachineModel::Stfm, MachineModel::Ste}) {
        // The table is global and holds one model at a time, so it is rebuilt before the rows are
        // looked up.
        buildIoPageTable(model);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.address);
            EXPECT_EQ(ioPageHandler(row.address), model == MachineModel::Stfm ? row.stfm : row.ste);
        }
    }
}

TEST_F(Io, RegisterImagesAreWrittenAndReadThroughTheirHandlers) {
    // The STE table is needed for the DMA sound rows: on an STFM, page 0xFF8900 leads to the bus
    // error handler.
    buildIoPageTable(MachineModel::Ste);
    struct Row {
        const char* what;
        bool word;
        uint32_t address;
        uint32_t value;
        const uint8_t* image; // byte of the image that holds the written value
        uint8_t stored;
        uint32_t readAddress;
        bool readWord;
        uint32_t readBack;
    };
    // Words are stored high byte first: 0x0777 written at 0xFF8240 leaves its low byte 0x77 at
    // image offset 0x41. The MFP keeps only odd bytes, so 0xAA55 at 0xFFFA12 stores 0x55 and reads
    // back as 0xFF55, and a byte written to an even address is dropped and reads as 0xFF.
    const Row rows[] = {
        {"palette word", true, 0xFF8240, 0x0777, &shifterRegisters[0x41], 0x77, 0xFF8240, true, 0x0777},
        {"video base byte", false, 0xFF8201, 0x07, &shifterRegisters[0x01], 0x07, 0xFF8201, false, 0x07},
        {"MFP vector", false, 0xFFFA17, 0x48, &mfpRegisters[kMfpVr], 0x48, 0xFFFA17, false, 0x48},
        {"MFP word: low byte", true, 0xFFFA12, 0xAA55, &mfpRegisters[kMfpImra], 0x55, 0xFFFA12, true, 0xFF55},
        {"MFP even byte", false, 0xFFFA18, 0x12, &mfpRegisters[0x18], 0x00, 0xFFFA18, false, 0xFF},
        {"DMA sound control", false, 0xFF8901, 0x03, &dmaSoundRegisters[0x01], 0x03, 0xFF8901, false, 0x03},
        {"DMA sound word", true, 0xFF8920, 0x1234, &dmaSoundRegisters[0x21], 0x34, 0xFF8920, true, 0x1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.word ? writeWord(row.address, row.value) : writeByte(row.address, row.value);
        EXPECT_EQ(*row.image, row.stored);
        EXPECT_EQ(row.readWord ? readWord(row.readAddress) : readByte(row.readAddress), row.readBack);
    }
}

TEST_F(Io, Ym2149SelectsThenWritesAndReadsTheSelectedRegister) {
    struct Row { uint32_t selectAt; uint8_t reg; uint32_t dataAt; uint8_t value; uint8_t held; };
    const Row rows[] = {
        {0xFF8800, 7, 0xFF8802, 0x3F, 0x3F},
        {0xFF8804, 1, 0xFF8806, 0xFF, 0x0F},  // fine period: 4 bits; the page repeats every 4 bytes
        {0xFF8800, 8, 0xFF8802, 0xFF, 0x1F},  // volume: 5 bits
        {0xFF88FC, 14, 0xFF88FE, 0xA5, 0xA5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.reg));
        // The select has to come first, because the data write carries no register number and goes
        // to whichever register was selected last.
        writeByte(row.selectAt, row.reg);
        writeByte(row.dataAt, row.value);
        EXPECT_EQ(ym2149.registers[row.reg], row.held);
        EXPECT_EQ(readByte(0xFF8800), row.held);
        // A word read gives the register in the high byte and 0xFF in the low one: 0x3F reads as
        // 0x3FFF.
        EXPECT_EQ(readWord(0xFF8800), (row.held << 8) | 0xFF);
    }
    writeWord(0xFF8800, 0x0900);  // a word write selects with its high byte
    writeWord(0xFF8802, 0x0C00);
    EXPECT_EQ(ym2149.registers[9], 0x0C);
    writeByte(0xFF8800, 0x10);  // beyond the registers: nothing selected
    EXPECT_EQ(readByte(0xFF8800), 0xFF);
}

TEST_F(Io, ShifterWritesAreLoggedAsRasterEvents) {
    // Without this, events logged earlier would shift the indexes and the count checked below.
    clearRasterEvents();
    ioWriteWord(0xFF8242, 0x0700, nullptr, 1234);
    ioWriteByte(0xFF8260, 0x01, nullptr, 1300);
    // An assertion, because the lines below index two entries that must exist.
    ASSERT_EQ(rasterEvents.count, 2);
    EXPECT_EQ(rasterEvents.events[0].cycleTime, 1234);
    EXPECT_EQ(rasterEvents.events[0].address, 0xFF8242u);
    EXPECT_EQ(rasterEvents.events[0].value, 0x0700);
    EXPECT_EQ(rasterEvents.events[0].kind, RasterEventKind::ShifterWord);
    EXPECT_EQ(rasterEvents.events[1].kind, RasterEventKind::ShifterByte);
    EXPECT_EQ(rasterEvents.events[1].cycleTime, 1300);
}

TEST_F(Io, WaitStatesAreChargedThroughSavedCycles) {
    struct Row { uint32_t address; uint32_t ioMarker; int charged; };
    const Row rows[] = {
        {0xFFFA01, 0, 4},  // MFP: every access
        {0xFFFA01, 1, 4},
        {0xFF8800, 0, 4},  // YM2149: the instruction's first I/O access only
        {0xFF8800, 1, 0},
        {0xFF8240, 0, 0},  // Shifter: none
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // Both fields are set again for each row, so a charge or a mark left by the row before
        // cannot count in this one. An MFP read takes savedCycles from 100 to 96.
        cpu.savedCycles = 100;
        cpu.ioMarker = row.ioMarker;
        readByte(row.address);
        EXPECT_EQ(cpu.savedCycles, 100 - row.charged);
    }
}

TEST_F(Io, MfpWordWriteAboveItsRegistersIsABusError) {
    struct Row { uint32_t address; bool busError; };
    // 0xFFFA3E is the last word that raises no bus error; 0xFFFA40 is the first that does.
    const Row rows[] = {{0xFFFA3E, false}, {0xFFFA40, true}, {0xFFFAFE, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        cpu.busErrorRequest = 0;
        writeWord(row.address, 0);
        EXPECT_EQ(cpu.busErrorRequest != 0, row.busError);
        // Clears the request the word write may have made, so that the check after the byte write
        // sees that write alone. A byte at the same place, such as 0xFFFA41, raises no bus error.
        cpu.busErrorRequest = 0;
        writeByte(row.address + 1, 0);
        EXPECT_EQ(cpu.busErrorRequest, 0);
    }
}

TEST_F(Io, MfpRegisterWritesFollowTheChipsRules) {
    // The pending and in-service bits are seeded in the image directly, since a write through the
    // handler can clear them but not set them.
    mfpRegisters[kMfpIpra] = 0xFF;
    mfpRegisters[kMfpIsra] = 0xF0;
    writeByte(0xFFFA0B, 0xFE);  // IPRA: writing 0 clears a bit, 1 keeps it
    EXPECT_EQ(mfpRegisters[kMfpIpra], 0xFE);
    writeByte(0xFFFA0F, 0x7F);  // ISRA likewise
    EXPECT_EQ(mfpRegisters[kMfpIsra], 0x70);
    // Builds on the 0xFE left in IPRA above: with only the low four sources enabled, 0xFE & 0x0F
    // leaves 0x0E.
    writeByte(0xFFFA07, 0x0F);  // IERA: disabling drops pending requests
    EXPECT_EQ(mfpRegisters[kMfpIera], 0x0F);
    EXPECT_EQ(mfpRegisters[kMfpIpra], 0x0E);
    mfpRegisters[kMfpGpip] = 0xFF;
    writeByte(0xFFFA05, 0x01);  // DDR: line 0 an output
    writeByte(0xFFFA01, 0x00);  // GPIP: only output lines take the level
    EXPECT_EQ(mfpRegisters[kMfpGpip], 0xFE);
}

TEST_F(Io, MfpWriteThatMakesAnInterruptDueEndsTheSlice) {
    struct Row { const char* what; uint32_t address; uint8_t value; bool ends; };
    // Source 13 (timer A) is pending and enabled but masked.
    const Row rows[] = {
        {"unmask", 0xFFFA13, 0x20, true},
        {"mask other", 0xFFFA13, 0x10, false},
        {"vector", 0xFFFA17, 0x40, false},
        {"timer data", 0xFFFA1F, 0x40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Set in the image and not through the handlers, so that the write under test is the only
        // one that can end the slice.
        mfpRegisters[kMfpIera] = 0x20;
        mfpRegisters[kMfpIpra] = 0x20;
        mfpRegisters[kMfpImra] = 0x00;
        mfpRegisters[kMfpIsra] = 0x00;
        cpu.sliceLength = 400;  // as inside a callback of a slice
        cpu.savedCycles = 200;
        writeByte(row.address, row.value);
        // A slice is ended by setting its length to 0; otherwise the 400 set above would still
        // stand.
        EXPECT_EQ(cpu.sliceLength == 0, row.ends);
        cpu.sliceLength = 0;
        cpu.savedCycles = -1;
    }
}

TEST_F(Io, SchedulerRaisesTheMfpSourceAtLevelSixWithItsVector) {
    struct Row { uint8_t vr; uint8_t iera; uint8_t ierb; int vector; uint8_t isra; uint8_t isrb; };
    // The vector is the high half of VR joined with the source number: 0x40 and 13 give 0x4D, 0x58
    // and 13 give 0x5D. Bit 3 of VR (0x08) selects the software end of interrupt, which sets the
    // in-service bit. In the third row sources 13, 8 and 6 all wait, and 13 wins.
    const Row rows[] = {
        {0x40, 0x20, 0x00, 0x4D, 0x00, 0x00},  // timer A, automatic end of interrupt
        {0x48, 0x20, 0x00, 0x4D, 0x20, 0x00},  // software end of interrupt: in service
        {0x58, 0x21, 0x40, 0x5D, 0x20, 0x00},  // the highest source first
        {0x48, 0x00, 0x40, 0x46, 0x00, 0x40},  // a source of register B
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.vector));
        // Drops the level 6 request left by the row before, which would otherwise satisfy the
        // check below by itself.
        cpu.interrupts[0] &= ~(1 << kMfpLevel);
        writeByte(0xFFFA17, row.vr);
        writeByte(0xFFFA07, row.iera);
        writeByte(0xFFFA09, row.ierb);
        mfpRegisters[kMfpIpra] = row.iera;
        mfpRegisters[kMfpIprb] = row.ierb;
        mfpRegisters[kMfpIsra] = mfpRegisters[kMfpIsrb] = 0;
        // The masks are opened last, once the enabled, pending and in-service bits are what the
        // row asks for.
        writeByte(0xFFFA13, 0xFF);
        writeByte(0xFFFA15, 0xFF);
        EXPECT_EQ(nextEvent(), 0);
        EXPECT_TRUE(cpu.interrupts[0] & (1 << kMfpLevel));
        EXPECT_EQ(cpu.interrupts[kMfpLevel], row.vector);
        EXPECT_EQ(mfpRegisters[kMfpIsra], row.isra);
        EXPECT_EQ(mfpRegisters[kMfpIsrb], row.isrb);
        // The low four bits of the vector are the source just raised. It must no longer be the
        // pending one, or the same request would be delivered twice.
        EXPECT_EQ(mfpPendingSource() == (row.vector & 15), false);
    }
}

} // namespace
} // namespace korvo::test
