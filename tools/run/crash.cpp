#include "tools/run/crash.h"

#include "cpu/cpu.h"
#include "cpu/vector_names.h"
#include "debugger/debug_memory.h"
#include "debugger/disassembler.h"
#include "tools/run/format.h"

namespace korvo::run {

namespace {

// The bytes of the instruction an opcode word begins: on the 68000 its
// extension words follow from the opcode word alone.
uint32_t lengthOf(uint16_t opcode) {
    uint8_t bytes[2 * kMaxInstructionWords] = {static_cast<uint8_t>(opcode >> 8), static_cast<uint8_t>(opcode)};
    return disassemble(bytes, sizeof bytes, 0).length;
}

std::optional<uint16_t> wordAt(uint32_t address) {
    const auto high = debugReadByte(address), low = debugReadByte(address + 1);
    if (!high || !low)
        return std::nullopt;
    return static_cast<uint16_t>(*high << 8 | *low);
}

bool isCall(uint16_t opcode) { return (opcode & 0xFFC0) == 0x4E80 || (opcode & 0xFF00) == 0x6100; } // JSR, BSR
bool isMove(uint16_t opcode) { return (opcode >> 12) >= 1 && (opcode >> 12) <= 3; }
bool isTrapInstruction(uint8_t vector) { return vector == 7 || (vector >= 32 && vector <= 47); } // TRAPV, TRAP #n

// An exception an instruction raised, whose opcode the entry holds.
bool raisedByInstruction(const ExceptionEntry& e) {
    if (e.frameBytes == 14)
        return e.access != FaultAccess::Fetch;
    return (e.vector >= 4 && e.vector <= 8) || e.vector == 10 || e.vector == 11 || isTrapInstruction(e.vector);
}

std::string place(uint32_t address, const SymbolTable& symbols) {
    const std::string name = symbols.nameOf(address);
    return format("$%06x", address) + (name.empty() ? "" : " (" + name + ")");
}

// "a bus error", "an address error".
std::string withArticle(unsigned vector) {
    const std::string name = exceptionVectorName(vector);
    return (std::string("aeiou").find(name[0]) != std::string::npos ? "an " : "a ") + name;
}

} // namespace

std::optional<uint32_t> faultingInstruction(const ExceptionEntry& e) {
    const uint32_t stacked = e.stackedPC & 0xFFFFFF;
    if (e.access == FaultAccess::Fetch)
        return stacked;
    if (!raisedByInstruction(e))
        return std::nullopt;
    // Bytes from the instruction's opcode word to the stacked PC.
    uint32_t back = 0;
    if (e.frameBytes == 14) {
        if (isCall(e.opcode))
            return std::nullopt;
        // A MOVE whose read failed had fetched its source's extension words
        // only: as many as the same move into a data register has.
        back = lengthOf(isMove(e.opcode) && e.access == FaultAccess::Read ? e.opcode & 0xF03F : e.opcode);
    } else if (e.vector == 5 || e.vector == 6) {
        back = lengthOf(e.opcode); // a zero divide, CHK: the next instruction
    } else if (isTrapInstruction(e.vector)) {
        back = 2;
    } // else illegal, privileged, line A and F: the instruction itself
    // At an odd address (a jump there, which the core takes) the word the
    // core fetched is none that memory holds there: nothing to check it by.
    const uint32_t at = (stacked - back) & 0xFFFFFF;
    if ((at & 1) || wordAt(at) != e.opcode)
        return std::nullopt;
    return at;
}

std::string vectorText(uint32_t v) {
    if (v >= 25 && v <= 31)
        return format("interrupt level %u (autovector)", v - 24);
    if (v >= 32 && v <= 47)
        return format("TRAP #%u", v - 32);
    return exceptionVectorName(v);
}

std::string describeException(const ExceptionEntry& e, const SymbolTable& symbols) {
    std::string s = format("vector %u (%s)", e.vector, vectorText(e.vector).c_str());
    const uint32_t stacked = e.stackedPC & 0xFFFFFF;
    if (e.access == FaultAccess::Fetch)
        return s + ": the fetch of the instruction at " + place(stacked, symbols);
    if (e.access != FaultAccess::None)
        s += format(": a %s at $%06x", e.access == FaultAccess::Read ? "read" : "write", e.address & 0xFFFFFF);
    if (const auto at = faultingInstruction(e))
        s += (e.access != FaultAccess::None ? " by" : ":") + std::string(" the instruction at ") + place(*at, symbols);
    if (raisedByInstruction(e))
        s += format(", opcode $%04x", e.opcode);
    return s + ", stacked PC " + place(stacked, symbols);
}

std::string describeHalt(const HaltReason& r, const std::optional<ExceptionEntry>& e, const SymbolTable& symbols) {
    const std::string exception = e ? "this exception: " + describeException(*e, symbols) : std::string();
    switch (r.cause) {
    case HaltCause::FaultInFault:
        return "the processor halted (a double fault): " + withArticle(r.vector) +
               format(" at $%06x while it %s ", r.address & 0xFFFFFF,
                      r.whileStacking ? "stacked the frame of" : "read the vector of") +
               (e ? exception : withArticle(r.takenVector) + ", stacked PC " + place(r.pc & 0xFFFFFF, symbols));
    case HaltCause::UnfetchableHandler:
        return "the processor halted: the handler of " + withArticle(r.vector) +
               format(" at $%06x lies where nothing can be fetched", r.address & 0xFFFFFF) +
               (e ? "; " + exception : ", stacked PC " + place(r.pc & 0xFFFFFF, symbols));
    case HaltCause::StopAtOddAddress:
        return "the processor halted: a STOP at the odd address " + place(r.pc & 0xFFFFFF, symbols);
    case HaltCause::NoResetVectors:
    case HaltCause::OddResetPC:
    case HaltCause::None:
        break;
    }
    return "the processor halted at PC " + place(cpu.pc & 0xFFFFFE, symbols);
}

} // namespace korvo::run
