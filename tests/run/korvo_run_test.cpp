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
#include <tuple>
#include <vector>

#include "tests/run/programs/long_long_table.h"
#include "tests/support/run_command.h"
#include "tools/common/grouped.h"
#include "tools/bench/workload.h"

namespace korvo::test {
namespace {

#ifndef KORVO_M68K_GCC_VERSION
#define KORVO_M68K_GCC_VERSION ""
#endif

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

    Result run(const std::vector<std::string>& args) { return runCommand(KORVO_RUN_BINARY, args); }
    std::string file(const std::string& name) const { return scratch.file(name); }
};

// The words of a line, split at spaces.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

uint64_t number(std::string text) {
    std::string digits;
    for (char c : text)
        if (c != ',')
            digits += c;
    return digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ? UINT64_MAX
                                                                                          : std::stoull(digits);
}

// The summary's counts: "korvo-run: N instructions, M cycles (...)".
struct Counts {
    uint64_t instructions = UINT64_MAX, cycles = UINT64_MAX;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const std::string& err) {
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (w.size() >= 5 && w[0] == "korvo-run:" && (w[2] == "instructions," || w[2] == "instruction,") &&
            (w[4] == "cycles" || w[4] == "cycle"))
            return {number(w[1]), number(w[3])};
    }
    return {};
}

std::string counts(const std::string& err) {
    const Counts c = countsOf(err);
    return c.cycles == UINT64_MAX ? "(no counts in: " + err + ")"
                                  : std::to_string(c.instructions) + " instructions, " + std::to_string(c.cycles) +
                                        " cycles";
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
        {"address error on a write",
         {"--console", "0xf00000", program("address_error.elf")},
         "before\n",
         3,
         "an exception with no handler: vector 3 (address error): a write at $002001 by the instruction at $"},
        {"address error on a read", {"--console", "0xf00000", program("read_error.elf")}, "peeking\n", 3,
         "an exception with no handler: vector 3 (address error): a read at $002001 by the instruction at $"},
        {"TRAP", {"--console", "0xf00000", program("trap.elf")}, "trap\n", 3,
         "an exception with no handler: vector 35 (TRAP #3): the instruction at $"},
        {"STOP in flat RAM: no interrupt comes", {program("interrupt_wait.elf")}, "", 0,
         "the program stopped: STOP #$2300"},
        {"the ST's VBL with no handler", {"--machine", "st", program("interrupt_wait.elf")}, "", 3,
         "an exception with no handler: vector 28 (interrupt level 4 (autovector))"},
        {"console without --console: a bus error", {program("hello.elf")}, "", 3,
         "vector 2 (bus error): a write at $f00000 by the instruction at $"},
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

// ---- crashes told as they happened ----

TEST_F(KorvoRun, ACrashNamesTheFaultingInstructionItsFunctionAndTheStackedPc) {
    NEEDS_PROGRAMS();
    const Result r = run({"--console", "0xf00000", program("read_error.elf")});
    ASSERT_EQ(r.status, 3);
    // The faulting read in peek, the frame's PC past its words.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex("a read at \\$002001 by the instruction at \\$([0-9a-f]{6}) \\(peek\\+\\$([0-9a-f]+)\\), "
                                             "opcode \\$([0-9a-f]{4}), stacked PC \\$([0-9a-f]{6}) \\(peek\\+\\$([0-9a-f]+)\\)\n")))
        << r.err;
    const uint32_t at = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    const uint32_t stacked = static_cast<uint32_t>(std::stoul(m[4], nullptr, 16));
    EXPECT_EQ(stacked - at, std::stoul(m[5], nullptr, 16) - std::stoul(m[2], nullptr, 16));
    // The opcode is the word at the instruction, which reads from memory.
    const std::vector<uint8_t> image = readBytes(program("read_error.bin"));
    ASSERT_LT(at - 0x1000 + 1, image.size());
    const uint32_t word = uint32_t{image[at - 0x1000]} << 8 | image[at - 0x1000 + 1];
    EXPECT_EQ(word, std::stoul(m[3], nullptr, 16));
    EXPECT_GT(stacked, at);
    EXPECT_LE(stacked - at, 6u);
    // No internal mark anywhere: the PC is where the vector, 0, sent it.
    EXPECT_NE(r.err.find("  PC 00000000  SR 2700"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("fffc"), std::string::npos) << r.err;
}

// A raw binary at $1000, its 68000 words in order.
struct CrashCase {
    const char* name;
    std::vector<uint16_t> words;
    int status;
    const char* saying; // the end, the whole line after "korvo-run: "
    const char* counts; // "N instructions, M cycles"; empty: not checked
};

