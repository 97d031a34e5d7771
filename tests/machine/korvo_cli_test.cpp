// The korvo program as a user meets it: run beside the tests in build/bin,
// on good and bad command lines and images.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "test_images.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process_status.h"
#include "tests/support/run_command.h"

namespace korvo::test {
namespace {

using Outcome = CommandResult;

std::string programPath() { return builtProgram("korvo"); }

// Runs korvo in dir, so that a crash log lands there.
Outcome runKorvo(const std::string& dir, const std::vector<std::string>& args) {
    return runCommand(programPath(), args, CommandSettings().in(dir));
}

std::vector<uint8_t> crashEachFrameImage() {
    using namespace programs;
    return {image_crash_each_frame, image_crash_each_frame + image_crash_each_frame_size};
}

std::vector<uint8_t> imageBytes(const unsigned char* bytes, unsigned long size) { return {bytes, bytes + size}; }

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each test runs korvo in a directory of its own.
class KorvoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(programPath().c_str(), X_OK), 0) << programPath() << " was not built";
        ASSERT_FALSE(dir.empty()) << "no scratch folder";
    }

    ScratchDirectory scratch;
    const std::string dir = scratch.path();
};

TEST_F(KorvoProgram, AnswersEveryCommandLineWithItsExitStatusAndMessage) {
    const auto good = makeImage({0x4E72, 0x2700, 0x4EF9, 0x00FC, 0x0030});  // STOP #$2700; JMP start
    auto notTos = good;
    notTos[0] = 0x4E;
    auto longImage = good;
    longImage.resize(0x30002, 0xFF);
    writeBytes(dir + "/good.rom", good);
    writeBytes(dir + "/-dash.rom", good);
    writeBytes(dir + "/short.rom", std::vector<uint8_t>(good.begin(), good.begin() + 20));
    writeBytes(dir + "/empty.rom", {});
    writeBytes(dir + "/not-tos.rom", notTos);
    writeBytes(dir + "/base.rom", makeImage({0x4E71}, 0x123456, 0x123486));
    writeBytes(dir + "/long.rom", longImage);
    writeBytes(dir + "/reset.rom", makeImage({0x4E71}, kTestRomBase, 0xFC2000));
    writeBytes(dir + "/halts.rom", makeImage({0x4E71}, kTestRomBase, kTestCode + 1));
    writeBytes(dir + "/crashes.rom", crashEachFrameImage());

    struct Row {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out;  // all of these in standard output
        std::vector<std::string> err;  // all of these in standard error
    };
    const Row rows[] = {
        {"help", {"--help"}, 0,
         {"Usage: korvo", "an STFM, or an STE with --model ste", "--frames", "at most 1000000000000", "--ram",
          "--model", "--debug-run", "(the built-in ROM: 92 more)", "\"--\" ends",
          "appended to crashLog.txt, which\ngrows", "progress", "Ctrl-C", "Exit status", "4 when the\nframes ran but the machine crashed", "130\nwhen Ctrl-C"}, {}},
        {"built-in ROM", {"--frames", "3"}, 0,
         {"KorvoDefault.ROM", "frames run: 3\n", "emulated cycles: 48", "VBL interrupts taken: 3\n",
          "HBL interrupts taken: ", "final PC: ", "KorvoDefault.ROM counted: VBL 3,"}, {}},
        {"built-in ROM in DebugRun on 512 KB", {"-d", "-f", "2", "-r", "512K"}, 0,
         // A plain run counts 320,512: DebugRun's slices of 4 cycles take the
         // first frame's last HBL before its VBL (see --help).
         {"512 KB", "frames run: 2\n", "emulated cycles: 320604\n", "counted: VBL 2,"}, {}},
        {"an image by path", {dir + "/good.rom", "-f", "2", "-m", "ste"}, 0,
         {"good.rom on an STE", "frames run: 2\n", "final PC: 00FC0034  SR: 2700"}, {}},
        {"values after '='", {"--frames=3", "--ram=512K", "--model=ste"}, 0,
         {"on an STE with 512 KB of RAM", "frames run: 3\n"}, {}},
        {"a flag given a value", {"--debug-run=yes"}, 2, {}, {"option --debug-run takes no value"}},
        {"missing image", {dir + "/nothing.rom"}, 2, {}, {"nothing.rom: cannot open the image: No such file"}},
        {"a directory", {dir}, 2, {}, {"cannot read the image: Is a directory"}},
        {"empty image", {dir + "/empty.rom"}, 2, {}, {"empty.rom: too short for a TOS image: 0 bytes"}},
        {"short image", {dir + "/short.rom"}, 2, {}, {"short.rom: too short for a TOS image: 20 bytes"}},
        {"not TOS", {dir + "/not-tos.rom"}, 2, {}, {"not-tos.rom: not a TOS image"}},
        {"bad base", {dir + "/base.rom"}, 2, {}, {"base.rom: not a TOS image: its base address 0x123456"}},
        {"too long", {dir + "/long.rom"}, 2, {}, {"long.rom: too long for the ROM area"}},
        {"reset outside", {dir + "/reset.rom"}, 2, {}, {"reset.rom: malformed TOS image: its reset address"}},
        {"halts", {dir + "/halts.rom"}, 3, {}, {"halts.rom: the machine stops again right after a cold reset",
                                                "cannot run, registers in crashLog.txt"}},
        {"crashes", {"crashes.rom", "-f", "10"}, 4,
         {"frames run: 10\n",
          "frames cut short by a cold reset and started again: 9 (in the counts below: 3996 cycles, VBL 9, HBL 0)\n",
          "VBL interrupts taken: 19\n", "cold resets after a crash: 9\n",
          "last crash, in frame 10: halted at PC $FC0096: an address error at $",
          "crash log entries appended to crashLog.txt: 9\n"}, {}},
        {"crashes in DebugRun", {"crashes.rom", "-f", "10", "-d"}, 4,
         {"frames run: 10\n", "VBL interrupts taken: 19\n",
          "cold resets after a crash: 9 (--debug-run writes no crash log)\n",
          " while stacking the frame of another\n"},
         {"Korvo crash in frame 2 at cycle ", "Korvo crash in frame 10 at cycle ",
          "\nhalted at PC $FC0096: an address error at $", "\nPC 00FC0096  SR 2400\n"}},
        {"unknown option", {"--bogus"}, 2, {}, {"unknown option --bogus", "korvo --help"}},
        {"no frame count", {"--frames"}, 2, {}, {"option --frames needs a value"}},
        {"zero frames", {"-f", "0"}, 2, {}, {"-f needs a number of frames of 1 or more"}},
        {"bad frame count", {"-f", "12x"}, 2, {}, {"-f needs a number"}},
        {"bad RAM size", {"--ram", "3M"}, 2, {}, {"--ram needs a RAM size of 512K, 1M or 2M"}},
        {"RAM beyond the machine", {"-r", "4M"}, 2, {}, {"-r needs a RAM size of 512K, 1M or 2M"}},
        {"2 MB of RAM", {"-r", "2m", "-f", "1"}, 0, {"with 2048 KB of RAM", "frames run: 1\n"}, {}},
        {"bad model", {"--model", "falcon"}, 2, {}, {"--model needs a model, stfm or ste"}},
        {"two images", {"a.rom", "b.rom"}, 2, {}, {"more than one image given: a.rom and b.rom"}},
        {"empty image path", {"-f", "2", ""}, 2, {}, {"korvo: the image path is empty"}},
        {"-- ends the options", {"-f", "2", "--", "-dash.rom"}, 0, {"-dash.rom on an STFM", "frames run: 2\n"}, {}},
        {"an option after --", {"--", "--help"}, 2, {}, {"--help: cannot open the image"}},
        {"frames at the limit + 1", {"-f", "1000000000001"}, 2, {},
         {"-f: 1000000000001 frames is past the limit of 1000000000000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome run = runKorvo(dir, row.args);
        EXPECT_EQ(run.status, row.status) << run.out << run.err;
        for (const std::string& text : row.out)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const std::string& text : row.err)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        if (row.status == 2) {
            EXPECT_TRUE(run.out.empty());
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
        }
        // Standard error is no terminal here: no progress lines.
        if ((row.status == 0 || row.status == 4) && row.err.empty()) {
            EXPECT_EQ(run.err, "");
        }
        if (row.status != 4) {
            EXPECT_EQ(run.out.find("after a crash"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("frames cut short"), std::string::npos) << run.out;
        }
    }
    // The halting image's two crashes, then the crashing image's nine
    // (DebugRun logs none), each an entry of its own.
    const std::string log = readText(dir + "/crashLog.txt");
    EXPECT_EQ(count(log, "Korvo crash in frame "), 2u + 9u) << log;
    EXPECT_EQ(count(log, "Korvo crash in frame 1 at cycle 0 of 160256\nhalted: the reset vector holds an odd PC"), 2u);
    EXPECT_EQ(count(log, "PC 00FC0031"), 2u) << log;
    EXPECT_EQ(count(log, "halted at PC $FC0096: an address error at $"), 9u) << log;
    for (int frame = 2; frame <= 10; ++frame)
        EXPECT_EQ(count(log, "Korvo crash in frame " + std::to_string(frame) + " at cycle "), 1u) << frame;
}

// The number after `label` in text (0 when it is not there).
uint64_t numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + label.size()));
}

