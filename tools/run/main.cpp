// korvo-run: runs a 68000 program (an ELF executable or a raw binary) on
// the Korvo core with the Atari ST's timing, and reports how it ended, what
// it cost, and on request a trace, a profile and cycles between two places.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "cpu/cpu.h"
#include "tools/common/standard_output.h"
#include "tools/run/gdb_target.h"
#include "tools/run/options.h"
#include "tools/run/session.h"

using namespace korvo;
using namespace korvo::run;

namespace {

// The first Ctrl-C ends the run at the next slice, with its summary; a
// second while that happens ends the program at once.
void onInterrupt(int) {
    if (interruptRequested)
        _exit(130);
    interruptRequested = 1;
}

// The status of --help and --version once they are flushed.
int printedStatus() {
    switch (tools::flushStandardOutput("korvo-run")) {
    case tools::OutputState::Written: return 0;
    case tools::OutputState::Unwritten: return kExitUnwritten;
    case tools::OutputState::Interrupted: break;
    }
    return 130;
}

} // namespace

int main(int argc, char** argv) {
    // The Ctrl-C handler below does not restart what it interrupts: a write
    // to standard output that it did not end is made again.
    tools::continueInterruptedWrites(interruptRequested);
    RunOptions options;
    std::string error;
    switch (parseOptions(argc, argv, options, error)) {
    case ParseOutcome::Help:
        std::fputs(usageText(), stdout);
        return printedStatus();
    case ParseOutcome::Version:
        std::puts("korvo-run 0.1.0");
        return printedStatus();
    case ParseOutcome::Error:
        std::fprintf(stderr, "korvo-run: %s\n", error.c_str());
        return 2;
    case ParseOutcome::Run:
        break;
    }
    cpuBuildOpcodeTable();
    Session session;
    error = openSession(options, session);
    if (!error.empty()) {
        std::fprintf(stderr, "korvo-run: %s\n", error.c_str());
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    RunEnd end;
    if (options.gdbAddress.empty()) {
        end = runSession(session);
    } else {
        const std::optional<RunEnd> underGdb = runUnderGdb(session, options.gdbAddress);
        if (!underGdb)
            return 2;
        end = *underGdb;
    }
    return finishSession(session, end, stderr);
}
