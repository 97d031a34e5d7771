// Jumps and subroutine linkage: JMP and JSR over the control addressing
// forms, RTS, RTR, LINK and UNLK. None of them touches the flags except RTR.
//
// A stack access that raises a bus or address error ends the instruction's
// data work there: the stack pointer and PC that the exception set stay, so
// its frame and handler are left intact. Nothing is loaded from a read that
// faulted.
#include "cpu/ea.h"
#include "cpu/fast_path.h"
#include "cpu/ops/control.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

// The MC68000's times: JMP, and JSR 8 more for its push.
template <Ea E>
constexpr int jumpCycles() {
    switch (E) {
    case Ea::Ind: return 8;
    case Ea::Disp: case Ea::AbsW: case Ea::PcDisp: return 10;
    case Ea::Index: case Ea::PcIndex: return 14;
    case Ea::AbsL: return 12;
    default: return 0;
    }
}

template <Ea E>
Cont jmp(Slice& s) {
    cpuJump(s, eaAddress<E, 4>(s, lowRegister(s)));
    return endRounded(s, jumpCycles<E>());
}

// The PC moves to the target before the push, so a push into the target's
// first words leaves them captured as they were: the subroutine starts with
// its opcode and first extension word from before the push.
template <Ea E>
Cont jsr(Slice& s) {
    const uint32_t target = eaAddress<E, 4>(s, lowRegister(s));
    const uint32_t returnAddress = slicePC(s);
    cpuJump(s, target);
    const uint32_t sp = cpu.a[7];
    cpuWriteLongCapture(s, sp - 4, returnAddress);
    if (!cpu.accessFaulted)
        cpu.a[7] = sp - 4;
    return endRounded(s, jumpCycles<E>() + 8);
}

// JSR on the fast path (cpu/fast_path.h): the target inside the cached
// fetch bounds, the push in its fast range and clear of the target's words.
template <Ea E>
Cont jsrFast(Slice& s) {
    Slice t = s;
    const uint32_t target = eaAddress<E, 4>(t, lowRegister(t));
    const uint32_t returnAddress = slicePC(t);
    const uint32_t sp = cpu.a[7] - 4;
    if (!fastJump(t, target) || !fastStore<4>(t, sp, returnAddress)) [[unlikely]]
        return Cont::cpuGeneralPath;
    cpu.accessAddress = sp;
    cpu.a[7] = sp;
    s = t;
    return endRounded(s, jumpCycles<E>() + 8);
}

Cont rts(Slice& s) {
    const uint32_t sp = cpu.a[7];
    const uint32_t pc = cpuReadLong(s, sp);
    if (!cpu.accessFaulted) {
        cpu.a[7] = sp + 4;
        cpuJump(s, pc);
    }
    return endRounded(s, 16);
}

Cont rtsFast(Slice& s) {
    const uint32_t sp = cpu.a[7];
    uint32_t pc;
    Slice t = s;
    if (!fastRead<4>(sp, pc) || !fastJump(t, pc)) [[unlikely]]
        return Cont::cpuGeneralPath;
    cpu.accessAddress = sp;
    cpu.a[7] = sp + 4;
    s = t;
    return endRounded(s, 16);
}

// Only the condition codes come back; T, S and the mask stay.
Cont rtr(Slice& s) {
    const uint32_t sp = cpu.a[7];
    const uint32_t ccr = cpuReadWord(s, sp);
    if (!cpu.accessFaulted) {
        cpu.a[7] = sp + 2;
        unpackCCR(s, ccr & 0xFF);
        const uint32_t pc = cpuReadLong(s, sp + 2);
        if (!cpu.accessFaulted) {
            cpu.a[7] = sp + 6;
            cpuJump(s, pc);
        }
    }
    return endRounded(s, 20);
}

// The push comes before the displacement fetch, so its capture lies on the
// displacement word and serves no later fetch; the displacement is read from
// memory and a push that overwrote it gives the new word.
Cont link(Slice& s) {
    const RegisterField n = lowRegister(s);
    const uint32_t value = addressRegister(n);
    const uint32_t sp = cpu.a[7];
    cpuWriteLongCapture(s, sp - 4, value);
    if (!cpu.accessFaulted) {
        cpu.a[7] = sp - 4;
        addressRegister(n) = sp - 4;
        cpu.a[7] += signExtendWord(fetchMemoryWord(s));
    }
    return endRounded(s, 16);
}

// On the fast path the push cannot have touched the displacement word,
// which lies in the capture.
Cont linkFast(Slice& s) {
    const RegisterField n = lowRegister(s);
    const uint32_t sp = cpu.a[7] - 4;
    if (!fastStore<4>(s, sp, addressRegister(n))) [[unlikely]]
        return Cont::cpuGeneralPath;
    cpu.accessAddress = sp;
    cpu.a[7] = sp;
    addressRegister(n) = sp;
    cpu.a[7] += signExtendWord(fetchMemoryWord(s));
    return endRounded(s, 16);
}

// The long is read through An before An becomes the stack pointer: with an
// odd An the address error then finds the stack it had, not an odd one on
// which its frame would fault again and halt the processor.
Cont unlk(Slice& s) {
    const RegisterField n = lowRegister(s);
    const uint32_t sp = addressRegister(n);
    const uint32_t value = cpuReadLong(s, sp);
    if (!cpu.accessFaulted) {
        cpu.a[7] = sp + 4;
        addressRegister(n) = value; // UNLK A7 loads A7 with the long
    }
    return endRounded(s, 12);
}

Cont unlkFast(Slice& s) {
    const RegisterField n = lowRegister(s);
    const uint32_t sp = addressRegister(n);
    uint32_t value;
    if (!fastRead<4>(sp, value)) [[unlikely]]
        return Cont::cpuGeneralPath;
    cpu.accessAddress = sp;
    cpu.a[7] = sp + 4;
    addressRegister(n) = value;
    return endRounded(s, 12);
}

template <Ea E, bool Call>
constexpr OpHandler jumpHandler() {
    if constexpr (Call)
        return threaded<&jsrFast<E>, &jsr<E>>();
    else
        return threaded<&jmp<E>>();
}

// JSR and JMP by the form of their operand; the opcode table sends only the
// control forms here.
template <bool Call>
OpHandler byControlForm(uint16_t op) {
    switch (eaForm(op & 0x3F)) {
    case Ea::Ind: return jumpHandler<Ea::Ind, Call>();
    case Ea::Disp: return jumpHandler<Ea::Disp, Call>();
    case Ea::Index: return jumpHandler<Ea::Index, Call>();
    case Ea::AbsW: return jumpHandler<Ea::AbsW, Call>();
    case Ea::AbsL: return jumpHandler<Ea::AbsL, Call>();
    case Ea::PcDisp: return jumpHandler<Ea::PcDisp, Call>();
    case Ea::PcIndex: return jumpHandler<Ea::PcIndex, Call>();
    default: return resolveIllegal(op);
    }
}

} // namespace

OpHandler resolveControlFlow(uint16_t op) {
    if (op >= 0x4E50 && op <= 0x4E57) return threaded<&linkFast, &link>();
    if (op >= 0x4E58 && op <= 0x4E5F) return threaded<&unlkFast, &unlk>();
    if (op == 0x4E75) return threaded<&rtsFast, &rts>();
    if (op == 0x4E77) return threaded<&rtr>();
    if (op >= 0x4E80 && op <= 0x4EBF) return byControlForm<true>(op);
    if (op >= 0x4EC0 && op <= 0x4EFF) return byControlForm<false>(op);
    return nullptr;
}

} // namespace korvo
