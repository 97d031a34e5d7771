/*
 * Sets up RAM and region lists for the CPU core, runs slices and checks the accesses the core
 * made. A case goes from SetUp to resetAt, then program, then run; startFresh does all but the
 * last. The region callbacks are plain functions without a fixture pointer, so the access log, the
 * answer to reads and the wait states are static, and SetUp clears them for each case.
 */
#include "tests/support/cpu_fixture.h"
#include <cstring>

namespace korvo::test {

std::vector<Access> CpuFixture::accesses;
uint32_t CpuFixture::ioValue = 0;
int CpuFixture::ioWaitStates = 0;
std::function<void(const Access&)> CpuFixture::onAccess;

// The log entry takes ioMarker before the wait states are charged. The hook runs last and may
// lower savedCycles further, as waitOnReads does.
static void record(char kind, int size, uint32_t a, uint32_t v, int32_t t) {
    Access acc{kind, size, a, v, t, cpu.ioMarker};
    CpuFixture::accesses.push_back(acc);
    cpu.savedCycles -= CpuFixture::ioWaitStates;
    if (CpuFixture::onAccess)
        CpuFixture::onAccess(acc);
}

static uint32_t ioReadByte(uint32_t a, const DataRegion*, int32_t t) {
    record('r', 1, a, CpuFixture::ioValue & 0xFF, t);
    return CpuFixture::ioValue & 0xFF;
}
static uint32_t ioReadWord(uint32_t a, const DataRegion*, int32_t t) {
    record('r', 2, a, CpuFixture::ioValue & 0xFFFF, t);
    return CpuFixture::ioValue & 0xFFFF;
}
static void ioWriteByte(uint32_t a, uint32_t v, const DataRegion*, int32_t t) { record('w', 1, a, v, t); }
static void ioWriteWord(uint32_t a, uint32_t v, const DataRegion*, int32_t t) { record('w', 2, a, v, t); }

void CpuFixture::SetUp() {
    ram.assign(kRamSize + kGuardBytes, 0);
    std::memset(ram.data() + kRamSize, 0xFF, kGuardBytes);
    accesses.clear();
    ioValue = 0;
    ioWaitStates = 0;
    onAccess = nullptr;
    // Closes each list after its last real region. The RAM records hold ram.data(), so they are
    // built after the assign, which may move the buffer.
    const DataRegion end{kRegionEnd, kRegionEnd, nullptr, nullptr};
    const DataRegion ramRec{0, kRamSize - 1, nullptr, ram.data()};
    readByte = {ramRec, {kIoLow, kIoHigh, reinterpret_cast<void*>(&ioReadByte), nullptr}, end};
    readWord = {ramRec, {kIoLow, kIoHigh, reinterpret_cast<void*>(&ioReadWord), nullptr}, end};
    writeByte = {ramRec, {kIoLow, kIoHigh, reinterpret_cast<void*>(&ioWriteByte), nullptr}, end};
    writeWord = {ramRec, {kIoLow, kIoHigh, reinterpret_cast<void*>(&ioWriteWord), nullptr}, end};
    userReadWord = readWord;
    fetch = {{0, kRamSize - 1, reinterpret_cast<intptr_t>(ram.data())}, {kRegionEnd, kRegionEnd, 0}};
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    install();
    cpuBuildOpcodeTable();
}

void CpuFixture::TearDown() { onAccess = nullptr; }

void CpuFixture::install() {
    cpu.supervisor = {fetch.data(), readByte.data(), readWord.data(), writeByte.data(), writeWord.data()};
    cpu.user = {fetch.data(), readByte.data(), userReadWord.data(), writeByte.data(), writeWord.data()};
    // Bit 0x2000 of the SR is the supervisor bit. An SR of 0 also selects the supervisor lists
    // here.
    cpu.current = (cpu.sr & 0x2000) || cpu.sr == 0 ? cpu.supervisor : cpu.user;
    cpuRegionListsChanged();
}

// Words lie in RAM in the host's byte order, so on a little-endian host the byte at an address is
// found at a ^ 1. After poke16(0x100, 0x1234), ram[0x101] holds 0x12, and peek8(0x100) returns it
// as a 68000 would.
void CpuFixture::poke16(uint32_t a, uint16_t w) { std::memcpy(&ram[a], &w, 2); }
// The high word goes to the lower address, whatever the host's order within a word.
void CpuFixture::poke32(uint32_t a, uint32_t v) {
    poke16(a, static_cast<uint16_t>(v >> 16));
    poke16(a + 2, static_cast<uint16_t>(v));
}
void CpuFixture::pokeByteRaw(uint32_t a, uint8_t b) { ram[a ^ 1] = b; }
uint16_t CpuFixture::peek16(uint32_t a) const {
    uint16_t w;
    std::memcpy(&w, &ram[a], 2);
    return w;
}
uint32_t CpuFixture::peek32(uint32_t a) const { return (uint32_t{peek16(a)} << 16) | peek16(a + 2); }
uint8_t CpuFixture::peek8(uint32_t a) const { return ram[a ^ 1]; }

uint32_t CpuFixture::program(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        poke16(address, w);
        address += 2;
    }
    return address;
}

