/*
 * Counts the passes that finish a frame until the limit, a halt or the flag set on SIGINT ends the
 * loop.
 */
#include "frontend/run_loop.h"

#include "machine/run_state.h"

namespace korvo {

volatile std::sig_atomic_t stopRequested = 0;

void onInterruptSignal(int) { stopRequested = 1; }

void installInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = &onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

RunResult runFrames(uint64_t limit, const std::function<void(uint64_t)>& afterFrame) {
    RunResult r{0, RunEnd::FramesDone};
    while (r.frames < limit) {
        // Tested after the limit, so a signal during the last frame still yields FramesDone.
        if (stopRequested) {
            r.end = RunEnd::Interrupted;
            break;
        }
        const PassResult pass = runPass();
        if (pass == PassResult::Halted) {
            r.end = RunEnd::Halted;
            break;
        }
        // Any other result adds no frame, and the loop tests the flag again.
        if (pass == PassResult::FrameDone) {
            ++r.frames;
            if (afterFrame)
                afterFrame(r.frames);
        }
    }
    return r;
}

} // namespace korvo
