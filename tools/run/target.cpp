#include "tools/run/target.h"

#include <algorithm>
#include <cstring>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "machine/builtin_rom.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/tos.h"
#include "tools/run/format.h"

namespace korvo::run {

ConsolePort console;

namespace {

constexpr uint32_t kConsoleBytes = 4; // output, exit status, two reserved

// ---- the console port ----

void consoleByte(uint32_t address, uint32_t value) {
    const uint32_t offset = address - console.address;
    if (offset == 0) {
        if (console.out)
            std::putc(static_cast<int>(value & 0xFF), console.out);
        ++console.bytesWritten;
    } else if (offset == 1 && !console.exitRequested) {
        console.exitRequested = true;
        console.exitStatus = static_cast<int>(value & 0xFF);
        // Nothing after the instruction that wrote it runs.
        cpuReleaseTimeslice();
    }
}

uint32_t consoleRead(uint32_t, const DataRegion*, int32_t) { return 0; }

// Flat RAM: a read that neither RAM nor the console port answers is a bus
// error, as a write there is. (Nothing of korvo-run reads there through
// peekWord between slices, where the request would wait for the next fetch:
// the debugger reads memory only where a direct record maps it.)
uint32_t outsideRead(uint32_t, const DataRegion*, int32_t) {
    cpuRequestBusError();
    return 0xFFFF;
}
void consoleWriteByte(uint32_t address, uint32_t value, const DataRegion*, int32_t) { consoleByte(address, value); }
// A word is its two bytes, the high one first.
void consoleWriteWord(uint32_t address, uint32_t value, const DataRegion*, int32_t) {
    consoleByte(address, value >> 8);
    consoleByte(address + 1, value);
}

// ---- memory ----

void resetHookOfNoDevices() {}

bool lies(uint32_t low, uint64_t bytes, uint32_t areaLow, uint64_t areaBytes) {
    return low < areaLow + areaBytes && areaLow < low + bytes;
}

// Where the console port may not go, as [low, low + bytes) with a name.
struct Area {
    uint32_t low;
    uint64_t bytes;
    const char* name;
};

std::string checkConsole(const RunOptions& o, const std::vector<Area>& taken) {
    if (!o.console)
        return {};
    for (const Area& a : taken)
        if (lies(o.consoleAddress, kConsoleBytes, a.low, a.bytes))
            return format("the console port at $%06x lies on %s ($%06x-$%06llx)", o.consoleAddress, a.name, a.low,
                          static_cast<unsigned long long>(a.low + a.bytes - 1));
    return {};
}

void buildFlat(const RunOptions& o, Target& t) {
    t.flatRam.assign(o.ramBytes + kGuardBytes, 0);
    std::memset(t.flatRam.data() + o.ramBytes, 0xFF, kGuardBytes);
    uint8_t* host = t.flatRam.data();
    t.fetch = {{0, o.ramBytes - 1, reinterpret_cast<intptr_t>(host)}, {kRegionEnd, kRegionEnd, 0}};
    const DataRegion ram{0, o.ramBytes - 1, nullptr, host};
    const DataRegion end{kRegionEnd, kRegionEnd, nullptr, nullptr};
    // Reads take the first record that holds the address, writes every one:
    // the reads' last record takes what the others leave.
    const DataRegion outside{0, 0xFFFFFF, reinterpret_cast<void*>(&outsideRead), nullptr};
    auto list = [&](void* handler, bool read) {
        std::vector<DataRegion> l{ram};
        if (o.console)
            l.push_back({o.consoleAddress, o.consoleAddress + kConsoleBytes - 1, handler, nullptr});
        if (read)
            l.push_back(outside);
        l.push_back(end);
        return l;
    };
    t.readByte = list(reinterpret_cast<void*>(&consoleRead), true);
    t.readWord = list(reinterpret_cast<void*>(&consoleRead), true);
    t.writeByte = list(reinterpret_cast<void*>(&consoleWriteByte), false);
    t.writeWord = list(reinterpret_cast<void*>(&consoleWriteWord), false);
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    const RegionLists lists{t.fetch.data(), t.readByte.data(), t.readWord.data(), t.writeByte.data(),
                            t.writeWord.data()};
    cpu.supervisor = cpu.user = cpu.current = lists;
    // RESET resets the devices outside the processor: there are none.
    cpu.resetHandler = &resetHookOfNoDevices;
    cpuRegionListsChanged();
}

void buildSt(const RunOptions& o) {
    initMemoryBlock();
    buildIoPageTable(MachineModel::Stfm);
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    installRegionLists();
    setRamSize(o.ramBytes);
    // The ROM area holds the built-in ROM, as on a machine without TOS.
    loadTos(builtinRom(), builtinRomSize());
    if (o.console)
        mapHostDevice(HostDevice{o.consoleAddress, o.consoleAddress + kConsoleBytes - 1, &consoleRead, &consoleRead,
                                 &consoleWriteByte, &consoleWriteWord});
    else
        unmapHostDevice();
    resetMachine();
}

// RAM in the core's word-swapped layout.
uint8_t* ramHost(const Target& t) {
    return t.machine == MachineKind::Flat ? const_cast<uint8_t*>(t.flatRam.data()) : memoryBlock.ram;
}

uint32_t ramLongAt(const Target& t, uint32_t a) { return hostLong(ramHost(t) + a); }

} // namespace

std::string setUpTarget(const RunOptions& o, const Program& program, Target& t) {
    t.machine = o.machine;
    t.ramBytes = o.ramBytes;
    for (const Segment& s : program.segments)
        if (uint64_t{s.address} + s.memorySize > o.ramBytes)
            return format("the program's bytes at $%06x-$%06llx lie outside RAM ($000000-$%06x; --ram sets its size)",
                          s.address, static_cast<unsigned long long>(uint64_t{s.address} + s.memorySize - 1),
                          o.ramBytes - 1);
    if (program.entry >= o.ramBytes)
        return format("the entry point $%06x lies outside RAM ($000000-$%06x)", program.entry, o.ramBytes - 1);
    std::vector<Area> taken{{0, o.ramBytes, "RAM"}};
    if (o.machine == MachineKind::St) {
        taken.push_back({0xFA0000, 0x20000, "the cartridge area"});
        taken.push_back({0xFC0000, 0x30000, "the ROM area"});
        taken.push_back({kIoBase, kIoEnd - kIoBase + 1, "the I/O area"});
    }
    if (std::string e = checkConsole(o, taken); !e.empty())
        return e;

    console = ConsolePort{};
    console.address = o.consoleAddress;
    console.out = stdout;
    if (o.machine == MachineKind::Flat)
        buildFlat(o, t);
    else
        buildSt(o);

    uint8_t* ram = ramHost(t);
    bool vectorZeroLoaded = false;
    for (const Segment& s : program.segments) {
        for (uint32_t i = 0; i < s.memorySize; ++i)
            ram[(s.address + i) ^ 1] = i < s.bytes.size() ? s.bytes[i] : 0;
        vectorZeroLoaded |= s.address == 0 && s.memorySize >= 4;
    }

    const uint32_t vector0 = ramLongAt(t, 0);
    t.initialSSP = vectorZeroLoaded && vector0 != 0 ? vector0 : o.ramBytes;
    if ((t.initialSSP & 1) || t.initialSSP > o.ramBytes || t.initialSSP < 16)
        return format("its initial stack pointer $%08x (vector 0) does not lie in RAM ($000000-$%06x) at an even "
                      "address",
                      t.initialSSP, o.ramBytes - 1);
    if (cpuReset() == 1)
        return "the processor cannot start: no memory at address 0";
    cpu.a[7] = t.initialSSP;
    cpu.pc = program.entry;
    cpu.interrupts[0] = 0;
    cpu.Odometer = 0;
    return {};
}

} // namespace korvo::run
