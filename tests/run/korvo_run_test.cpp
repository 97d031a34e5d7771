// korvo-run as a user runs it: the real program on C programs compiled for
// the 68000 at build time (tests/run/programs/), on the workload as a raw
// binary, and on bad command lines and files. Every run is bounded in
// emulated time by the program or --max-cycles, and in host time by
// timeout(1) as a guard.
#include <gtest/gtest.h>


#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tools/bench/workload.h"

namespace korvo::test {
namespace {

#ifdef KORVO_RUN_PROGRAMS
const std::string kPrograms = KORVO_RUN_PROGRAMS;
#define NEEDS_PROGRAMS()
#else
const std::string kPrograms;
#define NEEDS_PROGRAMS() GTEST_SKIP() << "m68k-linux-gnu-gcc was not found: no 68000 programs were built"
#endif

std::string program(const std::string& name) { return kPrograms + "/" + name; }

using Result = CommandResult;

// A scratch directory of the test's own.
class KorvoRun : public ::testing::Test {
protected:
    ScratchDirectory scratch;

    Result run(const std::vector<std::string>& args) { return runCommand(KORVO_RUN_BINARY, args, scratch.path()); }
    std::string file(const std::string& name) const { return scratch.file(name); }
};

// "N instructions, M cycles" of a summary.
std::string counts(const std::string& err) {
    std::smatch m;
    static const std::regex line("([0-9,]+ instructions, [0-9,]+ cycles)");
    return std::regex_search(err, m, line) ? m[1].str() : "(no counts in: " + err + ")";
}

uint64_t number(std::string text) {
    std::string digits;
    for (char c : text)
        if (c != ',')
            digits += c;
    return std::stoull(digits);
}

// ---- programs that end in every way ----

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    const char* out;     // standard output, exactly
    int status;
    const char* saying;  // in standard error
};

TEST_F(KorvoRun, ProgramsEndAndSaySo) {
    NEEDS_PROGRAMS();
    const std::string hello = "hello, world\n"
                              "7000000 142857 1 142857\n"
                              "-7000000 -142857 -1 613423899\n"
                              "1942891296 1234 56789 1234\n"
                              "-15 -1 -2 1431655763\n"
                              "00c0ffee\n";
    const EndCase cases[] = {
        {"exit status", {"--console", "0xf00000", program("hello.elf")}, hello.c_str(), 7,
         "korvo-run: the program exited with status 7\n"},
        {"on the ST's map", {"--machine", "st", "--console=0xf00000", program("hello.elf")}, hello.c_str(), 7,
         "exited with status 7"},
        {"raw binary", {"--console", "$f00000", "--load", "0x1000", "--entry", "0x1000", program("hello.bin")},
         hello.c_str(), 7, "exited with status 7"},
        {"STOP", {program("stop.elf")}, "", 0, "the program stopped: STOP #$2700 at $"},
        {"address error",
         {"--console", "0xf00000", program("address_error.elf")},
         "before\n",
         3,
         "an exception with no handler: vector 3 (address error), write at $002001, stacked PC $"},
        {"TRAP", {"--console", "0xf00000", program("trap.elf")}, "trap\n", 3,
         "an exception with no handler: vector 35 (TRAP #3), stacked PC $"},
        {"STOP in flat RAM: no interrupt comes", {program("interrupt_wait.elf")}, "", 0,
         "the program stopped: STOP #$2300"},
        {"the ST's VBL with no handler", {"--machine", "st", program("interrupt_wait.elf")}, "", 3,
         "an exception with no handler: vector 28 (interrupt level 4 (autovector))"},
        {"console without --console: a bus error", {program("hello.elf")}, "", 3,
         "vector 2 (bus error), write at $f00000"},
        {"instruction limit", {"--console", "0xf00000", "--max-instructions", "100", program("hello.elf")},
         "hello, world\n", 4,
         "the instruction limit was reached (100 instructions)"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.saying), std::string::npos) << r.err;
        // The counts and the registers follow.
        EXPECT_NE(r.err.find("  PC "), std::string::npos) << r.err;
    }
}

TEST_F(KorvoRun, QuietLeavesTheSummaryOutUnlessTheProgramCrashed) {
    NEEDS_PROGRAMS();
    Result r = run({"-q", "--console", "0xf00000", program("hello.elf")});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "");
    r = run({"--quiet", "--console", "0xf00000", program("trap.elf")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("TRAP #3"), std::string::npos);
    EXPECT_EQ(r.err.find("instructions,"), std::string::npos);
}

