# The planted defects, one at a time, each aimed at the edge of an expected
# difference or of a rule the runner computes: the value right beside the
# one the core's rules give. The runner must report every one of them.
#   korvo_mutant(NAME FILE TU FIND REPLACE VECTORS WHAT)   (see mutation.cmake)

# ---- expected differences of ordinary tests ----

korvo_mutant(move-two-steps cpu/ops/move.cpp ""
    [=[        s.cyclesLeft -= destinationLead(Dst, Size);]=]
    [=[        s.cyclesLeft -= destinationLead(Dst, Size) - (usesCredit(Src) && eaIsIndexed(Dst) ? 4 : 0);]=]
    "MOVE.b MOVE.w MOVE.l" "a MOVE with two internal steps takes the 68000's time")

korvo_mutant(andi-long-count cpu/ops/immediate.cpp ""
    [=[(Op == ImmOp::And || Op == ImmOp::Cmp) ? 14 : 16]=]
    [=[Op == ImmOp::Cmp ? 14 : 16]=]
    "AND.l AND.l-immediate" "ANDI.L #data,Dn counts 16")

korvo_mutant(bit-register-count cpu/ops/bit_ops.cpp ""
    [=[(test ? 6 : 8)]=]
    [=[(test ? 6 : 10)]=]
    "BCHG BCLR BSET" "BCHG, BCLR and BSET Dn,Dn count 10")

korvo_mutant(btst-immediate-count cpu/ops/bit_ops.cpp ""
    [=[(test ? 4 : 8)) + eaTime<E, 1>();]=]
    [=[(test ? 4 : 8)) + eaTime<E, 1>() + (E == Ea::Imm ? 2 : 0);]=]
    "BTST" "BTST Dn,#data counts 10")

korvo_mutant(scc-true-count cpu/ops/scc.cpp ""
    [=[    s.cyclesLeft -= 2;
    return endRounded(s, 4);]=]
    [=[    s.cyclesLeft -= 2;
    return endRounded(s, 6);]=]
    "Scc" "Scc Dn that sets the byte records 6")

korvo_mutant(lea-index-count cpu/ops/address.cpp ""
    [=[    case Ea::Index: return 16;]=]
    [=[    case Ea::Index: return 12;]=]
    "LEA" "LEA d8(An,Xn),An counts 12")

korvo_mutant(clr-long-count cpu/ops/unary.cpp ""
    [=[return Op == UnaryOp::Clr ? 8 : 6;]=]
    [=[return 6;]=]
    "CLR.l" "CLR.L Dn counts 6")

korvo_mutant(movem-base cpu/ops/movem.cpp ""
    [=[    case Ea::Ind: case Ea::PreDec: return ToMemory ? 8 : 12;]=]
    [=[    case Ea::Ind: case Ea::PreDec: return ToMemory ? 12 : 12;]=]
    "MOVEM.w MOVEM.l" "MOVEM to (An) and -(An) records its base count plus 4")

korvo_mutant(chk-trap-count cpu/ops/chk.cpp ""
    [=[return endRounded(s, 40 + ea);]=]
    [=[return endRounded(s, 38 + ea);]=]
    "CHK" "a CHK that traps counts 38 plus the address time")

korvo_mutant(tas-count cpu/ops/tas.cpp ""
    [=[14 + eaTime<E, 1>()]=]
    [=[16 + eaTime<E, 1>()]=]
    "TAS" "TAS on memory counts 16 plus the address time")

korvo_mutant(trapv-count cpu/ops/control_system.cpp ""
    [=[return endRounded(s, 38);]=]
    [=[return endRounded(s, 34);]=]
    "TRAPV" "a TRAPV that traps counts 34")

korvo_mutant(long-two-steps cpu/ops/lines_b_to_d.h cpu/ops/alu_lines_b_to_d.cpp
    [=[4 * eaHasInternalStep(E) + (Size == 4 ? 4 : 0);]=]
    [=[4 * eaHasInternalStep(E) + (Size == 4 && !eaHasInternalStep(E) ? 4 : 0);]=]
    "ADD.l AND.l CMP.l" "a long into a data register from -(An) or an index takes the 68000's time")

korvo_mutant(adda-index-count cpu/ops/alu_lines_b_to_d.cpp ""
    [=[E == Ea::Imm || E == Ea::Index ? 2 : 0]=]
    [=[E == Ea::Imm ? 2 : 0]=]
    "ADDA.l" "ADDA.L d8(An,Xn),An counts 20")

