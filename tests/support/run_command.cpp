/*
 * Runs programs through ChildProcess and handles the files and scratch folders around them, with
 * names quoted before they reach a shell.
 */
#include "tests/support/run_command.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace korvo::test {

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // No quote can stand inside single quotes, so each one closes the string, adds an escaped
    // quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const CommandSettings& settings) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv, {settings.workingDirectory, settings.environment});
    const int status = child.wait(std::chrono::seconds(settings.seconds));
    return {status, child.out(), child.err()};
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/korvo-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, hence the local array. On failure path_ stays
    // empty, and the destructor then removes nothing.
    if (mkdtemp(pattern))
        path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The permissions come back first, since rm cannot empty a folder it may not write to.
    if (!path_.empty())
        std::system(("chmod -R u+rwx " + shellQuoted(path_) + " 2>/dev/null; rm -rf " + shellQuoted(path_)).c_str());
}

} // namespace korvo::test
