// korvo-run --gdb with the real client: gdb-multiarch in batch mode debugs
// a C program compiled with -g (programs/debugged.c) from its ELF file's
// symbols and lines, and the program ends with the exit status, the
// instruction and cycle counts, and the trace of every bus access with its
// cycle time, of a run without GDB. Skipped without gdb-multiarch or the
// 68000 C compiler.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gdb_client.h"

namespace korvo::test {
namespace {

#ifdef KORVO_DEBUGGED_PROGRAMS
const std::string kProgram = std::string(KORVO_DEBUGGED_PROGRAMS) + "/debugged.elf";
const std::string kCrashing = std::string(KORVO_DEBUGGED_PROGRAMS) + "/crashing.elf";
#else
const std::string kProgram;
const std::string kCrashing;
#endif
const std::vector<std::string> kConsole{"--console", "0xf00000"};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// korvo-run's line that holds `what` ("korvo-run: 435 instructions, 6,448
// cycles (...)" for " instructions, ").
std::string lineWith(const std::string& summary, const std::string& what) {
    const size_t at = summary.find(what);
    if (at == std::string::npos)
        return "";
    const size_t start = summary.rfind('\n', at) + 1;
    return summary.substr(start, summary.find('\n', at) - start);
}

std::string countsLine(const std::string& summary) { return lineWith(summary, " instructions, "); }

std::vector<std::string> args(std::vector<std::string> extra, const std::string& program = kProgram) {
    std::vector<std::string> a = kConsole;
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(program);
    return a;
}

// A trace file of the free run and one of the run under GDB, removed when
// the test is done with them.
struct TraceFiles {
    std::string free, underGdb;
    explicit TraceFiles(const std::string& name)
        : free(path(name, "free")), underGdb(path(name, "gdb")) {}
    ~TraceFiles() {
        std::remove(free.c_str());
        std::remove(underGdb.c_str());
    }
    static std::string path(const std::string& name, const char* run) {
        return ::testing::TempDir() + "korvo_run_gdb_" + name + "_" + run + "_" + std::to_string(getpid()) + ".trace";
    }
};

class KorvoRunGdb : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty())
            GTEST_SKIP() << "the 68000 C compiler (gcc-m68k-linux-gnu) is not installed";
        if (!onPath("gdb-multiarch"))
            GTEST_SKIP() << "gdb-multiarch is not installed (make deps installs it)";
    }

    struct Plain {
        int status;
        std::string counts;
        std::string out;
        std::string err;
    };
    static Plain plainRun(const std::vector<std::string>& extra = {}, const std::string& program = kProgram) {
        std::vector<std::string> a = args(extra, program);
        a.insert(a.begin(), builtProgram("korvo-run"));
        ChildProcess run(a);
        const int status = run.wait(kGdbTimeout);
        return {status, countsLine(run.err()), run.out(), run.err()};
    }

    static GdbStub stub(const std::vector<std::string>& extra = {}, const std::string& program = kProgram) {
        std::vector<std::string> a{"--gdb", "0"};
        for (const std::string& s : args(extra, program))
            a.push_back(s);
        return GdbStub(builtProgram("korvo-run"), a);
    }
};

