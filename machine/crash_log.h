// The crash log: the registers at a slice that ended abnormally.
#pragma once
#include <string>

namespace korvo {

// Where the run loop writes it; "crashLog.txt" in the current directory.
extern std::string crashLogPath;

// Writes the result of cpuExecute, D0-D7, A0-A7, the other stack pointer,
// PC, SR and Odometer. Returns false when the file cannot be written.
bool writeCrashLog(const std::string& path, int result);

} // namespace korvo
