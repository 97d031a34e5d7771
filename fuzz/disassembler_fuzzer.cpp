// Fuzzes the disassembler's byte-buffer entry: the input is the buffer
// itself, walked instruction by instruction from its start and from its
// second byte. Every decode reads only the bytes it was given (the
// sanitizers see the input's own allocation), ends in a whole result or a
// clean "truncated" one, and decodes the same with more bytes after it. The
// walk from the second byte names addresses through a lookup, with names
// long enough to be cut.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/disassembler.h"
#include "fuzz/fuzz_input.h"

using namespace korvo;

namespace {

// Names addresses with a name as long as their low byte says (a long one is
// cut), none for some.
const char* nameOf(const void*, uint32_t address, uint32_t* offset) {
    static const std::string names(300, 's');
    const unsigned length = address & 0xFF;
    if (length % 3 == 0)
        return nullptr;
    *offset = address & 0x10 ? address >> 8 : 0;
    return names.c_str() + (names.size() - length);
}

void check(const Disassembly& d, size_t available) {
    const size_t textLength = strnlen(d.text, sizeof d.text);
    REQUIRE(textLength < sizeof d.text, textLength);
    if (d.truncated) {
        REQUIRE(d.length == 0, d.length);
        REQUIRE(textLength == 0, textLength);
        REQUIRE(!d.isInstruction && !d.is68010);
        return;
    }
    REQUIRE(d.length >= 2 && d.length <= 2 * kMaxInstructionWords && d.length % 2 == 0, d.length);
    REQUIRE(d.length <= available, d.length, available);
    REQUIRE(textLength > 0);
    if (!d.isInstruction) {
        REQUIRE(d.length == 2 && !d.is68010, d.length);
        REQUIRE(std::strncmp(d.text, "dc.w $", 6) == 0 && textLength == 10, textLength);
    }
}

void walk(const uint8_t* data, size_t size, uint32_t address, const SymbolLookup* symbols) {
    size_t at = 0;
    while (at < size) {
        const size_t left = size - at;
        const Disassembly d = disassemble(data + at, left, address + static_cast<uint32_t>(at), symbols);
        check(d, left);
        if (d.truncated) {
            // Only the last words can leave an instruction unfinished.
            REQUIRE(left < 2 * kMaxInstructionWords, left);
            return;
        }
        // The same bytes with more after them decode the same.
        uint8_t padded[2 * kMaxInstructionWords + 2] = {};
        std::memcpy(padded, data + at, std::min(left, sizeof padded));
        const Disassembly longer =
            disassemble(padded, sizeof padded, address + static_cast<uint32_t>(at), symbols);
        REQUIRE(longer.length == d.length, longer.length, d.length);
        REQUIRE(std::strcmp(longer.text, d.text) == 0);
        REQUIRE(longer.isInstruction == d.isInstruction && longer.is68010 == d.is68010);
        REQUIRE(std::memcmp(longer.words, d.words, d.length) == 0);
        at += d.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input as a buffer of exactly its size, so that a read past it is
    // caught.
    const std::vector<uint8_t> buffer(data, data + size);
    const uint8_t* bytes = buffer.empty() ? nullptr : buffer.data();
    const uint32_t address = size >= 4 ? static_cast<uint32_t>(data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3])
                                       : 0x1000;
    walk(bytes, size, address, nullptr);
    const SymbolLookup symbols{&nameOf, nullptr};
    if (size > 1)
        walk(bytes + 1, size - 1, address & ~1u, &symbols);
    return 0;
}
