// A program a test starts and talks to as a user would: its standard output
// and error read through pipes, every wait bounded by a deadline, and the
// program killed when the test is done with it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvo::test {

// Where and how a program is started.
struct ProcessSettings {
    std::string workingDirectory;         // empty: the test's own
    std::vector<std::string> environment; // NAME=VALUE, set for the program alone
};

class ChildProcess {
public:
    // Starts argv[0] (a path, or a name looked up in PATH) with the rest as
    // its arguments and standard input from /dev/null.
    explicit ChildProcess(const std::vector<std::string>& argv, const ProcessSettings& settings = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the program if it still runs.
    ~ChildProcess();

    // Reads its output until a line of standard error holds `text`, and
    // returns that line; nothing when the deadline passes or the program
    // ends first.
    std::optional<std::string> waitForErrorLine(const std::string& text, std::chrono::milliseconds timeout);
    // The same on its standard output.
    std::optional<std::string> waitForOutputLine(const std::string& text, std::chrono::milliseconds timeout);

    // Sends it a signal (SIGINT: as Ctrl-C on its terminal would).
    void signal(int number);

    // Waits for the program to end and returns its exit status; -1 when it
    // was still running at the deadline (it is then killed) or ended on a
    // signal.
    int wait(std::chrono::milliseconds timeout);

    const std::string& out() const { return output; }
    const std::string& err() const { return errors; }

private:
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int status = -1;
    std::string output;
    std::string errors;

    // Reads what is there, waiting up to `timeout`; false once both pipes
    // are closed.
    bool pump(std::chrono::milliseconds timeout);
    std::optional<std::string> waitForLine(const std::string& stream, const std::string& text,
                                           std::chrono::milliseconds timeout);
};

// Whether a program of that name is on PATH.
bool onPath(const std::string& name);

// The path of a program built beside the tests (in build/bin).
std::string builtProgram(const std::string& name);

} // namespace korvo::test
