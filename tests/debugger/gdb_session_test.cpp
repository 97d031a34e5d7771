// A GDB session against a scripted target on the core's test machine: the
// connect sequence GDB 13 sends, registers, memory, breakpoints and
// watchpoints, resuming and stopping, monitor commands, and the packets that
// get errors. The real client is exercised by the gdb-multiarch tests.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "debugger/gdb_registers.h"
#include "debugger/gdb_session.h"
#include "tests/support/cpu_fixture.h"

namespace korvo::test {
namespace {

using gdb::ResumeMode;
using gdb::Session;
using gdb::StopEvent;

class ScriptedTarget : public gdb::Target {
public:
    std::deque<StopEvent> stops;        // what each run reports
    std::vector<ResumeMode> runs;       // the modes it was run in
    std::vector<uint32_t> breakpointsSeen;
    bool pollsForInterrupt = false;     // a run that goes on until asked to stop
    uint64_t cycleCount = 0;
    int resets = 0;

    StopEvent run(ResumeMode mode, const DebugPoints& points, const std::function<bool()>& stopRequested) override {
        runs.push_back(mode);
        for (uint32_t a = 0x1000; a < 0x1100; a += 2)
            if (points.isBreakpoint(a))
                breakpointsSeen.push_back(a);
        if (pollsForInterrupt) {
            for (int i = 0; i < 1000; ++i)
                if (stopRequested())
                    return StopEvent{StopEvent::Kind::Interrupted};
            ADD_FAILURE() << "the run was never asked to stop";
        }
        if (stops.empty())
            return StopEvent{StopEvent::Kind::Step};
        StopEvent e = stops.front();
        stops.pop_front();
        return e;
    }
    uint64_t cycles() const override { return cycleCount; }
    std::optional<LastInstruction> lastInstruction() const override {
        if (!cycleCount)
            return std::nullopt;
        return LastInstruction{0x1004, cycleCount - 12, 12};
    }
    std::string reset() override {
        ++resets;
        return "reset";
    }
};

class ScriptedLink : public gdb::Connection {
public:
    std::string sent;
    int interruptAfterPolls = -1; // the interrupt byte arrives at that poll
    std::string pendingAfterRun;

    void send(std::string_view bytes) override { sent += bytes; }
    bool interruptRequested() override { return interruptAfterPolls >= 0 && interruptAfterPolls-- == 0; }
    std::string takePending() override { return std::exchange(pendingAfterRun, {}); }
};

class GdbSession : public CpuFixture {
protected:
    ScriptedTarget target;
    ScriptedLink link;
    Session session{target, link, "korvo-test"};

    void SetUp() override {
        CpuFixture::SetUp();
        resetAt(0x1000);
    }

    // Sends one packet and returns what came back: the acknowledgement (in
    // ack mode) is checked and taken off, the replies' payloads are returned
    // in order, joined by '|'.
    std::string exchange(std::string_view payload, bool expectAck = true) {
        link.sent.clear();
        session.receive(gdb::framePacket(payload));
        std::string s = link.sent;
        if (expectAck) {
            EXPECT_EQ(s.substr(0, 1), "+") << payload;
            s = s.substr(1);
        }
        return payloads(s);
    }

    static std::string payloads(const std::string& s) {
        gdb::PacketDecoder d;
        std::string out;
        for (const char c : s) {
            const gdb::Event e = d.feed(static_cast<uint8_t>(c));
            if (e == gdb::Event::Packet)
                out += (out.empty() ? "" : "|") + std::string(d.payload());
            else if (e != gdb::Event::None)
                ADD_FAILURE() << "a reply did not frame: " << s;
        }
        return out;
    }

