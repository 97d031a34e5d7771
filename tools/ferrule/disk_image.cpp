/*
 * Decides which format an image file is in and turns the file into plain sectors, through readMsa
 * for MSA and by a straight copy for ST. The reader goes by the format it is handed and does not
 * call formatOf itself.
 */
#include "tools/ferrule/disk_image.h"

#include "tools/common/grouped.h"
#include "tools/ferrule/disk_layout.h"
#include "tools/ferrule/msa_encode.h"
#include "tools/ferrule/msa_read.h"

namespace ferrule {
namespace {

bool endsWith(const std::string& name, std::string_view ending) {
    if (name.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i) {
        const char c = name[name.size() - ending.size() + i];
        // Only the name's letters are folded, so the ending must be given in lower case.
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != ending[i])
            return false;
    }
    return true;
}

} // namespace

ImageFormat formatOf(const std::string& name, std::span<const uint8_t> file) {
    if (endsWith(name, ".msa"))
        return ImageFormat::Msa;
    if (endsWith(name, ".st"))
        return ImageFormat::St;
    // A file of 0 or 1 bytes has no first word and counts as ST, which readDiskImage then refuses.
    return file.size() >= 2 && (unsigned(file[0]) << 8 | file[1]) == kMsaMagic ? ImageFormat::Msa : ImageFormat::St;
}

std::string readDiskImage(std::span<const uint8_t> file, ImageFormat format, DiskImage& image) {
    using korvo::tools::grouped;
    if (file.size() > kMostImageFileBytes)
        return "longer than any floppy image (more than " + grouped(kMostImageFileBytes) + " bytes)";
    DiskImage out;
    out.format = format;
    if (format == ImageFormat::Msa) {
        MsaDisk msa;
        if (std::string why = readMsa(file, msa); !why.empty())
            return why;
        if (msa.firstTrack != 0)
            return "the MSA image begins at track " + std::to_string(msa.firstTrack) +
                   ", without the boot sector of track 0";
        out.sectorsPerTrack = msa.sectorsPerTrack;
        out.sides = msa.sides;
        // Tracks count from 0: a last track of 80 makes 81.
        out.tracks = msa.lastTrack + 1;
        out.sectors = std::move(msa.sectors);
    } else {
        if (file.empty())
            return "an empty file, no ST image";
        if (file.size() % kBytesPerSector != 0)
            return "not an ST image: its " + grouped(file.size()) + " bytes are no whole number of " +
                   grouped(kBytesPerSector) + "-byte sectors";
        out.sectors.assign(file.begin(), file.end());
    }
    // Reached only on success, so a refused file leaves the caller's image as it was.
    image = std::move(out);
    return "";
}

} // namespace ferrule
