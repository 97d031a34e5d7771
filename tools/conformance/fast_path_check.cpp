#include "tools/conformance/fast_path_check.h"

#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/observe.h"
#include "fuzz/fuzz_input.h"
#include "tools/conformance/path_differences.h"

namespace korvo::conformance {

namespace {

// The code block: exception handlers, the program, data and the stacks,
// fetched, read and written directly.
constexpr uint32_t kCodeBytes = 0x4000;
constexpr uint32_t kProgram = 0x200;
constexpr uint32_t kProgramEnd = 0x1000;
constexpr uint32_t kData = 0x1000;
constexpr uint32_t kUserStack = 0x3800;
constexpr uint32_t kSupervisorStack = 0x3F00;
constexpr uint32_t kInstructions = 96; // at most, in the program
// The general run's fetch records over the program: so small that most
// jumps and branches leave theirs and look the next one up.
constexpr uint32_t kPiece = 64;

constexpr uint32_t kVectorBytes = 0x400; // at 0, read and written directly
constexpr uint32_t kShadowBytes = 0x400; // other memory for reads of part of the data
constexpr uint32_t kRomBytes = 0x800;    // fetched and read, never written
constexpr uint32_t kDeviceLow = 0xFF8000, kDeviceHigh = 0xFF80FF;

struct Block {
    uint32_t base = 0;
    uint32_t size = 0;
    std::vector<uint8_t> host;    // size bytes, then the guard strip
    std::vector<uint8_t> initial; // the same, as the machine starts
    bool mapped = false;

    void make(uint32_t at, uint32_t bytes) {
        base = at;
        size = bytes;
        mapped = true;
        initial.assign(bytes + kGuardBytes, 0);
        std::memset(initial.data() + bytes, 0xFF, kGuardBytes);
    }
    void putWord(uint32_t address, uint16_t v) { std::memcpy(initial.data() + (address - base), &v, 2); }
    void restore() { host = initial; }
};

// A pseudo-random fill from a seed, so that short inputs still make busy
// memory.
void fill(Block& b, uint32_t seed, uint32_t from, uint32_t to) {
    uint32_t x = seed | 1;
    for (uint32_t k = from; k < to; ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b.initial[k] = static_cast<uint8_t>(x >> 24);
    }
}

struct Action {
    uint8_t kind;
    uint8_t arg;
    uint16_t value;
};

struct Access {
    uint32_t address;
    uint32_t value;
    int32_t time;
    uint8_t size;
    bool write;

