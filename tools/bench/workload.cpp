#include "tools/bench/workload.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cpu/cpu.h"
#include "cpu/vector_names.h"
#include "cpu/memory.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/scheduler.h"

namespace korvo::workload {

namespace {

constexpr uint32_t kMachineRam = 1u << 20;
constexpr uint32_t kScreenBase = kMachineRam - 0x8000;

// Flat RAM, in the core's word-swapped layout, with its guard strip.
std::vector<uint8_t> flatRam;

uint32_t imageLong(const std::vector<uint8_t>& image, uint32_t a) {
    return (uint32_t{image[a]} << 24) | (uint32_t{image[a + 1]} << 16) | (uint32_t{image[a + 2]} << 8) |
           image[a + 3];
}

// Installs the lists and returns the host RAM they map at address 0.
uint8_t* installLists(Lists lists) {
    if (lists == Lists::Machine) {
        initMemoryBlock();
        buildIoPageTable(MachineModel::Stfm);
        resetIoRegisters();
        installRegionLists();
        setRamSize(kMachineRam);
        setScreenWindow(kScreenBase);
        return memoryBlock.ram;
    }
    flatRam.assign(kWorkloadBytes + kGuardBytes, 0);
    std::memset(flatRam.data() + kWorkloadBytes, 0xFF, kGuardBytes);
    static DataRegion data[] = {{0, kWorkloadBytes - 1, nullptr, nullptr}, {kRegionEnd, kRegionEnd, nullptr, nullptr}};
    static FetchRegion fetch[] = {{0, kWorkloadBytes - 1, 0}, {kRegionEnd, kRegionEnd, 0}};
    data[0].hostBase = flatRam.data();
    fetch[0].hostOffset = reinterpret_cast<intptr_t>(flatRam.data());
    cpu.supervisor = cpu.user = cpu.current = RegionLists{fetch, data, data, data, data};
    cpuRegionListsChanged();
    return flatRam.data();
}

// The frame the exception stub was entered with lies at the stack pointer:
// bus and address errors stack the access address at +2 and the PC at +10,
// the others the PC at +2. An instruction runs on after an access error, so
// a second one in the same instruction (the write-back to the same odd
// address) stacks a frame of its own whose PC is already the handler's; the
// fault's own frame is then the one above it.
void readFrame(const uint8_t* ram, uint32_t resetSSP, Run& r) {
    const bool group0 = r.vector == 2 || r.vector == 3;
    const uint32_t size = group0 ? 14 : 6;
    const uint32_t handler = r.vector < 256 ? hostLong(ram + 4 * r.vector) & 0xFFFFFF : 0;
    uint32_t sp = cpu.a[7];
    resetSSP = std::min(resetSSP, kWorkloadBytes);
    if (sp & 1 || sp + size > resetSSP)
        return;
    for (;;) {
        r.frameRead = true;
        r.pc = hostLong(ram + sp + (group0 ? 10 : 2)) & 0xFFFFFF;
        if (group0)
            r.accessAddress = hostLong(ram + sp + 2) & 0xFFFFFF;
        if (r.pc != handler || sp + 2 * size > resetSSP)
            break;
        sp += size;
    }
    const bool opcodeTrap = r.vector == 4 || r.vector == 10 || r.vector == 11;
    if (opcodeTrap && !(r.pc & 1) && r.pc + 2 <= kWorkloadBytes)
        r.opcode = hostWord(ram + r.pc);
}

} // namespace

std::string loadImage(const std::string& path, std::vector<uint8_t>& image) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path;
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return "cannot read " + path;
    return {};
}

