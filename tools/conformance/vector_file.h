// Files of single-instruction test vectors: reading with every size, magic
// and count checked, and writing the first tests of a file back out in the
// same format. Header-only so that the unit tests use the same reader.
//
// Layout (all integers little-endian):
//   file:  u32 magic 0x1A3F5D71, u32 count, count tests
//   test:  u32 size (whole test), u32 magic 0xABC12367, name, initial state,
//          final state, transactions
//   name:  u32 size, u32 magic 0x89ABCDEF, u32 length, length bytes
//   state: u32 size, u32 magic 0x01234567, 19 u32 registers (d0-d7, a0-a6,
//          usp, ssp, sr, pc), u32 prefetch[2], u32 n, n x (u32 address,
//          u16 value)
//   transactions: u32 size, u32 magic 0x456789AB, u32 cycles, u32 n, n x
//          (u8 kind, u32 cycles, and unless kind is 0: u32 function code,
//          address, data, UDS, LDS)
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace korvo::conformance {

constexpr uint32_t kFileMagic = 0x1A3F5D71;
constexpr uint32_t kTestMagic = 0xABC12367;
constexpr uint32_t kNameMagic = 0x89ABCDEF;
constexpr uint32_t kStateMagic = 0x01234567;
constexpr uint32_t kTransactionsMagic = 0x456789AB;
// No 68000 instruction with its exceptions takes more cycles than this; a
// larger count is a corrupt file.
constexpr uint32_t kMaxCycles = 0xFFFF;

// Transaction kinds.
enum : uint8_t {
    kIdle = 0,
    kWrite = 1,
    kRead = 2,
    kReadModifyWrite = 3,
    kReadAddressError = 4,  // never reached memory
    kWriteAddressError = 5, // never reached memory
};

struct MemoryWord {
    uint32_t address; // even, 24 bits
    uint16_t value;   // the 68000 word: high byte at address

    bool operator==(const MemoryWord&) const = default;
};

struct CpuState {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp;
    uint32_t ssp;
    uint32_t sr;
    uint32_t pc; // address of the next prefetch: the opcode lies at pc - 4
    uint16_t prefetch[2];
    std::vector<MemoryWord> memory;
};

struct Transaction {
    uint8_t kind;
    uint32_t cycles;
    uint32_t functionCode;
    uint32_t address;
    uint32_t data;
    uint32_t uds;
    uint32_t lds;
};

struct VectorTest {
    std::string name;
    CpuState initial;
    CpuState final;
    uint32_t cycles; // the plain 68000 count
    std::vector<Transaction> transactions;
    size_t offset; // where the test's bytes start in the file
    size_t size;   // and how many there are

    uint16_t opcode() const { return initial.prefetch[0]; }
    bool takesAddressError() const {
        for (const Transaction& t : transactions)
            if (t.kind == kReadAddressError || t.kind == kWriteAddressError)
                return true;
        return false;
    }
};

struct VectorFile {
    std::vector<uint8_t> bytes; // the file as read
    std::vector<VectorTest> tests;
};

namespace detail {

// Reads little-endian values inside [pos, end); every read is checked, and
// the first failure leaves a message naming the field.
struct Cursor {
    const uint8_t* data;
    size_t pos;
    size_t end;
    std::string* error;

    bool fail(const std::string& what) {
        if (error->empty())
            *error = what;
        return false;
    }
    bool need(size_t n, const char* field) {
        if (end - pos < n)
            return fail(std::string("truncated ") + field);
        return true;
    }
    bool u8(uint8_t& v, const char* field) {
        if (!need(1, field))
            return false;
        v = data[pos++];
        return true;
    }
    bool u16(uint16_t& v, const char* field) {
        if (!need(2, field))
            return false;
        v = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool u32(uint32_t& v, const char* field) {
        if (!need(4, field))
            return false;
        v = static_cast<uint32_t>(data[pos]) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
            (static_cast<uint32_t>(data[pos + 2]) << 16) | (static_cast<uint32_t>(data[pos + 3]) << 24);
        pos += 4;
        return true;
    }
    bool magic(uint32_t expected, const char* block) {
        uint32_t v;
        if (!u32(v, block))
            return false;
        if (v != expected) {
            char text[96];
            std::snprintf(text, sizeof text, "bad %s magic 0x%08X (expected 0x%08X)", block, v, expected);
            return fail(text);
        }
        return true;
    }
    // Opens a sized block: its size field counts the whole block, size
    // field included, and must fit in what is left of the enclosing one
    // (`in`, for the message). Returns the inner cursor's end through
    // blockEnd.
    bool block(const char* name, size_t minimum, const char* in, size_t& blockEnd) {
        const size_t start = pos;
        uint32_t size;
        if (!u32(size, name))
            return false;
        char text[128];
        if (size < minimum) {
            std::snprintf(text, sizeof text, "%s block size %u is too small: the block takes at least %zu bytes", name,
                          size, minimum);
            return fail(text);
        }
        if (size > end - start) {
            std::snprintf(text, sizeof text, "%s block size %u is more than the %zu bytes left in %s", name, size,
                          end - start, in);
            return fail(text);
        }
        blockEnd = start + size;
        return true;
    }
    bool closeBlock(const char* name, size_t blockEnd) {
        if (pos != blockEnd) {
            char text[96];
            std::snprintf(text, sizeof text, "%s block size leaves %zu bytes unused", name, blockEnd - pos);
            return fail(text);
        }
        return true;
    }
};

inline bool readState(Cursor& c, CpuState& s, const char* name) {
    size_t blockEnd;
    if (!c.block(name, 8 + 19 * 4 + 8 + 4, "the test", blockEnd))
        return false;
    const size_t outerEnd = c.end;
    c.end = blockEnd;
    bool ok = c.magic(kStateMagic, name);
    for (int i = 0; ok && i < 8; ++i)
        ok = c.u32(s.d[i], "register");
    for (int i = 0; ok && i < 7; ++i)
        ok = c.u32(s.a[i], "register");
    ok = ok && c.u32(s.usp, "register") && c.u32(s.ssp, "register") && c.u32(s.sr, "register") &&
         c.u32(s.pc, "register");
    for (int i = 0; ok && i < 2; ++i) {
        uint32_t w;
        ok = c.u32(w, "prefetch word");
        if (ok && w > 0xFFFF)
            ok = c.fail(std::string(name) + " prefetch word wider than 16 bits");
        s.prefetch[i] = static_cast<uint16_t>(w);
    }
    if (ok && s.sr > 0xFFFF)
        ok = c.fail(std::string(name) + " SR wider than 16 bits");
    uint32_t n = 0;
    ok = ok && c.u32(n, "memory count");
    if (ok && n > (c.end - c.pos) / 6)
        ok = c.fail(std::string(name) + " memory count " + std::to_string(n) + " exceeds the block");
    if (ok) {
        s.memory.resize(n);
        for (uint32_t i = 0; ok && i < n; ++i) {
            MemoryWord& m = s.memory[i];
            ok = c.u32(m.address, "memory address") && c.u16(m.value, "memory word");
            if (ok && (m.address > 0xFFFFFF || (m.address & 1))) {
                char text[96];
                std::snprintf(text, sizeof text, "%s memory address 0x%08X is not an even 24-bit address", name,
                              m.address);
                ok = c.fail(text);
            }
        }
    }
    ok = ok && c.closeBlock(name, blockEnd);
    c.end = outerEnd;
    return ok;
}

inline bool readTransactions(Cursor& c, VectorTest& t) {
    size_t blockEnd;
    if (!c.block("transactions", 16, "the test", blockEnd))
        return false;
    const size_t outerEnd = c.end;
    c.end = blockEnd;
    uint32_t n = 0;
    bool ok = c.magic(kTransactionsMagic, "transactions") && c.u32(t.cycles, "cycle count") &&
              c.u32(n, "transaction count");
    if (ok && t.cycles > kMaxCycles)
        ok = c.fail("cycle count " + std::to_string(t.cycles) + " is beyond any instruction");
    if (ok && n > (c.end - c.pos) / 5)
        ok = c.fail("transaction count " + std::to_string(n) + " exceeds the block");
    if (ok) {
        t.transactions.resize(n);
        // The readers add the transactions' cycles up to time each access,
        // so their sum is bounded as the test's own count is.
        uint64_t cyclesSoFar = 0;
        for (uint32_t i = 0; ok && i < n; ++i) {
            Transaction& x = t.transactions[i];
            x = Transaction{};
            ok = c.u8(x.kind, "transaction kind") && c.u32(x.cycles, "transaction cycles");
            cyclesSoFar += x.cycles;
            if (ok && cyclesSoFar > kMaxCycles)
                ok = c.fail("the transactions take " + std::to_string(cyclesSoFar) +
                            " cycles or more, beyond any instruction");
            if (ok && x.kind > kWriteAddressError)
                ok = c.fail("unknown transaction kind " + std::to_string(x.kind));
            if (ok && x.kind != kIdle)
                ok = c.u32(x.functionCode, "transaction") && c.u32(x.address, "transaction") &&
                     c.u32(x.data, "transaction") && c.u32(x.uds, "transaction") && c.u32(x.lds, "transaction");
        }
    }
    ok = ok && c.closeBlock("transactions", blockEnd);
    c.end = outerEnd;
    return ok;
}

inline bool readTest(Cursor& c, VectorTest& t) {
    t.offset = c.pos;
    size_t testEnd;
    if (!c.block("test", 8, "the file", testEnd))
        return false;
    t.size = testEnd - t.offset;
    const size_t outerEnd = c.end;
    c.end = testEnd;
    bool ok = c.magic(kTestMagic, "test");

    size_t nameEnd = 0;
    ok = ok && c.block("name", 12, "the test", nameEnd);
    if (ok) {
        const size_t outer = c.end;
        c.end = nameEnd;
        uint32_t length = 0;
        ok = c.magic(kNameMagic, "name") && c.u32(length, "name length") && c.need(length, "name");
        if (ok) {
            t.name.assign(reinterpret_cast<const char*>(c.data + c.pos), length);
            c.pos += length;
        }
        ok = ok && c.closeBlock("name", nameEnd);
        c.end = outer;
    }
    ok = ok && readState(c, t.initial, "initial state") && readState(c, t.final, "final state") &&
         readTransactions(c, t) && c.closeBlock("test", testEnd);
    c.end = outerEnd;
    return ok;
}

} // namespace detail

// Parses a whole file held in memory. On failure returns false with a
// message naming the test (by number and, once read, by name) and the
// problem; nothing is assumed about the bytes.
inline bool parseVectorFile(const uint8_t* data, size_t size, VectorFile& out, std::string& error) {
    error.clear();
    out.tests.clear();
    detail::Cursor c{data, 0, size, &error};
    uint32_t count = 0;
    if (!c.magic(kFileMagic, "file") || !c.u32(count, "test count"))
        return false;
    // Every test takes more than 8 bytes: a count the rest cannot hold is
    // corrupt, whatever the tests say.
    if (count > (size - c.pos) / 8)
        return c.fail("test count " + std::to_string(count) + " exceeds the file");
    out.tests.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!detail::readTest(c, out.tests[i])) {
            const std::string& name = out.tests[i].name;
            error = "test " + std::to_string(i) + (name.empty() ? "" : " (" + name + ")") + ": " + error;
            out.tests.clear();
            return false;
        }
    }
    if (c.pos != size) {
        out.tests.clear();
        return c.fail(std::to_string(size - c.pos) + " bytes after the last test");
    }
    return true;
}

// Reads and parses a file; the message names the file.
inline bool readVectorFile(const std::string& path, VectorFile& out, std::string& error) {
    out.bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.bytes.insert(out.bytes.end(), chunk, chunk + n);
    const bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed) {
        error = path + ": read error";
        return false;
    }
    if (!parseVectorFile(out.bytes.data(), out.bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The bytes of a file that holds the first `count` tests of `file` whose
// name contains `filter` (all of them when there are fewer), test for test
// as they were read.
inline std::vector<uint8_t> firstTests(const VectorFile& file, size_t count, const std::string& filter = "") {
    std::vector<const VectorTest*> picked;
    for (const VectorTest& t : file.tests)
        if (picked.size() < count && t.name.find(filter) != std::string::npos)
            picked.push_back(&t);
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(kFileMagic);
    put32(static_cast<uint32_t>(picked.size()));
    for (const VectorTest* t : picked)
        out.insert(out.end(), file.bytes.begin() + t->offset, file.bytes.begin() + t->offset + t->size);
    return out;
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        error = path + ": write error";
        return false;
    }
    return true;
}

} // namespace korvo::conformance
