#include "debugger/gdb_registers.h"

#include <cstdio>
#include <utility>

#include "cpu/cpu.h"

namespace korvo::gdb {

namespace {

// GDB checks the names: fp, sp and ps, not a6, a7 and sr, or it rejects the
// description and falls back to its 29-register layout.
constexpr std::string_view kTargetXml =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "  <architecture>m68k:68000</architecture>\n"
    "  <feature name=\"org.gnu.gdb.m68k.core\">\n"
    "    <reg name=\"d0\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d1\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d2\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d3\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d4\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d5\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d6\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"d7\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"a0\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a1\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a2\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a3\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a4\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a5\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"fp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"ps\" bitsize=\"32\" type=\"int32\"/>\n"
    "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
    "  </feature>\n"
    "</target>\n";

// The bits of SR a 68000 has: T, S, the interrupt mask, X N Z V C.
constexpr uint32_t kSrBits = 0xA71F;
constexpr uint32_t kSrS = 0x2000;

uint32_t bigEndian32(std::string_view bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(bytes[i]);
    return v;
}

} // namespace

std::string_view targetDescription() { return kTargetXml; }

std::string hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::optional<uint32_t> readRegister(unsigned n) {
    if (n < 8)
        return cpu.d[n];
    if (n < 16)
        return cpu.a[n - 8];
    if (n == kRegisterPs)
        return cpu.sr & 0xFFFF;
    if (n == kRegisterPc)
        return cpu.pc;
    return std::nullopt;
}

bool writeRegister(unsigned n, uint32_t value) {
    if (n < 8) {
        cpu.d[n] = value;
    } else if (n < 16) {
        cpu.a[n - 8] = value;
    } else if (n == kRegisterPs) {
        const uint32_t sr = value & kSrBits;
        if ((sr ^ cpu.sr) & kSrS) {
            std::swap(cpu.a[7], cpu.ASP);
            cpu.current = (sr & kSrS) ? cpu.supervisor : cpu.user;
            cpuRegionListsChanged();
        }
        cpu.sr = (cpu.sr & ~0xFFFFu) | sr;
    } else if (n == kRegisterPc) {
        cpu.pc = value;
    } else {
        return false;
    }
    return true;
}

std::string readAllRegisters() {
    std::string out;
    out.reserve(kRegisterCount * 8);
    for (unsigned n = 0; n < kRegisterCount; ++n)
        out += hex32(*readRegister(n));
    return out;
}

bool writeAllRegisters(std::string_view bytes) {
    if (bytes.size() != kRegisterCount * 4)
        return false;
    // SR before A7: a change of mode exchanges the stack pointers, and the
    // value GDB gives for sp is the one of the new mode.
    writeRegister(kRegisterPs, bigEndian32(bytes.substr(kRegisterPs * 4)));
    for (unsigned n = 0; n < kRegisterCount; ++n)
        if (n != kRegisterPs)
            writeRegister(n, bigEndian32(bytes.substr(n * 4)));
    return true;
}

} // namespace korvo::gdb