TEST_F(KorvoRun, ARawBinaryRunsAsItsElfFileDoes) {
    NEEDS_PROGRAMS();
    const Result elf = run({"--console", "0xf00000", program("hello.elf")});
    const Result raw = run({"--console", "0xf00000", "--load", "0x1000", "--entry", "0x1000", program("hello.bin")});
    EXPECT_EQ(counts(raw.err), counts(elf.err));
}

TEST_F(KorvoRun, ACycleLimitEndsAtTheFirstInstructionBoundaryAfterIt) {
    NEEDS_PROGRAMS();
    const Result r = run({"--console", "0xf00000", "--max-cycles", "1000", program("hello.elf")});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("the cycle limit was reached (1,000 cycles)"), std::string::npos) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("([0-9,]+) cycles \\(")));
    const uint64_t cycles = number(m[1].str());
    EXPECT_GE(cycles, 1000u);
    EXPECT_LT(cycles, 1200u); // no 68000 instruction takes 200 cycles here
}

// ---- nothing that watches the run changes its timing ----

TEST_F(KorvoRun, TracingProfilingAndCountingLeaveTheCyclesAlone) {
    NEEDS_PROGRAMS();
    const std::pair<const char*, const char*> runs[] = {
        {"flat", "hello.elf"}, {"flat", "cycles.elf"}, {"st", "hello.elf"}, {"st", "cycles.elf"}, {"st", "vbl.elf"}};
    for (const auto& [machine, name] : runs) {
        SCOPED_TRACE(std::string(machine) + " " + name);
        const std::vector<std::string> base{"--machine", machine, "--console", "0xf00000"};
        auto with = [&](std::vector<std::string> extra) {
            std::vector<std::string> args = base;
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back(program(name));
            return run(args);
        };
        const Result plain = with({});
        ASSERT_NE(counts(plain.err).find("cycles"), std::string::npos) << plain.err;
        const std::vector<std::vector<std::string>> watched = {
            {"--trace-file", file("trace")},
            {"--trace-bus", "--trace-file", file("trace")},
            {"--profile"},
            {"--cycles-between", "main", "_start"},
            {"--max-instructions", "100000000"},
            {"--profile", "--trace-bus", "--trace-file", file("trace"), "--cycles-between", "main", "main"},
        };
        for (const auto& extra : watched) {
            SCOPED_TRACE(extra.front());
            const Result r = with(extra);
            EXPECT_EQ(r.status, plain.status);
            EXPECT_EQ(r.out, plain.out);
            EXPECT_EQ(counts(r.err), counts(plain.err));
        }
    }
}

// ---- the trace ----

struct TraceLine {
    uint64_t stamp;
    std::string pc, symbol, text, changes;
    int cycles;
};

// The instruction lines of a trace (not its header, bus or "--" lines).
std::vector<TraceLine> instructionLines(const std::string& trace, std::vector<std::string>* busLines = nullptr) {
    std::vector<TraceLine> lines;
    std::istringstream in(trace);
    std::string line;
    static const std::regex instruction(
        "^ *([0-9]+)  ([0-9a-f]{6}) (\\S+) +((?:[0-9a-f]{4} )+) +(.*?) +([0-9]+)((?: [a-z0-9]+=[0-9a-f]+)*)$");
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::smatch m;
        if (std::regex_match(line, m, instruction)) {
            lines.push_back({std::stoull(m[1].str()), m[2].str(), m[3].str(), m[5].str(), m[7].str(),
                             std::stoi(m[6].str())});
        } else if (busLines) {
            busLines->push_back(line);
        }
    }
    return lines;
}

