// A folder entry of 32 bytes, and the DOS date and time it stores.
#pragma once
#include <cstdint>
#include <ctime>
#include <span>

namespace ferrule {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
// All four low bits: a piece of a long name, which DOS before Windows 95
// and the ST pass over.
constexpr uint8_t kAttrLongName = 0x0F;
constexpr uint8_t kAttrArchive = 0x20;

// Byte 12 of an entry: the base name or the extension is shown in lower
// case. DOS tools and Windows honour it; the ST ignores it and shows the
// stored upper case.
constexpr uint8_t kLowerCaseBase = 0x08;
constexpr uint8_t kLowerCaseExtension = 0x10;

struct DirEntry {
    char name[11];      // 8 + 3, space padded, upper case
    uint8_t attributes;
    uint8_t caseFlags;
    uint16_t time;      // DOS time: hours << 11 | minutes << 5 | seconds / 2
    uint16_t date;      // DOS date: (year - 1980) << 9 | month << 5 | day
    uint16_t cluster;   // first cluster, 0 for an empty file or the root
    uint32_t size;      // bytes; 0 for a folder
};

// Writes the entry at `at` (32 bytes), little-endian.
void writeDirEntry(std::span<uint8_t> at, const DirEntry& entry);
// Reads the entry at `at` (32 bytes).
DirEntry readDirEntry(std::span<const uint8_t> at);

struct DosStamp {
    uint16_t time, date;
    bool clamped;  // the moment lies outside 1980-01-01 to 2107-12-31 and was moved to the nearer end
};

// A host modification time as FAT stores it: in local time (the TZ in
// force), as DOS, Windows and mtools read it, rounded down to 2 seconds.
DosStamp dosStamp(time_t when);

} // namespace ferrule
