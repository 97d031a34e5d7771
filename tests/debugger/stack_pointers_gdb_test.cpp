// Both stack pointers in GDB, with the real client: the stub's target
// description gives GDB usp and ssp beside its m68k registers, so that
// info registers shows them, print reads them and set writes each to the
// stack pointer it names whatever the S bit, for korvo-run and korvo alike.
// Skipped without gdb-multiarch (and, for korvo-run, the 68000 C compiler).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gdb_client.h"

namespace korvo::test {
namespace {

#ifdef KORVO_DEBUGGED_PROGRAMS
const std::string kProgram = std::string(KORVO_DEBUGGED_PROGRAMS) + "/debugged.elf";
#else
const std::string kProgram;
#endif

struct Stub {
    const char* name;
    std::string program;                  // korvo or korvo-run
    std::vector<std::string> args;        // after --gdb 0
    std::string file;                     // GDB's file; empty: none
    std::vector<std::string> preamble;    // what GDB is told before it connects
};

// "name=value" of the line the script prints after `marker`.
std::string stackLine(const std::string& output, const std::string& marker) {
    const size_t at = output.find(marker + " usp=");
    return at == std::string::npos ? "(no " + marker + " line)" : output.substr(at, output.find('\n', at) - at);
}

TEST(StackPointersGdb, UspAndSspAreShownAndEachWriteGoesToItsOwn) {
    if (!onPath("gdb-multiarch"))
        GTEST_SKIP() << "gdb-multiarch is not installed (make deps installs it)";
    std::vector<Stub> stubs{{"korvo", builtProgram("korvo"), {"-f", "1"}, "", {"set architecture m68k:68000", "set endian big"}}};
    if (!kProgram.empty())
        stubs.push_back({"korvo-run", builtProgram("korvo-run"), {kProgram}, kProgram, {}});
    for (const Stub& stub : stubs) {
        SCOPED_TRACE(stub.name);
        std::vector<std::string> args{"--gdb", "0"};
        args.insert(args.end(), stub.args.begin(), stub.args.end());
        GdbStub s(stub.program, args);
        ASSERT_FALSE(s.port.empty()) << s.process.err();
        // Each step writes one register, has GDB read them all again (sp is
        // one of the other two, which GDB cannot know) and prints the three.
        const auto show = [](const char* marker) {
            return std::string("printf \"") + marker + " usp=%x sp=%x ssp=%x\\n\", $usp, $sp, $ssp";
        };
        const std::vector<std::string> script{
            "info registers",
            show("start"),
            "set $usp = 0x8000", "maintenance flush register-cache", show("usp"),
            "set $ps = 0x0700", "maintenance flush register-cache", show("user"),
            "set $ssp = 0x9000", "maintenance flush register-cache", show("ssp"),
            "set $usp = 0x7000", "maintenance flush register-cache", show("usp2"),
            "set $ps = 0x2700", "maintenance flush register-cache", show("supervisor"),
            "kill",
        };
        const GdbRun gdb = runGdb(s.port, stub.file, stub.preamble, script);
        const std::string& o = gdb.output;
        EXPECT_EQ(gdb.status, 0) << o;
        EXPECT_NE(o.find("\nusp            0x"), std::string::npos) << o;
        EXPECT_NE(o.find("\nssp            0x"), std::string::npos) << o;
        EXPECT_EQ(o.find("Architecture rejected"), std::string::npos) << o;
        // At the start, in supervisor mode, sp is ssp.
        const std::string start = stackLine(o, "start");
        const std::string ssp = start.substr(start.find(" ssp=") + 5);
        EXPECT_NE(start.find(" sp=" + ssp + " "), std::string::npos) << start;
        EXPECT_EQ(stackLine(o, "usp"), "usp usp=8000 sp=" + ssp + " ssp=" + ssp);
        EXPECT_EQ(stackLine(o, "user"), "user usp=8000 sp=8000 ssp=" + ssp);
        EXPECT_EQ(stackLine(o, "ssp"), "ssp usp=8000 sp=8000 ssp=9000");
        EXPECT_EQ(stackLine(o, "usp2"), "usp2 usp=7000 sp=7000 ssp=9000");
        EXPECT_EQ(stackLine(o, "supervisor"), "supervisor usp=7000 sp=9000 ssp=9000");
        EXPECT_EQ(s.process.wait(kGdbTimeout), 130) << s.process.err();
    }
}

} // namespace
} // namespace korvo::test
