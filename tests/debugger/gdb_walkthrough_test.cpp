// The README's GDB walkthrough, run as a reader would run it: its commands
// in a folder where the repository's paths resolve, korvo-run waiting for
// GDB, gdb-multiarch fed the walkthrough's commands, and every line the
// README shows compared with what the programs print. Its addresses and
// counts are those of the code Debian 12's cross compiler builds; with
// another compiler the test is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/gdb_client.h"
#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

#ifndef KORVO_M68K_GCC_VERSION
#define KORVO_M68K_GCC_VERSION ""
#endif

// The fenced block after the line `<!-- name -->`, without its fences;
// empty when there is none.
std::string fencedBlock(const std::string& text, const std::string& name) {
    size_t at = text.find("<!-- " + name + " -->\n");
    if (at == std::string::npos || (at = text.find("```", at)) == std::string::npos)
        return "";
    const size_t start = text.find('\n', at) + 1;
    const size_t end = text.find("```", start);
    return end == std::string::npos ? "" : text.substr(start, end - start);
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A shell block: each "$ " command (with its "\" continuations) and the
// lines it prints.
struct Command {
    std::string line;
    std::string output;
};

std::vector<Command> commands(const std::string& block) {
    std::vector<Command> out;
    std::istringstream in(block);
    bool continued = false;
    for (std::string line; std::getline(in, line);) {
        if (continued) {
            out.back().line += "\n" + line;
        } else if (line.rfind("$ ", 0) == 0) {
            out.push_back({line.substr(2), ""});
        } else if (!out.empty()) {
            out.back().output += line + "\n";
        }
        continued = !line.empty() && line.back() == '\\';
    }
    return out;
}

TEST(GdbWalkthrough, TheReadmeSessionIsWhatTheProgramsPrint) {
    if (!onPath("gdb-multiarch"))
        GTEST_SKIP() << "gdb-multiarch is not installed (make deps installs it)";
    if (!onPath("m68k-linux-gnu-gcc"))
        GTEST_SKIP() << "the 68000 C compiler (gcc-m68k-linux-gnu) is not installed";
    if (std::string(KORVO_M68K_GCC_VERSION) != "12.2.0")
        GTEST_SKIP() << "the walkthrough's addresses and counts are those of gcc-m68k-linux-gnu 12.2 (Debian 12), "
                        "not of "
                     << KORVO_M68K_GCC_VERSION;
    const std::string readme = readText(std::string(KORVO_SOURCE_DIR) + "/README.md");
    const std::vector<Command> start = commands(fencedBlock(readme, "gdb-walkthrough-korvo-run"));
    const std::vector<Command> session = commands(fencedBlock(readme, "gdb-walkthrough-gdb"));
    const std::string end = fencedBlock(readme, "gdb-walkthrough-end");
    ASSERT_GE(start.size(), 2u) << "no <!-- gdb-walkthrough-korvo-run --> block in README.md";
    ASSERT_EQ(session.size(), 1u) << "no <!-- gdb-walkthrough-gdb --> block in README.md";
    ASSERT_FALSE(end.empty()) << "no <!-- gdb-walkthrough-end --> block in README.md";

    // A folder where the paths of the repository root resolve: its tools
    // and tests, and build/bin/korvo-run.
    ScratchDirectory scratch;
    const std::string dir = scratch.path();
    ASSERT_EQ(symlink((std::string(KORVO_SOURCE_DIR) + "/tools").c_str(), (dir + "/tools").c_str()), 0);
    ASSERT_EQ(symlink((std::string(KORVO_SOURCE_DIR) + "/tests").c_str(), (dir + "/tests").c_str()), 0);
    std::filesystem::create_directories(dir + "/build/bin");
    ASSERT_EQ(symlink(KORVO_RUN_BINARY, (dir + "/build/bin/korvo-run").c_str()), 0);

    // Up to korvo-run, the commands as written; each prints what the block
    // shows after it.
    for (size_t i = 0; i + 1 < start.size(); ++i) {
        const Command& c = start[i];
        const CommandResult r = runCommand("sh", {"-c", c.line + " 2>&1"}, CommandSettings{}.in(dir));
        ASSERT_EQ(r.status, 0) << c.line << "\n" << r.out;
        EXPECT_EQ(r.out, c.output) << c.line;
    }
    // korvo-run waits for GDB: on a free port, named where the README has
    // 1234, so that tests side by side never meet.
    const Command& run = start.back();
    ASSERT_EQ(run.line.rfind("build/bin/korvo-run ", 0), 0u) << run.line;
    std::vector<std::string> argv;
    std::istringstream words(replaced(run.line, "--gdb 1234", "--gdb 0"));
    for (std::string w; words >> w;)
        argv.push_back(w);
    argv[0] = dir + "/" + argv[0];
    ChildProcess korvoRun(argv, ProcessSettings{dir, {}});
    const auto waiting = korvoRun.waitForErrorLine("waiting for GDB on 127.0.0.1:", kStubStartTimeout);
    ASSERT_TRUE(waiting) << korvoRun.err();
    const std::string port = waiting->substr(waiting->rfind(':') + 1);
    EXPECT_EQ(replaced(*waiting, ":" + port, ":1234") + "\n", run.output);

    // GDB at a terminal of its own, fed the walkthrough's commands: it
    // prompts for each, and the transcript is its output with each command
    // after its prompt.
    const std::string prompt = "(gdb) ";
    std::vector<std::string> typed;
    std::istringstream transcript(session[0].output);
    for (std::string line; std::getline(transcript, line);)
        if (line.rfind(prompt, 0) == 0)
            typed.push_back(line.substr(prompt.size()));
    ASSERT_FALSE(typed.empty());
    std::string input;
    for (const std::string& t : typed)
        input += replaced(t, ":1234", ":" + port) + "\n";
    writeBytes(dir + "/commands", std::vector<uint8_t>(input.begin(), input.end()));
    const CommandResult gdb = runCommand(
        "sh", {"-c", "exec gdb-multiarch -nx " + session[0].line.substr(std::string("gdb-multiarch ").size()) +
                         " < commands 2>&1"},
        CommandSettings{}.in(dir).with({"DEBUGINFOD_URLS="}).atMost(60));
    EXPECT_EQ(gdb.status, 0) << gdb.out;
    std::string shown;
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        const size_t next = gdb.out.find(prompt, at);
        shown += gdb.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // The prompt after the last command meets the end of the input.
        if (next == std::string::npos || i == typed.size())
            break;
        shown += prompt + typed[i] + "\n";
        at = next + prompt.size();
    }
    EXPECT_EQ(replaced(shown, ":" + port, ":1234"), session[0].output);

    // What korvo-run's terminal shows after the waiting line: the
    // program's output, then the summary.
    EXPECT_EQ(korvoRun.wait(kGdbTimeout), 28) << korvoRun.err();
    const std::string& err = korvoRun.err();
    EXPECT_EQ(korvoRun.out() + err.substr(err.find('\n') + 1), end);
}

} // namespace
} // namespace korvo::test
