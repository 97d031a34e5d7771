// The run loop of korvo: passes of the machine until the frames asked for
// are done, the image cannot run, or the user pressed Ctrl-C.
#pragma once
#include <csignal>
#include <cstdint>
#include <functional>

namespace korvo {

// Set by the SIGINT handler; the run loop stops before its next pass.
extern volatile std::sig_atomic_t stopRequested;

// The SIGINT handler: asks the run loop to stop.
void onInterruptSignal(int signal);

// Installs onInterruptSignal for SIGINT for the rest of the program. Every
// Ctrl-C only asks the loop to stop, so the summary is printed however many
// come. None restarts a system call it interrupts: one pressed while the
// summary waits on a full pipe or a stopped terminal ends that write, and
// with it the program (a blocking read or accept added to the run must
// expect EINTR).
void installInterruptHandler();

enum class RunEnd : uint8_t {
    FramesDone,  // every frame asked for ran
    Halted,      // the machine failed again right after a cold reset
    Interrupted, // stopRequested was set
};

struct RunResult {
    uint64_t frames; // frames finished
    RunEnd end;
};

// Runs passes in the current run state until `limit` frames are finished,
// calling afterFrame (when given) with the count after each one.
RunResult runFrames(uint64_t limit, const std::function<void(uint64_t frames)>& afterFrame = {});

} // namespace korvo
