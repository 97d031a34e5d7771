// A program of another project built on korvo's libraries: the ST machine
// runs its built-in ROM for three frames, then the ROM's counters, the
// core's cycle count and the instruction at the PC are printed. The
// consumer tests build it three ways.
#include <cstdio>

#include "cpu/cpu.h"
#include "debugger/disassembler.h"
#include "machine/builtin_rom.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/run_state.h"
#include "machine/tos.h"

int main() {
    using namespace korvo;
    initMemoryBlock();
    buildIoPageTable(MachineModel::Stfm);
    installRegionLists();
    cpuBuildOpcodeTable();
    if (loadTos(builtinRom(), builtinRomSize()).error != TosError::None)
        return 1;
    resetMachineCold();
    for (int frames = 0; frames < 3;) {
        const PassResult pass = runPass();
        if (pass == PassResult::Halted)
            return 1;
        if (pass == PassResult::FrameDone)
            ++frames;
    }
    const BuiltinRomReport report = readBuiltinRomReport();
    std::printf("VBL %u, HBL %u, fault %u, cycles %llu\n", report.vblCount, report.hblCount, report.fault,
                static_cast<unsigned long long>(cpuCyclesSinceReset()));
    const Disassembly next = disassembleAt(cpu.pc);
    std::printf("next: %06X %s\n", cpu.pc & 0xFFFFFF, next.text);
    return report.vblCount == 3 && report.fault == 0 && next.isInstruction ? 0 : 1;
}
