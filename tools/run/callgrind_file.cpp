#include "tools/run/callgrind_file.h"

#include <climits>
#include <cstdlib>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "tools/common/printable.h"
#include "tools/run/profile.h"

namespace korvo::run {

namespace {

// callgrind's name for a file it knows nothing of.
const std::string kUnknownFile = "???";

// Names are given a number where they first appear, "(n) name", and are
// named by it after, "(n)": short lines, and a name that looks like such a
// number itself is never taken for one.
class Names {
public:
    std::string operator()(const std::string& name) {
        const auto [it, added] = ids_.try_emplace(name, ids_.size() + 1);
        std::string s = "(" + std::to_string(it->second) + ")";
        return added ? s + " " + name : s;
    }

private:
    std::unordered_map<std::string, size_t> ids_;
};

struct Function {
    std::string name;
    std::string file; // where its entry's line is, else kUnknownFile
};

// An instruction address that ran or made calls.
struct Place {
    uint32_t address;
    size_t function;
    Cost self;
    std::vector<const CallEdge*> calls;
};

class Writer {
public:
    Writer(std::FILE* out, const CallGraph& graph, const SymbolTable& symbols, const LineTable& lines,
           std::optional<uint8_t> noHandler)
        : out_(out), graph_(graph), symbols_(symbols), lines_(lines), noSymbol_(symbols.code().size()),
          betweenKey_(noSymbol_ + 1), noHandlerKey_(noSymbol_ + 2), noHandler_(noHandler) {}

    void header(const std::string& program, const std::string& ending);
    void body();

private:
    size_t functionAt(uint32_t address) const;
    size_t calleeOf(uint32_t to) const;
    const Function& function(size_t key);
    // The file and line of an address: its function's file and line 0 where
    // the line table says nothing.
    std::pair<const std::string*, uint32_t> sourceOf(uint32_t address, const Function& f) const;
    void call(const CallEdge& e, const Function& caller, uint32_t line);

