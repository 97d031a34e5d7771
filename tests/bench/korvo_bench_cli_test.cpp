// korvo-bench as a user meets it: run beside the tests in build/bin on the
// built-in office workload, on an image file with and without its checksum,
// with a cycle limit too low, and on bad command lines; and make bench's
// script where the CPU workload is not there. Few passes keep it quick; no
// figure of speed is looked at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tools/bench/workload.h"

namespace korvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    int status;
    std::string out, err;
};

// Runs argv to its end (a minute at most).
Outcome runToEnd(const std::vector<std::string>& argv) {
    ChildProcess p(argv);
    const int status = p.wait(60s);
    return {status, p.out(), p.err()};
}

class KorvoBench : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/korvo-bench-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const std::vector<uint8_t> office = workload::officeImage();
        std::ofstream(dir_ + "/office.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(office.data()), std::streamsize(office.size()));
        std::ofstream(dir_ + "/short.bin", std::ios::binary).write("\0\0\0\0", 4);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), builtProgram("korvo-bench"));
        return runToEnd(args);
    }

    std::string dir_;
};

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST_F(KorvoBench, TimesOnlyThePassesAndCountsThemApart) {
    const struct {
        const char* passes;
        const char* lists;
        std::string said; // the passes as the report says them
        const char* counted;
    } cases[] = {
        {"3", "machine", "3 passes", "runs of 1 and 2 passes"},
        {"1", "flat", "1 pass", "a run of 1 pass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const Outcome o = run({"--office", "--passes", c.passes, "--lists", c.lists});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(has(o.out, "office workload (built in): " + c.said + " on " + c.lists + " region lists\n"))
            << o.out;
        EXPECT_TRUE(has(o.out, "checksum C57D610F (expected)")) << o.out;
        EXPECT_TRUE(has(o.out, std::string("counted apart (") + c.counted + ", not timed): ")) << o.out;
        EXPECT_EQ(has(o.out, " cycles a pass, "), c.said != "1 pass") << o.out;
        EXPECT_TRUE(has(o.out, "timed: the " + c.said +
                                   " from reset to the final STOP in frame-long slices, nothing else: "))
            << o.out;
        EXPECT_TRUE(has(o.out, " million instructions/s, ")) << o.out;
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(KorvoBench, NoCountTimesTheRunAlone) {
    const Outcome o = run({"--office", "--passes=2", "--no-count"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(has(o.out, "counted apart")) << o.out;
    EXPECT_FALSE(has(o.out, "instructions/s")) << o.out;
    EXPECT_TRUE(has(o.out, "emulated MHz (the cycles of whole frames; instructions not counted)")) << o.out;
}

TEST_F(KorvoBench, AnotherImageIsCheckedAgainstTheChecksumItIsGiven) {
    Outcome o = run({"--passes", "2", dir_ + "/office.bin"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "checksum C57D610F (not checked: --expect HEX checks it)")) << o.out;

    o = run({"--passes", "2", "--expect", "c57d610f", dir_ + "/office.bin"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "checksum C57D610F (expected)")) << o.out;

    o = run({"--passes", "2", "--expect=0x12345678", "--", dir_ + "/office.bin"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o.out, "checksum C57D610F (WRONG)")) << o.out;
    EXPECT_TRUE(has(o.err, "korvo-bench: checksum C57D610F, expected 12345678")) << o.err;
}

TEST_F(KorvoBench, SaysTheCycleLimitARunDidNotFinishWithin) {
    for (const bool count : {true, false}) {
        std::vector<std::string> args = {"--office", "--passes", "2", "--pass-cycles", "1000"};
        if (!count)
            args.push_back("--no-count");
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 1);
        // The counted run of one pass goes astray first, or else the timed
        // run of two: the message names the run, whose passes are not the
        // head's.
        const std::string said = count ? "the counted run (not timed) of 1 pass: the program did not finish within "
                                         "2,001,000 cycles (2,000,000 for start-up and 1,000 a pass, the limit "
                                         "--pass-cycles sets): 0 of 1 pass done"
                                       : "the timed run of 2 passes: the program did not finish within 2,002,000 "
                                         "cycles (2,000,000 for start-up and 1,000 a pass, the limit --pass-cycles "
                                         "sets): 0 of 2 passes done";
        EXPECT_TRUE(has(o.out, "office workload (built in): 2 passes on flat region lists\n")) << o.out;
        EXPECT_TRUE(has(o.err, "korvo-bench: " + said + ", status ")) << o.err;
    }
    // A generous limit changes nothing.
    EXPECT_EQ(run({"--office", "--passes", "2", "--pass-cycles", "20000000"}).status, 0);
}

TEST_F(KorvoBench, RefusesBadCommandLinesAndImages) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--passes", "0"}, "--passes takes a whole number from 1 to 100000"},
        {{"--passes", "-3"}, "--passes takes a whole number from 1 to 100000"},
        {{"--lists", "round"}, "--lists takes flat or machine"},
        {{"--expect", "xyz"}, "--expect takes a checksum of up to 8 hex digits"},
        {{"--expect", "123456789"}, "--expect takes a checksum of up to 8 hex digits"},
        {{"--pass-cycles", "0"}, "--pass-cycles takes a whole number"},
        {{"--passes"}, "--passes needs a value"},
        {{"--office=1"}, "--office takes no value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{""}, "the IMAGE name is empty"},
        {{"--office", "x.bin"}, "--office and an IMAGE exclude each other"},
        {{"a.bin", "b.bin"}, "one IMAGE at most: a.bin and b.bin"},
        {{"a.bin", "b\nc.bin"}, "one IMAGE at most: a.bin and b\\nc.bin"},
        {{"/nonexistent/image.bin"}, "cannot open /nonexistent/image.bin: No such file or directory"},
        // What a mode does not take is refused, never ignored.
        {{"--mix", "--expect", "1234"}, "--mix and --expect exclude each other"},
        {{"--mix", "--frames", "10", "x.bin"}, "--mix and an IMAGE exclude each other"},
        {{"--passes=3", "--mix"}, "--mix and --passes exclude each other"},
        {{"--mix", "--pass-cycles", "1000"}, "--mix and --pass-cycles exclude each other"},
        {{"--mix", "--no-count"}, "--mix and --no-count exclude each other"},
        {{"--office", "--mix"}, "--mix and --office exclude each other"},
        {{"--office", "--frames", "10"}, "--frames goes with --mix alone; a workload runs --passes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(has(o.err, c.said)) << o.err;
        // One line, without the usage after it.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.out, "");
    }
    const Outcome o = run({dir_ + "/short.bin"});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(has(o.err, "short.bin is not laid out as the workloads are: 4 bytes end before the code at 0x1000"))
        << o.err;
}

// make bench in a clone with no ../shared beside it, on a machine without
// valgrind: the scripts copied into a tree of that shape, run with a PATH
// that holds the tools they use and no valgrind, run the office workload and
// the mix, say where the CPU workload comes from and that no host counts are
// taken, and end 0.
TEST_F(KorvoBench, MakeBenchRunsWhatItCanWithoutTheWorkload) {
    const fs::path scripts = dir_ + "/repo/tools/bench", tools = dir_ + "/tools";
    fs::create_directories(scripts);
    fs::create_directories(tools);
    for (const char* script : {"run_all.sh", "host_counts.sh"})
        fs::copy_file(fs::path(KORVO_SOURCE_DIR) / "tools/bench" / script, scripts / script);
    for (const char* tool : {"sh", "dirname", "sed", "tr", "awk"}) {
        bool found = false;
        for (const char* dir : {"/usr/bin", "/bin"})
            if (!found && fs::exists(fs::path(dir) / tool)) {
                fs::create_symlink(fs::path(dir) / tool, tools / tool);
                found = true;
            }
        ASSERT_TRUE(found) << tool;
    }
    const std::string program = builtProgram("korvo-bench");
    const std::string buildDir = program.substr(0, program.rfind("/bin/"));
    const Outcome o = runToEnd({"env", "PATH=" + tools.string(), "BENCH_PASSES=2", "BENCH_MIX_FRAMES=10",
                                (tools / "sh").string(), (scripts / "run_all.sh").string(), buildDir});
    const std::string out = o.out + o.err;
    EXPECT_EQ(o.status, 0) << out;
    EXPECT_TRUE(has(out, "make bench: the CPU workload, ../shared/bench/bench.bin beside the repository, is not there"))
        << out;
    EXPECT_FALSE(has(out, "CPU workload /")) << out;
    EXPECT_TRUE(has(out, "office workload (built in): 2 passes on flat region lists")) << out;
    EXPECT_TRUE(has(out, "office workload (built in): 2 passes on machine region lists")) << out;
    EXPECT_TRUE(has(out, "mix on machine lists")) << out;
    EXPECT_TRUE(has(out, "host counts: valgrind is not installed (apt-get install valgrind), so none are taken"))
        << out;
}

TEST_F(KorvoBench, HelpSaysWhatIsTimed) {
    const Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o.out, "Only the run of all N passes is timed")) << o.out;
    EXPECT_TRUE(has(o.out, "--expect HEX")) << o.out;
    EXPECT_TRUE(has(o.out, "--pass-cycles N")) << o.out;
    EXPECT_TRUE(has(o.out, "--no-count")) << o.out;
}

} // namespace
} // namespace korvo::test
