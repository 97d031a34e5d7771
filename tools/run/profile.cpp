/*
 * Charges executed instructions to functions and times passes between two addresses, gathering
 * while the program runs and printing when a report is asked for. The profiler remembers the
 * address range of the last instruction, so the symbol table is searched only when the pc leaves
 * that range. The pass timer works apart from it, as a small state machine that is either idle or
 * holding a start time.
 */
#include "tools/run/profile.h"

#include <algorithm>

#include "tools/common/grouped.h"

namespace korvo::run {

namespace {

// Passes printed one by one; the summary counts them all.
constexpr uint64_t kPassesShown = 1000;

} // namespace

Profiler::Profiler(const SymbolTable& symbols) : symbols_(symbols), entries_(symbols.code().size() + 1) {
    find(0);
}

// Moves the remembered range and its entry together: add() charges current_ without a lookup for
// as long as the pc stays within [begin_, end_).
void Profiler::find(uint32_t address) {
    const int c = symbols_.codeAt(address);
    if (c >= 0) {
        const CodeExtent& e = symbols_.code()[static_cast<size_t>(c)];
        current_ = static_cast<size_t>(c);
        begin_ = e.begin;
        end_ = e.end;
        return;
    }
    // No symbol: the gap between the extents around it.
    const auto& code = symbols_.code();
    // The first extent beginning after address, which needs the extents sorted by begin. With
    // extents [0x100, 0x200) and [0x300, 0x400), address 0x250 finds the second, and the gap
    // becomes [0x200, 0x300).
    auto next = std::upper_bound(code.begin(), code.end(), address,
                                 [](uint32_t a, const CodeExtent& e) { return a < e.begin; });
    current_ = code.size();
    begin_ = next == code.begin() ? 0 : std::prev(next)->end;
    // 0x1000000 is one past the highest 24-bit address, so the last gap reaches the end of the
    // address space.
    end_ = next == code.end() ? 0x1000000 : next->begin;
    // The one-address range makes add() search again as soon as the pc moves.
    if (begin_ > address) // inside an extent's shadow: this address alone
        begin_ = address, end_ = address + 1;
}

void Profiler::report(std::FILE* out, uint64_t totalCycles) const {
    struct Row {
        std::string name;
        uint64_t instructions, cycles;
    };
    std::vector<Row> rows;
    uint64_t inInstructions = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        inInstructions += e.cycles;
        if (e.instructions == 0)
            continue;
        rows.push_back({i < symbols_.code().size() ? symbols_[symbols_.code()[i].symbol].name : kNoSymbolName,
                        e.instructions, e.cycles});
    }
    // The test also keeps the unsigned subtraction from wrapping. A total of 1000 with 940 in
    // instructions gives a row of 60.
    if (totalCycles > inInstructions)
        rows.push_back({kBetweenInstructionsName, 0, totalCycles - inInstructions});
    // Stable, so functions with equal cycles stay in the order of their extents.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.cycles > b.cycles; });
    std::fprintf(out, "profile: ST cycles and instructions per function, most cycles first\n");
    std::fprintf(out, "%15s %8s %15s %9s  %s\n", "cycles", "share", "instructions", "cycles/i", "function");
    for (const Row& r : rows) {
        const double share = totalCycles ? 100.0 * static_cast<double>(r.cycles) / static_cast<double>(totalCycles) : 0;
        // Only the between-instructions row has a count of zero; dashes replace a division by it.
        if (r.instructions)
            std::fprintf(out, "%15s %7.2f%% %15s %9.2f  %s\n", tools::grouped(r.cycles).c_str(), share,
                         tools::grouped(r.instructions).c_str(),
                         static_cast<double>(r.cycles) / static_cast<double>(r.instructions), r.name.c_str());
        else
            std::fprintf(out, "%15s %7.2f%% %15s %9s  %s\n", tools::grouped(r.cycles).c_str(), share, "-", "-",
                         r.name.c_str());
    }
    std::fprintf(out, "%15s %7.2f%%\n", tools::grouped(totalCycles).c_str(), totalCycles ? 100.0 : 0.0);
}

// Both addresses are cut to 24 bits because at() compares them with a pc cut the same way.
CyclesBetween::CyclesBetween(uint32_t from, uint32_t to, std::string fromName, std::string toName, std::FILE* out)
    : from_(from & 0xFFFFFF), to_(to & 0xFFFFFF), fromName_(std::move(fromName)), toName_(std::move(toName)),
      out_(out) {}

void CyclesBetween::arrive(uint32_t address, int64_t time) {
    // At `to` a pass ends; at `from` one begins (again, if one was under
    // way: the latest arrival counts). With from == to each arrival ends
    // one pass and begins the next.
    if (address == to_ && started_) {
        // Arrivals at `from` at 100 and 130, then at `to` at 170, make one pass of 40 cycles.
        const uint64_t cycles = static_cast<uint64_t>(time - start_);
        ++passes_;
        // least_ starts at 0, which no later minimum could raise, so the first pass sets it.
        least_ = passes_ == 1 ? cycles : std::min(least_, cycles);
        most_ = std::max(most_, cycles);
        total_ += cycles;
        started_ = false;
        if (passes_ <= kPassesShown && out_)
            std::fprintf(out_, "cycles-between: pass %llu: %s from %s to %s\n",
                         static_cast<unsigned long long>(passes_), tools::counted(cycles, "cycle", "cycles").c_str(),
                         fromName_.c_str(), toName_.c_str());
        if (passes_ == kPassesShown && out_)
            std::fprintf(out_, "cycles-between: further passes are counted in the summary only\n");
    }
    // Tested after the end of a pass: with from == to, arrivals at 100 and 140 record 40 cycles
    // and restart at 140. The other order would measure 0.
    if (address == from_) {
        started_ = true;
        start_ = time;
    }
}

void CyclesBetween::report(std::FILE* out) const {
    // Returning here also keeps the mean below from dividing by zero.
    if (passes_ == 0) {
        std::fprintf(out, "cycles-between: no pass from %s to %s was completed%s\n", fromName_.c_str(),
                     toName_.c_str(), started_ ? " (one was under way at the end)" : "");
        return;
    }
    std::fprintf(out, "cycles-between: %s from %s to %s: least %s, most %s, mean %s cycles\n",
                 tools::counted(passes_, "pass", "passes").c_str(), fromName_.c_str(), toName_.c_str(),
                 tools::grouped(least_).c_str(), tools::grouped(most_).c_str(),
                 tools::grouped(static_cast<double>(total_) / static_cast<double>(passes_), 1).c_str());
}

} // namespace korvo::run