    std::FILE* out_;
    const CallGraph& graph_;
    const SymbolTable& symbols_;
    const LineTable& lines_;
    const size_t noSymbol_, betweenKey_, noHandlerKey_;
    const std::optional<uint8_t> noHandler_;
    std::unordered_map<size_t, Function> functions_;
    Names fileNames_, functionNames_;
    const std::string* current_ = nullptr; // the file of the cost lines that follow
};

size_t Writer::functionAt(uint32_t address) const {
    const int c = symbols_.codeAt(address);
    return c >= 0 ? static_cast<size_t>(c) : noSymbol_;
}

size_t Writer::calleeOf(uint32_t to) const {
    if (to == kBetweenInstructions)
        return betweenKey_;
    // The vector of the exception that ended the run held 0: its handler.
    if (to == 0 && noHandler_)
        return noHandlerKey_ + *noHandler_;
    return functionAt(to);
}

const Function& Writer::function(size_t key) {
    if (const auto it = functions_.find(key); it != functions_.end())
        return it->second;
    Function f{kNoSymbolName, kUnknownFile};
    if (key < noSymbol_) {
        const CodeExtent& e = symbols_.code()[key];
        f.name = symbols_[e.symbol].name;
        if (const LineRange* r = lines_.find(e.begin))
            f.file = lines_.files()[r->file];
        else if (const auto first = std::lower_bound(lines_.ranges().begin(), lines_.ranges().end(), e.begin,
                                                     [](const LineRange& r, uint32_t a) { return r.end <= a; });
                 first != lines_.ranges().end() && first->begin < e.end)
            f.file = lines_.files()[first->file]; // the first line inside it
    } else if (key == betweenKey_) {
        f.name = kBetweenInstructionsName;
    } else if (key >= noHandlerKey_) {
        f.name = "(no handler: vector " + std::to_string(key - noHandlerKey_) + ")";
    }
    return functions_.emplace(key, std::move(f)).first->second;
}

std::pair<const std::string*, uint32_t> Writer::sourceOf(uint32_t address, const Function& f) const {
    if (const LineRange* r = lines_.find(address))
        return {&lines_.files()[r->file], r->line};
    return {&f.file, 0};
}

void Writer::header(const std::string& program, const std::string& ending) {
    const Cost& total = graph_.total();
    std::fprintf(out_, "# callgrind format\nversion: 1\ncreator: korvo-run\n");
    std::fprintf(out_, "cmd: %s\n", tools::printable(program).c_str());
    std::fprintf(out_, "desc: Trigger: %s\n", tools::printable(ending).c_str());
    std::fprintf(out_, "positions: instr line\n");
    std::fprintf(out_, "event: Cycles : ST cycles\nevent: Instructions : 68000 instructions\n");
    std::fprintf(out_, "events: Cycles Instructions\nsummary: %llu %llu\n\n",
                 static_cast<unsigned long long>(total.cycles), static_cast<unsigned long long>(total.instructions));
    // The object, for a viewer that disassembles it: its full path.
    char* full = realpath(program.c_str(), nullptr);
    std::fprintf(out_, "ob=%s\n", tools::printable(full ? full : program).c_str());
    std::free(full);
}

void Writer::call(const CallEdge& e, const Function& caller, uint32_t line) {
    const Function& callee = function(calleeOf(e.to));
    // A callee in the file of the lines around the call, which is the
    // caller's own, needs no file: a reader takes that one.
    if (callee.file != *current_ || *current_ != caller.file)
        std::fprintf(out_, "cfi=%s\n", fileNames_(callee.file).c_str());
    std::fprintf(out_, "cfn=%s\n", functionNames_(callee.name).c_str());
    if (e.to == kBetweenInstructions) {
        std::fprintf(out_, "calls=%llu 0 0\n", static_cast<unsigned long long>(e.count));
    } else {
        const LineRange* target = lines_.find(e.to);
        std::fprintf(out_, "calls=%llu 0x%x %u\n", static_cast<unsigned long long>(e.count), e.to,
                     target ? target->line : 0);
    }
    std::fprintf(out_, "0x%x %u %llu %llu\n", e.from, line, static_cast<unsigned long long>(e.inclusive.cycles),
                 static_cast<unsigned long long>(e.inclusive.instructions));
}

void Writer::body() {
    // Every address that ran, and those that only called (none do, but an
    // edge is never lost); by function, then by address.
    std::vector<Place> places;
    graph_.forEachAddress([&](uint32_t a, const Cost& c) { places.push_back({a, functionAt(a), c, {}}); });
    std::unordered_map<uint32_t, size_t> at;
    for (size_t i = 0; i < places.size(); ++i)
        at.emplace(places[i].address, i);
    for (const CallEdge& e : graph_.edges()) {
        auto [it, added] = at.try_emplace(e.from, places.size());
        if (added)
            places.push_back({e.from, functionAt(e.from), {}, {}});
        places[it->second].calls.push_back(&e);
    }
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.function != b.function ? a.function < b.function : a.address < b.address;
    });
    size_t shown = SIZE_MAX;
    for (const Place& p : places) {
        const Function& f = function(p.function);
        if (p.function != shown) {
            std::fprintf(out_, "\nfl=%s\nfn=%s\n", fileNames_(f.file).c_str(), functionNames_(f.name).c_str());
            current_ = &f.file;
            shown = p.function;
        }
        const auto [file, line] = sourceOf(p.address, f);
        if (*file != *current_) {
            std::fprintf(out_, "fi=%s\n", fileNames_(*file).c_str());
            current_ = file;
        }
        if (p.self.instructions)
            std::fprintf(out_, "0x%x %u %llu %llu\n", p.address, line, static_cast<unsigned long long>(p.self.cycles),
                         static_cast<unsigned long long>(p.self.instructions));
        for (const CallEdge* e : p.calls)
            call(*e, f, line);
    }
    if (const Cost& b = graph_.betweenInstructions(); b.cycles) {
        const Function& f = function(betweenKey_);
        std::fprintf(out_, "\nfl=%s\nfn=%s\n0 0 %llu 0\n", fileNames_(f.file).c_str(), functionNames_(f.name).c_str(),
                     static_cast<unsigned long long>(b.cycles));
    }
    const Cost& total = graph_.total();
    std::fprintf(out_, "\ntotals: %llu %llu\n", static_cast<unsigned long long>(total.cycles),
                 static_cast<unsigned long long>(total.instructions));
}

} // namespace

bool writeCallgrind(std::FILE* out, const CallGraph& graph, const SymbolTable& symbols, const LineTable& lines,
                    const std::string& program, const std::string& ending, std::optional<uint8_t> noHandler) {
    Writer w(out, graph, symbols, lines, noHandler);
    w.header(program, ending);
    w.body();
    return std::fflush(out) == 0 && !std::ferror(out);
}

} // namespace korvo::run
