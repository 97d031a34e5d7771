// The TCP side of the GDB stub: where it listens (127.0.0.1 unless another
// address is spelled out), one client at a time, and the link the session
// talks through while the program runs (the interrupt byte is read without
// blocking between slices).
#pragma once
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "debugger/gdb_session.h"

namespace korvo::gdb {

struct ListenAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 0; // 0: any free port, which the server reports
    bool spelledOut = false; // the user gave a host: HOST:PORT
};

// Reads "PORT" or "HOST:PORT" (an IPv4 address or a name, or [IPv6]:PORT).
// Returns an empty string, or why the text is not one.
std::string parseListenAddress(const std::string& text, ListenAddress& out);

class Server {
public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Binds and listens. Returns an empty string, or why it cannot.
    std::string listen(const ListenAddress& address);
    // The address and port bound, as "127.0.0.1:1234".
    const std::string& boundAddress() const { return bound; }
    // Whether the bound address can be reached only from this machine.
    bool loopbackOnly() const { return loopback; }

    enum class Outcome : uint8_t {
        Detached,     // GDB detached: the program is to run on freely
        Killed,       // GDB killed the program
        Exited,       // the program ended under GDB (exitCode)
        Disconnected, // GDB went away: the program stays stopped
        Interrupted,  // `stop` was set while waiting (the user's Ctrl-C)
    };
    // Waits for one client and serves its session to the end. `stop` (set
    // by a signal handler) ends the wait for a client or for its next
    // packet. `program` begins the lines the session prints for the user.
    Outcome serve(Target& target, const volatile std::sig_atomic_t& stop, const char* program);
    int exitCode() const { return exitStatus; }

private:
    int listener = -1;
    std::string bound;
    bool loopback = true;
    int exitStatus = 0;
};

// What korvo and korvo-run do with --gdb: listens on `address` ("PORT" or
// "HOST:PORT"), says where on standard error (each line begins with
// `program` and ": "), warns when others can reach that address, and serves
// GDB until a session ends in a detach, a kill or the program's end, or
// `stop` is set; a client that goes away is waited for again, the program
// stopped where it was. Returns nothing after reporting an address it
// cannot listen on. `clientSetup`, when given, is what a client must be
// told before it connects (for korvo, which has no program file for GDB to
// read: the processor and its byte order), as gdb-multiarch options: the
// waiting line is followed by the whole command that connects.
std::optional<Server::Outcome> serveGdb(const std::string& address, const char* program, Target& target,
                                        const volatile std::sig_atomic_t& stop, const char* clientSetup = nullptr);

} // namespace korvo::gdb
