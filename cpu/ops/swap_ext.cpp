// SWAP, EXT.W and EXT.L on a data register: 4 cycles each, the flags of the
// result at the width the instruction produces, X kept.
#include "cpu/ops/families.h"
#include "cpu/ops/line4_7.h"

namespace korvo {

namespace {

Cont swapHalves(Slice& s) {
    uint32_t& d = dataRegister(lowRegister(s));
    d = (d << 16) | (d >> 16);
    setLogicFlags<uint32_t>(s, d);
    return endRounded(s, 4);
}

// Bits 31-16 take no part in EXT.W's flags.
Cont extWord(Slice& s) {
    const RegisterField reg = lowRegister(s);
    const uint32_t w = signExtendByte(dataRegister(reg)) & 0xFFFF;
    setDataRegister<2>(reg, w);
    setLogicFlags<uint16_t>(s, static_cast<uint16_t>(w));
    return endRounded(s, 4);
}

Cont extLong(Slice& s) {
    uint32_t& d = dataRegister(lowRegister(s));
    d = signExtendWord(d);
    setLogicFlags<uint32_t>(s, d);
    return endRounded(s, 4);
}

} // namespace

OpHandler resolveSwapExt(uint16_t op) {
    switch (op & 0xFFF8) {
    case 0x4840: return threaded<&swapHalves>();
    case 0x4880: return threaded<&extWord>();
    default: return threaded<&extLong>();
    }
}

} // namespace korvo
