// Fuzzes what a user hands to korvo-run: its command line and the program
// file.
//
// Input: u8 mode, then
//   mode % 3 == 0: the command line, arguments separated by NUL bytes;
//   mode % 3 == 1: an ELF file, loaded onto flat RAM;
//   mode % 3 == 2: an ELF file, loaded onto the ST's memory map.
// A file that loads is run for a few thousand cycles with everything
// watching (trace with bus accesses, profile, call graph, cycles between its
// entry and its first symbol), output to /dev/null, the call graph written
// with the file's line table; mode bit 2 makes the same bytes a raw binary
// at $1000 instead.
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "fuzz/fuzz_input.h"
#include "tools/run/call_graph.h"
#include "tools/run/callgrind_file.h"
#include "tools/run/crash.h"
#include "tools/run/line_table.h"
#include "tools/run/options.h"
#include "tools/run/program.h"
#include "tools/run/run_loop.h"
#include "tools/run/session.h"
#include "tools/run/target.h"

using namespace korvo;
using namespace korvo::run;

namespace {

constexpr size_t kMaxArguments = 32;
std::FILE* devNull = nullptr;

void commandLine(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = fuzz::commandLineFrom(data, size, "korvo-run", kMaxArguments);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    RunOptions options;
    std::string error;
    const ParseOutcome outcome = parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    REQUIRE((outcome == ParseOutcome::Error) == !error.empty());
    REQUIRE(error.find('\n') == std::string::npos);
    if (outcome == ParseOutcome::Run)
        REQUIRE(!options.program.empty());
}

void program(const uint8_t* data, size_t size, bool st, bool raw) {
    Program p;
    if (raw) {
        p = rawProgram(std::vector<uint8_t>(data, data + size), 0x1000, 0x1000);
    } else {
        const std::string problem = readElf(data, size, p);
        REQUIRE(problem.find('\n') == std::string::npos);
        if (!problem.empty())
            return;
        // What the loader keeps is what an ELF file can say.
        REQUIRE(!p.segments.empty());
        for (const Segment& s : p.segments)
            REQUIRE(s.bytes.size() <= s.memorySize && uint64_t{s.address} + s.memorySize <= 0x1000000, s.address);
        for (size_t i = 0; i < p.symbols.size(); ++i) {
            const Symbol& s = p.symbols[i];
            uint32_t address = 0;
            REQUIRE(p.symbols.lookup(s.name, address));
            (void)p.symbols.covering(s.address);
        }
        for (const CodeExtent& e : p.symbols.code()) {
            REQUIRE(e.begin <= e.end, e.begin, e.end);
            REQUIRE(p.symbols.codeAt(e.begin) >= 0 || e.begin == e.end, e.begin);
        }
    }
    RunOptions o;
    o.machine = st ? MachineKind::St : MachineKind::Flat;
    o.ramBytes = st ? 512u << 10 : 1u << 20;
    o.console = true;
    o.consoleAddress = 0xF00000;
    Target target;
    if (!setUpTarget(o, p, target).empty())
        return;
    console.out = devNull;

    TraceWriter trace(devNull, p.symbols, true);
    Profiler profiler(p.symbols);
    const uint32_t to = p.symbols.empty() ? p.entry : p.symbols[0].address;
    CyclesBetween between(p.entry, to, "entry", "first symbol", devNull);
    CallGraph graph;
    Watch watch;
    watch.trace = &trace;
    watch.profiler = &profiler;
    watch.callGraph = &graph;
    watch.between = &between;
    watch.instructionLimit = 20000;
    watch.install();
    RunState state;
    state.maxCycles = 40001; // off the 4-cycle grid: the limit must move no instruction's cycles
    const RunEnd end = runProgram(target, watch, state);
    watch.remove();
    trace.finish(static_cast<int64_t>(state.cycles), cpu.pc);
    REQUIRE(end.kind != EndKind::Paused && end.kind != EndKind::Interrupted);
    REQUIRE(state.instructions <= 20000, state.instructions);
    // The limit is reached by the end of an instruction, at or after it.
    REQUIRE(end.kind != EndKind::CycleLimit || state.cycles >= state.maxCycles, state.cycles);
    REQUIRE(!describeEnd(end, state, p.symbols).empty());
    // A crash is told from the exception as it was taken: a vector of 0,
    // its frame stacked; the instruction it names, if any, at an even
    // address.
    if (end.kind == EndKind::NoHandler) {
        REQUIRE(end.exception && end.exception->handler == 0 && end.exception->stacked);
        if (const auto at = faultingInstruction(*end.exception))
            REQUIRE(!(*at & 1) || end.exception->access == FaultAccess::Fetch, *at);
    }
    profiler.report(devNull, state.cycles);
    between.report(devNull);
    // The call graph counts every cycle and instruction of the run.
    graph.finish(state.cycles);
    REQUIRE(graph.total().cycles == state.cycles, graph.total().cycles, state.cycles);
    REQUIRE(graph.total().instructions == state.instructions, graph.total().instructions, state.instructions);
    LineTable lines;
    REQUIRE(lines.read(p.lineSections).find('\n') == std::string::npos);
    REQUIRE(writeCallgrind(devNull, graph, p.symbols, lines, "x.elf", describeEnd(end, state, p.symbols),
                           end.kind == EndKind::NoHandler ? std::optional(end.exception->vector) : std::nullopt));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cpuBuildOpcodeTable();
    devNull = std::fopen("/dev/null", "w");
    return devNull ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    if (mode % 3 == 0)
        commandLine(data + 1, size - 1);
    else
        program(data + 1, size - 1, mode % 3 == 2, mode & 4);
    return 0;
}
