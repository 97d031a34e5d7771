// The instruction trace: one line per instruction, written as it runs.
//
//          cycle  pc     symbol+offset       words                     instruction                  cyc  changes
//           1240  001016 main+$6             2f00                      move.l d0,-(a7)                12  a7=0007fff8
//           1244    write.w $07fff8 $0000
//
// The cycle is the emulated cycle count at the instruction's start, the
// cycles its own count on the ST's 4-cycle grid (a bus access takes 4),
// the changes every register it left different (D0-D7, A0-A7 as the active
// stack pointer, the other stack pointer as usp or ssp, SR). Cycles that
// pass between instructions (an exception's entry taken at a boundary,
// time stopped) get a line of their own beginning with "--". With bus
// accesses, each follows its instruction's line with its own cycle time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "cpu/observe.h"
#include "tools/run/symbols.h"

namespace korvo::run {

class TraceWriter {
public:
    TraceWriter(std::FILE* out, const SymbolTable& symbols, bool bus);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Cycle times are the core's plus `base` (the run's count at cycle
    // time 0 of the slice).
    void before(const InstructionStep& step, int64_t base);
    void after(const InstructionStep& step, int64_t base);
    void access(const BusAccess& access, int64_t base);
    // The run ended at `endTime` (run cycles) with the PC at `pc`: what
    // happened after the last instruction.
    void finish(int64_t endTime, uint32_t pc);
    // Writes out what is buffered; false when writing failed (once failed,
    // the trace writes nothing more).
    bool flush();
    // Whether it writes the bus accesses.
    bool bus() const { return bus_; }

private:
    struct Decoded;
    void gapLine(int64_t start, uint32_t pc);
    void writeBusLines();
    void reserve(size_t bytes);
    const Decoded& decode(const InstructionStep& step);
    [[gnu::noinline]] void decodeInto(Decoded& d, const InstructionStep& step);

    struct Stamps {
        static constexpr uint64_t kNoStart = ~uint64_t(0) - 1000;
        char field[16];
        uint64_t start = kNoStart; // the first cycle of the thousand in field
        char* write(char* p, int64_t cycles);
    };

    std::FILE* out_;
    Stamps stamps_, busStamps_;
    const SymbolTable& symbols_;
    bool bus_;
    bool failed_ = false;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    std::vector<Decoded> cache_;
    const Decoded* current_ = nullptr;
    uint32_t before_[18]; // D0-D7, A0-A7, the other stack pointer, SR
    std::vector<char> busLines_; // the lines of the accesses since the last line
    size_t busUsed_ = 0;
    // Where the last instruction left off, to see what happened between.
    bool started_ = false;
    uint32_t expectedPC_ = 0;
    int64_t lastEnd_ = 0;
    bool lastStopped_ = false;
};

} // namespace korvo::run
