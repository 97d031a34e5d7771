// A crash as korvo-run tells it: the exception the program had no handler
// for (or whose frame could not be stacked), as the core's exception
// observer saw it taken, the instruction that raised it, and the words for
// all of it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cpu/context.h"
#include "cpu/observe.h"
#include "tools/run/symbols.h"

namespace korvo::run {

// The address of the instruction that raised the exception, from its frame
// and the core's rule for the PC a frame holds: a bus or address error
// stacks the address of the first instruction word not yet fetched (past
// the source's extension words for a MOVE whose read failed, past them all
// otherwise), a failed fetch the fetched address, a group 1 or 2 exception
// the instruction itself or the next one by its kind. Nothing for an
// exception no instruction raised (an interrupt, a trace), for a call whose
// push failed (its frame holds the target it jumped to), or when the word
// there is not the opcode the frame holds (code that changed itself, an
// instruction run from an odd address).
std::optional<uint32_t> faultingInstruction(const ExceptionEntry& e);

// "vector 3 (address error): a read at $002001 by the instruction at
// $0017b6 (peek+$6), opcode $3039, stacked PC $0017bc (peek+$c)".
std::string describeException(const ExceptionEntry& e, const SymbolTable& symbols);

// Why the processor halted, in one line: a double fault (with the
// exception whose frame could not be stacked), a handler that cannot be
// fetched, a STOP at an odd address. `e` is the exception the halt came
// from, when the observer saw one.
std::string describeHalt(const HaltReason& halt, const std::optional<ExceptionEntry>& e, const SymbolTable& symbols);

// The vector's name, with the TRAP's number or the interrupt's level.
std::string vectorText(uint32_t vector);

} // namespace korvo::run