TEST_F(KorvoRun, TheTraceHasALinePerInstructionWithItsCyclesAndChanges) {
    NEEDS_PROGRAMS();
    const Result r = run({"--console", "0xf00000", "--trace-file", file("trace"), program("cycles.elf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trace = readText(file("trace"));
    EXPECT_EQ(trace.rfind("#       cycle  pc     symbol+offset", 0), 0u);
    std::vector<std::string> others;
    const std::vector<TraceLine> lines = instructionLines(trace, &others);
    EXPECT_TRUE(others.empty()) << others.front();
    // One line per instruction, each starting where the last one ended.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("([0-9,]+) instructions, ([0-9,]+) cycles")));
    ASSERT_EQ(lines.size(), number(m[1].str()));
    EXPECT_EQ(lines.front().stamp, 0u);
    EXPECT_EQ(lines.front().pc, "001000");
    EXPECT_EQ(lines.front().symbol, "_start");
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].stamp, lines[i - 1].stamp + static_cast<uint64_t>(lines[i - 1].cycles)) << i;
    // The exit byte's store is the last instruction: it ends the run.
    EXPECT_EQ(lines.back().stamp + static_cast<uint64_t>(lines.back().cycles), number(m[2].str()));

    std::map<std::string, int> seen;
    for (const TraceLine& l : lines) {
        if (l.symbol.rfind("nops", 0) == 0 && l.text == "nop") {
            EXPECT_EQ(l.cycles, 4);
            EXPECT_EQ(l.changes, "");
            ++seen["nop"];
        }
        if (l.text == "moveq #99,d0") {
            EXPECT_EQ(l.symbol, "count_down");
            EXPECT_EQ(l.changes, " d0=00000063");
            ++seen["moveq"];
        }
        if (l.text == "rts" && l.symbol == "nops+$14") {
            EXPECT_EQ(l.cycles, 16);
            ++seen["rts"];
        }
    }
    EXPECT_EQ(seen["nop"], 50);
    EXPECT_EQ(seen["moveq"], 5);
    EXPECT_EQ(seen["rts"], 5);
}

TEST_F(KorvoRun, BusAccessesFollowTheirInstructionAtTheirCycleTimes) {
    NEEDS_PROGRAMS();
    const Result r = run({"--console", "0xf00000", "--trace-bus", "--trace-file", file("trace"), program("cycles.elf")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(readText(file("trace")));
    std::string line;
    static const std::regex bus("^ *([0-9]+) +(read|write)\\.([bw]) \\$([0-9a-f]{6}) \\$([0-9a-f]+)$");
    static const std::regex jsrTo("^ *([0-9]+)  ([0-9a-f]{6}) main\\S* +4e93 +jsr \\(a3\\) +([0-9]+) a7=([0-9a-f]+)$");
    int jsrs = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, jsrTo))
            continue;
        // JSR (A3) stacks its return address: two word writes 4 cycles
        // apart, the high word first, inside the instruction's 16 cycles.
        ++jsrs;
        const uint64_t start = std::stoull(m[1].str());
        const uint32_t returnTo = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16)) + 2;
        const uint32_t sp = static_cast<uint32_t>(std::stoul(m[4].str(), nullptr, 16));
        std::string high, low;
        ASSERT_TRUE(std::getline(in, high) && std::getline(in, low));
        std::smatch h, l;
        ASSERT_TRUE(std::regex_match(high, h, bus)) << high;
        ASSERT_TRUE(std::regex_match(low, l, bus)) << low;
        EXPECT_EQ(h[2].str(), "write");
        EXPECT_EQ(std::stoul(h[4].str(), nullptr, 16), sp & 0xFFFFFF);
        EXPECT_EQ(std::stoul(l[4].str(), nullptr, 16), (sp + 2) & 0xFFFFFF);
        EXPECT_EQ(std::stoul(h[5].str(), nullptr, 16), returnTo >> 16);
        EXPECT_EQ(std::stoul(l[5].str(), nullptr, 16), returnTo & 0xFFFF);
        const uint64_t at = std::stoull(h[1].str());
        EXPECT_EQ(std::stoull(l[1].str()), at + 4);
        EXPECT_GE(at, start);
        EXPECT_LE(at + 8, start + 16);
    }
    EXPECT_EQ(jsrs, 5);
}

