// The decoder: a 65,536-entry index from opcode word to formatter row, and
// the formatters that turn a row and the instruction's words into text.
#include "debugger/disassembler.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/disassembler_table.h"

namespace korvo {

using namespace disasm;

namespace {

// ---- the index -------------------------------------------------------------

// Mode bit of an EA field (mode in bits 5-3, register in bits 2-0); 0 for
// the mode-7 registers 5-7, which name no mode.
uint16_t modeBit(unsigned ea) {
    const unsigned mode = (ea >> 3) & 7, reg = ea & 7;
    if (mode < 7)
        return static_cast<uint16_t>(1u << mode);
    return reg <= 4 ? static_cast<uint16_t>(kModeAbsW << reg) : 0;
}

// The size a row's opcode word gives, or -1 where the size field takes no
// row. 0 byte, 1 word, 2 long, 3 none.
int sizeOf(const Row& row, uint16_t op) {
    switch (row.size) {
    case Size::Unsized: return 3;
    case Size::Byte: return 0;
    case Size::Word: return 1;
    case Size::Long: return 2;
    case Size::Bits76: {
        const int s = (op >> 6) & 3;
        return s == 3 ? -1 : s;
    }
    case Size::Bit6: return (op & 0x40) ? 2 : 1;
    case Size::Branch: return (op & 0xFF) ? 0 : 1;
    }
    return -1;
}

bool rowTakes(const Row& row, uint16_t op) {
    if ((op & row.mask) != row.match)
        return false;
    const int size = sizeOf(row, op);
    if (size < 0)
        return false;
    if (row.eaModes) {
        const uint16_t mode = modeBit(op & 0x3F);
        if (!(mode & row.eaModes))
            return false;
        if ((row.flags & kNoByteAn) && size == 0 && mode == kModeAn)
            return false;
    }
    if (row.destModes && !(modeBit(((op >> 3) & 0x38) | ((op >> 9) & 7)) & row.destModes))
        return false;
    return true;
}

const char* const kConditions[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                     "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
const char* const kShifts[8] = {"asr", "asl", "lsr", "lsl", "roxr", "roxl", "ror", "rol"};
const char* const kSizeSuffix[3] = {".b", ".w", ".l"};

// A mnemonic as written, with its size suffix and the space before the
// operands: "move.l ", "dbeq ", "rts". Copied whole, padding and all.
struct Name {
    char text[15];
    uint8_t length;
};

// For each opcode word its formatter row (plus one; 0 for data), its
// operation size and its mnemonic, all worked out once.
struct Index {
    uint8_t row[65536];
    int8_t size[65536];
    uint16_t name[65536];
    Name names[512];
    unsigned nameCount = 0;

    Index() {
        static constexpr uint16_t kNoName = 0xFFFF;
        std::vector<uint16_t> nameByKey(kRowCount * 4 * 16 * 32, kNoName);
        // Rows by opcode line, in table order: a word is tried only against
        // the rows of its line.
        unsigned byLine[16][kRowCount], inLine[16] = {};
        for (unsigned i = 0; i < kRowCount; ++i) {
            const unsigned line = kRows[i].match >> 12;
            byLine[line][inLine[line]++] = i;
        }
        for (uint32_t op = 0; op < 65536; ++op) {
            row[op] = 0;
            size[op] = 3;
            name[op] = 0;
            const unsigned line = op >> 12;
            for (unsigned k = 0; k < inLine[line]; ++k) {
                const Row& r = kRows[byLine[line][k]];
                if (rowTakes(r, static_cast<uint16_t>(op))) {
                    row[op] = static_cast<uint8_t>(byLine[line][k] + 1);
                    size[op] = static_cast<int8_t>(sizeOf(r, static_cast<uint16_t>(op)));
                    // The bits that can change the mnemonic's text: the row,
                    // the size, the condition or shift, the branch's width.
                    const unsigned key = ((byLine[line][k] * 4u + static_cast<unsigned>(size[op])) * 16 +
                                          ((op >> 8) & 15)) * 32 + ((op >> 2) & 6) + ((op & 0xFF) ? 1 : 0);
                    if (nameByKey[key] == kNoName)
                        nameByKey[key] = nameOf(r, static_cast<uint16_t>(op), size[op]);
                    name[op] = nameByKey[key];
                    break;
                }
            }
        }
    }

    uint16_t nameOf(const Row& r, uint16_t op, int size) {
        std::string text;
        switch (r.spelling) {
        case Mnemonic::Plain: text = r.text; break;
        case Mnemonic::Condition: text = std::string(r.text) + kConditions[(op >> 8) & 15]; break;
        case Mnemonic::ShiftRegister: text = kShifts[(op >> 2 & 6) | (op >> 8 & 1)]; break;
        case Mnemonic::ShiftMemory: text = kShifts[op >> 8 & 7]; break;
        }
        if (r.size == Size::Branch)
            text += (op & 0xFF) ? ".s" : ".w";
        else if (size < 3 && !(r.flags & kNoSuffix))
            text += kSizeSuffix[size];
        if (r.first != Operand::None)
            text += ' ';
        for (unsigned i = 0; i < nameCount; ++i)
            if (text == names[i].text)
                return static_cast<uint16_t>(i);
        if (text.size() >= sizeof names[0].text || nameCount == std::size(names))
            std::abort(); // the table's rows make neither
        Name& n = names[nameCount];
        std::memset(n.text, 0, sizeof n.text);
        std::memcpy(n.text, text.data(), text.size());
        n.length = static_cast<uint8_t>(text.size());
        return static_cast<uint16_t>(nameCount++);
    }
};

inline const Index& index() {
    static const Index built;
    return built;
}

// ---- text ------------------------------------------------------------------

const char kHexDigits[] = "0123456789abcdef";

// Appends to the result's text. No check per character: the buffer holds
// the longest text there can be (kDisassemblyTextSize says why).
struct Text {
    char* at;

    void put(char c) { *at++ = c; }
    template <size_t N>
    void put(const char (&literal)[N]) {
        std::memcpy(at, literal, N - 1);
        at += N - 1;
    }
    void put(const char* s, size_t n) {
        std::memcpy(at, s, n);
        at += n;
    }
    void putName(const char* s) { put(s, std::strlen(s)); }
    void hexDigits(uint32_t v, int digits) {
        put('$');
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            put(kHexDigits[(v >> shift) & 15]);
    }
    void hex(uint32_t v) { hexDigits(v, (35 - __builtin_clz(v | 1)) / 4); }
    void signedHex(int32_t v) {
        if (v < 0) {
            put('-');
            hex(0u - static_cast<uint32_t>(v));
        } else {
            hex(static_cast<uint32_t>(v));
        }
    }
    void decimal(int v) {
        if (v < 0) {
            put('-');
            v = -v;
        }
        if (v >= 100)
            put(static_cast<char>('0' + v / 100));
        if (v >= 10)
            put(static_cast<char>('0' + v / 10 % 10));
        put(static_cast<char>('0' + v % 10));
    }
    void dataRegister(unsigned r) {
        at[0] = 'd';
        at[1] = static_cast<char>('0' + (r & 7));
        at += 2;
    }
    void addressRegister(unsigned r) {
        at[0] = 'a';
        at[1] = static_cast<char>('0' + (r & 7));
        at += 2;
    }
    void terminate() { *at = 0; }
};

// ---- words -----------------------------------------------------------------

struct BufferWords {
    const uint8_t* bytes;
    size_t size;
    bool read(unsigned i, uint16_t& w) const {
        const size_t at = 2 * static_cast<size_t>(i);
        if (size < 2 || at > size - 2)
            return false;
        w = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
        return true;
    }
};

struct PeekWords {
    uint32_t address;
    bool read(unsigned i, uint16_t& w) const {
        w = static_cast<uint16_t>(peekWord(address + 2 * i));
        return true;
    }
};

// ---- the decoder -----------------------------------------------------------

template <class Words>
struct Decoder {
    const Words& words;
    Disassembly& d;
    uint32_t address;
    const SymbolLookup* symbols;
    uint16_t op;
    int size; // 0 byte, 1 word, 2 long, 3 none
    unsigned next = 1; // the next extension word
    bool truncated = false; // the words ran out before the instruction did
    bool invalid = false;   // an extension word makes the opcode word no instruction

    unsigned loaded = 1; // bit i: words[i] was read

    // The extension word at `next`, read once however often it is asked for.
    uint16_t fetch() {
        const unsigned i = next;
        if (i >= kMaxInstructionWords) {
            truncated = true;
            return 0;
        }
        if (!(loaded >> i & 1)) {
            if (!words.read(i, d.words[i])) {
                truncated = true;
                return 0;
            }
            loaded |= 1u << i;
        }
        ++next;
        return d.words[i];
    }
    // Address of the next extension word: the base of PC-relative modes and
    // of branches.
    uint32_t here() const { return address + 2 * next; }

    void addressText(Text& t, uint32_t a) {
        uint32_t offset = 0;
        const char* name = symbols && symbols->find ? symbols->find(symbols->context, a, &offset) : nullptr;
        if (!name) {
            t.hex(a);
            return;
        }
        t.put(name, strnlen(name, kMaxSymbolText));
        if (offset) {
            t.put('+');
            t.hex(offset);
        }
    }

    void indexRegister(Text& t, uint16_t ext) {
        if (ext & 0x8000)
            t.addressRegister(ext >> 12);
        else
            t.dataRegister(ext >> 12);
        t.put((ext & 0x0800) ? ".l" : ".w", 2);
    }

    void immediate(Text& t) {
        t.put('#');
        const uint16_t w = fetch();
        if (size == 0)
            t.hex(w & 0xFF);
        else if (size == 2)
            t.hex(static_cast<uint32_t>(w) << 16 | fetch());
        else
            t.hex(w);
    }

    void ea(Text& t, unsigned mode, unsigned reg) {
        switch (mode) {
        case 0: t.dataRegister(reg); return;
        case 1: t.addressRegister(reg); return;
        case 2: t.put('('); t.addressRegister(reg); t.put(')'); return;
        case 3: t.put('('); t.addressRegister(reg); t.put(")+"); return;
        case 4: t.put("-("); t.addressRegister(reg); t.put(')'); return;
        case 5:
            t.signedHex(static_cast<int16_t>(fetch()));
            t.put('('); t.addressRegister(reg); t.put(')');
            return;
        case 6: {
            // The 68000 ignores bits 10-8 of the brief extension word.
            const uint16_t ext = fetch();
            t.signedHex(static_cast<int8_t>(ext & 0xFF));
            t.put('('); t.addressRegister(reg); t.put(',');
            indexRegister(t, ext);
            t.put(')');
            return;
        }
        default: break;
        }
        switch (reg) {
        case 0:
            addressText(t, static_cast<uint32_t>(static_cast<int16_t>(fetch())));
            t.put(".w");
            return;
        case 1: {
            const uint32_t high = fetch();
            addressText(t, high << 16 | fetch());
            t.put(".l");
            return;
        }
        case 2: {
            const uint32_t base = here();
            addressText(t, base + static_cast<uint32_t>(static_cast<int16_t>(fetch())));
            t.put("(pc)");
            return;
        }
        case 3: {
            const uint32_t base = here();
            const uint16_t ext = fetch();
            addressText(t, base + static_cast<uint32_t>(static_cast<int8_t>(ext & 0xFF)));
            t.put("(pc,");
            indexRegister(t, ext);
            t.put(')');
            return;
        }
        default: immediate(t); return;
        }
    }

    // MOVEM's list, "d0-d3/a0"; the mask of -(An) runs from a7 down to d0.
    void registerList(Text& t) {
        uint16_t mask = fetch();
        if (((op >> 3) & 7) == 4 && !(op & 0x0400)) {
            uint16_t r = 0;
            for (int i = 0; i < 16; ++i)
                r = static_cast<uint16_t>(r | ((mask >> i & 1) << (15 - i)));
            mask = r;
        }
        if (!mask) {
            t.put("#0");
            return;
        }
        bool first = true;
        for (int i = 0; i < 16;) {
            if (!(mask >> i & 1)) {
                ++i;
                continue;
            }
            int last = i; // runs stop at the end of each register bank
            while (last + 1 < 16 && (last + 1) % 8 && (mask >> (last + 1) & 1))
                ++last;
            if (!first)
                t.put('/');
            first = false;
            auto reg = [&](int n) { n < 8 ? t.dataRegister(n) : t.addressRegister(n); };
            reg(i);
            if (last > i) {
                t.put(last == i + 1 ? '/' : '-');
                reg(last);
            }
            i = last + 1;
        }
    }

    // Writes one operand; an unknown MOVEC control register, or a MOVES
    // extension word with its low bits set, marks the opcode word as no
    // instruction.
    void operand(Text& t, Operand kind) {
        switch (kind) {
        case Operand::None: return;
        case Operand::Ea: ea(t, (op >> 3) & 7, op & 7); return;
        case Operand::MoveDest: ea(t, (op >> 6) & 7, (op >> 9) & 7); return;
        case Operand::Dn9: t.dataRegister(op >> 9); return;
        case Operand::An9: t.addressRegister(op >> 9); return;
        case Operand::Dn0: t.dataRegister(op); return;
        case Operand::An0: t.addressRegister(op); return;
        case Operand::PreDec0: t.put("-("); t.addressRegister(op); t.put(')'); return;
        case Operand::PreDec9: t.put("-("); t.addressRegister(op >> 9); t.put(')'); return;
        case Operand::PostInc0: t.put('('); t.addressRegister(op); t.put(")+"); return;
        case Operand::PostInc9: t.put('('); t.addressRegister(op >> 9); t.put(")+"); return;
        case Operand::Immediate: immediate(t); return;
        case Operand::ShiftCount:
            if (op & 0x20) {
                t.dataRegister(op >> 9);
                return;
            }
            [[fallthrough]];
        case Operand::Quick: {
            const int q = (op >> 9) & 7;
            t.put('#');
            t.decimal(q ? q : 8);
            return;
        }
        case Operand::Moveq: t.put('#'); t.decimal(static_cast<int8_t>(op & 0xFF)); return;
        case Operand::Trap: t.put('#'); t.decimal(op & 15); return;
        case Operand::Bkpt: t.put('#'); t.decimal(op & 7); return;
        case Operand::BitNumber: t.put('#'); t.decimal(fetch() & 0xFF); return;
        case Operand::MovepDisp: ea(t, 5, op & 7); return;
        case Operand::BranchTarget: {
            const uint32_t base = here();
            const int32_t disp = (op & 0xFF) ? static_cast<int8_t>(op & 0xFF) : static_cast<int16_t>(fetch());
            addressText(t, base + static_cast<uint32_t>(disp));
            return;
        }
        case Operand::DbccTarget: {
            const uint32_t base = here();
            addressText(t, base + static_cast<uint32_t>(static_cast<int16_t>(fetch())));
            return;
        }
        case Operand::RegisterList: registerList(t); return;
        case Operand::Ccr: t.put("ccr"); return;
        case Operand::Sr: t.put("sr"); return;
        case Operand::Usp: t.put("usp"); return;
        case Operand::UnsignedWord: t.put('#'); t.hex(fetch()); return;
        case Operand::SignedWord: t.put('#'); t.signedHex(static_cast<int16_t>(fetch())); return;
        case Operand::Movec: {
            const uint16_t ext = fetch();
            const char* control = nullptr;
            switch (ext & 0x0FFF) {
            case 0x000: control = "sfc"; break;
            case 0x001: control = "dfc"; break;
            case 0x800: control = "usp"; break;
            case 0x801: control = "vbr"; break;
            default: invalid = true; return; // the 68010 has no other control register
            }
            auto general = [&] { (ext & 0x8000) ? t.addressRegister(ext >> 12) : t.dataRegister(ext >> 12); };
            if (op & 1) {
                general();
                t.put(',');
                t.putName(control);
            } else {
                t.putName(control);
                t.put(',');
                general();
            }
            return;
        }
        case Operand::MovesRegister: {
            const uint16_t ext = fetch();
            if (ext & 0x07FF) {
                invalid = true; // bits the manual gives as zero
                return;
            }
            (ext & 0x8000) ? t.addressRegister(ext >> 12) : t.dataRegister(ext >> 12);
            return;
        }
        }
    }
};

void data(Disassembly& d) {
    Text t{d.text};
    t.put("dc.w ");
    t.hexDigits(d.words[0], 4);
    t.terminate();
    d.length = 2;
    d.isInstruction = false;
    d.is68010 = false;
}

template <class Words>
Disassembly decode(const Words& words, uint32_t address, const SymbolLookup* symbols) {
    Disassembly d;
    d.text[0] = 0;
    d.length = 0;
    d.isInstruction = false;
    d.is68010 = false;
    d.truncated = false;
    uint16_t op;
    if (!words.read(0, op)) {
        d.truncated = true;
        return d;
    }
    d.words[0] = op;
    const Index& at = index();
    const unsigned rowNumber = at.row[op];
    if (!rowNumber) {
        data(d);
        return d;
    }
    const Row& row = kRows[rowNumber - 1];
    Decoder<Words> dec{words, d, address, symbols, op, at.size[op]};

    Text t{d.text};
    const Name& name = at.names[at.name[op]];
    std::memcpy(t.at, name.text, sizeof name.text);
    t.at += name.length;
    if (row.first != Operand::None) {
        // Operands are written in the order of the syntax. Where the one
        // written first has its extension words after the other's single
        // word (MOVEM to registers, MOVES to a register), it reads from the
        // second extension word on, and the other from the first.
        bool outOfOrder = row.flags & kSwapOrder;
        Operand first = row.first, second = row.second;
        if (row.flags & kMovesOrder) {
            const uint16_t ext = dec.fetch();
            dec.next = 1;
            if (!dec.truncated && !(ext & 0x0800)) {
                outOfOrder = true; // memory to register: "moves.l (a0),d0"
                first = row.second;
                second = row.first;
            }
        }
        if (!outOfOrder) {
            dec.operand(t, first);
            if (second != Operand::None) {
                t.put(',');
                dec.operand(t, second);
            }
        } else {
            dec.next = 2;
            dec.operand(t, first);
            const unsigned end = dec.next;
            dec.next = 1;
            t.put(',');
            dec.operand(t, second);
            if (end > dec.next)
                dec.next = end;
        }
    }
    t.terminate();
    if (dec.truncated) {
        d.text[0] = 0;
        d.truncated = true;
        return d;
    }
    if (dec.invalid) {
        data(d);
        return d;
    }
    d.length = static_cast<uint8_t>(2 * dec.next);
    d.isInstruction = true;
    d.is68010 = row.flags & k68010;
    return d;
}

} // namespace

Disassembly disassemble(const uint8_t* bytes, size_t size, uint32_t address, const SymbolLookup* symbols) {
    return decode(BufferWords{bytes, size}, address, symbols);
}

Disassembly disassembleAt(uint32_t address, const SymbolLookup* symbols) {
    return decode(PeekWords{address}, address, symbols);
}

} // namespace korvo
