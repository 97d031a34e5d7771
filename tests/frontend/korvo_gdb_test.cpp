// korvo --gdb with the real client: gdb-multiarch in batch mode against
// korvo on the built-in ROM (tests/support/gdb_client.h). Skipped where
// gdb-multiarch is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_images.h"
#include "tests/support/gdb_client.h"
#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

namespace fs = std::filesystem;

// korvo without an ELF file: GDB is told the processor and its byte order.
const std::vector<std::string> kNoElf{"set architecture m68k:68000", "set endian big"};

struct Stub : GdbStub {
    explicit Stub(std::vector<std::string> args, const ProcessSettings& settings = {})
        : GdbStub(builtProgram("korvo"), std::move(args), settings) {}
    ChildProcess& korvo = process;
};

GdbRun runGdb(const std::string& port, const std::vector<std::string>& commands) {
    return test::runGdb(port, "", kNoElf, commands);
}

std::string cyclesLine(const std::string& summary) {
    const size_t at = summary.find("emulated cycles: ");
    return at == std::string::npos ? "" : summary.substr(at, summary.find('\n', at) - at);
}

class KorvoGdb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("gdb-multiarch"))
            GTEST_SKIP() << "gdb-multiarch is not installed (make deps installs it)";
    }

    // What korvo prints without GDB for the same frames.
    static std::string plainCycles(const std::string& frames) {
        ChildProcess plain({builtProgram("korvo"), "-f", frames});
        EXPECT_EQ(plain.wait(kGdbTimeout), 0);
        return cyclesLine(plain.out());
    }
};

