#include "tools/run/gdb_target.h"

#include "cpu/cpu.h"
#include "debugger/gdb_registers.h"
#include "debugger/gdb_server.h"
#include "tools/run/crash.h"

namespace korvo::run {

namespace {

using gdb::StopEvent;

bool askStopRequested(void* poll) { return (*static_cast<const std::function<bool()>*>(poll))(); }

// korvo-run's exit status for an end that finishes the program.
int exitStatusOf(const RunEnd& end) {
    switch (end.kind) {
    case EndKind::Exited: return end.exitStatus;
    case EndKind::CycleLimit:
    case EndKind::InstructionLimit: return 4;
    default: return 0;
    }
}

} // namespace

StopEvent ProgramTarget::run(gdb::ResumeMode mode, const DebugPoints& points,
                             const std::function<bool()>& stopRequested) {
    if (crashed()) {
        // Resumed, a crashed program gets its signal, as a Unix process
        // does: the run ends as it ends without GDB.
        restoreCrash();
        StopEvent e{StopEvent::Kind::Terminated};
        e.vector = end.exception ? end.exception->vector : end.halt.vector;
        return e;
    }
    control.prepare(mode, points);
    Watch& watch = session.watch;
    watch.debugger = &control;
    watch.pausePoll = &askStopRequested;
    watch.pauseContext = const_cast<std::function<bool()>*>(&stopRequested);
    watch.install();
    end = runSession(session);
    watch.pausePoll = nullptr;
    watch.pauseContext = nullptr;

    switch (end.kind) {
    case EndKind::Paused:
        // The debugger's stop, or GDB's interrupt between slices.
        return control.stop() ? *control.stop() : StopEvent{StopEvent::Kind::Interrupted};
    case EndKind::Interrupted:
        return StopEvent{StopEvent::Kind::Interrupted};
    case EndKind::NoHandler:
    case EndKind::Halted:
        return showCrash();
    case EndKind::Killed:
        return StopEvent{StopEvent::Kind::Interrupted};
    case EndKind::Stopped:
    case EndKind::Exited:
    case EndKind::CycleLimit:
    case EndKind::InstructionLimit: {
        StopEvent e{StopEvent::Kind::Exited};
        e.exitCode = exitStatusOf(end);
        if (end.kind != EndKind::Exited)
            e.note = "korvo-run: " + describeEnd(end, session.state, session.program.symbols);
        return e;
    }
    }
    return StopEvent{StopEvent::Kind::Interrupted};
}

StopEvent ProgramTarget::showCrash() {
    StopEvent e{StopEvent::Kind::Halted};
    e.vector = end.exception ? end.exception->vector : end.halt.vector;
    e.note = "korvo-run: " + describeEnd(end, session.state, session.program.symbols);
    crashContext.resize(static_cast<size_t>(cpuGetContextSize()));
    cpuGetContext(crashContext.data());
    if (const auto& x = end.exception) {
        // The exception undone: A7 above its frame (the processor is in
        // supervisor mode), then SR as stacked, which makes the user stack
        // pointer the active one again if it was; the PC at the instruction.
        cpu.a[7] = x->frame + x->frameBytes;
        gdb::writeRegister(gdb::kRegisterPs, x->stackedSR);
        cpu.pc = faultingInstruction(*x).value_or(x->stackedPC);
    } else if (cpuIsHalted()) {
        cpu.pc = end.halt.pc; // where the program was, not the halted state's mark
    }
    return e;
}

void ProgramTarget::restoreCrash() {
    cpuSetContext(crashContext.data());
    crashContext.clear();
}

std::optional<gdb::Target::LastInstruction> ProgramTarget::lastInstruction() const {
    const auto& last = control.lastInstruction();
    if (!last)
        return std::nullopt;
    // Run cycles are the watch's base plus the core's cycle time of the
    // slice the instruction ran in, the last one.
    const int64_t start = session.watch.base + last->start;
    return LastInstruction{last->pc, static_cast<uint64_t>(start), static_cast<uint32_t>(last->cycles)};
}

std::string ProgramTarget::reset() {
    const std::string problem = setUpTarget(session.options, session.program, session.target);
    if (!problem.empty())
        return "the program cannot be loaded again: " + problem;
    const uint64_t maxCycles = session.state.maxCycles;
    session.state = RunState{};
    session.state.maxCycles = maxCycles;
    session.watch.instructions = 0;
    crashContext.clear();
    control.forgetLastInstruction();
    end = RunEnd{EndKind::Paused};
    char line[96];
    std::snprintf(line, sizeof line, "the program was loaded again: PC %06X, SSP %06X", cpu.pc & 0xFFFFFF,
                  cpu.a[7] & 0xFFFFFF);
    return line;
}

void ProgramTarget::detach() {
    if (crashed())
        restoreCrash();
    session.watch.debugger = nullptr;
    session.watch.install();
}

std::optional<RunEnd> runUnderGdb(Session& session, const std::string& address) {
    ProgramTarget target(session);
    const auto outcome = gdb::serveGdb(address, "korvo-run", target, interruptRequested);
    const bool crashed = target.crashed();
    target.detach();
    if (!outcome)
        return std::nullopt;
    switch (*outcome) {
    case gdb::Server::Outcome::Detached:
        // The rest of the run, as without GDB; a crash was its end.
        return crashed ? target.lastEnd() : runSession(session);
    case gdb::Server::Outcome::Killed:
        return RunEnd{EndKind::Killed};
    case gdb::Server::Outcome::Interrupted:
        return RunEnd{EndKind::Interrupted};
    case gdb::Server::Outcome::Exited:
    case gdb::Server::Outcome::Disconnected:
        break;
    }
    return target.lastEnd();
}

} // namespace korvo::run
