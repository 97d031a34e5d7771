// korvo-bench: runs the CPU-bound 68000 workload (a freestanding program
// that checks itself) on the core and reports emulated cycles and host speed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "tools/bench/mix.h"
#include "tools/bench/workload.h"

using namespace korvo;

namespace {

int usage(int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: korvo-bench [--passes N] [--lists flat|machine] [IMAGE]\n"
                 "       korvo-bench --mix [--frames N] [--lists flat|machine]\n"
                 "Runs the CPU workload image (default: ../shared/bench/bench.bin beside the\n"
                 "project) for N passes (default 100) from reset to its final STOP, on flat\n"
                 "region lists (default) or on the machine's own lists, then prints the\n"
                 "checksum, instructions and emulated cycles per host second, and the peak\n"
                 "resident memory. Exits non-zero when the image is not a workload image,\n"
                 "when the run does not finish, ends in an exception or gives a wrong checksum.\n"
                 "With --mix, runs the project's own loop of the built instruction families\n"
                 "for N frames (default 20000) instead and prints its speed.\n");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::string image = std::string(KORVO_SOURCE_DIR) + "/../shared/bench/bench.bin";
    long passes = 100;
    workload::Lists lists = workload::Lists::Flat;
    bool mix = false;
    long frames = 20000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return usage(0);
        if (!std::strcmp(argv[i], "--mix")) {
            mix = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            if (*end || frames < 1 || frames > 1000000) {
                std::fprintf(stderr, "korvo-bench: --frames takes a whole number from 1 to 1000000\n");
                return 2;
            }
            continue;
        }
        if (!std::strcmp(argv[i], "--passes") && i + 1 < argc) {
            char* end = nullptr;
            passes = std::strtol(argv[++i], &end, 10);
            if (*end || passes < 1 || passes > 100000) {
                std::fprintf(stderr, "korvo-bench: --passes takes a whole number from 1 to 100000\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--lists") && i + 1 < argc) {
            const char* name = argv[++i];
            if (std::strcmp(name, "flat") && std::strcmp(name, "machine")) {
                std::fprintf(stderr, "korvo-bench: --lists takes flat or machine\n");
                return 2;
            }
            lists = std::strcmp(name, "flat") ? workload::Lists::Machine : workload::Lists::Flat;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "korvo-bench: unknown option or missing value: %s\n", argv[i]);
            return usage(2);
        } else {
            image = argv[i];
        }
    }
    if (mix)
        return runMix(lists == workload::Lists::Machine ? MixLists::Machine : MixLists::Flat, frames);
    return workload::bench(image, static_cast<uint32_t>(passes), lists);
}
