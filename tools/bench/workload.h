// The CPU workload of korvo-bench: a freestanding 68000 program that checks
// itself (a checksum at the end of every pass), run from reset to its final
// STOP on flat region lists or on the machine's own lists.
//
// The image is loaded at address 0. Its vectors 0 and 1 hold the reset SSP
// and PC, every other vector points at a stub that records the vector, and a
// result block at 0x400 holds the checksum, the passes done, the passes to
// run, the status and the vector of a fault.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::workload {

constexpr uint32_t kChecksumAddress = 0x400;
constexpr uint32_t kPassesDoneAddress = 0x404;
constexpr uint32_t kPassesToRunAddress = 0x408;
constexpr uint32_t kStatusAddress = 0x40C;
constexpr uint32_t kVectorAddress = 0x410;
constexpr uint32_t kCodeAddress = 0x1000;
// The workload runs in the first 512 KB; its stack starts at the top.
constexpr uint32_t kWorkloadBytes = 512u << 10;

constexpr uint32_t kStatusDone = 0x600DC0DE;
constexpr uint32_t kStatusFault = 0xBAD0BAD0;
// Every pass of the workload ends with this checksum.
constexpr uint32_t kExpectedChecksum = 0x7ADAF0CB;

// Flat: one RAM record in every list. Machine: the machine's lists over its
// memory block (1 MB of RAM, the screen window at the top of RAM as the
// operating system places it, the ROM, cartridge and I/O records).
enum class Lists { Flat, Machine };

// Reads an image file. Returns an empty string, or why it cannot be used.
std::string loadImage(const std::string& path, std::vector<uint8_t>& image);

// Returns an empty string for an image shaped like the workload, or why it
// is not one.
std::string checkImage(const std::vector<uint8_t>& image);

// A pass takes about 21 million cycles; a run that takes half as long again
// has gone astray.
uint64_t cycleLimit(uint32_t passes);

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
    // Stepped runs: exact, through the final STOP. Slice runs: whole slices
    // (the final STOP idles out the rest of its slice).
    uint64_t cycles = 0;
    // Stepped runs only: instructions executed, through the final STOP.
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
    // Host seconds spent in the run loop.
    double seconds = 0;
};

// Runs the image from reset for the given number of passes (at least 1).
// sliceCycles 0 runs one instruction a slice, which counts instructions and
// gives the exact cycle count; otherwise slices of that many cycles, the
// fast way. Every run starts from the processor state of program start.
Run run(const std::vector<uint8_t>& image, uint32_t passes, Lists lists, int32_t sliceCycles);

// One line saying how a run that did not finish ended.
std::string describe(const Run& run, uint32_t passes);

// korvo-bench's run: checks the image, counts its instructions and exact
// cycles in a stepped run of up to two passes (extrapolated to all passes),
// times a run of all passes in frame-long slices, and prints the checksum,
// the figures per host second and the peak resident memory. Returns the
// process's exit status: 0, 1 when the run went wrong, 2 for a bad image.
int bench(const std::string& path, uint32_t passes, Lists lists);

} // namespace korvo::workload
