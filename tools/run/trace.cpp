#include "tools/run/trace.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cpu/context.h"
#include "debugger/disassembler.h"
#include "tools/run/text.h"

namespace korvo::run {

namespace {

constexpr size_t kBufferBytes = 1 << 20;
// Room for the longest line and an instruction's bus lines is made before
// each: more than any one of them takes.
constexpr size_t kLineRoom = 1024;
// A bus access's line takes at most 56 characters (with a stamp of 20).
constexpr size_t kBusLineRoom = 64;
constexpr size_t kCacheEntries = 1 << 13;
constexpr size_t kSymbolColumn = 22;
constexpr size_t kWordsColumn = 26;
constexpr size_t kTextColumn = 30;

const char kRegisterNames[16][5] = {" d0=", " d1=", " d2=", " d3=", " d4=", " d5=", " d6=", " d7=",
                                    " a0=", " a1=", " a2=", " a3=", " a4=", " a5=", " a6=", " a7="};
// Prefixes up to this long are copied whole with a fixed-size copy.
constexpr size_t kShortPrefix = 128;

// The cycle count at a line's start: 13 characters, wider when it needs.
char* stamp(char* p, int64_t cycles) {
    const uint64_t v = static_cast<uint64_t>(cycles);
    if (v < 10000000000000ull)
        return text::decimalField<13>(p, v);
    return text::decimal(p, v, 13);
}

// An instruction's cycles, right-aligned in 3 characters (more for the
// rare count above 999).
inline char* cyclesField(char* p, uint32_t v) {
    if (v >= 1000) [[unlikely]]
        return text::decimal(p, v, 3);
    const char* pairs = text::decimalPairs();
    p[0] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
    const uint32_t low = v % 100;
    p[1] = v >= 10 ? pairs[2 * low] : ' ';
    p[2] = pairs[2 * low + 1];
    return p + 3;
}

// Bit r set where register r of D0-D7/A0-A7 differs.
uint32_t changedRegisters(const uint32_t* now, const uint32_t* before) {
#if defined(__SSE2__)
    uint32_t same = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + 4 * i));
        same |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)))) << (4 * i);
    }
    return ~same & 0xFFFF;
#else
    uint32_t changed = 0;
    for (unsigned r = 0; r < 16; ++r)
        changed |= static_cast<uint32_t>(now[r] != before[r]) << r;
    return changed;
#endif
}

} // namespace

// Consecutive stamps mostly differ in their last three digits only: the
// thousands are written into the kept field when they change, and the last
// three digits straight into the line over the field's copy. (Written into
// the field, they would be read back at once by the wider copy, which the
// host cannot forward from the narrow stores: a stall on every line.)
[[gnu::always_inline]] inline char* TraceWriter::Stamps::write(char* p, int64_t cycles) {
    const uint64_t v = static_cast<uint64_t>(cycles);
    // Below the field's thousand (v < start) the difference wraps to far
    // above 999 too.
    if (v - start >= 1000) [[unlikely]] {
        if (v >= 10000000000000ull) [[unlikely]] {
            start = kNoStart;
            return stamp(p, cycles);
        }
        start = v - v % 1000;
        text::decimalField<13>(field, v);
        std::memcpy(p, field, 13);
        return p + 13;
    }
    std::memcpy(p, field, 13);
    const uint32_t low = static_cast<uint32_t>(v - start);
    if (start) {
        p[10] = static_cast<char>('0' + low / 100);
        std::memcpy(p + 11, text::decimalPairs() + 2 * (low % 100), 2);
    } else {
        cyclesField(p + 10, low);
    }
    return p + 13;
}

// An instruction decoded once per address, kept while its words stay the
// same: the fixed part of its line (PC, name, words, disassembly).
struct TraceWriter::Decoded {
    uint32_t pc = 1; // odd: no entry
    uint8_t words = 0;
    uint16_t word[kMaxInstructionWords] = {};
    uint16_t length = 0;
    // The fixed part, with room behind it for a copy of kShortPrefix bytes.
    char prefix[7 + kMaxSymbolText + 16 + kWordsColumn + kDisassemblyTextSize + 2 + 128];
};

