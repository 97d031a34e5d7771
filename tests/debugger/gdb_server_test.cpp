// Where the stub listens: a port alone is 127.0.0.1's, another address only
// when spelled out, and the server says whether what it bound can be
// reached from elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "debugger/gdb_server.h"

namespace korvo::gdb {
namespace {

TEST(GdbServer, AddressesReadAsPortOrHostAndPort) {
    struct Row {
        std::string text;
        std::string host;
        uint16_t port;
        // True whenever the text names a host, even localhost; a port alone leaves it false
        // although the host is filled in.
        bool spelledOut;
    };
    const Row rows[] = {
        {"1234", "127.0.0.1", 1234, false},
        {"0", "127.0.0.1", 0, false},
        {"65535", "127.0.0.1", 65535, false},
        {"localhost:2000", "localhost", 2000, true},
        {"0.0.0.0:2000", "0.0.0.0", 2000, true},
        {"[::1]:2000", "::1", 2000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ListenAddress a;
        // An empty string means success; any other text is the error.
        EXPECT_EQ(parseListenAddress(row.text, a), "");
        EXPECT_EQ(a.host, row.host);
        EXPECT_EQ(a.port, row.port);
        EXPECT_EQ(a.spelledOut, row.spelledOut);
    }
    // 65536 is one past what uint16_t holds and would wrap to 0, which is itself a valid port.
    for (const char* bad : {"", "65536", "123456", "-1", "12a", "host:", ":1234", "[]:1", "host:port", " 1"}) {
        SCOPED_TRACE(bad);
        ListenAddress a;
        EXPECT_NE(parseListenAddress(bad, a), "");
    }
}

TEST(GdbServer, ListensOnLoopbackAndNamesThePortItGot) {
    // Port 0 has the system pick a free port, so parallel tests don't collide.
    for (const char* text : {"0", "localhost:0"}) {
        SCOPED_TRACE(text);
        ListenAddress a;
        ASSERT_EQ(parseListenAddress(text, a), "");
        Server s;
        ASSERT_EQ(s.listen(a), "");
        EXPECT_TRUE(s.loopbackOnly());
        const std::string& bound = s.boundAddress();
        // localhost may resolve to IPv4 or IPv6, so either loopback prefix passes.
        EXPECT_TRUE(bound.rfind("127.0.0.1:", 0) == 0 || bound.rfind("[::1]:", 0) == 0) << bound;
        // The last colon starts the port, since [::1] has colons of its own.
        EXPECT_NE(bound.substr(bound.rfind(':') + 1), "0");
    }
    // Parsing doesn't resolve names, so the failure must come from listen; .invalid is reserved
    // never to resolve.
    ListenAddress a;
    ASSERT_EQ(parseListenAddress("no-such-host.invalid:0", a), "");
    Server s;
    EXPECT_NE(s.listen(a), "");
}

} // namespace
} // namespace korvo::gdb
