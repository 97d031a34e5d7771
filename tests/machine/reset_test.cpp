// Machine reset and the RESET instruction's hook.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/cpu.h"
#include "machine/blitter.h"
#include "machine/dma_sound.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "machine/screen_window.h"
#include "machine/shifter.h"
#include "machine/tos.h"
#include "machine/ym2149.h"
#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

class Reset : public MachineFixture {};

void dirtyChips() {
    std::memset(mfpRegisters, 0x55, sizeof mfpRegisters);
    std::memset(shifterRegisters, 0x55, sizeof shifterRegisters);
    std::memset(dmaSoundRegisters, 0x55, sizeof dmaSoundRegisters);
    std::memset(blitterRegisters, 0x55, sizeof blitterRegisters);
    std::memset(ym2149.registers, 0x0A, sizeof ym2149.registers);
}

void expectChipsReset() {
    EXPECT_EQ(mfpRegisters[kMfpIera], 0);
    EXPECT_EQ(mfpRegisters[kMfpIpra], 0);
    EXPECT_EQ(mfpRegisters[kMfpImra], 0);
    EXPECT_EQ(mfpRegisters[kMfpVr], 0);
    EXPECT_EQ(mfpRegisters[0x19], 0);  // timer A control
    EXPECT_EQ(shifterRegisters[0x01], 0);
    EXPECT_EQ(shifterRegisters[0x60], 0);
    EXPECT_EQ(dmaSoundRegisters[0x01], 0);
    EXPECT_EQ(blitterRegisters[0x3C], 0);
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(ym2149.registers[r], (r >= 7 && r <= 10) ? 0 : 0x0A) << r;
}

TEST_F(Reset, MachineResetLoadsTheRomVectorsAndRestartsTheFrame) {
    boot(makeImage({0x4E71}, 0xE00000, 0xE00030));
    dirtyChips();
    cpu.Odometer = 12345;
    cpu.d[3] = 7;
    shifterRegisters[0x01] = 0x02;  // reset clears the video base, so the window returns to 0
    resetMachine();

    EXPECT_EQ(ramLong(0), 0x60008000u);
    EXPECT_EQ(ramLong(4), 0xE00030u);
    EXPECT_EQ(cpu.a[7], 0x60008000u);
    EXPECT_EQ(cpu.pc, 0xE00030u);
    EXPECT_EQ(cpu.sr & 0xFFFF, 0x2700u);
    EXPECT_EQ(cpu.d[3], 0u);
    EXPECT_EQ(cpu.Odometer, 0);
    EXPECT_EQ(screenWindow().low, 0u);
    expectChipsReset();
    // The frame restarts: its VBL comes first, then the first line end.
    EXPECT_EQ(nextEvent(), 0);
    EXPECT_TRUE(cpu.interrupts[0] & (1 << kVblLevel));
    EXPECT_EQ(nextEvent(), kLineCycles);
}

TEST_F(Reset, ColdResetAlsoClearsRam) {
    struct Row { bool cold; uint8_t left; };
    for (const Row row : {Row{false, 0xAA}, Row{true, 0x00}}) {
        setRamByte(0x2000, 0xAA);
        row.cold ? resetMachineCold() : resetMachine();
        EXPECT_EQ(ramByte(0x2000), row.left);
    }
}

TEST_F(Reset, TheResetHookResetsTheChipsAndLeavesTheCoreAlone) {
    dirtyChips();
    cpu.d[0] = 0x1234;
    cpu.savedCycles = 77;
    cpu.sliceLength = 400;
    cpu.Odometer = 999;
    CpuContext before;
    std::memcpy(&before, &cpu, sizeof cpu);
    ASSERT_EQ(cpu.resetHandler, &onResetInstruction);
    cpu.resetHandler();
    expectChipsReset();
    EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
    cpu.savedCycles = -1;
    cpu.sliceLength = 0;
}

TEST_F(Reset, TheBuiltInRomsResetInstructionReachesTheHook) {
    mfpRegisters[kMfpVr] = 0x48;
    ASSERT_EQ(runPass(), PassResult::FrameDone);
    EXPECT_EQ(mfpRegisters[kMfpVr], 0);
    EXPECT_EQ(shifterRegisters[0x01], 0x07);  // written by the ROM after its RESET
}

TEST_F(Reset, TheFixtureStartsCleanWhateverAnEarlierTestLeftInTheCore) {
    // A CPU test can end with the mark of a running slice (cpuReset then
    // refuses) and a capture anywhere; the built-in ROM must still run.
    boot(makeImage({0x4E71}));
    cpu.runFlags = kRunSlice;
    cpu.pc = kTestCode + 1;  // halted
    cpu.interrupts[0] = kStoppedBit;
    cpu.prefetchPtr = memoryBlock.rom + (kTestCode - kTestRomBase);
    cpu.prefetchWords[0] = 0x4AFC;  // ILLEGAL
    SetUp();
    mfpRegisters[kMfpVr] = 0x48;
    ASSERT_EQ(runPass(), PassResult::FrameDone);
    EXPECT_EQ(mfpRegisters[kMfpVr], 0);
    EXPECT_EQ(runCounts.crashes, 0u);
}

TEST_F(Reset, ACaptureOfTheProgramThatRanBeforeIsDroppedByAResetOrANewImage) {
    // Image A's byte store captures the STOP behind it; image B holds a store
    // of its own at that position, which must run after the change.
    const std::vector<uint16_t> codeA = {0x13FC, 0x0001, 0x0000, 0x2000, 0x4E72, 0x2700};
    const std::vector<uint16_t> codeB = {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x13FC, 0x0002, 0x0000, 0x2002,
                                         0x4E72, 0x2700};
    const auto imageB = makeImage(codeB);
    enum class Change { NewImageColdReset, RomRewrittenWarmReset, NewImageAlone };
    for (const Change change : {Change::NewImageColdReset, Change::RomRewrittenWarmReset, Change::NewImageAlone}) {
        SCOPED_TRACE(int(change));
        SetUp();
        boot(makeImage(codeA));
        ASSERT_EQ(cpuExecute(400), kSliceDone);
        ASSERT_EQ(ramByte(0x2000), 1);
        ASSERT_NE(cpu.prefetchPtr, nullptr);  // the store's capture of the STOP

        switch (change) {
        case Change::NewImageColdReset:
            boot(imageB);
            break;
        case Change::RomRewrittenWarmReset:
            copyToSwapped(memoryBlock.rom, imageB.data(), imageB.size());
            resetMachine();
            break;
        case Change::NewImageAlone:
            ASSERT_EQ(loadTos(imageB.data(), imageB.size()).error, TosError::None);
            EXPECT_EQ(cpu.prefetchPtr, nullptr);
            continue;
        }
        EXPECT_EQ(cpu.prefetchPtr, nullptr);
        ASSERT_EQ(cpuExecute(400), kSliceDone);
        EXPECT_EQ(ramByte(0x2002), 2);
        EXPECT_EQ(cpu.pc, kTestCode + 2 * uint32_t(codeB.size()));
    }
}

} // namespace
} // namespace korvo::test
