/*
 * Turns the payload of one GDB packet into a Request record, without touching the target or
 * keeping any state between calls. parseRequest picks a branch by the first byte and hands the
 * longer forms to helpers, which cut the text with string views and read numbers through parseHex.
 * Two failures are kept apart: Unsupported for a packet that is not offered, which the session
 * answers with an empty reply, and Malformed for a known one with bad arguments, which gets an
 * error. The hex helpers at the end are also what the session uses to build its replies.
 */
#include "debugger/gdb_request.h"

#include "debugger/gdb_framing.h"

namespace korvo::gdb {

namespace {

// The thread GDB may name in vCont; the stub reports no threads of its
// own, so GDB says -1 or nothing, and 1 or p1.1 are taken as well.
bool namesOurThread(std::string_view tid) {
    // An absent id counts as a match, which is what lets a vCont action without a tid apply.
    // Callers that need an id to be present must check that themselves, as the T packet does.
    if (tid.empty() || tid == "-1" || tid == "0")
        return true;
    // The form is p, process, dot, thread: p1.1 and p-1.0 match, while p1 without a dot does not.
    // The -1 spellings are compared as text because parseHex takes no sign.
    if (tid[0] == 'p') {
        const size_t dot = tid.find('.');
        if (dot == std::string_view::npos)
            return false;
        const std::string_view pid = tid.substr(1, dot - 1);
        const std::string_view thread = tid.substr(dot + 1);
        return (pid == "-1" || parseHex(pid) == 1u) && (thread == "-1" || thread == "0" || parseHex(thread) == 1u);
    }
    // An id that does not parse gives an empty optional, which never equals 1, so bad text is
    // simply not our thread.
    return parseHex(tid) == 1u;
}

// "addr,length" into the request.
bool parseAddressLength(std::string_view text, Request& r) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    // Both fields are hex: "1000,20" gives address 0x1000 and length 32. Any trailing text makes
    // parseHex fail, and the request is filled only after both numbers are good.
    const auto address = parseHex(text.substr(0, comma));
    const auto length = parseHex(text.substr(comma + 1));
    if (!address || !length)
        return false;
    r.address = *address;
    r.length = *length;
    return true;
}

Request malformed() {
    Request r;
    r.kind = RequestKind::Malformed;
    return r;
}

// The other fields keep their defaults, so a caller sets just what its kind uses.
Request of(RequestKind kind) {
    Request r;
    r.kind = kind;
    return r;
}

// c [addr], s [addr], C sig[;addr], S sig[;addr].
Request parseResume(std::string_view p) {
    Request r;
    r.kind = RequestKind::Resume;
    const char op = p[0];
    // The capital letters differ from the small ones only in carrying a signal; the mode is the
    // same for both.
    r.mode = op == 'c' || op == 'C' ? ResumeMode::Continue : ResumeMode::Step;
    std::string_view rest = p.substr(1);
    if (op == 'C' || op == 'S') {
        const size_t semi = rest.find(';');
        // With no semicolon, semi is npos and substr takes the whole rest. "C05;1000" gives signal
        // 5 and resumeAt 0x1000; "C05" gives the signal alone.
        const auto signal = parseHex(rest.substr(0, semi));
        // parseHex allows 32 bits but the field holds 8, so a larger signal is refused before the
        // cast can cut it.
        if (!signal || *signal > 0xFF)
            return malformed();
        r.signal = static_cast<uint8_t>(*signal);
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        // A semicolon promises an address, so "C05;" is an error and not a plain resume.
        if (semi != std::string_view::npos && rest.empty())
            return malformed();
    }
    // Without an address resumeAt stays empty, and the session then leaves the program counter as
    // it is. Address 0 is a real value, hence the optional.
    if (!rest.empty()) {
        const auto at = parseHex(rest);
        if (!at)
            return malformed();
        r.resumeAt = *at;
    }
    return r;
}

// vCont;action[:tid](;action[:tid])*: the first action that names this
// thread (or none) decides, as for a target with one thread.
Request parseVCont(std::string_view p) {
    if (p == "vCont?")
        return of(RequestKind::ResumeActions);
    if (p.substr(0, 6) != "vCont;")
        return of(RequestKind::Unsupported);
    std::string_view rest = p.substr(6);
    // Empty until an action applies to our thread. In "vCont;s:1;c" the step is chosen first and
    // the c that follows no longer counts.
    std::optional<Request> chosen;
    while (true) {
        const size_t semi = rest.find(';');
        const std::string_view item = rest.substr(0, semi);
        const size_t colon = item.find(':');
        const std::string_view action = item.substr(0, colon);
        const std::string_view tid = colon == std::string_view::npos ? std::string_view{} : item.substr(colon + 1);
        // A colon with nothing after it is an error. Without this test the empty tid would pass
        // for one that was left out, and the action would apply to our thread.
        if (colon != std::string_view::npos && tid.empty())
            return malformed();
        Request r;
        r.kind = RequestKind::Resume;
        if (action == "c" || action == "s" || action == "t") {
            r.mode = action == "c" ? ResumeMode::Continue : action == "s" ? ResumeMode::Step : ResumeMode::Stop;
        } else if (action.size() == 3 && (action[0] == 'C' || action[0] == 'S')) {
            const auto signal = parseHex(action.substr(1));
            if (!signal)
                return malformed();
            r.mode = action[0] == 'C' ? ResumeMode::Continue : ResumeMode::Step;
            r.signal = static_cast<uint8_t>(*signal);
        } else {
            return malformed(); // r (range step) and the rest are not offered by vCont?
        }
        // The loop goes on after a choice so that a bad action later in the list still rejects the
        // whole packet, before anything runs.
        if (!chosen && namesOurThread(tid))
            chosen = r;
        if (semi == std::string_view::npos)
            break;
        rest = rest.substr(semi + 1);
    }
    // A list whose actions all name other threads leaves nothing to do here and is answered as an
    // error.
    return chosen ? *chosen : malformed();
}

// Z/z type,addr,kind (conditions and commands after a ';' are not offered).
Request parsePoint(std::string_view p) {
    Request r;
    r.kind = p[0] == 'Z' ? RequestKind::InsertPoint : RequestKind::RemovePoint;
    const std::string_view rest = p.substr(1);
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return malformed();
    const auto type = parseHex(rest.substr(0, comma));
    // An unreadable type is treated like one above 4: not offered, rather than an error. The
    // session relies on this limit, since it takes any type that is not 0 to 3 as an access
    // watchpoint.
    if (!type || *type > 4)
        return of(RequestKind::Unsupported);
    r.number = *type;
    // The kind lands in length: "Z2,1000,4" becomes type 2, address 0x1000, length 4. Text after
    // the kind, such as ";cond", fails the hex parse and makes the packet malformed.
    if (!parseAddressLength(rest.substr(comma + 1), r))
        return malformed();
    return r;
}

// qXfer:features:read:annex:offset,length.
Request parseFeatures(std::string_view p) {
    constexpr std::string_view kPrefix = "qXfer:features:read:";
    if (p.substr(0, kPrefix.size()) != kPrefix)
        return of(RequestKind::Unsupported);
    const std::string_view rest = p.substr(kPrefix.size());
    // The last colon is the one before the numbers, so an annex may itself hold colons.
    // "target.xml:0,ffb" gives the annex target.xml, offset 0 and length 4091.
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos)
        return malformed();
    Request r;
    r.kind = RequestKind::ReadFeatures;
    r.data = std::string(rest.substr(0, colon));
    if (!parseAddressLength(rest.substr(colon + 1), r))
        return malformed();
    return r;
}

