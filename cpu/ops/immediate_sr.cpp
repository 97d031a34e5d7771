// ORI, ANDI and EORI to CCR and to SR. Their immediate word is read straight
// from memory, not through the capture. The SR forms are privileged, keep
// the pairing credit and end at the SR-write tail, so a new mask or trace bit
// acts before the next instruction.
#include "cpu/ea.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

enum class LogicOp : uint8_t { Or, And, Eor };

template <LogicOp Op>
constexpr uint32_t combine(uint32_t a, uint32_t b) {
    if constexpr (Op == LogicOp::Or)
        return a | b;
    else if constexpr (Op == LogicOp::And)
        return a & b;
    else
        return a ^ b;
}

constexpr int kCount = 20;

template <LogicOp Op>
Cont toCcr(Slice& s) {
    const uint32_t imm = fetchMemoryWord(s) & 0xFF;
    unpackCCR(s, combine<Op>(packCCR(s), imm) & 0x1F);
    return endRounded(s, kCount);
}

template <LogicOp Op>
Cont toSr(Slice& s) {
    if (!(cpu.sr & 0x2000))
        return cpuPrivilegeViolation(s);
    const uint32_t imm = fetchMemoryWord(s);
    // Stack pointers and region lists follow S; the fetch region stays.
    cpuWriteSR(s, combine<Op>(currentSR(s), imm));
    chargeRounded(s, kCount);
    recordCount(kCount);
    return Cont::cpuSrWriteTail;
}

} // namespace

OpHandler resolveImmediateSr(uint16_t op) {
    switch (op) {
    case 0x003C: return &toCcr<LogicOp::Or>;
    case 0x023C: return &toCcr<LogicOp::And>;
    case 0x0A3C: return &toCcr<LogicOp::Eor>;
    case 0x007C: return &toSr<LogicOp::Or>;
    case 0x027C: return &toSr<LogicOp::And>;
    case 0x0A7C: return &toSr<LogicOp::Eor>;
    default: return resolveIllegal(op);
    }
}

} // namespace korvo
