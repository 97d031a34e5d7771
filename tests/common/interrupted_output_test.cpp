// Ctrl-C against output that waits. korvo and korvo-run catch SIGINT
// without restarting what it interrupts, so that a Ctrl-C ends a write stuck
// on a full pipe: such a write ends the program as Ctrl-C does (status 130,
// no complaint about standard output), and a write that another signal
// interrupts is made again with nothing lost. Real pipes filled to the brim
// and real signals; each wait is bounded only to keep a broken program from
// hanging the test, and no outcome depends on how fast anything runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process_status.h"
#include "tests/support/run_command.h"
#include "tools/common/standard_output.h"

namespace korvo::test {
namespace {

// Checks `done` each millisecond, ten thousand times at most.
bool waitFor(const std::function<bool()>& done) {
    for (int wait = 0; wait < 10'000; ++wait) {
        if (done())
            return true;
        usleep(1000);
    }
    return false;
}

// True while the process sits in a write to its standard output.
bool writingStandardOutput(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    call >> number >> fd;
    return number == SYS_write && fd == "0x1";
}

// A pipe whose write end is full: the next write to it waits.
struct FullPipe {
    int fds[2] = {-1, -1};
    FullPipe() {
        if (pipe(fds) != 0)
            return;
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '.');
        while (write(fds[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(fds[1], F_SETFL, 0);
    }
    ~FullPipe() {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    // Everything left in the pipe once every writer has closed it.
    std::string drain() {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            text.append(buffer, size_t(n));
        }
        return text;
    }
};

// Waits for the child's end (killing it past the bound); its wait status.
int endOf(pid_t child, bool& ended) {
    int status = 0;
    ended = waitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return status;
}

// The programs, with their standard output on a full pipe: after a run
// stopped by a first Ctrl-C, and after a run to its end, a Ctrl-C while the
// output waits ends the program with 130 at once.
TEST(InterruptedOutput, ACtrlCWhileTheOutputWaitsOnAFullPipeEndsTheProgramWith130) {
#ifdef KORVO_RUN_PROGRAMS
    const std::string programs = KORVO_RUN_PROGRAMS;
#else
    const std::string programs;
#endif
    struct Row {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        bool stopRunFirst;  // a first Ctrl-C stops the run before the output is written
        const char* err;    // standard error holds this
        bool needsPrograms = false;
    };
    const Row rows[] = {
        {"korvo stopped by a first Ctrl-C", "korvo", {"-f", "1000000000"}, true, "korvo: interrupted after "},
        {"korvo run to its end", "korvo", {"-f", "2"}, false, ""},
        {"korvo-run's program output", "korvo-run", {"-q", "--console", "0xf00000", programs + "/hello.elf"},
         false, "", true},
    };
    ScratchDirectory scratch;
    const std::string errPath = scratch.file("err.txt");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsPrograms && programs.empty())
            continue; // m68k-linux-gnu-gcc was not found: no 68000 programs were built
        FullPipe out;
        ASSERT_GE(out.fds[0], 0);
        const std::string program = builtProgram(row.program);
        std::vector<char*> argv{const_cast<char*>(row.program.c_str())};
        for (const std::string& a : row.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(out.fds[1], STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
                chdir(scratch.path().c_str()) != 0)
                _exit(126);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        const unsigned long long sigint = 1ull << (SIGINT - 1);
        const bool caught = waitFor([&] { return (signalMask(child, "SigCgt:") & sigint) != 0; });
        EXPECT_TRUE(caught) << row.program << " never installed its Ctrl-C handler";
        bool blocked = false;
        if (caught) {
            if (row.stopRunFirst)
                kill(child, SIGINT);
            blocked = waitFor([&] { return writingStandardOutput(child); });
            EXPECT_TRUE(blocked) << row.program << " never came to write its output";
            if (blocked)
                kill(child, SIGINT);
        }
        bool ended = false;
        const int status = endOf(child, ended);
        ASSERT_TRUE(caught && blocked);
        ASSERT_TRUE(ended) << "the Ctrl-C left " << row.program << " hung in its write";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::string err = readText(errPath);
        EXPECT_NE(err.find(row.err), std::string::npos) << err;
        EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
    }
}

bool stopAsked = false;
volatile std::sig_atomic_t stopFlag = 0;
void onSignal(int) { stopFlag = stopAsked; }

// The shared writer itself, in a child process whose standard output is a
// full pipe and which catches SIGUSR1 without SA_RESTART: a signal that
// asks for no stop interrupts the waiting write, which is made again, and
// every byte arrives in order; one that asks for the stop ends the write,
// and the flush says so without a complaint on standard error.
TEST(InterruptedOutput, AnInterruptedWriteIsMadeAgainUnlessTheProgramWasAskedToStop) {
    std::string text;
    for (int line = 0; text.size() < 100'000; ++line)
        text += "line " + std::to_string(line) + " of a report longer than the pipe holds\n";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "asked to stop" : "not asked to stop");
        FullPipe out;
        ASSERT_GE(out.fds[0], 0);
        ScratchDirectory scratch;
        const std::string errPath = scratch.file("err.txt");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            stopAsked = stop;
            struct sigaction action {};
            action.sa_handler = &onSignal;
            sigemptyset(&action.sa_mask);
            sigaction(SIGUSR1, &action, nullptr);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(out.fds[1], STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
                _exit(126);
            close(out.fds[0]);
            close(out.fds[1]);
            tools::continueInterruptedWrites(stopFlag);
            std::fputs(text.c_str(), stdout);
            switch (tools::flushStandardOutput("writer")) {
            case tools::OutputState::Written: _exit(0);
            case tools::OutputState::Unwritten: _exit(1);
            case tools::OutputState::Interrupted: _exit(2);
            }
            _exit(3);
        }
        // The signal goes while the write waits; then the pipe is read.
        const bool blocked = waitFor([&] { return writingStandardOutput(child); });
        EXPECT_TRUE(blocked) << "the child never came to write";
        if (blocked) {
            kill(child, SIGUSR1);
            EXPECT_TRUE(waitFor([&] { return !signalPending(child, SIGUSR1); }));
        }
        // Not asked to stop, it waits in its write again; asked, it ends.
        if (!stop)
            EXPECT_TRUE(waitFor([&] { return writingStandardOutput(child); }));
        else
            EXPECT_TRUE(waitFor([&] { return !writingStandardOutput(child); }));
        const std::string read = out.drain();
        bool ended = false;
        const int status = endOf(child, ended);
        ASSERT_TRUE(blocked && ended);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(readText(errPath), "");
        const std::string written = read.substr(std::min(read.size(), read.find_first_not_of('.')));
        if (!stop) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(written == text) << written.size() << " of " << text.size() << " bytes arrived";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 2);
            EXPECT_LT(written.size(), text.size());
        }
    }
}

} // namespace
} // namespace korvo::test
