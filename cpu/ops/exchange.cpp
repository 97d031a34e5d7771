// EXG: two whole registers exchanged, no flag touched; 6 cycles rounded,
// leaving a pairing credit of 4 for the instruction after it.
#include <utility>
#include "cpu/core.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

enum class ExgForm : uint8_t { DataData, AddrAddr, DataAddr };

template <ExgForm F>
Cont exchange(Slice& s) {
    const RegisterField x = highRegister(s), y = lowRegister(s);
    uint32_t& first = F == ExgForm::AddrAddr ? addressRegister(x) : dataRegister(x);
    uint32_t& second = F == ExgForm::DataData ? dataRegister(y) : addressRegister(y);
    std::swap(first, second);
    chargeRounded(s, 6);
    recordCountAndCredit(6, 4);
    return Cont::cpuDispatchTail;
}

} // namespace

OpHandler resolveExg(uint16_t op) {
    if ((op & 0x01F8) == 0x0140)
        return threaded<&exchange<ExgForm::DataData>>();
    if ((op & 0x01F8) == 0x0148)
        return threaded<&exchange<ExgForm::AddrAddr>>();
    return threaded<&exchange<ExgForm::DataAddr>>();
}

} // namespace korvo