    void startNoAck() {
        exchange("qSupported:multiprocess+;swbreak+;hwbreak+;vContSupported+");
        EXPECT_EQ(exchange("QStartNoAckMode"), "OK");
    }
};

TEST_F(GdbSession, AnswersTheConnectSequenceOfGdb13) {
    link.sent.clear();
    session.receive("+"); // GDB's first byte
    EXPECT_EQ(link.sent, "");
    EXPECT_EQ(exchange("qSupported:multiprocess+;swbreak+;hwbreak+;qRelocInsn+;fork-events+;vfork-events+;"
                       "exec-events+;vContSupported+;QThreadEvents+;no-resumed+;memory-tagging+;xmlRegisters=i386"),
              "PacketSize=1000;qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+");
    EXPECT_EQ(exchange("vMustReplyEmpty"), "");
    EXPECT_EQ(exchange("QStartNoAckMode"), "OK");
    // No acknowledgements from here on.
    EXPECT_EQ(exchange("Hg0", false), "OK");
    const std::string xml = exchange("qXfer:features:read:target.xml:0,ffb", false);
    EXPECT_EQ(xml.substr(0, 1), "l");
    EXPECT_EQ(xml.substr(1), gdb::targetDescription());
    EXPECT_EQ(exchange("qTStatus", false), "");
    EXPECT_EQ(exchange("?", false).substr(0, 3), "T05");
    EXPECT_EQ(exchange("qfThreadInfo", false), "");
    EXPECT_EQ(exchange("Hc-1", false), "OK");
    EXPECT_EQ(exchange("qC", false), "");
    EXPECT_EQ(exchange("qAttached", false), "0");
    EXPECT_EQ(exchange("qOffsets", false), "");
    EXPECT_EQ(exchange("g", false).size(), 160u);
    EXPECT_EQ(exchange("qSymbol::", false), "OK");
    EXPECT_EQ(exchange("vCont?", false), "vCont;c;C;s;S;t");
    EXPECT_EQ(session.end(), Session::End::None);
}

TEST_F(GdbSession, TargetDescriptionComesInThePiecesAsked) {
    const std::string_view xml = gdb::targetDescription();
    std::string whole;
    for (uint32_t at = 0;;) {
        char request[64];
        std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%x,%x", at, 100u);
        const std::string r = exchange(request);
        ASSERT_FALSE(r.empty());
        whole += r.substr(1);
        at += 100;
        if (r[0] == 'l')
            break;
        ASSERT_EQ(r[0], 'm');
    }
    EXPECT_EQ(whole, xml);
    EXPECT_EQ(exchange("qXfer:features:read:other.xml:0,100"), "E00");
    char past[64];
    std::snprintf(past, sizeof past, "qXfer:features:read:target.xml:%zx,10", xml.size());
    EXPECT_EQ(exchange(past), "l");
}

TEST_F(GdbSession, RegistersReadAndWriteInGdbsOrder) {
    for (int i = 0; i < 8; ++i) {
        cpu.d[i] = 0x11111111u * i;
        cpu.a[i] = 0x01000000u + i;
    }
    cpu.ASP = 0x8000;
    cpu.sr = 0x2704;
    cpu.pc = 0x1000;
    const std::string g = exchange("g");
    ASSERT_EQ(g.size(), 160u);
    EXPECT_EQ(g.substr(0, 16), "0000000011111111");
    EXPECT_EQ(g.substr(8 * 8, 8), "01000000");     // a0
    EXPECT_EQ(g.substr(14 * 8, 8), "01000006");    // fp = A6
    EXPECT_EQ(g.substr(15 * 8, 8), "01000007");    // sp = A7
    EXPECT_EQ(g.substr(16 * 8, 8), "00002704");    // ps = SR
    EXPECT_EQ(g.substr(17 * 8, 8), "00001000");    // pc
    EXPECT_EQ(g.substr(18 * 8, 8), "00008000");    // usp: inactive in supervisor mode
    EXPECT_EQ(g.substr(19 * 8, 8), "01000007");    // ssp = sp

    EXPECT_EQ(exchange("p11"), "00001000");
    EXPECT_EQ(exchange("p12"), "00008000");
    EXPECT_EQ(exchange("p13"), "01000007");
    EXPECT_EQ(exchange("P3=00001234"), "OK");
    EXPECT_EQ(cpu.d[3], 0x1234u);
    EXPECT_EQ(exchange("P11=00002000"), "OK");
    EXPECT_EQ(cpu.pc, 0x2000u);
    // Nothing past the twenty the description names.
    EXPECT_EQ(exchange("p14"), "E02");
    EXPECT_EQ(exchange("P14=00000000"), "E02");
    EXPECT_EQ(exchange("P3=0012"), "E02");

    // G with all twenty sets them; with one register more or less it sets
    // nothing.
    std::string block = g;
    block.replace(0, 8, "cafef00d");
    block.replace(17 * 8, 8, "00003000");
    block.replace(18 * 8, 8, "00007000");
    EXPECT_EQ(exchange("G" + block), "OK");
    EXPECT_EQ(cpu.d[0], 0xcafef00du);
    EXPECT_EQ(cpu.pc, 0x3000u);
    EXPECT_EQ(cpu.ASP, 0x7000u);
    EXPECT_EQ(cpu.a[7], 0x01000007u);
    for (const std::string& wrong : {block.substr(0, 100), block.substr(0, 152), block + "00000000", block + "00"}) {
        SCOPED_TRACE(wrong.size());
        cpu.d[0] = 0;
        EXPECT_EQ(exchange("G" + wrong), "E02");
        EXPECT_EQ(cpu.d[0], 0u);
    }
}

TEST_F(GdbSession, UspAndSspGoToTheirOwnStackPointerWhateverTheMode) {
    // Supervisor: ssp is A7 (and sp), usp the inactive one; user: the other
    // way round. Each write goes to the one it names.
    cpu.a[7] = 0x10000;
    cpu.ASP = 0x8000;
    const struct {
        const char* packet;
        uint32_t a7, inactive; // after it
    } steps[] = {
        {"P12=00007000", 0x10000, 0x7000}, // usp, the inactive one
        {"P13=0000f000", 0xf000, 0x7000},  // ssp, which is sp
        {"P10=00000000", 0x7000, 0xf000},  // user mode: usp is sp now
        {"P12=00006000", 0x6000, 0xf000},
        {"P13=0000e000", 0x6000, 0xe000},
        {"P10=00002700", 0xe000, 0x6000},  // supervisor again: the SSP written
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.packet);
        EXPECT_EQ(exchange(step.packet), "OK");
        EXPECT_EQ(cpu.a[7], step.a7);
        EXPECT_EQ(cpu.ASP, step.inactive);
        const bool supervisor = cpu.sr & 0x2000;
        EXPECT_EQ(exchange("p0f"), gdb::hex32(step.a7));
        EXPECT_EQ(exchange("p12"), gdb::hex32(supervisor ? step.inactive : step.a7));
        EXPECT_EQ(exchange("p13"), gdb::hex32(supervisor ? step.a7 : step.inactive));
    }
}

TEST_F(GdbSession, WritingSrKeepsTheProcessorConsistent) {
    // Supervisor with SSP 0x10000; the user stack pointer waits in ASP.
    cpu.ASP = 0x8000;
    EXPECT_EQ(exchange("P10=0000ffff"), "OK");
    // Only the bits a 68000 has; S stays set, so the stacks stay.
    EXPECT_EQ(cpu.sr & 0xFFFF, 0xA71Fu);
    EXPECT_EQ(cpu.a[7], 0x10000u);
    // Clearing S makes the user stack active and the user lists current.
    EXPECT_EQ(exchange("P10=00000000"), "OK");
    EXPECT_EQ(cpu.a[7], 0x8000u);
    EXPECT_EQ(cpu.ASP, 0x10000u);
    EXPECT_EQ(cpu.current.readWord, cpu.user.readWord);
    EXPECT_EQ(exchange("p0f"), "00008000");
}

TEST_F(GdbSession, MemoryReadsAndWritesOnlyWhereMemoryIs) {
    program(0x2000, {0x1234, 0x5678});
    EXPECT_EQ(exchange("m2000,4"), "12345678");
    EXPECT_EQ(exchange("m2001,2"), "3456");
    // The top byte of an address is not on the bus.
    EXPECT_EQ(exchange("mff002000,2"), "1234");
    // The end of RAM: the part that can be read.
    EXPECT_EQ(exchange("mffffe,4"), "0000");
    // Nothing mapped, and the I/O callbacks, which the debugger does not call.
    EXPECT_EQ(exchange("m200000,4"), "E01");
    EXPECT_EQ(exchange("mff8800,2"), "E01");
    EXPECT_TRUE(accesses.empty());
    EXPECT_EQ(exchange("m2000,0"), "");

    EXPECT_EQ(exchange("M2000,2:abcd"), "OK");
    EXPECT_EQ(peek16(0x2000), 0xabcd);
    // Binary data: '#' goes escaped (framePacket escapes it), 0 raw.
    EXPECT_EQ(exchange(std::string("X2002,2:#") + '\0'), "OK");
    EXPECT_EQ(peek16(0x2002), 0x2300);
    EXPECT_EQ(exchange("X2000,0:"), "OK");
    // A write that would leave memory writes nothing.
    EXPECT_EQ(exchange("Mffffe,4:11223344"), "E01");
    EXPECT_EQ(peek16(0xffffe), 0);
    EXPECT_EQ(exchange("Mff8800,1:01"), "E01");
    EXPECT_TRUE(accesses.empty());
}

TEST_F(GdbSession, ResumingRunsTheTargetAndReportsWhyItStopped) {
    startNoAck();
    cpu.a[6] = 0x7fff8;
    cpu.a[7] = 0x7fff4;
    cpu.pc = 0x1030;
    EXPECT_EQ(exchange("Z0,1030,2", false), "OK");
    EXPECT_EQ(exchange("Z0,1030,2", false), "OK"); // idempotent
    target.stops.push_back(StopEvent{StopEvent::Kind::Breakpoint});
    EXPECT_EQ(exchange("vCont;c", false), "T050e:0007fff8;0f:0007fff4;11:00001030;swbreak:;");
    EXPECT_EQ(target.breakpointsSeen, std::vector<uint32_t>{0x1030});
    EXPECT_EQ(exchange("?", false), "T050e:0007fff8;0f:0007fff4;11:00001030;swbreak:;");

    // A Z1 breakpoint is reported as one, and removing it keeps a Z0 there.
    EXPECT_EQ(exchange("Z1,1040,2", false), "OK");
    EXPECT_EQ(exchange("Z0,1040,2", false), "OK");
    EXPECT_EQ(exchange("z1,1040,2", false), "OK");
    cpu.pc = 0x1040;
    target.stops.push_back(StopEvent{StopEvent::Kind::Breakpoint});
    EXPECT_EQ(exchange("c", false).substr(39), "swbreak:;");
    EXPECT_EQ(exchange("z0,1040,2", false), "OK");
    EXPECT_EQ(exchange("z0,1030,2", false), "OK");
    target.breakpointsSeen.clear();
    target.stops.push_back(StopEvent{StopEvent::Kind::Step});
    EXPECT_EQ(exchange("vCont;s:-1;c", false), "T050e:0007fff8;0f:0007fff4;11:00001040;");
    EXPECT_TRUE(target.breakpointsSeen.empty());
    EXPECT_EQ(target.runs.back(), ResumeMode::Step);

    // c ADDR resumes there.
    target.stops.push_back(StopEvent{StopEvent::Kind::Step});
    exchange("c1050", false);
    EXPECT_EQ(cpu.pc, 0x1050u);

    // Watchpoints: GDB gives the object's size.
    EXPECT_EQ(exchange("Z2,106c,4", false), "OK");
    EXPECT_EQ(exchange("Z3,2000,2", false), "OK");
    EXPECT_EQ(exchange("Z4,3000,1", false), "OK");
    EXPECT_EQ(session.points().watchpoints().size(), 3u);
    const struct {
        WatchKind kind;
        const char* reason;
    } watches[] = {{WatchKind::Write, "watch:106e;"}, {WatchKind::Read, "rwatch:106e;"}, {WatchKind::Access, "awatch:106e;"}};
    for (const auto& w : watches) {
        StopEvent e{StopEvent::Kind::Watchpoint};
        e.address = 0x106e;
        e.watch = w.kind;
        target.stops.push_back(e);
        EXPECT_EQ(exchange("c", false).substr(39), w.reason);
    }
    EXPECT_EQ(exchange("z2,106c,4", false), "OK");
    EXPECT_EQ(exchange("Z2,106c,0", false), "E02");
    EXPECT_EQ(session.points().watchpoints().size(), 2u);

    // Exceptions the user breaks on carry their signal and a line of text.
    StopEvent illegal{StopEvent::Kind::Vector};
    illegal.vector = 4;
    target.stops.push_back(illegal);
    const std::string r = exchange("c", false);
    EXPECT_NE(r.find("|T04"), std::string::npos) << r;
    EXPECT_EQ(r.substr(0, 1), "O");
    EXPECT_NE(gdb::fromHex(r.substr(1, r.find('|') - 1))->find("vector 4 (illegal instruction)"), std::string::npos);

    // The program's end.
    StopEvent exited{StopEvent::Kind::Exited};
    exited.exitCode = 8;
    target.stops.push_back(exited);
    EXPECT_EQ(exchange("c", false), "W08");
    EXPECT_EQ(session.end(), Session::End::Exited);
    EXPECT_EQ(session.exitCode(), 8);
}

TEST_F(GdbSession, ACrashStopsWithItsSignalAndResumedEndsTheProgram) {
    startNoAck();
    // The signal a Unix process gets for the like.
    const struct {
        uint8_t vector;
        const char* stop;
    } crashes[] = {{2, "T0b"}, {3, "T0a"}, {4, "T04"}, {5, "T08"}, {8, "T04"}, {11, "T04"}, {35, "T04"}, {0, "T0a"}};
    for (const auto& c : crashes) {
        SCOPED_TRACE(c.vector);
        StopEvent e{StopEvent::Kind::Halted};
        e.vector = c.vector;
        target.stops.push_back(e);
        const std::string r = exchange("c", false);
        const size_t bar = r.find('|');
        ASSERT_NE(bar, std::string::npos) << r;
        EXPECT_EQ(r.substr(bar + 1, 3), c.stop) << r;
        // Without a line of the target's own, the stub's names the program.
        EXPECT_EQ(gdb::fromHex(r.substr(1, bar - 1))->rfind("korvo-test: the processor halted", 0), 0u);
        EXPECT_EQ(session.end(), Session::End::None);
    }
    StopEvent trap{StopEvent::Kind::Vector};
    trap.vector = 35;
    target.stops.push_back(trap);
    std::string r = exchange("c", false);
    EXPECT_NE(r.find("|T05"), std::string::npos) << r;
    EXPECT_EQ(*gdb::fromHex(r.substr(1, r.find('|') - 1)), "korvo-test: vector 35 (TRAP) taken\n");
    // Resumed after its crash, the program ends by the crash's signal.
    StopEvent end{StopEvent::Kind::Terminated};
    end.vector = 3;
    target.stops.push_back(end);
    EXPECT_EQ(exchange("c", false), "X0a");
    EXPECT_EQ(session.end(), Session::End::Exited);
}

TEST_F(GdbSession, MonitorLastSaysWhyItHasNoInstructionToTell) {
    startNoAck();
    const auto last = [&] {
        const std::string r = exchange("qRcmd," + gdb::toHex("last"), false);
        return gdb::fromHex(r.substr(1, r.find('|') - 1)).value_or(r);
    };
    EXPECT_EQ(last().rfind("no instruction has run yet", 0), 0u) << last();
    // A run to a breakpoint looks only at the instructions there.
    target.stops.push_back(StopEvent{StopEvent::Kind::Breakpoint});
    exchange("c", false);
    EXPECT_EQ(last().rfind("the last run did not look at each instruction (only a stepi or a run with "
                           "watchpoints does)",
                           0),
              0u)
        << last();
}

TEST_F(GdbSession, TheInterruptByteStopsARunningProgram) {
    startNoAck();
    target.pollsForInterrupt = true;
    link.interruptAfterPolls = 3;
    EXPECT_EQ(exchange("vCont;c", false).substr(0, 3), "T02");
    // The byte may come in the same read as the packet that resumed the run.
    link.interruptAfterPolls = -1;
    link.sent.clear();
    session.receive(gdb::framePacket("c") + "\x03");
    EXPECT_EQ(payloads(link.sent).substr(0, 3), "T02");
    // While stopped, the byte changes nothing.
    link.sent.clear();
    session.receive("\x03");
    EXPECT_EQ(link.sent, "");
    // What arrived during the run is answered after the stop reply.
    target.pollsForInterrupt = false;
    link.pendingAfterRun = gdb::framePacket("g");
    const std::string r = exchange("c", false);
    EXPECT_EQ(r.size(), 3 + 3 * 12 + 1 + 160u) << r;
}

TEST_F(GdbSession, BadPacketsGetTheProtocolsAnswers) {
    // A wrong checksum asks for the packet again; its good copy is answered.
    link.sent.clear();
    session.receive("$g#00");
    EXPECT_EQ(link.sent, "-");
    // A `-` for a reply sends it again.
    EXPECT_EQ(exchange("p0"), "00000000");
    link.sent.clear();
    session.receive("-");
    EXPECT_EQ(payloads(link.sent), "00000000");
    // Malformed, overlong and unknown.
    EXPECT_EQ(exchange("m1000"), "E02");
    EXPECT_EQ(exchange(std::string(gdb::kMaxPayload + 10, 'q')), "E04");
    EXPECT_EQ(exchange("qNoSuchThing"), "");
    // Without acks a wrong checksum has no turn to retry: an error instead.
    exchange("QStartNoAckMode");
    link.sent.clear();
    session.receive("$g#00");
    EXPECT_EQ(payloads(link.sent), "E04");
    // Full tables.
    for (uint32_t i = 0; i < DebugPoints::kMaxWatchpoints; ++i) {
        char z[32];
        std::snprintf(z, sizeof z, "Z2,%x,2", 0x4000 + 2 * i);
        ASSERT_EQ(exchange(z, false), "OK");
    }
    EXPECT_EQ(exchange("Z2,9000,2", false), "E03");
    EXPECT_EQ(exchange("Z2,9000,10001", false), "E03");
    EXPECT_EQ(session.end(), Session::End::None);
}

TEST_F(GdbSession, MonitorCommandsPrintAndAct) {
    startNoAck();
    const auto text = [&](const std::string& command) {
        const std::string r = exchange("qRcmd," + gdb::toHex(command), false);
        // Every reply but the last is an O packet of text.
        std::string out;
        size_t at = 0;
        for (size_t bar; (bar = r.find('|', at)) != std::string::npos; at = bar + 1) {
            EXPECT_EQ(r[at], 'O');
            out += gdb::fromHex(r.substr(at + 1, bar - at - 1)).value_or("?");
        }
        return out + "|" + r.substr(at);
    };
    target.cycleCount = 2048;
    EXPECT_EQ(text("cycles"), "2048 cycles\n|OK");
    EXPECT_EQ(text("last"), "the instruction at 001004 began at cycle 2036 and took 12 cycles\n|OK");
    EXPECT_NE(text("help").find("monitor break vector N"), std::string::npos);
    EXPECT_EQ(text("break vector 4"), "breaking on vector 4 (illegal instruction)\n|OK");
    EXPECT_TRUE(session.points().vectorBreaks[4]);
    EXPECT_EQ(text("break interrupt vbl"), "breaking on level 4 interrupts\n|OK");
    EXPECT_TRUE(session.points().vectorBreaks[28]);
    EXPECT_EQ(text("break interrupt mfp"), "breaking on level 6 interrupts\n|OK");
    EXPECT_TRUE(session.points().vectorBreaks[30]);
    EXPECT_TRUE(session.points().vectorBreaks[0x4D]);
    EXPECT_EQ(text("breaks"), "vector 4 (illegal instruction)\nvector 28 (interrupt autovector)\n"
                              "vector 30 (interrupt autovector)\nvectors 64-255 (user interrupt vector)\n|OK");
    EXPECT_EQ(text("delete interrupt 6"), "no break on level 6 interrupts\n|OK");
    EXPECT_FALSE(session.points().vectorBreaks[0x4D]);
    EXPECT_NE(text("breaks").find("vector 28 (interrupt autovector)"), std::string::npos);
    EXPECT_EQ(text("delete all"), "no vector breaks\n|OK");
    EXPECT_TRUE(session.points().vectorBreaks.none());
    EXPECT_EQ(text("break vector 256"), "a vector is a number from 0 to 255\n|E02");
    EXPECT_EQ(text("break interrupt 0"), "an interrupt is a level from 1 to 7, or hbl, vbl or mfp\n|E02");
    EXPECT_EQ(text("frobnicate"), "unknown monitor command; 'monitor help' lists them\n|E02");
    EXPECT_EQ(text("reset"), "reset\n(GDB: 'maintenance flush register-cache' shows the new registers)\n|OK");
    EXPECT_EQ(target.resets, 1);
}

TEST_F(GdbSession, DetachKillAndTheirReplies) {
    {
        EXPECT_EQ(exchange("Z0,1000,2"), "OK");
        EXPECT_EQ(exchange("D"), "OK");
        EXPECT_EQ(session.end(), Session::End::Detached);
        EXPECT_FALSE(session.points().hasBreakpoints());
    }
    {
        Session s(target, link, "korvo-test");
        link.sent.clear();
        s.receive(gdb::framePacket("k"));
        EXPECT_EQ(link.sent, "+");
        EXPECT_EQ(s.end(), Session::End::Killed);
    }
    {
        Session s(target, link, "korvo-test");
        link.sent.clear();
        s.receive(gdb::framePacket("vKill;a410") + gdb::framePacket("g"));
        EXPECT_EQ(payloads(link.sent.substr(1)), "OK"); // nothing after the end
        EXPECT_EQ(s.end(), Session::End::Killed);
    }
}

} // namespace
} // namespace korvo::test
