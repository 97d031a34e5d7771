#include "tools/ferrule/image_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrule {
namespace {

// The temporary file a signal handler removes; empty when there is none.
char temporaryPath[PATH_MAX + 16];
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporaryAndEnd(int signal) {
    if (temporaryPath[0])
        unlink(temporaryPath);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

struct TemporaryGuard {
    struct sigaction previous[std::size(kEndingSignals)];

    explicit TemporaryGuard(const std::string& path) {
        std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &action, &previous[i]);
    }
    ~TemporaryGuard() {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &previous[i], nullptr);
        temporaryPath[0] = 0;
    }
};

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

} // namespace

std::string writeFileInPlace(const std::string& path, std::span<const uint8_t> bytes) {
    std::string temporary = path + ".XXXXXX";
    if (temporary.size() >= PATH_MAX)
        return "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
    // Blocked while the file is made and its name recorded, so that a
    // signal finds either no file or its name.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int s : kEndingSignals)
        sigaddset(&ending, s);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return "cannot write beside " + path + ": " + std::strerror(error);
    }
    TemporaryGuard guard(temporary);
    sigprocmask(SIG_SETMASK, &before, nullptr);

    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return "cannot write " + path + ": " + std::strerror(error);
    }
    return "";
}

} // namespace ferrule
