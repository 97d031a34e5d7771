// The test-vector reader: a good file read field for field and written back
// out, and every kind of damage reported with what is wrong, never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/conformance/vector_file.h"

namespace kc = korvo::conformance;

namespace {

// A file described field by field; the *Delta fields put a size or count
// out of step with the bytes that follow it.
struct StateShape {
    uint32_t magic = kc::kStateMagic;
    // In the order the reader takes them: D0-D7, A0-A6, USP, SSP, SR and PC, so regs[17] is SR and
    // regs[18] is PC. The small values differ from one another so that a register read from the
    // wrong place shows up: D7 must come back as 8 and A6 as 15.
    uint32_t regs[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x8000, 0x9000, 0x2704, 0x1004};
    uint32_t prefetch[2] = {0x4E71, 0x1234};
    // The last address, 0xFFFFFE, is the highest even one of 24 bits, so the good file also covers
    // the upper edge of what the reader accepts.
    std::vector<kc::MemoryWord> memory = {{0x1000, 0x4E71}, {0x1002, 0x1234}, {0xFFFFFE, 0xBEEF}};
    // Moves only the count as written; the entries stay, so -1 leaves one entry of 6 bytes unread
    // in the block.
    int memoryCountDelta = 0;
    int sizeDelta = 0;
};

// The defaults make a valid test of 306 bytes: 8 for its own size and magic, 24 for the name
// block, 114 for each of the two states and 46 for the transactions. The sizes quoted in the
// corrupt-case messages follow from these, so a changed default changes those messages too.
struct TestShape {
    uint32_t magic = kc::kTestMagic;
    int sizeDelta = 0;
    std::string name = "000 NOP 4e71";
    uint32_t nameMagic = kc::kNameMagic;
    int nameLengthDelta = 0;
    int nameSizeDelta = 0;
    StateShape initial;
    StateShape final;
    uint32_t transactionsMagic = kc::kTransactionsMagic;
    uint32_t cycles = 4;
    // One entry of each length: the idle one takes 5 bytes, the read 25. With the block's 16 bytes
    // of size, magic, cycles and count that makes 46.
    std::vector<kc::Transaction> transactions = {{kc::kIdle, 2, 0, 0, 0, 0, 0},
                                                 {kc::kRead, 4, 6, 0x1004, 0x4E71, 1, 1}};
    int transactionCountDelta = 0;
    int transactionsSizeDelta = 0;
};

// The default is a good file, so each test changes just the field it is about. Two tests rather
// than one let a case show that the error names the right index.
struct FileShape {
    uint32_t magic = kc::kFileMagic;
    int countDelta = 0;
    std::vector<TestShape> tests = {TestShape{}, TestShape{}};
    // Must not exceed the bytes built: build() subtracts it from an unsigned size. With no tests
    // there are 8 bytes, so 8 empties the file and 2 ends it within the count.
    size_t cut = 0; // bytes taken off the end
    std::vector<uint8_t> trailing;
};

// Puts the format together byte by byte, low byte first, whatever the byte order of the host, and
// without sharing code with the reader it checks.
struct Writer {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Leaves room for a block's size, not known until the block is complete, and returns where it
    // goes for patch().
    size_t mark() {
        const size_t at = b.size();
        u32(0);
        return at;
    }
    // Call it right after the block's last byte, since the size runs from the mark to the current
    // end. It includes the 4 bytes of the size field itself: a 12-letter name gives 4 + 4 + 4 + 12
    // = 24. A delta that takes the sum below zero wraps to a size near 2^32.
    void patch(size_t at, int delta) {
        const uint32_t v = static_cast<uint32_t>(b.size() - at + delta);
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// The fixed part takes 96 bytes: size, magic, 19 registers, two prefetch words and the count, each
// written as 32 bits. Each memory entry adds 6, so the default three make 114.
void writeState(Writer& w, const StateShape& s) {
    const size_t at = w.mark();
    w.u32(s.magic);
    for (uint32_t r : s.regs)
        w.u32(r);
    w.u32(s.prefetch[0]);
    w.u32(s.prefetch[1]);
    w.u32(static_cast<uint32_t>(s.memory.size() + s.memoryCountDelta));
    for (const kc::MemoryWord& m : s.memory) {
        w.u32(m.address);
        w.u16(m.value);
    }
    w.patch(at, s.sizeDelta);
}

// Lays out the header of 8 bytes and then the tests, each a block that holds the name, initial
// state, final state and transactions blocks in that order. Inner blocks are patched as they close
// and the test last, so its size spans them all.
std::vector<uint8_t> build(const FileShape& f) {
    Writer w;
    w.u32(f.magic);
    w.u32(static_cast<uint32_t>(f.tests.size() + f.countDelta));
    for (const TestShape& t : f.tests) {
        const size_t test = w.mark();
        w.u32(t.magic);
        const size_t name = w.mark();
        w.u32(t.nameMagic);
        w.u32(static_cast<uint32_t>(t.name.size() + t.nameLengthDelta));
        for (char ch : t.name)
            w.u8(static_cast<uint8_t>(ch));
        w.patch(name, t.nameSizeDelta);
        writeState(w, t.initial);
        writeState(w, t.final);
        const size_t transactions = w.mark();
        w.u32(t.transactionsMagic);
        w.u32(t.cycles);
        w.u32(static_cast<uint32_t>(t.transactions.size() + t.transactionCountDelta));
        for (const kc::Transaction& x : t.transactions) {
            w.u8(x.kind);
            w.u32(x.cycles);
            // An idle entry ends after its kind and cycles; the five bus fields exist only for the
            // other kinds.
            if (x.kind != kc::kIdle) {
                w.u32(x.functionCode);
                w.u32(x.address);
                w.u32(x.data);
                w.u32(x.uds);
                w.u32(x.lds);
            }
        }
        w.patch(transactions, t.transactionsSizeDelta);
        w.patch(test, t.sizeDelta);
    }
    // The cut comes before the trailing bytes are added, so a shape with both loses bytes of the
    // tests, not of the trailing ones.
    w.b.resize(w.b.size() - f.cut);
    w.b.insert(w.b.end(), f.trailing.begin(), f.trailing.end());
    return w.b;
}

// The bytes go into the VectorFile first because the tests' offsets count from its start and
// firstTests() is given nothing else to copy from.
bool parse(const std::vector<uint8_t>& bytes, kc::VectorFile& out, std::string& error) {
    out.bytes = bytes;
    return kc::parseVectorFile(out.bytes.data(), out.bytes.size(), out, error);
}

TEST(VectorFile, GoodFileReadsFieldForField) {
    FileShape shape;
    shape.tests[1].name = "001 MOVE.b D0, (A1) 1280";
    // The final PC, made different from the initial one so that mixed-up states would be noticed.
    shape.tests[1].final.regs[18] = 0x1006;
    // A write to an odd address that ends in an address error; the other test has none, so
    // takesAddressError() is checked both ways.
    shape.tests[1].transactions.push_back({kc::kWriteAddressError, 4, 5, 0x2001, 0x12, 0, 1});
    kc::VectorFile file;
    std::string error;
    ASSERT_TRUE(parse(build(shape), file, error)) << error;
    ASSERT_EQ(file.tests.size(), 2u);

    const kc::VectorTest& t = file.tests[1];
    EXPECT_EQ(t.name, "001 MOVE.b D0, (A1) 1280");
    EXPECT_EQ(t.opcode(), 0x4E71);
    EXPECT_EQ(t.initial.d[7], 8u);
    EXPECT_EQ(t.initial.a[6], 15u);
    EXPECT_EQ(t.initial.usp, 0x8000u);
    EXPECT_EQ(t.initial.ssp, 0x9000u);
    EXPECT_EQ(t.initial.sr, 0x2704u);
    EXPECT_EQ(t.initial.pc, 0x1004u);
    EXPECT_EQ(t.final.pc, 0x1006u);
    EXPECT_EQ(t.initial.prefetch[1], 0x1234);
    ASSERT_EQ(t.final.memory.size(), 3u);
    EXPECT_EQ(t.final.memory[2].address, 0xFFFFFEu);
    EXPECT_EQ(t.final.memory[2].value, 0xBEEF);
    EXPECT_EQ(t.cycles, 4u);
    ASSERT_EQ(t.transactions.size(), 3u);
    EXPECT_EQ(t.transactions[1].address, 0x1004u);
    EXPECT_EQ(t.transactions[1].data, 0x4E71u);
    EXPECT_TRUE(t.takesAddressError());
    EXPECT_FALSE(file.tests[0].takesAddressError());
    // The last test ends exactly where the file does, which ties offset and size to the real
    // layout.
    EXPECT_EQ(t.offset + t.size, file.bytes.size());
}

TEST(VectorFile, FirstTestsRoundTrip) {
    FileShape shape;
    shape.tests.resize(3);
    shape.tests[2].name = "002 last";
    const std::vector<uint8_t> bytes = build(shape);
    kc::VectorFile file;
    std::string error;
    ASSERT_TRUE(parse(bytes, file, error)) << error;

    // All of them: the same bytes; fewer: a shorter file that reads back.
    EXPECT_EQ(kc::firstTests(file, 3), bytes);
    // Asking for more tests than the file holds gives them all.
    EXPECT_EQ(kc::firstTests(file, 50), bytes);
    kc::VectorFile two;
    ASSERT_TRUE(parse(kc::firstTests(file, 2), two, error)) << error;
    ASSERT_EQ(two.tests.size(), 2u);
    EXPECT_EQ(two.tests[1].name, file.tests[1].name);
    // The first 8 bytes are left out because the count there differs, 2 against 3. From there on
    // the shorter file must match the original up to the start of its third test.
    EXPECT_EQ(std::vector<uint8_t>(two.bytes.begin() + 8, two.bytes.end()),
              std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + file.tests[2].offset));
}

TEST(VectorFile, WrittenFileReadsBack) {
    FileShape shape;
    kc::VectorFile file;
    std::string error;
    ASSERT_TRUE(parse(build(shape), file, error)) << error;
    // The process id keeps test processes that run at the same time off each other's file.
    const std::string path = ::testing::TempDir() + "korvo_vector_file_" + std::to_string(getpid()) + ".json.bin";
    ASSERT_TRUE(kc::writeBytes(path, kc::firstTests(file, 1), error)) << error;
    kc::VectorFile back;
    ASSERT_TRUE(kc::readVectorFile(path, back, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(back.tests.size(), 1u);
    EXPECT_EQ(back.tests[0].name, "000 NOP 4e71");
}

// One way to spoil a good file: damage changes the default shape before it is built.
struct CorruptCase {
    const char* what;
    std::function<void(FileShape&)> damage;
    const char* message; // a part of the error message
};

// GoogleTest finds this by the argument's type and prints the case by its description; otherwise
// it would dump the struct's bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.what; }

class CorruptFile : public ::testing::TestWithParam<CorruptCase> {};

// The undamaged shape parses, so the refusal comes from the damage alone, and the message check
// makes sure it is refused for the expected reason.
TEST_P(CorruptFile, IsRejectedWithItsProblem) {
    FileShape shape;
    GetParam().damage(shape);
    kc::VectorFile file;
    std::string error;
    EXPECT_FALSE(parse(build(shape), file, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << "message: " << error;
    // Holds even when the damage is in test 1 and test 0 before it was good: a refused file leaves
    // no partial list.
    EXPECT_TRUE(file.tests.empty());
}

// The messages give a test by index alone until its name has been read, then by index and name.
// Some cases need two changes to reach their check: a last test grown by 4 bytes would run past
// the file, so 4 trailing bytes let it fit and the unused bytes are what gets reported.
const CorruptCase kCorruptCases[] = {
    {"empty", [](FileShape& f) { f.tests.clear(); f.cut = 8; }, "truncated file"},
    {"header cut", [](FileShape& f) { f.tests.clear(); f.cut = 2; }, "truncated test count"},
    {"file magic", [](FileShape& f) { f.magic = 0x1A3F5D72; }, "bad file magic 0x1A3F5D72"},
    {"count beyond the file", [](FileShape& f) { f.countDelta = 1000; }, "test count 1002 exceeds the file"},
    {"count above the tests", [](FileShape& f) { f.countDelta = 1; }, "test 2: truncated test"},
    {"count below the tests", [](FileShape& f) { f.countDelta = -1; }, "bytes after the last test"},
    {"trailing bytes", [](FileShape& f) { f.trailing = {0, 0, 0}; }, "3 bytes after the last test"},
    {"last test cut", [](FileShape& f) { f.cut = 1; }, "test 1: test block size"},
    {"test magic", [](FileShape& f) { f.tests[0].magic = 0; }, "test 0: bad test magic"},
    {"test size too large", [](FileShape& f) { f.tests[1].sizeDelta = 4; },
     "test 1: test block size 310 is more than the 306 bytes left in the file"},
    {"test size too small", [](FileShape& f) { f.tests[0].sizeDelta = -1; },
     "test 0 (000 NOP 4e71): transactions block size"},
    {"test size with slack", [](FileShape& f) { f.tests[1].sizeDelta = 4; f.trailing = {0, 0, 0, 0}; },
     "test block size leaves 4 bytes unused"},
    {"test size below its header", [](FileShape& f) { f.tests[0].sizeDelta = -1000; }, "test block size"},
    {"name magic", [](FileShape& f) { f.tests[1].nameMagic = 1; }, "test 1: bad name magic"},
    {"name longer than its block", [](FileShape& f) { f.tests[0].nameLengthDelta = 1; }, "truncated name"},
    {"name huge", [](FileShape& f) { f.tests[0].nameLengthDelta = 0x7FFFFFF0; }, "truncated name"},
    {"name block slack", [](FileShape& f) { f.tests[0].nameLengthDelta = -1; }, "name block size leaves 1"},
    {"name block too small", [](FileShape& f) { f.tests[0].nameSizeDelta = -20; },
     "name block size 4 is too small: the block takes at least 12 bytes"},
    {"name block too large", [](FileShape& f) { f.tests[0].nameSizeDelta = 400; },
     "name block size 424 is more than the"},
    {"state magic", [](FileShape& f) { f.tests[0].final.magic = 7; }, "bad final state magic"},
    {"state block too small", [](FileShape& f) { f.tests[0].initial.sizeDelta = -30; },
     "initial state block size 84 is too small: the block takes at least 96 bytes"},
    {"memory count beyond the block", [](FileShape& f) { f.tests[0].initial.memoryCountDelta = 100000; },
     "initial state memory count 100003 exceeds the block"},
    {"memory count short", [](FileShape& f) { f.tests[0].initial.memoryCountDelta = -1; },
     "initial state block size leaves 6 bytes unused"},
    {"odd memory address", [](FileShape& f) { f.tests[1].final.memory[0].address = 0x1001; },
     "final state memory address 0x00001001 is not an even 24-bit address"},
    {"memory address past 24 bits", [](FileShape& f) { f.tests[1].final.memory[0].address = 0x1000000; },
     "not an even 24-bit address"},
    {"prefetch wider than a word", [](FileShape& f) { f.tests[0].initial.prefetch[1] = 0x10000; },
     "initial state prefetch word wider than 16 bits"},
    {"SR wider than a word", [](FileShape& f) { f.tests[0].final.regs[17] = 0x12700; }, "SR wider than 16 bits"},
    {"transactions magic", [](FileShape& f) { f.tests[1].transactionsMagic = 0; }, "bad transactions magic"},
    {"cycle count beyond any instruction", [](FileShape& f) { f.tests[1].cycles = 0xFFFFFFF0; },
     "test 1 (000 NOP 4e71): cycle count 4294967280 is beyond any instruction"},
    {"transactions beyond any instruction", [](FileShape& f) { f.tests[0].transactions[1].cycles = 0x7FFFFFFF; },
     "test 0 (000 NOP 4e71): the transactions take 2147483649 cycles or more, beyond any instruction"},
    {"transaction kind", [](FileShape& f) { f.tests[0].transactions[1].kind = 6; }, "unknown transaction kind 6"},
    {"transaction count beyond the block", [](FileShape& f) { f.tests[0].transactionCountDelta = 50; },
     "transaction count 52 exceeds the block"},
    {"transaction count above the entries", [](FileShape& f) { f.tests[0].transactionCountDelta = 1; },
     "truncated transaction kind"},
    {"transactions block slack", [](FileShape& f) { f.tests[0].transactionsSizeDelta = -5; },
     "truncated transaction"},
};

INSTANTIATE_TEST_SUITE_P(Table, CorruptFile, ::testing::ValuesIn(kCorruptCases),
                         [](const ::testing::TestParamInfo<CorruptCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "header cut" becomes header_cut. Names must also be unique, so two
                             // descriptions may not differ in punctuation alone.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Every cut of a good file is refused: no prefix of it parses, and none
// reads past its end (the sanitizers would see it).
TEST(VectorFile, EveryTruncationIsRefused) {
    const std::vector<uint8_t> bytes = build(FileShape{});
    // Stops one short of the full size, the only length that parses. Zero is included, as an empty
    // file.
    for (size_t n = 0; n < bytes.size(); ++n) {
        kc::VectorFile file;
        std::string error;
        // The copy holds exactly n bytes, so the cut is the end of the buffer and not just a
        // smaller count over the whole file.
        EXPECT_FALSE(parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), file, error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

TEST(VectorFile, MissingFileIsNamed) {
    kc::VectorFile file;
    std::string error;
    EXPECT_FALSE(kc::readVectorFile("/nonexistent/NOP.json.bin", file, error));
    // Found at position 0, so the message starts with the path; what follows "cannot open" is left
    // open.
    EXPECT_EQ(error.rfind("/nonexistent/NOP.json.bin: cannot open", 0), 0u) << error;
}

// The committed sample: the first 50 tests of each file of the suite.
TEST(VectorFile, SampleFileReads) {
    kc::VectorFile file;
    std::string error;
    ASSERT_TRUE(kc::readVectorFile(KORVO_SOURCE_DIR "/tests/conformance-sample/MOVE.b.json.bin", file, error))
        << error;
    ASSERT_EQ(file.tests.size(), 50u);
    EXPECT_EQ(file.tests[0].name.rfind("000 MOVE.b", 0), 0u);
    // A top nibble of 1 is the 68000's byte-sized MOVE, so the opcode is checked against the
    // file's name.
    EXPECT_EQ(file.tests[0].opcode() & 0xF000, 0x1000);
}

} // namespace
