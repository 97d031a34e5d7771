// korvo-run --gdb: the program of a session as GDB's target. Its runs are
// the session's run loop with the debugger's run control in the watch, so
// every stop lies at an instruction boundary inside a slice and the
// emulated time is that of a run without GDB.
#pragma once
#include <string>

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
    // Takes the debugger out of the watch: the program runs as without it.
    void detach();

private:
    Session& session;
    RunControl control;
    RunEnd end{EndKind::Paused};
};

// Serves GDB on `address` (see gdb::serveGdb) and returns how the program's
// run ended: at its end under GDB, or run on to its end after GDB detached;
// Interrupted after a kill or Ctrl-C. Nothing after reporting an address it
// cannot listen on.
std::optional<RunEnd> runUnderGdb(Session& session, const std::string& address, bool& killed);

} // namespace korvo::run
