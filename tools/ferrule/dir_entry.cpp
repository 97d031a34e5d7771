/*
 * Packs a DirEntry into the 32 bytes of a folder entry and back, byte by byte so that the host's
 * own byte order plays no part, and turns a host time into the DOS date and time stored there.
 */
#include "tools/ferrule/dir_entry.h"

#include <cstring>

namespace ferrule {

void writeDirEntry(std::span<uint8_t> at, const DirEntry& e) {
    // Bytes 13 to 21 have no field in DirEntry and stay 0.
    std::memset(at.data(), 0, 32);
    std::memcpy(at.data(), e.name, 11);
    at[11] = e.attributes;
    at[12] = e.caseFlags;
    at[22] = uint8_t(e.time);
    at[23] = uint8_t(e.time >> 8);
    at[24] = uint8_t(e.date);
    at[25] = uint8_t(e.date >> 8);
    at[26] = uint8_t(e.cluster);
    at[27] = uint8_t(e.cluster >> 8);
    for (int i = 0; i < 4; ++i)
        at[28 + i] = uint8_t(e.size >> (8 * i));
}

DirEntry readDirEntry(std::span<const uint8_t> at) {
    DirEntry e{};
    std::memcpy(e.name, at.data(), 11);
    e.attributes = at[11];
    e.caseFlags = at[12];
    e.time = uint16_t(at[22] | at[23] << 8);
    e.date = uint16_t(at[24] | at[25] << 8);
    e.cluster = uint16_t(at[26] | at[27] << 8);
    for (int i = 0; i < 4; ++i)
        e.size |= uint32_t(at[28 + i]) << (8 * i);
    return e;
}

DosStamp dosStamp(time_t when) {
    struct tm t {};
    if (!localtime_r(&when, &t))
        t.tm_year = when < 0 ? 0 : 300;  // beyond what tm holds: clamped below
    const int year = t.tm_year + 1900;
    if (year < 1980)
        return {0, 1 << 5 | 1, true};  // 1980-01-01 00:00:00
    if (year > 2107)
        return {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31, true};  // 2107-12-31 23:59:58
    const int seconds = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second
    // 13:45:31 gives 13 << 11 | 45 << 5 | 15, which is 0x6DAF: the odd second is lost in the
    // halving.
    return {uint16_t(t.tm_hour << 11 | t.tm_min << 5 | seconds / 2),
            uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday), false};
}

} // namespace ferrule
