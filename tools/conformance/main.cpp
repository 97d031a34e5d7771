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
// Failing tests described for each file under --verbose; those beyond are counted only.
constexpr int kFailuresShown = 5;
// Picks the files of a directory and is cut from the names shown. A file named directly on the
// command line needs no such suffix.
constexpr const char* kSuffix = ".json.bin";

// Printed with fputs, so a percent sign here needs no doubling. The output section quotes the
// formats of runFile and main, and the exit statuses those of the constants above; a change to
// either belongs here too.
const char* const kHelp =
    R"help(Usage: korvo-conformance [options] PATH...
       korvo-conformance --write-sample DIR N PATH...

Runs 68000 single-instruction test vectors through the core. PATH is a
.json.bin file or a directory of them.

Each test runs alone, and twice: the whole 24-bit space is RAM, the test's
registers, SR and memory are loaded, the opcode and its first extension
word sit at pc-4 and pc-2, and exactly one instruction runs from pc-4 with
no prefetch capture, no pairing credit and lastInstructionCycles 1000 (a
mark: a form that leaves the count of the instruction before it shows it).
The first run is on the general handlers: every access walks the region
lists, where a callback record journals each write and an observer notes
each read, so no instruction takes a whole-instruction fast path, and the
instruction is fetched from a record of its own, so a jump or branch looks
its target up. The second is on plain RAM records of a memory of its own,
where every instruction whose fast path can take it does. The two runs must
end alike: registers, SR, PC, cycles, lastInstructionCycles, pairing
credit, the prefetch capture and every byte of memory (where the test or
the first run put anything, word by word; and once a file, all 16 MB of the
second run's memory, which must hold nothing else: a test that leaves a
word there fails).

The first run is then compared with the reference: D0-D7, A0-A6, USP, SSP,
SR, the PC (the next instruction's address + 4, as the vectors give it;
after a STOP that stops, the next instruction's address, since it does not
fetch ahead), the memory words of the final state, which words were
written (a word the reference does not write is a stray write, one it
writes and the core leaves alone a missing write, even where the value
would not show it), the data reads (address and size of each, in order:
the reference's reads of data space and of a PC-relative operand, which it
makes in program space; their times too for RTS and UNLK, which read when
the 68000 does, where other families charge before or after their reads),
the cycles charged against the reference count rounded up to a multiple of
4, and lastInstructionCycles against the reference count.

Trace: a test that starts with T set runs with T set. The reference stops
before the trace exception that follows the instruction; the core takes it,
and the runner checks and unwinds it: the frame must be the last thing
written, at the new supervisor stack pointer; its SR and PC stand for the
core's final SR and PC, and its words, the stack pointer, its 36 cycles and
its read of the vector are taken back before the comparison. A missing
trace exception is a failure. Where the reference ends with an odd
supervisor stack pointer, on which no frame can be stacked, the test runs
with T clear and T is put back into the SR before the comparison (such
instructions leave SR alone).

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
                 stands). The reads are those the instruction makes by
                 that rule, each fault's vector among them. The cycles
                 are 56 a frame plus the instruction's
                 own count (lines 8 and 9: what they charged before the
                 fault), and lastInstructionCycles as the instruction
                 leaves it. Expected differences name what else differs.
                 A jump, branch or return to an odd address is no address
                 error in the core: those tests count as expected, with the
                 state the instruction leaves at the odd target and the
                 reads the reference made before the fault.
  failed         anything else.

Output: one line per file that ran a test,
  NAME: P passed, F failed, E expected, A address-error
then the totals: "N passed, F failed, E with expected differences,
A address errors (T tests: G on the general handlers, P on the fast paths;
R reads compared)". G counts the tests run on the general handlers (all of
them); P those whose second run stayed on the inline paths from start to
end: a whole-instruction fast path, or a handler whose every access hit the
plain RAM directly. The others left them on the way (an operand address
whose top byte is set, as most of the vectors' random registers give, an
odd address, an exception, a target the fetch window does not hold) for a
general handler, a region-list walk or a lookup, as the core does; their
second run is compared all the same. R counts the data reads compared with
the reference's.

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
2 for a bad option, a bad or empty path, a corrupt file or no test to run
(a filter that matches none), 3 when the results (or this text) could not
be written to standard output (a full disk).
)help";

