// korvo: the headless Atari ST. Builds the machine, loads a TOS image or the
// built-in ROM, runs a number of frames and prints a summary.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cpu/cpu.h"
#include "frontend/gdb_run.h"
#include "frontend/options.h"
#include "frontend/progress.h"
#include "frontend/run_loop.h"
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
#include "tools/common/standard_output.h"

namespace korvo {
namespace {

constexpr int kExitUnwritten = 1; // the summary (or the help) did not reach standard output
constexpr int kExitBadInput = 2;
constexpr int kExitImageHalts = 3;
constexpr int kExitCrashed = 4;
constexpr int kExitInterrupted = 130; // as a shell reports a run ended by Ctrl-C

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

// What the run writes on standard error while it goes: the progress line
// (on a terminal only, redrawn in place) and the warning when the crash log
// cannot be written (once, at the first failure).
class StandardError {
public:
    StandardError(bool terminal, uint64_t totalFrames)
        : showProgress(terminal), meter(totalFrames), start(std::chrono::steady_clock::now()) {}

    void afterFrame(uint64_t frames) {
        warnAboutCrashLog();
        if (!showProgress)
            return;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const std::string line = meter.update(frames, elapsed.count());
        if (line.empty())
            return;
        std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        std::fflush(stderr);
        progressShown = true;
    }

    void warnAboutCrashLog() {
        if (warned || !runCounts.crashLogFailures)
            return;
        warned = true;
        clearProgress();
        std::fprintf(stderr, "korvo: warning: cannot write the crash log %s: %s\n", crashLogPath.c_str(),
                     std::strerror(runCounts.lastLogError));
    }

    void clearProgress() {
        if (progressShown)
            std::fputs("\r\x1b[K", stderr);
        progressShown = false;
    }

    // DebugRun writes no crash log: each crash's entry comes here instead.
    static void reportCrash(const std::string& entry, void* self) {
        static_cast<StandardError*>(self)->clearProgress();
        std::fputs(entry.c_str(), stderr);
    }

private:
    bool showProgress;
    ProgressMeter meter;
    std::chrono::steady_clock::time_point start;
    bool progressShown = false;
    bool warned = false;
};

void printSummary(const Options& options, const std::string& imageName, uint64_t frames) {
    noteTakenInterrupts();
    std::printf("Korvo: %s on an %s with %u KB of RAM\n", imageName.c_str(),
                options.model == MachineModel::Ste ? "STE" : "STFM", ramSize() >> 10);
    std::printf("frames run: %llu\n", static_cast<unsigned long long>(frames));
    // A crash's reset starts its frame again: what the frame ran before is
    // in the counts that follow, and said here so that they add up.
    if (runCounts.framesCutShort)
        std::printf("frames cut short by a cold reset and started again: %llu (in the counts below: %llu cycles, "
                    "VBL %llu, HBL %llu)\n",
                    static_cast<unsigned long long>(runCounts.framesCutShort),
                    static_cast<unsigned long long>(runCounts.cutShortCycles),
                    static_cast<unsigned long long>(runCounts.cutShortTaken[kVblLevel]),
                    static_cast<unsigned long long>(runCounts.cutShortTaken[kHblLevel]));
    std::printf("emulated cycles: %llu\n", static_cast<unsigned long long>(emulatedCycles()));
    std::printf("VBL interrupts taken: %llu\n", static_cast<unsigned long long>(scheduler.taken[kVblLevel]));
    std::printf("HBL interrupts taken: %llu\n", static_cast<unsigned long long>(scheduler.taken[kHblLevel]));
    std::printf("final PC: %08X  SR: %04X%s\n", reportedPC(), cpu.sr & 0xFFFF, cpuIsHalted() ? " (halted)" : "");
    if (runCounts.crashes)
        std::printf("cold resets after a crash: %llu%s\n", static_cast<unsigned long long>(runCounts.crashes),
                    options.debugRun ? " (--debug-run writes no crash log)" : "");
    // Under GDB a crash may end the run before any reset.
    if (!runCounts.lastCrash.empty())
        std::printf("last crash, in frame %llu: %s\n", static_cast<unsigned long long>(runCounts.lastCrashFrame),
                    runCounts.lastCrash.c_str());
    if (runCounts.crashLogs || runCounts.crashLogFailures) {
        std::printf("crash log entries appended to %s: %llu", crashLogPath.c_str(),
                    static_cast<unsigned long long>(runCounts.crashLogs));
        if (runCounts.crashLogFailures)
            std::printf(" (%llu could not be written)", static_cast<unsigned long long>(runCounts.crashLogFailures));
        std::printf("\n");
    }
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

// The exit status once the output is flushed. A run stopped by Ctrl-C ends
// 130 even when a second Ctrl-C gave up a summary stuck on a full pipe: the
// user asked for that; so does a Ctrl-C that ends such a wait after a run
// to its end.
int finalStatus(tools::OutputState output, bool interrupted, int status) {
    if (interrupted || output == tools::OutputState::Interrupted)
        return kExitInterrupted;
    return output == tools::OutputState::Unwritten ? kExitUnwritten : status;
}

int run(int argc, char** argv) {
    // Ctrl-C interrupts a write that waits (see installInterruptHandler):
    // one that comes for another reason is made again.
    tools::continueInterruptedWrites(stopRequested);
    Options options;
    const std::string problem = parseOptions(argc, argv, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "korvo: %s (see korvo --help)\n", problem.c_str());
        return kExitBadInput;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return finalStatus(tools::flushStandardOutput("korvo"), false, 0);
    }
    const std::string imageName = options.imagePath.empty() ? kBuiltinRomName : options.imagePath;
    if (!startMachine(options, imageName))
        return kExitBadInput;

    resetMachineCold();
    setEmulationState(options.debugRun ? EmulationState::DebugRun : EmulationState::Running);
    installInterruptHandler();
    StandardError messages(isatty(STDERR_FILENO) == 1 && options.gdbAddress.empty(), options.frames);
    setDebugRunCrashReporter(&StandardError::reportCrash, &messages);
    bool killedByGdb = false;
    std::optional<RunResult> underGdb;
    if (!options.gdbAddress.empty()) {
        underGdb = runUnderGdb(options.gdbAddress, options.frames, killedByGdb);
        if (!underGdb)
            return kExitBadInput;
    }
    const RunResult run =
        underGdb ? *underGdb : runFrames(options.frames, [&](uint64_t frames) { messages.afterFrame(frames); });
    if (killedByGdb)
        std::fprintf(stderr, "korvo: GDB killed the run\n");
    messages.clearProgress();
    messages.warnAboutCrashLog();

    if (run.end == RunEnd::Halted) {
        const std::string where = runCounts.lastCrashLogged ? ", registers in " + crashLogPath
                                  : options.debugRun           ? ", registers above"
                                                               : "";
        std::fprintf(stderr, "korvo: %s: the machine stops again right after a cold reset (%s); the image cannot run%s\n",
                     imageName.c_str(), runCounts.lastCrash.c_str(), where.c_str());
        return kExitImageHalts;
    }
    if (run.end == RunEnd::Interrupted)
        std::fprintf(stderr, "korvo: interrupted after %llu of %llu frames\n",
                     static_cast<unsigned long long>(run.frames), static_cast<unsigned long long>(options.frames));
    printSummary(options, imageName, run.frames);
    return finalStatus(tools::flushStandardOutput("korvo"), run.end == RunEnd::Interrupted,
                       runCounts.crashes ? kExitCrashed : 0);
}

} // namespace
} // namespace korvo

int main(int argc, char** argv) { return korvo::run(argc, argv); }
