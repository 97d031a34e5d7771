/*
 * Turns a disk that has already been read and walked into one block of text. listingText writes a
 * heading from the image and its boot parameters, then a line for each entry while it adds up
 * files, folders and bytes, and ends with those totals and the space used.
 */
#include "tools/ferrule/image_listing.h"

#include <cstdio>

#include "tools/common/grouped.h"
#include "tools/ferrule/shown.h"

namespace ferrule {
namespace {

// The sizes of a 2.88 MB disk's files line up.
constexpr size_t kSizeWidth = 7;

} // namespace

std::string listingText(const std::string& imageName, const DiskImage& image, const Fat12Disk& disk) {
    using korvo::tools::counted;
    using korvo::tools::grouped;
    const BootParameters& p = disk.parameters;
    const uint64_t clusterBytes = uint64_t(p.sectorsPerCluster) * p.bytesPerSector;
    std::string text = "ferrule: " + shown(imageName) + ": ";
    if (image.format == ImageFormat::Msa)
        text += "MSA image, " + counted(image.sides, "side", "sides") + ", " +
                counted(image.tracks, "track", "tracks") + " of " +
                counted(image.sectorsPerTrack, "sector", "sectors");
    else
        text += "ST image of " + counted(image.sectors.size() / p.bytesPerSector, "sector", "sectors");
    char serial[8];
    std::snprintf(serial, sizeof serial, "%06X", unsigned(p.serial));
    text += "; FAT12, " + counted(disk.clusters, "cluster", "clusters") + " of " + grouped(clusterBytes) +
            " bytes, serial " + serial;
    if (!disk.label.empty())
        text += ", label \"" + shown(disk.label) + "\"";
    text += "\n";

    // Starts at 1 for the root, so a disk without entries still counts 1 folder.
    unsigned files = 0, folders = 1;
    uint64_t bytes = 0;
    for (size_t i = 0; i < disk.entries.size(); ++i) {
        const DiskEntry& e = disk.entries[i];
        char line[64];
        // The date packs years since 1980 above 4 bits of month and 5 of day; the time packs
        // hours, 6 bits of minutes and 5 of two-second steps. Date 0x2A43 gives 21, 2, 3, so
        // 2001-02-03, and time 0x2083 gives 04:04:06.
        std::snprintf(line, sizeof line, "  %04u-%02u-%02u %02u:%02u:%02u  ", 1980u + (e.date >> 9),
                      (e.date >> 5) & 15u, e.date & 31u, unsigned(e.time >> 11), (e.time >> 5) & 63u,
                      (e.time & 31u) * 2);
        text += line;
        const std::string size = e.folder ? "<DIR>" : std::to_string(e.size);
        // The test keeps the unsigned subtraction from wrapping when a size has more than 7
        // digits; "<DIR>" gets 2 spaces.
        text += std::string(size.size() < kSizeWidth ? kSizeWidth - size.size() : 0, ' ') + size + "  " + shown(diskPathOf(disk, i)) +
                "\n";
        e.folder ? ++folders : ++files;
        bytes += e.size;
    }
    // Counted in whole clusters, so it can exceed the files' bytes: 16 clusters of 1,024 bytes in
    // use give 16,384.
    const uint64_t used = uint64_t(disk.clusters - disk.freeClusters) * clusterBytes;
    text += "ferrule: " + counted(files, "file", "files") + " in " + counted(folders, "folder", "folders") + ", " +
            counted(bytes, "byte", "bytes") + "; " + grouped(used) + " of " +
            grouped(uint64_t(disk.clusters) * clusterBytes) + " bytes used (" +
            grouped(uint64_t(disk.freeClusters) * clusterBytes) + " free)\n";
    return text;
}

} // namespace ferrule
