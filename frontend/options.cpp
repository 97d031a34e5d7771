/*
 * Holds the help text and turns the command line into an Options. parseOptions takes arguments one
 * at a time from tools::readArgument, picks a case by option id and passes values to small parsers
 * that write their result only on success. The first problem ends the parse and comes back as
 * text; an empty string means success. Options is filled along the way, so after a failure it may
 * hold the settings of earlier arguments.
 */
#include "frontend/options.h"

#include <algorithm>

#include "tools/common/command_line.h"

namespace korvo {

// The frame limit, RAM sizes, model names and exit statuses are spelled out here as plain text: a
// change to kMaxFrames, parseRam, parseModel or main.cpp's exit constants must be made here as
// well.
const char* const kUsage =
    "Usage: korvo [options] [TOS-IMAGE]\n"
    "\n"
    "Runs an emulated Atari ST (an STFM, or an STE with --model ste; neither has\n"
    "a Blitter) without a window for a number of frames and prints a summary:\n"
    "frames run, emulated cycles, VBL and HBL interrupts taken, the final PC and\n"
    "SR. TOS-IMAGE is a TOS ROM image file; without one korvo runs its built-in\n"
    "ROM, KorvoDefault.ROM, and also prints what that ROM counted. \"--\" ends\n"
    "the options: what follows is the image, even if it begins with a dash.\n"
    "\n"
    "Options:\n"
    "  -f, --frames N     run N frames of 160,256 cycles (default 50, one second;\n"
    "                     at most 1000000000000)\n"
    "  -r, --ram SIZE     RAM size: 512K, 1M or 2M (default 1M)\n"
    "  -m, --model NAME   stfm or ste (default stfm); the STE adds DMA sound\n"
    "  -d, --debug-run    run one instruction a pass (a slice of 4 cycles) instead\n"
    "                     of one frame a pass; interrupts are taken as soon as\n"
    "                     they are raised, so the emulated cycles can differ from\n"
    "                     a plain run's (the built-in ROM: 92 more); --gdb keeps\n"
    "                     them exact\n"
    "      --gdb PORT     wait for GDB on 127.0.0.1:PORT before the first\n"
    "                     instruction (0: a free port, which korvo names);\n"
    "                     --gdb HOST:PORT listens on another address\n"
    "  -h, --help         show this help and exit\n"
    "A long option's value may also follow it after '=', as in --frames=N.\n"
    "\n"
    "When the machine stops abnormally (it halts on a double bus or address\n"
    "error, a fault handler it cannot fetch, an odd reset PC) it is reset cold\n"
    "and the run goes on. Each crash, in words, with the PC where the program\n"
    "was and the registers, is first appended to crashLog.txt, which\n"
    "grows: it keeps every crash of every run, each an entry of its own. With\n"
    "--debug-run the entries go to standard error instead, and no log is written.\n"
    "The frame a crash cut short starts again; the summary counts such frames\n"
    "apart, with the cycles and interrupts they ran before the crash.\n"
    "\n"
    "On a terminal korvo shows its progress on standard error a few times a\n"
    "second. Ctrl-C stops the run and prints the summary of the frames run;\n"
    "while the summary waits to be written (a full pipe), Ctrl-C ends korvo.\n"
    "\n"
    "Exit status: 0 when the frames ran without a crash; 2 for a bad option or\n"
    "a missing, unreadable, too short or malformed image; 3 when the machine\n"
    "fails again right after a cold reset (the image cannot run); 4 when the\n"
    "frames ran but the machine crashed and was reset cold at least once; 130\n"
    "when Ctrl-C (or GDB's kill) stopped the run; 1 when the summary could not\n"
    "be written (a full disk).\n";

namespace {

// Separates text that is no usable count from a number that is too large, so that parseOptions can
// word the two errors differently. Zero falls under NotANumber.
enum class Count : uint8_t { Good, NotANumber, PastTheLimit };

Count parseFrames(const std::string& text, uint64_t& frames) {
    // Digits only: std::stoull by itself would skip leading spaces and accept a sign, turning "-1"
    // into a huge count.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return Count::NotANumber;
    // Without leading zeros the length tells the magnitude: "007" becomes "7". For "000" the
    // search finds nothing and returns npos; the min turns that into the text's size, so substr
    // gives an empty string instead of throwing.
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (digits.empty())
        return Count::NotANumber;
    // The length is tested first so that std::stoull, which throws when a value does not fit,
    // never sees an overlong number. With the limit the help gives, 13 digits long, a 14-digit
    // number is refused before any conversion.
    if (digits.size() > std::to_string(kMaxFrames).size() || std::stoull(digits) > kMaxFrames)
        return Count::PastTheLimit;
    frames = std::stoull(digits);
    return Count::Good;
}

// Matches whole strings from the table, with no arithmetic on the text: "1M" gives 1048576, while
// "1024K" or a bare "512" is refused. `bytes` keeps its value when nothing matches.
bool parseRam(const std::string& text, uint32_t& bytes) {
    static const struct { const char* name; uint32_t bytes; } sizes[] = {
        {"512K", 512u << 10}, {"1M", 1u << 20}, {"2M", 2u << 20},
        {"512k", 512u << 10}, {"1m", 1u << 20}, {"2m", 2u << 20},
    };
    for (const auto& s : sizes)
        if (text == s.name) {
            bytes = s.bytes;
            return true;
        }
    return false;
}

// The match is case-sensitive, unlike the RAM suffix: "STE" is refused.
bool parseModel(const std::string& text, MachineModel& model) {
    if (text == "stfm")
        model = MachineModel::Stfm;
    else if (text == "ste")
        model = MachineModel::Ste;
    else
        return false;
    return true;
}

} // namespace

std::string parseOptions(int argc, const char* const* argv, Options& options) {
    // These ids tie the table below to the switch in the loop; a new option needs an entry in
    // both, and a line in kUsage.
    enum : int { kHelp, kDebugRun, kGdb, kFrames, kRam, kModel };
    // The third field is the number of values the option takes: 0 for a plain switch, 1 where the
    // loop reads `v`.
    static constexpr tools::OptionSpec kOptions[] = {
        {"--help", "-h", 0, kHelp},
        {"--debug-run", "-d", 0, kDebugRun},
        {"--gdb", "", 1, kGdb},
        {"--frames", "-f", 1, kFrames},
        {"--ram", "-r", 1, kRam},
        {"--model", "-m", 1, kModel},
    };
    tools::CommandLine line(argc, argv, kOptions);
    tools::Argument a;
    std::string problem;
    bool imageGiven = false;
    while (tools::readArgument(line, a, problem)) {
        // Only meaningful for options declared with one value; the image branch and the plain
        // switches leave it unread.
        const std::string& v = a.values[0];
        if (!a.option) {
            // An image path (after "--" even one that begins with a dash).
            if (a.text.empty())
                return "the image path is empty";
            // Tested before the assignment below, so that imagePath still holds the first path for
            // the message. Options differ: one given twice simply overwrites the earlier value.
            if (imageGiven)
                return "more than one image given: " + options.imagePath + " and " + a.text;
            imageGiven = true;
            options.imagePath = a.text;
            continue;
        }
        switch (a.option->id) {
        // Sets a flag and goes on parsing, so a bad argument after --help is still reported in
        // place of the help.
        case kHelp: options.help = true; break;
        case kDebugRun: options.debugRun = true; break;
        // Stored as given: the address is first tried when runUnderGdb listens on it.
        case kGdb: options.gdbAddress = v; break;
        case kFrames:
            switch (parseFrames(v, options.frames)) {
            case Count::Good: break;
            case Count::NotANumber: return "option " + a.text + " needs a number of frames of 1 or more";
            case Count::PastTheLimit:
                return "option " + a.text + ": " + v + " frames is past the limit of " + std::to_string(kMaxFrames);
            }
            // The breaks of the inner switch leave only that switch; this one ends the kFrames
            // case.
            break;
        case kRam:
            if (!parseRam(v, options.ramBytes))
                return "option " + a.text + " needs a RAM size of 512K, 1M or 2M";
            break;
        case kModel:
            if (!parseModel(v, options.model))
                return "option " + a.text + " needs a model, stfm or ste";
            break;
        }
    }
    // The loop ends both when the arguments run out and when one cannot be read; `problem` tells
    // the two apart.
    if (!problem.empty())
        return problem;
    // Under GDB the debugger steps the machine itself.
    if (options.debugRun && !options.gdbAddress.empty())
        return "--debug-run and --gdb cannot be used together";
    return {};
}

} // namespace korvo