// An image that crashes in every other frame after its first two: each
// crash cuts its frame short, and the cold reset starts that frame again.
// The summary counts those frames apart with the cycles and interrupts they
// ran, so that the counts add up: the cycles are the frames run times
// 160,256, plus those of the frames cut short (the cycles at which the
// crash entries say each crash came), plus what the last slice ran past the
// last frame's end; the VBLs are one a frame of either kind.
TEST_F(KorvoProgram, FramesCutShortByACrashAreCountedApartSoThatTheCountsAddUp) {
    using namespace programs;
    writeBytes(dir + "/crashes.rom", imageBytes(image_crash_every_few_frames, image_crash_every_few_frames_size));
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string summary;  // from "frames run" to the VBLs
        uint64_t pastTheEnd;  // cycles the last slice ran past the last frame's end
    };
    const Row rows[] = {
        {"a plain run", {"-f", "10", "crashes.rom"},
         "frames run: 10\n"
         "frames cut short by a cold reset and started again: 4 (in the counts below: 204896 cycles, VBL 4, HBL 400)\n"
         "emulated cycles: 1807456\n"
         "VBL interrupts taken: 14\n",
         0},
        {"--debug-run", {"-f", "10", "-d", "crashes.rom"},
         "frames run: 10\n"
         "frames cut short by a cold reset and started again: 4 (in the counts below: 206944 cycles, VBL 4, HBL 400)\n"
         "emulated cycles: 1809584\n"
         "VBL interrupts taken: 14\n",
         80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::remove((dir + "/crashLog.txt").c_str());
        const Outcome run = runKorvo(dir, row.args);
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_NE(run.out.find(row.summary), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("cold resets after a crash: 4"), std::string::npos) << run.out;
        const uint64_t frames = numberAfter(run.out, "frames run: ");
        const uint64_t cutShort = numberAfter(run.out, "started again: ");
        const uint64_t cutCycles = numberAfter(run.out, "in the counts below: ");
        EXPECT_EQ(numberAfter(run.out, "emulated cycles: "), frames * 160256 + cutCycles + row.pastTheEnd);
        EXPECT_EQ(numberAfter(run.out, "VBL interrupts taken: "), frames + cutShort);
        // --debug-run tells its crashes on standard error.
        const auto crashes = crashLogEntries(row.args[2] == "-d" ? run.err : readText(dir + "/crashLog.txt"));
        EXPECT_EQ(crashes.size(), cutShort);
        uint64_t crashCycles = 0;
        for (const auto& e : crashes)
            crashCycles += uint64_t(e.second);
        EXPECT_EQ(crashCycles, cutCycles);
    }
}