// What the command line asked for. An empty filter selects every test, and a non-empty sampleDir
// switches main from running tests to writing samples, with sampleCount as the limit for each
// file.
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

// Returns the status rather than exiting, so that a caller can report and leave in one return
// statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "korvo-conformance: %s (try --help)\n", message.c_str());
    return kExitBadInput;
}

// Returns -1 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    enum : int { kShowHelp, kListDifferences, kVerbose, kFilter, kWriteSample };
    // The number in each row is how many values the option takes; the switch below reads them as
    // values[0] and values[1]. The last entry is the id that the switch selects on.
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
    // The loop ends both when the arguments run out and when one is malformed; `problem` tells the
    // two apart afterwards.
    while (korvo::tools::readArgument(line, a, problem)) {
        if (!a.option) {
            if (a.text.empty())
                return usageError("the vector path is empty");
            o.paths.push_back(a.text);
            continue;
        }
        switch (a.option->id) {
        // This and --list-differences finish on the spot: no PATH is needed, and arguments further
        // on are not looked at.
        case kShowHelp: std::fputs(kHelp, stdout); return printed();
        case kListDifferences: std::fputs(differencesMarkdown().c_str(), stdout); return printed();
        case kVerbose: o.verbose = true; break;
        case kFilter: o.filter = a.values[0]; break;
        case kWriteSample: {
            o.sampleDir = a.values[0];
            const std::string& count = a.values[1];
            char* end = nullptr;
            const unsigned long n = std::strtoul(count.c_str(), &end, 10);
            // "12x" stops strtoul at the x, so *end is not the terminator. An empty text parses as
            // 0 and falls to the n == 0 test, and "-5" wraps round to a huge number that the upper
            // limit refuses.
            if (*end != '\0' || n == 0 || n > 1000000)
                return usageError("bad sample count '" + korvo::tools::printable(count) + "'");
            o.sampleCount = n;
            break;
        }
        }
    }
    if (!problem.empty())
        return usageError(problem);
    // Tested only after the loop, since paths and options may come in any order.
    if (o.paths.empty())
        return usageError("no PATH given");
    return -1;
}

bool hasSuffix(const std::string& s, const std::string& suffix) {
    // The length test comes first: on a shorter string the subtraction would wrap round and
    // compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The files the paths name, a directory's .json.bin files in name order.
bool collectFiles(const std::vector<std::string>& paths, std::vector<std::string>& files) {
    // Paths keep the order they were given in, and duplicates stay: a file named beside its own
    // directory is run twice and counted twice. A false return comes after the message has been
    // printed, so the caller only has to leave.
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<std::string> found;
            // Only the directory's own entries are looked at; subdirectories are not entered.
            for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
                if (e.is_regular_file() && hasSuffix(e.path().filename().string(), kSuffix))
                    found.push_back(e.path().string());
            // Tested before the empty list, so that a directory that cannot be opened is reported
            // with the system's reason and not as one without vector files.
            if (ec) {
                std::fprintf(stderr, "korvo-conformance: %s: %s\n", path.c_str(), ec.message().c_str());
                return false;
            }
            if (found.empty()) {
                std::fprintf(stderr, "korvo-conformance: %s: no %s files\n", path.c_str(), kSuffix);
                return false;
            }
            // Directory iteration has no defined order; sorting makes the output lines come in the
            // same order on every run.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(path, ec)) {
            // Taken whatever its name; contents that are no vector file show up when readFile
            // parses it.
            files.push_back(path);
        } else {
            std::fprintf(stderr, "korvo-conformance: %s: no such file or directory\n", path.c_str());
            return false;
        }
    }
    return true;
}

