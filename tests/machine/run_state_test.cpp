// The host loop's passes: Running and DebugRun on the built-in ROM, what
// DebugRun does with each answer of the scheduler, and an image that keeps
// stopping the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "cpu/cpu.h"
#include "cpu/observe.h"
#include "machine/builtin_rom.h"
#include "machine/crash_log.h"
#include "machine/memory.h"
#include "machine/reset.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "test_images.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

class RunState : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        // CTest runs each test in a process of its own, in parallel: the log
        // gets a name no other test process uses.
        crashLogPath = ::testing::TempDir() + "korvo_crashLog_" + std::to_string(getpid()) + ".txt";
        std::remove(crashLogPath.c_str());
    }
    void TearDown() override {
        std::remove(crashLogPath.c_str());
        crashLogPath = "crashLog.txt";
        setEmulationState(EmulationState::Running);
    }
};

TEST_F(RunState, BuiltinRomCountsOneVblPerFrameInBothStates) {
    struct Row { EmulationState state; int frames; };
    const Row rows[] = {{EmulationState::Running, 1}, {EmulationState::Running, 10}, {EmulationState::DebugRun, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frames);
        SetUp();
        setEmulationState(row.state);
        for (int frame = 0; frame < row.frames;) {
            const PassResult pass = runPass();
            ASSERT_NE(pass, PassResult::Halted);
            if (pass == PassResult::FrameDone)
                ++frame;
        }
        noteTakenInterrupts();
        const BuiltinRomReport report = readBuiltinRomReport();
        EXPECT_EQ(report.vblCount, uint32_t(row.frames));
        EXPECT_EQ(report.fault, 0);
        EXPECT_EQ(scheduler.taken[kVblLevel], uint64_t(row.frames));
        // Every line end after the ROM turned interrupts on.
        EXPECT_EQ(report.hblCount, scheduler.taken[kHblLevel]);
        EXPECT_GT(report.hblCount, uint32_t(row.frames * kFrameLines - 8));
        EXPECT_EQ(emulatedCycles(), uint64_t(row.frames) * kFrameCycles + uint64_t(cpu.Odometer));
        EXPECT_EQ(runCounts.crashes, 0u);
        if (row.state == EmulationState::Running) {
            EXPECT_EQ(cpu.sr & 0xFF00, 0x2100);  // waiting in its main loop
        }
    }
}

TEST_F(RunState, DebugRunFlushesAfterARaisedInterruptAndOtherwiseRunsOneInstruction) {
    // ANDI #$F8FF,SR; a run of NOPs; the VBL handler (RTE); the HBL handler.
    std::vector<uint16_t> code = {0x027C, 0xF8FF};
    code.insert(code.end(), 200, 0x4E71);
    const uint32_t sledStart = kTestCode + 4;
    const uint32_t vblHandler = kTestCode + 2 * uint32_t(code.size());
    code.push_back(0x4E73);
    const uint32_t hblHandler = vblHandler + 2;
    code.push_back(0x4E71);
    boot(makeImage(code));
    setRamLong(26 * 4, hblHandler);
    setRamLong(28 * 4, vblHandler);
    setEmulationState(EmulationState::DebugRun);

    // The VBL raised at the frame start finds the mask at 7: the flush takes nothing.
    ASSERT_EQ(runPass(), PassResult::Continue);
    EXPECT_EQ(cpu.pc, kTestCode);
    EXPECT_EQ(cpu.Odometer, 0);
    // ANDI lowers the mask; the VBL is taken at the end of its slice; RTE.
    ASSERT_EQ(runPass(), PassResult::Continue);
    EXPECT_EQ(cpu.pc, vblHandler);
    ASSERT_EQ(runPass(), PassResult::Continue);
    EXPECT_EQ(cpu.pc, sledStart);

    // One NOP a pass until the first line end raises the HBL, which the
    // next pass's flush takes without running an instruction.
    for (int pass = 0;; ++pass) {
        ASSERT_LT(pass, 200);
        const uint32_t pc = cpu.pc;
        const int32_t time = cpu.Odometer;
        ASSERT_EQ(runPass(), PassResult::Continue);
        if (cpu.pc == hblHandler) {
            EXPECT_GE(time, kLineCycles);
            EXPECT_EQ(cpu.Odometer, time + 56);
            EXPECT_EQ(cpu.sr & 0x0700, 0x0200);
            break;
        }
        EXPECT_LT(time, kLineCycles);
        EXPECT_EQ(cpu.pc, pc + 2);
        EXPECT_EQ(cpu.Odometer, time + 4);
    }
}

