// A host with an I/O device: RAM as in bare_host.cpp, and at 0xFF0000 a
// device served by region callbacks, with a console register, a timer that
// raises a level-5 interrupt (vector 64) and a status register that
// acknowledges it. Every device access costs wait states. The 68000 program
// (io_callback.s) prints a line, starts the timer and counts ten ticks in
// its interrupt handler, sleeping in STOP between them.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "programs/example_io_callback.h"

using namespace korvo;

namespace {

constexpr uint32_t kRamBytes = 64 * 1024;
alignas(4) uint8_t memory[kRamBytes + kGuardBytes];

constexpr uint32_t kDeviceLow = 0xFF0000;
constexpr uint32_t kDeviceHigh = 0xFF00FF;
constexpr uint32_t kConsole = 0xFF0001;
constexpr uint32_t kTimer = 0xFF0002;
constexpr uint32_t kStatus = 0xFF0004;
constexpr int kDeviceWaitStates = 4;
constexpr int kDeviceLevel = 5;
constexpr int kDeviceVector = 64;

struct Device {
    std::string console;
    uint64_t period = 0;   // cycles between ticks; 0: off
    uint64_t nextTick = 0; // when the next one falls due, in cpuCyclesSinceReset's count
    bool pending = false;
    std::vector<uint64_t> raised, acknowledged;
};
Device device;

// Callbacks get the 24-bit address, their record and the cycle time (the
// Odometer's count, which this host never trips; it uses the 64-bit count,
// which is valid inside a callback too). A long access arrives as two word
// calls.
uint32_t readWord(uint32_t address, const DataRegion*, int32_t) {
    if (address == kStatus) {
        const uint32_t status = device.pending ? 1 : 0;
        if (device.pending)
            device.acknowledged.push_back(cpuCyclesSinceReset());
        device.pending = false;
        cpuChargeWaitStates(kDeviceWaitStates);
        return status;
    }
    cpuRequestBusError(); // nothing else there can be read
    return 0xFFFF;
}

uint32_t readByte(uint32_t address, const DataRegion* region, int32_t cycleTime) {
    const uint32_t word = readWord(address & ~1u, region, cycleTime);
    return (address & 1) ? word & 0xFF : word >> 8;
}

void writeWord(uint32_t address, uint32_t data, const DataRegion*, int32_t) {
    cpuChargeWaitStates(kDeviceWaitStates);
    if (address == kTimer) {
        device.period = data;
        device.nextTick = cpuCyclesSinceReset() + data;
        // The host chose this slice's budget without the timer: end the
        // slice after this instruction so that it plans again.
        cpuReleaseTimeslice();
        return;
    }
    cpuRequestBusError();
}

void writeByte(uint32_t address, uint32_t data, const DataRegion*, int32_t) {
    cpuChargeWaitStates(kDeviceWaitStates);
    if (address == kConsole) {
        device.console += static_cast<char>(data);
        return;
    }
    cpuRequestBusError();
}

constexpr DataRegion kEnd{kRegionEnd, kRegionEnd, nullptr, nullptr};
constexpr DataRegion deviceRecord(void* handler) { return {kDeviceLow, kDeviceHigh, handler, nullptr}; }

const FetchRegion fetchList[] = {{0, kRamBytes - 1, reinterpret_cast<intptr_t>(memory)}, {kRegionEnd, kRegionEnd, 0}};
const DataRegion readByteList[] = {{0, kRamBytes - 1, nullptr, memory}, deviceRecord(reinterpret_cast<void*>(&readByte)), kEnd};
const DataRegion readWordList[] = {{0, kRamBytes - 1, nullptr, memory}, deviceRecord(reinterpret_cast<void*>(&readWord)), kEnd};
const DataRegion writeByteList[] = {{0, kRamBytes - 1, nullptr, memory}, deviceRecord(reinterpret_cast<void*>(&writeByte)), kEnd};
const DataRegion writeWordList[] = {{0, kRamBytes - 1, nullptr, memory}, deviceRecord(reinterpret_cast<void*>(&writeWord)), kEnd};

void load(uint32_t address, const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        memory[(address + i) ^ 1] = bytes[i];
}

// The program has finished when it is stopped with every interrupt masked.
bool finished() { return cpuIsStopped() && (cpu.sr & 0x0700) == 0x0700; }

} // namespace

int main() {
    std::fill(memory + kRamBytes, memory + kRamBytes + kGuardBytes, 0xFF);
    load(0, programs::example_io_callback, programs::example_io_callback_size);
    const RegionLists lists{fetchList, readByteList, readWordList, writeByteList, writeWordList};
    cpu.supervisor = lists;
    cpu.user = lists;
    cpu.resetHandler = nullptr;
    cpuRegionListsChanged();
    cpuBuildOpcodeTable();
    if (cpuReset() != 0)
        return 1;

    // The host's loop: each slice runs up to the device's next event, which
    // is raised between slices.
    constexpr uint64_t kLimit = 10'000'000;
    while (!finished() && cpuCyclesSinceReset() < kLimit) {
        const uint64_t now = cpuCyclesSinceReset();
        if (device.period && now >= device.nextTick) {
            device.pending = true;
            device.raised.push_back(device.nextTick);
            cpuRequestInterrupt(kDeviceLevel, kDeviceVector); // 1 if still pending: no matter
            while (device.nextTick <= now)
                device.nextTick += device.period;
        }
        const uint64_t budget = device.period ? device.nextTick - cpuCyclesSinceReset() : 10000;
        const int result = cpuExecute(static_cast<int>(budget));
        if (result != kSliceDone) {
            std::fprintf(stderr, "io_callback: cpuExecute returned %d\n", result);
            return 1;
        }
    }
    if (!finished()) {
        std::fprintf(stderr, "io_callback: the program did not finish\n");
        return 1;
    }

    std::printf("console: %s", device.console.c_str());
    std::printf("ticks counted by the 68000: %" PRIu32 "\n", cpu.d[7] & 0xFFFF);
    for (size_t i = 0; i < device.acknowledged.size() && i < device.raised.size(); ++i)
        std::printf("tick %zu raised at cycle %" PRIu64 ", acknowledged %" PRIu64 " cycles later\n", i + 1,
                    device.raised[i], device.acknowledged[i] - device.raised[i]);
    std::printf("cycles run: %" PRIu64 "\n", cpuCyclesSinceReset());
    return 0;
}
