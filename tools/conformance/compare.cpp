// Comparison of the core's outcome with what it must leave.
#include <cstdio>

#include "tools/conformance/expectation.h"
#include "tools/conformance/outcome.h"

namespace korvo::conformance {

namespace {

// Caps the lines that compareState and compareWrites each add for memory, so a runaway difference
// cannot flood the explanation.
constexpr size_t kMemoryLines = 8;
// The most negative int, which compareRun takes as the normal end of a run.
constexpr int kSliceDone = static_cast<int>(0x80000000u);

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Gathers the differences of one comparison: the item bits in any case, the text lines only when
// explain is set, so both modes give the same verdict.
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
    // A register of a file (D0-D7, A0-A6): named only when it differs.
    void reg(uint32_t item, char file, int n, uint32_t core, uint32_t expected) {
        // Tested here as well as in value, so that equal registers cost no string building.
        if (core != expected)
            value(item, std::string(1, file) + std::to_string(n), core, expected);
    }
    void note(uint32_t item, const std::string& text) {
        result.items |= item;
        if (explain)
            result.lines.push_back(text);
    }
};

// Whether the address lies in one of the stacked 14-byte frames. The difference is taken modulo
// 2^24, so a frame may wrap past the top of memory: base 0xFFFFFA and address 0x000002 give 8,
// inside; an address just below the base gives a huge offset, outside.
bool inFrame(const Expectation& e, uint32_t address) {
    for (const StackedFrame& f : e.frames)
        if (((address - f.base) & 0xFFFFFF) < 14)
            return true;
    return false;
}

// The high word comes first. Each word's address is cut to 24 bits and made even by itself, so a
// long at 0xFFFFFE takes its low word from address 0.
uint32_t longAt(const uint8_t* memory, uint32_t address) {
    return (static_cast<uint32_t>(wordAt(memory, address & 0xFFFFFE)) << 16) |
           wordAt(memory, (address + 2) & 0xFFFFFE);
}

// Each frame where the rules put it, field by field.
void compareFrames(const Expectation& e, const Outcome& o, Collector& c) {
    for (size_t i = 0; i < e.frames.size(); ++i) {
        const StackedFrame& f = e.frames[i];
        const std::string name = "frame " + std::to_string(i + 1) + " at " + hex32(f.base) + ": ";
        c.value(kItemMemory, name + "status word", wordAt(o.memory, f.base), f.status);
        c.value(kItemMemory, name + "access address", longAt(o.memory, f.base + 2), f.access);
        c.value(kItemMemory, name + "instruction word", wordAt(o.memory, (f.base + 6) & 0xFFFFFF), f.ir);
        c.value(kItemMemory, name + "SR", wordAt(o.memory, (f.base + 8) & 0xFFFFFF), f.sr);
        c.value(kItemMemory, name + "PC", longAt(o.memory, f.base + 10), f.pc);
    }
}

void compareState(const Expectation& e, const Outcome& o, Collector& c) {
    for (int i = 0; i < 8; ++i)
        c.reg(kItemData, 'D', i, o.d[i], e.d[i]);
    for (int i = 0; i < 7; ++i)
        c.reg(kItemAddress, 'A', i, o.a[i], e.a[i]);
    c.value(kItemUsp, "USP", o.usp, e.usp);
    c.value(kItemSsp, "SSP", o.ssp, e.ssp);
    c.value(kItemSr, "SR", o.sr, e.sr);
    c.value(kItemPc, "PC (next instruction + 4)", o.pc, e.pc);

    size_t shown = 0;
    for (const MemoryWord& m : e.memory) {
        // compareFrames checks these words field by field; reporting them here too would name one
        // difference twice.
        if (inFrame(e, m.address))
            continue;
        const uint16_t core = wordAt(o.memory, m.address);
        if (core == m.value)
            continue;
        // Set before the cap is tested, so a ninth differing word still counts though it gets no
        // line.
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

// The words written: a word the core writes that no rule has it write is a
// stray write; one it leaves unwritten, a missing one.
void compareWrites(const Expectation& e, const Outcome& o, Collector& c) {
    size_t shown = 0;
    auto report = [&](uint32_t address, const char* what) {
        c.result.items |= kItemWrites;
        if (c.explain && shown++ < kMemoryLines) {
            char text[96];
            std::snprintf(text, sizeof text, "%s at 0x%06X", what, address);
            c.result.lines.push_back(text);
        }
    };
    // Merges the two lists, which must both be in ascending order. Core {0x1000, 0x1004} against
    // expected {0x1000, 0x1002}: the equal pair is passed over, 0x1002 is reported as not written,
    // then 0x1004 as stray.
    size_t i = 0, j = 0;
    while (i < o.written.size() || j < e.written.size()) {
        if (j == e.written.size() || (i < o.written.size() && o.written[i] < e.written[j]))
            report(o.written[i++], "stray write of the core");
        else if (i == o.written.size() || e.written[j] < o.written[i])
            report(e.written[j++], "no write of the core");
        else
            ++i, ++j;
    }
}

std::string readsText(const std::vector<BusRead>& reads, bool times) {
    std::string text;
    // Holds the longest item: eight hex digits, an int of eleven characters and four more make 23,
    // then the closing zero.
    char item[32];
    for (const BusRead& r : reads) {
        if (times)
            std::snprintf(item, sizeof item, " %06X.%c@%d", r.address, r.size == 1 ? 'b' : 'w', r.time);
        else
            std::snprintf(item, sizeof item, " %06X.%c", r.address, r.size == 1 ? 'b' : 'w');
        text += item;
    }
    return text.empty() ? " none" : text;
}

// The data reads: address and size of each, in order, and their times where
// the expectation compares them.
void compareReads(const Expectation& e, const Outcome& o, Collector& c) {
    // Lists of different lengths differ at once and the loop is not entered, so the index is good
    // for both.
    bool same = e.reads.size() == o.reads.size();
    for (size_t i = 0; same && i < e.reads.size(); ++i)
        same = e.reads[i].address == o.reads[i].address && e.reads[i].size == o.reads[i].size &&
               (!e.readTimes || e.reads[i].time == o.reads[i].time);
    if (!same)
        c.note(kItemReads, "reads: core" + readsText(o.reads, e.readTimes) + "; expected" +
                               readsText(e.reads, e.readTimes));
}

void compareRun(const Outcome& o, Collector& c) {
    if (!o.pathDifferences.empty()) {
        c.note(kItemPaths, "the run on the fast paths ends otherwise than the run on the general handlers:");
        for (const std::string& line : o.pathDifferences)
            c.note(kItemPaths, "  " + line);
    }
    // The faults value is itself a set of item bits, passed on as it is; 0 means none.
    if (o.faults)
        c.note(o.faults, o.faultNote);
    if (o.result == -1)
        c.note(kItemRun, "the processor halted (cpuExecute returned -1)");
    else if (o.result != kSliceDone)
        c.note(kItemRun, "cpuExecute returned " + std::to_string(o.result));
}

} // namespace

// All five comparisons run whatever the earlier ones found, so the items cover the whole outcome.
// Their order is the order of the lines, the run's own problems first.
Comparison compareWith(const Expectation& e, const Outcome& outcome, bool explain) {
    Collector c{{}, explain};
    compareRun(outcome, c);
    compareState(e, outcome, c);
    compareFrames(e, outcome, c);
    compareWrites(e, outcome, c);
    compareReads(e, outcome, c);
    return c.result;
}

} // namespace korvo::conformance
