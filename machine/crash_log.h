// The crash log and the words korvo reports a crash in: why a slice ended
// abnormally, where the program was, and the registers.
#pragma once
#include <cstdint>
#include <string>

namespace korvo {

// Where the run loop writes it; "crashLog.txt" in the current directory.
extern std::string crashLogPath;

// The PC to report: where the program was. For a halted processor that is
// the PC its halt reason keeps (the PC register then holds the halted
// state's mark, an odd address the program never reached); else the PC.
uint32_t reportedPC();

// One line, in words, of why the slice that returned `result` (cpuExecute's
// result: -1 halted, else the address of a RESET that found no hook) ended,
// with the PC where the program was, for example "halted at PC $FC004A: an
// address error at $007FF5 while stacking the frame of another". Call it
// before the machine is reset.
std::string describeCrash(int result);

// The entry of the crash log for the slice that just ended with `result`:
// the frame (counted from 1) and the cycle within it, describeCrash, D0-D7,
// A0-A7, the other stack pointer, the reported PC and SR, then an empty line.
std::string crashEntry(uint64_t frame, int result);

// Appends crashEntry to the file, which keeps every earlier entry (of this
// run and of earlier ones) in order. Returns 0 when the entry was written,
// else the errno of the failure.
int appendCrashLog(const std::string& path, uint64_t frame, int result);

} // namespace korvo
