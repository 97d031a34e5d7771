// The folders of a FAT12 floppy read back from its sectors, for
// ferrule --list: Ferrule's own disks, the ST's and those DOS tools make.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/ferrule/boot_sector.h"

namespace ferrule {

// A file or folder on the disk.
struct DiskEntry {
    std::string name;      // as DOS tools show it ("README.TXT", "sub": the case flags honoured)
    size_t parent = 0;     // the index of its folder in Fat12Disk::entries, or kInRoot
    bool folder = false;
    uint8_t attributes = 0;
    uint32_t size = 0;     // bytes of a file; 0 for a folder
    uint16_t date = 0;     // DOS date and time as stored (local time, 2-second steps)
    uint16_t time = 0;
    unsigned firstCluster = 0;  // 0 for an empty file
    unsigned clusters = 0;      // in its chain
};

constexpr size_t kInRoot = SIZE_MAX;

// FAT12 numbers fewer than 4,085 clusters; more make a FAT16 disk.
constexpr unsigned kMostFat12Clusters = 4084;

struct Fat12Disk {
    BootParameters parameters;
    unsigned clusters = 0;      // data clusters, numbered from 2
    unsigned freeClusters = 0;  // those whose entry in the first FAT is 0
    std::string label;          // the volume label, "" for none
    // Every file and folder, each folder followed by what it holds (depth
    // first), each folder's entries in the order of its table. Deleted
    // entries, "." and "..", the volume label and the pieces of long names
    // are not among them.
    std::vector<DiskEntry> entries;
};

// Reads the folders of the FAT12 disk in `sectors` (the image from its
// boot sector on). Returns "" and fills `disk`, or says in one line why it
// cannot be read: a parameter block that gives no FAT12 disk of 512-byte
// sectors, or more sectors than the image holds; a folder without a
// cluster, or a file with bytes and none; a chain that leaves the disk,
// meets a free or bad cluster, or takes a cluster another chain (or
// itself) has already taken; a file longer than its chain holds. `disk` is
// then as it was. The work is bounded by the number of clusters, whatever
// the disk holds.
std::string walkFat12(std::span<const uint8_t> sectors, Fat12Disk& disk);

// An entry's path from the root: its folders' names and its own with '/'
// between them ("SUB/DEEPER/FILE.TXT").
std::string diskPathOf(const Fat12Disk& disk, size_t index);

} // namespace ferrule
