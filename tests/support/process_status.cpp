/*
 * Reads signal masks from a process's status file in /proc, opened anew at each call so that a
 * test can poll it.
 */
#include "tests/support/process_status.h"

#include <fstream>

namespace korvo::test {

unsigned long long signalMask(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stoull(line.substr(field.size()), nullptr, 16);
    return 0;
}

bool signalPending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // Signal 1 is bit 0 of the mask, so SIGTERM, 15, is 0x4000.
    const unsigned long long bit = 1ull << (signal - 1);
    std::string line;
    bool pending = false;
    while (std::getline(status, line)) {
        // A zombie has ended: what it left pending is never taken.
        if (line.starts_with("State:") && line.find('Z') != std::string::npos)
            return false;
        // Both labels are seven characters long, which is where the hex mask is cut off. A signal
        // may stand in either set, so the two are joined.
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
            pending |= (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    }
    return pending;
}

} // namespace korvo::test
