#include "tools/run/session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cpu/cpu.h"
#include "tools/common/grouped.h"
#include "tools/common/printable.h"
#include "tools/common/standard_output.h"

namespace korvo::run {

namespace {

// Larger than any 68000 program with its debugging information.
constexpr uint64_t kMaxFileBytes = 256u << 20;
// The ST's clock, for the emulated time in the summary.
constexpr double kStClock = 8021247.0;

std::string place(const Program& program, const std::string& text, uint32_t& address) {
    if (program.symbols.lookup(text, address))
        return {};
    uint64_t n;
    if (parseNumber(text, 0xFFFFFF, n)) {
        address = static_cast<uint32_t>(n);
        return {};
    }
    return "--cycles-between: '" + tools::printable(text) + "' is neither a symbol of the program nor an address";
}

} // namespace

Session::~Session() {
    trace.reset();
    if (traceOut && traceOut != stderr)
        std::fclose(traceOut);
    watch.remove();
}

std::string readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return std::string("cannot open it: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "a directory, not a program";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
        return "larger than any 68000 program (256 MB)";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::string("cannot open it: ") + std::strerror(errno);
    bytes.assign(static_cast<size_t>(st.st_size), 0);
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed || got != bytes.size())
        return "cannot read it";
    if (bytes.empty())
        return "an empty file";
    return {};
}

std::string openSession(const RunOptions& options, Session& s) {
    s.options = options;
    std::vector<uint8_t> bytes;
    std::string problem = readFile(options.program, bytes);
    if (problem.empty()) {
        if (options.raw)
            s.program = rawProgram(std::move(bytes), options.loadAddress, options.entry);
        else
            problem = readElf(bytes.data(), bytes.size(), s.program);
    }
    if (problem.empty())
        problem = setUpTarget(options, s.program, s.target);
    if (!problem.empty())
        return tools::printable(options.program) + ": " + problem;

    s.state.maxCycles = options.maxCycles;
    s.watch.instructionLimit = options.maxInstructions;
    if (options.cyclesBetween) {
        uint32_t from = 0, to = 0;
        if (std::string e = place(s.program, options.betweenFrom, from); !e.empty())
            return e;
        if (std::string e = place(s.program, options.betweenTo, to); !e.empty())
            return e;
        s.between = std::make_unique<CyclesBetween>(from, to, tools::printable(options.betweenFrom),
                                                    tools::printable(options.betweenTo), stderr);
        s.watch.between = s.between.get();
    }
    if (options.profile) {
        s.profiler = std::make_unique<Profiler>(s.program.symbols);
        s.watch.profiler = s.profiler.get();
    }
    if (options.trace) {
        if (options.traceFile.empty()) {
            s.traceOut = stderr;
        } else {
            // Opening it for writing empties it: the program named twice
            // (or through another path) would be lost.
            struct stat traceStat{}, programStat{};
            if (stat(options.traceFile.c_str(), &traceStat) == 0 && stat(options.program.c_str(), &programStat) == 0 &&
                traceStat.st_dev == programStat.st_dev && traceStat.st_ino == programStat.st_ino)
                return "the trace would overwrite the program " + tools::printable(options.traceFile) +
                       ": give it another file";
            s.traceOut = std::fopen(options.traceFile.c_str(), "w");
            if (!s.traceOut)
                return "cannot write the trace to " + tools::printable(options.traceFile) + ": " +
                       std::strerror(errno);
        }
        s.trace = std::make_unique<TraceWriter>(s.traceOut, s.program.symbols, options.traceBus);
        s.watch.trace = s.trace.get();
    }
    s.watch.install();
    return {};
}

RunEnd runSession(Session& s) { return runProgram(s.target, s.watch, s.state); }

int finishSession(Session& s, const RunEnd& end, std::FILE* out) {
    // The program's console output first, so that it stands before the
    // summary; lost (a full disk), it is said here, in a line of its own.
    const tools::OutputState console = tools::flushStandardOutput("korvo-run");
    bool traceFailed = false;
    if (s.trace) {
        // A halted processor marks its PC odd: the trace shows where it stands.
        s.trace->finish(static_cast<int64_t>(s.state.cycles), cpuIsHalted() ? cpu.pc & ~1u : cpu.pc);
        traceFailed = !s.trace->flush();
    }
    int status = 0;
    bool abnormal = true;
    switch (end.kind) {
    case EndKind::Stopped: status = 0; abnormal = false; break;
    case EndKind::Exited: status = end.exitStatus; abnormal = false; break;
    case EndKind::NoHandler:
    case EndKind::Halted: status = 3; break;
    case EndKind::CycleLimit:
    case EndKind::InstructionLimit: status = 4; break;
    case EndKind::Interrupted: status = 130; break;
    case EndKind::Paused: status = 0; break;
    }
    if (!s.options.quiet || abnormal)
        std::fprintf(out, "korvo-run: %s\n", describeEnd(end, s.state).c_str());
    if (!s.options.quiet) {
        std::fprintf(out, "korvo-run: %s, %s (%.6f s of an ST at 8.02 MHz)\n",
                     tools::counted(s.state.instructions, "instruction", "instructions").c_str(),
                     tools::counted(s.state.cycles, "cycle", "cycles").c_str(),
                     static_cast<double>(s.state.cycles) / kStClock);
        std::fputs(describeRegisters().c_str(), out);
    }
    if (s.profiler)
        s.profiler->report(out, s.state.cycles);
    if (s.between)
        s.between->report(out);
    if (traceFailed) {
        std::fprintf(out, "korvo-run: the trace could not be written%s%s\n",
                     s.options.traceFile.empty() ? "" : " to ", tools::printable(s.options.traceFile).c_str());
    }
    // Output that never reached its reader makes the run a failure whatever
    // the program's own status, but for Ctrl-C, which the user asked for.
    // A Ctrl-C that ended a write waiting on a full pipe after the program
    // ended is a Ctrl-C all the same.
    if (console == tools::OutputState::Interrupted)
        status = 130;
    else if ((traceFailed || console == tools::OutputState::Unwritten) && end.kind != EndKind::Interrupted)
        status = kExitUnwritten;
    std::fflush(out);
    return status;
}

} // namespace korvo::run