uint32_t CpuFixture::program(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
        poke16(address, w);
        address += 2;
    }
    return address;
}

void CpuFixture::loadBytes(uint32_t address, const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        pokeByteRaw(static_cast<uint32_t>(address + i), bytes[i]);
}

void CpuFixture::resetAt(uint32_t pc, uint32_t sr) {
    // Vectors 0 and 1 are left out, as they hold the reset stack pointer and PC. Handlers lie 4
    // bytes apart, room for two NOPs: vector 4 leads to 0x810 and vector 255 to 0xBFC, so the
    // table ends below the default program at 0x1000.
    for (int n = 2; n < 256; ++n) {
        poke32(4 * n, vectorHandler(n));
        poke16(vectorHandler(n), 0x4E71); // NOP
        poke16(vectorHandler(n) + 2, 0x4E71);
    }
    poke32(0, 0x10000);
    poke32(4, pc);
    ASSERT_EQ(cpuReset(), 0);
    if (sr != 0x2700) {
        cpu.sr = sr;
        // Writing the SR directly switches neither stack nor lists, so both are done here: A7
        // trades places with ASP, and the user lists become current.
        if (!(sr & 0x2000)) {
            std::swap(cpu.a[7], cpu.ASP);
            cpu.current = cpu.user;
        }
    }
}

uint32_t CpuFixture::startFresh(const std::vector<uint16_t>& words, uint32_t sr, uint32_t pc) {
    // SetUp zeroes RAM and drops the hook, so waitOnReads or any poke has to come after this call.
    SetUp();
    resetAt(pc, sr);
    return program(pc, words);
}

int32_t CpuFixture::run(int cycles, int* result) {
    const int32_t before = cpu.Odometer;
    const int r = cpuExecute(cycles);
    if (result)
        *result = r;
    return cpu.Odometer - before;
}

void CpuFixture::waitOnReads(int cycles) {
    onAccess = [cycles](const Access& a) {
        if (a.kind == 'r')
            cpu.savedCycles -= cycles;
    };
}

void CpuFixture::expectAccesses(const std::vector<ExpectedAccess>& expected, int32_t start) const {
    // A fatal check, because the loop indexes both lists by the same i.
    ASSERT_EQ(accesses.size(), expected.size());
    for (size_t i = 0; i < accesses.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(accesses[i].kind, expected[i].kind);
        EXPECT_EQ(accesses[i].address, expected[i].address);
        EXPECT_EQ(accesses[i].time, start + expected[i].at);
        EXPECT_EQ(accesses[i].ioMarker != 0, i != 0);
    }
}

void CpuFixture::expectIllegal(uint16_t op) {
    SCOPED_TRACE(op);
    startFresh({op});
    // Even a slice of 0 cycles is expected to run the instruction and take its exception.
    EXPECT_EQ(run(0), 36);
    EXPECT_EQ(cpu.pc, vectorHandler(4));
    // The 68000 stacks the SR at A7 and the PC in the four bytes from A7 + 2.
    EXPECT_EQ(peek32(cpu.a[7] + 2), 0x1000u);
}

} // namespace korvo::test
