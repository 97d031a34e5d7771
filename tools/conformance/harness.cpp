// The memory map and the two runs of a test.
//
// The general run: the 24-bit space as one direct RAM record, and in front
// of it, in the write lists, a callback record over the same space that only
// journals each write (address, old word, new data) before the RAM record
// stores it; an access observer notes every read. The journal tells which
// words the core wrote, where it stacked its frames, and lets a trace frame
// be taken back. Observing accesses empties the core's fast ranges, so every
// access walks the lists and every handler that has a whole-instruction fast
// path leaves it for its general handler. Its fetch list holds the
// instruction's own words in a record of their own before the whole space,
// so that a jump, branch, return or exception looks its target up where the
// fast run moves the PC in place.
//
// The fast run: a second copy of the space as plain RAM records, nothing in
// front of them and nothing observing, so that every access the core can
// make inline is made inline and every fast path that can take the
// instruction takes it. Both runs start from the same memory and state and
// must end alike in every register, the cycles, the count, the pairing
// credit, the capture and every byte of memory; the general run is then
// judged against the reference. Memory is compared where the test or the
// general run put anything; everywhere else both must still hold 0 (and
// the guard strip its 0xFF). The general run's journal holds every write it
// made; the fast run's memory is looked at whole once a file
// (fastMemoryStray): a look at all 16 MB per test would take the runner
// minutes, and watching pages through the host's memory protection costs
// system calls on every test that writes.
#include "tools/conformance/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/observe.h"
#include "cpu/opcode_table.h"
#include "tools/conformance/expectation.h"
#include "tools/conformance/path_differences.h"

