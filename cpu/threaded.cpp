// The threaded entries of the handlers and the table of them.
#include "cpu/threaded.h"
#include <algorithm>
#include <utility>
#include <vector>
#include "cpu/opcode_table.h"

namespace korvo {

ThreadedHandler threadedTable[65536];
Slice threadedExit;

namespace {

std::vector<std::pair<OpHandler, ThreadedHandler>>& entries() {
    static std::vector<std::pair<OpHandler, ThreadedHandler>> list;
    return list;
}

// A handler without an entry of its own is called out of line through the
// plain table, then the entry runs on as every entry does.
Cont callThroughPlainTable(Slice& s) { return opcodeTable[s.opcode](s); }

} // namespace

Cont threadedFromCapture(const uint8_t* hostPC, int32_t cyclesLeft, uintptr_t, uint32_t flags) {
    const uintptr_t op = cpu.prefetchWords[0];
    // Tested rather than cleared each time: a store here would be
    // half-covered by the two-byte load of the request and fault flags in
    // the next entry, which the host cannot forward.
    if (cpu.accessFaulted) [[unlikely]] {
        cpu.accessFaulted = 0;
        cpu.faultLeftUser = 0;
    }
    return threadedTable[op](hostPC + 2, cyclesLeft, op, flags);
}

bool registerThreadedEntry(OpHandler plain, ThreadedHandler threaded) {
    entries().emplace_back(plain, threaded);
    return true;
}

ThreadedHandler threadedEntryFor(OpHandler plain) {
    static const bool sorted = [] {
        std::sort(entries().begin(), entries().end());
        return true;
    }();
    (void)sorted;
    const auto& list = entries();
    const auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(plain, ThreadedHandler{}));
    return it != list.end() && it->first == plain ? it->second : &threadedEntry<&callThroughPlainTable>;
}

} // namespace korvo
