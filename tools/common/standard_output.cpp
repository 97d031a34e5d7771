#include "tools/common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvo::tools {

bool standardOutputWritten(const char* program) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return true;
    const int reason = errno;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 reason ? std::strerror(reason) : "a write failed");
    return false;
}

} // namespace korvo::tools
