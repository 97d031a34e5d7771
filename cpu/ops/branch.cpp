// Opcode line 6: BRA, BSR and the fourteen Bcc, each with an 8-bit
// displacement in the opcode's low byte (one handler for all 255 values) or
// a 16-bit one in an extension word (displacement byte 00). The target is
// the address of the word after the opcode plus the displacement. A target
// outside the cached fetch bounds is looked up; an odd one raises no address
// error (as for JMP and RTS) and the guard bytes behind every fetch block
// keep its fetch in host memory. No branch changes a flag.
#include "cpu/ops/branch.h"
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

inline uint32_t shortDisplacement(const Slice& s) { return signExtendByte(s.opcode); }

// A taken Bcc.S gives back what the instruction before it was rounded up
// by: its count modulo 4. The credit is neither spent nor cleared.
Cont cpuBccTakenTail(Slice& s) {
    cpuBranch(s, static_cast<int32_t>(shortDisplacement(s)));
    s.cyclesLeft += cpu.lastInstructionCycles & 3;
    return endRounded(s, 10);
}

// BRA.S does not give anything back.
Cont braShort(Slice& s) {
    cpuBranch(s, static_cast<int32_t>(shortDisplacement(s)));
    return endRounded(s, 10);
}

template <unsigned Cond>
Cont bccShort(Slice& s) {
    if (conditionHolds<Cond>(s))
        return cpuBccTakenTail(s);
    return endRounded(s, 8);
}

// A Bcc.W that is not taken skips its displacement word without reading it.
template <unsigned Cond>
Cont bccWord(Slice& s) {
    if (conditionHolds<Cond>(s))
        return branchWordBody(s);
    s.hostPC += 2;
    return endRounded(s, 12);
}

// The PC moves to the target before the push, so the push's capture holds
// the subroutine's first two words.
Cont bsr(Slice& s, uint32_t target) {
    const uint32_t returnAddress = slicePC(s);
    cpuJump(s, target);
    pushLong(s, returnAddress);
    return endRounded(s, 18);
}

Cont bsrShort(Slice& s) { return bsr(s, slicePC(s) + shortDisplacement(s)); }

// BSR.W reads its displacement from the instruction stream, not from the
// capture.
Cont bsrWord(Slice& s) {
    const uint32_t base = slicePC(s);
    return bsr(s, base + signExtendWord(fetchMemoryWord(s)));
}

} // namespace

OpHandler resolveBranch(uint16_t op) {
    const unsigned cond = (op >> 8) & 0xF;
    const bool word = (op & 0xFF) == 0;
    if (cond == 0)
        return word ? threaded<&branchWordBody>() : threaded<&braShort>();
    if (cond == 1)
        return word ? threaded<&bsrWord>() : threaded<&bsrShort>();
    if (word)
        return pickCondition(cond, []<unsigned C>() { return threaded<&bccWord<C>>(); });
    return pickCondition(cond, []<unsigned C>() { return threaded<&bccShort<C>>(); });
}

} // namespace korvo