    bool operator==(const Access&) const = default;
};

struct Machine {
    Block vectors, code, shadow, rom;
    bool device = false;
    uint32_t d[8], a[8], asp, sr, pc;
    Action actions[16];
    size_t actionCount = 1;
    int32_t budgets[2];
    int slices = 1;
    // Instead of the slices: this many slices of one instruction each, the
    // registers compared after every one.
    int steps = 0;
    std::vector<FetchRegion> fastFetch, generalFetch;
    std::vector<DataRegion> read, write;
};

// What a run did to the device, in order.
std::vector<Access> deviceLog;
size_t nextAction = 0;
const Machine* running = nullptr;

uint32_t act() {
    const Action& a = running->actions[nextAction++ % running->actionCount];
    switch (a.kind % 8) {
    case 1: cpuChargeWaitStates(a.arg % 16); break;
    case 2: cpuRequestBusError(); break;
    case 3: cpuRequestInterrupt(1 + a.arg % 7, -1); break;
    case 4: cpuReleaseTimeslice(); break;
    case 5: cpuChargeWaitStates(a.arg % 16); cpuRequestBusError(); break;
    default: break;
    }
    return a.value;
}

uint32_t deviceRead(uint32_t address, const DataRegion*, int32_t t, uint8_t size) {
    const uint32_t v = act() & (size == 1 ? 0xFF : 0xFFFF);
    deviceLog.push_back({address, v, t, size, false});
    return v;
}
uint32_t deviceReadByte(uint32_t a, const DataRegion* r, int32_t t) { return deviceRead(a, r, t, 1); }
uint32_t deviceReadWord(uint32_t a, const DataRegion* r, int32_t t) { return deviceRead(a, r, t, 2); }
void deviceWrite(uint32_t address, uint32_t data, int32_t t, uint8_t size) {
    deviceLog.push_back({address, data, t, size, true});
    act();
}
void deviceWriteByte(uint32_t a, uint32_t d, const DataRegion*, int32_t t) { deviceWrite(a, d, t, 1); }
void deviceWriteWord(uint32_t a, uint32_t d, const DataRegion*, int32_t t) { deviceWrite(a, d, t, 2); }

// ---- building the machine ----

// An address for a register or an absolute operand: mostly into the data,
// some onto the program, the other records, unmapped, or with a top byte.
uint32_t pointer(fuzz::Input& in, const Machine& m) {
    const uint8_t kind = in.u8();
    const uint32_t offset = in.u16();
    const uint32_t c = m.code.base;
    switch (kind % 12) {
    case 0: case 1: case 2: case 3: return c + kData + (offset % (kCodeBytes - kData) & ~1u);
    case 4: return c + kData + offset % (kCodeBytes - kData); // odd half the time
    case 5: return c + kProgram + (offset % (kProgramEnd - kProgram) & ~1u);
    case 6: return m.shadow.mapped ? m.shadow.base + offset % kShadowBytes : c + (offset % kCodeBytes & ~1u);
    case 7: return m.rom.mapped ? m.rom.base + offset % kRomBytes : c + kData;
    case 8: return kDeviceLow + offset % 0x100;
    case 9: return in.u32();
    case 10: return c + kUserStack + (offset % 0x700 & ~1u);
    default: return (c + kData + (offset % (kCodeBytes - kData) & ~1u)) | (uint32_t{in.u8()} << 24);
    }
}

// One instruction's first word, biased towards the families with a fast
// path (the rest of the bits as the input gives them).
uint16_t opcode(fuzz::Input& in) {
    const uint8_t family = in.u8();
    const uint16_t r = in.u16();
    static constexpr uint16_t kAlu[] = {0x8000, 0x9000, 0xB000, 0xC000, 0xD000};
    static constexpr uint16_t kUnaryRows[] = {0x4000, 0x4200, 0x4400, 0x4600, 0x4A00};
    switch (family % 20) {
    case 0: case 1: case 2: case 3: return static_cast<uint16_t>(0x1000 + r % 0x3000); // MOVE, MOVEA
    case 4: case 5: // NEGX, CLR, NEG, NOT, TST
        return static_cast<uint16_t>(kUnaryRows[r % 5] | ((r >> 3) % 3) << 6 | (r >> 8 & 0x3F));
    case 6: return static_cast<uint16_t>(0x5000 | (r & 0x0FFF)); // ADDQ, SUBQ, Scc, DBcc
    case 7: return static_cast<uint16_t>((r % 7) << 9 | (r & 0x00FF)); // ORI ... CMPI, the bit operations
    case 8: case 9: case 10: case 11: return static_cast<uint16_t>(kAlu[r % 5] | (r >> 3 & 0x0FFF));
    case 12: return static_cast<uint16_t>(0x4880 | (r & 0x0400) | (r & 0x0040) | (r >> 8 & 0x3F)); // MOVEM
    case 13: { // JSR, JMP, PEA, LEA, LINK, UNLK, RTS
        static constexpr uint16_t kControl[] = {0x4E80, 0x4EC0, 0x4840, 0x41C0};
        if (r % 8 < 4)
            return static_cast<uint16_t>(kControl[r % 4] | (r >> 4 & 0x3F) | (r % 4 == 3 ? (r >> 10 & 7) << 9 : 0));
        static constexpr uint16_t kStack[] = {0x4E50, 0x4E58, 0x4E75, 0x4E75};
        return static_cast<uint16_t>(kStack[r % 4] | (r % 4 < 2 ? r >> 8 & 7 : 0));
    }
    case 14: case 15: // Bcc, BRA, BSR with a short displacement of a few words
        return static_cast<uint16_t>(0x6000 | (r & 0x0F00) | static_cast<uint8_t>(static_cast<int8_t>(r) % 24));
    case 16: return static_cast<uint16_t>(0x50C8 | (r & 0x0F07)); // DBcc
    case 17: return static_cast<uint16_t>(0xE0C0 | (r & 0x0F3F)); // shifts of a memory word
    default: return r;
    }
}

// The words after an opcode, which it may take as extension words.
uint16_t extension(fuzz::Input& in, const Machine& m) {
    const uint8_t kind = in.u8();
    switch (kind % 8) {
    case 0: case 1: return static_cast<uint16_t>(static_cast<int8_t>(in.u8()) & ~1); // a displacement
    case 2: case 3: { // a brief extension word: any register, word or long, an 8-bit displacement
        const uint16_t w = in.u16();
        return static_cast<uint16_t>((w & 0xF800) | (w & 0x00FE));
    }
    case 4: return static_cast<uint16_t>(in.u16() % kVectorBytes); // abs.W into the vectors
    case 5: return static_cast<uint16_t>(pointer(in, m) >> 16);   // abs.L: the high word
    case 6: return static_cast<uint16_t>(pointer(in, m));         // and a low word
    default: return in.u16();
    }
}

void build(Machine& m, fuzz::Input& in) {
    m = Machine{};
    const uint8_t layout = in.u8();
    const uint32_t seed = in.u32();
    m.vectors.make(0, kVectorBytes);
    m.code.make((1 + in.u8() % 0xF0) << 16, kCodeBytes);
    fill(m.code, seed, kData, kCodeBytes);
    if (layout & 1) { // reads of part of the data from other memory
        m.shadow.make(m.code.base + kData + (in.u16() % 0x2000 & ~1u), kShadowBytes);
        fill(m.shadow, seed * 3, 0, kShadowBytes);
    }
    if (layout & 2) {
        m.rom.make((0xF1 + in.u8() % 8) << 16, kRomBytes);
        fill(m.rom, seed * 5, 0, kRomBytes);
    }
    m.device = layout & 4;

    // Every vector to a handler that goes on with the program somewhere
    // (JMP abs.L), leaving its frame on the stack: an RTE would end the
    // slice, and the budget ends the run long before the stack reaches the
    // data.
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t handler = m.code.base + (v % 64) * 8;
        m.vectors.putWord(v * 4, static_cast<uint16_t>(handler >> 16));
        m.vectors.putWord(v * 4 + 2, static_cast<uint16_t>(handler));
    }
    for (uint32_t h = 0; h < 64; ++h) {
        const uint32_t at = m.code.base + h * 8;
        const uint32_t target = m.code.base + kProgram + (in.u8() * 8u) % (kProgramEnd - kProgram);
        m.code.putWord(at, 0x4EF9);
        m.code.putWord(at + 2, static_cast<uint16_t>(target >> 16));
        m.code.putWord(at + 4, static_cast<uint16_t>(target));
        m.code.putWord(at + 6, 0x4E71);
    }

