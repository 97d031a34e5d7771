#include "debugger/gdb_registers.h"

#include <cstdio>
#include <utility>

#include "cpu/cpu.h"

namespace korvo::gdb {

namespace {

// GDB checks the names of its core feature: fp, sp and ps, not a6, a7 and
// sr, or it rejects the description and falls back to its 29-register
// layout. The order of the registers is the order of g and G.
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
    "  <feature name=\"org.korvo.m68k.stack-pointers\">\n"
    "    <reg name=\"usp\" bitsize=\"32\" type=\"data_ptr\" group=\"general\"/>\n"
    "    <reg name=\"ssp\" bitsize=\"32\" type=\"data_ptr\" group=\"general\"/>\n"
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

// The register that holds usp or ssp: A7 while it is the active one.
uint32_t& stackPointer(unsigned n) {
    const bool supervisor = cpu.sr & kSrS;
    return (n == kRegisterSsp) == supervisor ? cpu.a[7] : cpu.ASP;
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
    if (n == kRegisterUsp || n == kRegisterSsp)
        return stackPointer(n);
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
    } else if (n == kRegisterUsp || n == kRegisterSsp) {
        stackPointer(n) = value;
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
    // SR first: a change of mode exchanges the stack pointers. Then usp and
    // ssp, each to its own; sp last, as the value GDB gives for the active
    // one (GDB sends all it knows, so sp and the one it aliases agree unless
    // only sp was changed, and then sp is what was meant).
    writeRegister(kRegisterPs, bigEndian32(bytes.substr(kRegisterPs * 4)));
    for (const unsigned n : {kRegisterUsp, kRegisterSsp})
        writeRegister(n, bigEndian32(bytes.substr(n * 4)));
    for (unsigned n = 0; n < kRegisterPs; ++n)
        writeRegister(n, bigEndian32(bytes.substr(n * 4)));
    writeRegister(kRegisterPc, bigEndian32(bytes.substr(kRegisterPc * 4)));
    return true;
}

} // namespace korvo::gdb
