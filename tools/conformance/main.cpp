// korvo-conformance: runs single-instruction test vectors through the core
// and compares every test with the reference's final state.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cpu/opcode_table.h"
#include "tools/common/command_line.h"
#include "tools/common/printable.h"
#include "tools/common/standard_output.h"
#include "tools/conformance/expected_differences.h"
#include "tools/conformance/harness.h"
#include "tools/conformance/judge.h"
#include "tools/conformance/outcome.h"
#include "tools/conformance/vector_file.h"

namespace fs = std::filesystem;
using namespace korvo::conformance;

namespace {

constexpr int kExitFailures = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitUnwritten = 3; // the results (or the help) did not reach standard output
constexpr int kFailuresShown = 5;
constexpr const char* kSuffix = ".json.bin";

const char* const kHelp =
    R"help(Usage: korvo-conformance [options] PATH...
       korvo-conformance --write-sample DIR N PATH...

Runs 68000 single-instruction test vectors through the core. PATH is a
.json.bin file or a directory of them.

Each test runs alone: the whole 24-bit space is RAM in both modes, the
test's registers, SR and memory are loaded, the opcode and its first
extension word sit at pc-4 and pc-2, and exactly one instruction runs from
pc-4 with no prefetch capture, no pairing credit and lastInstructionCycles
1000 (a mark: a form that leaves the count of the instruction before it
shows it).
Compared: D0-D7, A0-A6, USP, SSP, SR, the PC (the next instruction's address
+ 4, as the vectors give it; after a STOP that stops, the next instruction's
address, since it does not fetch ahead), the memory words of the final
state, which words were written (a word the reference does not write is a
stray write, one it writes and the core leaves alone a missing write, even
where the value would not show it), the cycles charged against the
reference count rounded up to a multiple of 4, and lastInstructionCycles
against the reference count.

Trace: a test that starts with T set runs with T set. The reference stops
before the trace exception that follows the instruction; the core takes it,
and the runner checks and unwinds it: the frame must be the last thing
written, at the new supervisor stack pointer; its SR and PC stand for the
core's final SR and PC, and its words, the stack pointer and its 36 cycles
are taken back before the comparison. A missing trace exception is a
failure. Where the reference ends with an odd supervisor stack pointer, on
which no frame can be stacked, the test runs with T clear and T is put back
into the SR before the comparison (such instructions leave SR alone).

Categories, each test in exactly one:
  passed         equal to the reference in every item above.
  expected       equal to the reference in every item but those that an
                 expected difference names, which hold exactly the value the
                 core's own rules give there. The differences are the core's
                 by design, listed by instruction form, each with its reason
                 (--list-differences lists them, --verbose names the ones
                 met). A difference covers every test of its form: a core
                 that gives the reference's value where its rules give
                 another fails.
  address-error  the reference takes an address error at a data access, and
                 the core must too: compared in full, on the values the
                 core's rules give. Every frame, where it sits and what it
                 holds: the status word (the opcode's bits 15-5, function
                 code 5), the access address, the instruction word and the
                 SR as the reference stacks them, and the PC of the first
                 word not yet fetched. Then the registers, the SR and the
                 memory as the instruction leaves them after the fault,
                 which depends on its opcode line: lines 0-3 and B-E run on
                 (a failed read yields the frame's status word, the result
                 and flags follow from it, a write to the same odd address
                 takes a second address error with a frame of its own, a
                 store into the frames is dropped); lines 4-7 do no further
                 data work (no register, flag or memory change, no address
                 register step); lines 8 and 9 end at once (a predecrement
                 stands). The cycles are 56 a frame plus the instruction's
                 own count (lines 8 and 9: what they charged before the
                 fault), and lastInstructionCycles as the instruction
                 leaves it. Expected differences name what else differs.
                 A jump, branch or return to an odd address is no address
                 error in the core: those tests count as expected, with the
                 state the instruction leaves at the odd target.
  failed         anything else.

Output: one line per file that ran a test,
  NAME: P passed, F failed, E expected, A address-error
then the totals: "N passed, F failed, E with expected differences,
A address errors (T tests)".

Options:
  -h, --help         this text
  -v, --verbose      show the first failing tests of each file with what
                     differed, and the expected differences met
  --filter TEXT      run (or, with --write-sample, write) only the tests
                     whose name contains TEXT
  --list-differences print every difference of the core from the 68000
                     that the runner expects, one item each with the forms
                     it concerns (the README's list), and exit
  --write-sample DIR N
                     write the first N tests of each file into DIR, in the
                     same format, instead of running them
A long option's value may also follow it after '=', as in --filter=TEXT.

Exit status: 0 when nothing failed unexpectedly, 1 when something did,
2 for a bad option, a bad path or a corrupt file, 3 when the results (or
this text) could not be written to standard output (a full disk).
)help";

struct Options {
    bool verbose = false;
    std::string filter;
    std::string sampleDir;
    size_t sampleCount = 0;
    std::vector<std::string> paths;
};

// The status of a run whose product is what it printed: 0 once that reached
// standard output, otherwise the one line saying why and kExitUnwritten.
int printed() {
    return korvo::tools::standardOutputWritten("korvo-conformance") ? 0 : kExitUnwritten;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "korvo-conformance: %s (try --help)\n", message.c_str());
    return kExitBadInput;
}

