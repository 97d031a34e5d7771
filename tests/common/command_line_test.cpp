// The command-line reader every program uses: what it reads from a line and
// the problem it stops at, one row per edge case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace korvo::test {
namespace {

using tools::OptionSpec;

constexpr OptionSpec kOptions[] = {
    {"--frames", "-f", 1, 1},
    {"--debug-run", "-d", 0, 2},
    {"--between", "", 2, 3},
    {"--help", "-h", 0, 4},
};

// What a line reads as: each option as "ID:NAME=VALUE,VALUE" (its tag, as
// written, then its values), each operand in <>, then "! PROBLEM" where
// the reading stopped at one.
std::string transcript(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"program"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    tools::CommandLine line(static_cast<int>(argv.size()), argv.data(), kOptions);
    tools::Argument a;
    std::string problem, out;
    while (tools::readArgument(line, a, problem)) {
        if (!out.empty())
            out += ' ';
        if (!a.option) {
            out += "<" + a.text + ">";
            continue;
        }
        out += std::to_string(a.option->id) + ":" + a.text;
        for (int i = 0; i < a.option->values; ++i)
            out += (i ? "," : "=") + a.values[i];
    }
    if (!problem.empty())
        out += (out.empty() ? "! " : " ! ") + problem;
    return out;
}

TEST(CommandLine, ReadsEveryEdgeCaseAsTheProgramsAgree) {
    const struct {
        std::vector<std::string> args;
        std::string read;
    } rows[] = {
        {{}, ""},
        // Values: the next argument, or after '=' for a long option.
        {{"-f", "10", "--frames", "11", "--frames=12"}, "1:-f=10 1:--frames=11 1:--frames=12"},
        {{"--frames=a=b"}, "1:--frames=a=b"},
        {{"--frames", "-d"}, "1:--frames=-d"}, // the next argument, whatever it begins with
        {{"--frames", "--"}, "1:--frames=--"},
        {{"--between", "a", "b", "--between=c", "d"}, "3:--between=a,b 3:--between=c,d"},
        {{"-d", "--debug-run", "-h"}, "2:-d 2:--debug-run 4:-h"},
        // Operands: file names, a lone dash, an empty argument; after "--"
        // everything, dashes and "--" included.
        {{"a", "-", "", "b"}, "<a> <-> <> <b>"},
        {{"a", "--", "-f", "--", "--frames=9"}, "<a> <-f> <--> <--frames=9>"},
        {{"--"}, ""},
        {{"-f", "3", "x", "-d"}, "1:-f=3 <x> 2:-d"},
        // Unknown options: short forms written with '=' or joined, names
        // that only begin like an option, and "--=".
        {{"--bogus"}, "! unknown option --bogus"},
        {{"--bogus=3"}, "! unknown option --bogus"},
        {{"-f=3"}, "! unknown option -f=3"},
        {{"-f3"}, "! unknown option -f3"},
        {{"-dh"}, "! unknown option -dh"},
        {{"--frame", "3"}, "! unknown option --frame"},
        {{"--=3"}, "! unknown option --=3"},
        {{"---frames=3"}, "! unknown option ---frames"},
        {{"--x\ny"}, "! unknown option --x\\ny"}, // one line, whatever the argument holds
        // A flag given a value.
        {{"--debug-run=yes"}, "! option --debug-run takes no value"},
        {{"--help="}, "! option --help takes no value"},
        // A missing or empty value.
        {{"--frames"}, "! option --frames needs a value"},
        {{"-f"}, "! option -f needs a value"},
        {{"--frames="}, "! option --frames needs a value"},
        {{"-f", ""}, "! option -f needs a value"},
        {{"--between", "a"}, "! option --between needs two values"},
        {{"--between=a"}, "! option --between needs two values"},
        {{"--between", "", "b"}, "! option --between needs two values"},
        // The first problem ends the reading; what came before it stands.
        {{"x", "-d", "--bogus", "-q"}, "<x> 2:-d ! unknown option --bogus"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(transcript(row.args), row.read) << testing::PrintToString(row.args);
}

} // namespace
} // namespace korvo::test
