// The TOS loader: checks an image's header and maps the ROM area where the
// header says.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvo {

// A TOS header: a branch (0x60xx) at offset 0, the version at 2, the reset
// PC at 4 and the ROM's base address at 8, up to offset 0x30.
constexpr size_t kTosHeaderBytes = 0x30;

enum class TosError : uint8_t {
    None,
    CannotOpen,   // the file could not be opened (osError says why)
    CannotRead,   // reading it failed (osError says why)
    TooShort,     // shorter than the header
    NoBranch,     // the first word is not a branch: not a TOS image
    BadBase,      // base address neither 0xFC0000 nor 0xE00000
    TooLong,      // larger than the ROM area at that base
    ResetOutside, // the reset PC lies outside the image
};

struct TosLoadResult {
    TosError error;
    int osError;        // errno for CannotOpen and CannotRead
    uint32_t base;      // the header's base address, where known
    uint32_t areaBytes; // the ROM area at that base, where known
    size_t size;        // bytes of the image looked at
};

// Loads an image held in memory (between slices). On failure nothing changes.
TosLoadResult loadTos(const uint8_t* image, size_t size);
// The same for an image file; a file larger than any ROM area is refused
// as TooLong.
TosLoadResult loadTosFile(const std::string& path);

// One line that says what is wrong, for "<file>: <text>".
std::string tosErrorText(const TosLoadResult& result);

} // namespace korvo