TEST_F(KorvoRunGdb, DebugsTheProgramBySourceLinesAndEndsWithThePlainRunsCounts) {
    const Plain plain = plainRun();
    ASSERT_EQ(plain.status, 28);
    ASSERT_FALSE(plain.counts.empty());

    GdbStub s = stub();
    ASSERT_FALSE(s.port.empty()) << s.process.err();
    const GdbRun gdb = runGdb(s.port, kProgram, {},
                              {
                                  "break scale",
                                  "continue",
                                  "monitor last",
                                  "step",
                                  "bt",
                                  "info registers",
                                  "x/8xw $sp",
                                  "finish",
                                  "next",
                                  "up",
                                  "info locals",
                                  "down",
                                  "delete",
                                  "next",
                                  "next",
                                  "watch counter",
                                  "continue",
                                  "delete",
                                  "monitor cycles",
                                  "continue",
                              });
    const std::string& o = gdb.output;
    EXPECT_EQ(gdb.status, 0) << o;
    // A breakpoint on a function by name; step goes into the call.
    EXPECT_NE(o.find("Breakpoint 1, scale (x=3) at "), std::string::npos) << o;
    // A run to a breakpoint does not look at each instruction.
    EXPECT_NE(o.find("the last run did not look at each instruction"), std::string::npos) << o;
    EXPECT_NE(o.find("add (a=3, b=3) at "), std::string::npos) << o;
    EXPECT_NE(o.find("debugged.c:16\n16\t    int sum = a + b;"), std::string::npos) << o;
    // bt through the LINK/UNLK frames.
    EXPECT_NE(o.find("#0  add (a=3, b=3) at "), std::string::npos) << o;
    EXPECT_NE(o.find(" in scale (x=3) at "), std::string::npos) << o;
    EXPECT_NE(o.find(" in main () at "), std::string::npos) << o;
    // The registers and the stack.
    for (const char* r : {"d0             0x3", "fp             0x", "sp             0x", "ps             0x2700",
                          "pc             0x"})
        EXPECT_NE(o.find(r), std::string::npos) << r << "\n" << o;
    EXPECT_NE(o.find("<add+"), std::string::npos) << o;
    EXPECT_EQ(occurrences(o, ":\t0x"), 2u) << o; // x/8xw: two lines of four words
    // finish returns to scale with add's result; next goes by lines, up and
    // down move between the frames.
    EXPECT_NE(o.find("Value returned is $1 = 6"), std::string::npos) << o;
    EXPECT_NE(o.find("23\t    return doubled + 1;"), std::string::npos) << o;
    EXPECT_NE(o.find("value = 3\ni = 0\n"), std::string::npos) << o;
    EXPECT_NE(o.find("24\t}"), std::string::npos) << o;
    EXPECT_NE(o.find("33\t        counter = counter + 1, last = i;"), std::string::npos) << o;
    // The watchpoint stops right after the store, on its line.
    const size_t watchStop = o.find("Hardware watchpoint 2: counter\n\nOld value = 0\nNew value = 1\n");
    ASSERT_NE(watchStop, std::string::npos) << o;
    EXPECT_NE(o.find("debugged.c:33\n33\t", watchStop), std::string::npos) << o;
    EXPECT_NE(o.find(" cycles\n"), std::string::npos) << o;
    // The end: exit status 28, octal as GDB prints it.
    EXPECT_NE(o.find("exited with code 034"), std::string::npos) << o;

    EXPECT_EQ(s.process.wait(kGdbTimeout), 28) << s.process.err();
    EXPECT_EQ(s.process.out(), plain.out);
    EXPECT_EQ(countsLine(s.process.err()), plain.counts);
}

TEST_F(KorvoRunGdb, EveryBusAccessKeepsItsCycleTimeThroughStopsAndSteps) {
    // The trace of every instruction and bus access with its cycle time, with
    // and without GDB stopping and stepping on the way.
    const TraceFiles traces("stopped");
    const Plain plain = plainRun({"--trace-bus", "--trace-file", traces.free});
    ASSERT_EQ(plain.status, 28);

    GdbStub s = stub({"--trace-bus", "--trace-file", traces.underGdb});
    ASSERT_FALSE(s.port.empty()) << s.process.err();
    const GdbRun gdb = runGdb(s.port, kProgram, {},
                              {"break scale", "continue", "stepi", "stepi", "next", "continue", "delete",
                               "watch total", "continue", "continue", "delete", "tbreak debugged.c:35", "continue", "next",
                               "continue"});
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_NE(gdb.output.find("exited with code 034"), std::string::npos) << gdb.output;
    EXPECT_EQ(s.process.wait(kGdbTimeout), 28) << s.process.err();
    EXPECT_EQ(countsLine(s.process.err()), plain.counts);
    const std::string a = readText(traces.free), b = readText(traces.underGdb);
    EXPECT_GT(occurrences(a, "\n"), 500u);
    EXPECT_TRUE(a == b) << "the traces differ";
}

TEST_F(KorvoRunGdb, SetVarChangesTheRunAndCtrlCStopsARunningProgram) {
    GdbStub s = stub();
    ASSERT_FALSE(s.port.empty()) << s.process.err();
    // Ctrl-C at GDB's terminal while the program spins: GDB sends the
    // interrupt byte and the stub stops the program. The signal goes once
    // GDB has sent the continue (its packet log says so): earlier, GDB would
    // take it for itself.
    const auto ctrlC = [](ChildProcess& gdb) {
        ASSERT_TRUE(gdb.waitForErrorLine("Sending packet: $vCont;c", kGdbTimeout)) << gdb.out() << gdb.err();
        gdb.signal(SIGINT);
    };
    const GdbRun gdb = runGdb(s.port, kProgram, {},
                              {
                                  "break debugged.c:31",
                                  "continue",
                                  "set var value = 5",
                                  "set var spin = 1",
                                  "print value",
                                  "delete",
                                  // Into the loop that spins until spin is 0.
                                  "tbreak debugged.c:39",
                                  "continue",
                                  "set debug remote 1",
                                  "continue",
                                  "set debug remote 0",
                                  "print total",
                                  "set var spin = 0",
                                  "continue",
                              },
                              ctrlC);
    const std::string& o = gdb.output;
    EXPECT_EQ(gdb.status, 0) << o;
    EXPECT_NE(o.find("$1 = 5"), std::string::npos) << o;
    EXPECT_NE(o.find("Program received signal SIGINT"), std::string::npos) << o;
    EXPECT_NE(o.find("debugged.c:3", o.find("Program received signal SIGINT")), std::string::npos) << o;
    EXPECT_NE(o.find("$2 = 44"), std::string::npos) << o;
    // 4 x (5 + 5 + 1): octal 054.
    EXPECT_NE(o.find("exited with code 054"), std::string::npos) << o;
    EXPECT_EQ(s.process.wait(kGdbTimeout), 44) << s.process.err();
    EXPECT_EQ(s.process.out(), "total 44\n");
}

