// Running the project's programs as a user does, from the tests: a program
// run to its end with its output streams and exit status kept, and the
// files and scratch folders around it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace korvo::test {

// s in single quotes for the shell.
std::string shellQuoted(const std::string& s);

std::string readText(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct CommandResult {
    int status; // the exit status; -1 when the program did not exit
    std::string out, err;
};

struct CommandSettings {
    std::string workingDirectory;         // empty: the test's own
    std::vector<std::string> environment; // NAME=VALUE, set for the program alone
    int seconds = 120;                    // a guard: the program is killed after this long

    CommandSettings& in(const std::string& directory) {
        workingDirectory = directory;
        return *this;
    }
    CommandSettings& with(const std::vector<std::string>& variables) {
        environment = variables;
        return *this;
    }
    CommandSettings& atMost(int limit) {
        seconds = limit;
        return *this;
    }
};

// Runs program (a path, or a name looked up in PATH) with args to its end,
// standard input empty.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const CommandSettings& settings = {});

// A folder of its own under /tmp, removed again with all in it by the
// destructor (whatever the test took the permissions away from).
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace korvo::test
