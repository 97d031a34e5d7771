// What the 68000's exception vectors are, in words, for the tools that
// report exceptions (the debugger, the benchmark's fault report).
#pragma once

namespace korvo {

// "bus error", "illegal instruction", "TRAP", "interrupt autovector", ...
// for vector numbers 0 to 255; "reserved vector" for the ones the 68000
// leaves unassigned.
const char* exceptionVectorName(unsigned vector);

} // namespace korvo