// Every way the machine can halt in korvo, from an image that halts at once:
// the log entries and the message say what happened in words and give the
// PC where the program was (never the halted state's mark); --debug-run
// writes no log and prints the same entries on standard error instead.
TEST_F(KorvoProgram, EachCrashIsToldInWordsWithThePcOfTheProgram) {
    using namespace programs;
    struct Row {
        const char* what;
        std::vector<uint8_t> image;
        std::string description;
        std::string pcLine;
    };
    const Row rows[] = {
        {"a bus error while stacking the frame of another",
         imageBytes(image_fault_in_fault, image_fault_in_fault_size),
         "halted at PC $FC0036: a bus error at $FF89FC while stacking the frame of another", "PC 00FC0036  SR 2700"},
        {"a bus error handler that cannot be fetched",
         imageBytes(image_unfetchable_handler, image_unfetchable_handler_size),
         "halted at PC $FC003E: the handler of a bus error, at $E00000, lies where nothing can be fetched",
         "PC 00FC003E  SR 2700"},
        {"a STOP at an odd address", imageBytes(image_stop_at_odd_address, image_stop_at_odd_address_size),
         "halted at PC $FC0037: a STOP at an odd address", "PC 00FC0037  SR 2700"},
        {"an odd reset PC", makeImage({0x4E71}, kTestRomBase, kTestCode + 1),
         "halted: the reset vector holds an odd PC, $FC0031", "PC 00FC0031  SR 2700"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::remove((dir + "/crashLog.txt").c_str());
        writeBytes(dir + "/image.rom", row.image);
        // The crash, and the same again right after the cold reset.
        const Outcome run = runKorvo(dir, {"image.rom"});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "korvo: image.rom: the machine stops again right after a cold reset (" + row.description +
                               "); the image cannot run, registers in crashLog.txt\n");
        const std::string entry = "Korvo crash in frame 1 at cycle ";
        const std::string log = readText(dir + "/crashLog.txt");
        EXPECT_EQ(count(log, entry), 2u) << log;
        EXPECT_EQ(count(log, "\n" + row.description + "\nD0 "), 2u) << log;
        EXPECT_EQ(count(log, "\n" + row.pcLine + "\n\n"), 2u) << log;

        std::remove((dir + "/crashLog.txt").c_str());
        const Outcome debugRun = runKorvo(dir, {"image.rom", "--debug-run"});
        EXPECT_EQ(debugRun.status, 3);
        EXPECT_EQ(access((dir + "/crashLog.txt").c_str(), F_OK), -1) << "--debug-run wrote a crash log";
        EXPECT_EQ(count(debugRun.err, entry), 2u) << debugRun.err;
        EXPECT_EQ(count(debugRun.err, "\n" + row.description + "\nD0 "), 2u) << debugRun.err;
        EXPECT_EQ(count(debugRun.err, "\n" + row.pcLine + "\n\n"), 2u) << debugRun.err;
        EXPECT_NE(debugRun.err.find("korvo: image.rom: the machine stops again right after a cold reset (" +
                                    row.description + "); the image cannot run, registers above\n"),
                  std::string::npos)
            << debugRun.err;
    }
}

