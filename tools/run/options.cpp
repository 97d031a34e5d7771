/*
 * Turns korvo-run's command line into a checked RunOptions and holds the help text. parseOptions
 * takes arguments one by one from the shared reader, collects those that are no option as program
 * names, and hands the options to apply, which converts numbers through address, count and
 * parseNumber. A value's own range is checked as it is read; rules that join two options wait
 * until the last argument, so their order does not matter. Errors travel back as text, empty for
 * success, and the first one ends the parse. The options may be half filled then, so a caller uses
 * them only after ParseOutcome::Run.
 */
#include "tools/run/options.h"

#include <cctype>
#include <cstring>

#include "tools/common/command_line.h"
#include "tools/common/printable.h"

namespace korvo::run {

// One literal with static lifetime, so the caller frees nothing. Nothing ties it to the code: a
// change to kOptions, to the size limits in parseOptions or to an exit status has to be made here
// by hand too.
const char* usageText() {
    return "usage: korvo-run [options] PROGRAM\n"
           "Runs a 68000 program on the Korvo core with the Atari ST's bus timing, until it\n"
           "stops, and prints how it ended, the instructions run, the exact emulated cycles\n"
           "and the registers (on standard error; the program's own output goes to standard\n"
           "output).\n"
           "\n"
           "PROGRAM is an ELF executable of the GNU toolchain (m68k, 32-bit, big-endian):\n"
           "its loadable segments are placed at their load addresses and it runs from its\n"
           "entry point in supervisor mode, SR $2700, with the stack pointer from vector 0\n"
           "or else at the top of RAM. Every exception vector it leaves 0 ends the run when\n"
           "taken (an exception with no handler), where the handler would begin; the\n"
           "report names the instruction that raised it and what failed. On flat RAM a\n"
           "read or a write outside RAM and the console port is a bus error.\n"
           "\n"
           "Program and memory:\n"
           "  --load ADDR          PROGRAM is a raw binary, loaded at ADDR (needs --entry)\n"
           "  --entry ADDR         where a raw binary starts (even)\n"
           "  --ram SIZE           RAM from address 0 (default 1M; flat: 16K to 15M;\n"
           "                       st: 512K, 1M or 2M)\n"
           "  --machine flat|st    flat RAM and nothing else (default), or the ST's memory\n"
           "                       map with its ROM area, I/O pages, interrupts and frames\n"
           "  --console ADDR       a console port at ADDR (even, outside RAM, ROM and I/O):\n"
           "                       a byte written at ADDR is printed on standard output; a\n"
           "                       byte written at ADDR+1 ends the program with that exit\n"
           "                       status\n"
           "\n"
           "Limits:\n"
           "  --max-cycles N       stop at the end of the first instruction that ends at or\n"
           "                       after cycle N\n"
           "  --max-instructions N stop after N instructions\n"
           "\n"
           "What it shows:\n"
           "  --trace              one line per instruction on standard error: cycle time,\n"
           "                       PC (symbol+offset), words, disassembly, its cycles on the\n"
           "                       ST grid, the registers it changed\n"
           "  --trace-file FILE    the trace into FILE instead\n"
           "  --trace-bus          every data access on the bus in the trace, with its cycle\n"
           "                       time\n"
           "  --profile            instructions and ST cycles per function (ELF symbols),\n"
           "                       sorted, with their share\n"
           "  --callgrind-out FILE the profile as a call graph in the callgrind format, for\n"
           "                       callgrind_annotate and KCachegrind: ST cycles and\n"
           "                       instructions per source line (per function without\n"
           "                       line information), calls and inclusive costs\n"
           "  --cycles-between A B the exact cycles from reaching A to reaching B, on each\n"
           "                       pass; each arrival at A starts a new pass (A and B: a\n"
           "                       symbol, symbol+offset, or an address)\n"
           "Debugging:\n"
           "  --gdb PORT           wait for GDB on 127.0.0.1:PORT before the first\n"
           "                       instruction (0: a free port, which korvo-run names on\n"
           "                       standard error); --gdb HOST:PORT listens on another\n"
           "                       address\n"
           "\n"
           "  -q, --quiet          no summary (the end is still reported when the program\n"
           "                       crashed or a limit ended it)\n"
           "  -h, --help           this text\n"
           "  --version            the version\n"
           "\n"
           "Numbers: decimal, or hexadecimal after 0x or $; sizes may end in K or M.\n"
           "None of the options changes the emulated timing.\n"
           "\n"
           "Exit status: the program's own (0 when it stopped with STOP or wrote 0 to the\n"
           "console's exit byte); 2 bad options or a program that cannot be loaded; 3 the\n"
           "program crashed (an exception with no handler, or a double fault halted the\n"
           "processor); 4 --max-cycles or --max-instructions ended the run; 5 the\n"
           "program's output on standard output (or the trace, the call graph, or this\n"
           "text) could not be written, a full disk, whatever the program's own status;\n"
           "130 Ctrl-C or GDB's kill.\n";
}

// Reads the whole text as one unsigned number; a sign, a space or a trailing character refuses it.
// The limit `max` applies after the suffix is multiplied in, and `value` is left untouched on
// failure. A leading 0 does not mean octal: "010" is 10.
bool parseNumber(const std::string& text, uint64_t max, uint64_t& value, bool sizeSuffix) {
    std::string s = text;
    uint64_t unit = 1;
    if (sizeSuffix && !s.empty()) {
        // toupper is undefined for a negative char, hence the cast to unsigned char first.
        const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        // K and M are not hexadecimal digits, so taking the suffix off before the base is known is
        // unambiguous: "$10K" is 16 * 1024 = 16384.
        if (last == 'K' || last == 'M') {
            unit = last == 'K' ? 1024 : 1024 * 1024;
            s.pop_back();
        }
    }
    int base = 10;
    size_t i = 0;
    // The size tests ask for at least one digit after the prefix. A bare "0x" or "$" stays decimal
    // and fails in the loop at its 'x' or '$'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        i = 1;
    }
    // Catches an empty text and a suffix alone: "K" has nothing left once its suffix is taken off.
    if (i >= s.size())
        return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(s[i]));
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        // Tests before multiplying, since v * base + d would wrap silently. In decimal,
        // 1844674407370955161 may still take a 5, giving UINT64_MAX, but not a 6: (UINT64_MAX - 6)
        // / 10 is one less than v.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Dividing the limit keeps the product below from overflowing. With a limit of 16M and the
    // suffix M, max / unit is 16, so "16M" passes and "17M" does not.
    if (v > max / unit)
        return false;
    value = v * unit;
    return true;
}

