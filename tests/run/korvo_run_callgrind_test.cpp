// korvo-run's call graph (--callgrind-out) read as its users read it: with
// callgrind_annotate (Debian's valgrind) on the file korvo-run wrote, its
// numbers held against what korvo-run's profile and trace say and against
// addr2line's source lines (binutils). The programs are the C programs of
// tests/run/programs/, calls.c and exceptions.c above all: calls and
// exceptions of every kind, with what they counted printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

#ifdef KORVO_RUN_PROGRAMS
const std::string kPrograms = KORVO_RUN_PROGRAMS;
#else
const std::string kPrograms;
#endif

std::string program(const std::string& name) { return kPrograms + "/" + name; }

struct Cost {
    uint64_t cycles = 0, instructions = 0;
    Cost& operator+=(const Cost& c) {
        cycles += c.cycles;
        instructions += c.instructions;
        return *this;
    }
    bool operator==(const Cost&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Cost& c) {
    return o << c.cycles << " cycles, " << c.instructions << " instructions";
}

uint64_t number(std::string text) {
    std::erase(text, ',');
    return std::stoull(text);
}

// The summary's "N instructions, M cycles".
Cost countsOf(const std::string& err) {
    std::smatch m;
    if (!std::regex_search(err, m, std::regex("korvo-run: ([0-9,]+) instructions?, ([0-9,]+) cycles?")))
        return {};
    return {number(m[2]), number(m[1])};
}

// --profile's rows by function: cycles, share, instructions (or "-"),
// cycles per instruction, the function.
std::map<std::string, Cost> profileOf(const std::string& err) {
    static const std::regex row(R"(^ *([0-9,]+) +[0-9.]+% +([0-9,]+|-) +(?:[0-9.]+|-)  (.+)$)");
    std::map<std::string, Cost> rows;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (std::smatch m; std::regex_match(line, m, row))
            rows[m[3]] += Cost{number(m[1]), m[2] == "-" ? 0 : number(m[2])};
    return rows;
}

// A row of callgrind_annotate's function table or call tree: the costs,
// the tree's mark ('<' a caller, '*' the function, '>' a callee; none in
// the plain table), the file and the function, and the calls.
struct Row {
    Cost cost;
    char mark;
    std::string file, function;
    uint64_t calls;
};

std::optional<Row> rowOf(const std::string& line) {
    static const std::regex row(R"(^ *([0-9,]+)(?: \( *[0-9.]+%\))? +([0-9,]+)(?: \( *[0-9.]+%\))? +)"
                                R"((?:([<*>]) +)?(.+?)(?: \(([0-9]+)x\))?(?: \[[^\]]*\])?$)");
    std::smatch m;
    if (!std::regex_match(line, m, row))
        return std::nullopt;
    const std::string name = m[4];
    // "file:function"; file names here hold no ':', function names may.
    const size_t colon = name.find(':');
    return Row{{number(m[1]), number(m[2])},
               m[3].matched ? m[3].str()[0] : '\0',
               colon == std::string::npos ? "" : name.substr(0, colon),
               colon == std::string::npos ? name : name.substr(colon + 1),
               m[5].matched ? std::stoull(m[5]) : 0};
}

struct Calls {
    uint64_t count = 0;
    Cost cost;
};

// What callgrind_annotate tells of a function, by its name: the parts of it
// it lists under the name of a header (code inlined from there) are
// counted with it.
struct Function {
    Cost self;
    std::map<std::string, Calls> callers, callees;
};

struct Annotation {
    Cost total;
    std::map<std::string, Function> functions;
};

// Runs callgrind_annotate, which must read the file without a complaint.
std::string callgrindAnnotate(const std::vector<std::string>& args) {
    const CommandResult r = runCommand("callgrind_annotate", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

// callgrind_annotate's call tree of every function.
Annotation annotate(const std::string& file) {
    Annotation a;
    std::vector<Row> callers;
    std::string current;
    std::istringstream in(callgrindAnnotate({"--tree=both", "--threshold=100", "--auto=no", file}));
    for (std::string line; std::getline(in, line);) {
        const std::optional<Row> r = rowOf(line);
        if (!r)
            continue;
        if (r->function == "PROGRAM TOTALS") {
            a.total = r->cost;
        } else if (r->mark == '<') {
            callers.push_back(*r);
        } else if (r->mark == '*') {
            current = r->function;
            Function& f = a.functions[current];
            f.self += r->cost;
            for (const Row& c : callers) {
                f.callers[c.function].count += c.calls;
                f.callers[c.function].cost += c.cost;
            }
            callers.clear();
        } else if (r->mark == '>') {
            Calls& c = a.functions[current].callees[r->function];
            c.count += r->calls;
            c.cost += r->cost;
        }
    }
    return a;
}

class KorvoRunCallgrind : public ::testing::Test {
protected:
    ScratchDirectory scratch;

    void SetUp() override {
        if (kPrograms.empty())
            GTEST_SKIP() << "m68k-linux-gnu-gcc was not found: no 68000 programs were built";
        if (!onPath("callgrind_annotate"))
            GTEST_SKIP() << "callgrind_annotate was not found (Debian: valgrind; make deps installs it)";
    }

    CommandResult run(const std::vector<std::string>& args) { return runCommand(KORVO_RUN_BINARY, args); }
    std::string file(const std::string& name) const { return scratch.file(name); }
};

// The ways a program is given: with its line information in each form,
// without any, as a raw binary without symbols, and on the ST with its
// interrupts.
struct Given {
    const char* name;
    std::vector<std::string> args;
};

std::vector<Given> givenPrograms(const std::string& stripped) {
    const std::vector<std::string> console{"--console", "0xf00000"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), console.begin(), console.end());
        return args;
    };
    return {
        {"DWARF 5", with({program("calls.elf")})},
        {"DWARF 4", with({program("dwarf4/calls.elf")})},
        {"compressed", with({program("compressed/calls.elf")})},
        {"no line information", with({stripped})},
        {"raw", with({"--load", "0x1000", "--entry", "0x1000", program("calls.bin")})},
        {"the ST's interrupts", with({"--machine", "st", program("vbl.elf")})},
        {"exceptions in user mode", with({program("exceptions.elf")})},
    };
}

// ---- what the file holds -------------------------------------------------

TEST_F(KorvoRunCallgrind, EachFunctionCostsWhatTheProfileSays) {
    const std::string stripped = file("stripped.elf");
    ASSERT_EQ(runCommand("m68k-linux-gnu-objcopy", {"--strip-debug", program("calls.elf"), stripped}).status, 0);
    for (const Given& g : givenPrograms(stripped)) {
        SCOPED_TRACE(g.name);
        std::vector<std::string> args = g.args;
        args.insert(args.begin(), {"--profile", "--callgrind-out", file("cg")});
        const CommandResult r = run(args);
        ASSERT_NE(r.status, 2) << r.err;
        const std::map<std::string, Cost> profile = profileOf(r.err);
        ASSERT_FALSE(profile.empty()) << r.err;
        const Annotation a = annotate(file("cg"));
        EXPECT_EQ(a.total, countsOf(r.err));
        for (const auto& [name, cost] : profile)
            EXPECT_EQ(a.functions.count(name) ? a.functions.at(name).self : Cost{}, cost) << name;
        for (const auto& [name, f] : a.functions)
            EXPECT_TRUE(profile.count(name) || f.self == Cost{}) << name << " is not in the profile";
    }
}

// The first call, to main, holds everything but the start-up's own work.
TEST_F(KorvoRunCallgrind, MainCostsTheRunLessTheStartUp) {
    const struct {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {{"calls", {}}, {"vbl", {"--machine", "st"}}, {"exceptions", {}}}; // the last ends inside main
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--console", "0xf00000", "--profile", "--callgrind-out", file("cg"),
                                 program(std::string(c.program) + ".elf")});
        const CommandResult r = run(args);
        const Cost total = countsOf(r.err), startUp = profileOf(r.err)["_start"];
        ASSERT_GT(startUp.cycles, 0u) << r.err;
        std::optional<Cost> main;
        std::istringstream in(callgrindAnnotate({"--inclusive=yes", "--threshold=100", "--auto=no", file("cg")}));
        for (std::string line; std::getline(in, line);)
            if (const std::optional<Row> row = rowOf(line);
                row && row->function == "main" && row->file.ends_with("/" + std::string(c.program) + ".c"))
                main = row->cost;
        ASSERT_TRUE(main.has_value());
        EXPECT_EQ(*main, (Cost{total.cycles - startUp.cycles, total.instructions - startUp.instructions}));
    }
}

