// The routing of all 65,536 opcodes: families, opcodes served and handler
// counts per row, and the edge opcodes of the encoding rules.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include "cpu/cpu.h"
#include "cpu/opcode_table.h"

using namespace korvo;

namespace {

struct RowCount {
    OpFamily family;
    unsigned opcodes;
    unsigned handlers;
};

TEST(OpcodeRouting, EveryFamilyServesItsOpcodesWithItsHandlerCount) {
    // Families that two rows share (MOVE.B in two ranges, BCD, multiply and
    // divide in two lines, ALU in five) are summed.
    const RowCount rows[] = {
        {OpFamily::ImmediateOp, 900, 144},
        {OpFamily::ImmediateSr, 6, 6},
        {OpFamily::BitOpRegister, 1624, 280},
        {OpFamily::Movep, 256, 32},
        {OpFamily::BitOpImmediate, 203, 35},
        {OpFamily::MoveByte, 2318 + 732, 456 + 144},
        {OpFamily::MoveLong, 3538, 696},
        {OpFamily::MoveWord, 3538, 696},
        {OpFamily::Unary, 750, 120},
        {OpFamily::StatusRegister, 156, 30},
        {OpFamily::Chk, 424, 88},
        {OpFamily::Address, 252, 63},
        {OpFamily::Bcd, 50 + 128 + 128, 8 + 16 + 16},
        {OpFamily::SwapExt, 24, 3},
        {OpFamily::Movem, 140, 28},
        {OpFamily::Tas, 50, 8},
        {OpFamily::IllegalOwn, 2, 2},
        {OpFamily::Control, 111, 26},
        {OpFamily::Quick, 2656, 416},
        {OpFamily::Scc, 800, 128},
        {OpFamily::Dbcc, 128, 16},
        {OpFamily::Branch, 4096, 32},
        {OpFamily::Moveq, 2048, 8},
        {OpFamily::MulDiv, 848 + 848, 176 + 176},
        {OpFamily::Alu, 2280 + 3768 + 3768 + 2280 + 3768, 432 + 688 + 688 + 432 + 688},
        {OpFamily::Exg, 192, 24},
        {OpFamily::ShiftRegister, 3072, 384},
        {OpFamily::ShiftMemory, 336, 56},
        {OpFamily::LineA, 4096, 1},
        {OpFamily::LineF, 4096, 1},
        {OpFamily::Illegal, 11126, 1},
    };
    std::map<OpFamily, unsigned> opcodes;
    std::map<OpFamily, std::set<uint32_t>> keys;
    std::set<uint32_t> allKeys;
    for (uint32_t op = 0; op < 65536; ++op) {
        const OpFamily f = opcodeFamily(static_cast<uint16_t>(op));
        ++opcodes[f];
        keys[f].insert(opcodeHandlerKey(static_cast<uint16_t>(op)));
        allKeys.insert(opcodeHandlerKey(static_cast<uint16_t>(op)));
    }
    unsigned total = 0;
    for (const RowCount& row : rows) {
        SCOPED_TRACE(opFamilyName(row.family));
        EXPECT_EQ(opcodes[row.family], row.opcodes);
        EXPECT_EQ(keys[row.family].size(), row.handlers);
        total += row.opcodes;
    }
    EXPECT_EQ(total, 65536u);
    EXPECT_EQ(allKeys.size(), 7244u);
}

TEST(OpcodeRouting, EdgeOpcodesReachTheRightFamily) {
    const struct {
        uint16_t op;
        OpFamily family;
    } cases[] = {
        {0x4E74, OpFamily::Illegal},       // RTD
        {0x0E00, OpFamily::Illegal},       // MOVES
        {0x42C0, OpFamily::Illegal},       // MOVE from CCR
        {0x4848, OpFamily::Illegal},       // BKPT
        {0x4E7A, OpFamily::Illegal},       // MOVEC
        {0x4C00, OpFamily::Illegal},       // long multiply
        {0xE8C0, OpFamily::Illegal},       // bit field
        {0xEFF9, OpFamily::Illegal},       // bit field, abs.L
        {0xEAC0, OpFamily::Illegal},       // bit field
        {0xE0D0, OpFamily::ShiftMemory},   // ASR.W (A0)
        {0xE7F9, OpFamily::ShiftMemory},   // ROL.W abs.L
        {0xE0C8, OpFamily::Illegal},       // memory shift of An
        {0xE1FA, OpFamily::Illegal},       // memory shift of d16(PC)
        {0xE3FC, OpFamily::Illegal},       // memory shift of #imm
        {0xE0C0, OpFamily::Illegal},       // memory shift of Dn
        {0xEEB8, OpFamily::ShiftRegister}, // ROR.L D7,D0
        {0x1008, OpFamily::MoveByte},      // MOVE.B A0,D0
        {0x1C08, OpFamily::MoveByte},      // MOVE.B A0,(A6)+ in the 1C00 range... destination D6
        {0x1E48, OpFamily::Illegal},       // MOVEA.B
        {0x1FC0, OpFamily::Illegal},       // destination mode 7 with register 7
        {0x13FC, OpFamily::MoveByte},      // MOVE.B #imm,abs.L
        {0x15C0, OpFamily::Illegal},       // destination mode 7, register 2
        {0x103D, OpFamily::Illegal},       // source mode 7, register 5
        {0xD008, OpFamily::Illegal},       // ADD.B A0,D0
        {0x083C, OpFamily::BitOpImmediate},// BTST #n,#data
        {0x087C, OpFamily::Illegal},       // BCHG #n,#data
        {0x013C, OpFamily::BitOpRegister}, // BTST D0,#data
        {0x003C, OpFamily::ImmediateSr},
        {0x00BC, OpFamily::Illegal},
        {0x4AFC, OpFamily::IllegalOwn},
        {0x4AFB, OpFamily::IllegalOwn},
        {0x4AFA, OpFamily::Illegal},
        {0x6000, OpFamily::Branch},
        {0x61FF, OpFamily::Branch},
        {0x7100, OpFamily::Illegal},
        {0xC188, OpFamily::Exg},
        {0xC180, OpFamily::Illegal},
        {0x8140, OpFamily::Illegal},       // PACK
        {0xB108, OpFamily::Alu},           // CMPM.B
        {0x0000, OpFamily::ImmediateOp},
        {0xFFFF, OpFamily::LineF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opcodeFamily(c.op), c.family) << std::hex << c.op;
    // Word and byte displacements have handlers of their own; bytes share one.
    EXPECT_NE(opcodeHandlerKey(0x6000), opcodeHandlerKey(0x6001));
    EXPECT_EQ(opcodeHandlerKey(0x6001), opcodeHandlerKey(0x60FF));
}

// Within lines 4 to 7 every handler key has a handler of its own, and the
// illegal opcodes all reach the illegal-instruction handler.
TEST(OpcodeRouting, LinesFourToSevenHaveOneHandlerPerKey) {
    cpuBuildOpcodeTable();
    const OpHandler illegal = opcodeTable[0x4E74];
    const struct {
        unsigned line;
        size_t handlers; // line 4: its families, the control family, 4AFB and 4AFC
        unsigned illegal;
    } lines[] = {{4, 348 + 26 + 2, 2137}, {5, 560, 512}, {6, 32, 0}, {7, 8, 2048}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.line);
        std::map<uint32_t, OpHandler> byKey;
        std::set<OpHandler> handlers;
        unsigned illegalCount = 0;
        for (uint32_t op = line.line << 12; op < (line.line + 1) << 12; ++op) {
            const OpHandler h = opcodeTable[op];
            if (opcodeFamily(static_cast<uint16_t>(op)) == OpFamily::Illegal) {
                EXPECT_EQ(h, illegal) << std::hex << op;
                ++illegalCount;
                continue;
            }
            EXPECT_NE(h, illegal) << std::hex << op;
            const auto [it, fresh] = byKey.emplace(opcodeHandlerKey(static_cast<uint16_t>(op)), h);
            if (!fresh) {
                EXPECT_EQ(it->second, h) << std::hex << op;
            }
            handlers.insert(h);
        }
        EXPECT_EQ(illegalCount, line.illegal);
        EXPECT_EQ(handlers.size(), byKey.size());
        EXPECT_EQ(handlers.size(), line.handlers);
    }
    // Spot opcodes: EXT next to MOVEM, SWAP next to PEA, DBcc next to Scc.
    const uint16_t differ[][2] = {{0x4880, 0x4890}, {0x48C0, 0x48D0}, {0x4840, 0x4850}, {0x51C8, 0x51C0},
                                  {0x4AFB, 0x4AFC}, {0x6000, 0x6001}, {0x6100, 0x6101}};
    for (const auto& pair : differ)
        EXPECT_NE(opcodeTable[pair[0]], opcodeTable[pair[1]]) << std::hex << pair[0];
    for (uint16_t op : {0x7100, 0x4AFA, 0x50FA, 0x4808, 0x4848, 0x5008})
        EXPECT_EQ(opcodeTable[op], illegal) << std::hex << op;
}

TEST(OpcodeRouting, TableIsFilled) {
    cpuBuildOpcodeTable();
    for (uint32_t op = 0; op < 65536; ++op)
        ASSERT_NE(opcodeTable[op], nullptr) << op;
}

TEST(OpcodeRouting, LinesBToDServeEveryDefinedOpcode) {
    cpuBuildOpcodeTable();
    const OpHandler illegal = opcodeTable[0x4E74];
    const struct {
        unsigned line;
        unsigned illegal;
    } lines[] = {{0xB, 328}, {0xC, 648}, {0xD, 328}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        unsigned count = 0;
        for (uint32_t op = l.line << 12; op < (l.line + 1) << 12; ++op) {
            if (opcodeTable[op] == illegal)
                ++count;
        }
        EXPECT_EQ(count, l.illegal);
    }
    for (uint16_t op = 0xC180; op <= 0xC187; ++op)
        EXPECT_EQ(opcodeTable[op], illegal) << std::hex << op;
    for (uint16_t op : {0xB0FD, 0xC03D, 0xD008})
        EXPECT_EQ(opcodeTable[op], illegal) << std::hex << op;
    // CMPM, EXG and ADDA sit between forms of other instructions.
    for (uint16_t op : {0xB108, 0xC140, 0xC148, 0xC188, 0xD0C8, 0xD048}) {
        EXPECT_NE(opcodeTable[op], illegal) << std::hex << op;
    }
    EXPECT_NE(opcodeTable[0xB108], opcodeTable[0xB110]);
    EXPECT_NE(opcodeTable[0xC140], opcodeTable[0xC148]);
    EXPECT_NE(opcodeTable[0xC148], opcodeTable[0xC188]);
}

} // namespace
