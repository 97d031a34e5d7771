// The disassembler checked against the GNU tools for the 68000, which nobody
// here wrote:
//   - every one of the 65,536 opcode words, with extension words chosen to
//     reach each addressing form, is disassembled, the text is assembled
//     again by m68k-linux-gnu-as, and the bytes must come back the same;
//   - m68k-linux-gnu-objdump -m68000 must call the same words instructions.
// Where the tools differ for a reason, the case is in an explained list below;
// every entry must still be met, so the lists cannot outlive their cause.
// Both checks are skipped, with a message, when the tools are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/disassembler.h"
#include "tests/support/run_command.h"

using namespace korvo;
namespace fs = std::filesystem;

namespace {

// ---- tools and files ---------------------------------------------------------

using test::CommandResult;
using test::onPath;
using test::readBytes;
using test::ScratchDirectory;

// Runs a tool to its end; its output and errors land in `output`.
int runTool(const std::string& tool, const std::vector<std::string>& args, std::string& output) {
    const CommandResult r = test::runCommand(tool, args);
    output = r.out + r.err;
    return r.status;
}

// ---- what is assembled ---------------------------------------------------------

// Each instruction gets a 16-byte slot of its own, the first at kOrigin.
constexpr uint32_t kOrigin = 0x10000;
constexpr size_t kSlot = 16;
constexpr uint8_t kFill = 0xFF;

uint32_t slotAddress(size_t i) { return kOrigin + static_cast<uint32_t>(i * kSlot); }

// Extension words after each opcode word. Between them they give every
// addressing form: brief extension words with data and address index
// registers, word and long, displacements positive, negative and zero (the
// 68000 ignores bits 10-8 of a brief word; every word here keeps them
// clear); word addresses below and above $8000; immediates; register lists;
// MOVEC's four control registers with data and address registers, and MOVES
// in both directions with both.
const uint16_t kExtensions[][4] = {
    {0x0012, 0x0034, 0x0056, 0x0078}, // d0.w +$12; bit number 18
    {0xB8EE, 0x8000, 0xF8FE, 0x6880}, // a3.l -$12; abs.W $ffffb8ee
    {0x7800, 0x0801, 0x1034, 0x5078}, // d7.l +0; MOVES d7 to memory; MOVEC d7 and usp
    {0x9801, 0xC8FF, 0x0000, 0x0001}, // a1.l +1; MOVEC a1 and vbr
    {0x2001, 0x4002, 0x8003, 0xF004}, // d2.w +1; MOVEC d2 and dfc
    {0xA800, 0x6000, 0xE000, 0x0000}, // a2.l +0; MOVES a2 to memory
    {0x3000, 0xE000, 0x48F0, 0x0880}, // MOVES memory to d3; MOVEC d3 and sfc
    {0xE000, 0x3000, 0x0880, 0x48F0}, // MOVES memory to a6; MOVEC a6 and sfc
};

struct Slot {
    uint16_t op;
    std::vector<uint8_t> bytes; // the instruction as decoded
    std::string text;
};

// gas's dialect: hexadecimal as 0x, and an address reached PC-relatively
// as one relative to the instruction's own, "(.+52)", which gas turns into
// the displacement (a bare number it would take for the displacement
// itself). Such addresses are the "$1234(pc" operands and the bare numbers
// of branches and DBcc: every other number has a '#', a '-', a "(An" or a
// ".w"/".l" beside it, or is the value of a dc.w. Nothing else changes.
std::string toGas(const std::string& text, uint32_t address) {
    const bool data = text.rfind("dc.w", 0) == 0;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
            out += text[i];
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string digits = text.substr(i + 1, end - i - 1);
        const char before = i ? text[i - 1] : ' ';
        const std::string after = text.substr(end, 3);
        const bool bare = !data && before != '#' && before != '-' && after[0] != '(' &&
                          after.compare(0, 2, ".w") != 0 && after.compare(0, 2, ".l") != 0;
        const bool target = after == "(pc" || bare;
        if (target) {
            const int64_t offset = static_cast<int64_t>(std::stoul(digits, nullptr, 16)) - address;
            char relative[40];
            std::snprintf(relative, sizeof relative, "(.%+lld)", static_cast<long long>(offset));
            out += relative;
        } else {
            out += "0x" + digits;
        }
        i = end - 1;
    }
    return out;
}

