// A program whose product is what it prints must say when that did not
// reach its reader (a full disk, a file system gone read-only): printf
// buffers, so a failed write shows only when the buffer is flushed.
#pragma once

namespace korvo::tools {

// Flushes standard output. Returns true when everything written to it
// reached the file; otherwise prints "PROGRAM: cannot write to standard
// output: REASON" on standard error and returns false. REASON is the
// system's ("No space left on device"), or "a write failed" where an
// earlier write failed and its reason is no longer known.
bool standardOutputWritten(const char* program);

} // namespace korvo::tools
