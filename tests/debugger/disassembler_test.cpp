// The disassembler's text for each family of forms, its lengths, data words,
// symbols, truncated buffers, the peek entry, and its agreement with the
// core's opcode table on which words are 68000 instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cpu/opcode_table.h"
#include "debugger/disassembler.h"
#include "tests/support/cpu_fixture.h"

using namespace korvo;

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w >> 8));
        b.push_back(static_cast<uint8_t>(w));
    }
    return b;
}

struct Case {
    std::initializer_list<uint16_t> words; // the instruction's words, and no more
    const char* text;
    bool is68010 = false;
};

constexpr uint32_t kAt = 0x1000; // where each case lies

// Each case's words are exactly the instruction: its length must be all of
// them, and one byte fewer must leave it truncated.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = bytesOf(c.words);
        const Disassembly d = disassemble(b.data(), b.size(), kAt);
        EXPECT_STREQ(d.text, c.text) << "first word " << std::hex << *c.words.begin();
        EXPECT_EQ(d.length, b.size()) << c.text;
        EXPECT_TRUE(d.isInstruction) << c.text;
        EXPECT_FALSE(d.truncated) << c.text;
        EXPECT_EQ(d.is68010, c.is68010) << c.text;
        for (size_t i = 0; i < b.size() / 2; ++i)
            EXPECT_EQ(d.words[i], c.words.begin()[i]) << c.text;
        const Disassembly shortOne = disassemble(b.data(), b.size() - 1, kAt);
        EXPECT_TRUE(shortOne.truncated) << c.text;
        EXPECT_EQ(shortOne.length, 0) << c.text;
        EXPECT_STREQ(shortOne.text, "") << c.text;
    }
}

TEST(Disassembler, AddressingModes) {
    expectCases({
        {{0x2001}, "move.l d1,d0"},
        {{0x3009}, "move.w a1,d0"},
        {{0x1009}, "move.b a1,d0"}, // the 68000 moves An's low byte
        {{0x2F18}, "move.l (a0)+,-(a7)"},
        {{0x1E90}, "move.b (a0),(a7)"},
        {{0x2228, 0x0010}, "move.l $10(a0),d1"},
        {{0x2228, 0xFFF0}, "move.l -$10(a0),d1"},
        {{0x2230, 0x3012}, "move.l $12(a0,d3.w),d1"},
        {{0x2230, 0xB8EE}, "move.l -$12(a0,a3.l),d1"},
        {{0x2238, 0x1234}, "move.l $1234.w,d1"},
        {{0x3238, 0x8240}, "move.w $ffff8240.w,d1"},
        {{0x2239, 0x00FC, 0x0000}, "move.l $fc0000.l,d1"},
        {{0x223A, 0x0010}, "move.l $1012(pc),d1"},
        {{0x223A, 0xFFFE}, "move.l $1000(pc),d1"},
        {{0x223B, 0xF8FE}, "move.l $1000(pc,a7.l),d1"},
        {{0x223C, 0x1234, 0x5678}, "move.l #$12345678,d1"},
        {{0x323C, 0xFFFF}, "move.w #$ffff,d1"},
        {{0x123C, 0x00FF}, "move.b #$ff,d1"},
        {{0x123C, 0x12FF}, "move.b #$ff,d1"}, // the 68000 reads the low byte only
        {{0x23FC, 0x1234, 0x5678, 0x0012, 0x3456}, "move.l #$12345678,$123456.l"},
        {{0x21B0, 0x1002, 0x2004}, "move.l $2(a0,d1.w),$4(a0,d2.w)"},
        {{0x2040}, "movea.l d0,a0"},
        {{0x307C, 0x8000}, "movea.w #$8000,a0"},
        {{0x41FA, 0x0006}, "lea $1008(pc),a0"},
        {{0x4FEF, 0x000C}, "lea $c(a7),a7"},
    });
}

