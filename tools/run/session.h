// One run of korvo-run: the program loaded, the machine set up, the
// watchers the options ask for, and the report at the end. main() is
// open, run, finish; a debugger front end runs the same session in steps.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "tools/run/call_graph.h"
#include "tools/run/line_table.h"
#include "tools/run/options.h"
#include "tools/run/profile.h"
#include "tools/run/program.h"
#include "tools/run/run_loop.h"
#include "tools/run/target.h"
#include "tools/run/trace.h"
#include "tools/run/watch.h"

namespace korvo::run {

struct Session {
    RunOptions options;
    Program program;
    Target target;
    std::FILE* traceOut = nullptr; // owned when it is a file
    std::unique_ptr<TraceWriter> trace;
    std::unique_ptr<Profiler> profiler;
    std::unique_ptr<CyclesBetween> between;
    std::FILE* callgrindOut = nullptr; // --callgrind-out's file, owned
    std::unique_ptr<CallGraph> callGraph;
    LineTable lines; // read for the call graph only
    Watch watch;
    RunState state;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();
};

// Reads the program file (ELF, or raw with --load), builds the machine, puts
// the program into it and installs the watchers. Returns an empty string, or
// one line saying what is wrong ("<file>: not an ELF file ...").
std::string openSession(const RunOptions& options, Session& session);

// Runs the session until its end.
RunEnd runSession(Session& session);

// Writes the reports (the end, the counts and the registers, the profile,
// --cycles-between's summary) to `out`, and the call graph to its file, and
// returns korvo-run's exit status for the end, or kExitUnwritten when the
// program's console output, the trace or the call graph could not be
// written (then said on `out`).
int finishSession(Session& session, const RunEnd& end, std::FILE* out);

// Reads a whole file. Returns an empty string, or why it cannot be read.
std::string readFile(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace korvo::run
