// korvo-bench: runs the CPU-bound 68000 workload (a freestanding program
// that checks itself) on the core and reports emulated cycles and host speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "cpu/cpu.h"

using namespace korvo;

namespace {

constexpr uint32_t kRamSize = 512 * 1024;
constexpr uint32_t kStatusDone = 0x600DC0DE;
constexpr uint32_t kStatusFault = 0xBAD0BAD0;
constexpr uint32_t kExpectedChecksum = 0x7ADAF0CB;
constexpr uint64_t kInstructionsStartup = 75328;
constexpr uint64_t kInstructionsPerPass = 1816807;

std::vector<uint8_t> ram(kRamSize + kGuardBytes, 0xFF);

uint32_t readLong(uint32_t a) {
    uint16_t hi, lo;
    std::memcpy(&hi, &ram[a], 2);
    std::memcpy(&lo, &ram[a + 2], 2);
    return (uint32_t{hi} << 16) | lo;
}

void writeLong(uint32_t a, uint32_t v) {
    uint16_t hi = static_cast<uint16_t>(v >> 16), lo = static_cast<uint16_t>(v);
    std::memcpy(&ram[a], &hi, 2);
    std::memcpy(&ram[a + 2], &lo, 2);
}

int usage(int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: korvo-bench [--passes N] [IMAGE]\n"
                 "Runs the CPU workload image (default: ../shared/bench/bench.bin beside the\n"
                 "project) for N passes (default 10) from reset to its final STOP, then\n"
                 "prints the checksum, emulated cycles and host speed.\n");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::string image = std::string(KORVO_SOURCE_DIR) + "/../shared/bench/bench.bin";
    long passes = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return usage(0);
        if (!std::strcmp(argv[i], "--passes") && i + 1 < argc) {
            char* end = nullptr;
            passes = std::strtol(argv[++i], &end, 10);
            if (*end || passes < 1 || passes > 100000) {
                std::fprintf(stderr, "korvo-bench: --passes takes a whole number from 1 to 100000\n");
                return 2;
            }
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "korvo-bench: unknown option %s\n", argv[i]);
            return usage(2);
        } else {
            image = argv[i];
        }
    }
    std::ifstream in(image, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvo-bench: cannot open %s\n", image.c_str());
        return 2;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 0x1000 || bytes.size() > kRamSize) {
        std::fprintf(stderr, "korvo-bench: %s is not a workload image (%zu bytes)\n", image.c_str(), bytes.size());
        return 2;
    }
    std::memset(ram.data(), 0, kRamSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        ram[i ^ 1] = static_cast<uint8_t>(bytes[i]);
    writeLong(0x408, static_cast<uint32_t>(passes));

    static const DataRegion data[] = {{0, kRamSize - 1, nullptr, ram.data()}, {kRegionEnd, kRegionEnd, nullptr, nullptr}};
    static const FetchRegion fetch[] = {{0, kRamSize - 1, reinterpret_cast<intptr_t>(ram.data())}, {kRegionEnd, kRegionEnd, 0}};
    const RegionLists lists{fetch, data, data, data, data};
    cpu.supervisor = lists;
    cpu.user = lists;
    cpuBuildOpcodeTable();
    if (cpuReset() != 0) {
        std::fprintf(stderr, "korvo-bench: reset failed\n");
        return 1;
    }
    cpu.Odometer = 0;
    int64_t cycles = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!cpuIsStopped() && !cpuIsHalted()) {
        const int32_t before = cpu.Odometer;
        cpuExecute(160256);
        cycles += cpu.Odometer - before;
        cpu.Odometer = 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint32_t status = readLong(0x40C), checksum = readLong(0x400), done = readLong(0x404);
    if (status == kStatusFault) {
        std::printf("the workload stopped on exception vector %u after %lld cycles\n", readLong(0x410),
                    static_cast<long long>(cycles));
        return 1;
    }
    if (status != kStatusDone) {
        std::printf("the workload did not finish (status %08X, processor %s)\n", status,
                    cpuIsHalted() ? "halted" : "stopped");
        return 1;
    }
    const uint64_t instructions = kInstructionsStartup + kInstructionsPerPass * done;
    std::printf("passes %u, checksum %08X (%s)\n", done, checksum, checksum == kExpectedChecksum ? "expected" : "WRONG");
    std::printf("%lld emulated cycles in %.3f s: %.1f emulated MHz, %.1f million instructions/s\n",
                static_cast<long long>(cycles), seconds, cycles / seconds / 1e6, instructions / seconds / 1e6);
    return status == kStatusDone && checksum == kExpectedChecksum ? 0 : 1;
}
