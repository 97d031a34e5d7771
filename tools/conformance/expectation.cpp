#include "tools/conformance/expectation.h"

#include <algorithm>
#include <bit>

#include "tools/conformance/instruction_forms.h"

namespace korvo::conformance {

uint16_t Expectation::word(uint32_t address) const {
    address &= 0xFFFFFE;
    for (const MemoryWord& m : memory)
        if (m.address == address)
            return m.value;
    return 0;
}

void Expectation::setWord(uint32_t address, uint16_t value) {
    address &= 0xFFFFFE;
    for (MemoryWord& m : memory)
        if (m.address == address) {
            m.value = value;
            return;
        }
    memory.push_back({address, value});
}

void Expectation::setByte(uint32_t address, uint8_t value) {
    const uint16_t w = word(address);
    setWord(address, (address & 1) ? static_cast<uint16_t>((w & 0xFF00) | value)
                                   : static_cast<uint16_t>((w & 0x00FF) | (value << 8)));
}

void Expectation::setLong(uint32_t address, uint32_t value) {
    setWord(address, static_cast<uint16_t>(value >> 16));
    setWord(address + 2, static_cast<uint16_t>(value));
}

void Expectation::write(uint32_t address, int size) {
    for (int k = 0; k < size; k += 2) {
        const uint32_t w = (address + k) & 0xFFFFFE;
        const auto at = std::lower_bound(written.begin(), written.end(), w);
        if (at == written.end() || *at != w)
            written.insert(at, w);
    }
}

void Expectation::unwrite(uint32_t address) {
    const auto at = std::lower_bound(written.begin(), written.end(), address & 0xFFFFFE);
    if (at != written.end() && *at == (address & 0xFFFFFE))
        written.erase(at);
}

void Expectation::setRegisters(const uint32_t (&dn)[8], const uint32_t (&an)[7], uint32_t userSp,
                               uint32_t supervisorSp, uint32_t status) {
    std::copy(dn, dn + 8, d);
    std::copy(an, an + 7, a);
    usp = userSp;
    ssp = supervisorSp;
    sr = status;
}

namespace {

// Where a PC-relative operand lies and how many words of it the 68000
// reads: none for a form that reads no PC-relative operand.
struct ProgramOperand {
    uint32_t address = 0;
    uint32_t words = 0;
};

ProgramOperand programOperand(const VectorTest& t) {
    const uint16_t op = t.opcode();
    const Mode m = sourceMode(op);
    if (m != Mode::PcDisp && m != Mode::PcIndex)
        return {};
    // LEA, PEA, JMP and JSR take the address and read nothing there.
    if ((op & 0xF1C0) == 0x41C0 || (op & 0xFFC0) == 0x4840 || (op & 0xFF80) == 0x4E80)
        return {};
    const uint32_t at = instructionAddress(t);
    const unsigned line = op >> 12;
    uint32_t extension = at + 2;
    int size;
    uint32_t words;
    if ((op & 0xFB80) == 0x4880) { // MOVEM, memory to registers: the mask comes first
        extension = at + 4;
        size = (op & 0x40) ? 4 : 2;
        // The 68000 reads one word past the last register.
        words = static_cast<uint32_t>(std::popcount(initialWord(t, at + 2))) * (size / 2) + 1;
        return {operandAddress(t, m, op & 7, size, extension), words};
    }
    if (line >= 1 && line <= 3)
        size = line == 1 ? 1 : line == 2 ? 4 : 2; // MOVE, MOVEA
    else if (line == 0)
        size = 1; // BTST Dn,<ea> and BTST #n,<ea>, the bit number's word first
    else if (line == 4)
        size = 2; // CHK, MOVE to CCR and SR
    else
        size = opmodeSize(op);
    if (line == 0 && (op & 0x0100) == 0)
        extension = at + 4;
    return {operandAddress(t, m, op & 7, size, extension), size == 4 ? 2u : 1u};
}

} // namespace

std::vector<BusRead> referenceReads(const VectorTest& t) {
    const ProgramOperand operand = programOperand(t);
    uint32_t operandWordsLeft = operand.words;
    const uint32_t operandWord = operand.address & 0xFFFFFE;
    std::vector<BusRead> reads;
    int32_t time = 0;
    for (const Transaction& x : t.transactions) {
        if (x.kind == kReadAddressError || x.kind == kWriteAddressError)
            break;
        if (x.kind == kRead || x.kind == kReadModifyWrite) {
            const bool data = x.functionCode == 1 || x.functionCode == 5;
            const uint32_t address = x.address & 0xFFFFFF;
            const bool ofOperand = !data && operandWordsLeft > 0 && (address & 1) == 0 &&
                                   ((address - operandWord) & 0xFFFFFF) < 2 * operand.words;
            if (data || ofOperand) {
                const bool word = x.uds && x.lds;
                reads.push_back({word ? address & 0xFFFFFE : (address & 0xFFFFFE) | (x.lds ? 1u : 0u),
                                 static_cast<uint8_t>(word ? 2 : 1), onGrid(time)});
                operandWordsLeft -= ofOperand ? 1 : 0;
            }
        }
        time += static_cast<int32_t>(x.cycles);
    }
    return reads;
}

Expectation referenceExpectation(const VectorTest& t) {
    Expectation e;
    const CpuState& f = t.final;
    e.setRegisters(f.d, f.a, f.usp, f.ssp, f.sr);
    e.pc = f.pc;
    e.memory = f.memory;
    for (const Transaction& x : t.transactions)
        if (x.kind == kWrite)
            e.write(x.address, 2);
    e.charge = onGrid(static_cast<int32_t>(t.cycles));
    e.nominal = static_cast<int32_t>(t.cycles);
    e.reads = referenceReads(t);
    // RTS and UNLK make their reads at the start, where the 68000 does; the
    // other families charge before their reads (MOVE its opcode, most the
    // whole count after them) or make them at their start where the 68000
    // fetches or computes first, which the cycle counts already compare.
    const uint16_t op = t.opcode();
    e.readTimes = op == 0x4E75 || (op & 0xFFF8) == 0x4E58;
    return e;
}

} // namespace korvo::conformance
