// ASd, LSd, ROXd and ROd: on a data register at .B, .W and .L by an
// immediate count or by a count in a data register, and by one bit on a
// memory word.
//
// A register handler is fixed by kind, direction, size, the count's source
// and the count field (the immediate count or the count register); only the
// shifted register comes from the opcode. Rounded charging with the 68000's
// count, 6 + 2n (.B, .W) or 8 + 2n (.L).
//
// A memory handler is fixed by kind, direction and form: a read-modify-write
// of one word charged per access: the instruction words, the internal step
// and the read's transfer before the read, nothing between the read and the
// write, the write's transfer after it.
#include <array>
#include <bit>
#include <utility>
#include "cpu/ea.h"
#include "cpu/ops/families.h"

namespace korvo {

namespace {

// In the order of the type field (register forms bits 4-3, memory forms
// bits 10-9).
enum class ShiftKind : uint8_t { As, Ls, Rox, Ro };

template <int Size>
inline int64_t signExtended(uint64_t v) {
    constexpr unsigned unused = 64 - Size * 8;
    return static_cast<int64_t>(v << unused) >> unused;
}

// The shift or rotate of `operand` by n (0 to 63) at the operand size, with
// its flags. One host shift or rotate whatever the count: the operand is
// widened to 64 bits, so that every bit shifted out of the size, the last
// one included, is still in the word.
template <ShiftKind K, bool Left, int Size>
inline uint32_t shiftWithFlags(Slice& s, uint32_t operand, unsigned n) {
    constexpr unsigned bits = Size * 8;
    constexpr uint64_t mask = SizeTraits<Size>::mask;
    const uint64_t d = operand & mask;
    uint64_t r;
    uint32_t c;
    uint8_t v = 0;
    if constexpr (K == ShiftKind::As || K == ShiftKind::Ls) {
        if constexpr (Left) {
            const uint64_t w = d << n;
            r = w & mask;
            c = static_cast<uint32_t>(w >> bits) & 1; // 0 for a count of 0 or over the size
            if constexpr (K == ShiftKind::As) {
                // The sign changes at some step exactly when d * 2^n does not
                // fit the size. Past the size every non-zero d overflows, so
                // the count is capped there and the product fits 64 bits.
                const unsigned m = n < bits ? n : bits;
                const int64_t t = static_cast<int64_t>(static_cast<uint64_t>(signExtended<Size>(d)) << m);
                v = t != signExtended<Size>(static_cast<uint64_t>(t) & mask);
            }
        } else if constexpr (K == ShiftKind::As) {
            // Widened with its sign, the operand shifts its sign in, also
            // as the last bit out past the size.
            const int64_t sd = signExtended<Size>(d);
            r = static_cast<uint64_t>(sd >> n) & mask;
            c = static_cast<uint32_t>((sd * 2) >> n) & 1;
        } else {
            r = d >> n;
            c = static_cast<uint32_t>((d << 1) >> n) & 1;
        }
        // X takes C, except that a count of 0 leaves it.
        if (n)
            cpu.extend = c;
    } else if constexpr (K == ShiftKind::Ro) {
        using T = SizeT<Size>;
        const int k = static_cast<int>(n & (bits - 1));
        r = Left ? std::rotl(static_cast<T>(d), k) : std::rotr(static_cast<T>(d), k);
        // The last bit rotated out; none for a count of 0. X is left.
        c = static_cast<uint32_t>(Left ? r : r >> (bits - 1)) & 1 & (n != 0);
    } else {
        // X stands above the operand: a rotate of bits + 1 bits by the count
        // modulo bits + 1. C is the new X, so a count of 0 copies X to C.
        constexpr unsigned width = bits + 1;
        constexpr uint64_t wide = (uint64_t{1} << width) - 1;
        const unsigned k = n % width;
        const uint64_t x = (uint64_t{extendBit()} << bits) | d;
        const uint64_t w = (Left ? (x << k) | (x >> (width - k)) : (x >> k) | (x << (width - k))) & wide;
        r = w & mask;
        c = static_cast<uint32_t>(w >> bits);
        cpu.extend = c;
    }
    s.flags = workingFlags((((r >> (bits - 1)) & 1) ? kFlagN : 0) | (r == 0 ? kFlagZ : 0) | c, v);
    return static_cast<uint32_t>(r);
}

// ---- register forms ----

template <ShiftKind K, bool Left, int Size, bool CountInRegister, unsigned Field>
Cont shiftRegister(Slice& s) {
    const RegisterField reg = lowRegister(s);
    // Taken before the shift, so a count register that is also the shifted
    // register counts with its old value.
    const unsigned n = CountInRegister ? (cpu.d[Field] & 63) : (Field ? Field : 8);
    setDataRegister<Size>(reg, shiftWithFlags<K, Left, Size>(s, dataRegister(reg), n));
    const int count = (Size == 4 ? 8 : 6) + 2 * static_cast<int>(n);
    chargeRounded(s, count);
    if constexpr (!CountInRegister)
        recordCountAndCredit(count, (count & 3) == 2 ? 4 : 0);
    else if constexpr (Size == 4)
        recordCountClearingCredit(count);
    else if (n)
        recordCountAndCredit(count, 4);
    else
        recordCount(count);
    return Cont::cpuDispatchTail;
}

// ---- memory forms ----

template <ShiftKind K, bool Left, Ea E>
Cont shiftMemory(Slice& s) {
    constexpr int count = 8 + eaTime<E, 2>();
    constexpr int beforeRead = 4 * (1 + eaExtensionWords(E, 2) + eaHasInternalStep(E)) + 4;
    constexpr int afterWrite = 4;
    const RegisterField reg = lowRegister(s);
    s.cyclesLeft -= beforeRead;
    const uint32_t address = eaAddress<E, 2>(s, reg);
    const uint32_t value = cpuReadWord(s, address);
    // The flags are in place before the write, so a fault in it stacks them.
    cpuWriteWordCapture(s, address, shiftWithFlags<K, Left, 2>(s, value, 1));
    finishAddress<E, 2>(reg, address);
    s.cyclesLeft -= afterWrite;
    recordRoundedCount(count);
    return Cont::cpuDispatchTail;
}

// ---- handler tables ----

constexpr ShiftKind kKinds[] = {ShiftKind::As, ShiftKind::Ls, ShiftKind::Rox, ShiftKind::Ro};
constexpr int kSizes[] = {1, 2, 4};
constexpr size_t kKindCount = std::size(kKinds);
constexpr size_t kSizeCount = std::size(kSizes);

// Register handler i: kind, then the count's source, size, direction and
// count field, from the fastest-varying up (the order of opcode bits 4-3,
// 5, 7-6, 8, 11-9).
constexpr size_t registerIndex(size_t kind, size_t inRegister, size_t size, size_t left, size_t field) {
    return (((field * 2 + left) * kSizeCount + size) * 2 + inRegister) * kKindCount + kind;
}

template <size_t I>
constexpr OpHandler registerHandler() {
    constexpr size_t kind = I % kKindCount;
    constexpr size_t inRegister = (I / kKindCount) % 2;
    constexpr size_t size = (I / (kKindCount * 2)) % kSizeCount;
    constexpr size_t left = (I / (kKindCount * 2 * kSizeCount)) % 2;
    constexpr size_t field = I / (kKindCount * 2 * kSizeCount * 2);
    static_assert(registerIndex(kind, inRegister, size, left, field) == I);
    return threaded<&shiftRegister<kKinds[kind], left != 0, kSizes[size], inRegister != 0, static_cast<unsigned>(field)>>();
}

template <size_t... I>
constexpr auto buildRegisterHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{registerHandler<I>()...};
}

constexpr auto ShiftRegisterHandlers =
    buildRegisterHandlers(std::make_index_sequence<8 * 2 * kSizeCount * 2 * kKindCount>{});

constexpr Ea kMemoryForms[] = {Ea::Ind, Ea::PostInc, Ea::PreDec, Ea::Disp, Ea::Index, Ea::AbsW, Ea::AbsL};
constexpr size_t kMemoryFormCount = std::size(kMemoryForms);

// Memory handler i: form, then direction, then kind.
template <size_t... I>
constexpr auto buildMemoryHandlers(std::index_sequence<I...>) {
    return std::array<OpHandler, sizeof...(I)>{
        threaded<&shiftMemory<kKinds[I / (2 * kMemoryFormCount)], (I / kMemoryFormCount) % 2 != 0,
                     kMemoryForms[I % kMemoryFormCount]>>()...};
}

constexpr auto ShiftMemoryHandlers = buildMemoryHandlers(std::make_index_sequence<kKindCount * 2 * kMemoryFormCount>{});

} // namespace

OpHandler resolveShiftRegister(uint16_t op) {
    const size_t size = (op >> 6) & 3;
    if (size >= kSizeCount)
        return resolveIllegal(op);
    return ShiftRegisterHandlers[registerIndex((op >> 3) & 3, (op >> 5) & 1, size, (op >> 8) & 1, (op >> 9) & 7)];
}

OpHandler resolveShiftMemory(uint16_t op) {
    const Ea e = eaForm(op & 0x3F);
    size_t form = 0;
    while (form < kMemoryFormCount && kMemoryForms[form] != e)
        ++form;
    if (form == kMemoryFormCount || (op & 0x0800))
        return resolveIllegal(op);
    return ShiftMemoryHandlers[(((op >> 9) & 3) * 2 + ((op >> 8) & 1)) * kMemoryFormCount + form];
}

} // namespace korvo