TEST_F(KorvoGdb, BreaksOnTheVblStepsAndRunsToTheEndWithThePlainCycleCount) {
    Stub stub({"--gdb", "0", "-f", "3"});
    ASSERT_FALSE(stub.port.empty()) << stub.korvo.err();
    // The line that tells a user how to connect holds what these tests tell
    // GDB before they connect.
    std::string connect = "korvo: connect with: gdb-multiarch";
    for (const std::string& c : kNoElf)
        connect += " -ex '" + c + "'";
    connect += " -ex 'target remote 127.0.0.1:" + stub.port + "'";
    EXPECT_TRUE(stub.korvo.waitForErrorLine(connect, kGdbTimeout)) << stub.korvo.err();
    const GdbRun gdb = runGdb(stub.port, {
                                             "info registers pc",
                                             "monitor break interrupt vbl",
                                             "continue",
                                             "info registers pc ps",
                                             "monitor cycles",
                                             "stepi",
                                             "monitor last",
                                             "break *0xfc020a",
                                             "continue",
                                             "x/2xh $pc",
                                             "monitor delete all",
                                             "delete",
                                             "continue",
                                         });
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    // The reset PC, then the first VBL after the ROM admits interrupts.
    EXPECT_NE(gdb.output.find("pc             0xfc0030"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find("korvo: vector 28 (interrupt autovector) taken"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find("pc             0xfc021e"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find("ps             0x2400"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find("1528 cycles"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find("the instruction at FC021E began at cycle 1528 and took 36 cycles"),
              std::string::npos)
        << gdb.output;
    // The breakpoint on the main loop's STOP, which is not written into memory.
    EXPECT_NE(gdb.output.find("Breakpoint 1, 0x00fc020a"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find(":\t0x4e72\t0x2100"), std::string::npos) << gdb.output;
    EXPECT_NE(gdb.output.find("exited normally"), std::string::npos) << gdb.output;

    EXPECT_EQ(stub.korvo.wait(kGdbTimeout), 0) << stub.korvo.err();
    EXPECT_EQ(cyclesLine(stub.korvo.out()), plainCycles("3"));
    EXPECT_EQ(cyclesLine(stub.korvo.out()), "emulated cycles: 480768");
}

TEST_F(KorvoGdb, DetachRunsTheRestFreelyAndAKillEndsTheRun) {
    {
        Stub stub({"--gdb", "0", "-f", "4"});
        ASSERT_FALSE(stub.port.empty()) << stub.korvo.err();
        const GdbRun gdb = runGdb(stub.port, {"stepi", "stepi", "detach"});
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        EXPECT_EQ(stub.korvo.wait(kGdbTimeout), 0) << stub.korvo.err();
        EXPECT_NE(stub.korvo.out().find("frames run: 4\n"), std::string::npos) << stub.korvo.out();
        EXPECT_EQ(cyclesLine(stub.korvo.out()), plainCycles("4"));
    }
    {
        Stub stub({"--gdb", "0", "-f", "4"});
        ASSERT_FALSE(stub.port.empty()) << stub.korvo.err();
        const GdbRun gdb = runGdb(stub.port, {"stepi", "kill"});
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        EXPECT_EQ(stub.korvo.wait(kGdbTimeout), 130) << stub.korvo.err();
        EXPECT_NE(stub.korvo.err().find("korvo: GDB killed the run"), std::string::npos) << stub.korvo.err();
    }
}

TEST_F(KorvoGdb, AClientThatGoesAwayLeavesTheMachineStoppedForTheNext) {
    Stub stub({"--gdb", "0", "-f", "2"});
    ASSERT_FALSE(stub.port.empty()) << stub.korvo.err();
    const GdbRun first = runGdb(stub.port, {"stepi", "stepi", "disconnect"});
    EXPECT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(stub.korvo.waitForErrorLine("GDB went away", kStubStartTimeout)) << stub.korvo.err();
    // The second session finds the machine where the first left it.
    const GdbRun second = runGdb(stub.port, {"monitor cycles", "continue"});
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("\n40 cycles"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("exited normally"), std::string::npos) << second.output;
    EXPECT_EQ(stub.korvo.wait(kGdbTimeout), 0) << stub.korvo.err();
    EXPECT_EQ(cyclesLine(stub.korvo.out()), plainCycles("2"));
}

// An image that crashes in every frame after the first (in its VBL
// handler): under GDB each crash stops the machine where it halted and is
// logged at once; the cold reset that follows is the user's ("monitor
// reset") or, when GDB detaches first, korvo's own, and it is counted. So
// the summary, the crash log and the exit status are those of the same
// frames run without GDB, however the user goes on; a halted machine that
// is continued without a reset stops again at once and logs nothing more.
// A run GDB kills at the crash keeps its entry and tells of it.
TEST_F(KorvoGdb, ACrashIsLoggedAndItsResetCountedAsWithoutGdb) {
    using namespace programs;
    ScratchDirectory scratch;
    const std::vector<uint8_t> image(image_crash_each_frame, image_crash_each_frame + image_crash_each_frame_size);
    const std::string plainDir = scratch.file("plain");
    fs::create_directory(plainDir);
    writeBytes(plainDir + "/crashes.rom", image);
    ChildProcess plain({builtProgram("korvo"), "-f", "3", "crashes.rom"}, {plainDir, {}});
    ASSERT_EQ(plain.wait(kGdbTimeout), 4) << plain.err();
    const std::string plainLog = readText(plainDir + "/crashLog.txt");
    ASSERT_EQ(occurrences(plainLog, "Korvo crash in frame "), 2u) << plainLog;

    const struct {
        const char* what;
        std::vector<std::string> commands;
        size_t halts; // stops GDB is told of
        int status;
    } rows[] = {
        {"monitor reset after each crash",
         {"continue", "continue", "monitor reset", "continue", "monitor reset", "continue"}, 3, 4},
        {"detach at the first crash", {"continue", "detach"}, 1, 4},
        {"kill at the first crash", {"continue", "kill"}, 1, 130},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string dir = scratch.file(std::to_string(&row - rows));
        fs::create_directory(dir);
        writeBytes(dir + "/crashes.rom", image);
        Stub stub({"--gdb", "0", "-f", "3", "crashes.rom"}, {dir, {}});
        ASSERT_FALSE(stub.port.empty()) << stub.korvo.err();
        const GdbRun gdb = runGdb(stub.port, row.commands);
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        EXPECT_EQ(occurrences(gdb.output, "korvo: the processor halted"), row.halts) << gdb.output;
        EXPECT_EQ(stub.korvo.wait(kGdbTimeout), row.status) << stub.korvo.err();
        const std::string log = readText(dir + "/crashLog.txt");
        if (row.status == 4) {
            EXPECT_EQ(stub.korvo.out(), plain.out());
            EXPECT_EQ(log, plainLog);
        } else {
            // The first of the plain run's entries, and the crash in words.
            EXPECT_EQ(log, plainLog.substr(0, plainLog.find("Korvo crash in frame ", 1)));
            EXPECT_NE(stub.korvo.out().find("last crash, in frame 2: halted at PC $FC0096"), std::string::npos)
                << stub.korvo.out();
            EXPECT_NE(stub.korvo.out().find("crash log entries appended to crashLog.txt: 1\n"), std::string::npos)
                << stub.korvo.out();
        }
    }
}

// "monitor reset" in the middle of a frame cuts it short, as a crash's reset
// does: the frame starts again, and the summary counts the cycles and the
// VBL it ran apart, so that the totals add up (no crash: status 0).
TEST_F(KorvoGdb, AMonitorResetInAFrameCutsItShortAndTheSummarySaysSo) {
    Stub stub({"--gdb", "0", "-f", "2"});
    ASSERT_FALSE(stub.port.empty()) << stub.korvo.err();
    const GdbRun gdb =
        runGdb(stub.port, {"monitor break interrupt vbl", "continue", "monitor reset", "monitor delete all", "continue"});
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_NE(gdb.output.find("the machine was reset cold: PC FC0030"), std::string::npos) << gdb.output;
    EXPECT_EQ(stub.korvo.wait(kGdbTimeout), 0) << stub.korvo.err();
    // The VBL handler's first instruction begins at cycle 1528 of the first
    // frame (see above).
    EXPECT_NE(stub.korvo.out().find("frames run: 2\n"
                                    "frames cut short by a cold reset and started again: 1 (in the counts below: "
                                    "1528 cycles, VBL 1, HBL 0)\n"
                                    "emulated cycles: 322040\n"
                                    "VBL interrupts taken: 3\n"),
              std::string::npos)
        << stub.korvo.out();
    EXPECT_EQ(stub.korvo.out().find("after a crash"), std::string::npos) << stub.korvo.out();
}

TEST_F(KorvoGdb, BadAddressesAreRefused) {
    for (const char* address : {"70000", "x", "host:", ":1234", "999999999"}) {
        SCOPED_TRACE(address);
        ChildProcess korvo({builtProgram("korvo"), "--gdb", address});
        EXPECT_EQ(korvo.wait(kStubStartTimeout), 2);
        EXPECT_NE(korvo.err().find("korvo: --gdb: "), std::string::npos) << korvo.err();
    }
    ChildProcess both({builtProgram("korvo"), "--gdb", "0", "-d"});
    EXPECT_EQ(both.wait(kStubStartTimeout), 2);
    EXPECT_NE(both.err().find("--debug-run and --gdb cannot be used together"), std::string::npos) << both.err();
}

} // namespace
} // namespace korvo::test
