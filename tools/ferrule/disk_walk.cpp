/*
 * Reads a FAT12 image from its boot sector down to the last folder. walkFat12 holds the parameter
 * block to the image's size and works out where the FAT, the root folder and the clusters lie; the
 * Walker's reads rely on those checks. readTable turns a folder's bytes into entries, walk moves
 * them into the disk's list, and follow collects each one's clusters, which for a folder are the
 * next table to read. They share the disk being filled and the record of clusters taken.
 */
#include "tools/ferrule/disk_walk.h"

#include <string_view>

#include "tools/common/grouped.h"
#include "tools/ferrule/dir_entry.h"
#include "tools/ferrule/disk_layout.h"
#include "tools/ferrule/fat12.h"
#include "tools/ferrule/short_names.h"
#include "tools/ferrule/shown.h"

namespace ferrule {
namespace {

using korvo::tools::counted;
using korvo::tools::grouped;

// A stored name whose first byte is 0x05 begins with 0xE5, the byte that
// marks a deleted entry.
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kStandsForE5 = 0x05;

// Why a parameter block gives no disk this reads, or "".
std::string parameterProblem(const BootParameters& p, size_t imageSectors) {
    const std::string block = "the boot sector's parameter block gives ";
    if (p.bytesPerSector != kBytesPerSector)
        return block + grouped(p.bytesPerSector) + " bytes a sector (" + grouped(kBytesPerSector) + " are read)";
    // Clearing the lowest set bit leaves 0 only for a power of 2: 2 & 1 is 0, but 6 & 5 is 4. A 0
    // would pass that test, hence its own.
    if (p.sectorsPerCluster == 0 || (p.sectorsPerCluster & (p.sectorsPerCluster - 1)) != 0)
        return block + grouped(p.sectorsPerCluster) + " sectors a cluster (a power of 2 from 1 to 128)";
    if (p.reservedSectors == 0)
        return block + "no reserved sector, where the boot sector itself is one";
    if (p.fats == 0 || p.sectorsPerFat == 0)
        return block + "no FAT";
    if (p.rootEntries == 0)
        return block + "a root folder of no entries";
    // Every later position is held below this count, so keeping it within the image keeps the
    // reads there too. An image with sectors to spare is accepted.
    if (p.sectors > imageSectors)
        return block + grouped(p.sectors) + " sectors, the image holds " + grouped(imageSectors);
    return "";
}

// The state of one walk. The spans are views of the caller's sectors and disk refers to
// walkFat12's local result, so a Walker must not outlive that call.
struct Walker {
    std::span<const uint8_t> image;
    std::span<const uint8_t> fat;
    size_t firstDataByte = 0;
    unsigned clusterBytes = 0;
    Fat12Disk& disk;
    std::vector<bool> taken;  // by a chain, for each cluster number

    // The entry's path in a message, which stays one line whatever the
    // disk's names hold.
    std::string where(size_t index) const { return shown(diskPathOf(disk, index)); }

    // Follows the chain of entry `index` from its first cluster, taking
    // each of its clusters, into `chain`.
    std::string follow(size_t index, std::vector<unsigned>& chain) {
        const unsigned last = disk.clusters + kFirstCluster - 1;
        for (unsigned c = disk.entries[index].firstCluster;;) {
            // Tested before c indexes taken and the FAT. A link to 1 or past the last cluster is
            // also caught here, on the next turn.
            if (c < kFirstCluster || c > last)
                return where(index) + ": its clusters lead to " + grouped(c) + ", and the disk's are 2 to " +
                       grouped(last);
            // This is what makes the walk end on a damaged disk: a chain 5, 6, 5 stops at the
            // second 5, and an entry that leads to a folder above it stops at that folder's first
            // cluster. Since no cluster is taken twice, all chains together take at most
            // disk.clusters steps.
            if (taken[c])
                return where(index) + ": cluster " + grouped(c) +
                       " of its chain is taken already, by another chain or an earlier place in its own";
            taken[c] = true;
            chain.push_back(c);
            const unsigned next = fatEntry(fat, c);
            // No mark can be mistaken for a cluster: with at most 4,084 of them the last is 4,085
            // (0xFF5), below kBadCluster.
            if (next >= kFirstEndMark)
                return "";
            if (next == kBadCluster)
                return where(index) + ": its chain leads to a cluster marked bad";
            if (next == 0)
                return where(index) + ": its chain leads to a free cluster";
            c = next;
        }
    }