// Every opcode word with every set of extension words that changes what
// it decodes to.
std::vector<Slot> buildSlots() {
    std::vector<Slot> slots;
    for (uint32_t op = 0; op < 65536; ++op) {
        std::set<std::vector<uint8_t>> seen;
        for (const auto& ext : kExtensions) {
            uint8_t b[10] = {static_cast<uint8_t>(op >> 8), static_cast<uint8_t>(op)};
            for (int i = 0; i < 4; ++i) {
                b[2 + 2 * i] = static_cast<uint8_t>(ext[i] >> 8);
                b[3 + 2 * i] = static_cast<uint8_t>(ext[i]);
            }
            const uint32_t address = slotAddress(slots.size());
            const Disassembly d = disassemble(b, sizeof b, address);
            std::vector<uint8_t> bytes(b, b + d.length);
            if (!seen.insert(bytes).second)
                continue;
            slots.push_back({static_cast<uint16_t>(op), bytes, d.text});
        }
    }
    return slots;
}

std::string hexBytes(const uint8_t* b, size_t n) {
    std::string s;
    char two[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%s%02x", i && i % 2 == 0 ? " " : "", b[i]);
        s += two;
    }
    return s;
}

// ---- the explained differences -------------------------------------------------

struct Difference {
    const Slot& slot;
    uint32_t address;
    bool refused;                // gas refused the line
    std::string message;         // gas's words, when it refused
    std::vector<uint8_t> gas;    // what gas made of it, when it did not
};

struct Explained {
    const char* what;
    const char* why;
    bool (*covers)(const Difference&);
};

bool textStarts(const Slot& s, const char* prefix) { return s.text.rfind(prefix, 0) == 0; }

// The bytes gas made, decoded again, read as `text`.
bool gasMadeText(const Difference& d, const std::string& text) {
    return !d.refused && d.gas.size() >= 2 && disassemble(d.gas.data(), d.gas.size(), d.address).text == text;
}

// The only bytes that differ are the high byte of the first extension word,
// which gas wrote as zero.
bool onlyFirstExtensionHighByte(const Difference& d) {
    if (d.refused || d.gas.size() < d.slot.bytes.size() || d.slot.bytes.size() < 4 || d.gas[2] != 0)
        return false;
    for (size_t i = 0; i < d.slot.bytes.size(); ++i)
        if (i != 2 && d.gas[i] != d.slot.bytes[i])
            return false;
    return true;
}

// The address a "$1234(pc" operand names, less the instruction's own.
int64_t pcRelativeReach(const Difference& d) {
    const size_t pc = d.slot.text.find("(pc");
    const size_t dollar = d.slot.text.rfind('$', pc);
    if (pc == std::string::npos || dollar == std::string::npos)
        return 0;
    return static_cast<int64_t>(std::stoul(d.slot.text.substr(dollar + 1, pc - dollar - 1), nullptr, 16)) -
           d.address;
}

