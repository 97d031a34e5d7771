// The decoder: a 65,536-entry index from opcode word to formatter row, and
// the formatters that turn a row and the instruction's words into text.
#include "debugger/disassembler.h"

#include <cstring>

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

// Row number plus one for each opcode word; 0 for data.
struct Index {
    uint8_t row[65536];
    Index() {
        for (uint32_t op = 0; op < 65536; ++op) {
            row[op] = 0;
            for (unsigned i = 0; i < kRowCount; ++i)
                if (rowTakes(kRows[i], static_cast<uint16_t>(op))) {
                    row[op] = static_cast<uint8_t>(i + 1);
                    break;
                }
        }
    }
};

const Index& index() {
    static const Index built;
    return built;
}

// ---- text ------------------------------------------------------------------

const char kHexDigits[] = "0123456789abcdef";
const char* const kConditions[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                     "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
const char* const kShifts[8] = {"asr", "asl", "lsr", "lsl", "roxr", "roxl", "ror", "rol"};
const char kSizeSuffix[3][3] = {".b", ".w", ".l"};

// Appends to a fixed buffer; text past its end is dropped, and the buffer
// always stays NUL-terminated.
struct Text {
    char* at;
    char* end; // one before the last byte, kept for the NUL

    void put(char c) {
        if (at < end)
            *at++ = c;
    }
    void put(const char* s) {
        while (*s && at < end)
            *at++ = *s++;
    }
    void put(const char* s, size_t limit) {
        while (limit-- && *s && at < end)
            *at++ = *s++;
    }
    void hex(uint32_t v) {
        put('$');
        int shift = 28;
        while (shift > 0 && !(v >> shift))
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            put(kHexDigits[(v >> shift) & 15]);
    }
    void hexDigits(uint32_t v, int digits) {
        put('$');
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            put(kHexDigits[(v >> shift) & 15]);
    }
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
        char digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            put(digits[--n]);
    }
    void dataRegister(unsigned r) {
        put('d');
        put(static_cast<char>('0' + (r & 7)));
    }
    void addressRegister(unsigned r) {
        put('a');
        put(static_cast<char>('0' + (r & 7)));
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

// One operand's text before the operands are put in display order.
struct Field {
    char text[kDisassemblyTextSize];
    Text out() { return Text{text, text + sizeof text - 1}; }
};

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

    uint16_t fetch() {
        uint16_t w = 0;
        if (next >= kMaxInstructionWords || !words.read(next, w)) {
            truncated = true;
            return 0;
        }
        d.words[next++] = w;
        return w;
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
        t.put(name, kMaxSymbolText);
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
        t.put((ext & 0x0800) ? ".l" : ".w");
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
            // The 68000 reads bits 10-8 of the brief extension word as zero.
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

    // Writes one operand; an unknown MOVEC control register marks the
    // opcode word as no instruction.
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
                t.put(control);
            } else {
                t.put(control);
                t.put(',');
                general();
            }
            return;
        }
        case Operand::MovesRegister: {
            const uint16_t ext = fetch();
            (ext & 0x8000) ? t.addressRegister(ext >> 12) : t.dataRegister(ext >> 12);
            return;
        }
        }
    }

    void mnemonic(Text& t, const Row& row) {
        switch (row.spelling) {
        case Mnemonic::Plain: t.put(row.text); break;
        case Mnemonic::Condition: t.put(row.text); t.put(kConditions[(op >> 8) & 15]); break;
        case Mnemonic::ShiftRegister: t.put(kShifts[(op >> 2 & 6) | (op >> 8 & 1)]); break;
        case Mnemonic::ShiftMemory: t.put(kShifts[(op >> 8 & 7)]); break;
        }
        if (row.size == Size::Branch)
            t.put((op & 0xFF) ? ".s" : ".w");
        else if (size < 3 && !(row.flags & kNoSuffix))
            t.put(kSizeSuffix[size]);
    }
};

void data(Disassembly& d) {
    Text t{d.text, d.text + sizeof d.text - 1};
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
    const unsigned rowNumber = index().row[op];
    if (!rowNumber) {
        data(d);
        return d;
    }
    const Row& row = kRows[rowNumber - 1];
    Decoder<Words> dec{words, d, address, symbols, op, sizeOf(row, op)};

    Text t{d.text, d.text + sizeof d.text - 1};
    dec.mnemonic(t, row);
    if (row.first != Operand::None) {
        t.put(' ');
        if (row.second == Operand::None) {
            dec.operand(t, row.first);
        } else {
            // Operands are formatted in the order of their extension words
            // and written in the order of the syntax.
            Field a, b;
            Text ta = a.out(), tb = b.out();
            const bool swapped = row.flags & kSwapOrder;
            dec.operand(ta, swapped ? row.second : row.first);
            dec.operand(tb, swapped ? row.first : row.second);
            ta.terminate();
            tb.terminate();
            bool aFirst = !swapped;
            if ((row.flags & kMovesOrder) && !(d.words[1] & 0x0800))
                aFirst = !aFirst; // memory to register: "moves.l (a0),d0"
            t.put(aFirst ? a.text : b.text);
            t.put(',');
            t.put(aFirst ? b.text : a.text);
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
