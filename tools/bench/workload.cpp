#include "tools/bench/workload.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "programs/bench_office.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/observe.h"
#include "cpu/vector_names.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/scheduler.h"
#include "tools/common/grouped.h"
#include "tools/common/standard_output.h"

namespace korvo::workload {

namespace {

std::string passes(uint32_t n) { return tools::counted(n, "pass", "passes"); }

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

std::string workloadPath() { return std::string(KORVO_SOURCE_DIR) + "/../shared/bench/bench.bin"; }

std::vector<uint8_t> officeImage() {
    return std::vector<uint8_t>(programs::bench_office, programs::bench_office + programs::bench_office_size);
}

std::string loadImage(const std::string& path, std::vector<uint8_t>& image) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path + ": " + std::strerror(errno ? errno : ENOENT);
    // A folder opens as a stream but reads nothing: name it rather than call
    // it an image of 0 bytes.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return "cannot read " + path + ": " + std::strerror(EISDIR);
    errno = 0;
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return "cannot read " + path + ": " + std::strerror(errno ? errno : EIO);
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

uint64_t cycleLimit(uint32_t passes, uint64_t passCycleLimit) { return kStartCycleLimit + passCycleLimit * passes; }

namespace {

// The counted run's instruction observer sees STOP alone (every other
// instruction it only counts, at nearly the core's own speed): the final
// STOP's end is the exact cycle count of the run. Cycle times are those of
// the running slice, whose odometer starts at 0.
struct CountedStop {
    uint64_t sliceStart = 0; // cycles of the run before the running slice
    uint64_t end = 0;
    bool seen = false;
};

ObserverVerdict afterStop(InstructionStep& step, void* context) {
    auto* c = static_cast<CountedStop*>(context);
    if (cpuIsStopped()) {
        c->end = c->sliceStart + static_cast<uint32_t>(step.endTime);
        c->seen = true;
    }
    return ObserverVerdict::Run;
}

// Removes the observer however the run ends.
struct ObserverInstalled {
    explicit ObserverInstalled(const InstructionObserver* o) { cpuSetInstructionObserver(o); }
    ~ObserverInstalled() { cpuSetInstructionObserver(nullptr); }
};

} // namespace

Run run(const std::vector<uint8_t>& image, const RunOptions& o) {
    // The context as it is at program start: cpuReset keeps the prefetch
    // capture and the pairing credit, which must not reach this run from
    // an earlier one over other code.
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    uint8_t* ram = installLists(o.lists);
    copyToSwapped(ram, image.data(), std::min(image.size(), size_t{kWorkloadBytes}));
    hostPutLong(ram + kPassesToRunAddress, o.passes);
    cpuBuildOpcodeTable();

    CountedStop stop;
    const InstructionObserver observer{.before = nullptr,
                                       .after = &afterStop,
                                       .context = &stop,
                                       .observes = [](uint16_t op) { return op == 0x4E72; },
                                       .addresses = nullptr};
    ObserverInstalled installed(o.mode == Mode::Counted ? &observer : nullptr);
    cpuResetObservedInstructions();

    Run r;
    const uint64_t limit = cycleLimit(o.passes, o.passCycleLimit);
    const bool stepped = o.mode == Mode::Stepped;
    uint32_t passesSeen = 0;
    uint64_t lastPassInstructions = 0, lastPassCycles = 0;
    const auto start = std::chrono::steady_clock::now();
    if (cpuReset() == 0) {
        while (!cpuIsStopped() && !cpuIsHalted() && r.cycles < limit) {
            cpu.Odometer = 0;
            stop.sliceStart = r.cycles;
            cpuExecute(stepped ? 0 : kFrameCycles);
            r.cycles += static_cast<uint32_t>(cpu.Odometer);
            if (!stepped) {
                if (o.lists == Lists::Machine)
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
    if (o.mode == Mode::Counted) {
        r.instructions = cpuObservedInstructions();
        if (stop.seen)
            r.cycles = stop.end;
    }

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

std::string describe(const Run& r, const RunOptions& o) {
    char line[400];
    switch (r.end) {
    case End::Finished:
        std::snprintf(line, sizeof line, "the program finished %s", passes(r.passesDone).c_str());
        break;
    case End::Exception: {
        int n = std::snprintf(line, sizeof line, "the program ended in an exception: vector %u (%s)", r.vector,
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
        std::snprintf(line, sizeof line, "the program stopped at PC %06X with status %08X, neither done nor a fault",
                      r.endPC, r.status);
        break;
    case End::Halted:
        std::snprintf(line, sizeof line, "the processor halted after a double fault (PC %06X, status %08X)",
                      r.endPC, r.status);
        break;
    case End::CycleLimit:
        std::snprintf(line, sizeof line,
                      "the program did not finish within %s cycles (%s for start-up and %s a pass, the limit "
                      "--pass-cycles sets): %u of %s done, status %08X, PC %06X",
                      tools::grouped(cycleLimit(o.passes, o.passCycleLimit)).c_str(), tools::grouped(kStartCycleLimit).c_str(),
                      tools::grouped(o.passCycleLimit).c_str(), r.passesDone, passes(o.passes).c_str(), r.status,
                      r.endPC);
        break;
    }
    return line;
}

namespace {

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Says what went wrong with a run that did not finish all its passes,
// naming the run: the counted ones run fewer passes than the report's head
// says.
bool wentWrong(const Run& r, const RunOptions& o) {
    const std::string run = (o.mode == Mode::Timed ? "the timed run of " : "the counted run (not timed) of ") +
                            passes(o.passes);
    if (r.end != End::Finished)
        std::fprintf(stderr, "korvo-bench: %s: %s\n", run.c_str(), describe(r, o).c_str());
    else if (r.passesDone != o.passes)
        std::fprintf(stderr, "korvo-bench: %s: the program was done after %u of %s\n", run.c_str(), r.passesDone,
                     passes(o.passes).c_str());
    else
        return false;
    return true;
}

// The counts of all passes from counted runs of one pass and of two.
struct Counts {
    uint64_t instructions = 0, cycles = 0;         // all passes, from reset through the final STOP
    uint64_t passInstructions = 0, passCycles = 0; // a pass (two passes or more)
};

bool count(const Bench& b, Counts& c) {
    RunOptions o = b.run;
    o.mode = Mode::Counted;
    o.passes = 1;
    const Run one = run(b.image, o);
    if (wentWrong(one, o))
        return false;
    c.instructions = one.instructions;
    c.cycles = one.cycles;
    if (b.run.passes < 2)
        return true;
    o.passes = 2;
    const Run two = run(b.image, o);
    if (wentWrong(two, o))
        return false;
    c.passInstructions = two.instructions - one.instructions;
    c.passCycles = two.cycles - one.cycles;
    c.instructions += (b.run.passes - 1) * c.passInstructions;
    c.cycles += (b.run.passes - 1) * c.passCycles;
    return true;
}

} // namespace

int bench(const Bench& b) {
    std::string problem = checkImage(b.image);
    if (!problem.empty()) {
        std::fprintf(stderr, "korvo-bench: %s is not laid out as the workloads are: %s\n", b.name.c_str(),
                     problem.c_str());
        return 2;
    }
    const char* listsName = b.run.lists == Lists::Flat ? "flat" : "machine";
    std::printf("%s: %s on %s region lists\n", b.name.c_str(), passes(b.run.passes).c_str(), listsName);
    // A report that cannot reach its reader is known now: no run for nothing.
    if (!tools::standardOutputWritten("korvo-bench"))
        return kExitUnwritten;

    Counts counts;
    if (b.count && !count(b, counts))
        return 1;

    RunOptions o = b.run;
    o.mode = Mode::Timed;
    const Run timed = run(b.image, o);
    if (wentWrong(timed, o))
        return 1;
    const bool checksumWrong = b.expected && timed.checksum != *b.expected;
    if (!b.expected)
        std::printf("checksum %08X (not checked: --expect HEX checks it)\n", timed.checksum);
    else
        std::printf("checksum %08X (%s)\n", timed.checksum, checksumWrong ? "WRONG" : "expected");
    if (b.count) {
        std::printf("counted apart (%s, not timed): ", b.run.passes < 2 ? "a run of 1 pass" : "runs of 1 and 2 passes");
        if (counts.passInstructions)
            std::printf("%s instructions and %s cycles a pass, ", tools::grouped(counts.passInstructions).c_str(),
                        tools::grouped(counts.passCycles).c_str());
        std::printf("%s instructions and %s cycles in all\n", tools::grouped(counts.instructions).c_str(),
                    tools::grouped(counts.cycles).c_str());
    }
    std::printf("timed: the %s from reset to the final STOP in frame-long slices, nothing else: %.3f s\n",
                passes(b.run.passes).c_str(), timed.seconds);
    if (b.count)
        std::printf("%.1f million instructions/s, %.1f emulated MHz\n", counts.instructions / timed.seconds / 1e6,
                    counts.cycles / timed.seconds / 1e6);
    else
        std::printf("%.1f emulated MHz (the cycles of whole frames; instructions not counted)\n",
                    timed.cycles / timed.seconds / 1e6);
    std::printf("peak resident memory %.1f MB\n", peakResidentMegabytes());

    if (!tools::standardOutputWritten("korvo-bench"))
        return kExitUnwritten;

    // The final STOP idles out the rest of its slice, so the timed run ends
    // within one slice after the exact count.
    if (b.count && (timed.cycles < counts.cycles || timed.cycles >= counts.cycles + kFrameCycles)) {
        std::fprintf(stderr,
                     "korvo-bench: the timed run took %s cycles, which does not match the %s of the counted runs\n",
                     tools::grouped(timed.cycles).c_str(), tools::grouped(counts.cycles).c_str());
        return 1;
    }
    if (checksumWrong) {
        std::fprintf(stderr, "korvo-bench: checksum %08X, expected %08X\n", timed.checksum, *b.expected);
        return 1;
    }
    return 0;
}

} // namespace korvo::workload
