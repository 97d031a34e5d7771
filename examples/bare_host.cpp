// The smallest host of the core: 64 KB of RAM at address 0 and nothing
// else, a 68000 program assembled from bare_host.s at build time, run for
// a number of cycles (the first argument, default 100000); then the
// registers and the exact count of cycles run.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "programs/example_bare_host.h"

using namespace korvo;

namespace {

constexpr uint32_t kRamBytes = 64 * 1024;

// RAM in the core's word-swapped layout: the 68000 word at address a is the
// host uint16_t at memory + a. The guard strip of 0xFF bytes follows it,
// because the fetch record maps it: instruction reads may run up to
// kGuardBytes past the end of the block.
alignas(4) uint8_t memory[kRamBytes + kGuardBytes];

// Each list ends with a record whose low address is kRegionEnd. The fetch
// record's hostOffset is the host position of 68000 address 0.
const FetchRegion fetchList[] = {
    {0, kRamBytes - 1, reinterpret_cast<intptr_t>(memory)},
    {kRegionEnd, kRegionEnd, 0},
};
// One direct record (no callback) serves every data list.
const DataRegion ramList[] = {
    {0, kRamBytes - 1, nullptr, memory},
    {kRegionEnd, kRegionEnd, nullptr, nullptr},
};

// Copies big-endian 68000 bytes into the word-swapped layout.
void load(uint32_t address, const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        memory[(address + i) ^ 1] = bytes[i];
}

} // namespace

int main(int argc, char** argv) {
    const long long cycles = argc > 1 ? std::atoll(argv[1]) : 100000;

    std::memset(memory + kRamBytes, 0xFF, kGuardBytes);
    load(0, programs::example_bare_host, programs::example_bare_host_size);

    // The same lists in both modes; no reset hook.
    const RegionLists lists{fetchList, ramList, ramList, ramList, ramList};
    cpu.supervisor = lists;
    cpu.user = lists;
    cpu.resetHandler = nullptr;
    cpuRegionListsChanged();
    cpuBuildOpcodeTable();
    if (cpuReset() != 0) {
        std::fprintf(stderr, "bare_host: the reset vector cannot run\n");
        return 1;
    }

    // The STOP lets the rest of each slice pass; a slice that ends early
    // (a released one, an RTE) is followed by another until the count is run.
    const int result = cpuRunCycles(cycles);
    if (result != kSliceDone) {
        std::fprintf(stderr, "bare_host: cpuExecute returned %d (%s)\n", result,
                     cpuIsHalted() ? "halted" : "RESET without a hook");
        return 1;
    }

    for (int i = 0; i < 8; ++i)
        std::printf("D%d = %08" PRIX32 "  A%d = %08" PRIX32 "\n", i, cpu.d[i], i, cpu.a[i]);
    std::printf("PC = %08" PRIX32 "  SR = %04" PRIX32 "%s\n", cpu.pc, cpu.sr, cpuIsStopped() ? "  (stopped)" : "");
    std::printf("cycles run: %" PRIu64 "\n", cpuCyclesSinceReset());
    return 0;
}