    // Reads a folder's table into `children`, up to its end mark: the
    // table's pieces, in their order (the root's one area, or a folder's
    // clusters).
    void readTable(const std::vector<std::span<const uint8_t>>& pieces, size_t parent,
                   std::vector<DiskEntry>& children) {
        for (std::span<const uint8_t> piece : pieces) {
            for (size_t at = 0; at + kDirEntryBytes <= piece.size(); at += kDirEntryBytes) {
                const std::span<const uint8_t> raw = piece.subspan(at, kDirEntryBytes);
                // Ends the whole table, not just this piece: the folder's later clusters are not
                // looked at.
                if (raw[0] == 0)
                    return;
                if (raw[0] == kDeleted)
                    continue;
                DirEntry e = readDirEntry(raw);
                // Must come before the volume label test, as the label's bit is one of these four
                // and a long name's piece would pass for a label.
                if ((e.attributes & kAttrLongName) == kAttrLongName)
                    continue;
                // Must come after the test for deleted entries, which would drop the name once its
                // first byte is 0xE5.
                if (e.name[0] == kStandsForE5)
                    e.name[0] = char(kDeleted);
                const std::string name = shownName(e.name, e.caseFlags);
                if (e.attributes & kAttrVolumeLabel) {
                    // The label's 11 bytes are one name, without a dot.
                    const std::string_view label(e.name, 11);
                    // The first label in the root that is not blank counts. Trailing spaces go;
                    // for 11 spaces npos + 1 is 0, which leaves "".
                    if (parent == kInRoot && disk.label.empty())
                        disk.label = label.substr(0, label.find_last_not_of(' ') + 1);
                    continue;
                }
                // These point at the folder itself and the one above, whose clusters are taken
                // already, or at 0 for the root, so following them would fail the walk.
                if (name == "." || name == "..")
                    continue;
                DiskEntry d;
                d.name = name;
                d.parent = parent;
                d.folder = e.attributes & kAttrDirectory;
                d.attributes = e.attributes;
                d.size = d.folder ? 0 : e.size;
                d.date = e.date;
                d.time = e.time;
                d.firstCluster = e.cluster;
                children.push_back(std::move(d));
            }
        }
    }

    std::span<const uint8_t> cluster(unsigned c) const {
        return image.subspan(firstDataByte + size_t(c - kFirstCluster) * clusterBytes, clusterBytes);
    }