TEST(Disassembler, ImmediateAndBitOperations) {
    expectCases({
        {{0x003C, 0x0012}, "ori.b #$12,ccr"},
        {{0x027C, 0xF8FF}, "andi.w #$f8ff,sr"},
        {{0x0A3C, 0x0001}, "eori.b #$1,ccr"},
        {{0x0000, 0x00AB}, "ori.b #$ab,d0"},
        {{0x0279, 0x7FFF, 0x00FF, 0x8240}, "andi.w #$7fff,$ff8240.l"},
        {{0x0490, 0x0000, 0x0001}, "subi.l #$1,(a0)"},
        {{0x0640, 0x0100}, "addi.w #$100,d0"},
        {{0x0A28, 0x0001, 0x0002}, "eori.b #$1,$2(a0)"},
        {{0x0C80, 0xFFFF, 0xFFFF}, "cmpi.l #$ffffffff,d0"},
        {{0x0800, 0x001F}, "btst #31,d0"},
        {{0x0878, 0x0003, 0x0484}, "bchg #3,$484.w"},
        {{0x08B9, 0x0000, 0x00FF, 0xFA01}, "bclr #0,$fffa01.l"},
        {{0x08D0, 0x0007}, "bset #7,(a0)"},
        {{0x083C, 0x0003, 0x0012}, "btst #3,#$12"}, // the 68000 executes it
        {{0x083A, 0x0001, 0x0010}, "btst #1,$1014(pc)"},
        {{0x0300}, "btst d1,d0"},
        {{0x033C, 0x0012}, "btst d1,#$12"},
        {{0x0350}, "bchg d1,(a0)"},
        {{0x0F98}, "bclr d7,(a0)+"},
        {{0x05E0}, "bset d2,-(a0)"},
        {{0x0108, 0x0010}, "movep.w $10(a0),d0"},
        {{0x0349, 0xFFFE}, "movep.l -$2(a1),d1"},
        {{0x058A, 0x0000}, "movep.w d2,$0(a2)"},
        {{0x07CB, 0x0001}, "movep.l d3,$1(a3)"},
    });
}

TEST(Disassembler, LineFour) {
    expectCases({
        {{0x40C0}, "move.w sr,d0"},
        {{0x44D8}, "move.w (a0)+,ccr"},
        {{0x46FC, 0x2700}, "move.w #$2700,sr"},
        {{0x4080}, "negx.l d0"},
        {{0x4228, 0x8000}, "clr.b -$8000(a0)"},
        {{0x4450}, "neg.w (a0)"},
        {{0x4680}, "not.l d0"},
        {{0x4A39, 0x0000, 0x0400}, "tst.b $400.l"},
        {{0x4800}, "nbcd d0"},
        {{0x4847}, "swap d7"},
        {{0x487A, 0x0010}, "pea $1012(pc)"},
        {{0x4882}, "ext.w d2"},
        {{0x48C3}, "ext.l d3"},
        {{0x48E7, 0xF080}, "movem.l d0-d3/a0,-(a7)"},
        {{0x48E7, 0xFFFE}, "movem.l d0-d7/a0-a6,-(a7)"},
        {{0x4CDF, 0x010F}, "movem.l (a7)+,d0-d3/a0"},
        {{0x4C9F, 0x0003}, "movem.w (a7)+,d0/d1"},
        {{0x48A7, 0x8001}, "movem.w d0/a7,-(a7)"},
        {{0x48D0, 0x5555}, "movem.l d0/d2/d4/d6/a0/a2/a4/a6,(a0)"},
        {{0x48D0, 0x0000}, "movem.l #0,(a0)"},
        {{0x4CFA, 0x8080, 0x0010}, "movem.l $1014(pc),d7/a7"},
        {{0x4C90, 0x00FF}, "movem.w (a0),d0-d7"},
        {{0x4AFC}, "illegal"},
        {{0x4AD0}, "tas (a0)"},
        {{0x4A80}, "tst.l d0"},
        {{0x4E41}, "trap #1"},
        {{0x4E4F}, "trap #15"},
        {{0x4E56, 0xFFF8}, "link a6,#-$8"},
        {{0x4E5E}, "unlk a6"},
        {{0x4E60}, "move.l a0,usp"},
        {{0x4E69}, "move.l usp,a1"},
        {{0x4E70}, "reset"},
        {{0x4E71}, "nop"},
        {{0x4E72, 0x2700}, "stop #$2700"},
        {{0x4E73}, "rte"},
        {{0x4E75}, "rts"},
        {{0x4E76}, "trapv"},
        {{0x4E77}, "rtr"},
        {{0x4E90}, "jsr (a0)"},
        {{0x4EB9, 0x00FC, 0x0030}, "jsr $fc0030.l"},
        {{0x4EFB, 0x0002}, "jmp $1004(pc,d0.w)"},
        {{0x4181}, "chk d1,d0"},
        {{0x41BC, 0x0010}, "chk #$10,d0"},
        {{0x43F9, 0x0000, 0x1000}, "lea $1000.l,a1"},
    });
}