TraceWriter::TraceWriter(std::FILE* out, const SymbolTable& symbols, bool bus)
    : out_(out), symbols_(symbols), bus_(bus), buffer_(new char[kBufferBytes]), cache_(kCacheEntries) {
    busLines_.resize(64 * kBusLineRoom);
    char* p = buffer_.get();
    p = text::text(p, "#       cycle  pc     ", 22);
    if (!symbols.empty())
        p = text::padded(p, "symbol+offset", 13, kSymbolColumn);
    p = text::padded(p, "words", 5, kWordsColumn);
    p = text::padded(p, "instruction", 11, kTextColumn);
    p = text::text(p, "cyc  changes\n", 13);
    used_ = static_cast<size_t>(p - buffer_.get());
}

TraceWriter::~TraceWriter() { flush(); }

bool TraceWriter::flush() {
    if (!failed_ && used_ > 0 && std::fwrite(buffer_.get(), 1, used_, out_) != used_)
        failed_ = true;
    used_ = 0;
    if (!failed_ && std::fflush(out_) != 0)
        failed_ = true;
    return !failed_;
}

void TraceWriter::reserve(size_t bytes) {
    if (used_ + bytes <= kBufferBytes)
        return;
    if (!failed_ && std::fwrite(buffer_.get(), 1, used_, out_) != used_)
        failed_ = true;
    used_ = 0;
}

// The cache is looked at inline, before every instruction; a miss decodes
// out of line, with the large frame that takes.
inline const TraceWriter::Decoded& TraceWriter::decode(const InstructionStep& step) {
    Decoded& d = cache_[(step.pc >> 1) & (kCacheEntries - 1)];
    if (d.pc == step.pc && d.word[0] == step.opcode) [[likely]] {
        bool same = true;
        for (unsigned i = 1; i < d.words && same; ++i)
            same = d.word[i] == instructionWord(step, i);
        if (same) [[likely]]
            return d;
    }
    decodeInto(d, step);
    return d;
}

void TraceWriter::decodeInto(Decoded& d, const InstructionStep& step) {
    uint8_t bytes[2 * kMaxInstructionWords];
    uint16_t words[kMaxInstructionWords];
    for (unsigned i = 0; i < kMaxInstructionWords; ++i) {
        words[i] = instructionWord(step, i);
        bytes[2 * i] = static_cast<uint8_t>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i]);
    }
    const SymbolLookup lookup = symbols_.disassemblerLookup();
    const uint32_t pc = step.pc & 0xFFFFFF;
    const Disassembly dis = disassemble(bytes, sizeof bytes, pc, symbols_.empty() ? nullptr : &lookup);
    d.pc = step.pc;
    d.words = static_cast<uint8_t>(dis.length >= 2 ? dis.length / 2 : 1);
    std::memcpy(d.word, words, sizeof words);

    char* p = d.prefix;
    p = text::hex(p, pc, 6);
    *p++ = ' ';
    char name[kMaxSymbolText + 16];
    size_t nameLength = 0;
    if (const Symbol* s = symbols_.covering(pc)) {
        nameLength = std::min(s->name.size(), kMaxSymbolText);
        std::memcpy(name, s->name.data(), nameLength);
        if (pc != s->address) {
            char* q = name + nameLength;
            *q++ = '+';
            *q++ = '$';
            const uint32_t offset = pc - s->address;
            int digits = 1;
            while (digits < 8 && (offset >> (4 * digits)))
                ++digits;
            q = text::hex(q, offset, digits);
            nameLength = static_cast<size_t>(q - name);
        }
    }
    if (!symbols_.empty())
        p = text::padded(p, name, nameLength, kSymbolColumn);
    char wordText[kWordsColumn];
    char* w = wordText;
    for (unsigned i = 0; i < d.words; ++i) {
        w = text::hex(w, d.word[i], 4);
        *w++ = ' ';
    }
    p = text::padded(p, wordText, static_cast<size_t>(w - wordText), kWordsColumn);
    p = text::padded(p, dis.text, std::strlen(dis.text), kTextColumn);
    d.length = static_cast<uint16_t>(p - d.prefix);
}

void TraceWriter::gapLine(int64_t start, uint32_t pc) {
    reserve(kLineRoom);
    char* p = buffer_.get() + used_;
    p = stamp(p, lastEnd_);
    p = text::text(p, "  -- ", 5);
    if (start != lastEnd_) {
        p = text::decimal(p, static_cast<uint64_t>(start - lastEnd_), 1);
        if (lastStopped_)
            p = text::text(p, " cycles stopped, then an exception's entry", 42);
        else
            p = text::text(p, " cycles: an exception's entry", 29);
        p = text::text(p, ", to $", 6);
    } else {
        p = text::text(p, "the PC moved to $", 17);
    }
    p = text::hex(p, pc & 0xFFFFFF, 6);
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.get());
}

