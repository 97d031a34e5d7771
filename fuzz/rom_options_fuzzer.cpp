// Fuzzes what a user hands to korvo: its command line and the TOS image.
//
// Input: u8 mode, then
//   mode % 3 == 0: the command line, arguments separated by NUL bytes;
//   mode % 3 == 1: a TOS image, loaded from memory;
//   mode % 3 == 2: a TOS image, loaded from a file.
// An image that loads is run for a frame, as korvo would run it, on the
// model of mode bit 2 (STE when set) with the RAM size that mode bits 3-4 choose.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/options.h"
#include "fuzz/fuzz_input.h"
#include "machine/crash_log.h"
#include "machine/io.h"
#include "machine/memory.h"
#include "machine/region_lists.h"
#include "machine/reset.h"
#include "machine/run_state.h"
#include "machine/scheduler.h"
#include "machine/tos.h"

using namespace korvo;

namespace {

constexpr size_t kMaxArguments = 32;

std::string imagePath;

void commandLine(const uint8_t* data, size_t size) {
    std::vector<std::string> args = fuzz::commandLineFrom(data, size, "korvo", kMaxArguments);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Options options;
    const std::string problem = parseOptions(static_cast<int>(args.size()), argv.data(), options);
    if (!problem.empty())
        return;
    REQUIRE(options.frames > 0 && options.frames <= kMaxFrames);
    bool knownSize = false;
    for (uint32_t s : kRamSizes)
        knownSize |= options.ramBytes == s;
    REQUIRE(knownSize);
    REQUIRE(options.model == MachineModel::Stfm || options.model == MachineModel::Ste);
}

void image(uint8_t mode, const uint8_t* data, size_t size, bool fromFile) {
    TosLoadResult r;
    if (fromFile) {
        std::FILE* f = std::fopen(imagePath.c_str(), "wb");
        REQUIRE(f);
        REQUIRE(std::fwrite(data, 1, size, f) == size);
        REQUIRE(std::fclose(f) == 0);
        r = loadTosFile(imagePath);
    } else {
        r = loadTos(data, size);
    }
    REQUIRE(!tosErrorText(r).empty());
    if (r.error != TosError::None)
        return;
    REQUIRE(size >= kTosHeaderBytes && size <= r.areaBytes);
    REQUIRE(r.base == 0xFC0000 || r.base == 0xE00000);
    REQUIRE(romBase() == r.base);

    buildIoPageTable((mode & 4) ? MachineModel::Ste : MachineModel::Stfm);
    REQUIRE(setRamSize(kRamSizes[((mode >> 3) & 3) % std::size(kRamSizes)]));
    resetRunCounts();
    resetMachineCold();
    const PassResult pass = runPass();
    REQUIRE(pass == PassResult::FrameDone || pass == PassResult::Halted);
    if (pass == PassResult::FrameDone)
        REQUIRE(cpu.Odometer >= 0 && cpu.Odometer < kFrameCycles);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initMemoryBlock();
    buildIoPageTable(MachineModel::Stfm);
    installRegionLists();
    cpuBuildOpcodeTable();
    setRamSize(1u << 20);
    setEmulationState(EmulationState::Running);
    crashLogPath = "/dev/null";
    imagePath = "/tmp/korvo-rom-fuzzer-" + std::to_string(getpid()) + ".img";
    std::atexit([] { unlink(imagePath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0: commandLine(data + 1, size - 1); break;
    case 1: image(data[0], data + 1, size - 1, false); break;
    case 2: image(data[0], data + 1, size - 1, true); break;
    }
    return 0;
}