const Explained kRoundTripExplained[] = {
    {"move.b An,<ea>",
     "the 68000 executes MOVE.B with an address register as its source (its low byte), and so "
     "does the core; the manual's table and gas allow An only for word and long",
     [](const Difference& d) {
         return d.refused && (d.slot.op >> 12) == 1 && ((d.slot.op >> 3) & 7) == 1 &&
                textStarts(d.slot, "move.b a");
     }},
    {"btst #n,#data (083C)",
     "the 68000 executes BTST with a static bit number on an immediate, as it does BTST Dn,#data; "
     "gas accepts only the latter",
     [](const Difference& d) { return d.refused && d.slot.op == 0x083C; }},
    {"short branches with the displacement byte $ff",
     "on the 68000 $ff is an 8-bit displacement of -1 (a branch to an odd address, which faults); "
     "gas refuses it because later processors read $ff as 'a 32-bit displacement follows'",
     [](const Difference& d) {
         return d.refused && (d.slot.op >> 12) == 6 && (d.slot.op & 0xFF) == 0xFF &&
                d.message == "invalid byte branch offset";
     }},
    {"d8(pc,Xn) with the displacement byte $00 or $ff",
     "gas checks an 8-bit displacement to an address as it checks a short branch's, where $00 and "
     "$ff mean that a longer displacement follows, and refuses both; for d8(pc,Xn) they are "
     "plain displacements of 0 and -1",
     [](const Difference& d) {
         // The extension word is the first or second after the opcode
         // (after a bit number or a register list).
         const int64_t reach = pcRelativeReach(d);
         return d.refused && d.message == "invalid byte branch offset" &&
                d.slot.text.find("(pc,") != std::string::npos && reach >= 1 && reach <= 4;
     }},
    {"byte immediates and static bit numbers whose word has a non-zero high byte",
     "the 68000 reads only the low byte of the word (the text shows it); gas writes the high byte as zero",
     [](const Difference& d) {
         const Slot& s = d.slot;
         const size_t space = s.text.find(' ');
         const bool byteImmediate =
             space != std::string::npos && s.text.find('#') != std::string::npos &&
             (s.text.compare(space - 2, 2, ".b") == 0 || textStarts(s, "btst") || textStarts(s, "bchg") ||
              textStarts(s, "bclr") || textStarts(s, "bset"));
         return byteImmediate && onlyFirstExtensionHighByte(d);
     }},
    {"$0(An)",
     "gas makes a displacement of 0 from An into (An), two bytes shorter, which does the same",
     [](const Difference& d) {
         std::string shorter = d.slot.text;
         const size_t zero = shorter.find("$0(a");
         if (zero == std::string::npos || shorter[zero + 5] != ')')
             return false;
         shorter.erase(zero, 2);
         return gasMadeText(d, shorter);
     }},
    {"add, sub, cmp, and, or of an immediate into Dn",
     "gas makes them ADDI, SUBI, CMPI, ANDI, ORI, which do the same in as many bytes, or, "
     "adding or subtracting 1 to 8, ADDQ and SUBQ",
     [](const Difference& d) {
         const std::string& t = d.slot.text;
         const size_t dot = t.find('.');
         if (dot == std::string::npos || t.compare(dot + 2, 2, " #") != 0)
             return false;
         const std::string name = t.substr(0, dot);
         if (name != "add" && name != "sub" && name != "cmp" && name != "and" && name != "or")
             return false;
         if (gasMadeText(d, name + "i" + t.substr(dot)))
             return true;
         // "sub.b #$1,d0" as "subq.b #1,d0"
         const size_t value = dot + 5, comma = t.find(',');
         return (name == "add" || name == "sub") && t[value - 1] == '$' &&
                gasMadeText(d, name + "q" + t.substr(dot, 3) + "#" +
                                   std::to_string(std::stoul(t.substr(value, comma - value), nullptr, 16)) +
                                   t.substr(comma));
     }},
};

} // namespace

