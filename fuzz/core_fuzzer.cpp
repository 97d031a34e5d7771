// Fuzzes the 68000 core: the input chooses a memory map, the registers, the
// bytes of memory, what the region callbacks do, and a series of slices and
// calls between slices. After every call the invariants of the slice loop
// are checked; the sanitizers watch every access of the core.
//
// Input, read front to back (big-endian; missing bytes read 0):
//   u8  setup       bit 0: install a reset hook; bit 1: the core's own
//                   dispatch, whose threaded entries run on without the
//                   counting dispatch's checks after every instruction;
//                   bit 2: the access observer (every access walks);
//                   bit 3: an exception observer that stops the slice at
//                   the handler of every exception of an odd vector
//   u8  blocks      1 + n % 4 host blocks, each:
//         u32 base  68000 address (even, 24 bits)
//         u16 words size in words: 1 + n % 0x8000
//         u16 n     then n bytes of memory from base, 68000 byte order
//   u8  records     n % 16 region records, in list order, each:
//         u8  kind  % 3: 0 direct, 1 direct read-only, 2 callback
//         u8  lists bit 0 fetch (direct only), 1 read byte, 2 read word,
//                   3 write byte, 4 write word; bit 5 supervisor set,
//                   bit 6 user set (neither: both)
//         u8  block the host block of a direct record
//         u32 start direct: byte offset into the block; callback: address
//         u16 words the record's length in words (at least 1, clipped)
//   u32 x 16        D0-D7, A0-A7;  u32 ASP;  u16 SR;  u32 PC
//   u8  actions     1 + n % 16 callback actions, used in turn, each:
//         u8 kind, u8 argument, u16 value (what a read answers)
//   then up to 48 steps until the input ends, each u8 operation, u16 value:
//         op % 8: 0 slice of (int16) value cycles; 1 slice of value % 64;
//         2 slice of value; 3 slice of -(value % 256); 4 interrupt request
//         (level and vector from value, op bit 3: a vector out of range)
//         then a slice of 256; 5 flush; 6 reset; 7 by value % 4: odometer
//         trip, peekWord or pokeByte (u32 address follows), context copy
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "cpu/core.h"
#include "cpu/cpu.h"
#include "cpu/interrupts.h"
#include "cpu/observe.h"
#include "cpu/opcode_table.h"
#include "cpu/threaded.h"
#include "fuzz/fuzz_input.h"

using namespace korvo;

