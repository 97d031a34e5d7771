/*
 * Opens a listening TCP socket and runs one GDB session after another on it. serveGdb parses the
 * address, calls listen once and then calls serve until a session ends in something other than a
 * lost connection. serve accepts a client and passes what arrives through a SocketLink to a
 * Session, which answers over the same link. While the program runs inside the session, the link
 * is polled for the interrupt byte and other bytes are kept until the run is over. Waits are cut
 * into short polls so that the stop flag is noticed soon.
 */
#include "debugger/gdb_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace korvo::gdb {

namespace {

// How long a wait lasts before the stop flag is looked at again.
constexpr int kPollMilliseconds = 200;
// Bytes kept from a peer that talks while the program runs (GDB sends only
// the interrupt byte then): more is dropped.
constexpr size_t kMaxPending = 64 * 1024;

bool isLoopback(const sockaddr* a) {
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) >> 24) == 127;
    if (a->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // An IPv4 address mapped into IPv6 holds its four bytes at 12 to 15, so byte 12 is the one
        // to compare with 127.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// Families other than AF_INET are read as IPv6, so pass just these two. The brackets keep the port
// apart from the colons of the address, and parseListenAddress accepts the same form.
std::string describe(const sockaddr* a) {
    char host[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (a->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(a);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        port = ntohs(v4->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

// The client's socket as the session's link.
class SocketLink : public Connection {
public:
    // Borrows both arguments: serve closes the descriptor, and the flag is held by reference so
    // that a change made by a signal handler is seen.
    SocketLink(int fd, const volatile std::sig_atomic_t& stop) : fd(fd), stop(stop) {}

    void send(std::string_view bytes) override {
        while (!bytes.empty() && !closed) {
            // MSG_NOSIGNAL turns a write to a vanished peer into an error return; by default it
            // would raise SIGPIPE and end the process.
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The failure is not reported to the caller. It shows up at the next receive or
                // interruptRequested, which both look at this flag.
                closed = true;
                break;
            }
            // The kernel may take part of the data: if 600 of 1000 bytes went out, the next turn
            // sends the other 400.
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // The user's Ctrl-C on the stub's own terminal stops the program too.
    bool interruptRequested() override {
        // A lost client also counts as an interrupt; otherwise the program would run on with
        // nobody left to stop it.
        if (closed || stop)
            return true;
        pollfd p{fd, POLLIN, 0};
        // A timeout of 0 makes this a mere look, since it is called in the middle of a run and
        // must not hold the program up.
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Zero means the peer closed its side. The excluded errors say only that nothing could be
        // read just now, so the link stays open.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closed = true;
            return true;
        }
        bool interrupt = false;
        // The index is signed like n, so after a harmless error with n at -1 the loop body does
        // not run.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == 0x03)
                interrupt = true;
            else if (pending.size() < kMaxPending)
                pending += buffer[i];
        }
        return interrupt;
    }

    // Hands the bytes over and leaves pending empty, so that the session sees them once.
    std::string takePending() override { return std::exchange(pending, {}); }

    // Waits for bytes (up to kPollMilliseconds). Returns false when the peer
    // is gone; `got` is empty when nothing came in time.
    bool receive(std::string& got) {
        got.clear();
        if (closed)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollMilliseconds);
        // A signal during the wait counts as a quiet interval, which brings serve back to its test
        // of the stop flag.
        if (r < 0)
            return errno == EINTR;
        if (r == 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0) {
            closed = true;
            return false;
        }
        // Assigned with a length because the bytes are binary and may include zeros.
        got.assign(buffer, static_cast<size_t>(n));
        return true;
    }

    bool isClosed() const { return closed; }

private:
    int fd;
    const volatile std::sig_atomic_t& stop;
    // Once set it stays set: a link is never reopened, and a returning client gets a new one.
    bool closed = false;
    std::string pending;
};

} // namespace

std::string parseListenAddress(const std::string& text, ListenAddress& out) {
    out = ListenAddress{};
    std::string portText = text;
    // Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:2345" gives host
    // ::1, once the brackets are off, and port 2345.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        std::string host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // ":2345" is refused instead of being read as every interface, and "[]:2345" ends here
        // too.
        if (host.empty())
            return "no host before ':' in '" + text + "' (give a port alone for 127.0.0.1)";
        out.host = host;
        out.spelledOut = true;
    }
    // At most five digits and nothing else keeps stoul from throwing. 99999 still gets through and
    // is caught by the range test.
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return "'" + text + "' is not a port (0 to 65535) or HOST:PORT";
    const unsigned long port = std::stoul(portText);
    if (port > 65535)
        return "'" + text + "' is not a port (0 to 65535) or HOST:PORT";
    out.port = static_cast<uint16_t>(port);
    return {};
}

Server::~Server() {
    if (listener >= 0)
        ::close(listener);
}

// Tries each address the name resolves to and keeps the first that can be bound. The members are
// set only on success; otherwise the reason from the last attempt is returned.
std::string Server::listen(const ListenAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int e = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); e != 0)
        return "cannot use the address " + address.host + ": " + gai_strerror(e);
    std::string why = "no address to listen on for " + address.host;
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Close-on-exec keeps the socket from being inherited by a program that this process may
        // start.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::string("cannot make a socket: ") + std::strerror(errno);
            continue;
        }
        // Lets a restarted stub bind the same port while old connections on it are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            // The text is made before the close, which could overwrite errno.
            why = "cannot listen on " + describe(a->ai_addr) + ": " + std::strerror(errno);
            ::close(fd);
            continue;
        }
        // The address is read back from the socket because a requested port 0 is replaced by the
        // one the system picked; the storage type has room for either family.
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        bound = describe(reinterpret_cast<const sockaddr*>(&local));
        loopback = isLoopback(reinterpret_cast<const sockaddr*>(&local));
        listener = fd;
        freeaddrinfo(found);
        return {};
    }
    freeaddrinfo(found);
    return why;
}

