// Fuzzes what GDB (or anything that connects to the stub) sends: the input
// is the byte stream from the peer, fed to a session over the core's
// registers and a small memory map. Every byte the stub sends back must
// frame (acknowledgements and well-formed packets only), the debugger must
// never call a region callback, SR must keep only the bits a 68000 has, and
// every payload must read into a request without a crash.
//
// Input: u8 flags, then the stream. Flag bit 0 splits the stream into
// pieces as a socket would deliver them; bit 1 answers runs with a stop
// from the interrupt byte, bit 2 with a watchpoint, bit 3 with a crash (its
// vector from bits 4-7) and the run after it with the program's end by its
// signal, else with a step.
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/gdb_request.h"
#include "debugger/gdb_session.h"
#include "fuzz/fuzz_input.h"

using namespace korvo;

namespace {

constexpr uint32_t kRamSize = 0x10000;
uint8_t ram[kRamSize + kGuardBytes];
bool callbackCalled = false;

uint32_t readCallback(uint32_t, const DataRegion*, int32_t) {
    callbackCalled = true;
    return 0;
}
void writeCallback(uint32_t, uint32_t, const DataRegion*, int32_t) { callbackCalled = true; }

const DataRegion kEnd{kRegionEnd, kRegionEnd, nullptr, nullptr};
DataRegion readList[3], writeList[3];
FetchRegion fetchList[2];

void installMemory() {
    std::memset(ram, 0, kRamSize);
    std::memset(ram + kRamSize, 0xFF, kGuardBytes);
    const DataRegion direct{0, kRamSize - 1, nullptr, ram};
    readList[0] = writeList[0] = direct;
    readList[1] = {0xFF8000, 0xFFFFFF, reinterpret_cast<void*>(&readCallback), nullptr};
    writeList[1] = {0xFF8000, 0xFFFFFF, reinterpret_cast<void*>(&writeCallback), nullptr};
    readList[2] = writeList[2] = kEnd;
    fetchList[0] = {0, kRamSize - 1, reinterpret_cast<intptr_t>(ram)};
    fetchList[1] = {kRegionEnd, kRegionEnd, 0};
    cpu = CpuContext{};
    cpu.savedCycles = -1;
    cpu.supervisor = cpu.user = cpu.current = {fetchList, readList, readList, writeList, writeList};
    cpu.sr = 0x2700;
    cpuRegionListsChanged();
}

class Target : public gdb::Target {
public:
    uint8_t flags = 0;
    bool crashed = false;
    gdb::StopEvent run(gdb::ResumeMode, const DebugPoints& points, const std::function<bool()>& stopRequested) override {
        (void)points.isBreakpoint(cpu.pc);
        if (flags & 2) {
            stopRequested();
            return gdb::StopEvent{gdb::StopEvent::Kind::Interrupted};
        }
        if (flags & 8) {
            // A crash, then the end: resumed, a crashed program is gone.
            gdb::StopEvent e{crashed ? gdb::StopEvent::Kind::Terminated : gdb::StopEvent::Kind::Halted};
            e.vector = static_cast<uint8_t>(flags >> 4);
            crashed = true;
            return e;
        }
        if ((flags & 4) && !points.watchpoints().empty()) {
            gdb::StopEvent e{gdb::StopEvent::Kind::Watchpoint};
            e.address = points.watchpoints().front().address;
            e.watch = points.watchpoints().front().kind;
            return e;
        }
        return gdb::StopEvent{gdb::StopEvent::Kind::Step};
    }
    uint64_t cycles() const override { return 0; }
    std::optional<LastInstruction> lastInstruction() const override { return std::nullopt; }
    std::string reset() override { return "reset"; }
};

class Link : public gdb::Connection {
public:
    std::string sent;
    void send(std::string_view bytes) override { sent += bytes; }
    bool interruptRequested() override { return true; }
    std::string takePending() override { return {}; }
};

// What the stub sent is acknowledgements and packets with good checksums,
// nothing else: no bare '#', '$' or '*' inside a payload.
void checkFraming(const std::string& sent) {
    for (size_t i = 0; i < sent.size();) {
        const char c = sent[i];
        if (c == '+' || c == '-') {
            ++i;
            continue;
        }
        REQUIRE(c == '$', c, static_cast<long long>(i));
        const size_t end = sent.find('#', i + 1);
        REQUIRE(end != std::string::npos && end + 2 < sent.size(), static_cast<long long>(i));
        const std::string_view payload = std::string_view(sent).substr(i + 1, end - i - 1);
        REQUIRE(payload.find('$') == std::string_view::npos && payload.find('*') == std::string_view::npos);
        const int high = gdb::hexDigit(static_cast<uint8_t>(sent[end + 1]));
        const int low = gdb::hexDigit(static_cast<uint8_t>(sent[end + 2]));
        REQUIRE(high >= 0 && low >= 0 && (high << 4 | low) == gdb::checksum(payload), high, low);
        REQUIRE(payload.size() <= 2 * gdb::kMaxPayload, static_cast<long long>(payload.size()));
        i = end + 3;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cpuBuildOpcodeTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const std::string stream(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);

    // The parser alone, on the whole stream as one payload.
    const gdb::Request r = gdb::parseRequest(stream);
    if (r.kind == gdb::RequestKind::WriteMemory)
        REQUIRE(r.data.size() == r.length);

    installMemory();
    callbackCalled = false;
    Target target;
    target.flags = flags;
    Link link;
    gdb::Session session(target, link, "korvo-fuzz");
    if (flags & 1) {
        // Pieces of one to eight bytes, as reads from a socket may split it.
        for (size_t at = 0; at < stream.size() && session.end() == gdb::Session::End::None;) {
            const size_t n = 1 + (static_cast<uint8_t>(stream[at]) & 7);
            session.receive(std::string_view(stream).substr(at, n));
            at += n;
        }
    } else {
        session.receive(stream);
    }
    checkFraming(link.sent);
    REQUIRE(!callbackCalled);
    REQUIRE((cpu.sr & ~0xA71Fu) == 0, cpu.sr);
    return 0;
}
