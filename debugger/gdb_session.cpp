#include "debugger/gdb_session.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "cpu/cpu.h"
#include "cpu/vector_names.h"
#include "debugger/debug_memory.h"
#include "debugger/gdb_registers.h"

namespace korvo::gdb {

namespace {

// GDB's own signal numbers, which the protocol carries.
constexpr uint8_t kSigInt = 2;
constexpr uint8_t kSigIll = 4;
constexpr uint8_t kSigTrap = 5;
constexpr uint8_t kSigFpe = 8;
constexpr uint8_t kSigBus = 10;
constexpr uint8_t kSigSegv = 11;

// Error replies; GDB shows only that the request failed.
constexpr std::string_view kErrorMemory = "E01";
constexpr std::string_view kErrorArguments = "E02";
constexpr std::string_view kErrorFull = "E03";
constexpr std::string_view kErrorPacket = "E04";

// Breakpoint and watchpoint types of Z and z.
constexpr uint32_t kSoftwareBreakpoint = 0;
constexpr uint32_t kHardwareBreakpoint = 1;
constexpr uint32_t kWriteWatch = 2;
constexpr uint32_t kReadWatch = 3;
// and 4, an access watchpoint: the one type the request parser lets through
// besides these (it refuses any above).

std::string hex8(uint32_t v) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", v & 0xFF);
    return text;
}

std::string hexNumber(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::optional<unsigned> number(const std::string& w, unsigned max) {
    if (w.empty() || w.size() > 10)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(w.c_str(), &end, 0);
    if (*end || v > max)
        return std::nullopt;
    return static_cast<unsigned>(v);
}

// Interrupt classes as the ST wires them: HBL at level 2, VBL at level 4
// (both autovectored), the MFP at level 6 with the vectors it supplies.
struct InterruptClass {
    const char* name;
    unsigned level;
};
constexpr InterruptClass kInterruptClasses[] = {{"hbl", 2}, {"vbl", 4}, {"mfp", 6}};

constexpr std::string_view kMonitorHelp =
    "monitor cycles               emulated cycles since the start\n"
    "monitor last                 the last instruction of a stepi (or of a run with\n"
    "                             watchpoints): where, when it began, what it took\n"
    "monitor reset                reset the machine (its reset button)\n"
    "monitor break vector N       stop when the exception of vector N (0-255) is taken\n"
    "monitor break interrupt L    stop when an interrupt of level L (1-7) or class\n"
    "                             hbl, vbl or mfp is taken\n"
    "monitor delete vector N      forget a break (likewise delete interrupt L)\n"
    "monitor delete all           forget every vector and interrupt break\n"
    "monitor breaks               list the vector breaks\n";

} // namespace

namespace {

// What a Unix process gets for an exception of the kind; `otherwise` for
// the traps, interrupts and the rest.
uint8_t exceptionSignal(unsigned vector, uint8_t otherwise) {
    switch (vector) {
    case 2: return kSigSegv; // memory that is not there
    case 3: return kSigBus;  // an odd address
    case 4:
    case 8:
    case 10:
    case 11: return kSigIll;
    case 5:
    case 6:
    case 7: return kSigFpe;
    case 9: return kSigTrap;
    default: return otherwise;
    }
}

} // namespace

uint8_t stopSignal(const StopEvent& e) {
    switch (e.kind) {
    case StopEvent::Kind::Interrupted:
        return kSigInt;
    case StopEvent::Kind::Halted:
    case StopEvent::Kind::Terminated:
        return e.vector ? exceptionSignal(e.vector, kSigIll) : kSigBus;
    case StopEvent::Kind::Vector:
        return exceptionSignal(e.vector, kSigTrap);
    default:
        return kSigTrap;
    }
}

Session::Session(Target& t, Connection& c, std::string name) : target(t), link(c), program(std::move(name)) {}

void Session::receive(std::string_view bytes) {
    // Bytes are taken from `input` one by one; a run started by one of them
    // looks at the rest for the interrupt byte, and what arrives during the
    // run is appended.
    input.append(bytes.data(), bytes.size());
    while (taken < input.size() && ended == End::None) {
        switch (decoder.feed(static_cast<uint8_t>(input[taken++]))) {
        case Event::Packet:
            if (!noAck)
                link.send("+");
            handle(decoder.payload());
            break;
        case Event::BadChecksum:
            // The peer sends the packet again after a `-`; without acks
            // there is no such turn, so the request gets an error instead.
            if (noAck)
                reply(kErrorPacket);
            else
                link.send("-");
            break;
        case Event::Overlong:
        case Event::BadEscape:
            if (!noAck)
                link.send("+");
            reply(kErrorPacket);
            break;
        case Event::Nak:
            if (!noAck && !lastReply.empty())
                link.send(lastReply);
            break;
        case Event::Ack:       // our reply arrived
        case Event::Interrupt: // the program is not running: nothing to stop
        case Event::None:
            break;
        }
    }
    input.clear();
    taken = 0;
}

bool Session::interruptArrived() {
    // The interrupt byte may have come in the same read as the packet that
    // resumed the program: before the next packet begins, it is GDB's.
    for (size_t i = taken; i < input.size() && input[i] != '$'; ++i)
        if (input[i] == 0x03) {
            input.erase(i, 1);
            return true;
        }
    return link.interruptRequested();
}

void Session::reply(std::string_view payload) {
    lastReply = framePacket(payload);
    link.send(lastReply);
}

void Session::output(std::string_view text) {
    // In pieces that fit a packet with room to spare.
    for (size_t at = 0; at < text.size(); at += 512)
        reply("O" + toHex(text.substr(at, 512)));
}

void Session::handle(std::string_view payload) {
    const Request r = parseRequest(payload);
    switch (r.kind) {
    case RequestKind::Unsupported:
    case RequestKind::MustReplyEmpty:
        reply("");
        break;
    case RequestKind::Malformed:
        reply(kErrorArguments);
        break;
    case RequestKind::Supported: {
        const std::string_view features = payload.size() > 11 ? payload.substr(11) : std::string_view{};
        swbreak = features.find("swbreak+") != std::string_view::npos;
        hwbreak = features.find("hwbreak+") != std::string_view::npos;
        reply("PacketSize=" + hexNumber(kMaxPayload) +
              ";qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+");
        break;
    }
    case RequestKind::StartNoAck:
        reply("OK");
        noAck = true;
        break;
    case RequestKind::SetThread:
    case RequestKind::ThreadAlive:
    case RequestKind::Symbol:
        reply("OK");
        break;
    case RequestKind::Attached:
        // The stub started the program: quitting GDB ends it, as it ends a
        // program gdbserver started.
        reply("0");
        break;
    case RequestKind::ReadFeatures: {
        if (r.data != "target.xml") {
            reply("E00");
            break;
        }
        const std::string_view xml = targetDescription();
        if (r.address >= xml.size()) {
            reply("l");
            break;
        }
        const size_t length = std::min<size_t>({r.length, xml.size() - r.address, kMaxPayload / 2});
        const bool last = r.address + length >= xml.size();
        reply((last ? "l" : "m") + std::string(xml.substr(r.address, length)));
        break;
    }
    case RequestKind::StopReason:
        reply(stopReply(lastStop));
        break;
    case RequestKind::ReadRegisters:
        reply(readAllRegisters());
        break;
    case RequestKind::WriteRegisters:
        reply(writeAllRegisters(r.data) ? "OK" : kErrorArguments);
        break;
    case RequestKind::ReadRegister: {
        const auto v = readRegister(r.number);
        reply(v ? hex32(*v) : std::string(kErrorArguments));
        break;
    }
    case RequestKind::WriteRegister: {
        if (r.data.size() != 4 || r.number >= kRegisterCount) {
            reply(kErrorArguments);
            break;
        }
        uint32_t v = 0;
        for (const char c : r.data)
            v = v << 8 | static_cast<uint8_t>(c);
        writeRegister(r.number, v);
        reply("OK");
        break;
    }
    case RequestKind::ReadMemory:
        readMemory(r);
        break;
    case RequestKind::WriteMemory:
        writeMemory(r);
        break;
    case RequestKind::InsertPoint:
    case RequestKind::RemovePoint:
        point(r);
        break;
    case RequestKind::ResumeActions:
        reply("vCont;c;C;s;S;t");
        break;
    case RequestKind::Resume:
        resume(r);
        break;
    case RequestKind::Monitor:
        monitor(r.data);
        break;
    case RequestKind::Detach:
        debugPoints.clearBreakpointsAndWatchpoints();
        debugPoints.vectorBreaks.reset();
        softwareBreaks.clear();
        hardwareBreaks.clear();
        reply("OK");
        ended = End::Detached;
        break;
    case RequestKind::Kill:
        // k wants no reply; vKill wants OK.
        if (payload[0] == 'v')
            reply("OK");
        ended = End::Killed;
        break;
    }
}

void Session::readMemory(const Request& r) {
    const uint32_t length = std::min<uint32_t>(r.length, kMaxPayload / 2);
    std::string bytes;
    for (uint32_t i = 0; i < length; ++i) {
        const auto b = debugReadByte(r.address + i);
        if (!b)
            break;
        bytes += static_cast<char>(*b);
    }
    // GDB takes a shorter answer as the part it can read.
    if (bytes.empty() && r.length)
        reply(kErrorMemory);
    else
        reply(toHex(bytes));
}

void Session::writeMemory(const Request& r) {
    if (!debugCanWrite(r.address, r.length)) {
        reply(kErrorMemory);
        return;
    }
    for (uint32_t i = 0; i < r.length; ++i)
        debugWriteByte(r.address + i, static_cast<uint8_t>(r.data[i]));
    reply("OK");
}

void Session::point(const Request& r) {
    const bool insert = r.kind == RequestKind::InsertPoint;
    if (r.number == kSoftwareBreakpoint || r.number == kHardwareBreakpoint) {
        // Both kinds share the run loop's table; each keeps its own set so
        // that removing one leaves the other and the stop names the kind.
        std::set<uint32_t>& mine = r.number == kSoftwareBreakpoint ? softwareBreaks : hardwareBreaks;
        const std::set<uint32_t>& other = r.number == kSoftwareBreakpoint ? hardwareBreaks : softwareBreaks;
        const uint32_t a = r.address & 0xFFFFFF;
        if (!insert) {
            mine.erase(a);
            if (!other.count(a))
                debugPoints.removeBreakpoint(a);
        } else if (debugPoints.insertBreakpoint(a)) {
            mine.insert(a);
        } else {
            reply(kErrorFull);
            return;
        }
        reply("OK");
        return;
    }
    const WatchKind kind = r.number == kWriteWatch  ? WatchKind::Write
                           : r.number == kReadWatch ? WatchKind::Read
                                                    : WatchKind::Access;
    const Watchpoint w{r.address, r.length, kind};
    if (!insert)
        debugPoints.removeWatchpoint(w);
    else if (!debugPoints.insertWatchpoint(w)) {
        reply(r.length == 0 ? kErrorArguments : kErrorFull);
        return;
    }
    reply("OK");
}

void Session::resume(const Request& r) {
    if (r.mode == ResumeMode::Stop) {
        // Only meaningful in non-stop mode, which the stub does not offer:
        // the program is stopped already.
        StopEvent e = lastStop;
        reply(stopReply(e));
        return;
    }
    if (r.resumeAt)
        writeRegister(kRegisterPc, *r.resumeAt);
    const StopEvent e = target.run(r.mode, debugPoints, [this] { return interruptArrived(); });
    lastStop = e;
    stoppedAtStart = false;
    std::string note = e.note;
    if (note.empty() && e.kind == StopEvent::Kind::Vector) {
        char text[96];
        std::snprintf(text, sizeof text, ": vector %u (%s) taken", e.vector, exceptionVectorName(e.vector));
        note = program + text;
    } else if (note.empty() && e.kind == StopEvent::Kind::Halted) {
        note = program + ": the processor halted (a bus or address error while it stacked another); "
                         "only a reset goes on from here";
    }
    if (!note.empty())
        output(note + "\n");
    reply(stopReply(e));
    if (e.kind == StopEvent::Kind::Exited || e.kind == StopEvent::Kind::Terminated) {
        ended = End::Exited;
        exitStatus = e.exitCode;
    }
    // What GDB sent while the program ran (it sends nothing but the
    // interrupt, but a peer may) is answered next.
    input += link.takePending();
}

std::string Session::stopReply(const StopEvent& e) const {
    if (e.kind == StopEvent::Kind::Exited)
        return "W" + hex8(static_cast<uint32_t>(e.exitCode));
    if (e.kind == StopEvent::Kind::Terminated)
        return "X" + hex8(stopSignal(e));
    std::string out = "T" + hex8(stopSignal(e));
    for (const unsigned n : {14u, kRegisterSp, kRegisterPc})
        out += hex8(n) + ":" + hex32(*readRegister(n)) + ";";
    if (e.kind == StopEvent::Kind::Watchpoint) {
        out += e.watch == WatchKind::Write ? "watch:" : e.watch == WatchKind::Read ? "rwatch:" : "awatch:";
        out += hexNumber(e.address) + ";";
    } else if (e.kind == StopEvent::Kind::Breakpoint && !stoppedAtStart) {
        const uint32_t pc = cpu.pc & 0xFFFFFF;
        if (swbreak && softwareBreaks.count(pc))
            out += "swbreak:;";
        else if (hwbreak && hardwareBreaks.count(pc))
            out += "hwbreak:;";
    }
    return out;
}

void Session::monitor(std::string_view command) {
    const std::vector<std::string> w = words(command);
    char line[160];
    // A command that cannot be done says why and fails, so that a GDB
    // script stops there.
    const auto fail = [this](std::string_view why) {
        output(std::string(why) + "\n");
        reply(kErrorArguments);
    };
    if (w.empty() || (w[0] == "help" && w.size() == 1)) {
        output(kMonitorHelp);
    } else if (w[0] == "cycles" && w.size() == 1) {
        std::snprintf(line, sizeof line, "%llu cycles\n", static_cast<unsigned long long>(target.cycles()));
        output(line);
    } else if (w[0] == "last" && w.size() == 1) {
        const auto last = target.lastInstruction();
        if (!last && stoppedAtStart)
            std::snprintf(line, sizeof line, "no instruction has run yet\n");
        else if (!last)
            std::snprintf(line, sizeof line,
                          "the last run did not look at each instruction (only a stepi or a run with "
                          "watchpoints does): it leaves no last instruction to tell of\n");
        else
            std::snprintf(line, sizeof line, "the instruction at %06X began at cycle %llu and took %u cycles\n",
                          last->pc & 0xFFFFFF, static_cast<unsigned long long>(last->start), last->cycles);
        output(line);
    } else if (w[0] == "reset" && w.size() == 1) {
        // GDB keeps the registers it read: they are read afresh after
        // "maintenance flush register-cache".
        output(target.reset() + "\n(GDB: 'maintenance flush register-cache' shows the new registers)\n");
        lastStop = StopEvent{StopEvent::Kind::Breakpoint};
        stoppedAtStart = true;
    } else if ((w[0] == "break" || w[0] == "delete") && w.size() == 3 && w[1] == "vector") {
        const auto v = number(w[2], 255);
        if (!v)
            return fail("a vector is a number from 0 to 255");
        debugPoints.vectorBreaks[*v] = w[0] == "break";
        std::snprintf(line, sizeof line, "%s vector %u (%s)\n", w[0] == "break" ? "breaking on" : "no break on", *v,
                      exceptionVectorName(*v));
        output(line);
    } else if ((w[0] == "break" || w[0] == "delete") && w.size() == 3 && w[1] == "interrupt") {
        std::optional<unsigned> level = number(w[2], 7);
        for (const InterruptClass& c : kInterruptClasses)
            if (w[2] == c.name)
                level = c.level;
        if (!level || *level == 0)
            return fail("an interrupt is a level from 1 to 7, or hbl, vbl or mfp");
        // The level's autovector, and at the MFP's level every vector it can
        // supply (its vector register sets the base of its sixteen).
        debugPoints.vectorBreaks[24 + *level] = w[0] == "break";
        if (*level == 6)
            for (unsigned v = 64; v < 256; ++v)
                debugPoints.vectorBreaks[v] = w[0] == "break";
        std::snprintf(line, sizeof line, "%s level %u interrupts\n", w[0] == "break" ? "breaking on" : "no break on",
                      *level);
        output(line);
    } else if (w[0] == "delete" && w.size() == 2 && w[1] == "all") {
        debugPoints.vectorBreaks.reset();
        output("no vector breaks\n");
    } else if (w[0] == "breaks" && w.size() == 1) {
        // Runs of vectors of one kind on one line (the MFP's 192 vectors).
        std::string text;
        for (unsigned v = 0; v < 256; ++v) {
            if (!debugPoints.vectorBreaks[v])
                continue;
            unsigned last = v;
            while (last < 255 && debugPoints.vectorBreaks[last + 1] &&
                   std::string_view(exceptionVectorName(last + 1)) == exceptionVectorName(v))
                ++last;
            if (last == v)
                std::snprintf(line, sizeof line, "vector %u (%s)\n", v, exceptionVectorName(v));
            else
                std::snprintf(line, sizeof line, "vectors %u-%u (%s)\n", v, last, exceptionVectorName(v));
            text += line;
            v = last;
        }
        output(text.empty() ? "no vector breaks\n" : text);
    } else {
        return fail("unknown monitor command; 'monitor help' lists them");
    }
    reply("OK");
}

} // namespace korvo::gdb