korvo_mutant(multiply-count cpu/ops/multiply.cpp ""
    [=[    recordCountClearingCredit(0);]=]
    [=[    cpu.pairingCredit = 0;
    cpu.ioMarker = 0;]=]
    "MULU MULS" "MULU and MULS leave the count of the instruction before")

korvo_mutant(eor-count cpu/ops/alu_lines_b_to_d.cpp ""
    [=[        s.cyclesLeft -= accessCycles(Size);
    }
    cpu.ioMarker = 0;]=]
    [=[        s.cyclesLeft -= accessCycles(Size);
    }
    recordCount(0);]=]
    "EOR.w AND.w ADD.w" "EOR, AND and ADD into an operand record 0 as their count")

korvo_mutant(decimal-v cpu/ops/bcd.h cpu/ops/line8_9_extend.cpp
    [=[(carry ? kFlagC : 0), 0);]=]
    [=[(carry ? kFlagC : 0), (r >> 7) & 1);]=]
    "SBCD" "SBCD sets V on a negative result")

korvo_mutant(decimal-adjust cpu/ops/bcd.h cpu/ops/line8_9_extend.cpp
    [=[    setDecimalFlags(s, r, carry);
    return r;
}

// d + s + X.]=]
    [=[    if ((d & 0x0F) > 9 || (src & 0x0F) > 9)
        r ^= 1;
    setDecimalFlags(s, r, carry);
    return r;
}

// d + s + X.]=]
    "SBCD" "SBCD is wrong in bit 0 for bytes that are not packed decimal")

korvo_mutant(division-count cpu/ops/line8_9_divide.cpp ""
    [=[return endRounded(s, (Signed ? 150 : 133) + ea);]=]
    [=[return endRounded(s, (Signed ? 150 : 137) + ea);]=]
    "DIVU DIVS" "DIVU counts 4 more")

korvo_mutant(division-overflow-c cpu/ops/line8_9_divide.cpp ""
    [=[        s.flags = kFlagV;]=]
    [=[        s.flags = kFlagV | kFlagC;]=]
    "DIVU DIVS" "a division that overflows also sets C")

korvo_mutant(division-overflow-v cpu/ops/line8_9_divide.cpp ""
    [=[        s.flags = kFlagV;]=]
    [=[        s.flags = 0;]=]
    "DIVU DIVS" "a division that overflows clears V")

# ---- jumps, branches and returns to an odd address ----

korvo_mutant(jmp-odd cpu/ops/control_flow.cpp ""
    [=[    cpuJump(s, eaAddress<E, 4>(s, lowRegister(s)));]=]
    [=[    cpuJump(s, eaAddress<E, 4>(s, lowRegister(s)) & ~1u);]=]
    "JMP" "JMP to an odd address goes to the even one below")

korvo_mutant(jsr-odd cpu/ops/control_flow.cpp ""
    [=[    cpuWriteLongCapture(s, sp - 4, returnAddress);
    if (!cpu.accessFaulted)
        cpu.a[7] = sp - 4;]=]
    [=[    if (target & 1)
        return endRounded(s, jumpCycles<E>() + 8);
    cpuWriteLongCapture(s, sp - 4, returnAddress);
    if (!cpu.accessFaulted)
        cpu.a[7] = sp - 4;]=]
    "JSR" "JSR to an odd address pushes nothing")

korvo_mutant(rts-odd cpu/ops/control_flow.cpp ""
    [=[        cpu.a[7] = sp + 4;
        cpuJump(s, pc);]=]
    [=[        if (!(pc & 1))
            cpu.a[7] = sp + 4;
        cpuJump(s, pc);]=]
    "RTS" "RTS to an odd address leaves A7")

korvo_mutant(dbcc-odd cpu/ops/dbcc.cpp ""
    [=[    if (decrementLowWord(dataRegister(lowRegister(s)))) {]=]
    [=[    if ((s.hostPC[0] & 1) ? (dataRegister(lowRegister(s)) & 0xFFFF) == 0
                          : decrementLowWord(dataRegister(lowRegister(s)))) {]=]
    "DBcc" "DBcc to an odd address leaves its counter")

korvo_mutant(bcc-odd cpu/ops/branch.cpp ""
    [=[    cpuBranch(s, static_cast<int32_t>(shortDisplacement(s)));
    s.cyclesLeft += cpu.lastInstructionCycles & 3;]=]
    [=[    cpuBranch(s, static_cast<int32_t>(shortDisplacement(s) + (s.opcode & 1)));
    s.cyclesLeft += cpu.lastInstructionCycles & 3;]=]
    "Bcc" "a taken Bcc.S to an odd address goes to the even one above")

korvo_mutant(bsr-odd cpu/ops/branch.cpp ""
    [=[    cpuJump(s, target);
    pushLong(s, returnAddress);]=]
    [=[    cpuJump(s, target);
    pushLong(s, returnAddress + (target & 1));]=]
    "BSR" "BSR to an odd address pushes the return address plus 1")

# ---- the frame of an address error ----

korvo_mutant(frame-status cpu/exceptions.cpp ""
    [=[cpuWriteWord(s, sp - 14, (cpu.ir & 0xFFE0) | 5);]=]
    [=[cpuWriteWord(s, sp - 14, (cpu.ir & 0xFFE0) | 1);]=]
    "NEG.w ADD.w" "the frame's status word holds function code 1")

korvo_mutant(frame-pc cpu/exceptions.cpp ""
    [=[    cpu.runFlags |= kRunGroup0;
    const uint32_t pc = slicePC(s);]=]
    [=[    cpu.runFlags |= kRunGroup0;
    const uint32_t pc = slicePC(s) + 2;]=]
    "NEG.w OR.w" "the frame's PC is 2 past the first word not yet fetched")

korvo_mutant(frame-cycles cpu/exceptions.cpp ""
    [=[    s.cyclesLeft -= 56;
}

void cpuCheckBusError]=]
    [=[    s.cyclesLeft -= 52;
}

void cpuCheckBusError]=]
    "NOT.w" "an address error costs 52 cycles")

korvo_mutant(move-long-down-access cpu/exceptions.cpp ""
    [=[    cpu.faultAddress = cpu.accessAddress;]=]
    [=[    cpu.faultAddress = cpu.accessAddress + ((cpu.ir & 0xF1C0) == 0x2100 ? 2 : 0);]=]
    "MOVE.l" "MOVE.L to -(An) faults at An - 2")

korvo_mutant(move-word-down-ir cpu/exceptions.cpp ""
    [=[    cpuWriteWord(s, sp - 8, cpu.ir);]=]
    [=[    cpuWriteWord(s, sp - 8, (cpu.ir & 0xF1C0) == 0x3100 ? cpu.ir + 1 : cpu.ir);]=]
    "MOVE.w" "MOVE.W to -(An) stacks the opcode plus 1 as its instruction word")

korvo_mutant(move-long-frame-sr cpu/exceptions.cpp ""
    [=[    const uint32_t stackedSR = currentSR(s);
    const bool fromUser]=]
    [=[    const uint32_t stackedSR = currentSR(s) ^ ((cpu.ir >> 12) == 2 ? 0x08 : 0);
    const bool fromUser]=]
    "MOVE.l" "a MOVE.L's frame holds N inverted")

korvo_mutant(extend-long-access cpu/exceptions.cpp ""
    [=[    cpu.faultAddress = cpu.accessAddress;]=]
    [=[    cpu.faultAddress = cpu.accessAddress + ((cpu.ir & 0xB1F8) == 0x9188 ? 2 : 0);]=]
    "ADDX.l SUBX.l" "ADDX.L and SUBX.L -(Ay),-(Ax) fault 2 above the long")

korvo_mutant(movem-long-down-access cpu/exceptions.cpp ""
    [=[    cpu.faultAddress = cpu.accessAddress;]=]
    [=[    cpu.faultAddress = cpu.accessAddress + ((cpu.ir & 0xFFF8) == 0x48E0 ? 2 : 0);]=]
    "MOVEM.l" "MOVEM.L to -(An) faults at the long's low word")

# ---- what the instruction does after the fault ----

korvo_mutant(run-on-postincrement cpu/ea.h cpu/ops/alu_lines_b_to_d.cpp
    [=[        if (Size == 1 || !(address & 1))]=]
    [=[        if (true)]=]
    "ADD.w CMP.w AND.w" "CMP, AND and ADD (An)+ step An past an odd address")

korvo_mutant(move-postincrement cpu/ea.h cpu/ops/move.cpp
    [=[        if (Size == 1 || !(address & 1))]=]
    [=[        if (true)]=]
    "MOVE.w MOVE.l" "MOVE (An)+ steps An past an odd address")

korvo_mutant(run-on-datum cpu/core.h cpu/memory.cpp
    [=[inline uint32_t faultReadValue() { return (cpu.ir & 0xFFE0) | 5; }]=]
    [=[inline uint32_t faultReadValue() { return (cpu.ir & 0xFFE0) | 4; }]=]
    "ADD.w MULU" "a failed read hands back the status word less 1")

korvo_mutant(second-frame cpu/memory.cpp ""
    [=[void oddAccessWrite(Slice& s) { cpuGroup0Exception(s, 3, FaultAccess::Write); }]=]
    [=[void oddAccessWrite(Slice& s) {
    if (!cpu.accessFaulted)
        cpuGroup0Exception(s, 3, FaultAccess::Write);
}]=]
    "EOR.w ADD.w" "a write to an odd address after an address error takes no second one")

korvo_mutant(frame-guard cpu/memory.cpp ""
    [=[    if (cpu.runFlags & kRunGroup0)
        return false;]=]
    [=[    return false;]=]
    "MOVE.w MOVE.l MOVE.l-to-A7-indirect" "a store after an address error may land in its frame")

korvo_mutant(no-further-write cpu/ops/line4_7.h cpu/ops/unary.cpp
    [=[        const uint32_t value = readMemory<Size>(s, address);
        if (dataWorkStopped()) [[unlikely]]
            return;
        writeMemory<Size>(s, address, op(s, value));]=]
    [=[        const uint32_t value = readMemory<Size>(s, address);
        writeMemory<Size>(s, address, op(s, value));]=]
    "NEG.w NOT.w NEGX.w" "NEG, NOT and NEGX write their result after an address error")

korvo_mutant(no-further-step cpu/ops/line4_7.h cpu/ops/unary.cpp
    [=[        if (dataWorkStopped()) [[unlikely]]
            return;
        addressRegister(reg) = E == Ea::PostInc]=]
    [=[        addressRegister(reg) = E == Ea::PostInc]=]
    "TST.w TST.l" "TST steps (An)+ and -(An) after an address error")

korvo_mutant(end-at-once-step cpu/ops/line8_9.h cpu/ops/line8_9_alu.cpp
    [=[        if (accessFailed()) [[unlikely]]
            return false;
        stepAfterAccess<E, Size>(reg, address);]=]
    [=[        stepAfterAccess<E, Size>(reg, address);
        if (accessFailed()) [[unlikely]]
            return false;]=]
    "OR.w SUB.w" "OR and SUB (An)+ step An past an odd address")

korvo_mutant(end-at-once-count cpu/ops/line8_9_divide.cpp ""
    [=[    if (!readSource<E, 2>(s, lowRegister(s), divisor)) [[unlikely]]
        return endAtFault();]=]
    [=[    if (!readSource<E, 2>(s, lowRegister(s), divisor)) [[unlikely]]
        return endRounded(s, (Signed ? 150 : 133) + ea);]=]
    "DIVU DIVS" "a division that takes an address error charges and records its count")

# ---- writes ----

korvo_mutant(stray-write cpu/exceptions.cpp ""
    [=[    cpuWriteWord(s, sp - 6, stackedSR);
    if (group0Entries != entries)]=]
    [=[    cpuWriteWord(s, sp - 6, stackedSR);
    cpuWriteWord(s, sp - 8, 0);
    if (group0Entries != entries)]=]
    "TRAP CHK" "an exception writes a zero word below its frame")

# ---- the fast paths: a defect in the whole-instruction fast path alone,
# which only the run on plain RAM takes, one per family ----

korvo_mutant(fast-move cpu/ops/move.cpp ""
    [=[        storeOperand<Size>(p, value);]=]
    [=[        storeOperand<Size>(p, Size == 4 && Dst == Ea::PreDec ? value ^ 0x100 : value);]=]
    "MOVE.l MOVE.l-to-A7-predecrement" "MOVE.L to -(An) on its fast path stores one bit wrong" FAST_PATH)

korvo_mutant(fast-movea cpu/ops/move.cpp ""
    [=[        addressRegister(highRegister(t)) = Size == 2 ? signExtendWord(value) : value;]=]
    [=[        addressRegister(highRegister(t)) = Size == 2 ? value & 0xFFFF : value;]=]
    "MOVEA.w MOVEA.w-from-A7" "MOVEA.W on its fast path does not sign-extend the word" FAST_PATH)

korvo_mutant(fast-clr cpu/ops/unary.cpp ""
    [=[        t.flags = kFlagZ;
        return 0u;]=]
    [=[        t.flags = kFlagZ;
        return Size == 4 ? 0x10000u : 0u;]=]
    "CLR.l" "CLR.L on its fast path leaves bit 16 set" FAST_PATH)

korvo_mutant(fast-read-modify-write cpu/ops/alu_lines_b_to_d.cpp ""
    [=[    s.cyclesLeft -= chargeBeforeReadModifyWrite<E, Size>() + accessCycles(Size);]=]
    [=[    s.cyclesLeft -= chargeBeforeReadModifyWrite<E, Size>() + accessCycles(Size) + (E == Ea::PreDec ? 4 : 0);]=]
    "ADD.w AND.w EOR.w" "ADD, AND and EOR Dn,-(An) on their fast path take 4 cycles more" FAST_PATH)

korvo_mutant(fast-movem cpu/ops/movem.cpp ""
    [=[                listRegister(i) = Size == 4 ? hostLong(p) : signExtendWord(hostWord(p));]=]
    [=[                listRegister(i) = Size == 4 ? hostLong(p) : hostWord(p);]=]
    "MOVEM.w" "MOVEM.W to registers with all its words in RAM does not sign-extend them" FAST_PATH)

korvo_mutant(fast-unlk cpu/ops/control_flow.cpp ""
    [=[    cpu.a[7] = sp + 4;
    addressRegister(n) = value;]=]
    [=[    addressRegister(n) = value;
    cpu.a[7] = sp + 4;]=]
    "UNLINK" "UNLK A7 on its fast path leaves A7 above the frame instead of the long it read" FAST_PATH)

# A taken branch moves the PC in place when its target lies in the cached
# fetch bounds; the general run's fetch record holds only the instruction,
# so there it looks the target up.
set(korvo_branch_in_place [=[        onSliceCopy(s, [pc](Slice& t) { return callPreserving(&cpuRebasePC, t, pc); });
    }
}]=])
set(korvo_branch_in_place_back_short [=[        onSliceCopy(s, [pc](Slice& t) { return callPreserving(&cpuRebasePC, t, pc); });
    } else if (disp < 0) {
        s.hostPC -= 2;
    }
}]=])