TEST(DisassemblerGnu, EveryOpcodeWordAssemblesBackToItsBytes) {
    const std::string as = "m68k-linux-gnu-as", objcopy = "m68k-linux-gnu-objcopy";
    if (!onPath(as) || !onPath(objcopy))
        GTEST_SKIP() << "m68k-linux-gnu-as or -objcopy not found (Debian: binutils-m68k-linux-gnu); "
                        "the round trip through the GNU assembler is not checked";
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path dir = scratch.path();
    const std::vector<Slot> slots = buildSlots();

    // One source line a slot, each placed at its slot's offset (filled up
    // to it), so that a line gas refuses moves no other. Refused lines are
    // found first and then given as the bytes they stand for.
    auto writeSource = [&](const fs::path& path, const std::map<size_t, std::string>& refused) {
        std::ofstream s(path);
        s << " .text\n";
        for (size_t i = 0; i < slots.size(); ++i) {
            s << " .org " << i * kSlot << "," << unsigned(kFill) << "\n";
            if (refused.count(i)) {
                s << " .byte ";
                for (size_t b = 0; b < slots[i].bytes.size(); ++b)
                    s << (b ? "," : "") << unsigned(slots[i].bytes[b]);
                s << "\n";
            } else {
                s << " " << toGas(slots[i].text, slotAddress(i)) << "\n";
            }
        }
        s << " .org " << slots.size() * kSlot << "," << unsigned(kFill) << "\n";
    };
    constexpr size_t kFirstLine = 3; // of slot 0; two lines a slot
    const fs::path source = dir / "all.s", object = dir / "all.o", binary = dir / "all.bin";

    // gas reports some faults only once the others are gone (branch offsets
    // are checked at the end), so it runs until it accepts the file.
    std::map<size_t, std::string> refused;
    std::string output;
    for (int pass = 0;; ++pass) {
        writeSource(source, refused);
        if (runTool(as, {"-m68010", "--register-prefix-optional", "-o", object.string(), source.string()}, output) == 0)
            break;
        ASSERT_LT(pass, 4) << output.substr(0, 2000);
        std::istringstream lines(output);
        std::string line;
        const std::string prefix = source.string() + ":";
        const size_t before = refused.size();
        while (std::getline(lines, line)) {
            if (line.rfind(prefix, 0) != 0 || line.find(": Error: ") == std::string::npos)
                continue;
            const size_t number = std::stoul(line.substr(prefix.size()));
            ASSERT_TRUE(number >= kFirstLine && (number - kFirstLine) % 2 == 0) << line;
            refused[(number - kFirstLine) / 2] = line.substr(line.find(": Error: ") + 9);
        }
        ASSERT_GT(refused.size(), before) << output.substr(0, 2000);
    }
    ASSERT_EQ(runTool(objcopy, {"-O", "binary", "-j", ".text", object.string(), binary.string()}, output), 0)
        << output;
    const std::vector<uint8_t> image = readBytes(binary.string());
    ASSERT_GE(image.size(), (slots.size() - 1) * kSlot + slots.back().bytes.size());

    std::vector<unsigned> met(std::size(kRoundTripExplained), 0);
    unsigned unexplained = 0, reported = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        Difference d{slot, slotAddress(i), refused.count(i) > 0, refused.count(i) ? refused[i] : "", {}};
        if (!d.refused) {
            // The slot must hold the bytes and the fill after them.
            const uint8_t* at = image.data() + i * kSlot;
            size_t made = std::min(kSlot, image.size() - i * kSlot);
            std::vector<uint8_t> expected = slot.bytes;
            expected.resize(made, kFill);
            if (std::equal(expected.begin(), expected.end(), at))
                continue;
            while (made > slot.bytes.size() && at[made - 1] == kFill)
                --made;
            d.gas.assign(at, at + made);
        }
        bool explained = false;
        for (size_t e = 0; e < std::size(kRoundTripExplained) && !explained; ++e)
            if (kRoundTripExplained[e].covers(d)) {
                explained = true;
                ++met[e];
            }
        if (explained)
            continue;
        ++unexplained;
        if (reported++ < 40000)
            ADD_FAILURE() << "slot " << i << ": " << hexBytes(slot.bytes.data(), slot.bytes.size()) << "  \""
                          << slot.text << "\" as \"" << toGas(slot.text, slotAddress(i)) << "\": "
                          << (d.refused ? "gas refuses it: " + d.message
                                        : "gas makes " + hexBytes(d.gas.data(), d.gas.size()));
    }
    EXPECT_EQ(unexplained, 0u) << "of " << slots.size() << " instructions and data words";
    for (size_t e = 0; e < met.size(); ++e) {
        EXPECT_GT(met[e], 0u) << "the explained difference \"" << kRoundTripExplained[e].what
                              << "\" no longer occurs: take it off the list";
        std::printf("explained: %u x %s\n", met[e], kRoundTripExplained[e].what);
    }
    std::printf("round trip: %zu slots, %zu refused by gas\n", slots.size(), refused.size());
}

namespace {

// Words on which objdump -m68000 and the disassembler disagree, each for a
// reason.
struct ExplainedWord {
    const char* what;
    const char* why;
    bool (*covers)(uint16_t op, bool ours);
};

const ExplainedWord kObjdumpExplained[] = {
    {"move.b An,<ea>",
     "the 68000 executes MOVE.B with an address register as its source, and so does the core; "
     "objdump follows the manual's table, which allows An only for word and long",
     [](uint16_t op, bool ours) { return ours && (op >> 12) == 1 && ((op >> 3) & 7) == 1; }},
    {"btst #n,#data (083C)",
     "the 68000 executes BTST with a static bit number on an immediate, as it does BTST Dn,#data",
     [](uint16_t op, bool ours) { return ours && op == 0x083C; }},
    {"addq.b/subq.b #n,An",
     "the manual gives ADDQ and SUBQ on an address register word and long sizes only, and the 68000 "
     "(and the core) take the byte size as an illegal instruction; objdump decodes it",
     [](uint16_t op, bool ours) { return !ours && (op & 0xF0F8) == 0x5008; }},
    {"line F: 68881 and 68851 coprocessor instructions",
     "objdump decodes the floating-point and memory-management coprocessor instructions for every "
     "processor; the 68000 has no coprocessor interface and takes every line-F word as a line-F trap",
     [](uint16_t op, bool ours) { return !ours && (op >> 12) == 0xF; }},
    {"4AFD, objdump's \"swbegl\"",
     "objdump reads 4AFD as the switch-table marker of System V compilers; the 68000 takes it as an "
     "illegal instruction",
     [](uint16_t op, bool ours) { return !ours && op == 0x4AFD; }},
};

} // namespace

