// What the fuzzers share: the input reader and the invariant check.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvo::fuzz {

// A broken invariant ends the run, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "invariant broken: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

#define REQUIRE(cond, ...)                                                                                  \
    do {                                                                                                    \
        if (!(cond))                                                                                        \
            ::korvo::fuzz::fail(#cond __VA_OPT__(, ) __VA_ARGS__);                                          \
    } while (0)

// Reads a fuzzer's input front to back; past its end every value reads 0,
// so that any byte string is a valid input.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Big-endian, as the 68000 reads them.
    uint16_t u16() {
        const uint32_t high = u8();
        return static_cast<uint16_t>((high << 8) | u8());
    }
    uint32_t u32() {
        const uint32_t high = u16();
        return (high << 16) | u16();
    }
    // Up to n bytes from here; returns how many there were.
    size_t bytes(const uint8_t*& out, size_t n) {
        out = data_ + (pos_ < size_ ? pos_ : size_);
        const size_t got = n < left() ? n : left();
        pos_ += got;
        return got;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A command line from bytes: the program's name, then the arguments the
// NUL bytes separate (the last one as it stands, even empty), at most
// `max` words in all.
inline std::vector<std::string> commandLineFrom(const uint8_t* data, size_t size, const char* program, size_t max) {
    std::vector<std::string> args{program};
    std::string current;
    for (size_t i = 0; i < size && args.size() < max; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (args.size() < max)
        args.push_back(current);
    return args;
}

} // namespace korvo::fuzz
