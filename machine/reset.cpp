#include "machine/reset.h"

#include <cstring>

#include "cpu/cpu.h"
#include "machine/blitter.h"
#include "machine/dma_sound.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/region_lists.h"
#include "machine/scheduler.h"
#include "machine/screen_window.h"
#include "machine/shifter.h"
#include "machine/ym2149.h"

namespace korvo {

void resetIoRegisters() {
    resetMfp();
    resetShifter();
    resetYm2149Sound();
    resetDmaSound();
    resetBlitter();
}

void onResetInstruction() { resetIoRegisters(); }

void resetMachine() {
    // Both areas hold the same word-swapped layout, so the host bytes copy as they are.
    std::memcpy(memoryBlock.ram, memoryBlock.rom, 8);
    // Interrupts the CPU took and cycles it ran before the reset count;
    // cpuReset clears the pending bits that tell taken interrupts from those
    // still waiting, and the cycle count restarts below.
    noteTakenInterrupts();
    scheduler.cyclesCounted = emulatedCycles();
    cpuReset();
    resetIoRegisters();
    resetScheduler();
    clearRasterEvents();
    setScreenWindow(videoBase());
    cpu.Odometer = 0;
}

void resetMachineCold() {
    std::memset(memoryBlock.ram, 0, sizeof memoryBlock.ram);
    resetMachine();
}

} // namespace korvo