std::string checkImage(const std::vector<uint8_t>& image) {
    char why[120];
    if (image.size() <= kCodeAddress) {
        std::snprintf(why, sizeof why, "%zu bytes end before the code at 0x%X", image.size(), kCodeAddress);
        return why;
    }
    if (image.size() > kWorkloadBytes) {
        std::snprintf(why, sizeof why, "%zu bytes do not fit the 512 KB it runs in", image.size());
        return why;
    }
    const uint32_t ssp = imageLong(image, 0), pc = imageLong(image, 4);
    if (ssp & 1 || ssp <= image.size() || ssp > kWorkloadBytes) {
        std::snprintf(why, sizeof why, "its reset stack pointer %08X does not lie above it in the first 512 KB", ssp);
        return why;
    }
    if (pc & 1 || pc < kCodeAddress || pc >= image.size()) {
        std::snprintf(why, sizeof why, "its reset PC %08X does not point into its code", pc);
        return why;
    }
    if (imageLong(image, kPassesDoneAddress) != 0 || imageLong(image, kStatusAddress) != 0)
        return "its result block at 0x400 does not start with no passes done and no status";
    return {};
}

uint64_t cycleLimit(uint32_t passes) { return 2000000 + uint64_t{32000000} * passes; }

Run run(const std::vector<uint8_t>& image, uint32_t passes, Lists lists, int32_t sliceCycles) {
    // The context as it is at program start: cpuReset keeps the prefetch
    // capture and the pairing credit, which must not reach this run from
    // an earlier one over other code.
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    uint8_t* ram = installLists(lists);
    copyToSwapped(ram, image.data(), std::min(image.size(), size_t{kWorkloadBytes}));
    hostPutLong(ram + kPassesToRunAddress, passes);
    cpuBuildOpcodeTable();

    Run r;
    const uint64_t limit = cycleLimit(passes);
    const bool stepped = sliceCycles == 0;
    uint32_t passesSeen = 0;
    uint64_t lastPassInstructions = 0, lastPassCycles = 0;
    const auto start = std::chrono::steady_clock::now();
    if (cpuReset() == 0) {
        while (!cpuIsStopped() && !cpuIsHalted() && r.cycles < limit) {
            cpu.Odometer = 0;
            cpuExecute(sliceCycles);
            r.cycles += static_cast<uint32_t>(cpu.Odometer);
            if (!stepped) {
                if (lists == Lists::Machine)
                    setScreenWindow(kScreenBase); // as the machine does at each frame end
                continue;
            }
            ++r.instructions;
            const uint32_t done = hostLong(ram + kPassesDoneAddress);
            if (done != passesSeen) {
                passesSeen = done;
                r.passInstructions = r.instructions - lastPassInstructions;
                r.passCycles = r.cycles - lastPassCycles;
                lastPassInstructions = r.instructions;
                lastPassCycles = r.cycles;
            }
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (passesSeen < 2)
        r.passInstructions = r.passCycles = 0;

    r.status = hostLong(ram + kStatusAddress);
    r.checksum = hostLong(ram + kChecksumAddress);
    r.passesDone = hostLong(ram + kPassesDoneAddress);
    r.endPC = cpu.pc & 0xFFFFFE;
    if (cpuIsHalted()) {
        r.end = End::Halted;
    } else if (!cpuIsStopped()) {
        r.end = End::CycleLimit;
    } else if (r.status == kStatusDone) {
        r.end = End::Finished;
    } else if (r.status == kStatusFault) {
        r.end = End::Exception;
        r.vector = hostLong(ram + kVectorAddress);
        readFrame(ram, image.size() >= 4 ? imageLong(image, 0) : kWorkloadBytes, r);
    } else {
        r.end = End::Stopped;
    }
    return r;
}

std::string describe(const Run& r, uint32_t passes) {
    char line[300];
    switch (r.end) {
    case End::Finished:
        std::snprintf(line, sizeof line, "the workload finished %u passes", r.passesDone);
        break;
    case End::Exception: {
        int n = std::snprintf(line, sizeof line, "the workload ended in an exception: vector %u (%s)", r.vector,
                              exceptionVectorName(r.vector));
        if (!r.frameRead) {
            std::snprintf(line + n, sizeof line - n, ", its frame lies outside RAM (SP %08X)", cpu.a[7]);
            break;
        }
        n += std::snprintf(line + n, sizeof line - n, ", stacked PC %06X", r.pc);
        if (r.vector == 2 || r.vector == 3)
            n += std::snprintf(line + n, sizeof line - n, ", access address %06X", r.accessAddress);
        if (r.vector == 4 || r.vector == 10 || r.vector == 11)
            std::snprintf(line + n, sizeof line - n, ", opcode %04X", r.opcode);
        break;
    }
    case End::Stopped:
        std::snprintf(line, sizeof line, "the workload stopped at PC %06X with status %08X, neither done nor a fault",
                      r.endPC, r.status);
        break;
    case End::Halted:
        std::snprintf(line, sizeof line, "the processor halted after a double fault (PC %06X, status %08X)",
                      r.endPC, r.status);
        break;
    case End::CycleLimit:
        std::snprintf(line, sizeof line,
                      "the workload did not finish within %llu cycles: %u of %u passes done, status %08X, PC %06X",
                      static_cast<unsigned long long>(cycleLimit(passes)), r.passesDone, passes, r.status, r.endPC);
        break;
    }
    return line;
}

namespace {

// 1234567 -> "1,234,567"
std::string grouped(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Says what went wrong with a run that did not finish all its passes.
bool wentWrong(const Run& r, uint32_t passes) {
    if (r.end != End::Finished)
        std::fprintf(stderr, "korvo-bench: %s\n", describe(r, passes).c_str());
    else if (r.passesDone != passes)
        std::fprintf(stderr, "korvo-bench: the workload was done after %u of %u passes\n", r.passesDone, passes);
    else
        return false;
    return true;
}

} // namespace

int bench(const std::string& path, uint32_t passes, Lists lists) {
    std::vector<uint8_t> image;
    std::string problem = loadImage(path, image);
    if (problem.empty() && !(problem = checkImage(image)).empty())
        problem = path + " is not a workload image: " + problem;
    if (!problem.empty()) {
        std::fprintf(stderr, "korvo-bench: %s\n", problem.c_str());
        return 2;
    }
    const char* listsName = lists == Lists::Flat ? "flat" : "machine";
    std::printf("workload %s, %u passes, %s region lists\n", path.c_str(), passes, listsName);
    std::fflush(stdout);

    // Every pass runs the same instructions, so two stepped passes give the
    // counts of any number.
    const uint32_t steppedPasses = passes < 2 ? passes : 2;
    const Run stepped = run(image, steppedPasses, lists, 0);
    if (wentWrong(stepped, steppedPasses))
        return 1;
    const uint64_t extra = passes - steppedPasses;
    const uint64_t instructions = stepped.instructions + extra * stepped.passInstructions;
    const uint64_t cycles = stepped.cycles + extra * stepped.passCycles;

    const Run timed = run(image, passes, lists, kFrameCycles);
    if (wentWrong(timed, passes))
        return 1;
    std::printf("checksum %08X (%s)\n", timed.checksum,
                timed.checksum == kExpectedChecksum ? "expected" : "WRONG");
    std::printf("%s instructions, %s emulated cycles", grouped(instructions).c_str(), grouped(cycles).c_str());
    if (stepped.passInstructions)
        std::printf(" (%s and %s a pass)", grouped(stepped.passInstructions).c_str(),
                    grouped(stepped.passCycles).c_str());
    std::printf("\n");
    std::printf("%.3f s: %.1f million instructions/s, %.1f emulated MHz\n", timed.seconds,
                instructions / timed.seconds / 1e6, cycles / timed.seconds / 1e6);
    std::printf("peak resident memory %.1f MB\n", peakResidentMegabytes());
    // The final STOP idles out the rest of its slice, so the timed run ends
    // within one slice after the exact count.
    if (timed.cycles < cycles || timed.cycles >= cycles + kFrameCycles) {
        std::fprintf(stderr, "korvo-bench: the run in slices took %s cycles, which does not match the %s of the "
                             "stepped run\n",
                     grouped(timed.cycles).c_str(), grouped(cycles).c_str());
        return 1;
    }
    if (timed.checksum != kExpectedChecksum) {
        std::fprintf(stderr, "korvo-bench: checksum %08X, expected %08X\n", timed.checksum, kExpectedChecksum);
        return 1;
    }
    return 0;
}

} // namespace korvo::workload
