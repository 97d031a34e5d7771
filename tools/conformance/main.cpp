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
#include "tools/conformance/expected_differences.h"
#include "tools/conformance/harness.h"
#include "tools/conformance/outcome.h"
#include "tools/conformance/vector_file.h"

namespace fs = std::filesystem;
using namespace korvo::conformance;

namespace {

constexpr int kExitFailures = 1;
constexpr int kExitBadInput = 2;
constexpr int kFailuresShown = 5;
constexpr const char* kSuffix = ".json.bin";

const char* const kHelp =
    R"(Usage: korvo-conformance [options] PATH...
       korvo-conformance --write-sample DIR N PATH...

Runs 68000 single-instruction test vectors through the core. PATH is a
.json.bin file or a directory of them.

Each test runs alone: the whole 24-bit space is RAM in both modes, the
test's registers, SR and memory are loaded, the opcode and its first
extension word sit at pc-4 and pc-2, and exactly one instruction runs from
pc-4 with no prefetch capture, no pairing credit and lastInstructionCycles 0.
Compared: D0-D7, A0-A6, USP, SSP, SR, the PC (the next instruction's address
+ 4, as the vectors give it; after a STOP that stops, the next instruction's
address, since it does not fetch ahead), the memory words of the final
state, the cycles charged against the reference count rounded up to a
multiple of 4, and lastInstructionCycles against the reference count.

Trace: a test that starts with T set runs with T set. The reference stops
before the trace exception that follows the instruction; the core takes it,
and the runner checks and unwinds it: the frame must be the last thing
written, at the new supervisor stack pointer; its SR and PC stand for the
core's final SR and PC, and its words, the stack pointer and its 36 cycles
are taken back before the comparison. A missing trace exception is a
failure. Where the reference ends with an odd supervisor stack pointer, on
which no frame can be stacked, the test runs with T clear and T is put back
into the SR before the comparison (such instructions leave SR alone).

Tests whose reference takes an address error are compared on the handler
address, the stacked SR, instruction word and access address (24 bits)
only, since the core runs the instruction on. Tests whose opcode reaches a
family that is not built yet are skipped. Differences that the system has
by design are listed by instruction form, each with its reason.

Output: one line per file,
  NAME: P passed, F failed, E expected, A address-error, U not built
where A counts the address-error tests that match (the others count as
failed) and E the tests that differ only as the list of expected
differences says; then "N passed, M failed", with N the sum of P and A.

Options:
  -h, --help         this text
  -v, --verbose      show the first failing tests of each file with what
                     differed, the expected differences met and the
                     families not built
  --filter TEXT      run only the tests whose name contains TEXT
  --write-sample DIR N
                     write the first N tests of each file into DIR, in the
                     same format, instead of running them

Exit status: 0 when nothing failed unexpectedly, 1 when something did,
2 for a bad option, a bad path or a corrupt file.
)";

struct Options {
    bool verbose = false;
    std::string filter;
    std::string sampleDir;
    size_t sampleCount = 0;
    std::vector<std::string> paths;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "korvo-conformance: %s (try --help)\n", message.c_str());
    return kExitBadInput;
}

// Returns -1 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "-v" || arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--filter") {
            if (i + 1 >= argc)
                return usageError("--filter needs a text");
            o.filter = argv[++i];
        } else if (arg == "--write-sample") {
            if (i + 2 >= argc)
                return usageError("--write-sample needs a directory and a count");
            o.sampleDir = argv[++i];
            const std::string count = argv[++i];
            char* end = nullptr;
            const unsigned long n = std::strtoul(count.c_str(), &end, 10);
            if (count.empty() || *end != '\0' || n == 0 || n > 1000000)
                return usageError("bad sample count '" + count + "'");
            o.sampleCount = n;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else {
            o.paths.push_back(arg);
        }
    }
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
                        firstTests(vectors, o.sampleCount), error)) {
            std::fprintf(stderr, "korvo-conformance: %s\n", error.c_str());
            return kExitBadInput;
        }
    }
    return 0;
}

struct Counts {
    size_t passed = 0, failed = 0, expected = 0, addressError = 0, notBuilt = 0;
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
    std::map<korvo::OpFamily, size_t> unbuilt;
    for (size_t i = 0; i < vectors.tests.size(); ++i) {
        const VectorTest& t = vectors.tests[i];
        if (!o.filter.empty() && t.name.find(o.filter) == std::string::npos)
            continue;
        const uint16_t op = t.opcode();
        if (!korvo::opcodeBuilt(op)) {
            ++n.notBuilt;
            ++unbuilt[korvo::opcodeFamily(op)];
            continue;
        }
        const Outcome outcome = runTest(t);
        const Comparison c = compareOutcome(t, outcome, false);
        if (c.items == 0) {
            ++(t.takesAddressError() ? n.addressError : n.passed);
        } else if ((c.items & ~excusedItems(t, c)) == 0) {
            ++n.expected;
            if (o.verbose)
                for (const ExpectedDifference& e : expectedDifferences())
                    if (excuses(e, t, c))
                        ++expectedMet[e.reason];
        } else {
            ++n.failed;
            if (o.verbose && shown++ < kFailuresShown)
                failures += describeFailure(i, t, compareOutcome(t, outcome, true));
        }
        harnessClean(t);
    }
    std::printf("%s: %zu passed, %zu failed, %zu expected, %zu address-error, %zu not built\n",
                displayName(file).c_str(), n.passed, n.failed, n.expected, n.addressError, n.notBuilt);
    if (o.verbose) {
        std::fputs(failures.c_str(), stdout);
        for (const auto& [reason, count] : expectedMet)
            std::printf("  expected (%zu tests): %s\n", count, reason.c_str());
        for (const auto& [family, count] : unbuilt)
            std::printf("  not built (%zu tests): %s\n", count, korvo::opFamilyName(family));
    }
    std::fflush(stdout);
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
        const Counts n = runFile(file, vectors, o);
        total.passed += n.passed + n.addressError;
        total.failed += n.failed;
    }
    std::printf("%zu passed, %zu failed\n", total.passed, total.failed);
    return total.failed ? kExitFailures : 0;
}
