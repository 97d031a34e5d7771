/*
 * Predicts what the core leaves behind when an instruction of a test takes an address error, or
 * jumps to an odd target. modelAddressError loads the test's initial state into a Machine and lets
 * the opcode's line choose one of three courses: carry on past the fault, stop after the first
 * access, or end at the fault. Reads, stores and exception frames collect in the Machine and are
 * copied into the result, with a charge based on the published count or on the cycles spent before
 * the access. Extension words must be fetched in instruction order, because each frame records the
 * PC as it stands at the fault. Whatever the model cannot handle is reported as text in unknown.
 */
#include "tools/conformance/fault_model.h"

#include <algorithm>
#include <utility>

#include "tools/conformance/counts.h"
#include "tools/conformance/expected_differences.h"
#include "tools/conformance/instruction_forms.h"

namespace korvo::conformance {

namespace {

constexpr uint32_t kX = 0x10, kN = 0x08, kZ = 0x04, kV = 0x02, kC = 0x01;

uint32_t maskOf(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
uint32_t topOf(int size) { return size == 1 ? 0x80u : size == 2 ? 0x8000u : 0x80000000u; }
uint32_t signExtended(uint32_t v, int size) {
    return size == 1 ? static_cast<uint32_t>(static_cast<int8_t>(v))
         : size == 2 ? static_cast<uint32_t>(static_cast<int16_t>(v))
                     : v;
}
// A byte step of A7 is 2, so that the stack pointer stays even.
int stepOf(int size, unsigned reg) { return size == 1 && reg == 7 ? 2 : size; }
uint32_t nz(uint32_t r, int size) { return ((r & topOf(size)) ? kN : 0) | ((r & maskOf(size)) == 0 ? kZ : 0); }

// ---- the operations that run on, with the 68000's flags ----

struct Result {
    uint32_t value;
    uint32_t ccr; // X N Z V C
};

// dst + src + carry; X from the carry; Z kept on a zero result when sticky.
Result add(uint32_t dst, uint32_t src, int size, uint32_t ccr, bool extended) {
    const uint32_t m = maskOf(size);
    dst &= m;
    src &= m;
    const uint32_t in = extended && (ccr & kX) ? 1 : 0;
    // The sum is 64 bits wide so that the carry out of a long is visible. For bytes, 0xFF + 0x01
    // gives 0x100, which is above the mask 0xFF: C and X are set and the result is 0.
    const uint64_t sum = uint64_t{dst} + src + in;
    const uint32_t r = static_cast<uint32_t>(sum) & m;
    uint32_t f = sum > m ? (kC | kX) : 0;
    f |= (r & topOf(size)) ? kN : 0;
    // Overflow means that both operands differ in sign from the result: 0x7F + 0x01 = 0x80 as
    // bytes sets V and N but no carry.
    f |= ((src ^ r) & (dst ^ r) & topOf(size)) ? kV : 0;
    f |= r == 0 ? (extended ? (ccr & kZ) : kZ) : 0;
    return {r, f};
}

// dst - src; X from the borrow unless it is a comparison.
Result subtract(uint32_t dst, uint32_t src, int size, uint32_t ccr, bool compare) {
    const uint32_t m = maskOf(size);
    dst &= m;
    src &= m;
    const uint32_t r = (dst - src) & m;
    // Both operands are already masked, so a plain unsigned comparison finds the borrow. As bytes,
    // 0x00 - 0x01 gives 0xFF with C and N, while 0x80 - 0x01 gives 0x7F with V and no C.
    uint32_t f = src > dst ? kC : 0;
    f |= compare ? (ccr & kX) : (f ? kX : 0);
    f |= nz(r, size);
    f |= ((src ^ dst) & (r ^ dst) & topOf(size)) ? kV : 0;
    return {r, f};
}

// V and C are cleared by leaving them out; X is carried over.
Result logic(uint32_t r, int size, uint32_t ccr) { return {r & maskOf(size), (ccr & kX) | nz(r, size)}; }

// A memory word shifted or rotated by one; kind from bits 10-9 (arithmetic,
// logical, through X, rotate), left when bit 8 is set.
Result shiftByOne(uint32_t v, unsigned kind, bool left, uint32_t ccr) {
    v &= 0xFFFF;
    const bool out = left ? (v & 0x8000) : (v & 1);
    const bool x = ccr & kX;
    uint32_t r;
    switch (kind) {
    case 0: r = left ? v << 1 : (v >> 1) | (v & 0x8000); break;
    case 1: r = left ? v << 1 : v >> 1; break;
    case 2: r = left ? (v << 1) | (x ? 1 : 0) : (v >> 1) | (x ? 0x8000 : 0); break;
    default: r = left ? (v << 1) | (v >> 15) : (v >> 1) | (v << 15); break;
    }
    r &= 0xFFFF;
    uint32_t f = nz(r, 2) | (out ? kC : 0);
    if (kind == 3)
        f |= ccr & kX;
    else
        f |= out ? kX : 0;
    // Only an arithmetic left shift can set V, when the sign bit changes: 0x4000 becomes 0x8000,
    // which sets V and N with C clear.
    if (kind == 0 && left && ((v ^ r) & 0x8000))
        f |= kV;
    return {r, f};
}

// ---- the core's processor, for one instruction ----

struct Machine {
    const VectorTest& t;
    uint16_t op;
    uint32_t d[8];
    uint32_t a[8]; // a[7]: the active stack pointer
    uint32_t asp;
    uint32_t sr;
    uint32_t pc; // the next instruction word's address
    uint32_t handler;
    bool faulted = false;
    // Set once a fault has switched from user to supervisor mode; from then on asp holds the user
    // stack pointer.
    bool leftUser = false;
    // The bytes from guardLow up to but not including guardTop hold this instruction's frames;
    // write() drops a store that touches them.
    uint32_t guardLow = 0, guardTop = 0;
    std::vector<StackedFrame> frames;
    std::vector<Store> stores;
    // In order of writing, so a later entry for the same address replaces an earlier one;
    // memoryWord searches from the end for that reason.
    std::vector<MemoryWord> written; // what this instruction wrote, frames included
    std::vector<BusRead> reads;
    // Once this is not empty the model has given up, and the text says why. modelAddressError then
    // discards the state.
    std::string unknown;

    explicit Machine(const VectorTest& test) : t(test), op(test.opcode()) {
        const CpuState& in = t.initial;
        std::copy(in.d, in.d + 8, d);
        std::copy(in.a, in.a + 7, a);
        const bool supervisor = in.sr & 0x2000;
        a[7] = supervisor ? in.ssp : in.usp;
        asp = supervisor ? in.usp : in.ssp;
        sr = in.sr;
        pc = instructionAddress(t) + 2;
        // Vector 3, the address error vector, lies at address 12.
        handler = initialLong(t, 3 * 4);
    }

    uint16_t fetch() {
        const uint16_t w = initialWord(t, pc);
        pc += 2;
        return w;
    }

    // Decodes a brief extension word. For example, 0x90FE selects A1 (bit 15 set, register 1),
    // uses its low word sign-extended because bit 11 is clear, and adds a displacement of -2.
    uint32_t index(uint32_t base) {
        const uint16_t brief = fetch();
        const unsigned r = (brief >> 12) & 7;
        uint32_t x = (brief & 0x8000) ? a[r] : d[r];
        if (!(brief & 0x0800))
            x = signExtended(x, 2);
        return base + x + signExtended(brief & 0xFF, 1);
    }

    // The operand's address, its extension words fetched; -(An) lowered
    // but not stored.
    uint32_t address(Mode m, unsigned reg, int size) {
        switch (m) {
        case Mode::Ind: case Mode::PostInc: return a[reg];
        case Mode::PreDec: return a[reg] - stepOf(size, reg);
        case Mode::Disp: return a[reg] + signExtended(fetch(), 2);
        case Mode::Index: return index(a[reg]);
        case Mode::AbsW: return signExtended(fetch(), 2);
        case Mode::AbsL: {
            // The high word is fetched in a statement of its own because C++ does not fix the
            // order in which the operands of | are evaluated.
            const uint32_t high = fetch();
            return (high << 16) | fetch();
        }
        case Mode::PcDisp: {
            // PC-relative operands count from the extension word itself, so the base is taken
            // before fetch() moves the PC. The indexed form below gets the same by passing pc by
            // value.
            const uint32_t base = pc;
            return base + signExtended(fetch(), 2);
        }
        case Mode::PcIndex: return index(pc);
        default:
            unknown = "no memory operand";
            return 0;
        }
    }

    // The frame, the switch to supervisor mode and the handler's PC. The
    // frames of one instruction lie one below the other, and its later
    // stores may not land in them.
    void addressError(uint32_t access) {
        if (!unknown.empty())
            return;
        StackedFrame f{};
        f.access = access & 0xFFFFFF;
        f.ir = op;
        // The upper eleven bits come from the opcode and the low five are fixed at 5, whether the
        // access was a read or a write. Opcode 0x3010 gives 0x3005.
        f.status = static_cast<uint16_t>((op & 0xFFE0) | 5);
        f.sr = static_cast<uint16_t>(sr);
        f.pc = pc;
        const bool fromUser = !(sr & 0x2000);
        if (fromUser)
            std::swap(a[7], asp);
        // Sets the supervisor bit and clears trace, keeping the interrupt mask and the flags:
        // 0x8004 becomes 0x2004. The frame has already taken the old value.
        sr = (sr | 0x2000) & 0x27FF;
        const uint32_t sp = a[7];
        if (sp & 1) {
            unknown = "the frame would lie at an odd stack pointer";
            return;
        }
        f.base = (sp - 14) & 0xFFFFFF;
        a[7] = sp - 14;
        noteRead(3 * 4, 4);
        // The 14 bytes of the frame go into written but not into stores, since frames are reported
        // separately. With the stack pointer at 0x1000 the status word lies at 0xFF2, the access
        // address at 0xFF4, the opcode at 0xFF8, SR at 0xFFA and the PC at 0xFFC.
        storeLong(sp - 4, f.pc);
        storeWord(sp - 6, f.sr);
        storeWord(sp - 8, f.ir);
        storeLong(sp - 12, f.access);
        storeWord(sp - 14, f.status);
        // A frame directly below the previous one extends the guarded range; any other starts a
        // new range. After a first frame at 0xFF2 to 0x1000, a second one makes it 0xFE4 to
        // 0x1000. This must come before guardLow and faulted are updated, since it tests their old
        // values.
        guardTop = faulted && (sp & 0xFFFFFF) == guardLow ? guardTop : sp & 0xFFFFFF;
        guardLow = f.base;
        faulted = true;
        leftUser = leftUser || fromUser;
        pc = handler;
        frames.push_back(f);
    }

    uint16_t memoryWord(uint32_t address) const {
        address &= 0xFFFFFE;
        for (auto w = written.rbegin(); w != written.rend(); ++w)
            if (w->address == address)
                return w->value;
        return initialWord(t, address);
    }
    void storeWord(uint32_t address, uint16_t value) { written.push_back({address & 0xFFFFFE, value}); }
    void storeLong(uint32_t address, uint32_t value) {
        storeWord(address, static_cast<uint16_t>(value >> 16));
        storeWord(address + 2, static_cast<uint16_t>(value));
    }

    void noteRead(uint32_t address, int size) {
        address &= 0xFFFFFF;
        if (size == 1) {
            reads.push_back({address, 1, 0});
            return;
        }
        // A long is noted as two word reads.
        for (int k = 0; k < size; k += 2)
            reads.push_back({(address + k) & 0xFFFFFF, 2, 0});
    }

    uint32_t read(uint32_t address, int size) {
        // Bytes never fault. A faulting read still returns a value, the frame's status word, and
        // an instruction that runs on computes with it: MOVE.W (A0),D0, opcode 0x3010, puts 0x3005
        // into D0.
        if (size > 1 && (address & 1)) {
            addressError(address);
            return (op & 0xFFE0) | 5;
        }
        noteRead(address, size);
        const uint16_t w = memoryWord(address);
        if (size == 1)
            return (address & 1) ? (w & 0xFF) : (w >> 8);
        if (size == 2)
            return w;
        return (static_cast<uint32_t>(w) << 16) | memoryWord(address + 2);
    }

    void write(uint32_t address, int size, uint32_t value) {
        if (size > 1 && (address & 1)) {
            addressError(address);
            return;
        }
        const uint32_t at = address & 0xFFFFFF;
        const uint32_t length = (guardTop - guardLow) & 0xFFFFFF;
        // The differences wrap at 24 bits. The first test catches a store that starts inside the
        // frames, the second one that starts just below and reaches into them. With the frames
        // from 0xFF2, a long at 0xFF0 is dropped, as 2 < 4, but a word there is stored.
        if (faulted && (((at - guardLow) & 0xFFFFFF) < length || ((guardLow - at) & 0xFFFFFF) < uint32_t(size)))
            return;
        stores.push_back({at, size, value & maskOf(size)});
        if (size == 1) {
            const uint16_t w = memoryWord(at);
            storeWord(at, (at & 1) ? static_cast<uint16_t>((w & 0xFF00) | (value & 0xFF))
                                   : static_cast<uint16_t>((w & 0x00FF) | ((value & 0xFF) << 8)));
        } else if (size == 2) {
            storeWord(at, static_cast<uint16_t>(value));
        } else {
            storeLong(at, value);
        }
    }

    // An address register step after an access. Once the instruction has
    // faulted, A7 stays at its frames: a step formed from the user stack
    // pointer before the fault goes to that pointer, any other is dropped.
    void step(unsigned reg, uint32_t value, bool formedAfterFault) {
        if (reg == 7 && faulted) {
            if (leftUser && !formedAfterFault)
                asp = value;
            return;
        }
        a[reg] = value;
    }

    // Stores the register step of an access. A postincrement is withheld when a word or long
    // access was odd, and so faulted; a predecrement is stored even then.
    void finish(Mode m, unsigned reg, uint32_t address, int size, bool formedAfterFault = false) {
        if (m == Mode::PostInc && (size == 1 || !(address & 1)))
            step(reg, address + stepOf(size, reg), formedAfterFault);
        else if (m == Mode::PreDec)
            step(reg, address, formedAfterFault);
    }

    uint32_t immediate(int size) {
        if (size == 4) {
            const uint32_t high = fetch();
            return (high << 16) | fetch();
        }
        return fetch() & maskOf(size);
    }

    // A source operand at its size, with its register step.
    uint32_t operand(Mode m, unsigned reg, int size) {
        switch (m) {
        case Mode::Dn: return d[reg] & maskOf(size);
        case Mode::An: return a[reg] & maskOf(size);
        case Mode::Imm: return immediate(size);
        default: {
            const uint32_t at = address(m, reg, size);
            const uint32_t v = read(at, size) & maskOf(size);
            finish(m, reg, at, size);
            return v;
        }
        }
    }

    void setData(unsigned reg, uint32_t value, int size) {
        d[reg] = (d[reg] & ~maskOf(size)) | (value & maskOf(size));
    }
    void setFlags(uint32_t ccr) { sr = (sr & ~0x1Fu) | (ccr & 0x1F); }
    uint32_t ccr() const { return sr & 0x1F; }
};

// ---- lines 0-3 and B-E: the instruction runs on ----

// Returns the source operand whose value decides the count (MULU, MULS).
uint32_t runOn(Machine& m) {
    const uint16_t op = m.op;
    const unsigned line = op >> 12, opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    const unsigned reg = op & 7, rx = (op >> 9) & 7;
    const Mode ea = sourceMode(op);

    if (line == 0) { // ORI ANDI SUBI ADDI EORI CMPI to memory
        const unsigned kind = rx;
        const int size = sizeField(op);
        if ((op & 0x0100) || kind == 4 || kind == 7 || size == 8 || !isMemory(ea) || ea == Mode::PcDisp ||
            ea == Mode::PcIndex) {
            m.unknown = "no word or long memory operand";
            return 0;
        }
        // The immediate's words precede those of the operand address, so it has to be fetched
        // first.
        const uint32_t imm = m.immediate(size);
        const uint32_t at = m.address(ea, reg, size);
        const uint32_t dst = m.read(at, size);
        Result r;
        switch (kind) {
        case 0: r = logic(dst | imm, size, m.ccr()); break;
        case 1: r = logic(dst & imm, size, m.ccr()); break;
        case 2: r = subtract(dst, imm, size, m.ccr(), false); break;
        case 3: r = add(dst, imm, size, m.ccr(), false); break;
        case 5: r = logic(dst ^ imm, size, m.ccr()); break;
        default: r = subtract(dst, imm, size, m.ccr(), true); break;
        }
        // The flags change before the write, so a fault there stacks the new ones. ADDI.W to an
        // odd address faults twice, at the read and again at the write, and leaves two frames;
        // CMPI has no write and leaves one.
        m.setFlags(r.ccr);
        if (kind != 6)
            m.write(at, size, r.value);
        m.finish(ea, reg, at, size);
        return 0;
    }

    if (line >= 1 && line <= 3) { // MOVE, MOVEA
        const int size = line == 1 ? 1 : line == 2 ? 4 : 2;
        const Mode dst = moveDestinationMode(op);
        const uint32_t value = m.operand(ea, reg, size);
        if (dst == Mode::An) {
            // MOVEA into A7 after a faulting read is dropped, because A7 has to stay at the
            // frames.
            if (!(isMemory(ea) && rx == 7 && m.faulted))
                m.a[rx] = signExtended(value, size);
            return 0;
        }
        m.setFlags((m.ccr() & kX) | nz(value, size));
        if (dst == Mode::Dn) {
            m.setData(rx, value, size);
            return 0;
        }
        // After a faulting source read the PC stands at the handler: the
        // destination's extension words are not taken from it, and nothing
        // is written.
        if (extensionWords(dst, size) && isMemory(ea) && m.faulted)
            return 0;
        // A destination address formed after a faulting source read may come from the A7 that
        // already points at the frames; step() must then not take it for the user stack pointer.
        const bool formedAfterFault = isMemory(ea) && m.faulted;
        const uint32_t at = m.address(dst, rx, size);
        m.write(at, size, value);
        m.finish(dst, rx, at, size, formedAfterFault);
        return 0;
    }

    if ((line == 0xB || line == 0xC || line == 0xD) && (opmode == 3 || opmode == 7)) {
        const int size = opmodeSize(op);
        if (line == 0xC) { // MULU, MULS
            const uint32_t src = m.operand(ea, reg, 2);
            const uint32_t f = m.d[rx] & 0xFFFF;
            const uint32_t product = opmode == 7 ? static_cast<uint32_t>(int32_t{static_cast<int16_t>(src)} *
                                                                        static_cast<int16_t>(f))
                                                 : src * f;
            m.d[rx] = product;
            m.setFlags((m.ccr() & kX) | nz(product, 4));
            // After a faulting read this is the substituted status word, so the count follows the
            // value that was actually multiplied.
            return src;
        }
        const uint32_t src = signExtended(m.operand(ea, reg, size), size);
        const bool memory = isMemory(ea);
        // If the source read faulted in user mode, A7 is by now the supervisor stack pointer, and
        // the user one that the instruction names is in asp. ADDA's step() below writes its sum
        // back there.
        const uint32_t dst = memory && rx == 7 && m.faulted && m.leftUser ? m.asp : m.a[rx];
        if (line == 0xB) { // CMPA
            m.setFlags(subtract(dst, src, 4, m.ccr(), true).ccr);
        } else if (memory) { // ADDA
            m.step(rx, dst + src, false);
        } else {
            m.a[rx] = dst + src;
        }
        return 0;
    }

    if ((line == 0xB || line == 0xC || line == 0xD) && opmode < 3) { // CMP, AND, ADD <ea>,Dn
        const int size = opmodeSize(op);
        const uint32_t src = m.operand(ea, reg, size);
        const uint32_t dst = m.d[rx];
        Result r = line == 0xB ? subtract(dst, src, size, m.ccr(), true)
                 : line == 0xC ? logic(dst & src, size, m.ccr())
                               : add(dst, src, size, m.ccr(), false);
        m.setFlags(r.ccr);
        if (line != 0xB)
            m.setData(rx, r.value, size);
        return 0;
    }

    if (line == 0xB && mode == 1) { // CMPM (Ay)+,(Ax)+
        const int size = opmodeSize(op);
        const uint32_t srcAt = m.a[reg];
        const uint32_t src = m.read(srcAt, size);
        // The source step is stored before the destination address is taken, so that CMPM with the
        // same register twice reads two successive operands. At an odd word address nothing is
        // stepped, and both reads fault at the same address.
        m.finish(Mode::PostInc, reg, srcAt, size);
        const bool formedAfterFault = m.faulted;
        const uint32_t dstAt = m.a[rx];
        const uint32_t dst = m.read(dstAt, size);
        m.finish(Mode::PostInc, rx, dstAt, size, formedAfterFault);
        m.setFlags(subtract(dst, src, size, m.ccr(), true).ccr);
        return 0;
    }

    if (line == 0xD && mode == 1) { // ADDX -(Ay),-(Ax)
        const int size = opmodeSize(op);
        const uint32_t srcAt = m.a[reg] - stepOf(size, reg);
        const uint32_t src = m.read(srcAt, size);
        m.finish(Mode::PreDec, reg, srcAt, size);
        const bool formedAfterFault = m.faulted;
        // The first predecrement is already stored, so the same register is lowered twice. ADDX.W
        // -(A0),-(A0) with A0 at 0x1001 reads at 0xFFF and 0xFFD and then writes at 0xFFD, which
        // makes three faults and three frames.
        const uint32_t dstAt = m.a[rx] - stepOf(size, rx);
        const uint32_t dst = m.read(dstAt, size);
        const Result r = add(dst, src, size, m.ccr(), true);
        m.setFlags(r.ccr);
        m.write(dstAt, size, r.value);
        m.finish(Mode::PreDec, rx, dstAt, size, formedAfterFault);
        return 0;
    }

    if ((line == 0xB || line == 0xC || line == 0xD) && mode >= 2) { // EOR, AND, ADD Dn,<ea>
        const int size = opmodeSize(op);
        const uint32_t at = m.address(ea, reg, size);
        const uint32_t dst = m.read(at, size);
        const uint32_t src = m.d[rx];
        const Result r = line == 0xB ? logic(dst ^ src, size, m.ccr())
                       : line == 0xC ? logic(dst & src, size, m.ccr())
                                     : add(dst, src, size, m.ccr(), false);
        m.setFlags(r.ccr);
        m.write(at, size, r.value);
        m.finish(ea, reg, at, size);
        return 0;
    }

    // Bits 10 and 9 choose the kind and bit 8 the direction. The operand is a word, so an odd
    // address faults at the read and again at the write.
    if (line == 0xE && ((op >> 6) & 3) == 3 && !(op & 0x0800)) { // shifts and rotates of a memory word
        const uint32_t at = m.address(ea, reg, 2);
        const uint32_t v = m.read(at, 2);
        const Result r = shiftByOne(v, (op >> 9) & 3, op & 0x0100, m.ccr());
        m.setFlags(r.ccr);
        m.write(at, 2, r.value);
        m.finish(ea, reg, at, 2);
        return 0;
    }

    m.unknown = "no form of these lines that can take an address error";
    return 0;
}

// ---- lines 4-7: no further data work ----

// The address of the instruction's first access, its extension words
// fetched (the PC then stands where the frame takes it from).
uint32_t firstAccess(Machine& m) {
    const uint16_t op = m.op;
    const unsigned reg = op & 7;
    const Mode ea = sourceMode(op);
    if (op == 0x4E73 || op == 0x4E75 || op == 0x4E77) // RTE, RTS, RTR
        return m.a[7];
    if ((op & 0xFFF8) == 0x4E58) // UNLK: the long at An
        return m.a[reg];
    // The displacement word is still unfetched here, so the frame's PC points at it.
    if ((op & 0xFFF8) == 0x4E50) // LINK: the push comes before its word
        return m.a[7] - 4;
    if ((op & 0xFFC0) == 0x4E80) { // JSR: the PC moves to the target before the push
        m.pc = m.address(ea, reg, 4);
        return m.a[7] - 4;
    }
    if ((op & 0xFF00) == 0x6100) { // BSR: likewise, from the word after the opcode
        const uint32_t base = m.pc;
        // A zero byte displacement means that a word follows. Both count from the word after the
        // opcode: 0x6100 at 0x1000 followed by 0x0010 goes to 0x1012. The assignment replaces the
        // PC that fetch() has moved.
        m.pc = base + ((op & 0xFF) ? signExtended(op & 0xFF, 1) : signExtended(m.fetch(), 2));
        return m.a[7] - 4;
    }
    if ((op & 0xFFC0) == 0x4840) { // PEA
        // The address itself is not needed, only the fetching of its extension words, which moves
        // the PC that the frame will hold.
        m.address(ea, reg, 4);
        return m.a[7] - 4;
    }
    if ((op & 0xFB80) == 0x4880) { // MOVEM: the first register's address
        const int size = (op & 0x40) ? 4 : 2;
        // The register list comes before the address's extension words and has to be skipped
        // first.
        m.fetch();
        const uint32_t start = m.address(ea == Mode::PreDec ? Mode::Ind : ea, reg, size);
        return ea == Mode::PreDec ? start - size : start;
    }
    // CHK, MOVE from SR and MOVE to CCR or SR access a word, but their opcodes do not state it in
    // the usual size field.
    const bool word = (op & 0x01C0) == 0x0180 || (op & 0xFFC0) == 0x40C0 || (op & 0xFDC0) == 0x44C0;
    const int size = word ? 2 : sizeField(op);
    if (size == 8 || !isMemory(ea)) {
        m.unknown = "no word or long memory operand";
        return 0;
    }
    return m.address(ea, reg, size);
}

// ---- lines 8 and 9: the instruction ends at the fault ----

// What a per-access handler (OR, SUB) has charged before its first access:
// 4 for the opcode and each extension word or internal step, and for a long
// read the extra step (into a register) or the read itself (into memory).
int chargedBeforeAccess(uint16_t op) {
    const unsigned opmode = (op >> 6) & 7;
    if (opmode == 3 || opmode == 7)
        return 0; // SUBA, DIVU, DIVS: rounded, nothing before the accesses
    if (opmode >= 4 && ((op >> 3) & 7) <= 1)
        return 0; // SUBX, SBCD
    const Mode ea = sourceMode(op);
    const int size = opmodeSize(op);
    // The cost of forming the address. OR.W -(A0),D0 gives 4 + 4 = 8 and SUB.L (d16,A0),D0 gives 4
    // + 4 + 4 = 12; modelAddressError adds 56 for the exception.
    int address = 0;
    switch (ea) {
    case Mode::PreDec: case Mode::Disp: case Mode::AbsW: case Mode::PcDisp: address = 4; break;
    case Mode::Index: case Mode::PcIndex: case Mode::AbsL: address = 8; break;
    default: break;
    }
    if (opmode < 3)
        return 4 + address + (size == 4 ? 4 : 0);
    return 4 + address + (size == 4 ? 8 : 4);
}

// The access that ends the instruction, with the predecrement it formed
// stored first: SUBX steps Ay and reads, then Ax.
void endAtOnce(Machine& m) {
    const uint16_t op = m.op;
    const unsigned opmode = (op >> 6) & 7, reg = op & 7, rx = (op >> 9) & 7;
    const int size = opmodeSize(op);
    if (opmode >= 4 && ((op >> 3) & 7) == 1) {
        const uint32_t src = m.a[reg] - stepOf(size, reg);
        m.a[reg] = src;
        m.read(src, size);
        // A fault at the source ends the instruction before Ax is lowered, so only Ay has changed.
        if (m.faulted)
            return;
        const uint32_t dst = m.a[rx] - stepOf(size, rx);
        m.a[rx] = dst;
        m.read(dst, size);
        return;
    }
    const Mode ea = sourceMode(op);
    const uint32_t at = m.address(ea, reg, size);
    // A predecrement is kept when the read faults. A postincrement is never stored here, so (An)+
    // leaves An as it was.
    if (ea == Mode::PreDec)
        m.a[reg] = at;
    m.read(at, size);
}

void keepState(const Machine& m, FaultRun& run) {
    std::copy(m.d, m.d + 8, run.d);
    std::copy(m.a, m.a + 7, run.a);
    // The mode at the end decides which of the two stack pointers is the active one. After a fault
    // it is supervisor mode, so a[7] becomes ssp.
    const bool supervisor = m.sr & 0x2000;
    run.usp = supervisor ? m.asp : m.a[7];
    run.ssp = supervisor ? m.a[7] : m.asp;
    run.sr = m.sr;
    run.frames = m.frames;
    run.stores = m.stores;
    run.reads = m.reads;
}

} // namespace

FaultRule faultRule(uint16_t op) {
    const unsigned line = op >> 12;
    if (line >= 4 && line <= 7)
        return FaultRule::kNoFurtherWork;
    if (line == 8 || line == 9)
        return FaultRule::kEndAtOnce;
    return FaultRule::kRunOn;
}

bool ordinaryCounts(const VectorTest& t, uint32_t source, int32_t& charge, int32_t& nominal) {
    // A negative count means that the form has none. The source operand is passed because the
    // counts of MULU and MULS depend on its value.
    const int n = publishedCount(t.opcode(), t.initial.prefetch[1], source);
    if (n < 0)
        return false;
    // Only charge and nominal of this scratch expectation are used; whatever else the entries
    // write into it is discarded.
    Expectation scratch{};
    scratch.nominal = n;
    scratch.charge = onGrid(n);
    applyOrdinaryDifferences(t, scratch);
    charge = scratch.charge;
    nominal = scratch.nominal;
    return true;
}

FaultRun modelAddressError(const VectorTest& t) {
    Machine m(t);
    FaultRun run{};
    uint32_t source = 0;
    switch (faultRule(m.op)) {
    case FaultRule::kRunOn:
        source = runOn(m);
        break;
    case FaultRule::kNoFurtherWork:
        m.addressError(firstAccess(m));
        break;
    case FaultRule::kEndAtOnce:
        endAtOnce(m);
        break;
    }
    // Catches a test whose instruction, as modelled, never touches an odd word or long address.
    // Without it the result would look like a valid run with no frame.
    if (m.unknown.empty() && m.frames.empty())
        m.unknown = "no access of the instruction takes an address error";
    run.unknown = m.unknown;
    if (!run.unknown.empty())
        return run;
    keepState(m, run);

    if (faultRule(m.op) == FaultRule::kEndAtOnce) {
        // These instructions stop at their first fault, so the exception is charged exactly once,
        // on top of the cycles spent before the access.
        run.charge = chargedBeforeAccess(m.op) + 56;
        run.nominal = kCountBefore;
        return run;
    }
    if (!ordinaryCounts(t, source, run.charge, run.nominal)) {
        run.unknown = "no count for this form";
        return run;
    }
    // Each frame costs 56 on top of the ordinary charge, so an instruction that faults at its read
    // and its write adds 112. The nominal count stays as it is.
    run.charge += 56 * static_cast<int32_t>(run.frames.size());
    return run;
}

bool faultsAtOddTarget(const VectorTest& t) {
    const uint16_t op = t.opcode();
    // The first mask covers JSR and JMP together; the others are the returns, the branches
    // including BSR, and DBcc.
    const bool jumps = (op & 0xFF80) == 0x4E80 || op == 0x4E73 || op == 0x4E75 || op == 0x4E77 ||
                       (op & 0xF000) == 0x6000 || (op & 0xF0F8) == 0x50C8;
    if (!jumps)
        return false;
    // A program-space read: the fetch at the target (PC-relative operands,
    // which are program-space reads too, are no jump's).
    for (const Transaction& x : t.transactions)
        if (x.kind == kReadAddressError && (x.functionCode == 2 || x.functionCode == 6))
            return true;
    return false;
}

OddTargetRun modelOddTarget(const VectorTest& t) {
    OddTargetRun run{};
    Machine m(t);
    const uint16_t op = m.op;
    const uint32_t at = instructionAddress(t);
    if ((op & 0xFFC0) == 0x4EC0) { // JMP
        run.target = m.address(sourceMode(op), op & 7, 4);
    } else if ((op & 0xFFC0) == 0x4E80) { // JSR
        run.target = m.address(sourceMode(op), op & 7, 4);
        run.pushes = true;
        // Resolving the target has fetched the extension words, so the PC now stands at the next
        // instruction, which is the return address.
        run.returnAddress = m.pc;
    } else if (op == 0x4E75) { // RTS
        run.target = initialLong(t, m.a[7]);
    } else if (op == 0x4E77) { // RTR
        // The return address lies above the status word, 2 bytes up from the stack pointer; the
        // same holds for RTE below.
        run.target = initialLong(t, m.a[7] + 2);
    } else if (op == 0x4E73) { // RTE
        run.target = initialLong(t, m.a[7] + 2);
    } else if ((op & 0xF000) == 0x6000) { // BRA, BSR, Bcc
        // The base is the word after the opcode for either length of displacement, so a word
        // displacement is not counted from its own end.
        const uint32_t disp = (op & 0xFF) ? signExtended(op & 0xFF, 1) : signExtended(initialWord(t, at + 2), 2);
        run.target = at + 2 + disp;
    } else if ((op & 0xF0F8) == 0x50C8) { // DBcc that branches
        run.target = at + 2 + signExtended(initialWord(t, at + 2), 2);
        run.counterRegister = op & 7;
    } else {
        run.unknown = "no jump, branch or return";
        return run;
    }
    // No jump has a count that depends on an operand value, so the source is passed as 0.
    if (!ordinaryCounts(t, 0, run.charge, run.nominal))
        run.unknown = "no count for this form";
    return run;
}

} // namespace korvo::conformance