// The name for the summary line: "vectors/ADD.b.json.bin" becomes "ADD.b", and a name without the
// suffix stays whole.
std::string displayName(const std::string& file) {
    std::string name = fs::path(file).filename().string();
    if (hasSuffix(name, kSuffix))
        name.resize(name.size() - std::string(kSuffix).size());
    return name;
}

// Reads a vector file; false after the line that says why.
bool readFile(const std::string& file, VectorFile& vectors) {
    std::string error;
    if (readVectorFile(file, vectors, error))
        return true;
    std::fprintf(stderr, "korvo-conformance: %s\n", error.c_str());
    return false;
}

// A case-sensitive substring match. The empty filter is found at position 0 of every name, so it
// needs no case of its own.
bool selected(const VectorTest& t, const Options& o) { return t.name.find(o.filter) != std::string::npos; }

// A run that finds no test to run is refused rather than passed: a typing
// slip in a filter would read as a pass. One line and the bad-input status.
int noTests(const Options& o) {
    // An empty filter excludes nothing, so in that case the files themselves must be empty;
    // otherwise the filter is named as the cause.
    if (o.filter.empty())
        std::fprintf(stderr, "korvo-conformance: the files hold no test\n");
    else
        std::fprintf(stderr, "korvo-conformance: no test's name contains '%s'\n",
                     korvo::tools::printable(o.filter).c_str());
    return kExitBadInput;
}

int writeSample(const Options& o, const std::vector<std::string>& files) {
    // Every file is read before any is written: nothing is written when
    // one is corrupt or no test passes the filter.
    std::vector<std::vector<uint8_t>> samples;
    size_t tests = 0;
    for (const std::string& file : files) {
        VectorFile vectors;
        if (!readFile(file, vectors))
            return kExitBadInput;
        // One entry is pushed for each file, so samples[i] belongs to files[i] in the writing loop
        // below.
        samples.push_back(firstTests(vectors, o.sampleCount, o.filter));
        // Counts every matching test, not just the first sampleCount: the sum serves only to tell
        // whether there was anything to write.
        tests += std::count_if(vectors.tests.begin(), vectors.tests.end(),
                               [&](const VectorTest& t) { return selected(t, o); });
    }
    if (tests == 0)
        return noTests(o);
    std::error_code ec;
    // A directory that exists already is no error here.
    fs::create_directories(o.sampleDir, ec);
    if (ec) {
        std::fprintf(stderr, "korvo-conformance: %s: %s\n", o.sampleDir.c_str(), ec.message().c_str());
        return kExitBadInput;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::string error;
        // Each input gets an output under its own file name, even one from which the filter took
        // nothing. The first failed write ends the loop, and the files written before it stay.
        if (!writeBytes((fs::path(o.sampleDir) / fs::path(files[i]).filename()).string(), samples[i], error)) {
            std::fprintf(stderr, "korvo-conformance: %s\n", error.c_str());
            return kExitBadInput;
        }
    }
    return 0;
}

// Tallies for one file or for the whole run. Each test run adds one to exactly one of the four
// verdict counts, so total() is the number of tests run and equals `general`.
struct Counts {
    size_t passed = 0, failed = 0, expected = 0, addressError = 0;
    // Runs on each path: every test runs on the general handlers, and again
    // on plain RAM, where those counted in `fast` stayed on the fast paths
    // from start to end.
    size_t general = 0, fast = 0;
    size_t reads = 0; // data reads compared

    size_t total() const { return passed + failed + expected + addressError; }
    // Adds field by field: a new counter must be added here as well, or the run's totals leave it
    // at 0.
    void add(const Counts& n) {
        passed += n.passed;
        failed += n.failed;
        expected += n.expected;
        addressError += n.addressError;
        general += n.general;
        fast += n.fast;
        reads += n.reads;
    }
};

