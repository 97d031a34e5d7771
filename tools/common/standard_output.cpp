#include "tools/common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvo::tools {

namespace {

// Reasons only a write gives: a write that failed before the check (a text
// longer than the buffer is written out as it is printed) left one of these
// in errno, which nothing since is likely to have set.
bool writeFailure(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG || e == EIO; }

} // namespace

bool standardOutputWritten(const char* program) {
    const int earlier = errno;
    const bool failedBefore = std::ferror(stdout);
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return true;
    int reason = errno;
    if (!reason && failedBefore && writeFailure(earlier))
        reason = earlier;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 reason ? std::strerror(reason) : "a write failed");
    return false;
}

} // namespace korvo::tools
