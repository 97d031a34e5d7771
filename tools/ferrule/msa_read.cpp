/*
 * Unpacks an MSA file into raw sectors, checking it on the way. readMsa takes the header words
 * through a Cursor, which moves forward over the file and stops at its end, then goes through the
 * tracks and sides in file order, copying a full-length track and passing a shorter one to
 * expandTrack. A failure comes back as a message, success as an empty string.
 */
#include "tools/ferrule/msa_read.h"

#include "tools/common/grouped.h"
#include "tools/ferrule/msa_encode.h"

namespace ferrule {
namespace {

// Big-endian words and byte runs taken from the front of a file.
struct Cursor {
    // A view of the bytes not yet taken; the file's buffer must outlive the cursor and the spans
    // it hands out.
    std::span<const uint8_t> rest;

    // When fewer than `n` bytes are left it takes nothing, and both `rest` and `out` stay as they
    // were.
    bool take(size_t n, std::span<const uint8_t>& out) {
        if (rest.size() < n)
            return false;
        out = rest.first(n);
        rest = rest.subspan(n);
        return true;
    }
    bool word(unsigned& out) {
        std::span<const uint8_t> w;
        if (!take(2, w))
            return false;
        out = unsigned(w[0]) << 8 | w[1];
        return true;
    }
};

// Appends a coded track's bytes to `out`, which must then have grown by
// exactly `trackBytes`.
std::string expandTrack(std::span<const uint8_t> coded, size_t trackBytes, std::vector<uint8_t>& out) {
    // `out` already holds the earlier tracks, so this track's size is measured from here.
    const size_t start = out.size();
    Cursor c{coded};
    std::span<const uint8_t> b;
    while (c.take(1, b)) {
        size_t count = 1;
        uint8_t value = b[0];
        // The mark is followed by the byte and its count: E5 00 00 05 gives five zero bytes, and
        // E5 E5 00 01 a single E5. A count of 0 is accepted and adds nothing.
        if (value == kMsaRunMark) {
            std::span<const uint8_t> run;
            unsigned n;
            if (!c.take(1, run) || !c.word(n))
                return "ends inside a run";
            value = run[0];
            count = n;
        }
        // Checked before the insert, so the track never grows past `trackBytes` and the
        // subtraction cannot wrap.
        if (count > trackBytes - (out.size() - start))
            return "codes more than the " + std::to_string(trackBytes) + " bytes of a track";
        out.insert(out.end(), count, value);
    }
    // The coded bytes ran out; a track that came out short would shift every sector after it.
    if (out.size() - start != trackBytes)
        return "codes " + std::to_string(out.size() - start) + " of the " + std::to_string(trackBytes) +
               " bytes of a track";
    return "";
}

} // namespace

// Fills `disk` only on success; after an error it is as the caller left it.
std::string readMsa(std::span<const uint8_t> file, MsaDisk& disk) {
    Cursor c{file};
    unsigned magic, sectorsPerTrack, sidesLess1, first, last;
    if (!c.word(magic) || magic != kMsaMagic)
        return "not an MSA image: it does not begin with the bytes 0E 0F";
    if (!c.word(sectorsPerTrack) || !c.word(sidesLess1) || !c.word(first) || !c.word(last))
        return "the MSA header is cut short (" + std::to_string(file.size()) + " bytes of 10)";
    // These limits come before any size is worked out from the header, so they bound the memory
    // reserved below.
    if (sectorsPerTrack < 1 || sectorsPerTrack > kMsaMostSectorsPerTrack)
        return "the MSA header gives " + std::to_string(sectorsPerTrack) + " sectors a track (1 to " +
               std::to_string(kMsaMostSectorsPerTrack) + " are read)";
    if (sidesLess1 > 1)
        return "the MSA header gives " + std::to_string(sidesLess1 + 1) + " sides (1 or 2 are read)";
    if (first > last || last > kMsaMostTrack)
        return "the MSA header gives tracks " + std::to_string(first) + " to " + std::to_string(last) +
               " (from 0 to " + std::to_string(kMsaMostTrack) + ", the first no later than the last, are read)";

    // The header stores sides less 1, so 0 means one side and 1 means two.
    MsaDisk out{sectorsPerTrack, sidesLess1 + 1, first, last, {}};
    const size_t trackBytes = sectorsPerTrack * kMsaSectorBytes;
    out.sectors.reserve(size_t(last - first + 1) * out.sides * trackBytes);
    for (unsigned track = first; track <= last; ++track) {
        for (unsigned side = 0; side < out.sides; ++side) {
            const std::string where = "MSA track " + std::to_string(track) + " side " + std::to_string(side);
            unsigned length;
            std::span<const uint8_t> bytes;
            // `length` is read first and then says how many bytes to take; running out at either
            // step is the same error.
            if (!c.word(length) || !c.take(length, bytes))
                return "the MSA image is cut short at " + where.substr(4);
            // Full length means stored as it is: an E5 in such a track is plain data and must not
            // be expanded. With 10 sectors a track that length is 5,120.
            if (length == trackBytes) {
                out.sectors.insert(out.sectors.end(), bytes.begin(), bytes.end());
            } else if (length > trackBytes) {
                return where + ": " + std::to_string(length) + " bytes, more than the " +
                       std::to_string(trackBytes) + " of a track";
            } else if (const std::string why = expandTrack(bytes, trackBytes, out.sectors); !why.empty()) {
                return where + " " + why;
            }
        }
    }
    // Bytes left over mean the header and the contents disagree, so the file is refused.
    if (!c.rest.empty())
        return "the MSA image goes on for " + korvo::tools::counted(c.rest.size(), "byte", "bytes") +
               " after its last track";
    disk = std::move(out);
    return "";
}

} // namespace ferrule
