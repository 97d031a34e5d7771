// The opcode table: every 16-bit opcode word routed to one handler.
#pragma once
#include "cpu/context.h"

namespace korvo {

// The handler families of the table, by opcode rows.
enum class OpFamily : uint8_t {
    Illegal,          // no handler family serves the opcode
    IllegalOwn,       // 4AFB and ILLEGAL (4AFC), entries of their own
    ImmediateOp,      // ORI ANDI SUBI ADDI EORI CMPI #data,<ea>
    ImmediateSr,      // ORI ANDI EORI to CCR and SR
    BitOpRegister,    // BTST BCHG BCLR BSET Dn,<ea>
    Movep,
    BitOpImmediate,   // BTST BCHG BCLR BSET #n,<ea>
    MoveByte,
    MoveLong,         // MOVE.L, MOVEA.L
    MoveWord,         // MOVE.W, MOVEA.W
    Unary,            // NEGX CLR NEG NOT TST
    StatusRegister,   // MOVE from SR, to CCR, to SR
    Chk,
    Address,          // LEA, PEA
    Bcd,              // NBCD, SBCD, ABCD
    SwapExt,
    Movem,
    Tas,
    Control,          // TRAP LINK UNLK MOVE USP RESET NOP STOP RTE RTS TRAPV RTR JSR JMP
    Quick,            // ADDQ, SUBQ
    Scc,
    Dbcc,
    Branch,           // BRA, BSR, Bcc
    Moveq,
    MulDiv,           // DIVU DIVS MULU MULS
    Alu,              // OR SUB SUBA SUBX CMP CMPA CMPM EOR AND ADD ADDA ADDX
    Exg,
    ShiftRegister,
    ShiftMemory,
    LineA,
    LineF,
    Count
};

const char* opFamilyName(OpFamily family);

// The family that serves an opcode, as the routing rules give it.
OpFamily opcodeFamily(uint16_t opcode);

// A key shared by exactly the opcodes that one handler serves.
uint32_t opcodeHandlerKey(uint16_t opcode);

extern OpHandler opcodeTable[65536];

} // namespace korvo
