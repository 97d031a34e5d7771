// What a run cost where: instructions and ST cycles per function (--profile),
// and the cycles from one address to another on each pass
// (--cycles-between).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/run/symbols.h"

namespace korvo::run {

// The names the profile gives code of no symbol, and the cycles no
// instruction took.
constexpr const char* kNoSymbolName = "(no symbol)";
constexpr const char* kBetweenInstructionsName = "(between instructions: exception entries, stopped)";

class Profiler {
public:
    explicit Profiler(const SymbolTable& symbols);

    // An instruction at pc that took `cycles`.
    void add(uint32_t pc, int64_t cycles) {
        const uint32_t a = pc & 0xFFFFFF;
        if (a - begin_ >= end_ - begin_) [[unlikely]]
            find(a);
        Entry& e = entries_[current_];
        ++e.instructions;
        e.cycles += static_cast<uint64_t>(cycles);
    }

    // The table, most cycles first. totalCycles: the run's, of which what
    // no instruction took (exception entries between instructions, time
    // stopped) gets a row of its own.
    void report(std::FILE* out, uint64_t totalCycles) const;

private:
    struct Entry {
        uint64_t instructions = 0;
        uint64_t cycles = 0;
    };
    void find(uint32_t address);

    const SymbolTable& symbols_;
    std::vector<Entry> entries_; // one per code extent, then one for no symbol
    // The extent of the last instruction's entry: [begin_, end_).
    uint32_t begin_ = 0, end_ = 0;
    size_t current_ = 0;
};

// The cycles from each arrival at `from` to the next arrival at `to`.
class CyclesBetween {
public:
    CyclesBetween(uint32_t from, uint32_t to, std::string fromName, std::string toName, std::FILE* out);

    // An instruction at pc starts at run cycle `time`.
    void at(uint32_t pc, int64_t time) {
        const uint32_t a = pc & 0xFFFFFF;
        if (a == to_ || a == from_) [[unlikely]]
            arrive(a, time);
    }

    // Passes, least, most, mean.
    void report(std::FILE* out) const;

private:
    void arrive(uint32_t address, int64_t time);

    uint32_t from_, to_;
    std::string fromName_, toName_;
    std::FILE* out_;
    bool started_ = false;
    int64_t start_ = 0;
    uint64_t passes_ = 0, least_ = 0, most_ = 0, total_ = 0;
};

} // namespace korvo::run