TEST(Disassembler, Lines5To7) {
    expectCases({
        {{0x5088}, "addq.l #8,a0"},
        {{0x5240}, "addq.w #1,d0"},
        {{0x5F10}, "subq.b #7,(a0)"},
        {{0x538F}, "subq.l #1,a7"},
        {{0x51C8, 0xFFFE}, "dbf d0,$1000"},
        {{0x50C9, 0x0100}, "dbt d1,$1102"},
        {{0x57CA, 0x0000}, "dbeq d2,$1002"},
        {{0x50C0}, "st d0"},
        {{0x51D0}, "sf (a0)"},
        {{0x54E8, 0x0002}, "scc $2(a0)"},
        {{0x6000, 0x0100}, "bra.w $1102"},
        {{0x60FE}, "bra.s $1000"},
        {{0x60FF}, "bra.s $1001"}, // the 68000 knows no 32-bit displacement
        {{0x6100, 0xFFFE}, "bsr.w $1000"},
        {{0x6102}, "bsr.s $1004"},
        {{0x6206}, "bhi.s $1008"},
        {{0x6700, 0x8000}, "beq.w $ffff9002"},
        {{0x6C80}, "bge.s $f82"},
        {{0x6F7F}, "ble.s $1081"},
        {{0x7000}, "moveq #0,d0"},
        {{0x72FF}, "moveq #-1,d1"},
        {{0x7E7F}, "moveq #127,d7"},
        {{0x7080}, "moveq #-128,d0"},
    });
}

TEST(Disassembler, LinesEightToE) {
    expectCases({
        {{0x80C1}, "divu.w d1,d0"},
        {{0x83FC, 0xFFFF}, "divs.w #$ffff,d1"},
        {{0x8300}, "sbcd d0,d1"},
        {{0x8308}, "sbcd -(a0),-(a1)"},
        {{0x8010}, "or.b (a0),d0"},
        {{0x8350}, "or.w d1,(a0)"},
        {{0x9049}, "sub.w a1,d0"},
        {{0x91C8}, "suba.l a0,a0"},
        {{0x90FC, 0x0010}, "suba.w #$10,a0"},
        {{0x9380}, "subx.l d0,d1"},
        {{0x9348}, "subx.w -(a0),-(a1)"},
        {{0x9190}, "sub.l d0,(a0)"},
        {{0xB0BC, 0x0000, 0x0010}, "cmp.l #$10,d0"},
        {{0xB2C8}, "cmpa.w a0,a1"},
        {{0xB1C9}, "cmpa.l a1,a0"},
        {{0xB308}, "cmpm.b (a0)+,(a1)+"},
        {{0xB181}, "eor.l d0,d1"},
        {{0xC2C0}, "mulu.w d0,d1"},
        {{0xC3FC, 0x8000}, "muls.w #$8000,d1"},
        {{0xC300}, "abcd d0,d1"},
        {{0xC308}, "abcd -(a0),-(a1)"},
        {{0xC141}, "exg d0,d1"},
        {{0xC149}, "exg a0,a1"},
        {{0xC189}, "exg d0,a1"},
        {{0xC03C, 0x000F}, "and.b #$f,d0"},
        {{0xC190}, "and.l d0,(a0)"},
        {{0xD1C0}, "adda.l d0,a0"},
        {{0xD0C9}, "adda.w a1,a0"},
        {{0xD340}, "addx.w d0,d1"},
        {{0xD10F}, "addx.b -(a7),-(a0)"},
        {{0xD050}, "add.w (a0),d0"},
        {{0xD5B9, 0x0000, 0x0400}, "add.l d2,$400.l"},
        {{0xE340}, "asl.w #1,d0"},
        {{0xE080}, "asr.l #8,d0"},
        {{0xE2A9}, "lsr.l d1,d1"},
        {{0xE10B}, "lsl.b #8,d3"},
        {{0xE412}, "roxr.b #2,d2"},
        {{0xE332}, "roxl.b d1,d2"},
        {{0xE65C}, "ror.w #3,d4"},
        {{0xEF7D}, "rol.w d7,d5"},
        {{0xE0D0}, "asr.w (a0)"},
        {{0xE1E8, 0x0010}, "asl.w $10(a0)"},
        {{0xE2D8}, "lsr.w (a0)+"},
        {{0xE3E0}, "lsl.w -(a0)"},
        {{0xE4F8, 0x1000}, "roxr.w $1000.w"},
        {{0xE5F9, 0x0001, 0x0000}, "roxl.w $10000.l"},
        {{0xE6D0}, "ror.w (a0)"},
        {{0xE7D0}, "rol.w (a0)"},
    });
}

