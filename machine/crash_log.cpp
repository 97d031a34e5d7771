#include "machine/crash_log.h"

#include <cerrno>
#include <cstdio>

#include "cpu/cpu.h"
#include "machine/scheduler.h"

namespace korvo {

std::string crashLogPath = "crashLog.txt";

namespace {

const char* resultMeaning(int result) {
    if (result == -1)
        return "the processor is halted";
    return "a RESET instruction found no reset hook at this address";
}

void printRegisters(std::FILE* log, char name, const uint32_t* r) {
    for (int row = 0; row < 2; ++row) {
        for (int i = row * 4; i < row * 4 + 4; ++i)
            std::fprintf(log, "%c%d %08X%s", name, i, r[i], i % 4 == 3 ? "\n" : "  ");
    }
}

} // namespace

int appendCrashLog(const std::string& path, uint64_t frame, int result) {
    errno = 0;
    std::FILE* log = std::fopen(path.c_str(), "a");
    if (!log)
        return errno ? errno : EIO;
    std::fprintf(log, "Korvo crash in frame %llu at cycle %d of %d\n", static_cast<unsigned long long>(frame),
                 cpu.Odometer, kFrameCycles);
    std::fprintf(log, "cpuExecute returned 0x%08X: %s\n", static_cast<unsigned>(result), resultMeaning(result));
    printRegisters(log, 'D', cpu.d);
    printRegisters(log, 'A', cpu.a);
    // A7 is the active stack pointer; the other one is kept aside.
    std::fprintf(log, "%s %08X\n", (cpu.sr & 0x2000) ? "USP" : "SSP", cpu.ASP);
    std::fprintf(log, "PC %08X  SR %04X\n\n", cpu.pc, cpu.sr & 0xFFFF);
    const int writeError = std::ferror(log) ? (errno ? errno : EIO) : 0;
    if (std::fclose(log) != 0 && !writeError)
        return errno ? errno : EIO;
    return writeError;
}

} // namespace korvo