namespace {

// `what` is the option's name for the message. The limit of $ffffff is the 68000's 24-bit address
// space and also makes the narrowing to 32 bits lossless; `out` is written only on success.
std::string address(const std::string& v, const char* what, uint32_t& out) {
    uint64_t n;
    if (!parseNumber(v, 0xFFFFFF, n))
        return std::string(what) + " takes an address from 0 to $ffffff, not '" + tools::printable(v) + "'";
    out = static_cast<uint32_t>(n);
    return {};
}

std::string count(const std::string& v, const char* what, uint64_t& out) {
    uint64_t n;
    // n has no value until parseNumber succeeds, so the test for 0 must stay second. The upper
    // limit is 2^63 - 1.
    if (!parseNumber(v, UINT64_MAX / 2, n) || n == 0)
        return std::string(what) + " takes a whole number above 0, not '" + tools::printable(v) + "'";
    out = n;
    return {};
}

// These ids link a row of kOptions to its case in apply; their numeric values and order carry no
// meaning.
enum : int {
    kHelp, kVersion, kLoad, kEntry, kRam, kMachine, kConsole, kMaxCycles, kMaxInstructions,
    kTrace, kTraceFile, kTraceBus, kProfile, kCallgrindOut, kCyclesBetween, kGdb, kQuiet,
};

// A row holds the long name, the short one or "", the number of values the option takes, and its
// id. The number must cover what apply reads: --cycles-between needs 2 because its case uses v[1].
constexpr tools::OptionSpec kOptions[] = {
    {"--help", "-h", 0, kHelp},
    {"--version", "", 0, kVersion},
    {"--load", "", 1, kLoad},
    {"--entry", "", 1, kEntry},
    {"--ram", "", 1, kRam},
    {"--machine", "", 1, kMachine},
    {"--console", "", 1, kConsole},
    {"--max-cycles", "", 1, kMaxCycles},
    {"--max-instructions", "", 1, kMaxInstructions},
    {"--trace", "", 0, kTrace},
    {"--trace-file", "", 1, kTraceFile},
    {"--trace-bus", "", 0, kTraceBus},
    {"--profile", "", 0, kProfile},
    {"--callgrind-out", "", 1, kCallgrindOut},
    {"--cycles-between", "", 2, kCyclesBetween},
    {"--gdb", "", 1, kGdb},
    {"--quiet", "-q", 0, kQuiet},
};

// What the option `id` does with its values (never empty: the reader
// refuses those). Returns an empty string, or what is wrong.
std::string apply(RunOptions& o, int id, const std::string* v) {
    switch (id) {
    case kLoad: o.raw = true; return address(v[0], "--load", o.loadAddress);
    case kEntry: {
        o.entryGiven = true;
        std::string e = address(v[0], "--entry", o.entry);
        // The parity is looked at only after a successful read, because o.entry otherwise still
        // holds its earlier value. "$1001" is a valid address but is refused here.
        if (e.empty() && (o.entry & 1))
            e = "--entry takes an even address (the 68000 fetches its instructions there), not '" +
                tools::printable(v[0]) + "'";
        return e;
    }
    case kRam: {
        uint64_t n;
        // 16M passes here and is refused by the range check at the end of parseOptions. This limit
        // keeps the value within the 32 bits of ramBytes.
        if (!parseNumber(v[0], 16u << 20, n, true))
            return "--ram takes a size such as 512K or 1M, not '" + tools::printable(v[0]) + "'";
        o.ramBytes = static_cast<uint32_t>(n);
        return {};
    }
    case kMachine:
        if (v[0] == "flat")
            o.machine = MachineKind::Flat;
        else if (v[0] == "st")
            o.machine = MachineKind::St;
        else
            return "--machine takes flat or st, not '" + tools::printable(v[0]) + "'";
        return {};
    case kConsole: {
        o.console = true;
        std::string e = address(v[0], "--console", o.consoleAddress);
        if (e.empty() && (o.consoleAddress & 1))
            e = "--console takes an even address, not '" + tools::printable(v[0]) + "'";
        return e;
    }
    case kMaxCycles: return count(v[0], "--max-cycles", o.maxCycles);
    case kMaxInstructions: return count(v[0], "--max-instructions", o.maxInstructions);
    case kTrace: o.trace = true; return {};
    case kTraceFile:
        // Naming a trace file or asking for bus accesses turns the trace on by itself, so --trace
        // need not be given as well.
        o.trace = true;
        o.traceFile = v[0];
        return {};
    case kTraceBus:
        o.trace = true;
        o.traceBus = true;
        return {};
    case kProfile: o.profile = true; return {};
    case kCallgrindOut: o.callgrindOut = v[0]; return {};
    case kCyclesBetween:
        o.cyclesBetween = true;
        // Both places stay text: they may be symbols, which have no address until the program is
        // loaded.
        o.betweenFrom = v[0];
        o.betweenTo = v[1];
        return {};
    // main takes a non-empty gdbAddress as the request to run under GDB, so no separate flag is
    // needed.
    case kGdb: o.gdbAddress = v[0]; return {};
    case kQuiet: o.quiet = true; return {};
    }
    // Reached for kHelp and kVersion, which parseOptions answers before it would call apply.
    return {};
}

} // namespace

