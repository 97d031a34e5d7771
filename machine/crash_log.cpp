/*
 * Turns the result of an ended slice and the processor's state into text, and appends that text to
 * a log file. appendCrashLog gets its entry from crashEntry, which takes the reason line from
 * describeCrash and the PC from reportedPC. These read the live cpu and its halt reason, so they
 * must run before a reset changes either.
 */
#include "machine/crash_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "cpu/cpu.h"
#include "cpu/vector_names.h"
#include "machine/scheduler.h"

namespace korvo {

std::string crashLogPath = "crashLog.txt";

namespace {

// Text beyond 255 characters is cut, because vsnprintf counts the closing NUL in the buffer's
// size. The attribute lets the compiler check the arguments against the pattern.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// "a bus error", "an address error".
std::string withArticle(unsigned vector) {
    const std::string name = exceptionVectorName(vector);
    return (std::string("aeiou").find(name[0]) != std::string::npos ? "an " : "a ") + name;
}

// The bus sees the low 24 bits of an address.
unsigned bus(uint32_t address) { return address & 0xFFFFFF; }

std::string describeHalt() {
    const HaltReason r = cpuHaltReason();
    const std::string at = format("halted at PC $%06X: ", bus(reportedPC()));
    switch (r.cause) {
    case HaltCause::FaultInFault:
        // When the second fault has the same vector as the one being taken, "another" stands in
        // for the repeated name.
        return at + withArticle(r.vector) + format(" at $%06X", bus(r.address)) +
               (r.whileStacking ? " while stacking the frame of " : " while reading the vector of ") +
               (r.vector == r.takenVector ? std::string("another") : withArticle(r.takenVector));
    case HaltCause::UnfetchableHandler:
        return at + "the handler of " + withArticle(r.vector) +
               format(", at $%06X, lies where nothing can be fetched", bus(r.address));
    case HaltCause::NoResetVectors:
        return "halted: a reset found nothing at address 0 to read the reset vector from";
    case HaltCause::OddResetPC:
        return format("halted: the reset vector holds an odd PC, $%06X", bus(r.address));
    case HaltCause::StopAtOddAddress:
        return at + "a STOP at an odd address";
    case HaltCause::None:
        break;
    }
    return format("halted at PC $%06X", bus(reportedPC()));
}

void appendRegisters(std::string& entry, char name, const uint32_t* r) {
    // Four registers go on a line: a newline follows numbers 3 and 7, two spaces follow the
    // others.
    for (int i = 0; i < 8; ++i)
        entry += format("%c%d %08X%s", name, i, r[i], i % 4 == 3 ? "\n" : "  ");
}

} // namespace

uint32_t reportedPC() {
    if (!cpuIsHalted())
        return cpu.pc;
    const HaltReason r = cpuHaltReason();
    // A halt without a recorded cause keeps no PC, so the register serves with bit 0 cleared:
    // 0xFC004B is reported as 0xFC004A.
    return r.cause == HaltCause::None ? cpu.pc & ~1u : r.pc;
}

std::string describeCrash(int result) {
    if (result == -1)
        return describeHalt();
    return format("stopped at PC $%06X: a RESET instruction found no reset hook", bus(static_cast<uint32_t>(result)));
}

std::string crashEntry(uint64_t frame, int result) {
    std::string entry = format("Korvo crash in frame %llu at cycle %d of %d\n", static_cast<unsigned long long>(frame),
                               cpu.Odometer, kFrameCycles);
    entry += describeCrash(result) + "\n";
    appendRegisters(entry, 'D', cpu.d);
    appendRegisters(entry, 'A', cpu.a);
    // A7 is the active stack pointer; the other one is kept aside.
    entry += format("%s %08X\n", (cpu.sr & 0x2000) ? "USP" : "SSP", cpu.ASP);
    // The PC appears here with all 32 bits, while describeCrash shows the low 24.
    entry += format("PC %08X  SR %04X\n\n", reportedPC(), cpu.sr & 0xFFFF);
    return entry;
}

int appendCrashLog(const std::string& path, uint64_t frame, int result) {
    const std::string entry = crashEntry(frame, result);
    // Cleared so that an older error is not reported as this one's. Where a failing call sets no
    // errno, EIO keeps the result from looking like success.
    errno = 0;
    std::FILE* log = std::fopen(path.c_str(), "a");
    if (!log)
        return errno ? errno : EIO;
    std::fputs(entry.c_str(), log);
    const int writeError = std::ferror(log) ? (errno ? errno : EIO) : 0;
    // Closing flushes the buffered text, so a full disk may show up only here. The file is closed
    // even after a write error, and that earlier error is the one returned.
    if (std::fclose(log) != 0 && !writeError)
        return errno ? errno : EIO;
    return writeError;
}

} // namespace korvo