// Every bus access of a run, with the frame it fell in and its cycle time.
struct TimedAccess {
    uint64_t frame;
    BusAccess access;
    bool operator==(const TimedAccess& o) const {
        return frame == o.frame && access.address == o.access.address && access.value == o.access.value &&
               access.cycleTime == o.access.cycleTime && access.size == o.access.size &&
               access.write == o.access.write && access.busError == o.access.busError;
    }
};

void recordAccess(const BusAccess& a, void* log) {
    static_cast<std::vector<TimedAccess>*>(log)->push_back({scheduler.frames, a});
}

struct RunRecord {
    std::vector<TimedAccess> accesses;
    uint64_t cycles, vbls, hbls, passes;
    uint32_t pc, sr, d7;
};

RunRecord recordFrames(EmulationState state, int frames) {
    RunRecord r{};
    cpuSetAccessObserver(&recordAccess, &r.accesses);
    setEmulationState(state);
    for (int frame = 0; frame < frames;) {
        const PassResult pass = runPass();
        ++r.passes;
        EXPECT_NE(pass, PassResult::Halted);
        if (pass != PassResult::Continue)
            ++frame;
    }
    cpuSetAccessObserver(nullptr, nullptr);
    noteTakenInterrupts();
    r.cycles = emulatedCycles();
    r.vbls = scheduler.taken[kVblLevel];
    r.hbls = scheduler.taken[kHblLevel];
    r.pc = cpu.pc;
    r.sr = cpu.sr;
    r.d7 = cpu.d[7];
    return r;
}