ParseOutcome parseOptions(int argc, const char* const* argv, RunOptions& options, std::string& error) {
    // Starts from the defaults, so nothing of an earlier parse stays in the caller's object.
    options = RunOptions{};
    bool entryOnly = false;
    std::vector<std::string> programs;
    tools::CommandLine line(argc, argv, kOptions);
    tools::Argument a;
    while (tools::readArgument(line, a, error)) {
        if (!a.option) {
            programs.push_back(a.text);
            continue;
        }
        // Help and version win over whatever follows them and over a missing program, but a bad
        // option before them is reported first.
        if (a.option->id == kHelp)
            return ParseOutcome::Help;
        if (a.option->id == kVersion)
            return ParseOutcome::Version;
        error = apply(options, a.option->id, a.values);
        if (!error.empty())
            return ParseOutcome::Error;
        // Worked out again after each option, so "--entry $400 --load $400" sets it and then
        // clears it.
        entryOnly = options.entryGiven && !options.raw;
    }
    // The reader stops both at the last argument and at one it refuses; the text in error tells
    // the two apart. Errors from apply have already returned, without this hint.
    if (!error.empty()) {
        error += " (korvo-run --help lists the options)";
        return ParseOutcome::Error;
    }
    if (programs.empty()) {
        error = "no program given (korvo-run --help says how to run one)";
        return ParseOutcome::Error;
    }
    if (programs.size() > 1) {
        error = "one program at a time: '" + tools::printable(programs[0]) + "' and '" +
                tools::printable(programs[1]) + "'";
        return ParseOutcome::Error;
    }
    if (programs[0].empty()) {
        error = "an empty program name";
        return ParseOutcome::Error;
    }
    options.program = programs[0];
    if (options.raw && !options.entryGiven) {
        error = "a raw binary (--load) needs --entry, the address it starts at";
        return ParseOutcome::Error;
    }
    if (entryOnly) {
        error = "--entry goes with --load (an ELF file names its own entry point)";
        return ParseOutcome::Error;
    }
    // Left until here because --machine may follow --ram on the command line, and the sizes
    // allowed depend on the machine.
    if (options.machine == MachineKind::St) {
        if (options.ramBytes != (512u << 10) && options.ramBytes != (1u << 20) && options.ramBytes != (2u << 20)) {
            error = "--machine st takes --ram 512K, 1M or 2M";
            return ParseOutcome::Error;
        }
    } else if (options.ramBytes < (16u << 10) || options.ramBytes > (15u << 20) || (options.ramBytes & 1023)) {
        // The mask of 1023 finds sizes that are not a multiple of 1024: 16384 passes, 16385 is
        // refused.
        error = "--ram takes a whole number of kilobytes from 16K to 15M";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

} // namespace korvo::run