// Returns -1 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    enum : int { kShowHelp, kListDifferences, kVerbose, kFilter, kWriteSample };
    static constexpr korvo::tools::OptionSpec kOptions[] = {
        {"--help", "-h", 0, kShowHelp},
        {"--list-differences", "", 0, kListDifferences},
        {"--verbose", "-v", 0, kVerbose},
        {"--filter", "", 1, kFilter},
        {"--write-sample", "", 2, kWriteSample},
    };
    korvo::tools::CommandLine line(argc, argv, kOptions);
    korvo::tools::Argument a;
    std::string problem;
    while (korvo::tools::readArgument(line, a, problem)) {
        if (!a.option) {
            o.paths.push_back(a.text);
            continue;
        }
        switch (a.option->id) {
        case kShowHelp: std::fputs(kHelp, stdout); return printed();
        case kListDifferences: std::fputs(differencesMarkdown().c_str(), stdout); return printed();
        case kVerbose: o.verbose = true; break;
        case kFilter: o.filter = a.values[0]; break;
        case kWriteSample: {
            o.sampleDir = a.values[0];
            const std::string& count = a.values[1];
            char* end = nullptr;
            const unsigned long n = std::strtoul(count.c_str(), &end, 10);
            if (*end != '\0' || n == 0 || n > 1000000)
                return usageError("bad sample count '" + korvo::tools::printable(count) + "'");
            o.sampleCount = n;
            break;
        }
        }
    }
    if (!problem.empty())
        return usageError(problem);
    if (o.paths.empty())
        return usageError("no PATH given");
    return -1;
}

bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The files the paths name, a directory's .json.bin files in name order.
bool collectFiles(const std::vector<std::string>& paths, std::vector<std::string>& files) {
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<std::string> found;
            for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
                if (e.is_regular_file() && hasSuffix(e.path().filename().string(), kSuffix))
                    found.push_back(e.path().string());
            if (ec) {
                std::fprintf(stderr, "korvo-conformance: %s: %s\n", path.c_str(), ec.message().c_str());
                return false;
            }
            if (found.empty()) {
                std::fprintf(stderr, "korvo-conformance: %s: no %s files\n", path.c_str(), kSuffix);
                return false;
            }
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(path, ec)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "korvo-conformance: %s: no such file or directory\n", path.c_str());
            return false;
        }
    }
    return true;
}

std::string displayName(const std::string& file) {
    std::string name = fs::path(file).filename().string();
    if (hasSuffix(name, kSuffix))
        name.resize(name.size() - std::string(kSuffix).size());
    return name;
}

