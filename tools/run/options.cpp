#include "tools/run/options.h"

#include <cctype>
#include <cstring>

namespace korvo::run {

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
           "taken (an exception with no handler).\n"
           "\n"
           "Program and memory:\n"
           "  --load ADDR          PROGRAM is a raw binary, loaded at ADDR (needs --entry)\n"
           "  --entry ADDR         where a raw binary starts\n"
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
           "  --max-cycles N       stop at the first instruction boundary at or after N cycles\n"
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
           "  --cycles-between A B the exact cycles from reaching A to reaching B, on each\n"
           "                       pass (A and B: a symbol, symbol+offset, or an address)\n"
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
           "processor); 4 --max-cycles or --max-instructions ended the run; 130 Ctrl-C\n"
           "or GDB's kill.\n";
}

std::string shown(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool parseNumber(const std::string& text, uint64_t max, uint64_t& value, bool sizeSuffix) {
    std::string s = text;
    uint64_t unit = 1;
    if (sizeSuffix && !s.empty()) {
        const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        if (last == 'K' || last == 'M') {
            unit = last == 'K' ? 1024 : 1024 * 1024;
            s.pop_back();
        }
    }
    int base = 10;
    size_t i = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        i = 1;
    }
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
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (v > max / unit)
        return false;
    value = v * unit;
    return true;
}

namespace {

// One option of the table: its names, whether it takes a value, and what it
// does with it. Returns an empty string, or what is wrong.
struct OptionSpec {
    const char* name;
    const char* shortName; // or null
    int values;            // 0, 1 or 2 (--cycles-between)
    std::string (*apply)(RunOptions& o, const std::string* value);
};

std::string address(const std::string& v, const char* what, uint32_t& out) {
    uint64_t n;
    if (!parseNumber(v, 0xFFFFFF, n))
        return std::string(what) + " takes an address from 0 to $ffffff, not '" + shown(v) + "'";
    out = static_cast<uint32_t>(n);
    return {};
}

std::string count(const std::string& v, const char* what, uint64_t& out) {
    uint64_t n;
    if (!parseNumber(v, UINT64_MAX / 2, n) || n == 0)
        return std::string(what) + " takes a whole number above 0, not '" + shown(v) + "'";
    out = n;
    return {};
}

const OptionSpec kOptions[] = {
    {"--load", nullptr, 1,
     [](RunOptions& o, const std::string* v) {
         o.raw = true;
         return address(v[0], "--load", o.loadAddress);
     }},
    {"--entry", nullptr, 1,
     [](RunOptions& o, const std::string* v) {
         o.entryGiven = true;
         return address(v[0], "--entry", o.entry);
     }},
    {"--ram", nullptr, 1,
     [](RunOptions& o, const std::string* v) -> std::string {
         uint64_t n;
         if (!parseNumber(v[0], 16u << 20, n, true))
             return "--ram takes a size such as 512K or 1M, not '" + shown(v[0]) + "'";
         o.ramBytes = static_cast<uint32_t>(n);
         return {};
     }},
    {"--machine", nullptr, 1,
     [](RunOptions& o, const std::string* v) -> std::string {
         if (v[0] == "flat")
             o.machine = MachineKind::Flat;
         else if (v[0] == "st")
             o.machine = MachineKind::St;
         else
             return "--machine takes flat or st, not '" + shown(v[0]) + "'";
         return {};
     }},
    {"--console", nullptr, 1,
     [](RunOptions& o, const std::string* v) -> std::string {
         o.console = true;
         std::string e = address(v[0], "--console", o.consoleAddress);
         if (e.empty() && (o.consoleAddress & 1))
             e = "--console takes an even address, not '" + shown(v[0]) + "'";
         return e;
     }},
    {"--max-cycles", nullptr, 1,
     [](RunOptions& o, const std::string* v) { return count(v[0], "--max-cycles", o.maxCycles); }},
    {"--max-instructions", nullptr, 1,
     [](RunOptions& o, const std::string* v) { return count(v[0], "--max-instructions", o.maxInstructions); }},
    {"--trace", nullptr, 0,
     [](RunOptions& o, const std::string*) {
         o.trace = true;
         return std::string();
     }},
    {"--trace-file", nullptr, 1,
     [](RunOptions& o, const std::string* v) -> std::string {
         if (v[0].empty())
             return "--trace-file takes a file name";
         o.trace = true;
         o.traceFile = v[0];
         return {};
     }},
    {"--trace-bus", nullptr, 0,
     [](RunOptions& o, const std::string*) {
         o.trace = true;
         o.traceBus = true;
         return std::string();
     }},
    {"--profile", nullptr, 0,
     [](RunOptions& o, const std::string*) {
         o.profile = true;
         return std::string();
     }},
    {"--cycles-between", nullptr, 2,
     [](RunOptions& o, const std::string* v) -> std::string {
         if (v[0].empty() || v[1].empty())
             return "--cycles-between takes two places: symbols, symbol+offset or addresses";
         o.cyclesBetween = true;
         o.betweenFrom = v[0];
         o.betweenTo = v[1];
         return {};
     }},
    {"--gdb", nullptr, 1,
     [](RunOptions& o, const std::string* v) -> std::string {
         if (v[0].empty())
             return "--gdb takes a port, or HOST:PORT";
         o.gdbAddress = v[0];
         return {};
     }},
    {"--quiet", "-q", 0,
     [](RunOptions& o, const std::string*) {
         o.quiet = true;
         return std::string();
     }},
};

} // namespace

ParseOutcome parseOptions(int argc, const char* const* argv, RunOptions& options, std::string& error) {
    options = RunOptions{};
    bool entryOnly = false;
    bool optionsDone = false;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            programs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return ParseOutcome::Help;
        if (arg == "--version")
            return ParseOutcome::Version;
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : kOptions)
            if (name == o.name || (o.shortName && name == o.shortName))
                spec = &o;
        if (!spec) {
            error = "unknown option " + shown(name) + " (korvo-run --help lists them)";
            return ParseOutcome::Error;
        }
        std::string values[2];
        int given = 0;
        if (eq != std::string::npos) {
            if (spec->values == 0) {
                error = shown(name) + " takes no value";
                return ParseOutcome::Error;
            }
            values[given++] = arg.substr(eq + 1);
        }
        for (; given < spec->values; ++given) {
            if (i + 1 >= argc) {
                error = shown(name) + (spec->values == 2 ? " takes two values" : " takes a value");
                return ParseOutcome::Error;
            }
            values[given] = argv[++i];
        }
        error = spec->apply(options, values);
        if (!error.empty())
            return ParseOutcome::Error;
        entryOnly = options.entryGiven && !options.raw;
    }
    if (programs.empty()) {
        error = "no program given (korvo-run --help says how to run one)";
        return ParseOutcome::Error;
    }
    if (programs.size() > 1) {
        error = "one program at a time: '" + shown(programs[0]) + "' and '" + shown(programs[1]) + "'";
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
    if (options.machine == MachineKind::St) {
        if (options.ramBytes != (512u << 10) && options.ramBytes != (1u << 20) && options.ramBytes != (2u << 20)) {
            error = "--machine st takes --ram 512K, 1M or 2M";
            return ParseOutcome::Error;
        }
    } else if (options.ramBytes < (16u << 10) || options.ramBytes > (15u << 20) || (options.ramBytes & 1023)) {
        error = "--ram takes a whole number of kilobytes from 16K to 15M";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

} // namespace korvo::run
