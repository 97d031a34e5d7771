// korvo-run on bad command lines and bad files: one clear line on standard
// error, exit status 2, nothing run. The ELF files are made here, byte by
// byte, with exactly the fault each case needs.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tools/run/program.h"

namespace korvo::test {
namespace {

// A big-endian ELF32 file of the m68k with program headers only: each
// segment's bytes follow the headers.
struct ElfSegment {
    // Written as both the virtual and the physical address of the program header, so a test can't
    // make the two differ.
    uint32_t paddr;
    std::vector<uint8_t> bytes;
    // A value above the byte count claims memory the file has no bytes for, as a bss does.
    uint32_t memorySize; // 0: the bytes' size
};

// The defaults describe a file the program accepts once it has a segment at the entry point. A bad
// case changes one thing and leaves the rest valid, so that the refusal can only come from that
// change.
struct ElfShape {
    uint8_t elfClass = 1;  // ELFCLASS32
    uint8_t data = 2;      // ELFDATA2MSB
    uint16_t type = 2;     // ET_EXEC
    uint16_t machine = 4;  // EM_68K
    // Matches the address where good() places its code; a case that moves the segment leaves the
    // entry behind.
    uint32_t entry = 0x1000;
    std::vector<ElfSegment> segments;
};

// Stores the low 16 bits of v, high byte first: 0x1234 becomes 12 34. It overwrites bytes that
// already exist and checks no bounds, so the vector must reach at least at + 2.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
// The high half goes first, as big-endian order needs: 0x00200000 is stored as 0020, then 0000.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

// Lays out the ELF header, then the program headers, then the segments' bytes in order. One
// segment of 4 bytes gives 52 + 32 + 4 = 88 bytes. Nothing in the shape is checked, since most
// callers want a faulty file.
std::vector<uint8_t> makeElf(const ElfShape& shape) {
    constexpr size_t kHeader = 52, kPhdr = 32;
    // Room for all the headers is taken at once, so that from here on the vector's size is the
    // file offset of the next segment's bytes. Fields not set below stay zero, among them the
    // offset and count of the section headers.
    std::vector<uint8_t> b(kHeader + kPhdr * shape.segments.size(), 0);
    b[0] = 0x7F;
    b[1] = 'E';
    b[2] = 'L';
    b[3] = 'F';
    b[4] = shape.elfClass;
    b[5] = shape.data;
    b[6] = 1; // EV_CURRENT
    // From here on the numbers are the byte offsets of the ELF32 header: type at 16, machine at
    // 18, version at 20, entry at 24.
    put16(b, 16, shape.type);
    put16(b, 18, shape.machine);
    put32(b, 20, 1);
    put32(b, 24, shape.entry);
    // A file without program headers gives 0 as their offset, which is how ELF says there is no
    // such table.
    put32(b, 28, shape.segments.empty() ? 0 : kHeader);         // e_phoff
    put16(b, 40, kHeader);                                      // e_ehsize
    put16(b, 42, kPhdr);                                        // e_phentsize
    put16(b, 44, static_cast<uint32_t>(shape.segments.size())); // e_phnum
    put16(b, 46, 40);                                           // e_shentsize
    for (size_t i = 0; i < shape.segments.size(); ++i) {
        const ElfSegment& s = shape.segments[i];
        const size_t ph = kHeader + kPhdr * i;
        put32(b, ph, 1); // PT_LOAD
        // The segment's file offset, which must be read before its bytes are appended below. With
        // two segments of 4 bytes the headers end at 52 + 64 = 116, so the offsets are 116 and
        // 120.
        put32(b, ph + 4, static_cast<uint32_t>(b.size()));
        put32(b, ph + 8, s.paddr);
        put32(b, ph + 12, s.paddr);
        put32(b, ph + 16, static_cast<uint32_t>(s.bytes.size()));
        // The size in memory; the size in the file, just above, is always the true count of bytes.
        put32(b, ph + 20, s.memorySize ? s.memorySize : static_cast<uint32_t>(s.bytes.size()));
        // Flags 7 are read, write and execute together; the next field is the alignment, 2.
        put32(b, ph + 24, 7);
        put32(b, ph + 28, 2);
        b.insert(b.end(), s.bytes.begin(), s.bytes.end());
    }
    return b;
}

// STOP #$2700 at $1000.
const std::vector<uint8_t> kStopCode{0x4E, 0x72, 0x27, 0x00};

// Returns a fresh shape on each call, so a test may change its copy without touching another case.
ElfShape good() {
    ElfShape s;
    s.segments.push_back({0x1000, kStopCode, 0});
    return s;
}

class KorvoRunInput : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this object lives for one test and its
    // files are not shared through it.
    ScratchDirectory scratch;