// DebugRun steps by slices of 4 cycles and takes each interrupt as soon as
// the scheduler raises it, so its emulated time is not Running's: each slice
// anchors the bus grid at the end of its own budget, and the last line's HBL,
// raised at the same moment as the frame's VBL, is taken first. The rows give
// the exact difference, which the README and korvo --help state.
TEST_F(RunState, DebugRunCountsTheCyclesOfItsOwnSlices) {
    struct Row {
        const char* name;
        std::vector<uint8_t> image; // empty: the built-in ROM
        int frames;
        int64_t extraCycles;        // DebugRun's count less Running's
        int64_t extraHbls;          // DebugRun's HBLs less Running's
    };
    using namespace programs;
    const Row rows[] = {
        {"built-in ROM", {}, 3, 92, 1},
        {"busy raster", {image_busy_raster, image_busy_raster + image_busy_raster_size}, 2, 80, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<RunRecord> runs;
        for (const EmulationState state : {EmulationState::Running, EmulationState::DebugRun}) {
            SetUp();
            if (!row.image.empty())
                boot(row.image);
            runs.push_back(recordFrames(state, row.frames));
        }
        const RunRecord& free = runs[0];
        const RunRecord& stepped = runs[1];
        EXPECT_EQ(int64_t(stepped.cycles) - int64_t(free.cycles), row.extraCycles);
        EXPECT_EQ(stepped.vbls, free.vbls);
        EXPECT_EQ(int64_t(stepped.hbls) - int64_t(free.hbls), row.extraHbls);
        // Many more passes: one an instruction.
        EXPECT_GT(stepped.passes, 20 * free.passes);
        // The two agree access for access through the first frame; they part
        // where its last line's HBL and the VBL fall due together.
        size_t same = 0;
        while (same < free.accesses.size() && stepped.accesses[same] == free.accesses[same])
            ++same;
        ASSERT_LT(same, free.accesses.size());
        EXPECT_EQ(free.accesses[same].frame, 1u);
        EXPECT_GT(same, 1000u);
    }
}

TEST_F(RunState, AnImageThatStopsAgainRightAfterAColdResetEndsTheRun) {
    struct Row {
        const char* what;
        EmulationState state;
        std::vector<uint8_t> image;
        bool hook;
        int result;
        std::string description;  // the last crash's, in words
        const char* pcLine;       // in the crash log, or in the entries DebugRun reports
    };
    const Row rows[] = {
        {"odd reset PC", EmulationState::Running, makeImage({0x4E71}, kTestRomBase, kTestCode + 1), true, -1,
         "halted: the reset vector holds an odd PC, $FC0031", "PC 00FC0031  SR 2700\n"},
        {"RESET without a hook", EmulationState::Running, makeImage({0x4E71, 0x4E70}), false, int(kTestCode + 2),
         "stopped at PC $FC0032: a RESET instruction found no reset hook", "PC 00FC0032  SR 2700\n"},
        {"odd reset PC, DebugRun", EmulationState::DebugRun, makeImage({0x4E71}, kTestRomBase, kTestCode + 1),
         true, -1, "halted: the reset vector holds an odd PC, $FC0031", "PC 00FC0031  SR 2700\n"},
    };
    // DebugRun hands its entries here instead of to the log.
    std::string reported;
    setDebugRunCrashReporter([](const std::string& entry, void* to) { *static_cast<std::string*>(to) += entry; },
                             &reported);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        boot(row.image);
        cpu.resetHandler = row.hook ? &onResetInstruction : nullptr;
        setEmulationState(row.state);
        setRamByte(0x1000, 0xAA);

        PassResult pass;
        int passes = 0;
        while ((pass = runPass()) == PassResult::Continue)
            ASSERT_LT(++passes, 100);
        EXPECT_EQ(pass, PassResult::Halted);
        EXPECT_EQ(runCounts.crashes, 1u);
        EXPECT_EQ(runCounts.lastResult, row.result);
        EXPECT_EQ(runCounts.lastCrash, row.description);
        EXPECT_EQ(runCounts.lastCrashFrame, 1u);
        EXPECT_EQ(ramByte(0x1000), 0);  // the cold reset cleared RAM

        const std::string log = readText(crashLogPath);
        const std::string& entries = row.state == EmulationState::Running ? log : reported;
        EXPECT_EQ(entries.find("Korvo crash in frame 1 at cycle "), 0u) << entries;
        EXPECT_NE(entries.find("\n\nKorvo crash in frame 1 at cycle "), std::string::npos) << entries;
        EXPECT_NE(entries.find("\n" + row.description + "\n"), std::string::npos) << entries;
        EXPECT_NE(entries.find(row.pcLine), std::string::npos) << entries;
        if (row.state == EmulationState::Running) {
            // The crash that led to the cold reset and the one right after it.
            EXPECT_EQ(runCounts.crashLogs, 2u);
            EXPECT_TRUE(runCounts.lastCrashLogged);
            EXPECT_TRUE(reported.empty());
            for (const char* line : {"D0 00000000", "D7 00000000", "A0 00000000", "A7 60008000",
                                     "USP 00000000", "SR 2700"})
                EXPECT_NE(log.find(line), std::string::npos) << line;
        } else {
            EXPECT_EQ(runCounts.crashLogs, 0u);
            EXPECT_TRUE(log.empty());
        }
        reported.clear();
        TearDown();
    }
    setDebugRunCrashReporter(nullptr, nullptr);
}