TEST(Disassembler, The68010Additions) {
    expectCases({
        {{0x4E7A, 0x0000}, "movec sfc,d0", true},
        {{0x4E7A, 0x9001}, "movec dfc,a1", true},
        {{0x4E7B, 0x2800}, "movec d2,usp", true},
        {{0x4E7B, 0xF801}, "movec a7,vbr", true},
        {{0x0E90, 0x0000}, "moves.l (a0),d0", true},
        {{0x0E10, 0x0800}, "moves.b d0,(a0)", true},
        {{0x0E68, 0xA800, 0x0010}, "moves.w a2,$10(a0)", true},
        {{0x4E74, 0xFFF0}, "rtd #-$10", true},
        {{0x4E74, 0x0008}, "rtd #$8", true},
        {{0x42C0}, "move.w ccr,d0", true},
        {{0x42E8, 0x0002}, "move.w ccr,$2(a0)", true},
        {{0x4848}, "bkpt #0", true},
        {{0x484F}, "bkpt #7", true},
    });
}

// Words the 68000 does not execute as instructions, one or more of each kind.
TEST(Disassembler, DataWords) {
    const uint16_t words[] = {
        0x4AFB, 0x4AFA, 0xA000, 0xAFFF, 0xF000, 0xFFFF, 0x00FC, 0x0E3C, 0x0EC0, 0x0100 | 0x3D,
        0x4E7C, 0x4E7F, 0x4E78, 0x4180 | 0x08, 0x41C0, 0x4808, 0x4AC8, 0x4E80, 0x4EC8, 0x4880 | 0x18,
        0x4C80 | 0x20, 0x50C0 | 0x3C, 0x7100, 0x8008, 0x80C8, 0x8148, 0x8188, 0xC188 - 0x08,
        0xC008, 0xE8C0, 0xE0C0, 0xE0C8, 0xE0FA, 0x1040 | 0x3F, 0x2E7D, 0x4858,
        0x5008, 0xB0FD, 0x44FD, 0x40C8, 0x4E74,
    };
    for (uint16_t w : words) {
        const std::vector<uint8_t> b = bytesOf({w, 0x0000, 0x0000, 0x0000, 0x0000});
        const Disassembly d = disassemble(b.data(), b.size(), kAt);
        char expected[16];
        std::snprintf(expected, sizeof expected, "dc.w $%04x", w);
        if (w == 0x4E74) { // RTD, a 68010 instruction
            EXPECT_TRUE(d.isInstruction);
            continue;
        }
        EXPECT_STREQ(d.text, expected);
        EXPECT_EQ(d.length, 2) << expected;
        EXPECT_FALSE(d.isInstruction) << expected;
        EXPECT_FALSE(d.is68010) << expected;
    }
}

// MOVEC with a control register the 68010 lacks, and MOVES with bits set
// that the manual gives as zero, are no instructions: the opcode word is data
// and the extension word is decoded on its own.
TEST(Disassembler, The68010FormsWithBadExtensionWordsAreData) {
    const struct {
        uint16_t op, ext;
    } cases[] = {{0x4E7A, 0x1002}, {0x4E7A, 0x17FF}, {0x4E7B, 0x1802}, {0x4E7B, 0x1803},
                 {0x4E7A, 0x1FFF}, {0x0E10, 0x0801}, {0x0E90, 0x0400}, {0x0E50, 0x8001}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = bytesOf({c.op, c.ext});
        const Disassembly d = disassemble(b.data(), b.size(), kAt);
        char expected[16];
        std::snprintf(expected, sizeof expected, "dc.w $%04x", c.op);
        EXPECT_STREQ(d.text, expected) << std::hex << c.ext;
        EXPECT_EQ(d.length, 2);
        EXPECT_FALSE(d.isInstruction);
        EXPECT_FALSE(d.is68010);
    }
}

