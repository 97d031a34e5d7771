#include "tools/run/symbols.h"

#include "tools/run/options.h"

#include <algorithm>
#include <cstdio>

namespace korvo::run {

void SymbolTable::add(Symbol symbol) { symbols_.push_back(std::move(symbol)); }

void SymbolTable::finish(const std::vector<std::pair<uint32_t, uint32_t>>& codeSections) {
    std::stable_sort(symbols_.begin(), symbols_.end(), [](const Symbol& a, const Symbol& b) {
        if (a.address != b.address)
            return a.address < b.address;
        return a.kind < b.kind;
    });
    auto sectionEnd = [&](uint32_t a) -> uint64_t {
        for (const auto& [begin, end] : codeSections)
            if (a >= begin && a < end)
                return end;
        return 0;
    };
    code_.clear();
    data_.clear();
    // Functions first: their extents are known, and labels inside them
    // name nothing of their own.
    // A function ends at its size, but never past the end of its code
    // section nor of the address space: a size that says otherwise (a
    // damaged or hand-made file) would wrap round and end before it begins.
    auto functionEnd = [&](const Symbol& s) {
        uint64_t end = uint64_t{s.address} + s.size;
        if (const uint64_t section = sectionEnd(s.address); section != 0)
            end = std::min(end, section);
        return static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
    };
    std::vector<CodeExtent> functions;
    for (uint32_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& s = symbols_[i];
        if (s.kind == SymbolKind::Function && s.size > 0 && (functions.empty() || functions.back().begin != s.address))
            functions.push_back({s.address, functionEnd(s), i});
    }
    auto insideFunction = [&](uint32_t a) {
        auto it = std::upper_bound(functions.begin(), functions.end(), a,
                                   [](uint32_t x, const CodeExtent& e) { return x < e.begin; });
        return it != functions.begin() && a < std::prev(it)->end;
    };
    for (uint32_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& s = symbols_[i];
        if (s.kind == SymbolKind::Data) {
            data_.push_back(i);
            continue;
        }
        if (!code_.empty() && code_.back().begin == s.address)
            continue; // a name of lower preference at the same address
        const bool function = s.kind == SymbolKind::Function && s.size > 0;
        if (!function && (sectionEnd(s.address) == 0 || insideFunction(s.address)))
            continue;
        code_.push_back({s.address, function ? functionEnd(s) : 0, i});
    }
    // Labels run to the next name in code, or the end of their section.
    for (size_t k = 0; k < code_.size(); ++k) {
        CodeExtent& e = code_[k];
        if (e.end != 0)
            continue;
        uint64_t end = sectionEnd(e.begin);
        if (k + 1 < code_.size() && code_[k + 1].begin < end)
            end = code_[k + 1].begin;
        e.end = static_cast<uint32_t>(end);
    }
    // A function that overlaps the next extent ends where it begins.
    for (size_t k = 0; k + 1 < code_.size(); ++k)
        code_[k].end = std::min(code_[k].end, code_[k + 1].begin);
}

int SymbolTable::codeAt(uint32_t address) const {
    auto it = std::upper_bound(code_.begin(), code_.end(), address,
                               [](uint32_t a, const CodeExtent& e) { return a < e.begin; });
    if (it == code_.begin())
        return -1;
    --it;
    return address < it->end ? static_cast<int>(it - code_.begin()) : -1;
}

const Symbol* SymbolTable::covering(uint32_t address) const {
    const int c = codeAt(address);
    if (c >= 0)
        return &symbols_[code_[static_cast<size_t>(c)].symbol];
    auto it = std::upper_bound(data_.begin(), data_.end(), address,
                               [&](uint32_t a, uint32_t i) { return a < symbols_[i].address; });
    // The nearest data symbols at or below: one whose size holds the
    // address, or one of no size at exactly it.
    while (it != data_.begin()) {
        --it;
        const Symbol& s = symbols_[*it];
        if (address - s.address < s.size || (s.size == 0 && s.address == address))
            return &s;
        if (address - s.address >= 0x10000)
            break;
    }
    return nullptr;
}

std::string SymbolTable::nameOf(uint32_t address) const {
    const Symbol* s = covering(address);
    if (!s || address == s->address)
        return s ? s->name : std::string();
    char offset[16];
    std::snprintf(offset, sizeof offset, "+$%x", address - s->address);
    return s->name + offset;
}

bool SymbolTable::lookup(const std::string& text, uint32_t& address) const {
    auto find = [&](const std::string& name, uint32_t offset) {
        for (const Symbol& s : symbols_)
            if (s.name == name) {
                address = s.address + offset;
                return true;
            }
        return false;
    };
    // A name may hold a '+' of its own (nothing in an ELF file forbids it):
    // the whole text as a name first, then a name and an offset after its
    // last '+'.
    if (find(text, 0))
        return true;
    const size_t plus = text.rfind('+');
    if (plus == std::string::npos || plus == 0)
        return false;
    uint64_t offset;
    if (!parseNumber(text.substr(plus + 1), 0xFFFFFFFF, offset))
        return false;
    return find(text.substr(0, plus), static_cast<uint32_t>(offset));
}

namespace {

const char* findForDisassembler(const void* context, uint32_t address, uint32_t* offset) {
    const auto* table = static_cast<const SymbolTable*>(context);
    const uint32_t a = address & 0xFFFFFF;
    const Symbol* s = table->covering(a);
    if (!s)
        return nullptr;
    *offset = a - s->address;
    return s->name.c_str();
}

} // namespace

SymbolLookup SymbolTable::disassemblerLookup() const { return SymbolLookup{&findForDisassembler, this}; }

} // namespace korvo::run
