// The run as a call graph (--callgrind-out): the cycles and instructions of
// every instruction address, and the calls between them with their counts
// and inclusive costs, as the callgrind format holds them
// (tools/run/callgrind_file.h writes it).
//
// A call is a JSR or BSR that pushed its return address, or the entry of an
// exception, taken by an instruction (TRAP, a division by zero, an address
// error) or between two (an interrupt): each opens a frame, which holds
// until a branch, jump or return finds the stack it was pushed on above the
// return address or the exception's frame (an RTS, an RTE, or a longjmp
// that set the stack pointer back past several at once). A return that
// matches no call (a PEA and an RTS used as a jump) closes nothing. Frames
// still open when the run ends (main, when the program ends inside it) get
// what passed up to the end.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cpu/context.h"
#include "cpu/observe.h"

namespace korvo::run {

struct Cost {
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    Cost& operator+=(const Cost& c) {
        cycles += c.cycles;
        instructions += c.instructions;
        return *this;
    }
};

// Where a call goes from and to, with what it cost.
struct CallEdge {
    uint32_t from;  // the calling instruction, or the last one before an exception taken between two
    uint32_t to;    // the first instruction of the callee, or kBetweenInstructions
    uint64_t count; // calls made (counted when made, so a call still open counts)
    Cost inclusive; // of the calls that were made: what passed from their start to their end
};

// The callee of the cycles that pass between instructions (an exception's
// entry, time stopped): no address of the 68000's.
constexpr uint32_t kBetweenInstructions = 0xFFFFFFFF;

class CallGraph {
public:
    CallGraph();
    ~CallGraph();
    CallGraph(const CallGraph&) = delete;
    CallGraph& operator=(const CallGraph&) = delete;

    // The instruction observer's hooks (cpu/observe.h); cycle times are the
    // core's plus `base` (the run's count at cycle time 0 of the slice).
    void before(const InstructionStep& step, int64_t base) {
        const int64_t start = base + step.startTime;
        if (start != lastEnd_ || step.pc != expectedPC_) [[unlikely]]
            between(step.pc, step.startSR, start);
        spBefore_ = korvo::cpu.a[7];
        sspBefore_ = (step.startSR & 0x2000) ? spBefore_ : korvo::cpu.ASP;
    }
    void after(const InstructionStep& step, int64_t base);

    // The run ended at `totalCycles` (run cycles): the time after the last
    // instruction, and the calls still open, closed there.
    void finish(uint64_t totalCycles);

    // What was counted. The self cost of each instruction address (24-bit),
    // in address order; of the time between instructions; the calls.
    template <typename F> void forEachAddress(F&& f) const {
        for (uint32_t p = 0; p < kPages; ++p)
            if (const Page* page = pages_[p].get())
                for (uint32_t i = 0; i < kPageBytes; ++i)
                    if (page->cost[i].instructions)
                        f(p * kPageBytes + i, page->cost[i]);
    }
    const Cost& betweenInstructions() const { return between_; }
    const std::vector<CallEdge>& edges() const { return edges_; }
    // The sum of all self costs: the run's cycles and instructions once
    // finished.
    const Cost& total() const { return total_; }

private:
    static constexpr uint32_t kPageBytes = 2048;
    static constexpr uint32_t kPages = (1u << 24) / kPageBytes;
    // A frame deeper than this (a runaway recursion) is counted as a call
    // but not followed.
    static constexpr size_t kMaxDepth = 1u << 20;

    struct Page {
        Cost cost[kPageBytes];
    };
    struct Frame {
        uint32_t edge;
        uint32_t sp;     // the lowest address of what the call pushed
        bool supervisor; // on the supervisor stack (else the user stack)
        Cost atStart;    // total_ when it began
    };
    Cost& at(uint32_t address) {
        std::unique_ptr<Page>& page = pages_[address / kPageBytes];
        if (!page) [[unlikely]]
            page = std::make_unique<Page>();
        return page->cost[address % kPageBytes];
    }
    void between(uint32_t pc, uint32_t startSR, int64_t start);
    void passed(uint64_t cycles);
    uint32_t edge(uint32_t from, uint32_t to);
    void call(uint32_t from, uint32_t to, uint32_t sp, bool supervisor);
    void close(const Frame& frame);
    void unwind(uint32_t ssp, uint32_t usp);
    bool tookException(const InstructionStep& step);

    std::vector<std::unique_ptr<Page>> pages_;
    Cost between_;
    Cost total_;
    std::vector<CallEdge> edges_;
    std::unordered_map<uint64_t, uint32_t> edgeIndex_; // from << 32 | to
    std::vector<Frame> frames_;
    std::vector<uint8_t> lengths_; // of instructions by operation word, in bytes; 0: not decoded yet

    // Where the last instruction left off.
    int64_t lastEnd_ = 0;
    uint32_t expectedPC_ = 0;
    uint32_t lastPC_ = 0;
    bool started_ = false;
    uint32_t sspAfter_ = 0; // the supervisor stack pointer after it
    // The stack pointers before the running instruction.
    uint32_t sspBefore_ = 0;
    uint32_t spBefore_ = 0;
};

} // namespace korvo::run
