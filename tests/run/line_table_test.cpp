// The source lines korvo-run reads from an ELF file's DWARF line programs:
// on the programs the cross compiler builds, held against readelf's
// decoding of the same programs (binutils); and on line programs made here,
// each with the one fault a case needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tools/run/line_table.h"
#include "tools/run/program.h"

namespace korvo::test {
namespace {

using run::LineRange;
using run::LineSections;
using run::LineTable;

#ifdef KORVO_RUN_PROGRAMS
const std::string kPrograms = KORVO_RUN_PROGRAMS;
#else
const std::string kPrograms;
#endif

std::string basename(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// readelf's rows: for each address, the file's name and the line of the
// last row there (rows of no length come before it), and where sequences
// end ("-").
struct ReadelfRows {
    std::map<uint32_t, std::pair<std::string, uint32_t>> lines;
    std::vector<uint32_t> ends;
};

ReadelfRows readelfRows(const std::string& elf) {
    const CommandResult r = runCommand("m68k-linux-gnu-readelf", {"--wide", "--debug-dump=decodedline", elf});
    EXPECT_EQ(r.status, 0) << r.err;
    static const std::regex row(R"(^(\S+) +([0-9]+|-) +0x([0-9a-f]+)(?: +[0-9]+)?(?: +x)? *$)");
    ReadelfRows rows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        const uint32_t address = static_cast<uint32_t>(std::stoul(m[3], nullptr, 16));
        if (m[2] == "-")
            rows.ends.push_back(address);
        else
            rows.lines[address] = {basename(m[1]), static_cast<uint32_t>(std::stoul(m[2]))};
    }
    return rows;
}

TEST(LineTable, ReadsWhatReadelfReadsInEveryProgram) {
    if (kPrograms.empty())
        GTEST_SKIP() << "m68k-linux-gnu-gcc was not found: no 68000 programs were built";
    size_t programs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kPrograms)) {
        if (entry.path().extension() != ".elf")
            continue;
        const std::string elf = entry.path().string();
        SCOPED_TRACE(elf);
        ++programs;
        const std::vector<uint8_t> bytes = readBytes(elf);
        run::Program p;
        ASSERT_EQ(run::readElf(bytes.data(), bytes.size(), p), "");
        EXPECT_EQ(p.lineProblem, "");
        LineTable table;
        EXPECT_EQ(table.read(p.lineSections), "");
        const ReadelfRows rows = readelfRows(elf);
        ASSERT_GT(rows.lines.size(), 100u);
        for (const auto& [address, place] : rows.lines) {
            const LineRange* range = table.find(address);
            ASSERT_NE(range, nullptr) << std::hex << address;
            EXPECT_EQ(basename(table.files()[range->file]), place.first) << std::hex << address;
            EXPECT_EQ(range->line, place.second) << std::hex << address;
        }
        // Every range begins at a row, and a sequence's end is no row's.
        for (const LineRange& range : table.ranges())
            EXPECT_EQ(rows.lines.count(range.begin), 1u) << std::hex << range.begin;
        for (uint32_t end : rows.ends) {
            const LineRange* range = table.find(end);
            EXPECT_TRUE(!range || range->begin == end) << std::hex << end;
        }
    }
    EXPECT_GE(programs, 12u); // at -O2, -O0 and -Os, DWARF 4, compressed
}

// ---- line programs made here ---------------------------------------------

