// The byte layer of GDB's remote protocol: packets `$payload#cs` with a
// two-digit checksum, the `+`/`-` acknowledgements, the lone 0x03 that asks
// a running program to stop, and the `}` escape of binary data. Pure
// functions and a decoder that is fed one byte at a time; nothing here
// touches a socket.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvo::gdb {

// The largest payload the stub takes or sends, as received (escapes
// included); advertised to GDB as PacketSize. GDB then reads at most 0x800
// bytes per `m` and writes at most 0xff0 per `X`.
constexpr size_t kMaxPayload = 0x1000;

// The sum of the bytes modulo 256, as the protocol's checksum counts them.
uint8_t checksum(std::string_view bytes);

// A whole packet: `$`, the payload with `$`, `#`, `}` and `*` escaped (GDB
// would read a bare `*` in a reply as a repeat count), `#` and the checksum
// of the escaped bytes in lower-case hex.
std::string framePacket(std::string_view payload);

// What the decoder made of the byte it was given.
enum class Event : uint8_t {
    None,        // the byte was taken; nothing is complete yet
    Ack,         // `+` outside a packet
    Nak,         // `-` outside a packet: the peer wants the last reply again
    Interrupt,   // 0x03 outside a packet: stop the running program
    Packet,      // a packet with a good checksum: payload() holds it unescaped
    BadChecksum, // a packet whose checksum does not match (or is not hex)
    Overlong,    // a packet longer than kMaxPayload, dropped whole
    BadEscape,   // a packet that ends inside an escape, dropped whole
};

// Takes the bytes from the peer one at a time. Bytes outside a packet
// other than `$`, `+`, `-` and 0x03 are ignored; a `$` inside a packet
// starts the packet afresh, as GDB's own stubs resynchronise.
class PacketDecoder {
public:
    Event feed(uint8_t byte);

    // The payload of the last Event::Packet, escapes undone. Valid until the
    // next feed.
    std::string_view payload() const { return body; }

private:
    enum class State : uint8_t { Idle, Body, Escape, Sum1, Sum2 };
    State state = State::Idle;
    std::string body;
    uint8_t sum = 0;      // of the bytes as received
    size_t received = 0;  // payload bytes as received
    bool overlong = false;
    bool badEscape = false;
    int sumHigh = 0;      // the first checksum digit, or -1 when not hex

    void start();
};

// The value of a hex digit, or -1.
int hexDigit(uint8_t c);

} // namespace korvo::gdb