TEST_F(KorvoRun, EachKindOfCrashIsToldAsItHappened) {
    const CrashCase cases[] = {
        {"odd read", {0x3039, 0x0000, 0x2001}, 3, // move.w $2001,d0
         "an exception with no handler: vector 3 (address error): a read at $002001 by the instruction at $001000, "
         "opcode $3039, stacked PC $001006",
         "1 instruction, 72 cycles"},
        {"odd write", {0x4E71, 0x33C0, 0x0000, 0x2001}, 3, // nop; move.w d0,$2001
         "an exception with no handler: vector 3 (address error): a write at $002001 by the instruction at $001002, "
         "opcode $33c0, stacked PC $001008",
         ""},
        {"a MOVE whose read fails stacks the PC past the source's words only",
         {0x33F9, 0x0000, 0x2001, 0x0000, 0x3000}, 3, // move.w $2001,$3000
         "an exception with no handler: vector 3 (address error): a read at $002001 by the instruction at $001000, "
         "opcode $33f9, stacked PC $001006",
         ""},
        {"a read outside flat RAM is a bus error", {0x4E71, 0x3039, 0x0020, 0x0000}, 3, // nop; move.w $200000,d0
         "an exception with no handler: vector 2 (bus error): a read at $200000 by the instruction at $001002, "
         "opcode $3039, stacked PC $001008",
         ""},
        {"a write outside flat RAM", {0x33C0, 0x0020, 0x0000}, 3, // move.w d0,$200000
         "an exception with no handler: vector 2 (bus error): a write at $200000 by the instruction at $001000, "
         "opcode $33c0, stacked PC $001006",
         ""},
        {"a jump where nothing can be fetched", {0x4EF9, 0x0020, 0x0000}, 3, // jmp $200000
         "an exception with no handler: vector 2 (bus error): the fetch of the instruction at $200000",
         "1 instruction, 68 cycles"},
        {"an instruction run from an odd address is not named: memory holds no such word there",
         {0x307C, 0x2001, 0x4EF9, 0x0000, 0x1021, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71,
          0x4E71, 0x4E71, 0x4E71, 0x1030, 0x1030}, 3, // movea.w #$2001,a0; jmp $1021; ...; at $1020: $1030 $1030
         "an exception with no handler: vector 3 (address error): a read at $002001, opcode $3010, stacked PC $001023",
         ""},
        {"TRAP", {0x4E45}, 3, // trap #5
         "an exception with no handler: vector 37 (TRAP #5): the instruction at $001000, opcode $4e45, "
         "stacked PC $001002",
         "1 instruction, 36 cycles"},
        {"zero divide", {0x80FC, 0x0000}, 3, // divu #0,d0
         "an exception with no handler: vector 5 (division by zero): the instruction at $001000, opcode $80fc, "
         "stacked PC $001004",
         ""},
        {"illegal instruction", {0x4E71, 0x4AFC}, 3, // nop; illegal
         "an exception with no handler: vector 4 (illegal instruction): the instruction at $001002, opcode $4afc, "
         "stacked PC $001002",
         "2 instructions, 40 cycles"},
        {"a frame that cannot be stacked is a double fault",
         {0x2E7C, 0x0007, 0xFFF1, 0x3039, 0x0000, 0x2001}, 3, // movea.l #$7fff1,a7; move.w $2001,d0
         "the processor halted (a double fault): an address error at $07ffed while it stacked the frame of this "
         "exception: vector 3 (address error): a read at $002001 by the instruction at $001006, opcode $3039, "
         "stacked PC $00100c",
         ""},
        {"a vector left 0 reads 0", {0x2038, 0x0014, 0x4E72, 0x2700}, 0, // move.l $14.w,d0; stop #$2700
         "the program stopped: STOP #$2700 at $001004, and no interrupt can end it", ""},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        for (const uint16_t w : c.words) {
            bytes.push_back(static_cast<uint8_t>(w >> 8));
            bytes.push_back(static_cast<uint8_t>(w));
        }
        writeBytes(file("crash.bin"), bytes);
        const Result r = run({"--load", "0x1000", "--entry", "0x1000", file("crash.bin")});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("korvo-run: ") + c.saying);
        if (*c.counts) {
            EXPECT_NE(r.err.find(std::string("korvo-run: ") + c.counts + " ("), std::string::npos) << r.err;
        }
        if (c.status == 0) {
            EXPECT_NE(r.err.find("  D0 00000000  D1"), std::string::npos) << r.err;
        }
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
            {"--callgrind-out", file("callgrind")},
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
    size_t line; // in the trace, from 0 (the header)
};

