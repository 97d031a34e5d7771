// Fuzzes the command-line reader every program uses (korvo-bench and
// korvo-conformance read theirs in main(), which no other fuzzer reaches).
//
// Input: a command line, arguments separated by NUL bytes, read against a
// table with a flag, options of one and two values, and short forms.
// Whatever the bytes, the reader must read every argument once, give each
// option exactly its values, none empty, keep every operand as it was
// written, and stop at a problem with one line that names the option.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/common/command_line.h"

using namespace korvo;

namespace {

constexpr size_t kMaxArguments = 32;

constexpr tools::OptionSpec kOptions[] = {
    {"--flag", "-f", 0, 0},
    {"--value", "-v", 1, 1},
    {"--pair", "", 2, 2},
    {"--v", "", 1, 3}, // a name that begins another's
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = fuzz::commandLineFrom(data, size, "program", kMaxArguments);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    tools::CommandLine line(static_cast<int>(argv.size()), argv.data(), kOptions);
    tools::Argument a;
    std::string problem;
    int before = line.next;
    while (tools::readArgument(line, a, problem)) {
        REQUIRE(problem.empty());
        REQUIRE(line.next > before && line.next <= line.argc, line.next, before);
        const std::string& last = args[line.next - 1];
        if (!a.option) {
            // An operand is one argument as it was written, and one that
            // looks like an option only after "--".
            REQUIRE(a.text == last);
            REQUIRE(line.optionsEnded || a.text.empty() || a.text[0] != '-' || a.text == "-");
        } else {
            REQUIRE(a.option >= kOptions && a.option < kOptions + std::size(kOptions));
            REQUIRE(a.text == a.option->name || a.text == a.option->shortName);
            // The option's own argument and one for each value it did not
            // take after '='.
            const int taken = line.next - before;
            REQUIRE(taken >= 1 && taken <= 1 + a.option->values, taken, a.option->values);
            for (int i = 0; i < 2; ++i)
                REQUIRE(i < a.option->values ? !a.values[i].empty() : a.values[i].empty(), i);
            if (a.option->values > 0)
                REQUIRE(a.values[a.option->values - 1] == last || taken == 1);
        }
        before = line.next;
    }
    // The end of the line, or a problem in one line.
    if (problem.empty())
        REQUIRE(line.next == line.argc, line.next, line.argc);
    else
        REQUIRE(problem.find('\n') == std::string::npos &&
                (problem.starts_with("unknown option ") || problem.starts_with("option ")));
    return 0;
}
