#include "tests/support/run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvo::test {

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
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

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CommandResult runCommand(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                         int seconds) {
    std::string command = "timeout " + std::to_string(seconds) + " " + shellQuoted(program);
    for (const std::string& a : args)
        command += " " + shellQuoted(a);
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    command += " >" + shellQuoted(out) + " 2>" + shellQuoted(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/korvo-test-XXXXXX";
    if (mkdtemp(pattern))
        path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    if (!path_.empty())
        std::system(("rm -rf " + shellQuoted(path_)).c_str());
}

} // namespace korvo::test
