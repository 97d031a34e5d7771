// A program whose product is what it prints must say when that did not
// reach its reader (a full disk, a file system gone read-only): printf
// buffers, so a failed write shows only when the buffer is flushed.
#pragma once
#include <csignal>
#include <cstdint>

namespace korvo::tools {

// For a program that catches SIGINT without SA_RESTART, so that a Ctrl-C
// ends a write that waits on a full pipe or a stopped terminal: from this
// call on, a write to standard output that a signal interrupts is made
// again, unless `stop` is set by then (the program's Ctrl-C asked it to
// end): that write gives up, and flushStandardOutput says Interrupted.
// Without it, the C library drops what an interrupted write held and
// reports the interruption as a failure. Call it before anything is
// printed or standard output is kept aside: it puts a stream of its own
// (line-buffered on a terminal, as before) in the place of stdout.
void continueInterruptedWrites(const volatile std::sig_atomic_t& stop);

enum class OutputState : uint8_t {
    Written,     // everything written to standard output reached the file
    Unwritten,   // it did not; the line on standard error says why
    Interrupted, // a write waited and the program's Ctrl-C ended it (above)
};

// Flushes standard output and says whether what was written to it reached
// the file. Unwritten prints "PROGRAM: cannot write to standard output:
// REASON" on standard error; REASON is the system's ("No space left on
// device"), or "a write failed" where an earlier write failed and its
// reason is no longer known. Interrupted prints nothing: the program ends
// as a Ctrl-C ends it.
OutputState flushStandardOutput(const char* program);

// flushStandardOutput(program) == OutputState::Written, for a program whose
// Ctrl-C is the system's (it ends the program at once).
bool standardOutputWritten(const char* program);

} // namespace korvo::tools