    // The registers.
    for (uint32_t& r : m.d) {
        const uint8_t kind = in.u8();
        r = kind % 3 == 0 ? static_cast<uint32_t>(static_cast<int8_t>(in.u8())) : kind % 3 == 1 ? in.u16() : in.u32();
    }
    for (int i = 0; i < 7; ++i)
        m.a[i] = pointer(in, m);
    const uint8_t status = in.u8();
    m.sr = ((status & 7) ? 0x2000 : 0) | ((status & 0x78) == 0x78 ? 0x8000 : 0) | (in.u8() & 0x071F);
    const uint32_t ssp = m.code.base + kSupervisorStack - (in.u8() & 0xFE);
    const uint32_t usp = m.code.base + kUserStack;
    m.a[7] = (m.sr & 0x2000) ? ssp : usp;
    m.asp = (m.sr & 0x2000) ? usp : ssp;
    m.pc = m.code.base + kProgram;

    m.actionCount = 1 + in.u8() % 16;
    for (size_t i = 0; i < m.actionCount; ++i)
        m.actions[i] = {in.u8(), in.u8(), in.u16()};
    m.slices = 1 + in.u8() % 2;
    for (int32_t& b : m.budgets)
        b = 400 + in.u16() % 8000;
    if (layout & 8)
        m.steps = 64 + in.u8();

