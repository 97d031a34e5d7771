/*
 * Starts a program with fork and exec, its output and errors on two pipes, and gathers what it
 * writes in two strings. The line searches and wait loop over pump, the one place that reads the
 * pipes, against a steady-clock deadline. The signal, wait and destructor code looks at the stored
 * status before it uses the pid, because a reaped pid may belong to another process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sstream>

namespace korvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as a wait without end. Less than a whole
// millisecond counts as 0.
int remainingMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessSettings& settings) {
    int out[2], err[2];
    // Close-on-exec keeps these ends out of other programs the test starts, where a copied write
    // end would hold back end of file. The dup2 copies at 1 and 2 lack the flag and so survive the
    // exec.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!settings.workingDirectory.empty() && chdir(settings.workingDirectory.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer, not a copy; the strings last until exec replaces the child's
        // memory. The test's own environment is untouched.
        for (const std::string& e : settings.environment)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // If the parent kept the write ends open, read would never report end of file.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
}

ChildProcess::~ChildProcess() {
    // With WNOHANG, 0 means the child still runs. The second waitpid reaps it, so no zombie stays
    // behind.
    if (pid > 0 && status == -1 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0)
        close(outFd);
    if (errFd >= 0)
        close(errFd);
}

bool ChildProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    if (outFd < 0 && errFd < 0)
        return false;
    // A timeout is no sign of closed pipes, hence true. poll skips a negative descriptor, so one
    // closed pipe does not disturb the other.
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0)
        return true;
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        int& fd = i == 0 ? outFd : errFd;
        if (n <= 0) {
            close(fd);
            fd = -1;
            continue;
        }
        (i == 0 ? output : errors).append(buffer, static_cast<size_t>(n));
    }
    return outFd >= 0 || errFd >= 0;
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& stream, const std::string& text,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Searches from the start each time, as pump appends to the string behind `stream`. A last
        // line without its newline leaves the stream at end of file, not good, so a half-written
        // "port 12" of "port 1234" is not returned.
        std::istringstream lines(stream);
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos && lines.good())
                return line;
        if (remainingMilliseconds(deadline) == 0 || !pump(std::chrono::milliseconds(remainingMilliseconds(deadline))))
            return std::nullopt;
    }
}

std::optional<std::string> ChildProcess::waitForErrorLine(const std::string& text, std::chrono::milliseconds timeout) {
    return waitForLine(errors, text, timeout);
}

std::optional<std::string> ChildProcess::waitForOutputLine(const std::string& text,
                                                           std::chrono::milliseconds timeout) {
    return waitForLine(output, text, timeout);
}

void ChildProcess::signal(int number) {
    if (pid > 0 && status == -1)
        kill(pid, number);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid <= 0)
        return -1;
    if (status != -1)
        return status;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            // What is left in the pipes (a bounded look: a descendant could
            // hold them open).
            for (int i = 0; i < 40 && pump(std::chrono::milliseconds(50)); ++i) {
            }
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            return status;
        }
        if (remainingMilliseconds(deadline) == 0) {
            // The stored -2 differs from the initial -1, so signal and the destructor leave the
            // reaped pid alone.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            status = -2;
            return -1;
        }
        // Reading while waiting keeps the program from blocking on a full pipe; the 50 ms limit
        // lets its end be noticed soon.
        pump(std::chrono::milliseconds(std::min(50, remainingMilliseconds(deadline))));
    }
}

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string builtProgram(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    // readlink adds no terminator, so n gives the length. From /x/bin/tests the name replaces
    // "tests".
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}

} // namespace korvo::test
