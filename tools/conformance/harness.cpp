// The memory map and the single-instruction run.
//
// Both modes see one map: the 24-bit space as one direct RAM record, and in
// front of it, in the write lists, a callback record over the same space
// that only journals each write (address, old word, new data) before the
// RAM record stores it. The journal tells which words the core wrote, where
// it stacked its frames, and lets a trace frame be taken back.
#include "tools/conformance/harness.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/opcode_table.h"
#include "tools/conformance/expectation.h"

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

std::vector<uint8_t> memoryBlock;
uint8_t* ram = nullptr;

struct JournalEntry {
    uint32_t address; // 24 bits; even for a word
    uint16_t before;  // the word that held the address before the write
    uint16_t data;
    bool word;
    bool group0; // written while a bus or address error frame was built
};
std::vector<JournalEntry> journal;

void putWord(uint32_t address, uint16_t v) { std::memcpy(ram + (address & 0xFFFFFE), &v, 2); }

void journalWrite(uint32_t address, uint32_t data, bool word) {
    journal.push_back({address, wordAt(ram, address & 0xFFFFFE), static_cast<uint16_t>(data), word,
                       (cpu.runFlags & kRunGroup0) != 0});
}
void journalByte(uint32_t address, uint32_t data, const DataRegion*, int32_t) { journalWrite(address, data, false); }
void journalWord(uint32_t address, uint32_t data, const DataRegion*, int32_t) { journalWrite(address, data, true); }

void noResetHook() {}

FetchRegion fetchList[2];
DataRegion readList[2];
DataRegion writeByteList[3];
DataRegion writeWordList[3];
RegionLists lists;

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

void loadTest(const VectorTest& t, uint32_t startSr) {
    const CpuState& in = t.initial;
    putWord(kTraceVector, static_cast<uint16_t>(kTraceMark >> 16));
    putWord(kTraceVector + 2, static_cast<uint16_t>(kTraceMark));
    for (const MemoryWord& m : in.memory)
        putWord(m.address, m.value);
    // The opcode and its first extension word, where the processor found them.
    if (!holdsAddress(in, (in.pc - 4) & 0xFFFFFF))
        putWord(in.pc - 4, in.prefetch[0]);
    if (!holdsAddress(in, (in.pc - 2) & 0xFFFFFF))
        putWord(in.pc - 2, in.prefetch[1]);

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
    dropCapture();
    cpu.tracePending = 0;
    cpu.busErrorRequest = 0;
    cpu.ioMarker = 0;
    journal.clear();
}

// The trace exception after the instruction: the last three words the core
// wrote are its frame (PC high and low, then SR) at the new A7. Takes it
// back: memory, A7 (and the mode it left), SR, PC and its cycles.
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
        putWord(journal[i].address, journal[i].before);
    st.a7 += 6;
    if (!(stackedSr & kSrSupervisor))
        std::swap(st.a7, st.asp);
    st.sr = stackedSr;
    st.pc = stackedPc;
    o.charge -= kTraceCycles;
    return true;
}

} // namespace

void harnessInit() {
    memoryBlock.assign(kSpace + kGuardBytes, 0);
    std::fill(memoryBlock.begin() + kSpace, memoryBlock.end(), 0xFF);
    ram = memoryBlock.data();
    journal.reserve(64);

    fetchList[0] = {0, kSpace - 1, reinterpret_cast<intptr_t>(ram)};
    fetchList[1] = {kRegionEnd, kRegionEnd, 0};
    const DataRegion direct{0, kSpace - 1, nullptr, ram};
    const DataRegion end{kRegionEnd, kRegionEnd, nullptr, nullptr};
    readList[0] = direct;
    readList[1] = end;
    writeByteList[0] = {0, kSpace - 1, reinterpret_cast<void*>(&journalByte), nullptr};
    writeByteList[1] = direct;
    writeByteList[2] = end;
    writeWordList[0] = {0, kSpace - 1, reinterpret_cast<void*>(&journalWord), nullptr};
    writeWordList[1] = direct;
    writeWordList[2] = end;
    lists = {fetchList, readList, readList, writeByteList, writeWordList};

    cpu.supervisor = lists;
    cpu.user = lists;
    cpu.current = lists;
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
    loadTest(t, startSr);
    const uint32_t traceHandler = traceVector();

    Outcome o{};
    o.result = cpuExecute(0);
    o.charge = cpu.Odometer;
    o.nominal = cpu.lastInstructionCycles;
    o.memory = ram;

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
    for (const MemoryWord& m : t.initial.memory)
        putWord(m.address, 0);
    for (const MemoryWord& m : t.final.memory)
        putWord(m.address, 0);
    for (const JournalEntry& e : journal)
        putWord(e.address, 0);
    putWord(t.initial.pc - 4, 0);
    putWord(t.initial.pc - 2, 0);
    putWord(kTraceVector, 0);
    putWord(kTraceVector + 2, 0);
    journal.clear();
}

} // namespace korvo::conformance
