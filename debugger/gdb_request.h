// What GDB asks for: one packet's payload read into a plain record. A pure
// function over bytes; the session (gdb_session.h) answers the record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::gdb {

enum class RequestKind : uint8_t {
    Unsupported,      // answered with the empty packet
    Malformed,        // a known packet whose arguments do not parse: an error reply
    StopReason,       // ?
    ReadRegisters,    // g
    WriteRegisters,   // G hex          (data: the register bytes)
    ReadRegister,     // p n            (number)
    WriteRegister,    // P n=value      (number, data: the value's bytes)
    ReadMemory,       // m addr,length
    WriteMemory,      // M addr,length:hex and X addr,length:binary (data: the bytes)
    Resume,           // c, s, C, S, vCont;...
    ResumeActions,    // vCont?
    InsertPoint,      // Z type,addr,kind (number: type; length: kind)
    RemovePoint,      // z type,addr,kind
    Kill,             // k, vKill
    Detach,           // D, D;pid
    Supported,        // qSupported[:features]
    StartNoAck,       // QStartNoAckMode
    ReadFeatures,     // qXfer:features:read:annex:offset,length (data: annex)
    Attached,         // qAttached[:pid]
    Monitor,          // qRcmd,hex     (data: the command text)
    SetThread,        // Hg..., Hc...
    ThreadAlive,      // T tid
    Symbol,           // qSymbol::
    MustReplyEmpty,   // vMustReplyEmpty
};

enum class ResumeMode : uint8_t { Continue, Step, Stop };

struct Request {
    RequestKind kind = RequestKind::Unsupported;
    uint32_t number = 0;  // register number, breakpoint type
    uint32_t address = 0; // memory address, qXfer offset
    uint32_t length = 0;  // memory length, breakpoint kind, qXfer length
    std::string data;
    ResumeMode mode = ResumeMode::Continue;
    std::optional<uint32_t> resumeAt; // c addr / s addr
    uint8_t signal = 0;               // C sig / S sig; passed over, the 68000 has no signals
};

// Reads one payload (escapes already undone by the decoder).
Request parseRequest(std::string_view payload);

// Reads a hex number of 1 to 8 significant digits (leading zeros are
// allowed): the whole of `text`, or nothing.
std::optional<uint32_t> parseHex(std::string_view text);

// Hex text of bytes, two lower-case digits a byte, and back (nothing when the
// text has an odd length or a non-hex character).
std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view text);

} // namespace korvo::gdb