// Needs a successful listen first. The listener stays open on return, so serve can be called again
// for the next client.
Server::Outcome Server::serve(Target& target, const volatile std::sig_atomic_t& stop, const char* program) {
    int client = -1;
    while (client < 0) {
        if (stop)
            return Outcome::Interrupted;
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, kPollMilliseconds) <= 0)
            continue;
        // A failed accept, for instance when the client has already given up, leaves client at -1
        // and the wait starts over.
        client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Packets are small and answered one by one: no delay for coalescing.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // The link is declared before the session that uses it, so it is destroyed after it.
    SocketLink link(client, stop);
    Session session(target, link, program);
    // Stands when receive reports the peer gone; the other ways out of the loop set their own
    // outcome.
    Outcome outcome = Outcome::Disconnected;
    std::string got;
    while (true) {
        // Covers a stop during a run as well: the link reports it as an interrupt, the session
        // sends its stop reply and returns, and the flag is seen here.
        if (stop) {
            outcome = Outcome::Interrupted;
            break;
        }
        if (!link.receive(got))
            break;
        // May last as long as a whole run of the program, since a resume packet is carried out
        // inside this call. After a quiet interval it gets no bytes.
        session.receive(got);
        if (session.end() == Session::End::Detached) {
            outcome = Outcome::Detached;
            break;
        }
        if (session.end() == Session::End::Killed) {
            outcome = Outcome::Killed;
            break;
        }
        if (session.end() == Session::End::Exited) {
            outcome = Outcome::Exited;
            // Copied because the session ends with this call; exitCode has a meaning only after
            // Exited.
            exitStatus = session.exitCode();
            break;
        }
    }
    ::close(client);
    return outcome;
}

std::optional<Server::Outcome> serveGdb(const std::string& text, const char* program, Target& target,
                                        const volatile std::sig_atomic_t& stop, const char* clientSetup) {
    ListenAddress address;
    Server server;
    std::string problem = parseListenAddress(text, address);
    // A text that does not parse skips listen, so the first problem is the one reported.
    if (problem.empty())
        problem = server.listen(address);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: --gdb: %s\n", program, problem.c_str());
        return std::nullopt;
    }
    if (!server.loopbackOnly())
        std::fprintf(stderr,
                     "%s: warning: GDB's port %s can be reached from other machines; whoever connects can read "
                     "and write all of the emulated memory\n",
                     program, server.boundAddress().c_str());
    // Each turn uses the same listener, so a client can come back to the same port even when the
    // system chose it.
    for (;;) {
        std::fprintf(stderr, "%s: waiting for GDB on %s\n", program, server.boundAddress().c_str());
        if (clientSetup)
            std::fprintf(stderr, "%s: connect with: gdb-multiarch %s -ex 'target remote %s'\n", program, clientSetup,
                         server.boundAddress().c_str());
        std::fflush(stderr);
        const Server::Outcome outcome = server.serve(target, stop, program);
        if (outcome != Server::Outcome::Disconnected)
            return outcome;
        std::fprintf(stderr, "%s: GDB went away; the program stays stopped\n", program);
    }
}

} // namespace korvo::gdb