namespace {

// ---- the memory map ----

struct Block {
    uint32_t base;
    uint32_t size;
    std::unique_ptr<uint8_t[]> host; // size bytes, then the guard strip
};

struct Map {
    std::vector<Block> blocks;
    // Lists of the supervisor set (index 0) and the user set (index 1).
    std::vector<FetchRegion> fetch[2];
    std::vector<DataRegion> data[2][4]; // read byte, read word, write byte, write word
};

Map map;

bool pcInFetchRecord(uint32_t pc) {
    const std::vector<FetchRegion>& list = map.fetch[(cpu.sr & 0x2000) ? 0 : 1];
    const uint32_t a = pc & 0xFFFFFF;
    for (const FetchRegion& r : list)
        if (r.low != kRegionEnd && a >= r.low && a <= r.high)
            return true;
    return false;
}

// The guard strips are never part of a data record: nothing may write them.
void checkGuards() {
    for (const Block& b : map.blocks)
        for (size_t i = 0; i < kGuardBytes; ++i)
            REQUIRE(b.host[b.size + i] == 0xFF, b.base, i);
}

// ---- what the callbacks do ----

struct Action {
    uint8_t kind;
    uint8_t arg;
    uint16_t value;
};

struct CallbackState {
    Action actions[16];
    size_t count = 1;
    size_t next = 0;
    uint32_t lastAddress = 0;
    int32_t lastTime = 0;
    uint64_t lastSinceReset = 0;
    bool released = false; // a callback cut the slice
};

CallbackState callbacks;

// Per slice, what the counting dispatch saw.
struct SliceWatch {
    int32_t budget = 0;
    bool cut = false;            // the budget was lowered
    bool dispatched = false;
    long long lastConsumed = 0;  // cycles the slice had used after its last instruction
    bool lastQuiet = false;      // and nothing was due at the slice end after it
    // The exception observer stopped the slice at this handler's address.
    std::optional<uint32_t> stoppedAt;
};

SliceWatch watch;
uint64_t instructions = 0;
// KORVO_FUZZ_STATS set: the count of instructions run so far is printed at
// every ten million.
bool reportInstructions = false;
uint64_t instructionsReported = 0;
uint64_t resetHookCalls = 0;

void callbackChecks(uint32_t address, const DataRegion* r, int32_t t, bool word) {
    REQUIRE(address <= 0xFFFFFF, address);
    REQUIRE(address >= r->low && address <= r->high, address, r->low);
    REQUIRE(!word || !(address & 1), address);
    if (cpu.runFlags & kRunSlice) {
        // The cycle time is the odometer plus what the slice has used, as
        // cpuReadOdometer says; the second call of a long comes 4 cycles
        // after the first, whatever wait states the first charged.
        REQUIRE(t == cpuReadOdometer(), t, cpuReadOdometer());
        const bool secondOfLong = address == callbacks.lastAddress + 2 && callbacks.lastTime + 4 == t;
        REQUIRE(!secondOfLong || cpuCyclesSinceReset() == callbacks.lastSinceReset + 4, cpuCyclesSinceReset(),
                callbacks.lastSinceReset);
    } else {
        // The interrupt entry of a flush, between slices.
        REQUIRE(t >= cpu.Odometer, t, cpu.Odometer);
    }
    callbacks.lastAddress = address;
    callbacks.lastTime = t;
    callbacks.lastSinceReset = cpuCyclesSinceReset();
}

uint32_t act() {
    const Action& a = callbacks.actions[callbacks.next++ % callbacks.count];
    switch (a.kind % 8) {
    case 1: // wait states
        cpu.savedCycles -= a.arg % 16;
        break;
    case 2:
        cpuRequestBusError();
        break;
    case 3: {
        const int r = cpuRequestInterrupt(1 + a.arg % 7, static_cast<int>(a.value % 258) - 2);
        REQUIRE(r == 0 || r == 1, r);
        break;
    }
    case 4:
        if (cpu.runFlags & kRunSlice)
            callbacks.released = true;
        REQUIRE(cpuReleaseTimeslice() == 0);
        break;
    case 5:
        (void)cpuReadPC();
        break;
    case 6: // a slow device
        cpu.savedCycles -= a.arg * 8;
        break;
    case 7:
        cpu.savedCycles -= a.arg % 16;
        cpuRequestBusError();
        break;
    default:
        break;
    }
    return a.value;
}

uint32_t readByteCb(uint32_t address, const DataRegion* r, int32_t t) {
    callbackChecks(address, r, t, false);
    return act();
}
uint32_t readWordCb(uint32_t address, const DataRegion* r, int32_t t) {
    callbackChecks(address, r, t, true);
    return act();
}
void writeByteCb(uint32_t address, uint32_t data, const DataRegion* r, int32_t t) {
    callbackChecks(address, r, t, false);
    REQUIRE(data <= 0xFF, data);
    act();
}
void writeWordCb(uint32_t address, uint32_t data, const DataRegion* r, int32_t t) {
    callbackChecks(address, r, t, true);
    REQUIRE(data <= 0xFFFF, data);
    act();
}

void resetHook() {
    REQUIRE(cpu.runFlags & kRunSlice);
    ++resetHookCalls;
}

// ---- the counting dispatch ----

// The core's instruction observer (cpu/observe.h) sees every instruction;
// without it the core's own threaded entries run on from one to the next.
bool observing = false;

ObserverVerdict beforeInstruction(InstructionStep&, void*) {
    ++instructions;
    if (cpu.sliceLength != watch.budget)
        watch.cut = true;
    return ObserverVerdict::Run;
}

ObserverVerdict afterInstruction(InstructionStep& step, void*) {
    if (cpu.sliceLength != watch.budget)
        watch.cut = true;
    watch.dispatched = true;
    // STOP's step ends after its own cycles, and the rest of the slice, if
    // any, passes stopped.
    watch.lastConsumed = static_cast<long long>(step.endTime) - cpu.Odometer;
    if (cpu.interrupts[0] & kStoppedBit)
        watch.lastConsumed =
            std::max(watch.lastConsumed, static_cast<long long>(cpu.sliceLength) - cpu.deferredCycles);
    // A pending halt ends the slice at once; otherwise the slice end takes
    // a trace or an interrupt when one is due.
    watch.lastQuiet = cpu.haltPending || (!cpu.tracePending && !dueInterrupts());
    return ObserverVerdict::Run;
}

const InstructionObserver counting{&beforeInstruction, &afterInstruction, nullptr, nullptr, nullptr};

// The access observer, when the input asks for it: every access then takes
// the region-list walk, which reports it.
void checkAccess(const BusAccess& a, void*) {
    REQUIRE(a.address <= 0xFFFFFF, a.address);
    REQUIRE(a.size == 1 || a.size == 2, a.size);
    REQUIRE(a.value <= (a.size == 1 ? 0xFFu : 0xFFFFu), a.value);
    REQUIRE(a.size == 1 || !(a.address & 1), a.address);
}

// The exception observer, when the input asks for it: told of every entry
// (a frame that could not be stacked only by a bus or address error), it
// stops the slice at the handler of every odd vector. The slice then ends
// at the handler of the last exception taken: the instruction that raised
// the stopping one may run on into another.
ObserverVerdict stopAtOddVectors(const ExceptionEntry& e, void*) {
    REQUIRE(e.frameBytes == 6 || e.frameBytes == 14, e.frameBytes);
    REQUIRE(e.stacked || e.frameBytes == 14);
    REQUIRE(e.access == FaultAccess::None || e.frameBytes == 14);
    const bool stop = e.vector & 1;
    if ((cpu.runFlags & kRunSlice) && (stop || watch.stoppedAt))
        watch.stoppedAt = e.handler;
    return stop ? ObserverVerdict::Stop : ObserverVerdict::Run;
}

// ---- building the machine from the input ----

void buildMap(fuzz::Input& in) {
    map = Map{};
    const int blocks = 1 + in.u8() % 4;
    for (int i = 0; i < blocks; ++i) {
        Block b;
        b.base = in.u32() & 0xFFFFFE;
        b.size = 2 * (1 + in.u16() % 0x8000u);
        if (b.base + b.size > 0x1000000)
            b.size = 0x1000000 - b.base;
        b.host.reset(new uint8_t[b.size + kGuardBytes]);
        std::memset(b.host.get(), 0, b.size);
        std::memset(b.host.get() + b.size, 0xFF, kGuardBytes);
        const uint8_t* content;
        const size_t n = in.bytes(content, in.u16());
        for (size_t k = 0; k < n && k < b.size; ++k)
            b.host[k ^ 1] = content[k]; // the word-swapped layout
        map.blocks.push_back(std::move(b));
    }

    const int records = in.u8() % 16;
    for (int i = 0; i < records; ++i) {
        const int kind = in.u8() % 3;
        const uint8_t lists = in.u8();
        const Block& b = map.blocks[in.u8() % map.blocks.size()];
        const uint32_t start = in.u32();
        const uint32_t words = 1 + in.u16();
        uint32_t low, high;
        if (kind == 2) {
            low = start & 0xFFFFFE;
            high = low + 2 * words - 1;
            if (high > 0xFFFFFF)
                high = 0xFFFFFF;
        } else {
            low = b.base + ((start % b.size) & ~1u);
            high = low + 2 * words - 1;
            if (high > b.base + b.size - 1)
                high = b.base + b.size - 1;
        }
        uint8_t* hostLow = kind == 2 ? nullptr : b.host.get() + (low - b.base);
        const bool sets[2] = {(lists & 0x20) || !(lists & 0x60), (lists & 0x40) || !(lists & 0x60)};
        for (int set = 0; set < 2; ++set) {
            if (!sets[set])
                continue;
            if ((lists & 1) && kind != 2)
                map.fetch[set].push_back(
                    {low, high, reinterpret_cast<intptr_t>(b.host.get()) - static_cast<intptr_t>(b.base)});
            void* const handlers[4] = {reinterpret_cast<void*>(&readByteCb), reinterpret_cast<void*>(&readWordCb),
                                       reinterpret_cast<void*>(&writeByteCb), reinterpret_cast<void*>(&writeWordCb)};
            for (int l = 0; l < 4; ++l) {
                if (!(lists & (2 << l)) || (kind == 1 && l >= 2))
                    continue;
                map.data[set][l].push_back({low, high, kind == 2 ? handlers[l] : nullptr, hostLow});
            }
        }
    }
    for (int set = 0; set < 2; ++set) {
        map.fetch[set].push_back({kRegionEnd, kRegionEnd, 0});
        for (auto& list : map.data[set])
            list.push_back({kRegionEnd, kRegionEnd, nullptr, nullptr});
    }
    auto lists = [](int set) {
        return RegionLists{map.fetch[set].data(), map.data[set][0].data(), map.data[set][1].data(),
                           map.data[set][2].data(), map.data[set][3].data()};
    };
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    cpu.supervisor = lists(0);
    cpu.user = lists(1);
}

void loadRegisters(fuzz::Input& in, bool hook) {
    for (uint32_t& r : cpu.d)
        r = in.u32();
    for (uint32_t& r : cpu.a)
        r = in.u32();
    cpu.ASP = in.u32();
    cpu.sr = in.u16() & 0xA71F;
    cpu.pc = in.u32();
    cpu.current = (cpu.sr & 0x2000) ? cpu.supervisor : cpu.user;
    cpu.resetHandler = hook ? &resetHook : nullptr;

    callbacks = CallbackState{};
    callbacks.count = 1 + in.u8() % 16;
    for (size_t i = 0; i < callbacks.count; ++i)
        callbacks.actions[i] = {in.u8(), in.u8(), in.u16()};
}

// ---- the checks between calls ----

bool sameLists(const RegionLists& a, const RegionLists& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What holds whenever no slice runs.
void checkIdle() {
    REQUIRE(cpu.runFlags == 0, cpu.runFlags);
    REQUIRE(cpu.sliceLength == 0, cpu.sliceLength);
    REQUIRE(cpu.deferredCycles == 0, cpu.deferredCycles);
    REQUIRE(cpu.savedCycles == -1, cpu.savedCycles);
    REQUIRE(cpu.haltPending == 0);
    REQUIRE((cpu.sr & ~0xA71Fu) == 0, cpu.sr);
    REQUIRE(sameLists(cpu.current, (cpu.sr & 0x2000) ? cpu.supervisor : cpu.user), cpu.sr);
    checkGuards();
}

bool halted = false; // cpuExecute reported a halt and no reset came since

void runSlice(int32_t budget) {
    CpuContext before;
    std::memcpy(&before, &cpu, sizeof cpu);
    const bool wasHalted = cpuIsHalted();
    const bool wasStopped = cpuIsStopped();
    REQUIRE(wasHalted || !halted);
    watch = SliceWatch{};
    watch.budget = budget;
    callbacks.released = false;
    // The two calls of a long come in one slice: no address follows this one.
    callbacks.lastAddress = 0x80000000;

    const int result = cpuExecute(budget);
    const long long delta = static_cast<long long>(cpu.Odometer) - before.Odometer;
    checkIdle();
    // The count since reset grows with the odometer (nothing trips it here).
    REQUIRE(static_cast<int64_t>(cpu.cycleCount - before.cycleCount) == delta, cpu.cycleCount - before.cycleCount,
            delta);

    if (wasHalted) {
        // Nothing at all happens to a halted processor.
        REQUIRE(result == -1, result);
        REQUIRE(std::memcmp(&before, &cpu, sizeof cpu) == 0);
        return;
    }
    if (wasStopped) {
        // The whole budget elapses (none for a budget of 0 or less) and
        // nothing else changes.
        REQUIRE(result == kSliceDone, result);
        CpuContext expected;
        std::memcpy(&expected, &before, sizeof cpu);
        const int elapsed = budget > 0 ? budget : 0;
        expected.Odometer += elapsed;
        expected.cycleCount += static_cast<uint64_t>(elapsed);
        REQUIRE(std::memcmp(&expected, &cpu, sizeof cpu) == 0);
        return;
    }

    // One of the three kinds of result.
    if (result == -1) {
        REQUIRE(cpuIsHalted());
        halted = true;
    } else if (result == kSliceDone) {
        REQUIRE(!cpuIsHalted(), cpu.pc, cpu.ir);
    } else {
        REQUIRE(result >= 0 && result <= 0xFFFFFF, result);
        REQUIRE(cpu.resetHandler == nullptr);
        REQUIRE((cpu.pc & 0xFFFFFF) == static_cast<uint32_t>(result), cpu.pc, result);
        REQUIRE(!cpuIsHalted() && !cpuIsStopped());
    }

    // Every slice runs at least one instruction, unless a bus error taken at
    // a fetch finds no handler and halts, and the odometer grows by exactly
    // what the slice had used after its last instruction, unless the slice
    // end took a trace or an interrupt or the processor halted, which only
    // add to it.
    REQUIRE(delta >= 0, delta);
    // A stop at a handler ends the slice there, with nothing of the
    // handler run and no interrupt taken after it.
    if (watch.stoppedAt && result == kSliceDone)
        REQUIRE(cpu.pc == *watch.stoppedAt, cpu.pc, *watch.stoppedAt);
    if (!observing)
        return;
    // An exception taken before the first instruction (an interrupt, a
    // fetch that fails) may stop the slice with none run.
    REQUIRE(watch.dispatched || result == -1 || watch.stoppedAt);
    if (watch.dispatched && watch.lastQuiet && result != -1 && !watch.stoppedAt)
        REQUIRE(delta == watch.lastConsumed, delta, watch.lastConsumed);
    else if (watch.dispatched)
        REQUIRE(delta >= watch.lastConsumed, delta, watch.lastConsumed);
    // A slice that nothing cut spends at least its budget.
    const bool cut = watch.cut || callbacks.released || !pcInFetchRecord(cpu.pc) || watch.stoppedAt;
    if (!cut && watch.lastQuiet && result == kSliceDone)
        REQUIRE(delta >= budget, delta, budget);
}

void requestInterrupt(uint8_t op, uint16_t value) {
    const int level = static_cast<int8_t>(value >> 8) % 10;
    int vector = static_cast<int>(value & 0xFF) - 2;
    if (op & 8)
        vector = (value & 0x80) ? 256 + (value & 0x7F) : -3 - (value & 0x7F);
    const uint8_t pendingBefore = cpu.interrupts[0];
    const uint8_t vectorBefore = (level >= 1 && level <= 7) ? cpu.interrupts[level] : 0;
    const int r = cpuRequestInterrupt(level, vector);
    if (level < 1 || level > 7 || vector < -2 || vector > 255) {
        REQUIRE(r == 2, r);
        REQUIRE(cpu.interrupts[0] == pendingBefore);
        return;
    }
    const uint8_t bit = static_cast<uint8_t>(1u << level);
    if (pendingBefore & bit) {
        REQUIRE(r == 1, r);
        REQUIRE(cpu.interrupts[0] == pendingBefore && cpu.interrupts[level] == vectorBefore);
        return;
    }
    REQUIRE(r == 0, r);
    REQUIRE(cpu.interrupts[0] & bit);
    const int expected = vector == -2 ? 24 : vector == -1 ? 24 + level : vector;
    REQUIRE(cpu.interrupts[level] == expected, cpu.interrupts[level], expected);
    if (halted)
        REQUIRE(cpuIsHalted());
    checkIdle();
}

void flush() {
    const int32_t odometer = cpu.Odometer;
    const uint64_t count = cpu.cycleCount;
    const bool due = dueInterrupts() != 0;
    const bool wasHalted = cpuIsHalted();
    REQUIRE(wasHalted || !halted);
    cpuFlushInterrupts();
    checkIdle();
    if (wasHalted) {
        REQUIRE(cpuIsHalted());
        REQUIRE(cpu.Odometer == odometer);
        return;
    }
    REQUIRE(cpu.Odometer == odometer + (due ? 56 : 0), cpu.Odometer - odometer, due);
    REQUIRE(cpu.cycleCount == count + (due ? 56 : 0), cpu.cycleCount - count, due);
    // A fault while the interrupt's frame is built halts the processor.
    halted = cpuIsHalted();
}

void reset() {
    const int r = cpuReset();
    checkIdle();
    REQUIRE(r == 0 || r == 1 || r == -1, r);
    REQUIRE(cpu.cycleCount == 0, cpu.cycleCount);
    halted = false;
    if (r == 0) {
        REQUIRE(!cpuIsHalted() && !cpuIsStopped());
        REQUIRE(cpu.sr == 0x2700, cpu.sr);
        REQUIRE(!(cpu.pc & 1), cpu.pc);
        // Nothing the program before left for its next instruction stays.
        REQUIRE(!cpu.busErrorRequest && !cpu.prefetchPtr && !cpu.captureLive);
        REQUIRE(cpu.pairingCredit == 0 && cpu.lastInstructionCycles == 0, cpu.pairingCredit,
                cpu.lastInstructionCycles);
    } else {
        REQUIRE(cpuIsHalted());
        halted = true;
    }
}

// What the host does between slices: the odometer, the debugger's memory
// access and the context copy. None of it moves the cycle time.
void hostAccess(uint16_t value, fuzz::Input& in) {
    const int32_t odometer = cpu.Odometer;
    const uint64_t count = cpu.cycleCount;
    switch (value % 4) {
    case 0:
        REQUIRE(cpuTripOdometer() == odometer);
        REQUIRE(cpu.Odometer == 0);
        break;
    case 1: {
        // A word, or all 32 bits set where no record holds the address.
        const uint32_t word = peekWord(in.u32());
        REQUIRE(word <= 0xFFFF || word == 0xFFFFFFFF, word);
        break;
    }
    case 2:
        (void)pokeByte(in.u32(), value >> 8);
        break;
    case 3: {
        std::vector<uint8_t> block(static_cast<size_t>(cpuGetContextSize()));
        REQUIRE(cpuGetContext(block.data()) == 0);
        // Another machine takes the core in between and leaves its own
        // state between instructions; the block brings this one's back.
        CpuContext kept;
        std::memcpy(&kept, &cpu, sizeof cpu);
        cpu.prefetchPtr = nullptr;
        cpu.prefetchWords[0] = static_cast<uint16_t>(~kept.prefetchWords[0]);
        cpu.pairingCredit = 4 - kept.pairingCredit;
        cpu.lastInstructionCycles = static_cast<int16_t>(kept.lastInstructionCycles + 2);
        cpu.busErrorRequest = !kept.busErrorRequest;
        cpu.ir = ~kept.ir;
        cpu.accessAddress = ~kept.accessAddress;
        REQUIRE(cpuSetContext(block.data()) == 0);
        REQUIRE(cpu.prefetchPtr == kept.prefetchPtr && cpu.prefetchWords[0] == kept.prefetchWords[0] &&
                cpu.prefetchWords[1] == kept.prefetchWords[1]);
        REQUIRE(cpu.pairingCredit == kept.pairingCredit, cpu.pairingCredit, kept.pairingCredit);
        REQUIRE(cpu.lastInstructionCycles == kept.lastInstructionCycles, cpu.lastInstructionCycles,
                kept.lastInstructionCycles);
        REQUIRE(cpu.busErrorRequest == kept.busErrorRequest && cpu.ir == kept.ir &&
                cpu.accessAddress == kept.accessAddress);
        break;
    }
    }
    if (value % 4 != 0)
        REQUIRE(cpu.Odometer == odometer);
    REQUIRE(cpuReadOdometer() == cpu.Odometer, cpuReadOdometer(), cpu.Odometer);
    REQUIRE(cpuCyclesSinceReset() == count && cpu.cycleCount == count, cpu.cycleCount, count);
    checkIdle();
}

// Switches between the counting dispatch and the core's own (whose threaded
// entries run instruction after instruction without coming back).
void useDispatch(bool observe) {
    if (observe == observing)
        return;
    observing = observe;
    cpuSetInstructionObserver(observe ? &counting : nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cpuBuildOpcodeTable();
    useDispatch(true);
    reportInstructions = std::getenv("KORVO_FUZZ_STATS") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t setup = in.u8();
    const bool hook = setup & 1;
    useDispatch(!(setup & 2));
    buildMap(in);
    loadRegisters(in, hook);
    cpuSetAccessObserver((setup & 4) ? &checkAccess : nullptr, nullptr);
    cpuSetExceptionObserver((setup & 8) ? &stopAtOddVectors : nullptr, nullptr);
    halted = false;

    long long spent = 0;
    for (int step = 0; step < 48 && !in.empty() && spent < (1 << 20); ++step) {
        const uint8_t op = in.u8();
        const uint16_t value = in.u16();
        // The machine takes a frame's length off the odometer; keep it in range.
        if (cpu.Odometer > (1 << 30) || cpu.Odometer < -(1 << 30))
            cpuTripOdometer();
        switch (op % 8) {
        case 0: runSlice(static_cast<int16_t>(value)); break;
        case 1: runSlice(value % 64); break;
        case 2: runSlice(value); break;
        case 3: runSlice(-(value % 256)); break;
        case 4:
            requestInterrupt(op, value);
            runSlice(256);
            break;
        case 5: flush(); break;
        case 6: reset(); break;
        case 7: hostAccess(value, in); break;
        }
        spent += value;
    }
    if (reportInstructions && instructions / 10000000 != instructionsReported / 10000000) {
        instructionsReported = instructions;
        std::fprintf(stderr, "korvo-core-fuzzer: %llu instructions emulated\n",
                     static_cast<unsigned long long>(instructions));
    }
    return 0;
}
