// What /proc tells of a process a test started and signals: the signals it
// catches or has pending, for tests that send one only once the one before
// was taken, or only once a handler is there to take it.
#pragma once
#include <sys/types.h>

#include <string>

namespace korvo::test {

// A line of /proc/PID/status as a mask ("SigCgt:", "SigPnd:", ...); 0 once
// the process is gone.
unsigned long long signalMask(pid_t pid, const std::string& field);

// True while `signal`, sent to the process, waits to be taken (pending to
// the thread or to the process); false once it was taken or the process has
// ended.
bool signalPending(pid_t pid, int signal);

} // namespace korvo::test