// The instruction lines of a trace (not its header, bus or "--" lines), cut
// at the columns its header names.
std::vector<TraceLine> instructionLines(const std::string& trace, std::vector<std::string>* busLines = nullptr) {
    std::vector<TraceLine> lines;
    std::istringstream in(trace);
    std::string header;
    std::getline(in, header);
    const size_t words = header.find("words"), text = header.find("instruction"), cycles = header.find("cyc ");
    if (words == std::string::npos || text == std::string::npos || cycles == std::string::npos)
        return lines;
    auto trimmed = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> w = korvo::test::words(line);
        // stamp, PC, symbol, words...: a PC of six hex digits second.
        if (line.size() < cycles + 3 || w.size() < 4 || w[1].size() != 6 ||
            w[1].find_first_not_of("0123456789abcdef") != std::string::npos) {
            if (busLines)
                busLines->push_back(line);
            continue;
        }
        lines.push_back({korvo::test::number(w[0]), w[1], w[2], trimmed(line.substr(text, cycles - 1 - text)),
                         line.substr(cycles + 3),
                         static_cast<int>(korvo::test::number(trimmed(line.substr(cycles - 1, 4)))), number});
    }
    return lines;
}

// ---- the cycle limit ----

// A limit never changes an instruction's cycles: a run stopped by
// --max-cycles N is the unlimited run's trace up to the end of the first
// instruction that ends at or after N, and reports that count; a limit
// that is not reached leaves the run as it is. The limits are off the
// 4-cycle grid, inside a STOP's wait, at an instruction after which an
// interrupt is taken (its entry belongs to that boundary, as at any stop),
// and past the end.
TEST_F(KorvoRun, ACycleLimitEndsWhereTheUnlimitedRunsInstructionEndsAndMovesNoCycle) {
    NEEDS_PROGRAMS();
    struct LimitCase {
        const char* machine;
        const char* program;
        std::vector<uint64_t> limits; // besides 1 to 4, 1,001, 1,003 and the end + 1,001
    };
    const LimitCase cases[] = {
        {"flat", "cycles.elf", {}},
        // The mask lowered at 196 lets the VBL in at 212; the STOP at 428
        // waits for the next frame's.
        {"st", "vbl.elf", {212, 213, 430, 100001}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + c.program);
        auto runWith = [&](const std::vector<std::string>& extra, const std::string& trace) {
            std::vector<std::string> args{"--machine", c.machine, "--console", "0xf00000", "--trace-file", trace};
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back(program(c.program));
            return run(args);
        };
        const Result free = runWith({}, file("free"));
        const std::string freeTrace = readText(file("free"));
        const std::vector<TraceLine> freeLines = instructionLines(freeTrace);
        const Counts freeCounts = countsOf(free.err);
        ASSERT_EQ(freeLines.size(), freeCounts.instructions) << free.err;
        std::vector<std::string> allLines;
        for (std::istringstream in(freeTrace); std::getline(in, allLines.emplace_back());)
            ;

        std::vector<uint64_t> limits{1, 2, 3, 4, 1001, 1003, freeCounts.cycles + 1001};
        limits.insert(limits.end(), c.limits.begin(), c.limits.end());
        for (const uint64_t limit : limits) {
            SCOPED_TRACE("--max-cycles " + std::to_string(limit));
            const Result r = runWith({"--max-cycles", std::to_string(limit)}, file("limited"));
            const std::string trace = readText(file("limited"));
            if (limit > freeCounts.cycles) {
                EXPECT_EQ(r.status, free.status);
                EXPECT_EQ(r.out, free.out);
                EXPECT_EQ(r.err, free.err); // the end, the counts and the registers
                EXPECT_TRUE(trace == freeTrace) << "the traces differ";
                continue;
            }
            size_t last = 0;
            while (last < freeLines.size() && freeLines[last].stamp + freeLines[last].cycles < limit)
                ++last;
            ASSERT_LT(last, freeLines.size());
            uint64_t end = freeLines[last].stamp + freeLines[last].cycles;
            // An exception's entry right after it (not the end of a wait).
            const std::string& next = allLines[freeLines[last].line + 1];
            if (last + 1 < freeLines.size() && next.find("  -- ") != std::string::npos &&
                next.find("stopped") == std::string::npos)
                end = freeLines[last + 1].stamp;
            EXPECT_EQ(r.status, 4);
            EXPECT_NE(r.err.find("the cycle limit was reached (" + tools::counted(limit, "cycle", "cycles") + ")\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(countsOf(r.err), (Counts{last + 1, end})) << r.err;
            // The unlimited run's instruction lines, each with its cycles.
            const std::vector<TraceLine> lines = instructionLines(trace);
            EXPECT_EQ(lines.size(), last + 1);
            auto same = [](const TraceLine& a, const TraceLine& b) {
                return std::tie(a.stamp, a.pc, a.text, a.cycles, a.changes) ==
                       std::tie(b.stamp, b.pc, b.text, b.cycles, b.changes);
            };
            size_t i = 0;
            while (i < lines.size() && i < freeLines.size() && same(lines[i], freeLines[i]))
                ++i;
            EXPECT_EQ(i, std::min(lines.size(), last + 1))
                << "instruction " << i + 1 << " differs from\n"
                << allLines[freeLines[std::min(i, freeLines.size() - 1)].line] << "\n"
                << trace;
        }
    }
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
    const Counts c = countsOf(r.err);
    ASSERT_EQ(lines.size(), c.instructions);
    EXPECT_EQ(lines.front().stamp, 0u);
    EXPECT_EQ(lines.front().pc, "001000");
    EXPECT_EQ(lines.front().symbol, "_start");
    for (size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].stamp, lines[i - 1].stamp + static_cast<uint64_t>(lines[i - 1].cycles)) << i;
    // The exit byte's store is the last instruction: it ends the run.
    EXPECT_EQ(lines.back().stamp + static_cast<uint64_t>(lines.back().cycles), c.cycles);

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
    const std::string trace = readText(file("trace"));
    std::vector<std::string> all;
    for (std::istringstream in(trace); std::getline(in, all.emplace_back());)
        ;
    // A bus line: its cycle, read.b|read.w|write.b|write.w, $address, $value.
    struct Bus {
        uint64_t at;
        std::string kind;
        uint32_t address, value;
    };
    auto bus = [](const std::string& line, Bus& b) {
        const std::vector<std::string> w = words(line);
        if (w.size() != 4 || w[2].size() != 7 || w[2][0] != '$' || w[3][0] != '$')
            return false;
        b = {number(w[0]), w[1], static_cast<uint32_t>(std::stoul(w[2].substr(1), nullptr, 16)),
             static_cast<uint32_t>(std::stoul(w[3].substr(1), nullptr, 16))};
        return true;
    };
    int jsrs = 0;
    for (const TraceLine& l : instructionLines(trace)) {
        if (l.text != "jsr (a3)")
            continue;
        // JSR (A3) stacks its return address: two word writes 4 cycles
        // apart, the high word first, inside the instruction's 16 cycles.
        ++jsrs;
        const uint32_t returnTo = static_cast<uint32_t>(std::stoul(l.pc, nullptr, 16)) + 2;
        ASSERT_EQ(l.changes.rfind(" a7=", 0), 0u) << l.changes;
        const uint32_t sp = static_cast<uint32_t>(std::stoul(l.changes.substr(4), nullptr, 16));
        const size_t at = l.line;
        ASSERT_LT(at + 2, all.size());
        Bus high, low;
        ASSERT_TRUE(bus(all[at + 1], high)) << all[at + 1];
        ASSERT_TRUE(bus(all[at + 2], low)) << all[at + 2];
        EXPECT_EQ(high.kind, "write.w");
        EXPECT_EQ(high.address, sp & 0xFFFFFF);
        EXPECT_EQ(low.address, (sp + 2) & 0xFFFFFF);
        EXPECT_EQ(high.value, returnTo >> 16);
        EXPECT_EQ(low.value, returnTo & 0xFFFF);
        EXPECT_EQ(low.at, high.at + 4);
        EXPECT_GE(high.at, l.stamp);
        EXPECT_LE(high.at + 8, l.stamp + static_cast<uint64_t>(l.cycles));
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
    uint64_t sum = 0, totalCycles = 0;
    std::vector<std::string> order;
    for (std::string line; std::getline(in, line);) {
        // cycles, share, instructions, cycles per instruction, function; and
        // the total: cycles, 100.00%.
        const std::vector<std::string> w = words(line);
        if (w.size() == 5 && w[1].back() == '%' && number(w[0]) != UINT64_MAX) {
            rows[w[4]] = {number(w[0]), number(w[2])};
            order.push_back(w[4]);
            sum += number(w[0]);
        } else if (w.size() == 2 && w[1] == "100.00%") {
            totalCycles = number(w[0]);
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
    // Each arrival at A starts a new pass: from the DBF, which the loop
    // reaches a hundred times a call, to the RTS, a pass is the last DBF.
    r = run({"-q", "--console", "0xf00000", "--cycles-between", "count_down+2", "count_down+6",
             program("cycles.elf")});
    EXPECT_NE(r.err.find("5 passes from count_down+2 to count_down+6: least 16, most 16"), std::string::npos) << r.err;
    // One place: from each arrival to the next.
    r = run({"-q", "--console", "0xf00000", "--cycles-between", "count_down", "count_down", program("cycles.elf")});
    EXPECT_NE(r.err.find("4 passes from count_down to count_down"), std::string::npos) << r.err;
    // Passes of over a thousand cycles: the mean grouped as the least and
    // the most are.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("least ([0-9,]+), most ([0-9,]+), mean ([0-9,.]+) cycles")))
        << r.err;
    EXPECT_TRUE(std::regex_match(m[1].str(), std::regex("[0-9],[0-9]{3}"))) << m[0];
    EXPECT_TRUE(std::regex_match(m[3].str(), std::regex("[0-9],[0-9]{3}\\.[0-9]"))) << m[0];
    // main is reached once: one pass, said so.
    r = run({"-q", "--console", "0xf00000", "--cycles-between", "main", "nops", program("cycles.elf")});
    EXPECT_TRUE(std::regex_search(r.err, std::regex("cycles-between: pass 1: [0-9,]+ cycles from main to nops\n")))
        << r.err;
    EXPECT_NE(r.err.find("cycles-between: 1 pass from main to nops: least "), std::string::npos) << r.err;
}

TEST_F(KorvoRun, OneInstructionIsSaidInTheSingular) {
    NEEDS_PROGRAMS();
    const Result r = run({"--console", "0xf00000", "--max-instructions", "1", program("hello.elf")});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("korvo-run: the instruction limit was reached (1 instruction)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvo-run: 1 instruction, "), std::string::npos) << r.err;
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

// ---- the runtime's 64-bit and bit helpers ----

// long_long.c at three levels: its checksums those of the same table on
// the host, then the results the runtime gives where C gives none; the
// same counts on every run, and with the compiler they were recorded for
// (gcc-m68k-linux-gnu 12.2, Debian 12) exactly those.
TEST_F(KorvoRun, LongLongArithmeticGivesTheHostsResults) {
    NEEDS_PROGRAMS();
    u32 sums[GROUPS];
    long_long_table(sums);
    std::string expected;
    for (int i = 0; i < GROUPS; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%s %08x\n", long_long_group_names[i], sums[i]);
        expected += line;
    }
    expected += "unsigned / 0 = 0000000000000000, 1 trap\n"
                "unsigned % 0 = fedcba9876543210, 1 trap\n"
                "signed / 0 = 0000000000000000, 1 trap\n"
                "signed % 0 = fedcba9876543210, 1 trap\n"
                "32-bit unsigned / 0 = 0000000000000000, 1 trap\n"
                "32-bit unsigned % 0 = 0000000089abcdef, 1 trap\n"
                "32-bit signed % 0 = 0000000089abcdef, 1 trap\n"
                "-2^63 / -1 = 8000000000000000, 0 traps\n"
                "-2^63 % -1 = 0000000000000000, 0 traps\n"
                "-2^31 / -1 = 0000000080000000, 0 traps\n"
                "clz 0 = 0000002000000040, 0 traps\n"
                "ctz 0 = 0000002000000040, 0 traps\n";
    const struct {
        const char* program;
        Counts counts;
    } levels[] = {
        {"O0/long_long.elf", {6398012, 73070972}},
        {"long_long.elf", {4759866, 51727668}},
        {"Os/long_long.elf", {4872256, 53359068}},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.program);
        const Result r = run({"--console", "0xf00000", program(level.program)});
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.status, 7) << r.err; // the seven divisions by zero
        EXPECT_EQ(counts(run({"--console", "0xf00000", program(level.program)}).err), counts(r.err));
        if (std::string(KORVO_M68K_GCC_VERSION) == "12.2.0") {
            EXPECT_EQ(countsOf(r.err), level.counts) << counts(r.err);
        }
    }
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
    // A limit off the grid that the run never reaches changes nothing.
    const Result limited = run({"--max-cycles", "23000001", "--load", "0", "--entry", "0x1000", image});
    EXPECT_EQ(limited.status, r.status);
    EXPECT_EQ(limited.err, r.err);
}

} // namespace
} // namespace korvo::test
