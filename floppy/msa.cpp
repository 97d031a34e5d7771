/*
 * Turns an MSA file held in memory into one flat array of sectors. decodeMsa checks the header,
 * sizes the output from it, then walks the track records with a single offset, copying full-length
 * ones and handing shorter ones to decodeTrack. Lengths are checked against the bytes left before
 * data is read, and the result is built in a local that reaches the caller only after the last
 * check.
 */
#include "floppy/msa.h"

#include <algorithm>

namespace korvo::floppy {
namespace {

constexpr unsigned kMsaId = 0x0E0F;
constexpr uint8_t kRunMark = 0xE5;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kSectorBytes = 512;

// Does no bounds check: the caller must know that `at + 1` is inside the span.
unsigned big16(std::span<const uint8_t> b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }

// Decodes one coded track into `out` (its full size). Returns "" or why not.
std::string decodeTrack(std::span<const uint8_t> coded, std::span<uint8_t> out) {
    size_t o = 0;
    for (size_t i = 0; i < coded.size();) {
        if (coded[i] != kRunMark) {
            if (o == out.size())
                return "codes more bytes than a track holds";
            out[o++] = coded[i++];
            continue;
        }
        // A run takes four bytes: E5 00 01 00 writes 256 zeros. A data byte equal to the mark has
        // to be coded as a run too, such as E5 E5 00 01.
        if (coded.size() - i < 4)
            return "ends inside a run";
        const uint8_t value = coded[i + 1];
        const size_t count = big16(coded, i + 2);
        // Compared with the space left, which cannot wrap because `o` never passes out.size(). A
        // count of 0 passes and writes nothing.
        if (count > out.size() - o)
            return "codes more bytes than a track holds";
        std::fill_n(out.begin() + o, count, value);
        o += count;
        i += 4;
    }
    if (o != out.size())
        return "codes " + std::to_string(o) + " bytes, a track holds " + std::to_string(out.size());
    return "";
}

} // namespace

std::string decodeMsa(std::span<const uint8_t> file, MsaImage& image) {
    if (file.size() < kHeaderBytes)
        return "too short for an MSA header (" + std::to_string(file.size()) + " bytes)";
    if (big16(file, 0) != kMsaId)
        return "not an MSA image (no 0x0E0F at its start)";
    MsaImage m;
    m.sectorsPerTrack = big16(file, 2);
    const unsigned sidesLess1 = big16(file, 4);
    m.firstTrack = big16(file, 6);
    m.lastTrack = big16(file, 8);
    if (m.sectorsPerTrack < 1 || m.sectorsPerTrack > kMsaMostSectorsPerTrack)
        return "MSA header: " + std::to_string(m.sectorsPerTrack) + " sectors a track (1 to " +
               std::to_string(kMsaMostSectorsPerTrack) + " are read)";
    if (sidesLess1 > 1)
        return "MSA header: " + std::to_string(sidesLess1 + 1) + " sides (1 or 2 are read)";
    if (m.firstTrack > m.lastTrack || m.lastTrack > kMsaMostTrack)
        return "MSA header: tracks " + std::to_string(m.firstTrack) + " to " + std::to_string(m.lastTrack) +
               " (0 to " + std::to_string(kMsaMostTrack) + ", first no later than last, are read)";
    m.sides = sidesLess1 + 1;

    const size_t trackBytes = m.sectorsPerTrack * kSectorBytes;
    const size_t trackCount = size_t(m.lastTrack - m.firstTrack + 1) * m.sides;
    // The header limits above cap this at 256 tracks x 2 sides x 64 sectors x 512 bytes, 16 MiB.
    m.sectors.resize(trackCount * trackBytes);
    size_t at = kHeaderBytes;
    for (size_t t = 0; t < trackCount; ++t) {
        // `t` counts track sides: with two sides and first track 0, t = 5 is track 2 side 1.
        const unsigned track = m.firstTrack + unsigned(t / m.sides);
        const std::string where = "track " + std::to_string(track) + " side " + std::to_string(t % m.sides);
        if (file.size() - at < 2)
            return "MSA image cut short before " + where;
        const size_t length = big16(file, at);
        at += 2;
        if (length > trackBytes)
            return "MSA " + where + ": " + std::to_string(length) + " bytes, more than a track of " +
                   std::to_string(trackBytes);
        if (file.size() - at < length)
            return "MSA image cut short inside " + where;
        const std::span<uint8_t> out(m.sectors.data() + t * trackBytes, trackBytes);
        // The length alone marks a stored track, where 0xE5 is plain data.
        if (length == trackBytes) {
            std::copy_n(file.begin() + at, length, out.begin());
        } else if (const std::string why = decodeTrack(file.subspan(at, length), out); !why.empty()) {
            return "MSA " + where + " " + why;
        }
        at += length;
    }
    if (at != file.size())
        return "MSA image has " + std::to_string(file.size() - at) + " bytes after its last track";
    image = std::move(m);
    return "";
}

} // namespace korvo::floppy
