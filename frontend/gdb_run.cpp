#include "frontend/gdb_run.h"

#include <cstdio>

#include "cpu/cpu.h"
#include "debugger/gdb_server.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"

namespace korvo {

namespace {

// Slices between two looks at the link to GDB (its interrupt byte): a few
// hundred microseconds of host time at most.
constexpr int kSlicesBetweenPolls = 64;

} // namespace

gdb::StopEvent MachineTarget::run(gdb::ResumeMode mode, const DebugPoints& points,
                                  const std::function<bool()>& stopRequested) {
    using gdb::StopEvent;
    control.start(mode, points);
    for (int slices = 0;; ++slices) {
        if (frames >= limit) {
            // The frames asked for are run: to GDB the program has ended.
            StopEvent e{StopEvent::Kind::Exited};
            e.exitCode = 0;
            return e;
        }
        if (slices % kSlicesBetweenPolls == 0 && stopRequested())
            return StopEvent{StopEvent::Kind::Interrupted};
        // A crash is not reset under the debugger: the user sees the halted
        // processor and resets it with "monitor reset". It is logged when it
        // comes, as without GDB, and counted at that reset; until then the
        // machine stays where it halted.
        if (crashAwaitsReset())
            return StopEvent{StopEvent::Kind::Halted};
        // Running's slices: the scheduler's budgets end at its events, so a
        // slice the debugger stopped is resumed to the same end.
        const int cycles = nextEvent();
        if (cycles < 0) {
            ++frames;
            noteFrameFinished();
            continue;
        }
        if (cycles == 0)
            continue;
        const int result = cpuExecute(cycles);
        if (result != kSliceDone) {
            noteCrash(result);
            return StopEvent{StopEvent::Kind::Halted};
        }
        if (control.stop())
            return *control.stop();
    }
}

uint64_t MachineTarget::cycles() const { return emulatedCycles(); }

std::optional<gdb::Target::LastInstruction> MachineTarget::lastInstruction() const {
    const auto& last = control.lastInstruction();
    if (!last)
        return std::nullopt;
    // Stops come right after the instruction, before any frame end moves
    // the odometer back.
    const uint64_t start = emulatedCycles() - static_cast<uint64_t>(cpu.Odometer - last->start);
    return LastInstruction{last->pc, start, static_cast<uint32_t>(last->cycles)};
}

std::string MachineTarget::reset() {
    // The frame under way is cut short and starts again, as after a crash
    // without GDB; after a crash this is the cold reset that follows it.
    if (crashAwaitsReset())
        resetAfterCrash();
    else
        restartFrameCold();
    control.forgetLastInstruction();
    char line[96];
    std::snprintf(line, sizeof line, "the machine was reset cold: PC %06X, SSP %06X", cpu.pc & 0xFFFFFF,
                  cpu.a[7] & 0xFFFFFF);
    return line;
}

std::optional<RunResult> runUnderGdb(const std::string& address, uint64_t frameLimit, bool& killed) {
    killed = false;
    MachineTarget target(frameLimit);
    // No program file tells GDB what it is talking to: the connect line
    // names the processor and its byte order.
    const auto outcome = gdb::serveGdb(address, "korvo", target, stopRequested,
                                       "-ex 'set architecture m68k:68000' -ex 'set endian big'");
    if (!outcome)
        return std::nullopt;
    target.detach();
    RunResult result{0, RunEnd::FramesDone};
    switch (*outcome) {
    case gdb::Server::Outcome::Detached:
        // The rest of the frames, as without GDB, which resets a crash at
        // once: one GDB stopped at is reset now.
        if (crashAwaitsReset())
            resetAfterCrash();
        result = runFrames(frameLimit - target.framesDone());
        break;
    case gdb::Server::Outcome::Killed:
        killed = true;
        result.end = RunEnd::Interrupted;
        break;
    case gdb::Server::Outcome::Interrupted:
        result.end = RunEnd::Interrupted;
        break;
    case gdb::Server::Outcome::Exited:
    case gdb::Server::Outcome::Disconnected:
        break;
    }
    result.frames += target.framesDone();
    return result;
}

} // namespace korvo
