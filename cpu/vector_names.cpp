/*
 * Turns a vector number into a fixed phrase, single vectors through the switch and numbered ranges
 * through the tests after it.
 */
#include "cpu/vector_names.h"

namespace korvo {

const char* exceptionVectorName(unsigned v) {
    switch (v) {
    case 0:
    case 1: return "reset";
    case 2: return "bus error";
    case 3: return "address error";
    case 4: return "illegal instruction";
    case 5: return "division by zero";
    case 6: return "CHK";
    case 7: return "TRAPV";
    case 8: return "privilege violation";
    case 9: return "trace";
    case 10: return "line A opcode";
    case 11: return "line F opcode";
    case 15: return "uninitialised interrupt";
    case 24: return "spurious interrupt";
    default: break;
    }
    if (v >= 25 && v <= 31)
        return "interrupt autovector";
    if (v >= 32 && v <= 47)
        return "TRAP";
    if (v >= 64 && v <= 255)
        return "user interrupt vector";
    // Reached by 12 to 14, 16 to 23, 48 to 63 and any number above 255, so the result is never
    // null.
    return "reserved vector";
}

} // namespace korvo
