// Reading GDB's packets into requests: every packet the stub serves, with
// the arguments it carries, and the malformed forms that get an error.
#include <gtest/gtest.h>

#include <string>

#include "debugger/gdb_request.h"

namespace korvo::gdb {
namespace {

// Payloads go straight to parseRequest, already free of framing and checksum, and the Request that
// comes back is compared with a table row. The tables separate three outcomes: a known packet with
// readable arguments gets its own kind, a packet outside the served set gets Unsupported, and a
// known packet whose arguments cannot be read gets Malformed. Resume packets have their own table
// because they are judged by mode and optional address instead of by number, length and data. The
// last test takes the hex helpers alone, where numbers and byte strings follow different rules.
TEST(GdbRequest, PacketsReadIntoTheirRequests) {
    struct Row {
        std::string payload;
        RequestKind kind;
        // What a packet does not carry is expected as zero. Here number holds a register, as in
        // p11 giving 0x11, or the digit after Z or z. Z5 is unsupported, so its row expects zeros
        // although the payload has an address and a length.
        uint32_t number, address, length;
        // Decoded bytes, not the hex text: qRcmd's 6379636c6573 becomes "cycles". Rows whose bytes
        // include NUL give std::string an explicit length, since a plain literal would end at the
        // first one.
        std::string data;
    };
    const Row rows[] = {
        {"?", RequestKind::StopReason, 0, 0, 0, ""},
        {"g", RequestKind::ReadRegisters, 0, 0, 0, ""},
        {"G0000000100000002", RequestKind::WriteRegisters, 0, 0, 0, std::string("\0\0\0\1\0\0\0\2", 8)},
        {"p11", RequestKind::ReadRegister, 0x11, 0, 0, ""},
        {"P3=00001234", RequestKind::WriteRegister, 3, 0, 0, std::string("\0\0\x12\x34", 4)},
        {"m102c,2", RequestKind::ReadMemory, 0, 0x102c, 2, ""},
        {"m00000000ffffff,800", RequestKind::ReadMemory, 0, 0xffffff, 0x800, ""},
        {"M106c,4:0000000a", RequestKind::WriteMemory, 0, 0x106c, 4, std::string("\0\0\0\x0a", 4)},
        {"X106c,0:", RequestKind::WriteMemory, 0, 0x106c, 0, ""},
        {"X1030,2:NO", RequestKind::WriteMemory, 0, 0x1030, 2, "NO"},
        {"Z0,1030,2", RequestKind::InsertPoint, 0, 0x1030, 2, ""},
        {"z0,1030,2", RequestKind::RemovePoint, 0, 0x1030, 2, ""},
        {"Z2,106c,4", RequestKind::InsertPoint, 2, 0x106c, 4, ""},
        {"Z4,106c,1", RequestKind::InsertPoint, 4, 0x106c, 1, ""},
        {"qXfer:features:read:target.xml:0,ffb", RequestKind::ReadFeatures, 0, 0, 0xffb, "target.xml"},
        {"qRcmd,6379636c6573", RequestKind::Monitor, 0, 0, 0, "cycles"},
        {"qSupported:multiprocess+;swbreak+", RequestKind::Supported, 0, 0, 0, ""},
        {"QStartNoAckMode", RequestKind::StartNoAck, 0, 0, 0, ""},
        {"vMustReplyEmpty", RequestKind::MustReplyEmpty, 0, 0, 0, ""},
        {"vCont?", RequestKind::ResumeActions, 0, 0, 0, ""},
        {"qAttached", RequestKind::Attached, 0, 0, 0, ""},
        {"qAttached:a410", RequestKind::Attached, 0, 0, 0, ""},
        {"Hg0", RequestKind::SetThread, 0, 0, 0, ""},
        {"Hc-1", RequestKind::SetThread, 0, 0, 0, ""},
        {"qSymbol::", RequestKind::Symbol, 0, 0, 0, ""},
        {"k", RequestKind::Kill, 0, 0, 0, ""},
        {"vKill;a410", RequestKind::Kill, 0, 0, 0, ""},
        {"D", RequestKind::Detach, 0, 0, 0, ""},
        {"D;a410", RequestKind::Detach, 0, 0, 0, ""},
        {"qTStatus", RequestKind::Unsupported, 0, 0, 0, ""},
        {"qfThreadInfo", RequestKind::Unsupported, 0, 0, 0, ""},
        {"qL1200000000000000000", RequestKind::Unsupported, 0, 0, 0, ""},
        {"Z5,1000,2", RequestKind::Unsupported, 0, 0, 0, ""},
        {"vRun;", RequestKind::Unsupported, 0, 0, 0, ""},
        {"!", RequestKind::Unsupported, 0, 0, 0, ""},
        {"", RequestKind::Unsupported, 0, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        const Request r = parseRequest(row.payload);
        EXPECT_EQ(r.kind, row.kind);
        EXPECT_EQ(r.number, row.number);
        EXPECT_EQ(r.address, row.address);
        EXPECT_EQ(r.length, row.length);
        EXPECT_EQ(r.data, row.data);
    }
}

TEST(GdbRequest, ResumePacketsChooseTheActionForTheOneThread) {
    struct Row {
        std::string payload;
        ResumeMode mode;
        // Empty when the packet names no address, which keeps that case distinct from a resume at
        // address 0.
        std::optional<uint32_t> at;
    };
    // In vCont the leftmost action that applies to our thread wins. With s:1;c the step names
    // thread 1, which is ours, so the mode is Step; with s:2;c the step is passed over and the
    // bare c, which applies to any thread, gives Continue. The signal numbers in S05, C02 and C05
    // have no field to be checked against.
    const Row rows[] = {
        {"c", ResumeMode::Continue, std::nullopt},
        {"s", ResumeMode::Step, std::nullopt},
        {"c1030", ResumeMode::Continue, 0x1030},
        {"S05;1030", ResumeMode::Step, 0x1030},
        {"C02", ResumeMode::Continue, std::nullopt},
        {"vCont;c", ResumeMode::Continue, std::nullopt},
        {"vCont;s", ResumeMode::Step, std::nullopt},
        {"vCont;s:-1;c", ResumeMode::Step, std::nullopt},
        {"vCont;s:1;c", ResumeMode::Step, std::nullopt},
        {"vCont;s:p1.1;c", ResumeMode::Step, std::nullopt},
        {"vCont;s:2;c", ResumeMode::Continue, std::nullopt}, // another thread's step: ours continues
        {"vCont;C05:-1", ResumeMode::Continue, std::nullopt},
        {"vCont;t", ResumeMode::Stop, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        const Request r = parseRequest(row.payload);
        EXPECT_EQ(r.kind, RequestKind::Resume);
        EXPECT_EQ(r.mode, row.mode);
        EXPECT_EQ(r.resumeAt, row.at);
    }
}

// Only the kind is compared, so the other fields of a malformed request are not pinned down here.
// A count that disagrees with the data is malformed too: M1000,4:0011 promises four bytes and
// brings two.
TEST(GdbRequest, MalformedArgumentsAreReportedNotGuessed) {
    for (const char* payload : {
             "m",                  // no address
             "m1000",              // no length
             "m1000,",             // empty length
             "m10g0,4",            // not hex
             "m123456789,4",       // more than 32 bits
             "M1000,4:0011",       // fewer bytes than the length
             "M1000,1:0g",         // not hex
             "M1000,2",            // no data
             "X1000,3:ab",         // fewer bytes than the length
             "G0",                 // odd number of digits
             "p",                  // no register
             "P3",                 // no value
             "P3=",                // empty value
             "Z0,1030",            // no kind
             "Z0",                 // nothing
             "vCont;x",            // unknown action
             "vCont;s:",           // empty thread
             "vCont;s:2",          // no action for this thread
             "vCont;r1000,1010",   // range step is not offered
             "C",                  // no signal
             "S05;",               // empty address
             "cxyz",               // address not hex
             "qRcmd",              // no command
             "qRcmd,6",            // half a byte
             "qXfer:features:read:target.xml:0", // no length
             "?x", "gx", "kx", "Dx", "H",
         }) {
        SCOPED_TRACE(payload);
        EXPECT_EQ(parseRequest(payload).kind, RequestKind::Malformed);
    }
}

TEST(GdbRequest, HexNumbersHaveAtMostThirtyTwoBits) {
    EXPECT_EQ(parseHex("0"), 0u);
    EXPECT_EQ(parseHex("ffffffff"), 0xffffffffu);
    EXPECT_EQ(parseHex("00000000FFFFFFFF"), 0xffffffffu); // leading zeros are not counted
    // Nine significant digits need 33 bits, so the result is empty rather than a value cut to its
    // low 32 bits.
    EXPECT_EQ(parseHex("100000000"), std::nullopt);
    // No digits is a failure, not zero; this is what lets a missing address or length be told from
    // a real 0.
    EXPECT_EQ(parseHex(""), std::nullopt);
    EXPECT_EQ(parseHex("-1"), std::nullopt);
    // The bytes 0x7f and 0xff straddle the sign bit: where char is signed, widening 0xff without a
    // cast to unsigned would not give "ff". The length of 3 is needed because the first byte is
    // NUL.
    EXPECT_EQ(toHex(std::string("\x00\x7f\xff", 3)), "007fff");
    EXPECT_EQ(fromHex("007FfF"), std::string("\x00\x7f\xff", 3));
    // Bytes take two digits each, so a lone digit fails here although parseHex reads the same text
    // as 0.
    EXPECT_EQ(fromHex("0"), std::nullopt);
}

} // namespace
} // namespace korvo::gdb
