/*
 * Checks the state an instruction leaves when it completes after an access error, and supplies
 * read callbacks that raise such errors. The callbacks share one armed address and one fixture
 * through globals, so they serve a single fixture at a time. Install the reads before arming,
 * because installing disarms.
 */
#include "tests/support/run_on.h"

namespace korvo::test {

uint32_t runIntoAccessErrors(CpuFixture& f, const RunOnCase& c, const std::vector<uint16_t>& extension) {
    SCOPED_TRACE(c.name);
    f.SetUp();
    f.resetAt(0x1000, c.sr);
    std::vector<uint16_t> words{c.op};
    words.insert(words.end(), extension.begin(), extension.end());
    const uint32_t next = f.program(0x1000, words);
    // With the supervisor bit 0x2000 clear, A7 is the user stack and the supervisor's pointer
    // waits in ASP.
    const uint32_t ssp = c.sr & 0x2000 ? cpu.a[7] : cpu.ASP;
    cpu.a[c.reg] = c.before;
    // The count is rounded up to a multiple of 4: 10 with one frame gives 56 + 12 = 68.
    EXPECT_EQ(f.run(0), 56 * c.frames + ((c.count + 3) & ~3));
    EXPECT_EQ(cpu.lastInstructionCycles, c.count);
    EXPECT_TRUE(cpu.sr & 0x2000);
    EXPECT_EQ(cpu.a[7], ssp - 14 * c.frames);
    EXPECT_EQ(c.reg == 7 ? cpu.ASP : cpu.a[c.reg], c.after);
    EXPECT_EQ(cpu.pc, CpuFixture::vectorHandler(c.vector));
    EXPECT_EQ(f.peek32(ssp - 4), next);
    EXPECT_EQ(f.peek32(ssp - 12), c.faultAt);
    EXPECT_EQ(f.peek16(ssp - 8), c.op);
    if (c.frames == 2) {
        // The second frame lies 14 bytes below the first, so -4 becomes -18 and -12 becomes -26.
        EXPECT_EQ(f.peek32(ssp - 18), CpuFixture::vectorHandler(c.vector));
        EXPECT_EQ(f.peek32(ssp - 26), c.faultAt);
    }
    return ssp;
}

namespace {

uint32_t armedAddress = 0;
CpuFixture* faultingFixture = nullptr;

bool takeArmed(uint32_t a) {
    if (a != armedAddress)
        return false;
    // Disarmed before the request, so one arming gives one fault and a later read of the address
    // succeeds.
    armedAddress = 0;
    cpuRequestBusError();
    return true;
}

uint32_t faultingReadWord(uint32_t a, const DataRegion*, int32_t) {
    takeArmed(a);
    return faultingFixture->peek16(a);
}

uint32_t faultingReadByte(uint32_t a, const DataRegion*, int32_t) {
    takeArmed(a);
    return faultingFixture->peek8(a);
}

} // namespace

void installFaultingReads(CpuFixture& f, uint32_t low, uint32_t high) {
    faultingFixture = &f;
    armedAddress = 0;
    const DataRegion byteRec{low, high, reinterpret_cast<void*>(&faultingReadByte), nullptr};
    const DataRegion wordRec{low, high, reinterpret_cast<void*>(&faultingReadWord), nullptr};
    f.readByte.insert(f.readByte.begin(), byteRec);
    f.readWord.insert(f.readWord.begin(), wordRec);
    f.userReadWord.insert(f.userReadWord.begin(), wordRec);
    f.install();
}

void armReadBusError(uint32_t address) { armedAddress = address; }

} // namespace korvo::test
