// The programs of korvo-bench: freestanding 68000 programs that check
// themselves (a checksum at the end of every pass), run from reset to their
// final STOP on flat region lists or on the machine's own lists. The CPU
// workload of ../shared/bench/ is the first; the office workload, built from
// tools/bench/office/ with the cross compiler, is the second; any image laid
// out the same way runs too.
//
// The image is loaded at address 0. Its vectors 0 and 1 hold the reset SSP
// and PC, every other vector points at a stub that records the vector, and a
// result block at 0x400 holds the checksum, the passes done, the passes to
// run, the status and the vector of a fault.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvo::workload {

constexpr uint32_t kChecksumAddress = 0x400;
constexpr uint32_t kPassesDoneAddress = 0x404;
constexpr uint32_t kPassesToRunAddress = 0x408;
constexpr uint32_t kStatusAddress = 0x40C;
constexpr uint32_t kVectorAddress = 0x410;
constexpr uint32_t kCodeAddress = 0x1000;
// The programs run in the first 512 KB; their stack starts at the top.
constexpr uint32_t kWorkloadBytes = 512u << 10;

constexpr uint32_t kStatusDone = 0x600DC0DE;
constexpr uint32_t kStatusFault = 0xBAD0BAD0;
// Every pass of the CPU workload ends with this checksum.
constexpr uint32_t kExpectedChecksum = 0x7ADAF0CB;
// And every pass of the office workload with this one: what office_pass
// gives on any host (the tests compare it with the host's own run).
constexpr uint32_t kOfficeChecksum = 0xC57D610F;

// Where the CPU workload comes from: ../shared/bench/bench.bin beside the
// repository.
std::string workloadPath();

// The office workload's image, built with the project.
std::vector<uint8_t> officeImage();

// Flat: one RAM record in every list. Machine: the machine's lists over its
// memory block (1 MB of RAM, the screen window at the top of RAM as the
// operating system places it, the ROM, cartridge and I/O records).
enum class Lists { Flat, Machine };

// Reads an image file. Returns an empty string, or why it cannot be used.
std::string loadImage(const std::string& path, std::vector<uint8_t>& image);

// Returns an empty string for an image laid out as the workloads are, or why
// it is not.
std::string checkImage(const std::vector<uint8_t>& image);

// A run that takes longer than this has gone astray: a bound on the cycles of
// start-up, and by default on those of a pass (the CPU workload takes about
// 22 million cycles a pass, the office workload about 13 million).
constexpr uint64_t kStartCycleLimit = 2000000;
constexpr uint64_t kDefaultPassCycleLimit = 32000000;
uint64_t cycleLimit(uint32_t passes, uint64_t passCycleLimit = kDefaultPassCycleLimit);

// How a run goes: one instruction a slice (the exact cycle count from the
// odometer, and the instructions counted by the slices: slow); in frame-long
// slices with the core's instruction observer counting every instruction
// and timing the final STOP (the same counts at nearly full speed); or in
// frame-long slices and nothing else, the run korvo-bench times.
enum class Mode { Stepped, Counted, Timed };

struct RunOptions {
    uint32_t passes = 1;
    Lists lists = Lists::Flat;
    Mode mode = Mode::Timed;
    uint64_t passCycleLimit = kDefaultPassCycleLimit;
};

enum class End {
    Finished,   // stopped with the status "done"
    Exception,  // stopped in a fault stub
    Stopped,    // stopped with any other status
    Halted,     // a double fault halted the processor
    CycleLimit, // still running at the cycle limit
};

struct Run {
    End end = End::CycleLimit;
    uint32_t status = 0;
    uint32_t checksum = 0;
    uint32_t passesDone = 0;
    // Stepped and counted runs: exact, through the final STOP. Timed runs:
    // whole slices (the final STOP idles out the rest of its slice).
    uint64_t cycles = 0;
    // Stepped and counted runs: the instructions executed, through the final
    // STOP.
    uint64_t instructions = 0;
    // Stepped runs of two passes or more: instructions and cycles between
    // the ends of the last two passes.
    uint64_t passInstructions = 0;
    uint64_t passCycles = 0;
    // End::Exception: the vector, and the PC and access address of the
    // stacked frame (the address for bus and address errors only). For an
    // illegal instruction or a line A or F opcode, the opcode at that PC.
    uint32_t vector = 0;
    uint32_t pc = 0;
    uint32_t accessAddress = 0;
    uint16_t opcode = 0;
    bool frameRead = false; // false when the stack pointer left RAM
    // The processor's PC when the run ended.
    uint32_t endPC = 0;
    // Host seconds from reset to the end of the run: the emulation alone.
    double seconds = 0;
};

// Runs the image from reset for the given number of passes (at least 1).
// Every run starts from the processor state of program start.
Run run(const std::vector<uint8_t>& image, const RunOptions& options);

// One line saying how a run that did not finish ended.
std::string describe(const Run& run, const RunOptions& options);

// What korvo-bench runs and how.
struct Bench {
    std::string name;                // "workload", "office", or the image's path
    std::vector<uint8_t> image;
    std::optional<uint32_t> expected; // the checksum every pass must end with; none: not checked
    RunOptions run;                  // passes, lists and the cycle limit; the mode is ignored
    bool count = true;               // count instructions and exact cycles in runs apart
};

// korvo-bench's run: checks the image; unless told not to, counts the
// instructions and exact cycles of one pass and of two in counted runs
// apart (every pass runs the same instructions, so they give the counts of
// any number); times a run of all passes in frame-long slices, and nothing
// but that run; prints the checksum, the counts, the figures per host second
// and the peak resident memory. Returns the process's exit status: 0, 1 when
// a run went wrong or the checksum is not the expected one, 2 for a bad
// image, kExitUnwritten when the report could not be written.
int bench(const Bench& b);

// korvo-bench's exit status when its report (or its help) did not reach
// standard output (a full disk), said in a line on standard error.
constexpr int kExitUnwritten = 3;

} // namespace korvo::workload
