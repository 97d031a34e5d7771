// What a program prints is what it gives its user: output that cannot be
// written (standard output on a full disk) is a failure, said in one line
// on standard error with a status of its own, never a run reported as
// done. Every program, run as a user runs it, with standard output on
// /dev/full and then on /dev/null.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

std::string unwritten(const std::string& program) {
    return program + ": cannot write to standard output: No space left on device\n";
}

TEST(UnwrittenOutput, EveryProgramSaysItAndFailsWithAStatusOfItsOwn) {
    ScratchDirectory scratch;
    const std::string folder = scratch.file("disk"), notAFolder = scratch.file("not-a-folder");
    std::filesystem::create_directory(folder);
    writeBytes(folder + "/README.TXT", {'h', 'i', '\n'});
    writeBytes(notAFolder, {'x'});
#ifdef KORVO_RUN_PROGRAMS
    const std::string programs = KORVO_RUN_PROGRAMS;
#else
    const std::string programs;
#endif
    const std::string sample = std::string(KORVO_SOURCE_DIR) + "/tests/conformance-sample/NOP.json.bin";
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int full;        // the status with standard output on /dev/full
        std::string err; // standard error then, whole; or, ending in "...", how it begins
        int plain;       // the status with it on /dev/null
        bool needsPrograms = false;
    } cases[] = {
        {"korvo's summary", "korvo", {"-f", "2"}, 1, unwritten("korvo"), 0},
        {"korvo --help", "korvo", {"--help"}, 1, unwritten("korvo"), 0},
        // The results are no verdict either way: 3, not 0 or 1.
        {"korvo-conformance's results", "korvo-conformance", {sample}, 3, unwritten("korvo-conformance"), 0},
        {"korvo-conformance --help", "korvo-conformance", {"--help"}, 3, unwritten("korvo-conformance"), 0},
        {"korvo-conformance --list-differences", "korvo-conformance", {"--list-differences"}, 3,
         unwritten("korvo-conformance"), 0},
        {"korvo-bench's report", "korvo-bench", {"--office", "--passes", "1", "--no-count"}, 3,
         unwritten("korvo-bench"), 0},
        {"korvo-bench --mix", "korvo-bench", {"--mix", "--frames", "10"}, 3, unwritten("korvo-bench"), 0},
        {"korvo-bench --help", "korvo-bench", {"--help"}, 3, unwritten("korvo-bench"), 0},
        {"korvo-run --help", "korvo-run", {"--help"}, 5, unwritten("korvo-run"), 0},
        {"korvo-run --version", "korvo-run", {"--version"}, 5, unwritten("korvo-run"), 0},
        // The program's console output lost: 5 over the program's own 7,
        // which the summary still tells.
        {"korvo-run's program output, quiet", "korvo-run", {"-q", "--console", "0xf00000", programs + "/hello.elf"},
         5, unwritten("korvo-run"), 7, true},
        {"korvo-run's program output", "korvo-run", {"--console", "0xf00000", programs + "/hello.elf"}, 5,
         unwritten("korvo-run") + "korvo-run: the program exited with status 7\n...", 7, true},
        // Nothing to write, nothing lost.
        {"korvo-run, a program that prints nothing", "korvo-run", {"-q", programs + "/stop.elf"}, 0, "", 0, true},
        {"korvo-run's trace", "korvo-run", {"-q", "--trace-file", "/dev/full", programs + "/stop.elf"}, 5,
         "korvo-run: the trace could not be written to /dev/full\n", 5, true},
        {"korvo-run's call graph", "korvo-run", {"-q", "--callgrind-out", "/dev/full", programs + "/stop.elf"}, 5,
         "korvo-run: the call graph could not be written to /dev/full\n", 5, true},
        {"ferrule's listing", "ferrule", {folder}, 1, unwritten("ferrule"), 0},
        {"ferrule --help", "ferrule", {"--help"}, 1, unwritten("ferrule"), 0},
        {"ferrule --version", "ferrule", {"--version"}, 1, unwritten("ferrule"), 0},
        // Its errors go to standard output; lost there, they still reach
        // standard error, and the failure keeps its status.
        {"ferrule's error", "ferrule", {notAFolder}, 255,
         unwritten("ferrule") + "ferrule: error: " + notAFolder + " is not a folder\n", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPrograms && programs.empty())
            continue; // m68k-linux-gnu-gcc was not found: no 68000 programs were built
        std::string command = shellQuoted(builtProgram(c.program));
        for (const std::string& arg : c.args)
            command += " " + shellQuoted(arg);
        const CommandResult full = runCommand("sh", {"-c", command + " >/dev/full"}, CommandSettings().atMost(60));
        EXPECT_EQ(full.status, c.full) << full.err;
        const std::string head = c.err.size() >= 3 && c.err.ends_with("...") ? c.err.substr(0, c.err.size() - 3) : "";
        if (head.empty())
            EXPECT_EQ(full.err, c.err);
        else
            EXPECT_EQ(full.err.substr(0, head.size()), head) << full.err;
        const CommandResult plain = runCommand("sh", {"-c", command + " >/dev/null"}, CommandSettings().atMost(60));
        EXPECT_EQ(plain.status, c.plain) << plain.err;
        EXPECT_EQ(plain.err.find("cannot write"), std::string::npos) << plain.err;
    }
    // A listing that could not be printed leaves the image it lists.
    EXPECT_FALSE(readBytes(folder + ".msa").empty());
}

} // namespace
} // namespace korvo::test
