// korvo's summary is what a run gives its user: a summary that cannot be
// written (standard output on a full disk) is a failure, said in one line,
// never a run reported as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

TEST(KorvoOutput, ASummaryThatCannotBeWrittenFailsTheRun) {
    const std::string korvo = shellQuoted(builtProgram("korvo"));
    const CommandResult full = runCommand("sh", {"-c", korvo + " -f 2 >/dev/full"}, CommandSettings().atMost(60));
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(full.err, "korvo: cannot write to standard output: No space left on device\n");
    const CommandResult help = runCommand("sh", {"-c", korvo + " --help >/dev/full"}, CommandSettings().atMost(60));
    EXPECT_EQ(help.status, 1) << help.err;
    EXPECT_EQ(std::count(help.err.begin(), help.err.end(), '\n'), 1) << help.err;
    // Written, the same run succeeds.
    const CommandResult plain = runCommand(builtProgram("korvo"), {"-f", "2"}, CommandSettings().atMost(60));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("frames run: 2\n"), std::string::npos) << plain.out;
}

} // namespace
} // namespace korvo::test