int writeSample(const Options& o, const std::vector<std::string>& files) {
    std::error_code ec;
    fs::create_directories(o.sampleDir, ec);
    if (ec) {
        std::fprintf(stderr, "korvo-conformance: %s: %s\n", o.sampleDir.c_str(), ec.message().c_str());
        return kExitBadInput;
    }
    for (const std::string& file : files) {
        VectorFile vectors;
        std::string error;
        if (!readVectorFile(file, vectors, error) ||
            !writeBytes((fs::path(o.sampleDir) / fs::path(file).filename()).string(),
                        firstTests(vectors, o.sampleCount, o.filter), error)) {
            std::fprintf(stderr, "korvo-conformance: %s\n", error.c_str());
            return kExitBadInput;
        }
    }
    return 0;
}

struct Counts {
    size_t passed = 0, failed = 0, expected = 0, addressError = 0;

    size_t total() const { return passed + failed + expected + addressError; }
    void add(const Counts& n) {
        passed += n.passed;
        failed += n.failed;
        expected += n.expected;
        addressError += n.addressError;
    }
};

std::string describeFailure(size_t index, const VectorTest& t, const Comparison& c) {
    const uint16_t op = t.opcode();
    char head[64];
    std::snprintf(head, sizeof head, "  test %zu \"", index);
    std::string text = head + t.name;
    std::snprintf(head, sizeof head, "\" (opcode %04X, ", op);
    text += head;
    text += korvo::opFamilyName(korvo::opcodeFamily(op));
    text += t.takesAddressError() ? ", address error)\n" : ")\n";
    for (const std::string& line : c.lines)
        text += "    " + line + "\n";
    return text;
}

Counts runFile(const std::string& file, const VectorFile& vectors, const Options& o) {
    Counts n;
    int shown = 0;
    std::string failures;
    std::map<std::string, size_t> expectedMet; // reason -> tests
    for (size_t i = 0; i < vectors.tests.size(); ++i) {
        const VectorTest& t = vectors.tests[i];
        if (!o.filter.empty() && t.name.find(o.filter) == std::string::npos)
            continue;
        const Outcome outcome = runTest(t);
        const Judgement j = judge(t, outcome, false);
        switch (j.verdict) {
        case Verdict::kPassed: ++n.passed; break;
        case Verdict::kAddressError:
        case Verdict::kExpected:
            ++(j.verdict == Verdict::kExpected ? n.expected : n.addressError);
            for (const ExpectedDifference* d : j.differences)
                ++expectedMet[d->reason];
            break;
        case Verdict::kFailed:
            ++n.failed;
            if (o.verbose && shown++ < kFailuresShown)
                failures += describeFailure(i, t, judge(t, outcome, true).comparison);
            break;
        }
        harnessClean(t);
    }
    if (n.total() == 0)
        return n;
    std::printf("%s: %zu passed, %zu failed, %zu expected, %zu address-error\n", displayName(file).c_str(),
                n.passed, n.failed, n.expected, n.addressError);
    if (o.verbose) {
        std::fputs(failures.c_str(), stdout);
        for (const auto& [reason, count] : expectedMet)
            std::printf("  expected (%zu tests): %s\n", count, reason.c_str());
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int status = parseOptions(argc, argv, o); status >= 0)
        return status;
    std::vector<std::string> files;
    if (!collectFiles(o.paths, files))
        return kExitBadInput;
    if (!o.sampleDir.empty())
        return writeSample(o, files);

    harnessInit();
    Counts total;
    for (const std::string& file : files) {
        VectorFile vectors;
        std::string error;
        if (!readVectorFile(file, vectors, error)) {
            std::fprintf(stderr, "korvo-conformance: %s\n", error.c_str());
            return kExitBadInput;
        }
        total.add(runFile(file, vectors, o));
        // Results nobody can read are not worth the rest of the run.
        if (const int status = printed(); status != 0)
            return status;
    }
    std::printf("%zu passed, %zu failed, %zu with expected differences, %zu address errors (%zu tests)\n",
                total.passed, total.failed, total.expected, total.addressError, total.total());
    // Results that never reached their reader are no verdict at all, even
    // one of failures.
    if (const int status = printed(); status != 0)
        return status;
    return total.failed ? kExitFailures : 0;
}