TEST_F(KorvoProgram, TheCrashLogGrowsAcrossRunsAndAFailureToWriteItIsWarnedAbout) {
    writeBytes(dir + "/crashes.rom", crashEachFrameImage());
    for (int run = 1; run <= 2; ++run) {
        const Outcome outcome = runKorvo(dir, {"-f", "4", "crashes.rom"});
        EXPECT_EQ(outcome.status, 4);
        EXPECT_NE(outcome.out.find("crash log entries appended to crashLog.txt: 3\n"), std::string::npos);
        EXPECT_EQ(count(readText(dir + "/crashLog.txt"), "Korvo crash in frame "), 3u * run);
    }
    // A directory where the log should go: three crashes, one warning.
    ASSERT_EQ(std::remove((dir + "/crashLog.txt").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/crashLog.txt").c_str(), 0755), 0);
    const Outcome outcome = runKorvo(dir, {"-f", "4", "crashes.rom"});
    EXPECT_EQ(outcome.status, 4);
    EXPECT_EQ(outcome.err, "korvo: warning: cannot write the crash log crashLog.txt: Is a directory\n");
    EXPECT_NE(outcome.out.find("cold resets after a crash: 3\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\ncrash log entries appended to crashLog.txt: 0 (3 could not be written)\n"),
              std::string::npos)
        << outcome.out;
}

// Reads the terminal's master side into screen until it holds `what` or the
// program closed its side. The poll limit only keeps a broken program from
// hanging the test; no outcome depends on how fast anything runs.
bool readTerminalUntil(int master, std::string& screen, const std::string& what) {
    while (what.empty() || screen.find(what) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 60'000) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            return what.empty();  // EIO: every holder of the terminal closed it
        screen.append(buffer, size_t(n));
    }
    return true;
}

// Ctrl-C typed at the terminal once, and SIGINT sent five times, each one
// only once the one before was taken (so that none merges with another): the
// program ends with the summary of the frames it ran and status 130 either
// way. The signals go after the progress line shows the run has started;
// the waits are bounded only to keep a broken program from hanging the test.
TEST_F(KorvoProgram, OnATerminalShowsProgressAndCtrlCEndsWithTheSummaryOfTheFramesRun) {
    const std::string program = programPath();
    const std::string outPath = dir + "/out.txt";
    struct Row {
        const char* what;
        bool typed;  // Ctrl-C typed at the terminal, else SIGINT sent with kill
        int signals;
    };
    const Row rows[] = {{"Ctrl-C typed once", true, 1}, {"five SIGINTs, one after the other", false, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child < 0)
            GTEST_SKIP() << "no pseudo-terminal to be had here: " << std::strerror(errno);
        if (child == 0) {
            // Standard error stays on the terminal; the summary goes to a file.
            if (chdir(dir.c_str()) != 0)
                _exit(125);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
                _exit(126);
            execl(program.c_str(), "korvo", "-f", "1000000000", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string screen;
        const bool progress = readTerminalUntil(master, screen, " of 1000000000 frames, ");
        EXPECT_TRUE(progress) << screen;
        if (progress) {
            EXPECT_NE(screen.find("\rkorvo: "), std::string::npos) << screen;
            EXPECT_NE(screen.find(" s emulated, "), std::string::npos) << screen;
            EXPECT_NE(screen.find("x real time"), std::string::npos) << screen;
            if (row.typed) {
                // The terminal's line discipline turns it into SIGINT.
                ASSERT_EQ(write(master, "\x03", 1), 1);
            } else {
                for (int n = 0; n < row.signals && kill(child, SIGINT) == 0; ++n)
                    for (int wait = 0; wait < 10'000 && signalPending(child, SIGINT); ++wait)
                        usleep(1000);
            }
            EXPECT_TRUE(readTerminalUntil(master, screen, "")) << screen;
        } else {
            kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(master);
        ASSERT_TRUE(progress);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);

        const std::string out = readText(outPath);
        const size_t at = out.find("frames run: ");
        ASSERT_NE(at, std::string::npos) << out;
        const unsigned long long frames = std::stoull(out.substr(at + 12));
        EXPECT_GT(frames, 0u);
        EXPECT_NE(out.find("KorvoDefault.ROM counted: VBL " + std::to_string(frames) + ","), std::string::npos)
            << out;
        EXPECT_NE(screen.find("korvo: interrupted after " + std::to_string(frames) + " of 1000000000 frames"),
                  std::string::npos)
            << screen;
    }
}

} // namespace
} // namespace korvo::test
