// Instructions run on from handler to handler within a slice; that must not
// cost stack per instruction, or a long slice would overflow the host stack.
// The same holds under the instruction observer, whose entries run on too.
#include <gtest/gtest.h>
#include <pthread.h>
#include <cstdlib>
#include "cpu/observe.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

class DispatchDepth : public CpuFixture {
protected:
    // 131,072 instructions (20 cycles a loop on the ST grid) in one slice on
    // a 128 KB stack: far more than it holds if each instruction left even
    // a return address behind. Returns the exit status for EXPECT_EXIT.
    int runLongSliceOnSmallStack() {
        program(0x1000, {
            0x7200,         // MOVEQ #0,D1
            0x303C, 0xFFFF, // MOVE.W #$FFFF,D0
            0x5281,         // loop: ADDQ.L #1,D1
            0x51C8, 0xFFFC, // DBF D0,loop
            0x60FE,         // BRA.S *
        });
        resetAt(0x1000);
        LongSlice job{this};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 128 * 1024);
        pthread_t thread;
        if (pthread_create(&thread, &attr, runLongSlice, &job) != 0)
            return 2;
        pthread_join(thread, nullptr);
        return cpu.d[1] == 0x10000 && job.elapsed >= 1400000 ? 0 : 1;
    }

private:
    struct LongSlice {
        DispatchDepth* fixture;
        int32_t elapsed = 0;
    };

    static void* runLongSlice(void* arg) {
        auto* job = static_cast<LongSlice*>(arg);
        job->elapsed = job->fixture->run(1400000);
        return nullptr;
    }
};

TEST_F(DispatchDepth, ALongSliceRunsOnASmallStack) {
    EXPECT_EXIT(std::exit(runLongSliceOnSmallStack()), ::testing::ExitedWithCode(0), "");
}

// Half the opcodes observed (DBF among them), half only counted (ADDQ).
bool halfTheOpcodes(uint16_t op) { return (op & 0x100) != 0; }

TEST_F(DispatchDepth, ALongObservedSliceRunsOnASmallStack) {
    const InstructionObserver observer{nullptr, nullptr, nullptr, &halfTheOpcodes, nullptr};
    cpuSetInstructionObserver(&observer);
    EXPECT_EXIT(std::exit(runLongSliceOnSmallStack()), ::testing::ExitedWithCode(0), "");
    cpuSetInstructionObserver(nullptr);
}

} // namespace
} // namespace korvo::test
