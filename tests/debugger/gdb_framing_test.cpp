// The byte layer of GDB's remote protocol: checksums, escapes, acks, the
// interrupt byte and the packets that cannot be taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "debugger/gdb_framing.h"

namespace korvo::gdb {
namespace {

struct Fed {
    std::vector<Event> events;
    std::vector<std::string> payloads;
};

Fed feedAll(PacketDecoder& d, std::string_view bytes) {
    Fed f;
    for (const char c : bytes) {
        const Event e = d.feed(static_cast<uint8_t>(c));
        if (e == Event::None)
            continue;
        f.events.push_back(e);
        f.payloads.emplace_back(e == Event::Packet ? std::string(d.payload()) : "");
    }
    return f;
}

TEST(GdbFraming, RepliesAreFramedWithTheChecksumOfTheEscapedBytes) {
    EXPECT_EQ(framePacket("OK"), "$OK#9a");
    EXPECT_EQ(framePacket(""), "$#00");
    // '$', '#', '}' and '*' are escaped (a bare '*' would read as a repeat).
    const std::string framed = framePacket("a#b*c}d$");
    EXPECT_EQ(framed.substr(0, framed.size() - 3), "$a}\x03" "b}\x0a" "c}]d}\x04");
    const uint8_t sum = checksum("a}\x03" "b}\x0a" "c}]d}\x04");
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum);
    EXPECT_EQ(framed.substr(framed.size() - 3), tail);
}

TEST(GdbFraming, DecoderTakesPacketsAcksAndTheInterruptByte) {
    PacketDecoder d;
    // GDB's first byte, a packet with a lower-case and one with an upper-case
    // checksum, a repeat request, and the interrupt byte.
    const Fed f = feedAll(d, std::string("+$qSupported:swbreak+#8b$g#67$OK#9A-") + '\x03');
    const std::vector<Event> expected{Event::Ack, Event::Packet, Event::Packet, Event::Packet, Event::Nak,
                                      Event::Interrupt};
    EXPECT_EQ(f.events, expected);
    EXPECT_EQ(f.payloads[1], "qSupported:swbreak+");
    EXPECT_EQ(f.payloads[2], "g");
    EXPECT_EQ(f.payloads[3], "OK");
}

TEST(GdbFraming, BinaryDataIsUnescapedAndRawBytesStay) {
    // GDB escapes # } * $ in X data; 0x00 and 0x03 travel raw and are data
    // inside a packet.
    const std::string payload = std::string("X1000,6:") + "}\x03" "}]" "}\x0a" "}\x04" + '\0' + '\x03';
    const std::string packet = "$" + payload + "#" + [&] {
        const uint8_t s = checksum(payload);
        return std::string{"0123456789abcdef"[s >> 4], "0123456789abcdef"[s & 15]};
    }();
    PacketDecoder d;
    const Fed f = feedAll(d, packet);
    ASSERT_EQ(f.events, std::vector<Event>{Event::Packet});
    EXPECT_EQ(f.payloads[0], std::string("X1000,6:#}*$") + '\0' + '\x03');
}

TEST(GdbFraming, PacketsThatCannotBeTakenAreReported) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<Event> events;
    };
    const std::string longBody(kMaxPayload + 1, 'a');
    const uint8_t longSum = checksum(longBody);
    const char* hex = "0123456789abcdef";
    const Row rows[] = {
        {"wrong checksum", "$g#68", {Event::BadChecksum}},
        {"checksum not hex", "$g#6z", {Event::BadChecksum}},
        {"an escape at the end", "$X0,1:}#9c", {Event::BadEscape}},
        {"longer than PacketSize",
         "$" + longBody + "#" + std::string{hex[longSum >> 4], hex[longSum & 15]},
         {Event::Overlong}},
        {"a '$' inside starts afresh", "$m0,4$g#67", {Event::Packet}},
        {"bytes outside packets are passed over", "xyz\n$g#67", {Event::Packet}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PacketDecoder d;
        EXPECT_EQ(feedAll(d, row.bytes).events, row.events);
        // The decoder goes on with the next packet.
        EXPECT_EQ(feedAll(d, "$g#67").events, std::vector<Event>{Event::Packet});
        EXPECT_EQ(d.payload(), "g");
    }
    // A packet of exactly PacketSize bytes is taken.
    const std::string full(kMaxPayload, 'b');
    const uint8_t s = checksum(full);
    PacketDecoder d;
    EXPECT_EQ(feedAll(d, "$" + full + "#" + std::string{hex[s >> 4], hex[s & 15]}).events,
              std::vector<Event>{Event::Packet});
}

} // namespace
} // namespace korvo::gdb
