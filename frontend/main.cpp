// korvo: the headless Atari ST. Builds the machine, loads a TOS image or the
// built-in ROM, runs a number of frames and prints a summary.
#include <cstdio>

#include "cpu/cpu.h"
#include "frontend/options.h"
#include "machine/builtin_rom.h"
#include "machine/crash_log.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "machine/screen_window.h"
#include "machine/tos.h"

namespace korvo {
namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitImageHalts = 3;

// The machine in its start-up order: memory and region lists, the opcode
// table, the RAM size and the ROM. Returns false after reporting a bad image.
bool startMachine(const Options& options, const std::string& imageName) {
    initMemoryBlock();
    buildIoPageTable(options.model);
    installRegionLists();
    cpuBuildOpcodeTable();
    setRamSize(options.ramBytes);
    const TosLoadResult loaded = options.imagePath.empty() ? loadTos(builtinRom(), builtinRomSize())
                                                           : loadTosFile(options.imagePath);
    if (loaded.error != TosError::None) {
        std::fprintf(stderr, "korvo: %s: %s\n", imageName.c_str(), tosErrorText(loaded).c_str());
        return false;
    }
    return true;
}

void printSummary(const Options& options, const std::string& imageName, uint64_t frames) {
    noteTakenInterrupts();
    std::printf("Korvo: %s on an %s with %u KB of RAM\n", imageName.c_str(),
                options.model == MachineModel::Ste ? "STE" : "STFM", ramSize() >> 10);
    std::printf("frames run: %llu\n", static_cast<unsigned long long>(frames));
    std::printf("emulated cycles: %llu\n", static_cast<unsigned long long>(emulatedCycles()));
    std::printf("VBL interrupts taken: %llu\n", static_cast<unsigned long long>(scheduler.taken[kVblLevel]));
    std::printf("HBL interrupts taken: %llu\n", static_cast<unsigned long long>(scheduler.taken[kHblLevel]));
    std::printf("final PC: %08X  SR: %04X\n", cpu.pc, cpu.sr & 0xFFFF);
    if (runCounts.crashes)
        std::printf("cold resets after a crash: %llu (registers in %s)\n",
                    static_cast<unsigned long long>(runCounts.crashes), crashLogPath.c_str());
    if (options.imagePath.empty()) {
        const BuiltinRomReport report = readBuiltinRomReport();
        std::printf("%s counted: VBL %u, HBL %u, main-loop passes %u\n", kBuiltinRomName, report.vblCount,
                    report.hblCount, report.loopCount);
        if (report.fault)
            std::printf("%s stopped on an unexpected exception, vector %u\n", kBuiltinRomName, report.fault);
        std::printf("screen memory writes logged: %llu\n",
                    static_cast<unsigned long long>(rasterEvents.screenWrites));
    }
}

int run(int argc, char** argv) {
    Options options;
    const std::string problem = parseOptions(argc, argv, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "korvo: %s (see korvo --help)\n", problem.c_str());
        return kExitBadInput;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string imageName = options.imagePath.empty() ? kBuiltinRomName : options.imagePath;
    if (!startMachine(options, imageName))
        return kExitBadInput;

    resetMachineCold();
    setEmulationState(options.debugRun ? EmulationState::DebugRun : EmulationState::Running);
    uint64_t frames = 0;
    while (frames < options.frames) {
        const PassResult pass = runPass();
        if (pass == PassResult::FrameDone) {
            ++frames;
        } else if (pass == PassResult::Halted) {
            const std::string where = runCounts.crashLogs ? ", registers in " + crashLogPath : "";
            std::fprintf(stderr,
                         "korvo: %s: the machine stops again right after a cold reset (cpuExecute returned "
                         "0x%08X); the image cannot run%s\n",
                         imageName.c_str(), static_cast<unsigned>(runCounts.lastResult), where.c_str());
            return kExitImageHalts;
        }
    }
    printSummary(options, imageName, frames);
    return 0;
}

} // namespace
} // namespace korvo

int main(int argc, char** argv) { return korvo::run(argc, argv); }