// 1 gives "1 test"; 0 and anything above 1 take the plural.
std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `index` is the test's position in its file, not among those the filter selected. The detail
// lines are there only if the comparison was made with explain set or the stray search added one.
std::string describeFailure(size_t index, const VectorTest& t, const Comparison& c) {
    const uint16_t op = t.opcode();
    char head[64];
    std::snprintf(head, sizeof head, "  test %zu \"", index);
    // The name is joined as a string and not through `head`, whose 64 characters a long name could
    // overrun and so be cut.
    std::string text = head + t.name;
    std::snprintf(head, sizeof head, "\" (opcode %04X, ", op);
    text += head;
    text += korvo::opFamilyName(korvo::opcodeFamily(op));
    text += t.takesAddressError() ? ", address error)\n" : ")\n";
    for (const std::string& line : c.lines)
        text += "    " + line + "\n";
    return text;
}

// Runs the tests ran[from, to) again from a clear memory and halves the
// range while the fast runs' memory shows a word where nothing should be,
// down to the tests that wrote one: a write of a fast run that no
// comparison saw.
void findStrayWrites(const VectorFile& vectors, const std::vector<size_t>& ran, size_t from, size_t to,
                     std::vector<Judgement>& judgements) {
    // Words left by the tests run before would be blamed on this range. An empty range is
    // harmless: the memory stays clear and the function returns before it touches a judgement.
    clearFastMemory();
    for (size_t k = from; k < to; ++k) {
        // The same run and clean, in the same order, as in runFile. The outcome is dropped because
        // the tests have been judged already; only what stays in memory matters here.
        const VectorTest& t = vectors.tests[ran[k]];
        (void)runTest(t);
        harnessClean(t);
    }
    const int64_t stray = fastMemoryStray();
    // A range that leaves nothing behind is not split further. With one culprit among 8 tests, the
    // ranges run are 8, then 4 and 4, 2 and 2, 1 and 1: 22 test runs and 7 scans of memory.
    if (stray < 0)
        return;
    if (to - from > 1) {
        // Both halves are searched, as more than one test may have strayed. The range holds at
        // least two tests, so neither half is empty: [0, 5) splits into [0, 2) and [2, 5).
        const size_t middle = from + (to - from) / 2;
        findStrayWrites(vectors, ran, from, middle, judgements);
        findStrayWrites(vectors, ran, middle, to, judgements);
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "the run on the fast paths wrote at 0x%06X, where neither the test nor the run on the general "
                  "handlers put anything",
                  static_cast<unsigned>(stray));
    // `judgements` runs parallel to `ran`, so `from` is the right index for both. The verdict is
    // overridden even for a test that had passed; the item is or-ed in and the line appended, so
    // that what the comparison had found before stays.
    Judgement& j = judgements[from];
    j.verdict = Verdict::kFailed;
    j.differences.clear();
    j.comparison.items |= kItemPaths;
    j.comparison.lines.push_back(text);
}

