// korvo-fast-path-check: the fast paths against the general handlers on a
// fixed series of random machines (tools/conformance/fast_path_check.h),
// the same that fuzz/fast_path_fuzzer.cpp searches with libFuzzer. CTest
// runs it, and make check-oracle runs it against the core with each defect
// planted in a fast path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "tools/common/command_line.h"
#include "tools/common/printable.h"
#include "tools/common/standard_output.h"
#include "tools/conformance/fast_path_check.h"

namespace {

constexpr int kExitDifference = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitUnwritten = 3;

const char* const kHelp = R"help(Usage: korvo-fast-path-check [options]

Builds random machines (a memory map with RAM, other memory behind part of
it for reads, a read-only record and a device with wait states, bus errors
and interrupts; registers that point into them, some odd, some with a top
byte; a program of mostly the instructions that have a whole-instruction
fast path) and runs each twice from the same state: on the core's own
dispatch, where every instruction takes its fast path when it can, and
with every instruction through its general handler. Both runs must end
alike: registers, SR, PC, cycles, count, pairing credit, capture, halt, all
memory and every device access with its cycle time. The machines come from
a pseudo-random series, the same for the same seed.

Options:
  -h, --help           this text
  --cases N            machines to run (default 20000)
  --seed N             the series (default 1)
  --write-inputs DIR   write each machine's bytes into DIR as a file of its
                       own (seeds for the fuzzer) instead of running them

Output: "N machines, I instructions, both paths alike", or the first machine
whose runs differ, with what differed and its bytes in hex (give them to
build-fuzz/bin/korvo-fast-path-fuzzer as a file to run it again).
Exit status: 0 alike, 1 a machine whose runs differ, 2 a bad option, 3 the
output could not be written to standard output.
)help";

// Every machine gets this many bytes. checkFastPaths spends them first on the layout, registers
// and device actions, then on the program, which stops growing when they run out.
constexpr size_t kInputBytes = 1200;

// The bytes of machine n of a series: xorshift from the seed and n.
std::vector<uint8_t> inputOf(uint64_t seed, uint64_t n) {
    // n enters the starting state directly, so machine n can be made without making those before
    // it, and --write-inputs writes the same bytes that a check with the same seed runs. The
    // products wrap modulo 2^64. The last constant keeps seed 0, machine 0 from starting at zero,
    // a state that xorshift never leaves.
    uint64_t x = (seed * 0x9E3779B97F4A7C15ull) ^ (n * 0xD1B54A32D192ED03ull) ^ 0x2545F4914F6CDD1Dull;
    std::vector<uint8_t> bytes(kInputBytes);
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<uint8_t>(x >> 32);
    }
    return bytes;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "korvo-fast-path-check: %s (try --help)\n", message.c_str());
    return kExitBadInput;
}

// Accepts a decimal number only when strtoull consumes the whole text. A leading minus is refused
// by hand because strtoull would negate the value and report no error, and errno is cleared first
// because success leaves it as it was. out is written even on failure, so a caller must stop when
// this returns false.
bool number(const std::string& text, uint64_t& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && text[0] != '-' && *end == '\0' && errno == 0;
}

// The status for a run that would otherwise end with 0. A caller with another status to return has
// to test this one first, as the report of a difference does.
int printed() {
    return korvo::tools::standardOutputWritten("korvo-fast-path-check") ? 0 : kExitUnwritten;
}

} // namespace

int main(int argc, char** argv) {
    enum : int { kShowHelp, kCases, kSeed, kWriteInputs };
    static constexpr korvo::tools::OptionSpec kOptions[] = {
        {"--help", "-h", 0, kShowHelp},
        {"--cases", "", 1, kCases},
        {"--seed", "", 1, kSeed},
        {"--write-inputs", "", 1, kWriteInputs},
    };
    uint64_t cases = 20000, seed = 1;
    std::string inputsDir;
    korvo::tools::CommandLine line(argc, argv, kOptions);
    korvo::tools::Argument a;
    std::string problem;
    while (korvo::tools::readArgument(line, a, problem)) {
        if (!a.option)
            return usageError("unexpected argument '" + korvo::tools::printable(a.text) + "'");
        switch (a.option->id) {
        case kShowHelp: std::fputs(kHelp, stdout); return printed();
        case kCases:
            // Zero is refused because the loop would then run nothing and still report that both
            // paths are alike.
            if (!number(a.values[0], cases) || cases == 0 || cases > 100000000)
                return usageError("bad machine count '" + korvo::tools::printable(a.values[0]) + "'");
            break;
        case kSeed:
            if (!number(a.values[0], seed))
                return usageError("bad seed '" + korvo::tools::printable(a.values[0]) + "'");
            break;
        case kWriteInputs: inputsDir = a.values[0]; break;
        }
    }
    // The loop ends in the same way after the last argument and at a malformed one; only the text
    // in problem tells them apart.
    if (!problem.empty())
        return usageError(problem);

    // This mode returns before the opcode table is built, since no machine runs. With seed 1 the
    // first file is machine-1-0, and without --cases there are 20000 of them.
    if (!inputsDir.empty()) {
        for (uint64_t n = 0; n < cases; ++n) {
            const std::vector<uint8_t> bytes = inputOf(seed, n);
            const std::string path = inputsDir + "/machine-" + std::to_string(seed) + "-" + std::to_string(n);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            // The order matters: a null file is never passed to fclose, and ok comes last so that
            // the file is closed even after a short write. A failing fclose counts as a failed
            // write because buffered bytes may reach the file only then.
            if (!f || std::fclose(f) != 0 || !ok) {
                std::fprintf(stderr, "korvo-fast-path-check: %s: cannot write\n", path.c_str());
                return kExitBadInput;
            }
        }
        return 0;
    }

    // checkFastPaths needs this table, and building it once serves every machine.
    korvo::cpuBuildOpcodeTable();
    uint64_t instructions = 0;
    for (uint64_t n = 0; n < cases; ++n) {
        const std::vector<uint8_t> bytes = inputOf(seed, n);
        const korvo::conformance::FastPathCheck check = korvo::conformance::checkFastPaths(bytes.data(), bytes.size());
        instructions += check.instructions;
        if (check.differences.empty())
            continue;
        std::printf("machine %llu of seed %llu: the runs differ\n", static_cast<unsigned long long>(n),
                    static_cast<unsigned long long>(seed));
        for (const std::string& d : check.differences)
            std::printf("  %s\n", d.c_str());
        std::printf("  bytes:");
        for (const uint8_t b : bytes)
            std::printf(" %02x", b);
        std::printf("\n");
        // A report that could not be written ends with 3 rather than 1, so status 1 means that the
        // differing machine was really printed.
        if (const int status = printed(); status != 0)
            return status;
        return kExitDifference;
    }
    std::printf("%llu machines, %llu instructions, both paths alike\n", static_cast<unsigned long long>(cases),
                static_cast<unsigned long long>(instructions));
    return printed();
}
