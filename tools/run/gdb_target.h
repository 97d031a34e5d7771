// korvo-run --gdb: the program of a session as GDB's target. Its runs are
// the session's run loop with the debugger's run control in the watch, so
// every stop lies at an instruction boundary inside a slice and the
// emulated time is that of a run without GDB.
#pragma once
#include <string>
#include <vector>

#include "debugger/gdb_session.h"
#include "debugger/run_control.h"
#include "tools/run/session.h"

namespace korvo::run {

class ProgramTarget : public gdb::Target {
public:
    explicit ProgramTarget(Session& session) : session(session) {}

    gdb::StopEvent run(gdb::ResumeMode mode, const DebugPoints& points,
                       const std::function<bool()>& stopRequested) override;
    uint64_t cycles() const override { return session.state.cycles; }
    std::optional<LastInstruction> lastInstruction() const override;
    // Loads the program again and puts the processor at its entry point.
    std::string reset() override;

    // How the last run ended, for korvo-run's report.
    const RunEnd& lastEnd() const { return end; }
    // Whether the program crashed: its run has ended.
    bool crashed() const { return !crashContext.empty(); }
    // Takes the debugger out of the watch: the program runs as without it;
    // a crashed one is put back as its crash left it.
    void detach();

private:
    Session& session;
    RunControl control;
    RunEnd end{EndKind::Paused};
    // A crash is shown to GDB at the instruction that raised it, with the
    // exception undone (the stack and SR as before it); the processor as the
    // crash left it waits here, for the end of the run.
    std::vector<uint8_t> crashContext;

    gdb::StopEvent showCrash();
    void restoreCrash();
};

// Serves GDB on `address` (see gdb::serveGdb) and returns how the program's
// run ended: at its end under GDB (a crash too, once GDB resumed it), or run
// on to its end after GDB detached; Killed after GDB's kill, Interrupted
// after Ctrl-C. Nothing after reporting an address it cannot listen on.
std::optional<RunEnd> runUnderGdb(Session& session, const std::string& address);

} // namespace korvo::run