namespace korvo::conformance {

namespace {

constexpr uint32_t kSpace = 0x1000000;
constexpr uint32_t kSrTrace = 0x8000;
constexpr uint32_t kSrSupervisor = 0x2000;
constexpr uint32_t kTraceVector = 9 * 4;
// Where the trace vector points unless the test lists it: a PC that no
// instruction of the vectors reaches, so that it marks the trace exception.
constexpr uint32_t kTraceMark = 0x00A5A5A4;
constexpr int32_t kTraceCycles = 36;
constexpr uint16_t kStop = 0x4E72;

// The space, then the guard strip, for each run.
std::vector<uint8_t> generalBlock;
std::vector<uint8_t> fastBlock;
uint8_t* ram = nullptr;     // the general run's memory, which the judgement reads
uint8_t* fastRam = nullptr; // the fast run's

struct JournalEntry {
    uint32_t address; // 24 bits; even for a word
    uint16_t before;  // the word that held the address before the write
    uint16_t data;
    bool word;
    bool group0; // written while a bus or address error frame was built
};
std::vector<JournalEntry> journal;
std::vector<BusRead> reads;
// A word of the fast run's memory that held something before a test put
// its own word there: what an earlier fast run wrote where nothing should be.
int64_t strayUnderTestWord = -1;

void putWord(uint8_t* memory, uint32_t address, uint16_t v) { std::memcpy(memory + (address & 0xFFFFFE), &v, 2); }

void journalWrite(uint32_t address, uint32_t data, bool word) {
    journal.push_back({address, wordAt(ram, address & 0xFFFFFE), static_cast<uint16_t>(data), word,
                       (cpu.runFlags & kRunGroup0) != 0});
}
void journalByte(uint32_t address, uint32_t data, const DataRegion*, int32_t) { journalWrite(address, data, false); }
void journalWord(uint32_t address, uint32_t data, const DataRegion*, int32_t) { journalWrite(address, data, true); }

void noteRead(const BusAccess& a, void*) {
    if (!a.write)
        reads.push_back({a.address, a.size, a.cycleTime});
}

void noResetHook() {}

// The lists of one run.
struct Map {
    FetchRegion fetch[3];
    DataRegion read[2];
    DataRegion writeByte[3];
    DataRegion writeWord[3];
    RegionLists lists;
};
Map general;
Map plain;

void buildMap(Map& m, uint8_t* host, bool journaled) {
    // The general run puts the instruction's record in front (fetchAround).
    const int whole = journaled ? 1 : 0;
    m.fetch[0] = m.fetch[whole] = {0, kSpace - 1, reinterpret_cast<intptr_t>(host)};
    m.fetch[whole + 1] = {kRegionEnd, kRegionEnd, 0};
    const DataRegion direct{0, kSpace - 1, nullptr, host};
    const DataRegion end{kRegionEnd, kRegionEnd, nullptr, nullptr};
    m.read[0] = direct;
    m.read[1] = end;
    if (journaled) {
        m.writeByte[0] = {0, kSpace - 1, reinterpret_cast<void*>(&journalByte), nullptr};
        m.writeWord[0] = {0, kSpace - 1, reinterpret_cast<void*>(&journalWord), nullptr};
        m.writeByte[1] = m.writeWord[1] = direct;
        m.writeByte[2] = m.writeWord[2] = end;
    } else {
        m.writeByte[0] = m.writeWord[0] = direct;
        m.writeByte[1] = m.writeWord[1] = end;
    }
    m.lists = {m.fetch, m.read, m.read, m.writeByte, m.writeWord};
}

// The general run's record of the instruction at pc: its longest form, 10
// bytes, from pc on.
void fetchAround(uint32_t pc) {
    const uint32_t low = pc & 0xFFFFFF;
    general.fetch[0] = {low, std::min<uint32_t>(low + 9, kSpace - 1), reinterpret_cast<intptr_t>(ram)};
}

bool holdsAddress(const CpuState& s, uint32_t address) {
    return std::any_of(s.memory.begin(), s.memory.end(), [=](const MemoryWord& m) { return m.address == address; });
}

uint32_t traceVector() {
    return (static_cast<uint32_t>(wordAt(ram, kTraceVector)) << 16) | wordAt(ram, kTraceVector + 2);
}

// The stack and program state that a trace exception changes.
struct StackState {
    uint32_t sr;
    uint32_t pc;
    uint32_t a7;
    uint32_t asp;
};

// The words the harness puts into memory for the test (the words of both
// states, the opcode and its first extension word, the trace vector): with
// the general run's writes, every word either run may hold other than 0.
template <typename Each>
void forEachTestWord(const VectorTest& t, Each each) {
    each(kTraceVector);
    each(kTraceVector + 2);
    for (const MemoryWord& m : t.initial.memory)
        each(m.address);
    for (const MemoryWord& m : t.final.memory)
        each(m.address);
    each((t.initial.pc - 4) & 0xFFFFFE);
    each((t.initial.pc - 2) & 0xFFFFFE);
}

void loadMemory(uint8_t* memory, const VectorTest& t) {
    const CpuState& in = t.initial;
    putWord(memory, kTraceVector, static_cast<uint16_t>(kTraceMark >> 16));
    putWord(memory, kTraceVector + 2, static_cast<uint16_t>(kTraceMark));
    for (const MemoryWord& m : in.memory)
        putWord(memory, m.address, m.value);
    // The opcode and its first extension word, where the processor found them.
    if (!holdsAddress(in, (in.pc - 4) & 0xFFFFFF))
        putWord(memory, in.pc - 4, in.prefetch[0]);
    if (!holdsAddress(in, (in.pc - 2) & 0xFFFFFF))
        putWord(memory, in.pc - 2, in.prefetch[1]);
}

void loadProcessor(const VectorTest& t, uint32_t startSr, const RegionLists& lists) {
    const CpuState& in = t.initial;
    const bool supervisor = in.sr & kSrSupervisor;
    std::copy(in.d, in.d + 8, cpu.d);
    std::copy(in.a, in.a + 7, cpu.a);
    cpu.a[7] = supervisor ? in.ssp : in.usp;
    cpu.ASP = supervisor ? in.usp : in.ssp;
    cpu.sr = startSr;
    cpu.pc = in.pc - 4;
    cpu.current = lists;
    cpu.supervisor = lists;
    cpu.user = lists;
    cpu.resetHandler = &noResetHook;
    std::memset(cpu.interrupts, 0, sizeof cpu.interrupts);
    cpu.Odometer = 0;
    cpu.pairingCredit = 0;
    cpu.lastInstructionCycles = kCountBefore;
    cpu.halt = HaltReason{};
    dropCapture();
    cpu.tracePending = 0;
    cpu.busErrorRequest = 0;
    cpu.ioMarker = 0;
}

// Memory after both runs, where the test or the general run put anything,
// and the fast run's guard strip.
void compareMemory(const VectorTest& t, std::vector<std::string>& lines) {
    static std::vector<uint32_t> words;
    words.clear();
    forEachTestWord(t, [](uint32_t address) { words.push_back(address); });
    for (const JournalEntry& j : journal)
        words.push_back(j.address & 0xFFFFFE);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    size_t shown = 0;
    for (const uint32_t address : words) {
        const uint16_t f = wordAt(fastRam, address), g = wordAt(ram, address);
        if (f != g && shown++ < 8)
            lines.push_back("memory " + hex(address, 6) + ": fast path " + hex(f, 4) + ", general path " + hex(g, 4));
    }
    if (std::any_of(fastRam + kSpace, fastRam + kSpace + kGuardBytes, [](uint8_t b) { return b != 0xFF; })) {
        lines.push_back("the fast path wrote into the guard strip past the end of the space");
        std::fill(fastRam + kSpace, fastRam + kSpace + kGuardBytes, 0xFF);
    }
}

// The trace exception after the instruction: the last three words the core
// wrote are its frame (PC high and low, then SR) at the new A7, and its last
// two reads the trace vector. Takes it back: memory, A7 (and the mode it
// left), SR, PC, its cycles and its reads.
bool unwindTrace(StackState& st, Outcome& o) {
    const size_t n = journal.size();
    auto isWordAt = [&](size_t i, uint32_t address) {
        return journal[i].word && !journal[i].group0 && journal[i].address == (address & 0xFFFFFF);
    };
    if (n < 3 || !isWordAt(n - 3, st.a7 + 2) || !isWordAt(n - 2, st.a7 + 4) || !isWordAt(n - 1, st.a7) ||
        (st.sr & (kSrTrace | kSrSupervisor)) != kSrSupervisor)
        return false;
    const uint32_t stackedSr = journal[n - 1].data;
    const uint32_t stackedPc = (static_cast<uint32_t>(journal[n - 3].data) << 16) | journal[n - 2].data;
    for (size_t i = n; i-- > n - 3;)
        putWord(ram, journal[i].address, journal[i].before);
    st.a7 += 6;
    if (!(stackedSr & kSrSupervisor))
        std::swap(st.a7, st.asp);
    st.sr = stackedSr;
    st.pc = stackedPc;
    o.charge -= kTraceCycles;
    const size_t r = o.reads.size();
    if (r >= 2 && o.reads[r - 2].address == kTraceVector && o.reads[r - 1].address == kTraceVector + 2)
        o.reads.resize(r - 2);
    return true;
}

void makeBlock(std::vector<uint8_t>& block, uint8_t*& memory) {
    block.assign(kSpace + kGuardBytes, 0);
    std::fill(block.begin() + kSpace, block.end(), 0xFF);
    memory = block.data();
}

} // namespace

void harnessInit() {
    makeBlock(generalBlock, ram);
    makeBlock(fastBlock, fastRam);
    journal.reserve(64);
    reads.reserve(64);
    buildMap(general, ram, true);
    buildMap(plain, fastRam, false);
    cpu.supervisor = general.lists;
    cpu.user = general.lists;
    cpu.current = general.lists;
    cpuBuildOpcodeTable();
}

Outcome runTest(const VectorTest& t) {
    const CpuState& in = t.initial;
    // The trace exception after the instruction needs an even supervisor
    // stack. Where the reference ends with an odd one (an instruction that
    // loads A7 and leaves SR alone), the test runs with T clear and T is
    // put back afterwards.
    const bool traceOnOddStack = (in.sr & kSrTrace) && (t.final.ssp & 1) && !t.takesAddressError();
    const uint32_t startSr = traceOnOddStack ? in.sr & ~kSrTrace : in.sr;

    forEachTestWord(t, [](uint32_t address) {
        if (wordAt(fastRam, address) && strayUnderTestWord < 0)
            strayUnderTestWord = address;
    });
    loadMemory(fastRam, t);
    loadProcessor(t, startSr, plain.lists);
    // Every routine out of line (a general handler run for its fast path, a
    // region-list walk, a lookup) runs on the core's copy of the slice: an
    // opcode no slice holds marks it untouched.
    constexpr uintptr_t kUntouched = 0x10000;
    sliceCopy.opcode = kUntouched;
    const int fastResult = cpuExecute(0);
    const CoreState fast = coreState(fastRam);
    const bool fastThroughout = sliceCopy.opcode == kUntouched;

    loadMemory(ram, t);
    const uint32_t traceHandler = traceVector();
    loadProcessor(t, startSr, general.lists);
    fetchAround(cpu.pc);
    journal.clear();
    reads.clear();
    cpuSetAccessObserver(&noteRead, nullptr);
    Outcome o{};
    o.result = cpuExecute(0);
    cpuSetAccessObserver(nullptr, nullptr);
    PathDifferences differences{o.pathDifferences, ""};
    differences.value("cpuExecute's result", -1, fastResult, o.result);
    differences.states(fast, coreState(ram));
    compareMemory(t, o.pathDifferences);
    o.charge = cpu.Odometer;
    o.nominal = cpu.lastInstructionCycles;
    o.memory = ram;
    o.reads = reads;
    o.fastThroughout = fastThroughout;

    StackState st{cpu.sr, cpu.pc, cpu.a[7], cpu.ASP};
    const bool traced = (startSr & kSrTrace) && st.pc == traceHandler;
    const bool unwound = traced && unwindTrace(st, o);
    if (traced && !unwound && traceHandler == kTraceMark) {
        o.faults |= kItemTrace;
        o.faultNote = "the trace exception's frame is not the last thing written at the supervisor stack";
    } else if (!traced && (startSr & kSrTrace) && (t.final.sr & kSrTrace) && !t.takesAddressError()) {
        // The reference kept T, so it took no exception: the core owes a trace.
        o.faults |= kItemTrace;
        o.faultNote = "no trace exception after an instruction run with T set";
    }
    if (traceOnOddStack)
        st.sr |= kSrTrace;

    std::copy(cpu.d, cpu.d + 8, o.d);
    std::copy(cpu.a, cpu.a + 7, o.a);
    const bool supervisor = st.sr & kSrSupervisor;
    o.usp = supervisor ? st.asp : st.a7;
    o.ssp = supervisor ? st.a7 : st.asp;
    o.sr = st.sr;
    // The vectors give the PC as the prefetch address, 4 past the next
    // instruction; a STOP that stops does not fetch ahead, and there the
    // reference's PC is the next instruction itself.
    const bool stops = t.opcode() == kStop && (in.sr & kSrSupervisor);
    o.pc = stops ? st.pc : st.pc + 4;

    // The words the instruction wrote; the trace frame taken back is none.
    const size_t written = journal.size() - (unwound ? 3 : 0);
    for (size_t i = 0; i < written; ++i)
        o.written.push_back(journal[i].address & 0xFFFFFE);
    std::sort(o.written.begin(), o.written.end());
    o.written.erase(std::unique(o.written.begin(), o.written.end()), o.written.end());
    return o;
}

void harnessClean(const VectorTest& t) {
    auto clear = [](uint32_t address) {
        putWord(ram, address, 0);
        putWord(fastRam, address, 0);
    };
    forEachTestWord(t, clear);
    for (const JournalEntry& e : journal)
        clear(e.address);
    journal.clear();
}

int64_t fastMemoryStray() {
    if (strayUnderTestWord >= 0)
        return strayUnderTestWord;
    static const uint8_t zeros[4096] = {};
    for (uint32_t k = 0; k < kSpace; k += sizeof zeros) {
        if (std::memcmp(fastRam + k, zeros, sizeof zeros) == 0)
            continue;
        for (uint32_t i = 0; i < sizeof zeros; i += 2)
            if (wordAt(fastRam, k + i))
                return k + i;
    }
    return -1;
}

void clearFastMemory() {
    std::fill(fastRam, fastRam + kSpace, 0);
    strayUnderTestWord = -1;
}

} // namespace korvo::conformance