TEST_F(KorvoRunCallgrind, CallsAreCountedFromWhereTheyAreMade) {
    using Callers = std::map<std::string, uint64_t>;
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, Callers> calls; // by callee
    } cases[] = {
        {"calls",
         {program("calls.elf")},
         {
             {"fib", {{"main", 1}, {"fib", 176}}},                          // fib(10) from main: 177 calls
             {"square", {{"sum_squares", 8}, {"main", 2}, {"on_trap", 4}}}, // one through a pointer
             {"sum_squares", {{"main", 1}, {"after_jump", 1}}},
             {"on_trap", {{"main", 4}}}, // TRAP #1, four times
             {"jumper", {{"main", 1}}},
             {"middle", {{"jumper", 1}}},
             {"thrower", {{"middle", 1}}},
             {"after_jump", {{"jumper", 1}}}, // after the longjmp, from jumper
             {"rts_jump", {{"main", 1}}},
             {"line", {{"main", 7}}},
             {"main", {{"_start", 1}}},
         }},
        // Each handler from where the exception came.
        {"exceptions",
         {program("exceptions.elf")},
         {
             {"on_trap", {{"in_user_mode", 3}}},
             {"twice", {{"on_trap", 3}}},
             {"on_division", {{"divide", 2}}},
             {"on_address_error", {{"store_odd", 1}}},
             {"in_user_mode", {{"main", 1}}},
         }},
        // The VBL handler from where main waited, three times.
        {"vbl", {"--machine", "st", program("vbl.elf")}, {{"on_vbl", {{"main", 3}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--console", "0xf00000", "--callgrind-out", file("cg")});
        const CommandResult r = run(args);
        ASSERT_NE(r.status, 2) << r.err;
        Annotation a = annotate(file("cg"));
        for (const auto& [callee, callers] : c.calls) {
            Callers counted;
            for (const auto& [caller, calls] : a.functions[callee].callers)
                counted[caller] = calls.count;
            EXPECT_EQ(counted, callers) << callee;
        }
    }
    // An exception with no handler ends the run: a call that cost nothing.
    for (const auto& [name, vector] : {std::pair{"trap", 35}, std::pair{"address_error", 3}}) {
        SCOPED_TRACE(name);
        run({"--console", "0xf00000", "--callgrind-out", file("cg"), program(std::string(name) + ".elf")});
        const Calls end = annotate(file("cg")).functions["main"].callees["(no handler: vector " +
                                                                          std::to_string(vector) + ")"];
        EXPECT_EQ(end.count, 1u);
        EXPECT_EQ(end.cost, Cost{});
    }
    // What the programs counted themselves.
    EXPECT_NE(run({"--console", "0xf00000", program("calls.elf")}).out.find("fib calls 177\n"), std::string::npos);
    EXPECT_EQ(run({"--console", "0xf00000", program("exceptions.elf")}).out,
              "traps 3\ndivisions 2\naddress errors 1\n");
}

// A call holds what passed from its start to its return, and nothing else:
// a function that calls no function of its own holds its own cost alone,
// and any that is not recursive its own and its calls'. A frame closed too
// early (an RTS taken for the return of a call it does not end) or too late
// (the frames a longjmp leaves left open) shows as a difference.
TEST_F(KorvoRunCallgrind, ACallHoldsWhatPassedUntilItReturned) {
    for (const char* name : {"calls", "vbl", "exceptions"}) {
        SCOPED_TRACE(name);
        const CommandResult r = run({"--machine", std::string(name) == "vbl" ? "st" : "flat", "--console",
                                     "0xf00000", "--callgrind-out", file("cg"), program(std::string(name) + ".elf")});
        ASSERT_NE(r.status, 2) << r.err;
        const Annotation a = annotate(file("cg"));
        size_t checked = 0;
        for (const auto& [name, f] : a.functions) {
            if (f.callers.empty() || f.callers.count(name))
                continue;
            Cost in, out = f.self;
            for (const auto& [caller, c] : f.callers)
                in += c.cost;
            for (const auto& [callee, c] : f.callees)
                out += c.cost;
            EXPECT_EQ(in, out) << name;
            ++checked;
        }
        EXPECT_GE(checked, 3u);
    }
}

// ---- source lines --------------------------------------------------------

// The cycles and instructions of each address, from the trace's instruction
// lines: the PC second, the cycles last but for the registers changed
// ("d0=00000001"; a long disassembly pushes them out of their column).
std::map<uint32_t, Cost> costsByAddress(const std::string& trace) {
    std::map<uint32_t, Cost> costs;
    static const std::regex instruction(R"(^ *[0-9]+  ([0-9a-f]{6}) .* ([0-9]+)((?: [a-z0-9]+=[0-9a-f]+)*)$)");
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (std::smatch m; std::regex_match(line, m, instruction))
            costs[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] += Cost{number(m[2]), 1};
    return costs;
}

using SourceLine = std::pair<std::string, uint64_t>; // the file's canonical path, the line

std::string canonical(const std::string& path) { return std::filesystem::weakly_canonical(path).string(); }

// The costs of the trace summed by the source line addr2line gives each
// address.
std::map<SourceLine, Cost> costsBySourceLine(const std::string& elf, const std::map<uint32_t, Cost>& byAddress) {
    std::vector<std::string> args{"-e", elf};
    for (const auto& [address, cost] : byAddress) {
        std::ostringstream hex;
        hex << std::hex << address;
        args.push_back(hex.str());
    }
    const CommandResult r = runCommand("m68k-linux-gnu-addr2line", args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<SourceLine, Cost> lines;
    std::istringstream in(r.out);
    static const std::regex place(R"(^(.+):([0-9]+)(?: \(discriminator [0-9]+\))?$)");
    auto cost = byAddress.begin();
    for (std::string line; std::getline(in, line) && cost != byAddress.end(); ++cost)
        if (std::smatch m; std::regex_match(line, m, place) && m[2] != "0")
            lines[{canonical(m[1]), std::stoull(m[2])}] += cost->second;
    return lines;
}

// The costs callgrind_annotate puts beside each source line.
std::map<SourceLine, Cost> annotatedLines(const std::string& out) {
    static const std::regex section("^-- Auto-annotated source: (.+)$"), skip(R"(^-- line ([0-9]+) -+$)");
    static const std::regex text(R"(^ *([0-9,]+|\.)(?: \( *[0-9.]+%\))? +([0-9,]+|\.)(?: \( *[0-9.]+%\))?  (.*)$)");
    std::map<SourceLine, Cost> lines;
    std::string file;
    uint64_t at = 0;
    bool heading = false; // a file's section begins between two rules
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, section)) {
            file = canonical(m[1]);
            at = 1;
            heading = true;
        } else if (line.starts_with("-----")) {
            if (!heading)
                file.clear();
            heading = false;
        } else if (std::regex_match(line, m, skip)) {
            at = std::stoull(m[1]);
        } else if (!file.empty() && std::regex_match(line, m, text) && !m[3].str().starts_with("=> ")) {
            if (m[1] != ".")
                lines[{file, at}] += Cost{number(m[1]), m[2] == "." ? 0 : number(m[2])};
            ++at;
        }
    }
    return lines;
}

TEST_F(KorvoRunCallgrind, EachSourceLineCostsWhatTheTraceSpentThere) {
    for (const char* elf : {"calls.elf", "dwarf4/calls.elf", "compressed/calls.elf"}) {
        SCOPED_TRACE(elf);
        const CommandResult r = run({"-q", "--console", "0xf00000", "--trace-file", file("trace"), "--callgrind-out",
                                     file("cg"), program(elf)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::map<SourceLine, Cost> expected = costsBySourceLine(program(elf), costsByAddress(readText(file("trace"))));
        ASSERT_GT(expected.size(), 50u);
        EXPECT_EQ(annotatedLines(callgrindAnnotate({"--auto=yes", "--threshold=100", file("cg")})), expected);
    }
}

// ---- the run itself ------------------------------------------------------

TEST_F(KorvoRunCallgrind, TheRunEndsAsAPlainOneDoes) {
    const std::vector<std::vector<std::string>> runs = {
        {"--console", "0xf00000", program("calls.elf")},
        {"--machine", "st", "--console", "0xf00000", program("calls.elf")},
        {"--machine", "st", "--console", "0xf00000", program("vbl.elf")},
        {"--console", "0xf00000", program("address_error.elf")},
        {"--console", "0xf00000", program("exceptions.elf")},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[args.size() - 1]);
        const CommandResult plain = run(args);
        std::vector<std::string> watched = args;
        watched.insert(watched.begin(), {"--callgrind-out", file("cg")});
        const CommandResult r = run(watched);
        // The same output, end, counts and registers.
        EXPECT_EQ(r.status, plain.status);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
    }
}

// Line information that cannot be read is said; its code is shown by
// function, and the run goes on as it would.
TEST_F(KorvoRunCallgrind, LineInformationThatCannotBeReadIsSaid) {
    const std::string bad = file("bad-lines.elf"), section = file("debug_line");
    // A unit of version 9.
    writeBytes(section, {0, 0, 0, 8, 0, 9, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(runCommand("m68k-linux-gnu-objcopy", {"--update-section", ".debug_line=" + section,
                                                    program("calls.elf"), bad}).status, 0);
    const CommandResult plain = run({"--console", "0xf00000", bad});
    const CommandResult r = run({"--console", "0xf00000", "--profile", "--callgrind-out", file("cg"), bad});
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err.rfind("korvo-run: warning: " + bad + ": its line information cannot all be read (the unit at "
                          "offset $0: version 9, where 2 to 5 are known): the call graph shows that code by "
                          "function only\n", 0), 0u) << r.err;
    const Annotation a = annotate(file("cg"));
    for (const auto& [name, cost] : profileOf(r.err))
        EXPECT_EQ(a.functions.at(name).self, cost) << name;
}

TEST_F(KorvoRunCallgrind, AFileThatCannotBeWrittenIsRefused) {
    const std::string copy = file("copy.elf");
    writeBytes(copy, readBytes(program("calls.elf")));
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"a folder", {"--callgrind-out", scratch.path()},
         "korvo-run: cannot write the call graph to " + scratch.path() + ": Is a directory\n"},
        {"no such folder", {"--callgrind-out", file("none/cg")},
         "korvo-run: cannot write the call graph to " + file("none/cg") + ": No such file or directory\n"},
        {"the program", {"--callgrind-out", scratch.path() + "/./copy.elf"},
         "korvo-run: the call graph would overwrite the program " + scratch.path() +
             "/./copy.elf: give it another file\n"},
        {"the trace's file", {"--trace-file", file("out"), "--callgrind-out", file("out")},
         "korvo-run: --trace-file and --callgrind-out name the same file, " + file("out") + ": give them two\n"},
        {"no file", {"--callgrind-out="},
         "korvo-run: option --callgrind-out needs a value (korvo-run --help lists the options)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--console", "0xf00000", copy});
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readBytes(copy), readBytes(program("calls.elf")));
}

} // namespace
} // namespace korvo::test