TEST_F(KorvoRunGdb, KillAndDetachEndTheRunAsAsked) {
    {
        GdbStub s = stub();
        ASSERT_FALSE(s.port.empty()) << s.process.err();
        const GdbRun gdb = runGdb(s.port, kProgram, {}, {"break add", "continue", "detach"});
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        EXPECT_EQ(s.process.wait(kGdbTimeout), 28) << s.process.err();
        EXPECT_EQ(countsLine(s.process.err()), plainRun().counts);
    }
    {
        GdbStub s = stub();
        ASSERT_FALSE(s.port.empty()) << s.process.err();
        const GdbRun gdb = runGdb(s.port, kProgram, {}, {"break scale", "continue", "kill"});
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        EXPECT_EQ(s.process.wait(kGdbTimeout), 130) << s.process.err();
        EXPECT_NE(s.process.err().find("korvo-run: GDB killed the program\n"), std::string::npos) << s.process.err();
        EXPECT_EQ(s.process.err().find("interrupted"), std::string::npos) << s.process.err();
    }
}

TEST_F(KorvoRunGdb, ACrashStopsAtTheFaultingInstructionAndContinueEndsTheRunAsWithoutGdb) {
    const Plain plain = plainRun({}, kCrashing);
    ASSERT_EQ(plain.status, 3) << plain.err;
    const std::string report = lineWith(plain.err, "an exception with no handler");
    ASSERT_NE(report.find("a read at $002001 by the instruction at $"), std::string::npos) << plain.err;

    GdbStub s = stub({}, kCrashing);
    ASSERT_FALSE(s.port.empty()) << s.process.err();
    const GdbRun gdb = runGdb(s.port, kCrashing, {},
                              {"continue", "bt", "info registers pc", "monitor last", "continue"});
    const std::string& o = gdb.output;
    EXPECT_EQ(gdb.status, 0) << o;
    // Stopped at the read in crash, with the signal of an address error and
    // the report's line; bt shows crash and its caller.
    EXPECT_NE(o.find(report), std::string::npos) << o;
    const size_t stop = o.find("Program received signal SIGBUS, Bus error.\n");
    ASSERT_NE(stop, std::string::npos) << o;
    EXPECT_NE(o.find("crash (how=0) at ", stop), std::string::npos) << o;
    EXPECT_NE(o.find("20\t    return *(volatile short *)0x2001;", stop), std::string::npos) << o;
    EXPECT_NE(lineWith(o, "#0  ").find("crash (how=0) at "), std::string::npos) << o;
    EXPECT_NE(lineWith(o, "#1  0x").find(" in main () at "), std::string::npos) << o;
    // The PC GDB shows is the report's faulting instruction.
    const size_t at = report.find("by the instruction at $") + 23;
    EXPECT_NE(o.find("pc             0x" + report.substr(at + 2, 4) + " "), std::string::npos) << report << "\n" << o;
    // Continued, the program ends by its signal, as a Unix process does.
    EXPECT_NE(o.find("Program terminated with signal SIGBUS, Bus error."), std::string::npos) << o;
    EXPECT_EQ(o.find("korvo:"), std::string::npos) << o;

    EXPECT_EQ(s.process.wait(kGdbTimeout), 3) << s.process.err();
    EXPECT_EQ(s.process.out(), plain.out);
    EXPECT_EQ(countsLine(s.process.err()), plain.counts);
    EXPECT_EQ(lineWith(s.process.err(), "an exception with no handler"), report);
    EXPECT_EQ(lineWith(s.process.err(), "  PC "), lineWith(plain.err, "  PC "));
}

