/*
 * Builds outgoing packets in one call and takes incoming ones apart byte by byte. On the way out
 * the payload is escaped first and summed afterwards. On the way in, feed moves from Idle through
 * Body and Escape to the two checksum digits, gathering unescaped text in body while sum and
 * received follow the raw bytes. Faults in a packet are only noted along the way and reported at
 * its last digit.
 */
#include "debugger/gdb_framing.h"

namespace korvo::gdb {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr uint8_t kEscape = '}';
constexpr uint8_t kInterruptByte = 0x03;

bool needsEscape(char c) { return c == '$' || c == '#' || c == '}' || c == '*'; }

} // namespace

int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint8_t checksum(std::string_view bytes) {
    uint8_t sum = 0;
    for (const char c : bytes)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

std::string framePacket(std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 4);
    out += '$';
    for (const char c : payload) {
        if (needsEscape(c)) {
            out += static_cast<char>(kEscape);
            // Flipping bit 5 is its own inverse, so feed undoes it the same way: '#' (0x23)
            // travels as '}' and 0x03.
            out += static_cast<char>(c ^ 0x20);
        } else {
            out += c;
        }
    }
    // Skips the leading '$' and runs before '#' is added, so the sum covers just the escaped
    // payload, the same bytes feed adds up.
    const uint8_t sum = checksum(std::string_view(out).substr(1));
    out += '#';
    out += kHex[sum >> 4];
    out += kHex[sum & 15];
    return out;
}

void PacketDecoder::start() {
    state = State::Body;
    body.clear();
    sum = 0;
    received = 0;
    overlong = false;
    badEscape = false;
}

Event PacketDecoder::feed(uint8_t byte) {
    switch (state) {
    case State::Idle:
        if (byte == '$')
            start();
        else if (byte == '+')
            return Event::Ack;
        else if (byte == '-')
            return Event::Nak;
        else if (byte == kInterruptByte)
            return Event::Interrupt;
        return Event::None;
    case State::Body:
    case State::Escape:
        if (byte == '$') {
            start();
            return Event::None;
        }
        if (byte == '#') {
            // An escape with nothing after it.
            badEscape = badEscape || state == State::Escape;
            state = State::Sum1;
            return Event::None;
        }
        sum = static_cast<uint8_t>(sum + byte);
        // A payload of exactly kMaxPayload bytes still passes. Beyond that body stays empty, but
        // summing goes on so that the packet's end and checksum are still recognised.
        if (++received > kMaxPayload) {
            overlong = true;
            body.clear();
        }
        if (state == State::Escape) {
            state = State::Body;
            if (!overlong)
                body += static_cast<char>(byte ^ 0x20);
        } else if (byte == kEscape) {
            state = State::Escape;
        } else if (!overlong) {
            body += static_cast<char>(byte);
        }
        return Event::None;
    case State::Sum1:
        sumHigh = hexDigit(byte);
        state = State::Sum2;
        return Event::None;
    case State::Sum2: {
        state = State::Idle;
        const int low = hexDigit(byte);
        // Digits '2' and 'a' give 2 << 4 | 10 = 42. A mismatch is reported ahead of Overlong and
        // BadEscape.
        const bool good = sumHigh >= 0 && low >= 0 && ((sumHigh << 4) | low) == sum;
        if (!good) {
            body.clear();
            return Event::BadChecksum;
        }
        if (overlong)
            return Event::Overlong;
        if (badEscape) {
            body.clear();
            return Event::BadEscape;
        }
        return Event::Packet;
    }
    }
    return Event::None;
}

} // namespace korvo::gdb
