// The crash log: the registers at each slice that ended abnormally.
#pragma once
#include <cstdint>
#include <string>

namespace korvo {

// Where the run loop writes it; "crashLog.txt" in the current directory.
extern std::string crashLogPath;

// Appends one entry to the file, which keeps every earlier entry (of this run
// and of earlier ones) in order: the frame (counted from 1) and the cycle
// within it, the result of cpuExecute, D0-D7, A0-A7, the other stack
// pointer, PC and SR, then an empty line. Returns 0 when the entry was
// written, else the errno of the failure.
int appendCrashLog(const std::string& path, uint64_t frame, int result);

} // namespace korvo
