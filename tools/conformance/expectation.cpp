#include "tools/conformance/expectation.h"

#include <algorithm>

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
    return e;
}

} // namespace korvo::conformance
