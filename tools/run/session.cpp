#include "tools/run/session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cpu/cpu.h"
#include "tools/common/grouped.h"
#include "tools/common/printable.h"
#include "tools/common/standard_output.h"
#include "tools/run/callgrind_file.h"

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

// Opens a file korvo-run writes (`what`: "trace", "call graph"). Opening it
// empties it: the program named twice (or through another path) would be
// lost.
std::string openOutput(const std::string& path, const std::string& program, const char* what, std::FILE*& file) {
    struct stat outputStat{}, programStat{};
    if (stat(path.c_str(), &outputStat) == 0 && stat(program.c_str(), &programStat) == 0 &&
        outputStat.st_dev == programStat.st_dev && outputStat.st_ino == programStat.st_ino)
        return std::string("the ") + what + " would overwrite the program " + tools::printable(path) +
               ": give it another file";
    file = std::fopen(path.c_str(), "w");
    if (!file)
        return std::string("cannot write the ") + what + " to " + tools::printable(path) + ": " + std::strerror(errno);
    return {};
}

// Whether two open files are one regular file (two outputs would write over
// each other; a device such as /dev/null takes both).
bool sameRegularFile(std::FILE* a, std::FILE* b) {
    struct stat as{}, bs{};
    return a && b && fstat(fileno(a), &as) == 0 && fstat(fileno(b), &bs) == 0 && S_ISREG(as.st_mode) &&
           as.st_dev == bs.st_dev && as.st_ino == bs.st_ino;
}

} // namespace

Session::~Session() {
    trace.reset();
    if (traceOut && traceOut != stderr)
        std::fclose(traceOut);
    if (callgrindOut)
        std::fclose(callgrindOut);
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
        } else if (std::string e = openOutput(options.traceFile, options.program, "trace", s.traceOut); !e.empty()) {
            return e;
        }
        s.trace = std::make_unique<TraceWriter>(s.traceOut, s.program.symbols, options.traceBus);
        s.watch.trace = s.trace.get();
    }
    if (!options.callgrindOut.empty()) {
        if (std::string e = openOutput(options.callgrindOut, options.program, "call graph", s.callgrindOut); !e.empty())
            return e;
        if (sameRegularFile(s.traceOut, s.callgrindOut))
            return "--trace-file and --callgrind-out name the same file, " + tools::printable(options.callgrindOut) +
                   ": give them two";
        // Line information that cannot be read leaves its code to be shown
        // by function, as a file without it is.
        std::string problem = s.program.lineProblem;
        if (const std::string units = s.lines.read(s.program.lineSections); problem.empty())
            problem = units;
        if (!problem.empty())
            std::fprintf(stderr, "korvo-run: warning: %s: its line information cannot all be read (%s): the call "
                                 "graph shows that code by function only\n",
                         tools::printable(options.program).c_str(), problem.c_str());
        s.callGraph = std::make_unique<CallGraph>();
        s.watch.callGraph = s.callGraph.get();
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
    case EndKind::Interrupted:
    case EndKind::Killed: status = 130; break;
    case EndKind::Paused: status = 0; break;
    }
    if (!s.options.quiet || abnormal)
        std::fprintf(out, "korvo-run: %s\n", describeEnd(end, s.state, s.program.symbols).c_str());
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
    bool callGraphFailed = false;
    if (s.callGraph) {
        s.callGraph->finish(s.state.cycles);
        callGraphFailed = !writeCallgrind(s.callgrindOut, *s.callGraph, s.program.symbols, s.lines,
                                          s.options.program, describeEnd(end, s.state, s.program.symbols),
                                          end.kind == EndKind::NoHandler ? std::optional(end.exception->vector)
                                                                         : std::nullopt);
        callGraphFailed |= std::fclose(s.callgrindOut) != 0;
        s.callgrindOut = nullptr;
    }
    if (traceFailed) {
        std::fprintf(out, "korvo-run: the trace could not be written%s%s\n",
                     s.options.traceFile.empty() ? "" : " to ", tools::printable(s.options.traceFile).c_str());
    }
    if (callGraphFailed)
        std::fprintf(out, "korvo-run: the call graph could not be written to %s\n",
                     tools::printable(s.options.callgrindOut).c_str());
    // Output that never reached its reader makes the run a failure whatever
    // the program's own status, but for Ctrl-C and GDB's kill, which the user
    // asked for.
    // A Ctrl-C that ended a write waiting on a full pipe after the program
    // ended is a Ctrl-C all the same.
    if (console == tools::OutputState::Interrupted)
        status = 130;
    else if ((traceFailed || callGraphFailed || console == tools::OutputState::Unwritten) &&
             end.kind != EndKind::Interrupted && end.kind != EndKind::Killed)
        status = kExitUnwritten;
    std::fflush(out);
    return status;
}

} // namespace korvo::run
