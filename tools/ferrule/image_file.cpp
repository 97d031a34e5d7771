#include "tools/ferrule/image_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr char kTemporaryTail[] = ".XXXXXX";
constexpr size_t kTemporaryTailBytes = sizeof kTemporaryTail - 1;

// mkstemp's template for a temporary file beside `path`: the file's name and
// ".XXXXXX", the name cut where the whole would be longer than a name in its
// folder may be, or than a path, so that every name the file itself can
// have gets a temporary one. Empty when there is no room even so.
std::string temporaryTemplate(const std::string& path) {
    const size_t nameAt = path.rfind('/') + 1;  // 0 without a slash
    const std::string folder = nameAt ? path.substr(0, nameAt) : ".";
    const long longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t nameRoom = size_t(longestName > 0 ? longestName : NAME_MAX);
    const size_t pathRoom = PATH_MAX - 1 - nameAt;
    const size_t room = std::min(nameRoom, pathRoom);
    if (room <= kTemporaryTailBytes)
        return "";
    const size_t kept = std::min(path.size() - nameAt, room - kTemporaryTailBytes);
    return path.substr(0, nameAt + kept) + kTemporaryTail;
}

} // namespace

std::string writeFileInPlace(const std::string& path, std::span<const uint8_t> bytes) {
    std::string temporary = temporaryTemplate(path);
    if (temporary.empty())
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

std::string readFileUpTo(const std::string& path, size_t most, std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    std::vector<uint8_t> read;
    for (;;) {
        const size_t at = read.size();
        if (at > most)
            break;
        read.resize(std::min(most + 1, std::max<size_t>(at * 2, 65536)));
        const ssize_t n = ::read(fd, read.data() + at, read.size() - at);
        if (n < 0 && errno == EINTR) {
            read.resize(at);
            continue;
        }
        if (n < 0) {
            const int error = errno;
            close(fd);
            return "cannot read " + path + ": " + std::strerror(error);
        }
        read.resize(at + size_t(n));
        if (n == 0)
            break;
    }
    close(fd);
    bytes = std::move(read);
    return "";
}

} // namespace ferrule
