// The real client against the project's GDB stubs: a program started with
// --gdb 0 (the system picks a free port, the program names it, so tests
// running side by side never collide) and gdb-multiarch run in batch mode
// on a script. Every wait is bounded.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace korvo::test {

constexpr std::chrono::seconds kStubStartTimeout{10};
constexpr std::chrono::seconds kGdbTimeout{60};

// A program waiting for GDB: `args` after the program's path; its port
// is empty when it never said where it listens.
struct GdbStub {
    ChildProcess process;
    std::string port;
    GdbStub(const std::string& program, std::vector<std::string> args, const ProcessSettings& settings = {});
};

struct GdbRun {
    int status;
    std::string output; // standard output and error
};

// Runs gdb-multiarch in batch mode: `file` (an ELF file, or empty), the
// commands of `preamble`, "target remote" to the port, then `commands`;
// `during` (when given) acts on it while it runs, as a user at its terminal.
GdbRun runGdb(const std::string& port, const std::string& file, const std::vector<std::string>& preamble,
              const std::vector<std::string>& commands, const std::function<void(ChildProcess&)>& during = {});

// The number of times `what` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& what);

} // namespace korvo::test