// Bytes of a section, big-endian as the 68000's.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint64_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint64_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint64_t v) { return u16(v >> 16).u16(v); }
    Bytes& uleb(uint64_t v) {
        do {
            u8((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
            v >>= 7;
        } while (v);
        return *this;
    }
    Bytes& sleb(int64_t v) {
        for (bool more = true; more;) {
            const uint8_t low = v & 0x7F;
            v >>= 7;
            more = !((v == 0 && !(low & 0x40)) || (v == -1 && (low & 0x40)));
            u8(low | (more ? 0x80 : 0));
        }
        return *this;
    }
    Bytes& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return u8(0);
    }
    Bytes& add(const Bytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// The opcodes the cases use.
Bytes setAddress(uint32_t a) { return Bytes().u8(0).uleb(5).u8(2).u32(a); }
Bytes endSequence() { return Bytes().u8(0).uleb(1).u8(1); }
Bytes advanceLine(uint8_t by) { return Bytes().u8(3).uleb(by); } // by < 64: one byte, a positive SLEB
Bytes copy() { return Bytes().u8(1); }
Bytes advancePc(uint64_t by) { return Bytes().u8(2).uleb(by); }
// Special opcode: address += 2 * operations (minimum length 2), line += 1,
// with line base -5 and line range 14 and opcode base 13.
Bytes special(unsigned operations) { return Bytes().u8(13 + 14 * operations + 6); }

// The fields every version's header has after its length: minimum
// instruction length 2, (version 4 and up: one operation per instruction),
// is_stmt, line base -5, line range `range`, opcode base 13 and the
// argument counts of the twelve standard opcodes.
Bytes headerFields(unsigned version, unsigned range = 14) {
    Bytes h;
    h.u8(2);
    if (version >= 4)
        h.u8(1);
    h.u8(1).u8(0xFB).u8(range).u8(13);
    for (uint8_t n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1})
        h.u8(n);
    return h;
}

// A unit of version 2 to 4: file "a.c" in directory "src".
Bytes unit(unsigned version, const Bytes& program, unsigned range = 14) {
    Bytes header = headerFields(version, range);
    header.text("src").u8(0).text("a.c").uleb(1).uleb(0).uleb(0).u8(0);
    Bytes body;
    body.u16(version).u32(header.b.size()).add(header).add(program);
    return Bytes().u32(body.b.size()).add(body);
}

// A unit of version 5 whose names lie in .debug_line_str: directory 0
// "/work" (at offset 0), directory 1 "src" (6), file 0 "a.c" (10) in
// directory 1, with an MD5 sum; `form` is the path's form.
Bytes unit5(const Bytes& program, uint8_t form = 0x1f) {
    Bytes header = headerFields(5);
    header.u8(1).uleb(1).uleb(0x1f);   // directories: path as line_strp
    header.uleb(2).u32(0).u32(6);      // two of them
    header.u8(3).uleb(1).uleb(form).uleb(2).uleb(0x0b).uleb(5).uleb(0x1e); // path, index (data1), MD5 (data16)
    header.uleb(1).u32(10).u8(1);
    for (int i = 0; i < 16; ++i)
        header.u8(0xAA);
    Bytes body;
    body.u16(5).u8(4).u8(0).u32(header.b.size()).add(header).add(program);
    return Bytes().u32(body.b.size()).add(body);
}

const std::vector<uint8_t> kLineStrings = Bytes().text("/work").text("src").text("a.c").b;

// Line 10 at $1000 (4 bytes), line 11 at $1004 (2 bytes).
Bytes goodProgram(uint8_t file = 1) {
    return Bytes().u8(4).uleb(file).add(setAddress(0x1000)).add(advanceLine(9)).add(copy()).add(special(2))
        .add(advancePc(1)).add(endSequence());
}

struct MadeCase {
    const char* name;
    Bytes line;
    std::vector<uint8_t> lineStr;
    std::string problem; // "" or how it begins
    std::vector<LineRange> ranges;
    std::string file; // of the ranges
};

TEST(LineTable, ReadsUnitsMadeHereAndSaysWhatIsWrongWithOthers) {
    const std::vector<LineRange> good = {{0x1000, 0x1004, 0, 10}, {0x1004, 0x1006, 0, 11}};
    const MadeCase cases[] = {
        {"version 2", unit(2, goodProgram()), {}, "", good, "src/a.c"},
        {"version 3", unit(3, goodProgram()), {}, "", good, "src/a.c"},
        {"version 4", unit(4, goodProgram()), {}, "", good, "src/a.c"},
        {"version 5, names in .debug_line_str", unit5(goodProgram(0)), kLineStrings, "", good, "/work/src/a.c"},
        {"version 6 first: left out, the next read", [] {
             Bytes bad = unit(4, goodProgram());
             bad.b[5] = 6;
             return bad.add(unit(4, goodProgram()));
         }(), {}, "the unit at offset $0: version 6, where 2 to 5 are known", good, "src/a.c"},
        {"a length past the section", Bytes().u32(1000).u16(4), {},
         "the unit at offset $0: it runs past the end of the section", {}, ""},
        {"a reserved length", Bytes().u32(0xFFFFFFF0).u32(0), {}, "the unit at offset $0: a unit length of reserved",
         {}, ""},
        {"a line program cut inside an extended opcode", unit(4, Bytes().add(setAddress(0x1000)).u8(0).uleb(9).u8(2)),
         {}, "the unit at offset $0: an extended opcode runs past the unit", {}, ""},
        {"a line range of 0", unit(4, goodProgram(), 0), {},
         "the unit at offset $0: special opcodes with a line range of 0", {}, ""},
        {"a file number past the table", unit(4, goodProgram(7)), {}, "", {}, ""},
        {"an entry field of a form a line table does not use", unit5(goodProgram(0), 0x21), kLineStrings,
         "the unit at offset $0: an entry field of form $21", {}, ""},
        {"names past .debug_line_str", unit5(goodProgram(0)), {}, "", good, "?"},
        // Found by the fuzzer: the line register's sum overflowed.
        {"a line advanced past every number",
         unit(4, Bytes().add(setAddress(0x1000)).u8(3).sleb(INT64_MAX).add(copy()).add(special(2))
                     .add(advancePc(1)).add(endSequence())),
         {}, "", {{0x1000, 0x1004, 0, 0}, {0x1004, 0x1006, 0, 0}}, "src/a.c"},
        {"a sequence without its end", unit(4, Bytes().add(setAddress(0x1000)).add(copy()).add(special(2))), {}, "",
         {{0x1000, 0x1004, 0, 1}}, "src/a.c"},
    };
    for (const MadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineSections sections;
        sections.line = c.line.b;
        sections.lineStr = c.lineStr;
        LineTable table;
        const std::string problem = table.read(sections);
        if (c.problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
        ASSERT_EQ(table.ranges().size(), c.ranges.size());
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            const LineRange& r = table.ranges()[i];
            EXPECT_EQ(r.begin, c.ranges[i].begin);
            EXPECT_EQ(r.end, c.ranges[i].end);
            EXPECT_EQ(r.line, c.ranges[i].line);
            EXPECT_EQ(table.files()[r.file], c.file);
        }
    }
}

} // namespace
} // namespace korvo::test