// M addr,length:hex and X addr,length:binary.
Request parseWriteMemory(std::string_view p) {
    Request r;
    r.kind = RequestKind::WriteMemory;
    // The first colon ends the header. Binary data after it may contain further colons, which
    // belong to the data.
    const size_t colon = p.find(':');
    if (colon == std::string_view::npos || !parseAddressLength(p.substr(1, colon - 1), r))
        return malformed();
    const std::string_view data = p.substr(colon + 1);
    if (p[0] == 'X') {
        r.data = std::string(data);
    } else {
        auto bytes = fromHex(data);
        if (!bytes)
            return malformed();
        r.data = std::move(*bytes);
    }
    // Holds for both forms: "M100,2:4e71" carries two bytes and passes, "M100,3:4e71" does not.
    // The session indexes data up to length, so the two must agree.
    if (r.data.size() != r.length)
        return malformed();
    return r;
}

} // namespace

std::optional<uint32_t> parseHex(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    int significant = 0;
    for (const char c : text) {
        const int d = hexDigit(static_cast<uint8_t>(c));
        if (d < 0)
            return std::nullopt;
        // Leading zeros are passed over without being counted, so "00000000ff" is 255 although it
        // has ten digits. Text of zeros alone ends with value 0.
        if (value == 0 && d == 0)
            continue;
        // Eight significant digits fill the 32 bits; a ninth would shift the top digit out.
        if (++significant > 8)
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return value;
}

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Goes through an unsigned byte because char may be signed: a byte from 0x80 up would
        // otherwise shift to a negative index.
        const auto b = static_cast<uint8_t>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view text) {
    // Empty text passes and yields an empty string, not a failure; a caller that needs bytes has
    // to test for that.
    if (text.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(static_cast<uint8_t>(text[i]));
        const int low = hexDigit(static_cast<uint8_t>(text[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high << 4 | low);
    }
    return out;
}

Request parseRequest(std::string_view p) {
    if (p.empty())
        return of(RequestKind::Unsupported);
    // Packets without arguments check the size as well, so that trailing text is an error and not
    // ignored.
    switch (p[0]) {
    case '?':
        return p.size() == 1 ? of(RequestKind::StopReason) : malformed();
    case 'g':
        return p.size() == 1 ? of(RequestKind::ReadRegisters) : malformed();
    case 'G': {
        auto bytes = fromHex(p.substr(1));
        if (!bytes)
            return malformed();
        Request r = of(RequestKind::WriteRegisters);
        r.data = std::move(*bytes);
        return r;
    }
    case 'p': {
        const auto n = parseHex(p.substr(1));
        if (!n)
            return malformed();
        Request r = of(RequestKind::ReadRegister);
        r.number = *n;
        return r;
    }
    case 'P': {
        const size_t eq = p.find('=');
        if (eq == std::string_view::npos)
            return malformed();
        const auto n = parseHex(p.substr(1, eq - 1));
        auto bytes = fromHex(p.substr(eq + 1));
        // A register write needs at least one byte here. Whether the count fits the register is
        // checked by the session, as is the register number.
        if (!n || !bytes || bytes->empty())
            return malformed();
        // "P11=00001000" gives register 17 and the four bytes 00 00 10 00, in the order they were
        // sent.
        Request r = of(RequestKind::WriteRegister);
        r.number = *n;
        r.data = std::move(*bytes);
        return r;
    }
    case 'm': {
        Request r = of(RequestKind::ReadMemory);
        return parseAddressLength(p.substr(1), r) ? r : malformed();
    }
    case 'M':
    case 'X':
        return parseWriteMemory(p);
    case 'c':
    case 's':
    case 'C':
    case 'S':
        return parseResume(p);
    case 'Z':
    case 'z':
        return parsePoint(p);
    case 'k':
        return p.size() == 1 ? of(RequestKind::Kill) : malformed();
    case 'D':
        return p.size() == 1 || p[1] == ';' ? of(RequestKind::Detach) : malformed();
    case 'H':
        // Any thread text is accepted after Hg or Hc; it is not compared with our thread, and the
        // session answers OK.
        return p.size() >= 3 && (p[1] == 'g' || p[1] == 'c') ? of(RequestKind::SetThread) : malformed();
    case 'T':
        // The size test is needed because namesOurThread accepts an empty id.
        return namesOurThread(p.substr(1)) && p.size() > 1 ? of(RequestKind::ThreadAlive) : malformed();
    case 'v':
        if (p == "vMustReplyEmpty")
            return of(RequestKind::MustReplyEmpty);
        if (p.substr(0, 5) == "vKill")
            return of(RequestKind::Kill);
        if (p.substr(0, 5) == "vCont")
            return parseVCont(p);
        return of(RequestKind::Unsupported);
    case 'q':
        // Matches the bare name or the name with its colon, so a longer name that merely begins
        // the same way stays unsupported.
        if (p == "qSupported" || p.substr(0, 11) == "qSupported:")
            return of(RequestKind::Supported);
        if (p == "qAttached" || p.substr(0, 10) == "qAttached:")
            return of(RequestKind::Attached);
        if (p.substr(0, 6) == "qXfer:")
            return parseFeatures(p);
        if (p.substr(0, 8) == "qSymbol:")
            return of(RequestKind::Symbol);
        if (p.substr(0, 5) == "qRcmd") {
            if (p.size() < 6 || p[5] != ',')
                return malformed();
            // The command text starts after the comma, at index 6. An empty command is valid and
            // gives empty data, for which the session prints the monitor help.
            auto text = fromHex(p.substr(6));
            if (!text)
                return malformed();
            Request r = of(RequestKind::Monitor);
            r.data = std::move(*text);
            return r;
        }
        return of(RequestKind::Unsupported);
    case 'Q':
        return p == "QStartNoAckMode" ? of(RequestKind::StartNoAck) : of(RequestKind::Unsupported);
    default:
        return of(RequestKind::Unsupported);
    }
}

} // namespace korvo::gdb