korvo_mutant(fast-branch cpu/memory.h cpu/ops/branch.cpp
    "${korvo_branch_in_place}" "${korvo_branch_in_place_back_short}"
    "Bcc" "a branch back whose target lies in the cached fetch bounds lands 2 bytes early" FAST_PATH)

korvo_mutant(fast-dbcc cpu/memory.h cpu/ops/dbcc.cpp
    "${korvo_branch_in_place}" "${korvo_branch_in_place_back_short}"
    "DBcc" "a DBcc that loops back to a target in the cached fetch bounds lands 2 bytes early" FAST_PATH)

# ---- reads ----

korvo_mutant(clr-no-read cpu/ops/unary.cpp ""
    [=[        if (Size == 1 || !(address & 1))
            readMemory<Size>(s, address);]=]
    [=[]=]
    "CLR.b CLR.w" "CLR writes its operand without reading it first")

korvo_mutant(clr-read-twice cpu/ops/unary.cpp ""
    [=[        if (Size == 1 || !(address & 1))
            readMemory<Size>(s, address);]=]
    [=[        if (Size == 1 || !(address & 1)) {
            readMemory<Size>(s, address);
            readMemory<Size>(s, address);
        }]=]
    "CLR.b CLR.w" "CLR reads its operand twice")

korvo_mutant(movem-read-past cpu/ops/movem.cpp ""
    [=[        if constexpr (E == Ea::PostInc) {
            if (!dataWorkStopped()) [[likely]]
                addressRegister(reg) = address;
        }]=]
    [=[        if constexpr (!ToMemory) {
            if (!dataWorkStopped())
                readMemory<2>(s, address);
        }
        if constexpr (E == Ea::PostInc) {
            if (!dataWorkStopped()) [[likely]]
                addressRegister(reg) = address;
        }]=]
    "MOVEM.w MOVEM.l" "MOVEM to registers reads one word past the last, as the 68000 does")