TEST(Disassembler, TruncatedBuffers) {
    const uint8_t one[] = {0x4E};
    for (size_t size : {size_t{0}, size_t{1}}) {
        const Disassembly d = disassemble(one, size, 0);
        EXPECT_TRUE(d.truncated);
        EXPECT_EQ(d.length, 0);
        EXPECT_STREQ(d.text, "");
    }
    // A buffer that ends within a word past the instruction is no trouble.
    const uint8_t nop[] = {0x4E, 0x71, 0x4E};
    const Disassembly d = disassemble(nop, sizeof nop, 0);
    EXPECT_FALSE(d.truncated);
    EXPECT_EQ(d.length, 2);
    EXPECT_STREQ(d.text, "nop");
    // A MOVEC whose extension word is missing cannot be told from data.
    const uint8_t movec[] = {0x4E, 0x7A, 0x00};
    EXPECT_TRUE(disassemble(movec, sizeof movec, 0).truncated);
}

// A lookup over a small table, naming an address by the nearest symbol at
// or below it.
struct Table {
    std::map<uint32_t, std::string> names;
    static const char* find(const void* context, uint32_t address, uint32_t* offset) {
        const auto& names = static_cast<const Table*>(context)->names;
        auto it = names.upper_bound(address);
        if (it == names.begin())
            return nullptr;
        --it;
        *offset = address - it->first;
        return it->second.c_str();
    }
};

TEST(Disassembler, SymbolsNameTargetsAndAbsoluteAddresses) {
    Table table;
    table.names = {{0x1000, "main"}, {0x2000, "table"}, {0xFFFF8240, "palette"}, {0xFC0000, "rom"}};
    const SymbolLookup symbols{&Table::find, &table};
    const struct {
        std::initializer_list<uint16_t> words;
        const char* text;
    } cases[] = {
        {{0x6100, 0xFFFE}, "bsr.w main"},
        {{0x6004}, "bra.s main+$6"},
        {{0x51C8, 0x0FFE}, "dbf d0,table"},
        {{0x41FA, 0x0FFE}, "lea table(pc),a0"},
        {{0x303B, 0x0004}, "move.w main+$6(pc,d0.w),d0"},
        {{0x31C0, 0x8240}, "move.w d0,palette.w"},
        {{0x4EB9, 0x00FC, 0x0010}, "jsr rom+$10.l"},
        {{0x23F9, 0x0000, 0x2004, 0x00FC, 0x0000}, "move.l table+$4.l,rom.l"},
        {{0x2238, 0x0100}, "move.l $100.w,d1"}, // below every symbol
        {{0x203C, 0x0000, 0x2000}, "move.l #$2000,d0"}, // immediates are values, not addresses
        {{0x2228, 0x1000}, "move.l $1000(a0),d1"}, // and so are displacements
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = bytesOf(c.words);
        EXPECT_STREQ(disassemble(b.data(), b.size(), kAt, &symbols).text, c.text);
    }
    // A long name is cut; the text stays whole and terminated.
    table.names = {{0x1000, std::string(500, 'x')}};
    const std::vector<uint8_t> b = bytesOf({0x23F9, 0x0000, 0x1004, 0x0000, 0x1008});
    const Disassembly d = disassemble(b.data(), b.size(), kAt, &symbols);
    const std::string x64(kMaxSymbolText, 'x');
    EXPECT_EQ(std::string(d.text), "move.l " + x64 + "+$4.l," + x64 + "+$8.l");
    EXPECT_EQ(d.length, 10);
}

