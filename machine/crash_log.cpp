#include "machine/crash_log.h"

#include <cstdio>

#include "cpu/cpu.h"

namespace korvo {

std::string crashLogPath = "crashLog.txt";

namespace {

const char* resultMeaning(int result) {
    if (result == -1)
        return "the processor is halted";
    return "a RESET instruction found no reset hook at this address";
}

} // namespace

bool writeCrashLog(const std::string& path, int result) {
    std::FILE* log = std::fopen(path.c_str(), "w");
    if (!log)
        return false;
    std::fprintf(log, "Korvo crash log\n");
    std::fprintf(log, "cpuExecute returned 0x%08X: %s\n", static_cast<unsigned>(result), resultMeaning(result));
    for (int row = 0; row < 2; ++row) {
        for (int i = row * 4; i < row * 4 + 4; ++i)
            std::fprintf(log, "D%d %08X  ", i, cpu.d[i]);
        std::fprintf(log, "\n");
    }
    for (int row = 0; row < 2; ++row) {
        for (int i = row * 4; i < row * 4 + 4; ++i)
            std::fprintf(log, "A%d %08X  ", i, cpu.a[i]);
        std::fprintf(log, "\n");
    }
    // A7 is the active stack pointer; the other one is kept aside.
    std::fprintf(log, "%s %08X\n", (cpu.sr & 0x2000) ? "USP" : "SSP", cpu.ASP);
    std::fprintf(log, "PC %08X  SR %04X\n", cpu.pc, cpu.sr & 0xFFFF);
    std::fprintf(log, "Odometer %d\n", cpu.Odometer);
    const bool written = std::ferror(log) == 0;
    return std::fclose(log) == 0 && written;
}

} // namespace korvo
