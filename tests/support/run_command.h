// Running the project's programs as a user does, from the tests: a command
// line through the shell, its output streams and exit status kept.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::test {

// s in single quotes for the shell.
std::string shellQuoted(const std::string& s);

std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct CommandResult {
    int status; // the exit status; -1 when the program did not exit
    std::string out, err;
};

// Runs program with args, standard input empty, its output streams caught
// in files of `dir`, bounded by timeout(1) after `seconds` as a guard.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                         int seconds = 120);

// A directory of its own under /tmp, removed again by the destructor.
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
