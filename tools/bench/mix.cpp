// The instruction-mix loop of korvo-bench: tools/bench/mix.s run for a number
// of frames on flat region lists (one RAM record per list) or on the
// machine's lists (screen window ahead of RAM in the write lists, the
// bus-error record first in the user word-read list).
#include "tools/bench/mix.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_programs.h"
#include "cpu/cpu.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "tools/bench/workload.h"
#include "tools/common/standard_output.h"

namespace korvo {

namespace {

constexpr uint32_t kLoop = 0x1000;
constexpr uint32_t kData = 0x6000;
constexpr uint32_t kMovepData = 0x6100;
constexpr uint32_t kUserStack = 0x8000;
constexpr uint32_t kPassCounter = 0x7010;
constexpr uint32_t kSupervisorStack = 0x9000;
constexpr int32_t kFrameCycles = 160256;
constexpr uint32_t kFlatRamSize = 512 * 1024;
constexpr uint32_t kMachineRamSize = 1u << 20;

std::vector<uint8_t> flatRam;

uint32_t readLong(const uint8_t* ram, uint32_t a) {
    uint16_t hi, lo;
    std::memcpy(&hi, ram + a, 2);
    std::memcpy(&lo, ram + a + 2, 2);
    return (uint32_t{hi} << 16) | lo;
}

void putLong(uint8_t* ram, uint32_t a, uint32_t v) {
    const uint16_t hi = static_cast<uint16_t>(v >> 16), lo = static_cast<uint16_t>(v);
    std::memcpy(ram + a, &hi, 2);
    std::memcpy(ram + a + 2, &lo, 2);
}

// RAM of the chosen lists, with the lists installed.
uint8_t* installLists(MixLists lists) {
    if (lists == MixLists::Flat) {
        flatRam.assign(kFlatRamSize + kGuardBytes, 0);
        std::memset(flatRam.data() + kFlatRamSize, 0xFF, kGuardBytes);
        static DataRegion data[] = {{0, kFlatRamSize - 1, nullptr, nullptr}, {kRegionEnd, kRegionEnd, nullptr, nullptr}};
        static FetchRegion fetch[] = {{0, kFlatRamSize - 1, 0}, {kRegionEnd, kRegionEnd, 0}};
        data[0].hostBase = flatRam.data();
        fetch[0].hostOffset = reinterpret_cast<intptr_t>(flatRam.data());
        const RegionLists set{fetch, data, data, data, data};
        cpu.supervisor = set;
        cpu.user = set;
        cpu.current = set;
        cpuRegionListsChanged();
        return flatRam.data();
    }
    initMemoryBlock();
    installRegionLists();
    setRamSize(kMachineRamSize);
    return memoryBlock.ram;
}

// The screen window at the top of RAM, moved there every frame as the
// machine does at each frame end.
void frameEnd(MixLists lists) {
    if (lists == MixLists::Machine)
        setScreenWindow(kMachineRamSize - 0x8000);
}

} // namespace

int runMix(MixLists lists, long frames) {
    uint8_t* ram = installLists(lists);
    for (unsigned long i = 0; i < programs::bench_mix_size; ++i)
        ram[(kLoop + i) ^ 1] = programs::bench_mix[i];
    putLong(ram, 0, kSupervisorStack);
    putLong(ram, 4, kLoop);
    cpuBuildOpcodeTable();
    if (cpuReset() != 0) {
        std::fprintf(stderr, "korvo-bench: reset failed\n");
        return 1;
    }
    frameEnd(lists);
    // User mode, as a program under the operating system runs.
    cpu.sr = 0x0000;
    cpu.ASP = cpu.a[7];
    cpu.a[7] = kUserStack;
    cpu.current = cpu.user;
    cpuRegionListsChanged();
    cpu.a[0] = kData;
    cpu.a[1] = kMovepData;

    // One pass of the loop, an instruction at a time, gives the instructions
    // and cycles of a pass.
    uint64_t passInstructions = 0;
    const int32_t passStart = cpu.Odometer;
    do {
        cpuExecute(0);
        ++passInstructions;
    } while (cpu.pc != kLoop && passInstructions < 1000 && !cpuIsHalted() && !cpuIsStopped());
    const int32_t passCycles = cpu.Odometer - passStart;
    if (cpu.pc != kLoop || cpu.sr & 0x2000) {
        std::fprintf(stderr, "korvo-bench: the mix loop did not come round (PC %08X, SR %04X)\n", cpu.pc,
                     cpu.sr & 0xFFFF);
        return 1;
    }

    const uint32_t passesBefore = readLong(ram, kPassCounter);
    int64_t cycles = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f) {
        cpu.Odometer = 0;
        cpuExecute(kFrameCycles);
        cycles += cpu.Odometer;
        frameEnd(lists);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu.sr & 0x2000) {
        std::fprintf(stderr, "korvo-bench: the mix loop took an exception (PC %08X)\n", cpu.pc);
        return 1;
    }
    // Whole passes; the one under way at the end is not counted.
    const double instructions =
        static_cast<double>(readLong(ram, kPassCounter) - passesBefore - 1) * passInstructions;
    std::printf("mix on %s lists: %llu instructions and %d cycles a pass, %ld frames\n",
                lists == MixLists::Flat ? "flat" : "machine", static_cast<unsigned long long>(passInstructions),
                passCycles, frames);
    std::printf("%lld emulated cycles in %.3f s: %.1f emulated MHz, %.1f million instructions/s\n",
                static_cast<long long>(cycles), seconds, cycles / seconds / 1e6, instructions / seconds / 1e6);
    return tools::standardOutputWritten("korvo-bench") ? 0 : workload::kExitUnwritten;
}

} // namespace korvo
