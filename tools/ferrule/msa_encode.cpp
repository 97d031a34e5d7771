/*
 * Packs a raw floppy image into an MSA file held in memory. encodeMsa writes the header, then
 * hands the image's tracks in order to appendMsaTrack, which appends each one to the same buffer,
 * run-length coded where that saves space.
 */
#include "tools/ferrule/msa_encode.h"

namespace ferrule {
namespace {

// A run of 4 codes to 4 bytes as well: runs are coded from 5 on, shorter
// ones stay plain unless they are of the mark itself.
constexpr size_t kShortestCodedRun = 5;

void putBig16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

} // namespace

void appendMsaTrack(std::span<const uint8_t> track, std::vector<uint8_t>& out) {
    // The length is not known until the track is coded, so two zero bytes hold its place and are
    // overwritten at the end.
    const size_t lengthAt = out.size();
    putBig16(out, 0);
    const size_t start = out.size();
    // Stops early once the coded form is as long as the track, since it is then thrown away.
    for (size_t i = 0; i < track.size() && out.size() - start < track.size();) {
        const uint8_t b = track[i];
        size_t run = 1;
        // The count must fit the run's 16-bit word; what is left over starts another run.
        while (i + run < track.size() && track[i + run] == b && run < 0xFFFF)
            ++run;
        // Five zero bytes become E5 00 00 05, while four are copied plain. A lone E5 must become
        // E5 E5 00 01, or a reader would take it for the start of a run.
        if (b == kMsaRunMark || run >= kShortestCodedRun) {
            out.push_back(kMsaRunMark);
            out.push_back(b);
            putBig16(out, unsigned(run));
        } else {
            out.insert(out.end(), run, b);
        }
        i += run;
    }
    if (out.size() - start >= track.size()) {
        out.resize(start);
        out.insert(out.end(), track.begin(), track.end());
    }
    const size_t length = out.size() - start;
    out[lengthAt] = uint8_t(length >> 8);
    out[lengthAt + 1] = uint8_t(length);
}

std::vector<uint8_t> encodeMsa(std::span<const uint8_t> image, unsigned sectorsPerTrack, unsigned sides) {
    const size_t trackBytes = size_t(sectorsPerTrack) * kMsaSectorBytes;
    const size_t tracks = image.size() / (trackBytes * sides);
    std::vector<uint8_t> out;
    // An upper bound: the header, the image and a length word per track, as no track is stored
    // longer than it was.
    out.reserve(10 + image.size() + 2 * tracks * sides);
    putBig16(out, kMsaMagic);
    putBig16(out, sectorsPerTrack);
    putBig16(out, sides - 1);
    putBig16(out, 0);
    putBig16(out, unsigned(tracks - 1));
    for (size_t t = 0; t < tracks * sides; ++t)
        appendMsaTrack(image.subspan(t * trackBytes, trackBytes), out);
    return out;
}

} // namespace ferrule