// The image crashes at the VBL of every frame but the first; each crash is
// taken in the frame's first slice, after the VBL was.
std::vector<uint8_t> crashEachFrameImage() {
    using namespace programs;
    return {image_crash_each_frame, image_crash_each_frame + image_crash_each_frame_size};
}

void runFramesOf(int frames) {
    for (int frame = 0; frame < frames;) {
        const PassResult pass = runPass();
        ASSERT_NE(pass, PassResult::Halted);
        if (pass == PassResult::FrameDone)
            ++frame;
    }
}

TEST_F(RunState, EveryCrashIsAppendedToTheLogAsAnEntryOfItsOwn) {
    boot(crashEachFrameImage());
    runFramesOf(4);
    EXPECT_EQ(runCounts.crashes, 3u);
    EXPECT_EQ(runCounts.crashLogs, 3u);
    // A second run (the machine started afresh) appends to the same file.
    MachineFixture::SetUp();
    boot(crashEachFrameImage());
    runFramesOf(3);
    EXPECT_EQ(runCounts.crashLogs, 2u);

    const auto entries = crashLogEntries(readText(crashLogPath));
    std::vector<uint64_t> frames;
    for (const auto& e : entries) {
        frames.push_back(e.first);
        EXPECT_GT(e.second, 0);
        EXPECT_LT(e.second, kLineCycles);
    }
    EXPECT_EQ(frames, (std::vector<uint64_t>{2, 3, 4, 2, 3}));
    const std::string log = readText(crashLogPath);
    EXPECT_EQ(log.find("Korvo crash in frame 2"), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5 * 9);  // nine lines an entry, the last one empty
}

TEST_F(RunState, CrashesCountTheInterruptsAndCyclesTheyRanInEitherState) {
    struct Row { EmulationState state; uint64_t logs; };
    for (const Row row : {Row{EmulationState::Running, 9}, Row{EmulationState::DebugRun, 0}}) {
        SCOPED_TRACE(int(row.state));
        SetUp();
        std::remove(crashLogPath.c_str());
        boot(crashEachFrameImage());
        setEmulationState(row.state);
        runFramesOf(10);
        noteTakenInterrupts();
        EXPECT_EQ(runCounts.crashes, 9u);
        EXPECT_EQ(runCounts.crashLogs, row.logs);
        // One VBL in the first frame; two in each later one, before and after the crash.
        EXPECT_EQ(scheduler.taken[kVblLevel], 19u);
        EXPECT_EQ(scheduler.taken[kHblLevel], 0u);
        // Each crash cut its frame short after the frame's VBL.
        EXPECT_EQ(runCounts.framesCutShort, 9u);
        EXPECT_EQ(runCounts.cutShortTaken[kVblLevel], 9u);
        EXPECT_EQ(emulatedCycles(), 10 * uint64_t(kFrameCycles) + runCounts.cutShortCycles + uint64_t(cpu.Odometer));
        if (row.state == EmulationState::Running) {
            // The frames and the cycles each crashed slice ran before the reset.
            uint64_t crashed = 0;
            for (const auto& e : crashLogEntries(readText(crashLogPath)))
                crashed += uint64_t(e.second);
            EXPECT_EQ(runCounts.cutShortCycles, crashed);
        }
    }
}

TEST_F(RunState, ALogThatCannotBeWrittenIsCountedApart) {
    // A directory in the log's place: it cannot be opened for appending.
    crashLogPath = ::testing::TempDir();
    boot(crashEachFrameImage());
    runFramesOf(3);
    EXPECT_EQ(runCounts.crashes, 2u);
    EXPECT_EQ(runCounts.crashLogs, 0u);
    EXPECT_EQ(runCounts.crashLogFailures, 2u);
    EXPECT_EQ(runCounts.lastLogError, EISDIR);
    EXPECT_FALSE(runCounts.lastCrashLogged);
}

} // namespace
} // namespace korvo::test