void TraceWriter::writeBusLines() {
    if (busUsed_ == 0)
        return;
    if (busUsed_ > kBufferBytes / 2) [[unlikely]] {
        reserve(kBufferBytes);
        if (!failed_ && std::fwrite(busLines_.data(), 1, busUsed_, out_) != busUsed_)
            failed_ = true;
    } else {
        reserve(busUsed_);
        std::memcpy(buffer_.get() + used_, busLines_.data(), busUsed_);
        used_ += busUsed_;
    }
    busUsed_ = 0;
}

void TraceWriter::before(const InstructionStep& step, int64_t base) {
    if (started_ && (step.pc != expectedPC_ || base + step.startTime != lastEnd_))
        gapLine(base + step.startTime, step.pc);
    // Accesses made between instructions (an exception's entry) follow the
    // line that says so.
    writeBusLines();
    current_ = &decode(step);
    std::memcpy(before_, &registerByNumber(0), 16 * sizeof(uint32_t));
    before_[16] = cpu.ASP;
    before_[17] = step.startSR;
}

void TraceWriter::after(const InstructionStep& step, int64_t base) {
    reserve(kLineRoom);
    char* p = buffer_.get() + used_;
    p = stamps_.write(p, base + step.startTime);
    *p++ = ' ';
    *p++ = ' ';
    // A fixed-size copy is a few vector moves; the line goes on from the
    // prefix's own length.
    if (current_->length <= kShortPrefix) {
        std::memcpy(p, current_->prefix, kShortPrefix);
        p += current_->length;
    } else {
        p = text::text(p, current_->prefix, current_->length);
    }
    p = cyclesField(p, static_cast<uint32_t>(step.endTime - step.startTime));
    // Which of D0-D7/A0-A7 changed, as a mask; then only those are written.
    const uint32_t* now = &registerByNumber(0);
    for (uint32_t changed = changedRegisters(now, before_); changed; changed &= changed - 1) {
        const unsigned r = static_cast<unsigned>(__builtin_ctz(changed));
        std::memcpy(p, kRegisterNames[r], 4);
        p = text::hex8(p + 4, now[r]);
    }
    if (cpu.ASP != before_[16]) {
        p = text::text(p, (step.endSR & 0x2000) ? " usp=" : " ssp=", 5);
        p = text::hex8(p, cpu.ASP);
    }
    if (step.endSR != before_[17]) {
        // All eight digits in place, then " sr=" over the high word's four:
        // no narrow store is read back by a wider copy.
        text::hex8(p, step.endSR);
        std::memcpy(p, " sr=", 4);
        p += 8;
    }
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.get());
    writeBusLines();
    started_ = true;
    expectedPC_ = step.nextPC;
    lastEnd_ = base + step.endTime;
    lastStopped_ = step.opcode == 0x4E72 && (cpu.interrupts[0] & kStoppedBit);
}

void TraceWriter::finish(int64_t endTime, uint32_t pc) {
    if (started_ && (pc != expectedPC_ || endTime != lastEnd_) && !(lastStopped_ && pc == expectedPC_))
        gapLine(endTime, pc);
    writeBusLines();
    flush();
}

// An access's line is written as it comes, into lines of its own that
// follow its instruction's line once that is written. (Written at once, each
// field of the record is read alone; a copy of the record for later would
// read across the fields the core has just stored one by one, which the host
// cannot forward: a stall on every access.)
void TraceWriter::access(const BusAccess& a, int64_t base) {
    if (!bus_)
        return;
    if (busUsed_ + kBusLineRoom > busLines_.size()) [[unlikely]]
        busLines_.resize(2 * busLines_.size());
    char* p = busLines_.data() + busUsed_;
    p = busStamps_.write(p, base + a.cycleTime);
    p = a.write ? text::text(p, "    write.", 10) : text::text(p, "     read.", 10);
    *p++ = a.size == 1 ? 'b' : 'w';
    p = text::text(p, " $", 2);
    p = text::hex(p, a.address, 6);
    p = text::text(p, " $", 2);
    p = text::hex(p, a.value, a.size == 1 ? 2 : 4);
    if (a.busError)
        p = text::text(p, " bus error", 10);
    *p++ = '\n';
    busUsed_ = static_cast<size_t>(p - busLines_.data());
}

} // namespace korvo::run
