// korvo --gdb: the machine run under GDB. The stub listens before the first
// instruction and serves GDB's sessions; the machine runs Running's slices,
// which the debugger stops at instruction boundaries, so the emulated time
// is that of a run without it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "debugger/gdb_session.h"
#include "debugger/run_control.h"
#include "frontend/run_loop.h"

namespace korvo {

// The machine as GDB's target: runs frames up to a limit.
class MachineTarget : public gdb::Target {
public:
    explicit MachineTarget(uint64_t frameLimit) : limit(frameLimit) {}

    gdb::StopEvent run(gdb::ResumeMode mode, const DebugPoints& points,
                       const std::function<bool()>& stopRequested) override;
    uint64_t cycles() const override;
    std::optional<LastInstruction> lastInstruction() const override;
    std::string reset() override;

    uint64_t framesDone() const { return frames; }
    // Removes the debugger's observers: the machine runs as without it.
    void detach() { control.finish(); }

private:
    uint64_t limit;
    uint64_t frames = 0;
    RunControl control;
};

// Listens on `address` ("PORT" or "HOST:PORT"), tells the user where on
// standard error, and serves GDB until the frames are run, GDB kills the
// run, or Ctrl-C; a detached GDB leaves the rest of the frames to run as
// usual, a lost one is waited for again. Returns nothing after reporting an
// address it cannot listen on; `killed` says GDB ended the run.
std::optional<RunResult> runUnderGdb(const std::string& address, uint64_t frameLimit, bool& killed);

} // namespace korvo