    // Places the entries depth first, each folder's after it, following
    // every chain as it goes.
    std::string walk(std::vector<DiskEntry> rootChildren) {
        // A folder whose table has been read, and which of its children is placed next. Keeping
        // these on a stack of their own means that deep nesting costs no call depth.
        struct Pending {
            std::vector<DiskEntry> children;
            size_t next = 0;
        };
        std::vector<Pending> stack;
        stack.push_back({std::move(rootChildren)});
        while (!stack.empty()) {
            if (stack.back().next == stack.back().children.size()) {
                stack.pop_back();
                continue;
            }
            const size_t index = disk.entries.size();
            // Placed before its chain is followed, because follow and where look it up by index.
            // The reference taken next holds for the rest of the turn, as nothing below adds to
            // disk.entries.
            disk.entries.push_back(std::move(stack.back().children[stack.back().next++]));
            DiskEntry& e = disk.entries.back();
            if (e.firstCluster == 0) {
                if (e.folder)
                    return where(index) + ": a folder without a cluster";
                if (e.size > 0)
                    return where(index) + ": " + grouped(e.size) + " bytes in no cluster";
                continue;
            }
            std::vector<unsigned> chain;
            if (std::string why = follow(index, chain); !why.empty())
                return why;
            e.clusters = unsigned(chain.size());
            if (!e.folder) {
                // Only a chain too short is refused: 1,025 bytes in one cluster of 1,024 fail,
                // while spare clusters at the end pass.
                if (uint64_t(e.clusters) * clusterBytes < e.size)
                    return where(index) + ": " + grouped(e.size) + " bytes in a chain of " +
                           counted(e.clusters, "cluster", "clusters") + " of " + grouped(clusterBytes) + " bytes";
                continue;
            }
            std::vector<std::span<const uint8_t>> pieces;
            for (unsigned c : chain)
                pieces.push_back(cluster(c));
            Pending inside;
            readTable(pieces, index, inside.children);
            // On top of the stack, so the folder's contents are placed before its next sibling.
            stack.push_back(std::move(inside));
        }
        return "";
    }
};

} // namespace

std::string walkFat12(std::span<const uint8_t> sectors, Fat12Disk& disk) {
    if (sectors.size() < kBytesPerSector)
        return "no boot sector: the image holds " + grouped(sectors.size()) + " bytes";
    Fat12Disk out;
    const BootParameters& p = out.parameters = readBootParameters(sectors.first(kBytesPerSector));
    if (std::string why = parameterProblem(p, sectors.size() / kBytesPerSector); !why.empty())
        return why;
    // Rounded up to whole sectors: 112 entries fill 7, and 113 would take 8.
    const uint64_t rootSectors = (uint64_t(p.rootEntries) * kDirEntryBytes + kBytesPerSector - 1) / kBytesPerSector;
    const uint64_t rootSector = p.reservedSectors + uint64_t(p.fats) * p.sectorsPerFat;
    const uint64_t firstDataSector = rootSector + rootSectors;
    // Compared first, since the unsigned difference would wrap. Sectors too few for a last cluster
    // are left out: (1,620 - 14) / 2 is 803.
    const uint64_t clusters = firstDataSector < p.sectors ? (p.sectors - firstDataSector) / p.sectorsPerCluster : 0;
    if (clusters == 0)
        return "the boot sector's parameter block gives no room for a cluster after its FATs and root folder "
               "(its " + grouped(p.sectors) + " sectors, " + grouped(firstDataSector) + " before the first cluster)";
    if (clusters > kMostFat12Clusters)
        return "not a FAT12 disk: " + grouped(clusters) + " clusters (FAT12 numbers at most " +
               grouped(kMostFat12Clusters) + ")";
    const size_t fatBytes = size_t(p.sectorsPerFat) * kBytesPerSector;
    // Room for entries 0 and 1 as well, with an odd half byte rounded up, so that fatEntry's
    // two-byte reads stay inside the FAT. 803 clusters need (805 * 3 + 1) / 2 = 1,208 bytes, which
    // 3 sectors hold and 2 do not.
    if (fatBytes < ((clusters + kFirstCluster) * 3 + 1) / 2)
        return "a FAT of " + counted(p.sectorsPerFat, "sector", "sectors") + ", too small for the disk's " +
               counted(clusters, "cluster", "clusters");
    out.clusters = unsigned(clusters);

    // With at least one cluster, firstDataSector lies below p.sectors and so within the image,
    // which puts the FAT and the root table there too.
    Walker w{sectors, sectors.subspan(size_t(p.reservedSectors) * kBytesPerSector, fatBytes),
             size_t(firstDataSector) * kBytesPerSector, p.sectorsPerCluster * kBytesPerSector, out,
             std::vector<bool>(clusters + kFirstCluster, false)};
    for (unsigned c = kFirstCluster; c < clusters + kFirstCluster; ++c)
        out.freeClusters += fatEntry(w.fat, c) == 0;
    std::vector<DiskEntry> rootChildren;
    w.readTable({sectors.subspan(size_t(rootSector) * kBytesPerSector, size_t(p.rootEntries) * kDirEntryBytes)},
                kInRoot, rootChildren);
    if (std::string why = w.walk(std::move(rootChildren)); !why.empty())
        return why;
    disk = std::move(out);
    return "";
}

std::string diskPathOf(const Fat12Disk& disk, size_t index) {
    std::vector<const std::string*> names;
    // A parent is placed before its children and has a lower index, so the climb ends at the root.
    // It meets the names last first, hence the reverse loop below.
    for (size_t i = index; i != kInRoot; i = disk.entries[i].parent)
        names.push_back(&disk.entries[i].name);
    std::string path;
    for (auto n = names.rbegin(); n != names.rend(); ++n)
        path += (path.empty() ? "" : "/") + **n;
    return path;
}

} // namespace ferrule
