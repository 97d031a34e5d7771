/*
 * Validates a ROM image, copies it into the ROM block in the word-swapped layout and maps its
 * area. loadTosFile reads a file into a buffer and leaves the checks to loadTos, which makes them
 * all before its first write, so a refused image leaves the old ROM in place. The CPU is not reset
 * here: the new initial SSP and PC reach address 0 with the next resetMachine.
 */
#include "machine/tos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "machine/memory.h"
#include "machine/region_lists.h"

namespace korvo {

namespace {

// Builds the value from big-endian bytes whatever the host's order: 00 FC 00 20 gives 0x00FC0020.
uint32_t bigLong(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The ROM area at each base the loader accepts: TOS 1.0x sits at 0xFC0000
// and ends below the cartridge-free gap at 0xFF0000; later versions take the
// whole 256 KB at 0xE00000.
uint32_t areaBytesAt(uint32_t base) {
    switch (base) {
    case 0xFC0000: return 0xFF0000 - 0xFC0000;
    case 0xE00000: return kRomAreaBytes;
    // Zero marks a base that loadTos refuses.
    default: return 0;
    }
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

} // namespace

TosLoadResult loadTos(const uint8_t* image, size_t size) {
    TosLoadResult r{TosError::None, 0, 0, 0, size};
    if (size < kTosHeaderBytes) {
        r.error = TosError::TooShort;
        return r;
    }
    if (image[0] != 0x60) {
        r.error = TosError::NoBranch;
        return r;
    }
    r.base = bigLong(image + 8);
    r.areaBytes = areaBytesAt(r.base);
    if (r.areaBytes == 0) {
        r.error = TosError::BadBase;
        return r;
    }
    if (size > r.areaBytes) {
        r.error = TosError::TooLong;
        return r;
    }
    const uint32_t resetPC = bigLong(image + 4) & 0xFFFFFF;
    // The first test keeps the subtraction from wrapping. At base 0xFC0000 an image of 0x30000
    // bytes accepts reset addresses up to 0xFEFFFF.
    if (resetPC < r.base || resetPC - r.base >= size) {
        r.error = TosError::ResetOutside;
        return r;
    }
    // Filling the whole block first leaves nothing of a longer, earlier image behind a shorter
    // one.
    std::memset(memoryBlock.rom, 0xFF, sizeof memoryBlock.rom);
    copyToSwapped(memoryBlock.rom, image, size);
    mapRomArea(r.base, r.areaBytes);
    // A capture taken from the old image would stand for words it no longer holds.
    dropCapture();
    return r;
}

TosLoadResult loadTosFile(const std::string& path) {
    TosLoadResult r{TosError::None, 0, 0, 0, 0};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        r.error = TosError::CannotOpen;
        r.osError = errno;
        return r;
    }
    // One byte more than the largest ROM area tells a file that is too long.
    std::vector<uint8_t> bytes(kRomAreaBytes + 1);
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file);
    // Saved before fclose, which may change errno.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        r.error = TosError::CannotRead;
        r.osError = readError;
        return r;
    }
    // Only the bytes read count, so the buffer's zeroed tail is not taken for part of a short
    // image.
    return loadTos(bytes.data(), size);
}

std::string tosErrorText(const TosLoadResult& r) {
    switch (r.error) {
    case TosError::None:
        return "loaded";
    case TosError::CannotOpen:
        return std::string("cannot open the image: ") + std::strerror(r.osError);
    case TosError::CannotRead:
        return std::string("cannot read the image: ") + std::strerror(r.osError);
    case TosError::TooShort:
        return "too short for a TOS image: " + std::to_string(r.size) + " bytes, the header alone has " +
               std::to_string(kTosHeaderBytes);
    case TosError::NoBranch:
        return "not a TOS image: it does not begin with a branch instruction";
    case TosError::BadBase:
        return "not a TOS image: its base address " + hex(r.base) + " is neither 0xFC0000 nor 0xE00000";
    case TosError::TooLong:
        // The text gives the limit, not the file's size, because loadTosFile stops reading one
        // byte past the largest area.
        return "too long for the ROM area at " + hex(r.base) + ": more than " + std::to_string(r.areaBytes) +
               " bytes";
    case TosError::ResetOutside:
        return "malformed TOS image: its reset address lies outside the image";
    }
    return "unknown error";
}

} // namespace korvo