// Works in three passes: run and judge every selected test, search for stray writes, then count
// and print. The judgements are kept until the end because the search can still turn a passed test
// into a failed one.
Counts runFile(const std::string& file, const VectorFile& vectors, const Options& o) {
    Counts n;
    // ran[k] is the index in vectors.tests of the test that judgements[k] is about; with a filter
    // the two numberings differ.
    std::vector<size_t> ran;
    std::vector<Judgement> judgements;
    for (size_t i = 0; i < vectors.tests.size(); ++i) {
        const VectorTest& t = vectors.tests[i];
        if (!selected(t, o))
            continue;
        const Outcome outcome = runTest(t);
        ++n.general;
        n.fast += outcome.fastThroughout;
        // The first judgement is made without explanatory text, which would be wasted on the tests
        // that pass. Only a failure to be shown is judged again with it.
        Judgement j = judge(t, outcome, false);
        n.reads += j.readsCompared;
        if (j.verdict == Verdict::kFailed && o.verbose)
            j.comparison = judge(t, outcome, true).comparison;
        ran.push_back(i);
        judgements.push_back(std::move(j));
        // Must follow each test before the next one runs: words left behind would be read by a
        // test that does not list them, where the reference reads 0.
        harnessClean(t);
    }
    // One scan of the whole memory covers all the tests of the file, and the costly search runs
    // only if it finds something.
    if (fastMemoryStray() >= 0) {
        findStrayWrites(vectors, ran, 0, ran.size(), judgements);
        // The search ends with the leavings of the last range it ran still in memory. Cleared
        // here, they cannot be charged to the next file.
        clearFastMemory();
    }

    int shown = 0;
    std::string failures;
    std::map<std::string, size_t> expectedMet; // reason -> tests
    for (size_t k = 0; k < ran.size(); ++k) {
        const Judgement& j = judgements[k];
        switch (j.verdict) {
        case Verdict::kPassed: ++n.passed; break;
        case Verdict::kAddressError:
        case Verdict::kExpected:
            // Both verdicts note the differences they met. A test that met two raises two entries
            // of the map, so the counts listed by reason can add up to more than the number of
            // expected tests.
            ++(j.verdict == Verdict::kExpected ? n.expected : n.addressError);
            for (const ExpectedDifference* d : j.differences)
                ++expectedMet[d->reason];
            break;
        case Verdict::kFailed:
            ++n.failed;
            // `shown` moves only under --verbose and only on failures. The text is gathered, not
            // printed, because the file's summary line has to come first.
            if (o.verbose && shown++ < kFailuresShown)
                failures += describeFailure(ran[k], vectors.tests[ran[k]], j.comparison);
            break;
        }
    }
    // A file in which the filter matched nothing gets no line; its zero counts still go back to
    // the caller.
    if (n.total() == 0)
        return n;
    std::printf("%s: %zu passed, %zu failed, %zu expected, %zu address-error\n", displayName(file).c_str(),
                n.passed, n.failed, n.expected, n.addressError);
    if (o.verbose) {
        std::fputs(failures.c_str(), stdout);
        // The map is sorted by its key, so the reasons come out in alphabetical order whatever
        // order the tests met them in.
        for (const auto& [reason, count] : expectedMet)
            std::printf("  expected (%zu tests): %s\n", count, reason.c_str());
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    // -1 means go on. A status of 0 also ends the program here, as after --help.
    if (const int status = parseOptions(argc, argv, o); status >= 0)
        return status;
    std::vector<std::string> files;
    if (!collectFiles(o.paths, files))
        return kExitBadInput;
    // Writing samples only copies test data, so it branches off before the core is set up.
    if (!o.sampleDir.empty())
        return writeSample(o, files);

    // Once, ahead of the loop: every file runs on the same opcode table and memory map.
    harnessInit();
    Counts total;
    for (const std::string& file : files) {
        // Declared inside the loop, so one file's tests are released before the next file is read.
        VectorFile vectors;
        // A corrupt file ends the run with status 2: the lines of earlier files have been printed,
        // but no totals follow.
        if (!readFile(file, vectors))
            return kExitBadInput;
        total.add(runFile(file, vectors, o));
        // Results nobody can read are not worth the rest of the run.
        if (const int status = printed(); status != 0)
            return status;
    }
    // Judged over all files together, since a filter may well match nothing in some of them. Zero
    // tests must not reach the return below, which would report success.
    if (total.total() == 0)
        return noTests(o);
    std::printf("%zu passed, %zu failed, %zu with expected differences, %zu address errors (%s: %zu on the general "
                "handlers, %zu on the fast paths; %s compared)\n",
                total.passed, total.failed, total.expected, total.addressError,
                counted(total.total(), "test", "tests").c_str(), total.general, total.fast,
                counted(total.reads, "read", "reads").c_str());
    // Results that never reached their reader are no verdict at all, even
    // one of failures.
    if (const int status = printed(); status != 0)
        return status;
    // Only failures count against the run; expected differences and address errors that matched
    // leave the status at 0.
    return total.failed ? kExitFailures : 0;
}
