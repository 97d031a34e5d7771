// The symbols of a program: names of addresses for traces, the profile and
// the disassembler, and addresses of names for options such as
// --cycles-between.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/disassembler.h"

namespace korvo::run {

enum class SymbolKind : uint8_t {
    Function,   // a function (its size known)
    CodeLabel,  // a name in code without a size (an assembler label)
    LocalLabel, // the same, local to its file
    Data,       // an object, or a name outside code
};

struct Symbol {
    std::string name;
    uint32_t address;
    uint32_t size; // 0: unknown
    SymbolKind kind;
};

// A stretch of code named by one symbol: [begin, end).
struct CodeExtent {
    uint32_t begin;
    uint32_t end;
    uint32_t symbol; // index into the table
};

class SymbolTable {
public:
    void add(Symbol symbol);
    // Sorts the symbols and works out the code extents: a function's is its
    // size; a label's runs to the next code name or the end of its code
    // section (codeSections: [begin, end) of each). A label inside a
    // function names no extent of its own (its name still gives its
    // address); of names at one address the function, then a global label,
    // then a local one is taken.
    void finish(const std::vector<std::pair<uint32_t, uint32_t>>& codeSections);

    bool empty() const { return symbols_.empty(); }
    size_t size() const { return symbols_.size(); }
    const Symbol& operator[](size_t i) const { return symbols_[i]; }

    const std::vector<CodeExtent>& code() const { return code_; }
    // The code extent that holds the address, as an index into code() (-1:
    // none).
    int codeAt(uint32_t address) const;

    // A name for the address: its code extent's, or a data symbol whose size
    // covers it, or one of no size at exactly it. Null when there is none.
    const Symbol* covering(uint32_t address) const;

    // covering()'s name with the offset into it: "main", "main+$1a"; empty
    // when there is none.
    std::string nameOf(uint32_t address) const;

    // The address of "name" or "name+offset" (offset decimal, or hex after
    // 0x or $); a name that holds a '+' of its own is found whole first.
    // Returns false when there is no such name.
    bool lookup(const std::string& text, uint32_t& address) const;

    // For the disassembler: names addresses through covering() (24-bit).
    SymbolLookup disassemblerLookup() const;

private:
    std::vector<Symbol> symbols_; // by address, then by preference
    std::vector<CodeExtent> code_; // by address, not overlapping
    std::vector<uint32_t> data_;   // indices of the data symbols, by address
};

} // namespace korvo::run
