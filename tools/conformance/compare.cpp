// Comparison of the core's outcome with what it must leave.
#include <cstdio>
#include <unordered_map>

#include "tools/conformance/expectation.h"
#include "tools/conformance/outcome.h"

namespace korvo::conformance {

namespace {

constexpr size_t kMemoryLines = 8;
constexpr int kSliceDone = static_cast<int>(0x80000000u);

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

struct Collector {
    Comparison result;
    bool explain;

    void value(uint32_t item, const std::string& what, uint32_t core, uint32_t expected) {
        if (core == expected)
            return;
        result.items |= item;
        if (explain)
            result.lines.push_back(what + ": core " + hex32(core) + ", expected " + hex32(expected));
    }
    void note(uint32_t item, const std::string& text) {
        result.items |= item;
        if (explain)
            result.lines.push_back(text);
    }
};

void compareState(const Expectation& e, const Outcome& o, Collector& c) {
    for (int i = 0; i < 8; ++i)
        c.value(kItemData, "D" + std::to_string(i), o.d[i], e.d[i]);
    for (int i = 0; i < 7; ++i)
        c.value(kItemAddress, "A" + std::to_string(i), o.a[i], e.a[i]);
    c.value(kItemUsp, "USP", o.usp, e.usp);
    c.value(kItemSsp, "SSP", o.ssp, e.ssp);
    c.value(kItemSr, "SR", o.sr, e.sr);
    c.value(kItemPc, "PC (next instruction + 4)", o.pc, e.pc);

    size_t shown = 0;
    for (const MemoryWord& m : e.memory) {
        const uint16_t core = wordAt(o.memory, m.address);
        if (core == m.value)
            continue;
        c.result.items |= kItemMemory;
        if (c.explain && shown++ < kMemoryLines) {
            char text[96];
            std::snprintf(text, sizeof text, "memory 0x%06X: core 0x%04X, expected 0x%04X", m.address, core,
                          m.value);
            c.result.lines.push_back(text);
        }
    }

    if (o.charge != e.charge)
        c.note(kItemCharge, "cycles charged: core " + std::to_string(o.charge) + ", expected " +
                                std::to_string(e.charge));
    if (o.nominal != e.nominal)
        c.note(kItemNominal, "lastInstructionCycles: core " + std::to_string(o.nominal) + ", expected " +
                                 std::to_string(e.nominal));
}

void compareRun(const Outcome& o, Collector& c) {
    if (o.faults)
        c.note(o.faults, o.faultNote);
    if (o.result == -1)
        c.note(kItemRun, "the processor halted (cpuExecute returned -1)");
    else if (o.result != kSliceDone)
        c.note(kItemRun, "cpuExecute returned " + std::to_string(o.result));
}

// The reference stacked its frame at its final SSP: status word, access
// address, instruction word, SR, PC. The status word and the PC differ by
// design (the core stacks a fixed function code and runs the instruction
// on), so only the rest is compared.
void compareAddressError(const VectorTest& t, const Outcome& o, Collector& c) {
    c.value(kItemVector, "handler address + 4", o.pc, t.final.pc);

    std::unordered_map<uint32_t, uint16_t> words;
    for (const MemoryWord& m : t.final.memory)
        words[m.address] = m.value;
    const uint32_t base = t.final.ssp & 0xFFFFFF;
    auto at = [&](uint32_t offset, uint16_t& v) {
        auto it = words.find((base + offset) & 0xFFFFFF);
        if (it == words.end())
            return false;
        v = it->second;
        return true;
    };
    uint16_t accessHigh, accessLow, ir, sr;
    if (!at(2, accessHigh) || !at(4, accessLow) || !at(6, ir) || !at(8, sr)) {
        c.note(kItemFrameSr, "the reference's final memory does not hold its frame at " + hex32(base));
        return;
    }
    if (!o.frameFound) {
        c.note(kItemFrameSr | kItemFrameIr | kItemFrameAccess,
               "the core stacked no bus or address error frame");
        return;
    }
    c.value(kItemFrameSr, "stacked SR", o.frameSr, sr);
    c.value(kItemFrameIr, "stacked instruction word", o.frameIr, ir);
    c.value(kItemFrameAccess, "stacked access address", o.frameAccess & 0xFFFFFF,
            ((static_cast<uint32_t>(accessHigh) << 16) | accessLow) & 0xFFFFFF);
}

} // namespace

Comparison compareWith(const Expectation& e, const Outcome& outcome, bool explain) {
    Collector c{{}, explain};
    compareRun(outcome, c);
    compareState(e, outcome, c);
    return c.result;
}

Comparison compareAddressErrorFrame(const VectorTest& test, const Outcome& outcome, bool explain) {
    Collector c{{}, explain};
    compareRun(outcome, c);
    compareAddressError(test, outcome, c);
    return c.result;
}

} // namespace korvo::conformance
