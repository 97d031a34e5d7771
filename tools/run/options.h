// korvo-run's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::run {

enum class MachineKind : uint8_t {
    Flat, // RAM from address 0 and nothing else
    St,   // the ST's memory map with its I/O pages, interrupts and frame timing
};

struct RunOptions {
    std::string program;

    // A raw binary: loaded at loadAddress, run from entry.
    bool raw = false;
    uint32_t loadAddress = 0;
    uint32_t entry = 0;
    bool entryGiven = false;

    MachineKind machine = MachineKind::Flat;
    uint32_t ramBytes = 1u << 20;

    bool console = false;
    uint32_t consoleAddress = 0;

    uint64_t maxCycles = 0;       // 0: no limit
    uint64_t maxInstructions = 0; // 0: no limit

    bool trace = false;
    bool traceBus = false;
    std::string traceFile; // empty: standard error

    bool profile = false;
    std::string callgrindOut; // --callgrind-out: the call graph's file; empty without it

    bool cyclesBetween = false;
    std::string betweenFrom, betweenTo; // symbol, symbol+offset or address

    bool quiet = false;

    std::string gdbAddress; // --gdb: "PORT" or "HOST:PORT"; empty without GDB
};

enum class ParseOutcome : uint8_t {
    Run,     // the options are in RunOptions
    Help,    // --help: print usage() to standard output, exit 0
    Version, // --version
    Error,   // `error` says what is wrong (one line); exit 2
};

// Parses argv[1..argc-1] with the programs' command-line reader
// (tools/common/command_line.h): a value as the next argument or after '='
// (--ram=512K), "--" ends the options.
ParseOutcome parseOptions(int argc, const char* const* argv, RunOptions& options, std::string& error);

// The text of --help.
const char* usageText();

// korvo-run's exit status when what it writes did not reach its file: the
// program's console output or the help on standard output, or the trace (a
// full disk). Above the statuses of its own ends (2, 3, 4), and one a
// program's own exit status seldom is.
constexpr int kExitUnwritten = 5;

// An address or size: decimal, or hexadecimal after 0x or $; sizes may end
// in K or M (units of 1024 and 1024 * 1024). Returns false for anything
// else or a value above `max`.
bool parseNumber(const std::string& text, uint64_t max, uint64_t& value, bool sizeSuffix = false);

} // namespace korvo::run