TEST_F(KorvoRun, TheTraceGoesToStandardErrorWithoutAFile) {
    NEEDS_PROGRAMS();
    const Result r = run({"--trace", program("stop.elf")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("#       cycle  pc"), std::string::npos);
    EXPECT_NE(r.err.find("stop #$2700"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("reset"), std::string::npos) << r.err;
}

// ---- the profile and the cycles between two places ----

TEST_F(KorvoRun, TheProfileCountsEachFunctionExactly) {
    NEEDS_PROGRAMS();
    const Result r = run({"-q", "--console", "0xf00000", "--profile", program("cycles.elf")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::pair<uint64_t, uint64_t>> rows; // cycles, instructions
    std::istringstream in(r.err);
    std::string line;
    static const std::regex row("^ *([0-9,]+) +([0-9.]+)% +([0-9,]+) +[0-9.]+  (\\S+)$");
    static const std::regex total("^ *([0-9,]+) +100\\.00%$");
    uint64_t sum = 0, totalCycles = 0;
    std::vector<std::string> order;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            rows[m[4].str()] = {number(m[1].str()), number(m[3].str())};
            order.push_back(m[4].str());
            sum += number(m[1].str());
        } else if (std::regex_match(line, m, total)) {
            totalCycles = number(m[1].str());
        }
    }
    // Ten NOPs and an RTS, five calls; a MOVEQ, a hundred DBFs and an RTS,
    // five calls.
    EXPECT_EQ(rows["nops"], std::make_pair(uint64_t{5 * 56}, uint64_t{5 * 11}));
    EXPECT_EQ(rows["count_down"].second, 5u * 102);
    EXPECT_EQ(order.front(), "count_down"); // most cycles first
    EXPECT_EQ(rows.count("nops_end"), 0u);  // a label inside nops
    EXPECT_EQ(sum, totalCycles);
    EXPECT_GT(totalCycles, 0u);
}

TEST_F(KorvoRun, CyclesBetweenTwoPlacesOnEachPass) {
    NEEDS_PROGRAMS();
    Result r = run({"-q", "--console", "0xf00000", "--cycles-between", "nops", "nops_end", program("cycles.elf")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int pass = 1; pass <= 5; ++pass)
        EXPECT_NE(r.err.find("pass " + std::to_string(pass) + ": 40 cycles from nops to nops_end"), std::string::npos)
            << r.err;
    EXPECT_NE(r.err.find("5 passes from nops to nops_end: least 40, most 40, mean 40.0 cycles"), std::string::npos);
    // symbol+offset: the last eight NOPs.
    r = run({"-q", "--console", "0xf00000", "--cycles-between", "nops+4", "nops_end", program("cycles.elf")});
    EXPECT_NE(r.err.find("5 passes from nops+4 to nops_end: least 32, most 32"), std::string::npos) << r.err;
    // One place: from each arrival to the next.
    r = run({"-q", "--console", "0xf00000", "--cycles-between", "count_down", "count_down", program("cycles.elf")});
    EXPECT_NE(r.err.find("4 passes from count_down to count_down"), std::string::npos) << r.err;
}

// ---- the ST's interrupts ----

TEST_F(KorvoRun, OnTheStAVblHandlerEndsEachStopOnceAFrame) {
    NEEDS_PROGRAMS();
    Result r = run({"--machine", "st", "--console", "0xf00000", "--trace-file", file("trace"), program("vbl.elf")});
    EXPECT_EQ(r.out, "three VBLs\n");
    EXPECT_EQ(r.status, 3) << r.err;
    // Between instructions the trace says what passed: the first VBL's entry
    // as soon as the mask admits it, then two waits in STOP, each ended by
    // the next frame's VBL.
    std::istringstream in(readText(file("trace")));
    std::string line;
    std::vector<std::string> gaps;
    while (std::getline(in, line))
        if (line.find("  -- ") != std::string::npos)
            gaps.push_back(line.substr(line.find("--")));
    ASSERT_EQ(gaps.size(), 3u) << readText(file("trace"));
    EXPECT_EQ(gaps[0].rfind("-- 56 cycles: an exception's entry, to $", 0), 0u) << gaps[0];
    for (int i = 1; i < 3; ++i)
        EXPECT_NE(gaps[i].find(" cycles stopped, then an exception's entry, to $"), std::string::npos) << gaps[i];
    // From one VBL to the next: a frame, 313 lines of 512 cycles.
    r = run({"-q", "--machine", "st", "--console", "0xf00000", "--cycles-between", "on_vbl", "on_vbl",
             program("vbl.elf")});
    EXPECT_NE(r.err.find("pass 2: 160,256 cycles from on_vbl to on_vbl"), std::string::npos) << r.err;
}

// ---- the workload, as korvo-bench counts it ----

TEST_F(KorvoRun, TheWorkloadAsARawBinaryCountsAsKorvoBenchDoes) {
    const std::string image = std::string(KORVO_SOURCE_DIR) + "/../shared/bench/bench.bin";
    std::vector<uint8_t> bytes;
    if (!workload::loadImage(image, bytes).empty())
        GTEST_SKIP() << "no workload beside the repository (../shared/bench/bench.bin)";
    workload::RunOptions options;
    options.mode = workload::Mode::Stepped;
    const workload::Run stepped = workload::run(bytes, options);
    ASSERT_EQ(stepped.end, workload::End::Finished);
    const Result r = run({"--load", "0", "--entry", "0x1000", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the program stopped: STOP #$2700"), std::string::npos) << r.err;
    char expected[100];
    std::snprintf(expected, sizeof expected, "%llu instructions %llu cycles",
                  static_cast<unsigned long long>(stepped.instructions),
                  static_cast<unsigned long long>(stepped.cycles));
    std::string withCommas = counts(r.err);
    withCommas.erase(std::remove(withCommas.begin(), withCommas.end(), ','), withCommas.end());
    // korvo-bench's stepped run goes on through its final STOP, whose slice
    // ends at once: the same instructions and, STOP's 4 cycles included,
    // the same cycles.
    EXPECT_EQ(withCommas, expected);
}

} // namespace
} // namespace korvo::test
