#include "tools/common/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvo::tools {

namespace {

// Reasons only a write gives: a write that failed before the check (a text
// longer than the buffer is written out as it is printed) left one of these
// in errno, which nothing since is likely to have set.
bool writeFailure(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG || e == EIO; }

const volatile std::sig_atomic_t* stopAsked = nullptr;
// A write to standard output gave up because the program was asked to stop.
bool gaveUpForStop = false;

// The stream's writes: all of the bytes, each write made again when a
// signal interrupted it, but for the stop. Returns the bytes written; fewer
// than `size` (errno says why) is the failure the C library then reports.
ssize_t writeAll(void*, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (!*stopAsked)
                continue;
            gaveUpForStop = true;
        } else if (n == 0) {
            errno = EIO;
        }
        break;
    }
    return static_cast<ssize_t>(done);
}

} // namespace

void continueInterruptedWrites(const volatile std::sig_atomic_t& stop) {
    std::fflush(stdout);
    stopAsked = &stop;
    cookie_io_functions_t functions{};
    functions.write = &writeAll;
    std::FILE* stream = fopencookie(nullptr, "w", functions);
    if (!stream)
        return; // stdout as it was: an interrupted write fails as before
    // As the C library buffers standard output: by lines on a terminal.
    std::setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = stream;
}

OutputState flushStandardOutput(const char* program) {
    const int earlier = errno;
    const bool failedBefore = std::ferror(stdout);
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return OutputState::Written;
    if (gaveUpForStop)
        return OutputState::Interrupted;
    int reason = errno;
    if (!reason && failedBefore && writeFailure(earlier))
        reason = earlier;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 reason ? std::strerror(reason) : "a write failed");
    return OutputState::Unwritten;
}

bool standardOutputWritten(const char* program) { return flushStandardOutput(program) == OutputState::Written; }

} // namespace korvo::tools
