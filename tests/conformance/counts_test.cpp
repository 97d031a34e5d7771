// The published counts the runner gives the instructions that run on or end
// after an address error are the reference's own: every test of the vectors
// that takes no exception and whose form the runner has a count for counts
// exactly that (the committed sample, and the full set when it is there).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/conformance/counts.h"
#include "tools/conformance/instruction_forms.h"
#include "tools/conformance/vector_file.h"

namespace kc = korvo::conformance;
namespace fs = std::filesystem;

namespace {

// The source word MULU and MULS count the bits of.
uint32_t multiplySource(const kc::VectorTest& t) {
    const kc::Mode m = kc::sourceMode(t.opcode());
    const unsigned reg = t.opcode() & 7;
    const uint32_t extension = kc::instructionAddress(t) + 2;
    if (m == kc::Mode::Dn)
        return t.initial.d[reg] & 0xFFFF;
    if (m == kc::Mode::Imm)
        return kc::initialWord(t, extension);
    return kc::initialWord(t, kc::operandAddress(t, m, reg, 2, extension));
}

// Whether a branch or DBcc went to its target (the count given is the
// taken one's).
bool branchTaken(const kc::VectorTest& t) {
    const uint16_t op = t.opcode();
    const uint32_t at = kc::instructionAddress(t);
    uint32_t target;
    if ((op & 0xF000) == 0x6000 && (op & 0xFF))
        target = at + 2 + static_cast<uint32_t>(static_cast<int8_t>(op & 0xFF));
    else
        target = at + 2 + static_cast<uint32_t>(static_cast<int16_t>(kc::initialWord(t, at + 2)));
    return t.final.pc == target + 4;
}

// Whether the reference took an exception of its own (a trap, CHK, a zero
// divide, a privilege violation): its next PC is a handler's.
bool trapped(const kc::VectorTest& t) {
    for (unsigned vector = 2; vector < 48; ++vector)
        if (kc::tookException(t, vector))
            return true;
    return false;
}

void checkDirectory(const fs::path& dir, size_t& checked) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".bin")
            continue;
        kc::VectorFile file;
        std::string error;
        ASSERT_TRUE(kc::readVectorFile(e.path().string(), file, error)) << error;
        for (const kc::VectorTest& t : file.tests) {
            const uint16_t op = t.opcode();
            if (t.takesAddressError() || trapped(t))
                continue;
            const bool branch = (op & 0xF000) == 0x6000 || (op & 0xF0F8) == 0x50C8;
            if (branch && !branchTaken(t))
                continue;
            const bool multiply = (op & 0xF0C0) == 0xC0C0;
            const int n = kc::publishedCount(op, t.initial.prefetch[1], multiply ? multiplySource(t) : 0);
            if (n < 0)
                continue;
            ++checked;
            EXPECT_EQ(n, static_cast<int>(t.cycles)) << e.path().filename() << ": " << t.name;
        }
    }
}

TEST(PublishedCounts, AreTheReferenceCounts) {
    size_t checked = 0;
    checkDirectory(fs::path(KORVO_SOURCE_DIR) / "tests" / "conformance-sample", checked);
    EXPECT_GT(checked, 1500u);
    const fs::path full = fs::path(KORVO_SOURCE_DIR) / ".." / "shared" / "conformance" / "68000";
    if (fs::is_directory(full))
        checkDirectory(full, checked);
}

} // namespace
