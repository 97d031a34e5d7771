// The threaded entries of the handlers and the table of them.
#include "cpu/threaded.h"
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include "cpu/opcode_table.h"

namespace korvo {

// Handlers register a threaded entry, a counted entry and a counter; the lookups lead from a plain
// handler to its threaded entry, and from that to the counted one. All registrations must come
// before the first lookup, which sorts the shared list once: a later one would land unsorted in a
// binary search. A handler that never registered gets the generic entry, which calls it through
// the plain table by opcode.
ThreadedHandler threadedTable[65536];
Slice threadedExit;

namespace {

struct Entries {
    OpHandler plain;
    ThreadedHandler threaded;
    ThreadedHandler counted;
    uint64_t* count;
};

// Built on first use, so registrations run from other files' static initializers find a live list
// in whatever order they come.
std::vector<Entries>& entries() {
    static std::vector<Entries> list;
    return list;
}

// A handler without an entry of its own is called out of line through the
// plain table, then the entry runs on as every entry does.
Cont callThroughPlainTable(Slice& s) { return opcodeTable[s.opcode](s); }

constexpr ThreadedHandler kGenericEntry = &threadedEntry<&callThroughPlainTable>;
constexpr ThreadedHandler kGenericCounted = &countedEntry<&callThroughPlainTable>;

// The list sorted by plain handler, once all registrations are in.
const std::vector<Entries>& byPlain() {
    // Sorted on the first call alone. std::less orders unrelated pointers totally, which a bare <
    // does not promise.
    static const bool sorted = [] {
        std::sort(entries().begin(), entries().end(),
                  [](const Entries& a, const Entries& b) { return std::less<>()(a.plain, b.plain); });
        return true;
    }();
    (void)sorted;
    return entries();
}

} // namespace

bool registerThreadedEntry(OpHandler plain, ThreadedHandler threaded, ThreadedHandler counted, uint64_t* count) {
    entries().push_back({plain, threaded, counted, count});
    return true;
}

uint64_t countedEntriesTotal() {
    // The generic entry is not in the list, so its counter is added separately.
    uint64_t n = EntryCount<&callThroughPlainTable>::value;
    for (const Entries& e : entries())
        n += *e.count;
    return n;
}

void clearCountedEntries() {
    EntryCount<&callThroughPlainTable>::value = 0;
    for (const Entries& e : entries())
        *e.count = 0;
}

ThreadedHandler threadedEntryFor(OpHandler plain) {
    const auto& list = byPlain();
    const auto it = std::lower_bound(list.begin(), list.end(), plain,
                                     [](const Entries& e, OpHandler h) { return std::less<>()(e.plain, h); });
    // The search stops at the first handler not below the key, which may be another one or the
    // end.
    return it != list.end() && it->plain == plain ? it->threaded : kGenericEntry;
}

ThreadedHandler countedEntryFor(ThreadedHandler threaded) {
    static const std::vector<std::pair<ThreadedHandler, ThreadedHandler>> byThreaded = [] {
        std::vector<std::pair<ThreadedHandler, ThreadedHandler>> v;
        for (const Entries& e : byPlain())
            v.emplace_back(e.threaded, e.counted);
        // Added by hand so that opcodes on the fallback have a counted entry too.
        v.emplace_back(kGenericEntry, kGenericCounted);
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
        return v;
    }();
    const auto it = std::lower_bound(byThreaded.begin(), byThreaded.end(), threaded,
                                     [](const auto& e, ThreadedHandler h) { return std::less<>()(e.first, h); });
    // An unknown entry gives nullptr here, not the generic one.
    return it != byThreaded.end() && it->first == threaded ? it->second : nullptr;
}

} // namespace korvo
