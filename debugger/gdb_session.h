// One GDB session: takes the bytes GDB sends, answers every packet, runs
// the program through the target when GDB resumes it and reports why it
// stopped. It knows nothing of sockets (the connection is handed in) nor of
// how the program runs (the target is).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "debugger/debug_points.h"
#include "debugger/gdb_framing.h"
#include "debugger/gdb_request.h"

namespace korvo::gdb {

// Why a run under the debugger ended.
struct StopEvent {
    enum class Kind : uint8_t {
        Breakpoint,  // before the instruction at a breakpoint
        Step,        // one instruction (and any exception it led to) is done
        Watchpoint,  // an instruction accessed a watched range; stopped after it
        Interrupted, // GDB asked (Ctrl-C) or went away
        Vector,      // an exception whose vector the user breaks on was taken
        Halted,      // the program cannot go on: the processor halted (a double
                     // fault), or took an exception it has no handler for
        Exited,      // the program ended with exitCode
        Terminated,  // the program ended by its crash's signal (resumed after
                     // a Halted stop)
    };
    Kind kind = Kind::Step;
    uint32_t address = 0; // Watchpoint: the accessed address inside the range
    WatchKind watch = WatchKind::Write;
    uint8_t vector = 0;   // Vector: the vector taken; Halted and Terminated: the
                          // exception that crashed (its signal), or 0
    int exitCode = 0;     // Exited
    std::string note = {}; // a line for the user, shown by GDB before the stop
};

// The program as the stub runs it: korvo-run's or korvo's run loop. One of
// each exists.
class Target {
public:
    virtual ~Target() = default;
    // Runs from the current state: one instruction for Step, until a stop
    // otherwise. `points` are checked at every instruction boundary;
    // `stopRequested` is polled between slices and ends the run with
    // Interrupted when it returns true. Breakpoints are taken before the
    // instruction, also at the first one of the run.
    virtual StopEvent run(ResumeMode mode, const DebugPoints& points, const std::function<bool()>& stopRequested) = 0;
    // Emulated cycles since the program started.
    virtual uint64_t cycles() const = 0;
    // The cycle (as cycles() counts) at which the last instruction began, and
    // what it took including the exceptions it led to; nothing when no run
    // has looked at each instruction since the last (a run to breakpoints
    // does not).
    struct LastInstruction {
        uint32_t pc;
        uint64_t start;
        uint32_t cycles;
    };
    virtual std::optional<LastInstruction> lastInstruction() const = 0;
    // Resets the machine as its reset button would; returns a line for the user.
    virtual std::string reset() = 0;
};

// The link to GDB.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void send(std::string_view bytes) = 0;
    // Polled while the program runs, never blocking: true when GDB sent the
    // interrupt byte or closed the link. Other bytes that arrived are kept
    // for takePending.
    virtual bool interruptRequested() = 0;
    // Bytes that arrived while the program ran, other than the interrupt.
    virtual std::string takePending() = 0;
};

class Session {
public:
    enum class End : uint8_t {
        None,     // still talking
        Detached, // D: the program runs on without the debugger
        Killed,   // k or vKill: the program is to end now
        Exited,   // the program ended and GDB was told
    };

    // `program` begins the lines the stub prints for the user ("korvo-run").
    Session(Target& target, Connection& connection, std::string program);

    // Takes bytes from GDB and answers what they complete.
    void receive(std::string_view bytes);

    End end() const { return ended; }
    // The program's exit status after End::Exited.
    int exitCode() const { return exitStatus; }
    const DebugPoints& points() const { return debugPoints; }

private:
    Target& target;
    Connection& link;
    std::string program;
    PacketDecoder decoder;
    std::string input; // received; the bytes from `taken` on are still to be read
    size_t taken = 0;
    DebugPoints debugPoints;
    std::set<uint32_t> softwareBreaks; // Z0 addresses (24-bit)
    std::set<uint32_t> hardwareBreaks; // Z1 addresses
    bool noAck = false;
    bool swbreak = false; // GDB takes swbreak:/hwbreak: in stop replies
    bool hwbreak = false;
    std::string lastReply; // sent again on a `-`
    StopEvent lastStop{StopEvent::Kind::Breakpoint};
    bool stoppedAtStart = true;
    End ended = End::None;
    int exitStatus = 0;

    void handle(std::string_view payload);
    void reply(std::string_view payload);
    void resume(const Request& r);
    bool interruptArrived();
    std::string stopReply(const StopEvent& e) const;
    void point(const Request& r);
    void monitor(std::string_view command);
    void readMemory(const Request& r);
    void writeMemory(const Request& r);
    void output(std::string_view text);
};

// The GDB signal number of a stop (SIGTRAP, SIGINT, SIGILL, SIGBUS, ...): a
// crash gets the signal a Unix process gets for the like (SIGSEGV for a bus
// error, SIGBUS for an address error, SIGILL for an illegal instruction or a
// trap with no handler, SIGFPE for a zero divide), a vector break the same
// with SIGTRAP for the rest.
uint8_t stopSignal(const StopEvent& e);

} // namespace korvo::gdb