// The text is written with no check per character, into a buffer sized for
// the longest text: every word, with extension words that make the longest
// numbers and register lists, and a lookup that names every address with a
// name past the longest kept and the largest offset.
TEST(Disassembler, TheLongestTextsFitTheBuffer) {
    const SymbolLookup longNames{[](const void*, uint32_t, uint32_t* offset) -> const char* {
                                     *offset = 0xFFFFFFFF;
                                     return "a_name_longer_than_the_sixty_four_characters_the_text_keeps_of_any_name";
                                 },
                                 nullptr};
    const uint16_t fills[] = {0x8080, 0x5555, 0xAAAA, 0xFFFF, 0xF8EE};
    size_t longestPlain = 0, longestNamed = 0;
    for (uint32_t op = 0; op < 65536; ++op)
        for (uint16_t fill : fills) {
            const std::vector<uint8_t> b = bytesOf({static_cast<uint16_t>(op), fill, fill, fill, fill});
            longestPlain = std::max(longestPlain, std::strlen(disassemble(b.data(), b.size(), 0x80000000).text));
            longestNamed =
                std::max(longestNamed, std::strlen(disassemble(b.data(), b.size(), 0x80000000, &longNames).text));
        }
    EXPECT_LT(longestPlain, 64u);
    EXPECT_LT(longestNamed, kDisassemblyTextSize);
    // Two names of the longest kept, each with "+$ffffffff".
    EXPECT_GE(longestNamed, 2 * (kMaxSymbolText + 10));
}

// The peek entry reads the core's memory, the words of the instruction and
// no more (a read of an I/O register can have effects), and decodes as the
// buffer entry does.
class DisassemblerPeek : public test::CpuFixture {};

TEST_F(DisassemblerPeek, ReadsTheInstructionsWordsAndNoMore) {
    program(0x2000, {0x23FC, 0x1234, 0x5678, 0x00FF, 0x8240, 0x4E75});
    const Disassembly d = disassembleAt(0x2000);
    EXPECT_STREQ(d.text, "move.l #$12345678,$ff8240.l");
    EXPECT_EQ(d.length, 10);
    EXPECT_EQ(d.words[4], 0x8240);
    EXPECT_STREQ(disassembleAt(0x200A).text, "rts");

    // The recording region answers every read with one word.
    const struct {
        uint16_t word;
        size_t reads;
    } cases[] = {{0x4E71, 1}, {0x2039, 3}, {0xA000, 1}, {0x3039, 3}};
    for (const auto& c : cases) {
        ioValue = c.word;
        accesses.clear();
        const Disassembly io = disassembleAt(kIoLow);
        EXPECT_EQ(io.length, 2 * c.reads) << io.text;
        EXPECT_EQ(accesses.size(), c.reads) << io.text;
    }
}

// The set of words called 68000 instructions is the set the core's opcode
// table routes to an instruction's handler: not to the illegal-instruction
// exception, nor to the line-A or line-F traps. ILLEGAL (4AFC) is the one
// instruction whose whole work is the illegal-instruction exception; the
// table gives it an entry of its own, as it does 4AFB, which is no
// instruction. The 68010's additions are illegal instructions to the core.
TEST(Disassembler, AgreesWithTheCoresOpcodeTable) {
    std::vector<uint8_t> b(10);
    unsigned instructions = 0, added = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        b[0] = static_cast<uint8_t>(op >> 8);
        b[1] = static_cast<uint8_t>(op);
        b[2] = 0x00; // a MOVEC extension word naming SFC
        const Disassembly d = disassemble(b.data(), b.size(), 0);
        const OpFamily family = opcodeFamily(static_cast<uint16_t>(op));
        const bool routed = family != OpFamily::Illegal && family != OpFamily::LineA &&
                            family != OpFamily::LineF && op != 0x4AFB;
        ASSERT_EQ(d.isInstruction && !d.is68010, routed)
            << std::hex << op << ": " << d.text << " (core: " << opFamilyName(family) << ")";
        if (d.is68010) {
            EXPECT_EQ(family, OpFamily::Illegal) << std::hex << op;
        }
        instructions += d.isInstruction && !d.is68010;
        added += d.is68010;
    }
    // What the opcode table's own test counts: every word less 11,126
    // undefined ones, 8,192 of lines A and F, and 4AFB.
    EXPECT_EQ(instructions, 65536u - 11126 - 8192 - 1);
    // MOVES 3 sizes x 42 modes, MOVEC 2, RTD 1, MOVE from CCR 50, BKPT 8.
    EXPECT_EQ(added, 126u + 2 + 1 + 50 + 8);
}

} // namespace
