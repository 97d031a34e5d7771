// korvo-bench: runs a self-checking 68000 program (the CPU workload, the
// office workload or another image laid out the same way) on the core and
// reports emulated cycles and host speed; or the project's instruction mix.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include "tools/bench/mix.h"
#include "tools/common/command_line.h"
#include "tools/common/printable.h"
#include "tools/common/standard_output.h"
#include "tools/bench/workload.h"

using namespace korvo;

namespace {

// The help, for --help.
int usage() {
    std::fputs("usage: korvo-bench [options] [IMAGE]\n"
               "       korvo-bench --office [options]\n"
               "       korvo-bench --mix [--frames N] [--lists flat|machine]\n"
               "Runs a self-checking 68000 program from reset to its final STOP for N passes and\n"
               "prints its checksum, its instructions and cycles, and the instructions and\n"
               "emulated cycles per host second of the timed run. The program is the CPU\n"
               "workload, ../shared/bench/bench.bin beside the project (by default), the office\n"
               "workload built with the project (--office), or IMAGE, any image laid out as they\n"
               "are (vectors at 0, the result block at 0x400, the code from 0x1000).\n"
               "Only the run of all N passes is timed, in frame-long slices: the instructions\n"
               "and exact cycles are counted apart, in runs of one pass and of two through the\n"
               "core's instruction observer, before it.\n"
               "  --passes N        passes to run (default 100, 1 to 100000)\n"
               "  --lists L         flat (one RAM record, the default) or machine (the ST's lists)\n"
               "  --expect HEX      the checksum every pass must end with (the workloads' own by\n"
               "                    default; another IMAGE's is not checked without it)\n"
               "  --no-count        time the run only: no counted runs, emulated MHz only\n"
               "  --pass-cycles N   the cycles a pass may take before the run counts as gone\n"
               "                    astray (default 32000000, besides 2000000 for start-up)\n"
               "With --mix, runs the project's own loop of instruction families for N frames\n"
               "(default 20000) instead and prints its speed; it takes --frames and --lists\n"
               "alone, and --frames goes with it alone.\n"
               "Exit status: 0 done; 1 a run went wrong or the checksum is not the expected\n"
               "one; 2 a bad option or an image that cannot be read or is not laid out so;\n"
               "3 the report (or this text) could not be written to standard output.\n",
               stdout);
    // Help that did not reach standard output is a failure with a status of its own, so a script
    // does not take it for success.
    return tools::standardOutputWritten("korvo-bench") ? 0 : workload::kExitUnwritten;
}

// A bad command line: one line on standard error, status 2.
__attribute__((format(printf, 1, 2))) int refuse(const char* pattern, ...) {
    // The message goes out in three parts around the caller's pattern, which therefore needs
    // neither the program's name nor a line end. The status is returned so that a caller can
    // refuse and leave in one statement.
    std::fputs("korvo-bench: ", stderr);
    va_list args;
    va_start(args, pattern);
    std::vfprintf(stderr, pattern, args);
    va_end(args);
    std::fputs(" (see korvo-bench --help)\n", stderr);
    return 2;
}

// A whole number from min to max, or false.
bool parseNumber(const char* text, unsigned long long min, unsigned long long max, unsigned long long& value) {
    // strtoull would take a minus sign and wrap the value round, and would read an empty text as
    // 0.
    if (!*text || *text == '-' || *text == '+')
        return false;
    char* end = nullptr;
    // An overflow shows only in errno, which strtoull does not clear on success, so an old error
    // would spoil a good number.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    // The text must be used up: "12x" leaves end at the x and is refused. The value is stored even
    // then, so callers may use it only after true.
    return !*end && errno == 0 && value >= min && value <= max;
}

bool parseChecksum(const char* text, uint32_t& value) {
    // The prefix goes before the length is checked, so eight digits are allowed with or without
    // it, and "0x" alone counts as empty.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    // Eight hex digits fill 32 bits exactly, so the conversion cannot overflow and the narrowing
    // below loses nothing.
    if (!*text || std::strlen(text) > 8)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    // Conversion stops at the first character that is no hex digit, as at the G of "12G4". A sign,
    // which strtoul accepts, is refused here.
    if (*end || *text == '-' || *text == '+')
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    workload::Bench b;
    b.run.passes = 100;
    std::string image;
    bool office = false, mix = false;
    // Kept apart from b.expected until the image is chosen, because that choice sets the
    // workload's own checksum.
    std::optional<uint32_t> expected;
    unsigned long long frames = 20000;
    // The ids also index the given array, so they must count up from 0 without a gap and stay as
    // many as the entries of kOptions.
    enum : int { kHelp, kPasses, kFrames, kLists, kExpect, kPassCycles, kNoCount, kOffice, kMix };
    static constexpr tools::OptionSpec kOptions[] = {
        {"--help", "-h", 0, kHelp},
        {"--passes", "", 1, kPasses},
        {"--frames", "", 1, kFrames},
        {"--lists", "", 1, kLists},
        {"--expect", "", 1, kExpect},
        {"--pass-cycles", "", 1, kPassCycles},
        {"--no-count", "", 0, kNoCount},
        {"--office", "", 0, kOffice},
        {"--mix", "", 0, kMix},
    };
    tools::CommandLine line(argc, argv, kOptions);
    tools::Argument a;
    std::string problem;
    // The options given, by id, as first written: a mode refuses the others'.
    std::string given[std::size(kOptions)];
    while (tools::readArgument(line, a, problem)) {
        if (!a.option) {
            // An empty string stands for "no IMAGE" further down, so an empty name let through
            // here would run the default workload instead.
            if (a.text.empty())
                return refuse("the IMAGE name is empty");
            if (!image.empty())
                return refuse("one IMAGE at most: %s and %s", tools::printable(image).c_str(),
                              tools::printable(a.text).c_str());
            image = a.text;
            continue;
        }
        if (given[a.option->id].empty())
            given[a.option->id] = a.text;
        const std::string& value = a.values[0];
        unsigned long long n = 0;
        switch (a.option->id) {
        // Help ends the program as soon as it is met: a bad value before it has already been
        // refused, and what follows it is not looked at.
        case kHelp: return usage();
        case kPasses:
            if (!parseNumber(value.c_str(), 1, 100000, n)) {
                std::fprintf(stderr, "korvo-bench: --passes takes a whole number from 1 to 100000\n");
                return 2;
            }
            b.run.passes = static_cast<uint32_t>(n);
            break;
        case kFrames:
            // The number goes straight into frames, even one out of range, which does no harm
            // because a refusal ends the program.
            if (!parseNumber(value.c_str(), 1, 1000000, frames)) {
                std::fprintf(stderr, "korvo-bench: --frames takes a whole number from 1 to 1000000\n");
                return 2;
            }
            break;
        case kLists:
            if (value != "flat" && value != "machine") {
                std::fprintf(stderr, "korvo-bench: --lists takes flat or machine\n");
                return 2;
            }
            // One setting serves both modes; the mix translates it into its own MixLists when it
            // starts.
            b.run.lists = value == "flat" ? workload::Lists::Flat : workload::Lists::Machine;
            break;
        case kExpect: {
            uint32_t sum = 0;
            if (!parseChecksum(value.c_str(), sum)) {
                std::fprintf(stderr, "korvo-bench: --expect takes a checksum of up to 8 hex digits\n");
                return 2;
            }
            expected = sum;
            break;
        }
        case kPassCycles:
            if (!parseNumber(value.c_str(), 1, 4000000000ull, n)) {
                std::fprintf(stderr, "korvo-bench: --pass-cycles takes a whole number from 1 to 4000000000\n");
                return 2;
            }
            b.run.passCycleLimit = n;
            break;
        case kNoCount: b.count = false; break;
        case kOffice: office = true; break;
        case kMix: mix = true; break;
        }
    }
    // The loop ends at the end of the arguments and also at one that cannot be read; only problem
    // tells the two apart.
    if (!problem.empty())
        return refuse("%s", problem.c_str());
    // What a mode does not take is refused, never ignored.
    if (mix) {
        // --frames and --lists are left out because the mix takes them. The message names the
        // first clash in this order, not in that of the command line: --passes 5 --office --mix
        // complains of --office.
        for (const int id : {kOffice, kPasses, kExpect, kPassCycles, kNoCount})
            if (!given[id].empty())
                return refuse("--mix and %s exclude each other", given[id].c_str());
        if (!image.empty())
            return refuse("--mix and an IMAGE exclude each other");
        // The cast to long keeps the value, as frames is at most 1000000.
        return runMix(b.run.lists == workload::Lists::Machine ? MixLists::Machine : MixLists::Flat,
                      static_cast<long>(frames));
    }
    // Asked of the options given, not of the value, since frames holds its default of 20000 even
    // when nobody set it.
    if (!given[kFrames].empty())
        return refuse("--frames goes with --mix alone; a workload runs --passes");
    if (office && !image.empty())
        return refuse("--office and an IMAGE exclude each other");

    // The office image comes from the program itself, so this branch has no load that could fail.
    if (office) {
        b.name = "office workload (built in)";
        b.image = workload::officeImage();
        b.expected = workload::kOfficeChecksum;
    } else {
        const bool workloadImage = image.empty();
        const std::string path = workloadImage ? workload::workloadPath() : image;
        // This problem hides the one of the command line, which is known to be empty by now. Empty
        // again means that the image was loaded.
        const std::string problem = workload::loadImage(path, b.image);
        if (!problem.empty()) {
            std::fprintf(stderr, "korvo-bench: %s\n", problem.c_str());
            // The hint is for the default path alone; a user who named an IMAGE knows where it
            // should be.
            if (workloadImage)
                std::fprintf(stderr,
                             "korvo-bench: the CPU workload lies in ../shared/bench/ beside the repository; "
                             "--office runs the office workload, which is built in\n");
            return 2;
        }
        b.name = workloadImage ? "CPU workload " + path : path;
        // The known checksum belongs to the default workload, so another IMAGE must not be given
        // it.
        if (workloadImage)
            b.expected = workload::kExpectedChecksum;
    }
    // Comes after both branches so that --expect wins over the checksum a workload brings along.
    if (expected)
        b.expected = expected;
    return workload::bench(b);
}
