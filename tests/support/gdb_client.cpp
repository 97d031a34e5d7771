/*
 * Drives gdb-multiarch against a program's GDB stub. GdbStub starts the program and takes the port
 * from its error output; runGdb then writes a script, runs the client on it and returns its status
 * and text. Both rest on ChildProcess for their time limits.
 */
#include "tests/support/gdb_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace korvo::test {

namespace {

std::vector<std::string> withProgram(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

} // namespace

GdbStub::GdbStub(const std::string& program, std::vector<std::string> args, const ProcessSettings& settings)
    : process(withProgram(program, std::move(args)), settings) {
    const auto line = process.waitForErrorLine("waiting for GDB on 127.0.0.1:", kStubStartTimeout);
    if (line)
        port = line->substr(line->rfind(':') + 1);
}

GdbRun runGdb(const std::string& port, const std::string& file, const std::vector<std::string>& preamble,
              const std::vector<std::string>& commands, const std::function<void(ChildProcess&)>& during) {
    // The pid separates test processes running side by side, the counter separates runs within
    // one.
    static int scripts = 0;
    const std::string script = ::testing::TempDir() + "korvo_gdb_" + std::to_string(getpid()) + "_" +
                               std::to_string(++scripts) + ".gdb";
    {
        // The inner block closes the stream, which flushes the script before gdb opens it.
        std::ofstream out(script);
        out << "set confirm off\nset pagination off\n";
        for (const std::string& c : preamble)
            out << c << "\n";
        out << "target remote 127.0.0.1:" << port << "\n";
        for (const std::string& c : commands)
            out << c << "\n";
    }
    std::vector<std::string> argv{"gdb-multiarch", "-nx", "-batch", "-x", script};
    if (!file.empty())
        argv.push_back(file);
    ChildProcess gdb(argv);
    if (during)
        during(gdb);
    const int status = gdb.wait(kGdbTimeout);
    std::remove(script.c_str());
    return {status, gdb.out() + gdb.err()};
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Steps on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace korvo::test
