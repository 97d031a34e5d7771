// korvo-bench: runs a self-checking 68000 program (the CPU workload, the
// office workload or another image laid out the same way) on the core and
// reports emulated cycles and host speed; or the project's instruction mix.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "tools/bench/mix.h"
#include "tools/bench/workload.h"

using namespace korvo;

namespace {

int usage(int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: korvo-bench [options] [IMAGE]\n"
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
                 "(default 20000) instead and prints its speed.\n"
                 "Exit status: 0 done; 1 a run went wrong or the checksum is not the expected\n"
                 "one; 2 a bad option or an image that cannot be read or is not laid out so.\n");
    return status;
}

// A whole number from min to max, or false.
bool parseNumber(const char* text, unsigned long long min, unsigned long long max, unsigned long long& value) {
    if (!*text || *text == '-' || *text == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return !*end && errno == 0 && value >= min && value <= max;
}

bool parseChecksum(const char* text, uint32_t& value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    if (!*text || std::strlen(text) > 8)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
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
    std::optional<uint32_t> expected;
    unsigned long long frames = 20000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // --opt=value as well as --opt value.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inlineValue = true;
        }
        auto takesValue = [&](const char* name) {
            if (arg != name)
                return false;
            if (!inlineValue) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "korvo-bench: %s needs a value\n", name);
                    std::exit(usage(2));
                }
                value = argv[++i];
            }
            return true;
        };
        unsigned long long n = 0;
        if (arg == "--help" || arg == "-h") {
            return usage(0);
        } else if (takesValue("--passes")) {
            if (!parseNumber(value.c_str(), 1, 100000, n)) {
                std::fprintf(stderr, "korvo-bench: --passes takes a whole number from 1 to 100000\n");
                return 2;
            }
            b.run.passes = static_cast<uint32_t>(n);
        } else if (takesValue("--frames")) {
            if (!parseNumber(value.c_str(), 1, 1000000, frames)) {
                std::fprintf(stderr, "korvo-bench: --frames takes a whole number from 1 to 1000000\n");
                return 2;
            }
        } else if (takesValue("--lists")) {
            if (value != "flat" && value != "machine") {
                std::fprintf(stderr, "korvo-bench: --lists takes flat or machine\n");
                return 2;
            }
            b.run.lists = value == "flat" ? workload::Lists::Flat : workload::Lists::Machine;
        } else if (takesValue("--expect")) {
            uint32_t sum = 0;
            if (!parseChecksum(value.c_str(), sum)) {
                std::fprintf(stderr, "korvo-bench: --expect takes a checksum of up to 8 hex digits\n");
                return 2;
            }
            expected = sum;
        } else if (takesValue("--pass-cycles")) {
            if (!parseNumber(value.c_str(), 1, 4000000000ull, n)) {
                std::fprintf(stderr, "korvo-bench: --pass-cycles takes a whole number from 1 to 4000000000\n");
                return 2;
            }
            b.run.passCycleLimit = n;
        } else if (inlineValue) {
            std::fprintf(stderr, "korvo-bench: %s takes no value\n", arg.c_str());
            return usage(2);
        } else if (arg == "--no-count") {
            b.count = false;
        } else if (arg == "--office") {
            office = true;
        } else if (arg == "--mix") {
            mix = true;
        } else if (arg == "--") {
            if (i + 2 == argc) {
                image = argv[++i];
            } else {
                std::fprintf(stderr, "korvo-bench: -- is followed by one IMAGE\n");
                return usage(2);
            }
        } else if (arg[0] == '-' && arg.size() > 1) {
            std::fprintf(stderr, "korvo-bench: unknown option: %s\n", argv[i]);
            return usage(2);
        } else if (!image.empty()) {
            std::fprintf(stderr, "korvo-bench: one IMAGE at most (%s and %s)\n", image.c_str(), argv[i]);
            return usage(2);
        } else {
            image = argv[i];
        }
    }
    if (mix)
        return runMix(b.run.lists == workload::Lists::Machine ? MixLists::Machine : MixLists::Flat,
                      static_cast<long>(frames));
    if (office && !image.empty()) {
        std::fprintf(stderr, "korvo-bench: --office and an IMAGE exclude each other\n");
        return usage(2);
    }

    if (office) {
        b.name = "office workload (built in)";
        b.image = workload::officeImage();
        b.expected = workload::kOfficeChecksum;
    } else {
        const bool workloadImage = image.empty();
        const std::string path = workloadImage ? workload::workloadPath() : image;
        const std::string problem = workload::loadImage(path, b.image);
        if (!problem.empty()) {
            std::fprintf(stderr, "korvo-bench: %s\n", problem.c_str());
            if (workloadImage)
                std::fprintf(stderr,
                             "korvo-bench: the CPU workload lies in ../shared/bench/ beside the repository; "
                             "--office runs the office workload, which is built in\n");
            return 2;
        }
        b.name = workloadImage ? "CPU workload " + path : path;
        if (workloadImage)
            b.expected = workload::kExpectedChecksum;
    }
    if (expected)
        b.expected = expected;
    return workload::bench(b);
}
