// The routing of opcode lines 8 and 9: the illegal cells of each register
// field, one handler per form, and the edge opcodes of the layout.
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include "cpu/opcode_table.h"
#include "cpu/ops/families.h"
#include "tests/support/line8_9_fixture.h"

namespace korvo::test {
namespace {

class Line89Routing : public Line89Fixture {};

std::string hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}


TEST_F(Line89Routing, EachRegisterFieldHasItsIllegalCellsAndOneHandlerPerForm) {
    const struct {
        uint16_t line;
        unsigned illegal, handlers;
    } lines[] = {{0x8000, 105, 78}, {0x9000, 41, 86}};
    for (const auto& l : lines) {
        unsigned lineIllegal = 0;
        for (uint16_t r = 0; r < 8; ++r) {
            SCOPED_TRACE(hex(l.line | r << 9));
            unsigned illegal = 0;
            std::map<uint32_t, OpHandler> byKey;
            std::set<OpHandler> handlers;
            for (uint16_t low = 0; low < 0x200; ++low) {
                const uint16_t op = l.line | r << 9 | low;
                if (opcodeFamily(op) == OpFamily::Illegal) {
                    ++illegal;
                    EXPECT_EQ(opcodeTable[op], resolveIllegal(op)) << hex(op);
                    continue;
                }
                const auto [it, fresh] = byKey.emplace(opcodeHandlerKey(op), opcodeTable[op]);
                if (!fresh) {
                    EXPECT_EQ(it->second, opcodeTable[op]) << hex(op);
                } else {
                    EXPECT_TRUE(handlers.insert(opcodeTable[op]).second) << hex(op);
                }
            }
            EXPECT_EQ(illegal, l.illegal);
            EXPECT_EQ(byKey.size(), l.handlers);
            lineIllegal += illegal;
        }
        EXPECT_EQ(lineIllegal, 8 * l.illegal);
    }
}

TEST_F(Line89Routing, EdgeOpcodes) {
    // OR.W A0,D0; SUB.B A0,D0; OR.B D0,d16(PC); OR.W/.L D0 with a register
    // destination; mode 7 with register 5 (OR.B source, SUBA.L).
    for (uint16_t op : {0x8048, 0x9008, 0x813A, 0x8148, 0x8188, 0x80FD, 0x91FD}) {
        SCOPED_TRACE(hex(op));
        EXPECT_EQ(opcodeFamily(op), OpFamily::Illegal);
        placeFresh(op);
        EXPECT_EQ(run(0), 36);
        EXPECT_EQ(cpu.pc, vectorHandler(4));
        EXPECT_EQ(peek32(cpu.a[7] + 2), 0x1000u);
    }
    // SUB.W A0,D0; SUBX.W -(A0),-(A0); SUBA.W #imm,A0.
    for (uint16_t op : {0x9048, 0x9148, 0x90FC})
        EXPECT_NE(opcodeFamily(op), OpFamily::Illegal) << hex(op);
}

} // namespace
} // namespace korvo::test