    // Only forms the path: the "missing file" case relies on nothing being created here.
    std::string file(const std::string& name) const { return scratch.file(name); }

    // Writes the file and returns its path, ready to be passed as an argument.
    std::string elf(const std::string& name, const ElfShape& shape) {
        writeBytes(file(name), makeElf(shape));
        return file(name);
    }

    // Runs korvo-run; returns its exit status and standard error (it
    // prints nothing on standard output).
    std::pair<int, std::string> run(const std::vector<std::string>& args) {
        const CommandResult r = runCommand(KORVO_RUN_BINARY, args, CommandSettings().atMost(60));
        // A non-fatal check, so the caller still gets the status and the error text to report. A
        // fatal ASSERT would not compile in a function that returns a value.
        EXPECT_EQ(r.out, "");
        return {r.status, r.err};
    }
};

// The control for the bad cases: it shows that makeElf's unchanged shape is accepted and run, so a
// refusal elsewhere is due to the fault put in and not to the way the file is made.
TEST_F(KorvoRunInput, AGoodFileMadeHereRuns) {
    const auto [status, err] = run({elf("good", good())});
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("the program stopped: STOP #$2700 at $001000"), std::string::npos) << err;
    EXPECT_NE(err.find("1 instruction, 4 cycles"), std::string::npos) << err;
}

// A trace written over the program would destroy it: refused, the file
// left as it was.
TEST_F(KorvoRunInput, TheTraceFileIsNeverTheProgram) {
    const std::string program = elf("good", good());
    const std::string before = readText(program);
    // The same path is given twice, first as the option's value and then as the program.
    const auto [status, err] = run({"--trace-file", program, program});
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("korvo-run: the trace would overwrite the program " + program), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Compares with the content read before the run; the status alone would not show that the file
    // had been emptied before the refusal.
    EXPECT_EQ(readText(program), before);
}

struct BadCase {
    const char* name;
    std::vector<std::string> args; // "@name" stands for a file of the test's
    // Looked for anywhere in the error text, so a row can start at the file's own name and leave
    // out the directory in front of it.
    const char* saying;
};

