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