TEST_F(KorvoRunGdb, EachCrashStopsWithTheSignalThatFitsIt) {
    const struct {
        const char* kind;
        const char* signal;
        const char* line;
        const char* report;
    } crashes[] = {
        {"0", "SIGBUS, Bus error", "20\t    return *(volatile short *)0x2001;",
         "korvo-run: an exception with no handler: vector 3 (address error): a read at $002001"},
        {"1", "SIGSEGV, Segmentation fault", "15\t        return *(volatile short *)0x200000;",
         "korvo-run: an exception with no handler: vector 2 (bus error): a read at $200000"},
        {"2", "SIGILL, Illegal instruction", "17\t        __asm__ volatile(\"illegal\");",
         "korvo-run: an exception with no handler: vector 4 (illegal instruction): the instruction at $"},
        {"3", "SIGBUS, Bus error", "19\t        __asm__ volatile(",
         "korvo-run: the processor halted (a double fault): an address error at $07ffed while it stacked the frame "
         "of this exception: vector 3 (address error): a read at $002001 by the instruction at $"},
    };
    for (const auto& c : crashes) {
        SCOPED_TRACE(c.kind);
        GdbStub s = stub({}, kCrashing);
        ASSERT_FALSE(s.port.empty()) << s.process.err();
        const GdbRun gdb = runGdb(s.port, kCrashing, {},
                                  {"break main", "continue", std::string("set var kind = ") + c.kind, "continue", "bt",
                                   "detach"});
        const std::string& o = gdb.output;
        EXPECT_EQ(gdb.status, 0) << o;
        const size_t stop = o.find(std::string("Program received signal ") + c.signal + ".\n");
        ASSERT_NE(stop, std::string::npos) << o;
        EXPECT_NE(o.find(c.line, stop), std::string::npos) << o;
        EXPECT_NE(lineWith(o, "#0  ").find(std::string("crash (how=") + c.kind + ") at "), std::string::npos)
            << o;
        EXPECT_NE(lineWith(o, "#1  0x").find(" in main () at "), std::string::npos) << o;
        EXPECT_NE(o.find(c.report), std::string::npos) << o;
        // Detached, the crashed program ends as it crashed.
        EXPECT_EQ(s.process.wait(kGdbTimeout), 3) << s.process.err();
        EXPECT_NE(s.process.err().find(c.report), std::string::npos) << s.process.err();
    }
}

TEST_F(KorvoRunGdb, ACycleLimitUnderGdbEndsWhereTheFreeRunsInstructionEnds) {
    // A limit off the 4-cycle grid, crossed by a single step (scale's
    // second call begins at 976): the run under GDB is the free run's
    // trace, every access at its cycle time, up to the end of the first
    // instruction that ends at or after the limit, and its counts say where
    // that instruction ended.
    const TraceFiles traces("limited");
    ASSERT_EQ(plainRun({"--trace-bus", "--trace-file", traces.free}).status, 28);

    GdbStub s = stub({"--max-cycles", "1001", "--trace-bus", "--trace-file", traces.underGdb});
    ASSERT_FALSE(s.port.empty()) << s.process.err();
    const GdbRun gdb = runGdb(s.port, kProgram, {},
                              {"break scale", "continue", "stepi", "stepi", "continue", "delete", "stepi", "stepi",
                               "continue"});
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_NE(gdb.output.find("exited with code 04"), std::string::npos) << gdb.output;
    EXPECT_EQ(s.process.wait(kGdbTimeout), 4) << s.process.err();
    // The free trace up to the line of the instruction after the one that
    // reaches the limit: an instruction line has the PC (six hex digits)
    // second, and its own cycles in the header's "cyc" column.
    const std::string a = readText(traces.free);
    const size_t cyc = a.find("cyc ");
    ASSERT_NE(cyc, std::string::npos);
    unsigned long long end = 0;
    size_t cut = std::string::npos;
    for (size_t at = a.find('\n') + 1; at < a.size(); at = a.find('\n', at) + 1) {
        std::istringstream line(a.substr(at, a.find('\n', at) - at));
        unsigned long long start = 0;
        std::string pc;
        if (!(line >> start >> pc) || pc.size() != 6 || pc.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        if (end >= 1001) {
            cut = at;
            break;
        }
        end = start + std::stoull(a.substr(at + cyc - 1, 4));
    }
    ASSERT_NE(cut, std::string::npos);
    EXPECT_TRUE(readText(traces.underGdb) == a.substr(0, cut)) << "the traces differ";
    EXPECT_NE(countsLine(s.process.err()).find(" instructions, " + std::to_string(end).insert(1, ",") + " cycles"),
              std::string::npos)
        << s.process.err();
}

} // namespace
} // namespace korvo::test