TEST_F(KorvoRunInput, BadInputGetsOneLineAndStatusTwo) {
    ElfShape s64 = good();
    // Only the class byte changes; the layout stays that of a 32-bit file. The next cases work the
    // same way: data 1 is little-endian, machine 2 is SPARC, type 1 is relocatable and type 3 is a
    // shared object.
    s64.elfClass = 2;
    ElfShape little = good();
    little.data = 1;
    ElfShape sparc = good();
    sparc.machine = 2;
    ElfShape relocatable = good();
    relocatable.type = 1;
    ElfShape shared = good();
    shared.type = 3;
    ElfShape outside = good();
    outside.segments[0].paddr = 0x200000;
    ElfShape bssOutside = good();
    // Four bytes in the file but 0x200000 in memory: from $001000 the last byte is $200fff, as the
    // expected message says.
    bssOutside.segments[0].memorySize = 0x200000;
    ElfShape overlap = good();
    // The first segment covers $1000-$1003 and this one $1002-$1005, so they share two bytes.
    overlap.segments.push_back({0x1002, kStopCode, 0});
    ElfShape oddEntry = good();
    oddEntry.entry = 0x1001;
    ElfShape entryOutside = good();
    entryOutside.entry = 0x300000;
    ElfShape noSegments = good();
    noSegments.segments.clear();
    ElfShape vectorsBadStack = good();
    // The 68000 takes its first stack pointer from address 0 and its first program counter from
    // address 4. The second long here is $00001000, the good entry point, so only the stack is at
    // fault.
    vectorsBadStack.segments.push_back({0, {0x00, 0x30, 0x00, 0x00, 0, 0, 0x10, 0}, 0}); // SSP $300000
    ElfShape beyond16M = good();
    // The 68000 has 24 address bits: four bytes from $fffffe would end two bytes past $ffffff.
    beyond16M.segments[0].paddr = 0xFFFFFE;
    std::vector<uint8_t> truncated = makeElf(good());
    // The file shrinks from 88 to 86 bytes while its program header still claims bytes 84 to 87.
    truncated.resize(truncated.size() - 2); // the segment's bytes cut short
    writeBytes(file("truncated"), truncated);
    std::vector<uint8_t> header = makeElf(good());
    // The magic number survives, so the file is still recognized as ELF and must be reported as
    // truncated, unlike "text".
    header.resize(30); // inside the ELF header
    writeBytes(file("header"), header);
    writeBytes(file("text"), {'h', 'e', 'l', 'l', 'o', '\n'});
    writeBytes(file("empty"), {});
    // Bare machine code with no header, for the cases that use --load and --entry.
    writeBytes(file("raw"), kStopCode);

    // Each row is a run of its own. A bare "@" becomes file("") and is expected to name a
    // directory. In the newline row the argument holds a real line break, while the expected text
    // has a backslash and an n: the message must escape it to stay on one line.
    const BadCase cases[] = {
        {"no program", {}, "korvo-run: no program given"},
        {"unknown option", {"--frobnicate", "@good"}, "korvo-run: unknown option --frobnicate"},
        {"missing value", {"@good", "--ram"}, "korvo-run: option --ram needs a value"},
        {"value to a flag", {"--trace=yes", "@good"}, "korvo-run: option --trace takes no value"},
        {"bad size", {"--ram", "lots", "@good"}, "korvo-run: --ram takes a size such as 512K or 1M, not 'lots'"},
        {"small RAM", {"--ram", "8K", "@good"}, "korvo-run: --ram takes a whole number of kilobytes from 16K to 15M"},
        {"ST RAM", {"--machine", "st", "--ram", "4M", "@good"}, "korvo-run: --machine st takes --ram 512K, 1M or 2M"},
        {"machine", {"--machine", "amiga", "@good"}, "korvo-run: --machine takes flat or st, not 'amiga'"},
        {"address", {"--console", "0x1000000", "@good"}, "korvo-run: --console takes an address from 0 to $ffffff"},
        {"odd console", {"--console", "0xf00001", "@good"}, "korvo-run: --console takes an even address"},
        {"console on RAM", {"--console", "0x1000", "@good"}, "good: the console port at $001000 lies on RAM"},
        {"console on I/O", {"--machine", "st", "--console", "0xff8800", "@good"},
         "good: the console port at $ff8800 lies on the I/O area"},
        {"limit", {"--max-cycles", "0", "@good"}, "korvo-run: --max-cycles takes a whole number above 0, not '0'"},
        {"raw without entry", {"--load", "0x1000", "@raw"}, "korvo-run: a raw binary (--load) needs --entry"},
        {"entry without raw", {"--entry", "0x1000", "@good"}, "korvo-run: --entry goes with --load"},
        {"odd raw entry", {"--load", "0x1000", "--entry", "0x1001", "@raw"},
         "korvo-run: --entry takes an even address (the 68000 fetches its instructions there), not '0x1001'"},
        {"two programs", {"@good", "@good"}, "korvo-run: one program at a time"},
        {"empty name", {""}, "korvo-run: an empty program name"},
        {"a newline in an option", {"--ram", "1\n2", "@good"}, "korvo-run: --ram takes a size such as 512K or 1M, not '1\\n2'"},
        {"missing file", {"@nothing"}, "nothing: cannot open it: No such file or directory"},
        {"directory", {"@"}, ": a directory, not a program"},
        {"empty file", {"@empty"}, "empty: an empty file"},
        {"not ELF", {"@text"}, "text: not an ELF file (a raw binary needs --load and --entry)"},
        {"truncated header", {"@header"}, "header: a malformed or truncated ELF file"},
        {"truncated segment", {"@truncated"}, "truncated: segment 0 ends beyond the end of the file"},
        {"64-bit", {"@s64"}, "s64: a 64-bit ELF file, not a 32-bit m68k one"},
        {"little-endian", {"@little"}, "little: a little-endian ELF file"},
        {"wrong machine", {"@sparc"}, "sparc: an ELF file for SPARC, not for the m68k"},
        {"object file", {"@relocatable"}, "relocatable: a relocatable object file: link it into an executable first"},
        {"shared object", {"@shared"}, "shared: a shared object or position-independent executable"},
        {"segment outside RAM", {"@outside"}, "outside: the program's bytes at $200000-$200003 lie outside RAM"},
        {"bss outside RAM", {"@bssOutside"}, "bssOutside: the program's bytes at $001000-$200fff lie outside RAM"},
        {"smaller RAM", {"--ram", "16K", "@entryOutside"}, "entryOutside: the entry point $300000 lies outside RAM"},
        {"overlap", {"@overlap"}, "overlap: two loadable segments overlap: $001000-$001003 and $001002-$001005"},
        {"odd entry", {"@oddEntry"}, "oddEntry: its entry point $001001 is odd"},
        {"no segments", {"@noSegments"}, "noSegments: no loadable segment"},
        {"stack", {"@vectorsBadStack"}, "vectorsBadStack: its initial stack pointer $00300000 (vector 0)"},
        {"address space", {"@beyond16M"}, "beyond16M: segment 0 ($fffffe, 4 bytes) lies outside the 68000's 16 MB"},
        {"raw beyond RAM", {"--load", "0xfffff0", "--entry", "0xfffff0", "@raw"},
         "raw: the program's bytes at $fffff0-$fffff3 lie outside RAM"},
        {"unknown symbol", {"--cycles-between", "main", "_start", "@good"},
         "korvo-run: --cycles-between: 'main' is neither a symbol of the program nor an address"},
        {"trace file", {"--trace-file", "/nonexistent/dir/trace", "@good"},
         "korvo-run: cannot write the trace to /nonexistent/dir/trace: No such file or directory"},
    };
    // The names must match those after "@" in the rows above. A null shape means good(); the files
    // that are not whole ELF files were already written.
    const std::pair<const char*, const ElfShape*> files[] = {
        {"good", nullptr}, {"s64", &s64}, {"little", &little}, {"sparc", &sparc}, {"relocatable", &relocatable},
        {"shared", &shared}, {"outside", &outside}, {"bssOutside", &bssOutside}, {"overlap", &overlap},
        {"oddEntry", &oddEntry}, {"entryOutside", &entryOutside}, {"noSegments", &noSegments},
        {"vectorsBadStack", &vectorsBadStack}, {"beyond16M", &beyond16M},
    };
    // All files must exist before the first run, or a row would fail with "No such file" instead
    // of its own message.
    for (const auto& [name, shape] : files)
        elf(name, shape ? *shape : good());
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns "@name" into a path and leaves other arguments alone. The empty argument of the
        // "empty name" row is fine here: a[0] of an empty std::string is the null character, so it
        // is passed on unchanged.
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a[0] == '@' ? file(a.substr(1)) : a);
        const auto [status, err] = run(args);
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find(c.saying), std::string::npos) << err;
        // One line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(KorvoRunInput, HelpAndVersion) {
    // Calls runCommand directly, because run() demands an empty standard output and these two
    // options print there.
    const CommandResult version = runCommand(KORVO_RUN_BINARY, {"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(version.out.rfind("korvo-run ", 0), 0u);
    const CommandResult usage = runCommand(KORVO_RUN_BINARY, {"--help"});
    EXPECT_EQ(usage.status, 0);
    const std::string& help = usage.out;
    for (const char* option : {"--load", "--entry", "--ram", "--machine", "--console", "--max-cycles",
                               "--max-instructions", "--trace", "--trace-file", "--trace-bus", "--profile",
                               "--cycles-between", "--quiet", "Exit status"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// The loader itself, on a file with symbols: names for addresses and
// addresses for names.
TEST(ElfSymbols, NamesAndPlacesOfAProgram) {
#ifndef KORVO_RUN_PROGRAMS
    GTEST_SKIP() << "m68k-linux-gnu-gcc was not found: no 68000 programs were built";
#else
    const std::string text = readText(std::string(KORVO_RUN_PROGRAMS) + "/cycles.elf");
    // readElf takes unsigned bytes, so the text is copied into a byte vector that must outlive the
    // call.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    run::Program p;
    // readElf returns an empty string on success and the error message otherwise. The check is
    // fatal because everything below uses p.
    ASSERT_EQ(run::readElf(bytes.data(), bytes.size(), p), "");
    EXPECT_EQ(p.entry, 0x1000u);
    uint32_t nops = 0, end = 0, plus = 0;
    ASSERT_TRUE(p.symbols.lookup("nops", nops));
    ASSERT_TRUE(p.symbols.lookup("nops_end", end));
    ASSERT_TRUE(p.symbols.lookup("nops+0x4", plus));
    // Both labels come from the program's source, so this fixes the distance between them at 20
    // bytes; changing cycles.elf means changing the numbers here.
    EXPECT_EQ(end, nops + 20);
    EXPECT_EQ(plus, nops + 4);
    // A plus sign with no offset after it is refused, not read as an offset of zero.
    EXPECT_FALSE(p.symbols.lookup("nops+", plus));
    EXPECT_FALSE(p.symbols.lookup("no_such_name", plus));
    // A label inside a function names no code of its own.
    const run::Symbol* s = p.symbols.covering(end);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "nops");
    // codeAt gives an index into code(), or a negative number when no function holds the address,
    // so it is checked before it is used as an index.
    const int c = p.symbols.codeAt(nops + 2);
    ASSERT_GE(c, 0);
    // The end is exclusive and lies 2 bytes past nops_end, which is why the address of that label
    // still belongs to nops.
    EXPECT_EQ(p.symbols.code()[static_cast<size_t>(c)].end, nops + 22);
    uint32_t start = 0;
    ASSERT_TRUE(p.symbols.lookup("_start", start));
    EXPECT_EQ(start, 0x1000u);
#endif
}

// A program cut short after its segments, where its section headers and
// symbols were, is a truncated file like any other: refused, not run
// without its symbols (a profile of it would name no function).
TEST(ElfSymbols, AFileCutBeforeItsSectionsIsTruncated) {
#ifndef KORVO_RUN_PROGRAMS
    GTEST_SKIP() << "m68k-linux-gnu-gcc was not found: no 68000 programs were built";
#else
    const std::string text = readText(std::string(KORVO_RUN_PROGRAMS) + "/cycles.elf");
    const std::vector<uint8_t> whole(text.begin(), text.end());
    run::Program p;
    ASSERT_EQ(run::readElf(whole.data(), whole.size(), p), "");
    // Cut inside the section header table (it comes last), then inside the
    // symbol table.
    const std::vector<uint8_t> headersCut(whole.begin(), whole.end() - 20);
    // The last 20 bytes are half of a 40-byte section header, so the table's final entry is
    // incomplete.
    EXPECT_NE(run::readElf(headersCut.data(), headersCut.size(), p).find("truncated"), std::string::npos);
    // Stays 0 if no symbol table is found; the fatal check after the search then stops the test
    // before the subtraction of 8 could wrap.
    size_t symtabEnd = 0;
    {
        // e_shoff, e_shentsize and e_shnum of the big-endian header.
        auto at32 = [&](size_t i) { return uint32_t(whole[i]) << 24 | uint32_t(whole[i + 1]) << 16 | uint32_t(whole[i + 2]) << 8 | whole[i + 3]; };
        auto at16 = [&](size_t i) { return uint32_t(whole[i]) << 8 | whole[i + 1]; };
        // The header gives the table's offset at byte 32, the size of an entry at 46 and their
        // number at 48.
        const uint32_t shoff = at32(32), shentsize = at16(46), shnum = at16(48);
        // Within a section header the type is at 4, the file offset at 16 and the size at 20;
        // offset plus size is the first byte after the symbol table.
        for (uint32_t i = 0; i < shnum; ++i)
            if (at32(shoff + i * shentsize + 4) == 2) // SHT_SYMTAB
                symtabEnd = at32(shoff + i * shentsize + 16) + at32(shoff + i * shentsize + 20);
    }
    ASSERT_GT(symtabEnd, 0u);
    // Drops the last 8 bytes of the symbol table, half of a 16-byte entry, and everything after
    // it, the section headers included.
    std::vector<uint8_t> symbolsCut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(symtabEnd - 8));
    EXPECT_NE(run::readElf(symbolsCut.data(), symbolsCut.size(), p).find("truncated"), std::string::npos);
#endif
}

// A function's size from a damaged file may run past its section or wrap
// round the address space: its extent still ends where its section does
// (or at the top of the address space) and never before it begins.
TEST(ElfSymbols, AFunctionEndsInsideItsSectionWhateverItsSizeSays) {
    // The table is filled by hand, without a file: symbols are added first, as name, address, size
    // and kind, and finish() then takes the sections' ranges.
    run::SymbolTable t;
    t.add({"first", 0x1000, 0x10, run::SymbolKind::Function});
    // 0x10A6 + 0xFFFFFA10 wraps in 32 bits to 0xAB6, below the function's own start.
    t.add({"wraps", 0x10A6, 0xFFFFFA10, run::SymbolKind::Function});
    // Would end at 0x2100, well past the section's end at 0x1200.
    t.add({"runs_on", 0x1100, 0x1000, run::SymbolKind::Function});
    // Lies in no section, and its size would carry it past the top of the address space, so its
    // end is held at 0xFFFFFFFF.
    t.add({"outside", 0xFFFFFF00, 0x200, run::SymbolKind::Function});
    t.finish({{0x1000, 0x1200}});
    struct Extent {
        uint32_t begin, end;
    };
    // "wraps" ends at 0x1100, where the next function begins, and not at the section's end;
    // "runs_on" has no function after it in the section and gets 0x1200.
    const Extent expected[] = {{0x1000, 0x1010}, {0x10A6, 0x1100}, {0x1100, 0x1200}, {0xFFFFFF00, 0xFFFFFFFF}};
    // Fatal, because the loop indexes code() by the length of the expected list.
    ASSERT_EQ(t.code().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(t[t.code()[i].symbol].name);
        EXPECT_EQ(t.code()[i].begin, expected[i].begin);
        EXPECT_EQ(t.code()[i].end, expected[i].end);
    }
    EXPECT_EQ(t.codeAt(0x10A8), 1);
    // The end of a range is exclusive: 0x1200 is the first address after the section, so no
    // function holds it.
    EXPECT_EQ(t.codeAt(0x1200), -1);
}

// Nothing in an ELF file keeps a '+' out of a name: such a name is found
// whole, and with an offset after the last '+'.
TEST(ElfSymbols, ANameMayHoldAPlus) {
    run::SymbolTable t;
    // Both "a+b" and "a" exist, so splitting at the wrong plus sign would find the wrong symbol or
    // none.
    t.add({"a+b", 0x2000, 0, run::SymbolKind::Data});
    t.add({"a", 0x3000, 0, run::SymbolKind::Data});
    t.finish({});
    // "a+b+4" splits at its last plus sign into "a+b" and 4, giving 0x2004. The refused texts lack
    // an offset, lack a name, or give only the tail of a name.
    const struct {
        const char* text;
        bool found;
        uint32_t address;
    } cases[] = {{"a+b", true, 0x2000}, {"a+b+4", true, 0x2004}, {"a+0x10", true, 0x3010},
                 {"a+", false, 0},      {"+4", false, 0},        {"b", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t address = 0;
        EXPECT_EQ(t.lookup(c.text, address), c.found);
        // The address column means nothing in the rows that must not be found, so it is compared
        // only for the others.
        if (c.found) {
            EXPECT_EQ(address, c.address);
        }
    }
}

} // namespace
} // namespace korvo::test
