// Fuzzes what ferrule --list reads: an image file of either format (the ST
// file's plain sectors, or MSA) and the FAT12 disk in it, its boot sector,
// FAT and folders walked whatever they hold.
//
// Input: a byte that picks the file's name (low 2 bits: "disk.msa",
// "disk.st", or "disk.img" twice, for which the contents tell the format),
// then the file. Whatever the bytes, reading ends with one line saying why,
// or with a disk whose every entry lies in a folder listed before it, whose
// chains are each the clusters of one entry alone and cover each file's
// bytes, and whose listing has a line for each entry and two more. A disk
// of at most 256 sectors is written again as MSA (one sector a track) and
// must list the same.
//
// The seeds: Ferrule's image of a small tree (MSA), a small disk mtools
// made (mformat -C -i seed -t 1 -h 1 -s 32 -c 1 -r 1 -v SEEDS, then mmd,
// mcopy of long names, mdel: deleted and long-name entries and a label),
// and that one with a chain that loops; and an input the fuzzer found
// whose message quoted a name with a newline.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/ferrule/disk_image.h"
#include "tools/ferrule/disk_walk.h"
#include "tools/ferrule/image_listing.h"
#include "tools/ferrule/msa_encode.h"

using namespace ferrule;

namespace {

constexpr const char* kNames[] = {"disk.msa", "disk.st", "disk.img", "disk.img"};

bool oneLine(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

// The listing without its head line, which names the file and its format.
std::string entriesOf(const std::string& listing) { return listing.substr(listing.find('\n') + 1); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string name = kNames[data[0] & 3];
    const std::span<const uint8_t> file(data + 1, size - 1);
    DiskImage image;
    const ImageFormat format = formatOf(name, file);
    if (const std::string why = readDiskImage(file, format, image); !why.empty()) {
        REQUIRE(oneLine(why));
        REQUIRE(image.sectors.empty());
        return 0;
    }
    REQUIRE(image.format == format);
    REQUIRE(!image.sectors.empty() && image.sectors.size() % 512 == 0, image.sectors.size());
    Fat12Disk disk;
    if (const std::string why = walkFat12(image.sectors, disk); !why.empty()) {
        REQUIRE(oneLine(why));
        REQUIRE(disk.entries.empty() && disk.clusters == 0);
        return 0;
    }
    REQUIRE(disk.clusters >= 1 && disk.clusters <= kMostFat12Clusters, disk.clusters);
    const uint64_t clusterBytes = uint64_t(disk.parameters.sectorsPerCluster) * 512;
    REQUIRE(uint64_t(disk.parameters.sectors) * 512 <= image.sectors.size(), disk.parameters.sectors);
    uint64_t chained = 0;
    for (size_t i = 0; i < disk.entries.size(); ++i) {
        const DiskEntry& e = disk.entries[i];
        if (e.parent != kInRoot) {
            REQUIRE(e.parent < i, e.parent, i);
            REQUIRE(disk.entries[e.parent].folder, e.parent);
        }
        REQUIRE((e.firstCluster == 0) == (e.clusters == 0), e.firstCluster, e.clusters);
        REQUIRE(!e.folder || e.clusters > 0, i);
        REQUIRE(e.folder ? e.size == 0 : e.size <= e.clusters * clusterBytes, e.size, e.clusters);
        chained += e.clusters;
    }
    // Chains never share a cluster, and never hold a free one.
    REQUIRE(chained + disk.freeClusters <= disk.clusters, chained, disk.freeClusters);

    const std::string listing = listingText(name, image, disk);
    size_t lines = 0;
    for (const char c : listing) {
        lines += c == '\n';
        REQUIRE(c == '\n' || uint8_t(c) >= 0x20, int(c));
    }
    REQUIRE(lines == disk.entries.size() + 2, lines, disk.entries.size());
    REQUIRE(listing.back() == '\n');

    // The same sectors as an MSA file of one sector a track read the same.
    const size_t sectors = image.sectors.size() / 512;
    if (sectors <= 256) {
        const std::vector<uint8_t> msa = encodeMsa(image.sectors, 1, 1);
        DiskImage again;
        REQUIRE(readDiskImage(msa, ImageFormat::Msa, again).empty());
        REQUIRE(again.sectors == image.sectors);
        Fat12Disk reread;
        REQUIRE(walkFat12(again.sectors, reread).empty());
        REQUIRE(entriesOf(listingText(name, again, reread)) == entriesOf(listing));
    }
    return 0;
}