    // The program, then a branch to itself.
    uint32_t at = m.code.base + kProgram;
    const uint32_t end = m.code.base + kProgramEnd - 2;
    for (uint32_t n = 0; n < kInstructions && !in.empty() && at + 10 <= end; ++n) {
        m.code.putWord(at, opcode(in));
        at += 2;
        for (int k = in.u8() % 4; k > 0; --k, at += 2)
            m.code.putWord(at, extension(in, m));
    }
    m.code.putWord(at, 0x60FE);
}

// The lists point at host memory, which each run makes afresh. Reads of
// the shadowed data come from the shadow record, which stands first; its
// writes go to the code block.
void makeLists(Machine& m) {
    auto direct = [](Block& b) { return DataRegion{b.base, b.base + b.size - 1, nullptr, b.host.data()}; };
    auto fetch = [](Block& b) {
        return FetchRegion{b.base, b.base + b.size - 1,
                           reinterpret_cast<intptr_t>(b.host.data()) - static_cast<intptr_t>(b.base)};
    };
    m.read.clear();
    m.write.clear();
    m.fastFetch.clear();
    m.generalFetch.clear();
    if (m.shadow.mapped)
        m.read.push_back(direct(m.shadow));
    for (Block* b : {&m.code, &m.vectors, &m.rom})
        if (b->mapped)
            m.read.push_back(direct(*b));
    for (Block* b : {&m.code, &m.vectors})
        m.write.push_back(direct(*b));
    if (m.device) {
        m.read.push_back({kDeviceLow, kDeviceHigh, nullptr, nullptr});
        m.write.push_back({kDeviceLow, kDeviceHigh, nullptr, nullptr});
    }
    m.read.push_back({kRegionEnd, kRegionEnd, nullptr, nullptr});
    m.write.push_back({kRegionEnd, kRegionEnd, nullptr, nullptr});

    m.fastFetch.push_back(fetch(m.code));
    const FetchRegion whole = fetch(m.code);
    for (uint32_t k = kProgram; k < kProgramEnd; k += kPiece)
        m.generalFetch.push_back({whole.low + k, whole.low + k + kPiece - 1, whole.hostOffset});
    m.generalFetch.push_back(whole);
    if (m.rom.mapped) {
        m.fastFetch.push_back(fetch(m.rom));
        m.generalFetch.push_back(fetch(m.rom));
    }
    m.fastFetch.push_back({kRegionEnd, kRegionEnd, 0});
    m.generalFetch.push_back({kRegionEnd, kRegionEnd, 0});
}

// ---- one run ----

// A RESET goes on with the program, where none would end the slice.
void noResetHook() {}

void ignoreAccess(const BusAccess&, void*) {}

struct Record {
    int results[2];
    std::vector<CoreState> steps; // after each instruction of a stepped run
    CoreState end;
    uint64_t cycleCount;
    std::vector<uint8_t> memory; // every block with its guard strip
    std::vector<Access> device;
};

// The byte and word lists share their records; the device record takes
// the callbacks of its list.
std::vector<DataRegion> readByte, readWord, writeByte, writeWord;

void withDevice(std::vector<DataRegion>& list, const std::vector<DataRegion>& from, void* handler) {
    list = from;
    for (DataRegion& r : list)
        if (r.low == kDeviceLow)
            r.handler = handler;
}

Record run(Machine& m, bool general, uint64_t* instructions) {
    for (Block* b : {&m.vectors, &m.code, &m.shadow, &m.rom})
        if (b->mapped)
            b->restore();
    makeLists(m);
    withDevice(readByte, m.read, reinterpret_cast<void*>(&deviceReadByte));
    withDevice(readWord, m.read, reinterpret_cast<void*>(&deviceReadWord));
    withDevice(writeByte, m.write, reinterpret_cast<void*>(&deviceWriteByte));
    withDevice(writeWord, m.write, reinterpret_cast<void*>(&deviceWriteWord));
    const RegionLists lists{general ? m.generalFetch.data() : m.fastFetch.data(), readByte.data(), readWord.data(),
                            writeByte.data(), writeWord.data()};
    deviceLog.clear();
    nextAction = 0;
    running = &m;

    cpu = CpuContext{};
    cpu.savedCycles = -1;
    cpu.supervisor = cpu.user = cpu.current = lists;
    std::copy(m.d, m.d + 8, cpu.d);
    std::copy(m.a, m.a + 8, cpu.a);
    cpu.ASP = m.asp;
    cpu.sr = m.sr;
    cpu.pc = m.pc;
    cpu.resetHandler = &noResetHook;
    cpuRegionListsChanged();
    if (general) {
        // Every instruction to the hooks, which run it through the plain
        // table: its general handler; and every access to the access
        // observer, which empties the fast ranges, so that every access
        // walks the lists (MOVEM's general handler, for one, moves its
        // block at once where they would let it).
        const InstructionObserver all{};
        cpuSetInstructionObserver(&all);
        cpuSetAccessObserver(&ignoreAccess, nullptr);
        cpuResetObservedInstructions();
    }
    Record r{};
    if (m.steps) {
        for (int i = 0; i < m.steps; ++i) {
            r.results[0] = cpuExecute(0);
            r.steps.push_back(coreState(m.code.host.data()));
        }
    } else {
        for (int i = 0; i < 2; ++i)
            r.results[i] = i < m.slices ? cpuExecute(m.budgets[i]) : 0;
    }
    if (general) {
        *instructions = cpuObservedInstructions();
        cpuSetInstructionObserver(nullptr);
        cpuSetAccessObserver(nullptr, nullptr);
    }
    r.end = coreState(m.code.host.data());
    r.cycleCount = cpu.cycleCount;
    for (Block* b : {&m.vectors, &m.code, &m.shadow, &m.rom})
        r.memory.insert(r.memory.end(), b->host.begin(), b->host.end());
    r.device = deviceLog;
    running = nullptr;
    return r;
}

void compare(const Machine& m, const Record& f, const Record& g, std::vector<std::string>& lines) {
    for (size_t k = 0; k < f.steps.size(); ++k)
        if (!(f.steps[k] == g.steps[k])) {
            PathDifferences step{lines, "after instruction " + std::to_string(k + 1) + ", "};
            step.states(f.steps[k], g.steps[k]);
            break;
        }
    PathDifferences d{lines, ""};
    for (int i = 0; i < 2; ++i)
        d.value("the result of slice ", i + 1, f.results[i], g.results[i]);
    d.states(f.end, g.end);
    d.value("cycles since reset", -1, static_cast<int64_t>(f.cycleCount), static_cast<int64_t>(g.cycleCount));
    for (size_t k = 0; k < f.memory.size(); ++k)
        if (f.memory[k] != g.memory[k]) {
            lines.push_back("memory differs at host byte " + std::to_string(k) + " of the blocks (code block at " +
                            hex(m.code.base) + ")");
            break;
        }
    if (f.device != g.device) {
        size_t k = 0;
        while (k < f.device.size() && k < g.device.size() && f.device[k] == g.device[k])
            ++k;
        lines.push_back("device access " + std::to_string(k + 1) + " differs (" + std::to_string(f.device.size()) +
                        " accesses on the fast path, " + std::to_string(g.device.size()) + " on the general path)");
    }
}

Machine machine;

} // namespace

FastPathCheck checkFastPaths(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    build(machine, in);
    FastPathCheck check;
    const Record fast = run(machine, false, nullptr);
    const Record general = run(machine, true, &check.instructions);
    compare(machine, fast, general, check.differences);
    return check;
}

} // namespace korvo::conformance
