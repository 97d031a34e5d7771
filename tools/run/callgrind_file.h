// A run's call graph as a file of the callgrind format (valgrind's
// callgrind writes it; callgrind_annotate and KCachegrind read it):
// events Cycles (ST cycles) and Instructions, a cost line per instruction
// address with its source line where the file has line information (line 0
// and the function's file where it has none), functions by the program's
// symbols, and the calls with their counts and inclusive costs. The time
// between instructions (exception entries, time stopped) is the function
// "(between instructions: exception entries, stopped)", called from the
// instruction before it, as --profile names it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/run/call_graph.h"
#include "tools/run/line_table.h"
#include "tools/run/symbols.h"

namespace korvo::run {

// Writes the file. `program` names the object and the command (the
// program's path); `ending` says how the run ended; `noHandler`, when the
// run ended at an exception the program has no handler for, its vector:
// the call to that exception's handler, address 0, is named
// "(no handler: vector N)". Returns false when writing failed.
bool writeCallgrind(std::FILE* out, const CallGraph& graph, const SymbolTable& symbols, const LineTable& lines,
                    const std::string& program, const std::string& ending, std::optional<uint8_t> noHandler = {});

} // namespace korvo::run
