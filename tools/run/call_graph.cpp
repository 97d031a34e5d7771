#include "tools/run/call_graph.h"

#include "debugger/disassembler.h"

namespace korvo::run {

namespace {

constexpr uint32_t kSupervisorBit = 0x2000;

bool isCall(uint16_t opcode) { return (opcode & 0xFFC0) == 0x4E80 || (opcode & 0xFF00) == 0x6100; } // JSR, BSR

// Branches, jumps, calls and returns: where the PC may go elsewhere than to
// the next instruction, and where frames the stack pointer has left behind
// are closed. (A longjmp sets the stack pointer, then jumps: the jump still
// belongs to the call that makes it.)
bool transfersControl(uint16_t opcode) {
    return (opcode & 0xF000) == 0x6000 ||                        // Bcc, BRA, BSR
           (opcode & 0xFF80) == 0x4E80 ||                        // JSR, JMP
           (opcode & 0xF0F8) == 0x50C8 ||                        // DBcc
           opcode == 0x4E73 || opcode == 0x4E75 || opcode == 0x4E77; // RTE, RTS, RTR
}

// Whether the supervisor stack went down by at least a short exception
// frame (6 bytes) from `before` to `after`.
bool stackedFrame(uint32_t before, uint32_t after) {
    const uint32_t drop = before - after;
    return drop >= 6 && drop < 0x80000000u;
}

} // namespace

CallGraph::CallGraph() : pages_(kPages), lengths_(1u << 16) {}

CallGraph::~CallGraph() = default;

void CallGraph::after(const InstructionStep& step, int64_t base) {
    const uint32_t pc = step.pc & 0xFFFFFF;
    const Cost cost{static_cast<uint64_t>(step.endTime - step.startTime), 1};
    at(pc) += cost;
    total_ += cost;
    lastEnd_ = base + step.endTime;
    lastPC_ = pc;
    expectedPC_ = step.nextPC;
    started_ = true;

    const bool supervisor = step.endSR & kSupervisorBit;
    const uint32_t sp = korvo::cpu.a[7];
    const uint32_t ssp = supervisor ? sp : korvo::cpu.ASP;
    if (!frames_.empty() && transfersControl(step.opcode))
        unwind(ssp, supervisor ? korvo::cpu.ASP : sp);
    // A call pushed its return address on the stack it runs on; an
    // exception stacked a frame on the supervisor's.
    if (isCall(step.opcode) && supervisor == bool(step.startSR & kSupervisorBit) && sp == spBefore_ - 4)
        call(pc, step.nextPC & 0xFFFFFF, sp, supervisor);
    else if (supervisor && stackedFrame(sspBefore_, ssp) && tookException(step))
        call(pc, step.nextPC & 0xFFFFFF, ssp, true);
    sspAfter_ = ssp;
}

// The instructions that lower the supervisor stack by 6 bytes or more
// themselves (MOVEM, LINK, LEA or SUBA on A7) go on to the next one; an
// exception goes to its handler, which only the instruction's length tells
// from the next one when it lies just behind it. A 68000 instruction's
// length follows from its operation word: each is decoded once.
bool CallGraph::tookException(const InstructionStep& step) {
    const uint32_t next = step.nextPC - step.pc;
    if (next < 2 || next > 2 * kMaxInstructionWords)
        return true;
    uint8_t& length = lengths_[step.opcode];
    if (length == 0) [[unlikely]] {
        uint8_t bytes[2 * kMaxInstructionWords];
        for (unsigned i = 0; i < kMaxInstructionWords; ++i) {
            const uint16_t w = instructionWord(step, i);
            bytes[2 * i] = static_cast<uint8_t>(w >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(w);
        }
        length = disassemble(bytes, sizeof bytes, step.pc & 0xFFFFFF).length;
    }
    return length != next;
}

// Time passed since the last instruction ended (an exception's entry, time
// stopped), or the PC went elsewhere: an exception taken between the two
// when it stacked a frame.
void CallGraph::between(uint32_t pc, uint32_t startSR, int64_t start) {
    if (start > lastEnd_)
        passed(static_cast<uint64_t>(start - lastEnd_));
    lastEnd_ = start;
    if (!started_ || pc == expectedPC_)
        return;
    const bool supervisor = startSR & kSupervisorBit;
    const uint32_t ssp = supervisor ? korvo::cpu.a[7] : korvo::cpu.ASP;
    if (supervisor && stackedFrame(sspAfter_, ssp))
        call(lastPC_, pc & 0xFFFFFF, ssp, true);
    expectedPC_ = pc;
    sspAfter_ = ssp;
}

uint32_t CallGraph::edge(uint32_t from, uint32_t to) {
    const auto [it, added] = edgeIndex_.try_emplace(uint64_t{from} << 32 | to, static_cast<uint32_t>(edges_.size()));
    if (added)
        edges_.push_back({from, to, 0, {}});
    return it->second;
}

void CallGraph::call(uint32_t from, uint32_t to, uint32_t sp, bool supervisor) {
    const uint32_t e = edge(from, to);
    ++edges_[e].count;
    if (frames_.size() < kMaxDepth)
        frames_.push_back({e, sp, supervisor, total_});
}

void CallGraph::close(const Frame& f) {
    Cost& c = edges_[f.edge].inclusive;
    c.cycles += total_.cycles - f.atStart.cycles;
    c.instructions += total_.instructions - f.atStart.instructions;
}

// A frame ends once its stack pointer is above what the call pushed.
void CallGraph::unwind(uint32_t ssp, uint32_t usp) {
    while (!frames_.empty()) {
        const Frame& f = frames_.back();
        if (f.sp >= (f.supervisor ? ssp : usp))
            return;
        close(f);
        frames_.pop_back();
    }
}

// Cycles that no instruction took, called from the last one that ran.
void CallGraph::passed(uint64_t cycles) {
    between_.cycles += cycles;
    total_.cycles += cycles;
    if (started_) {
        CallEdge& e = edges_[edge(lastPC_, kBetweenInstructions)];
        ++e.count;
        e.inclusive.cycles += cycles;
    }
}

void CallGraph::finish(uint64_t totalCycles) {
    if (totalCycles > total_.cycles)
        passed(totalCycles - total_.cycles);
    while (!frames_.empty()) {
        close(frames_.back());
        frames_.pop_back();
    }
}

} // namespace korvo::run