TEST(DisassemblerGnu, ObjdumpCallsTheSameWordsInstructions) {
    const std::string objdump = "m68k-linux-gnu-objdump";
    if (!onPath(objdump))
        GTEST_SKIP() << "m68k-linux-gnu-objdump not found (Debian: binutils-m68k-linux-gnu); "
                        "the agreement with objdump is not checked";
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());

    // Every opcode word in a slot of its own, with the first set of
    // extension words and then NOPs, so that whatever objdump makes of a
    // word it is back in step at the next slot: each extension word, read
    // as an opcode, is an instruction of at most six bytes.
    constexpr uint16_t kNop = 0x4E71;
    std::vector<uint8_t> image(65536 * kSlot);
    std::vector<bool> ours(65536);
    for (uint32_t op = 0; op < 65536; ++op) {
        uint8_t* slot = image.data() + op * kSlot;
        const uint16_t words[8] = {static_cast<uint16_t>(op), kExtensions[0][0], kExtensions[0][1],
                                   kExtensions[0][2], kExtensions[0][3], kNop, kNop, kNop};
        for (int i = 0; i < 8; ++i) {
            slot[2 * i] = static_cast<uint8_t>(words[i] >> 8);
            slot[2 * i + 1] = static_cast<uint8_t>(words[i]);
        }
        const Disassembly d = disassemble(slot, kSlot, op * kSlot);
        ours[op] = d.isInstruction && !d.is68010;
    }
    const fs::path binary = fs::path(scratch.path()) / "words.bin";
    test::writeBytes(binary.string(), image);
    const CommandResult listing = test::runCommand(objdump, {"-D", "-z", "-b", "binary", "-m", "m68k:68000", binary.string()});
    ASSERT_EQ(listing.status, 0) << listing.err;

    // "   1230:\t0000 0012 \torib #52,%d0": the address, the words, the text;
    // a long instruction's further words stand on lines without a text.
    std::vector<int> theirs(65536, -1); // -1 not in step, 0 data, 1 instruction
    std::vector<unsigned> theirLength(65536, 0);
    std::istringstream in(listing.out);
    std::string line;
    long open = -1; // the slot whose instruction the next line ends
    while (std::getline(in, line)) {
        const size_t colon = line.find(":\t");
        const size_t text = line.find('\t', colon + 2);
        if (colon == std::string::npos || text == std::string::npos)
            continue;
        const unsigned long address = std::strtoul(line.c_str(), nullptr, 16);
        if (open >= 0)
            theirLength[open] = static_cast<unsigned>(address - open * kSlot);
        open = -1;
        if (address % kSlot || address / kSlot >= 65536)
            continue;
        theirs[address / kSlot] = line.compare(text + 1, 6, ".short") == 0 ? 0 : 1;
        open = static_cast<long>(address / kSlot);
    }

    std::vector<unsigned> met(std::size(kObjdumpExplained), 0);
    unsigned unexplained = 0, instructions = 0, lengthsCompared = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        ASSERT_NE(theirs[op], -1) << "objdump's listing has no line at the slot of " << std::hex << op;
        instructions += theirs[op];
        if (static_cast<bool>(theirs[op]) == ours[op]) {
            // Where both decode the word, they take as many extension words.
            if (ours[op]) {
                const Disassembly d = disassemble(image.data() + op * kSlot, kSlot, 0);
                EXPECT_EQ(theirLength[op], d.length) << std::hex << op << " \"" << d.text << "\"";
                lengthsCompared++;
            }
            continue;
        }
        bool explained = false;
        for (size_t e = 0; e < std::size(kObjdumpExplained) && !explained; ++e)
            if (kObjdumpExplained[e].covers(static_cast<uint16_t>(op), ours[op])) {
                explained = true;
                ++met[e];
            }
        if (explained)
            continue;
        if (unexplained++ < 40) {
            const Disassembly d = disassemble(image.data() + op * kSlot, kSlot, op * kSlot);
            ADD_FAILURE() << std::hex << op << " \"" << d.text << "\": "
                          << (ours[op] ? "objdump calls it data" : "objdump calls it an instruction");
        }
    }
    EXPECT_EQ(unexplained, 0u);
    for (size_t e = 0; e < met.size(); ++e) {
        EXPECT_GT(met[e], 0u) << "the explained difference \"" << kObjdumpExplained[e].what
                              << "\" no longer occurs: take it off the list";
        std::printf("explained: %u x %s\n", met[e], kObjdumpExplained[e].what);
    }
    std::printf("objdump: %u of 65536 words are instructions; %u lengths agree\n", instructions, lengthsCompared);
}
