// The disk Ferrule builds: a double-sided 3.5" floppy of 81 tracks and 10
// sectors a track, formatted FAT12 the way the ST's operating system and
// DOS both read it, and where each of its areas lies.
//
//   sector 0        boot sector (the parameter block at 0x0B)
//   sectors 1-3     first FAT
//   sectors 4-6     second FAT
//   sectors 7-13    root folder, 112 entries of 32 bytes
//   sectors 14-1619 803 clusters of 2 sectors, numbered 2 to 804
#pragma once
#include <cstddef>
#include <cstdint>

namespace ferrule {

constexpr unsigned kSides = 2;
constexpr unsigned kTracks = 81;
constexpr unsigned kSectorsPerTrack = 10;
constexpr unsigned kBytesPerSector = 512;
constexpr unsigned kSectors = kSides * kTracks * kSectorsPerTrack;  // 1620
constexpr size_t kImageBytes = size_t(kSectors) * kBytesPerSector;  // 829,440
constexpr size_t kTrackBytes = size_t(kSectorsPerTrack) * kBytesPerSector;

// Two sectors a cluster, as the ST's own formatter gives every floppy.
constexpr unsigned kSectorsPerCluster = 2;
constexpr unsigned kClusterBytes = kSectorsPerCluster * kBytesPerSector;
constexpr unsigned kReservedSectors = 1;  // the boot sector
constexpr unsigned kFats = 2;
// 112 root entries (7 sectors): the size both the ST and DOS give a
// double-density double-sided disk.
constexpr unsigned kRootEntries = 112;
constexpr unsigned kDirEntryBytes = 32;
constexpr unsigned kRootSectors = kRootEntries * kDirEntryBytes / kBytesPerSector;
// 0xF9: double-sided, 80 tracks or so, 9 sectors or more a track.
constexpr uint8_t kMediaByte = 0xF9;

// The FAT is as small as the cluster count allows: 3 sectors hold 12-bit
// entries for 1,024 clusters and this disk has 803.
constexpr unsigned kSectorsPerFat = 3;

constexpr unsigned kFirstFatSector = kReservedSectors;
constexpr unsigned kRootSector = kFirstFatSector + kFats * kSectorsPerFat;  // 7
constexpr unsigned kFirstDataSector = kRootSector + kRootSectors;          // 14
constexpr unsigned kClusters = (kSectors - kFirstDataSector) / kSectorsPerCluster;
constexpr unsigned kFirstCluster = 2;  // clusters 0 and 1 do not exist: their FAT entries hold the media byte
constexpr uint64_t kDataBytes = uint64_t(kClusters) * kClusterBytes;

static_assert(kClusters == 803);
static_assert(kClusters < 4085, "fewer than 4,085 clusters make the file system FAT12");
static_assert((kFirstCluster + kClusters) * 3 / 2 <= kSectorsPerFat * kBytesPerSector,
              "the FAT holds an entry for every cluster");
static_assert((kFirstCluster + kClusters) * 3 / 2 > (kSectorsPerFat - 1) * kBytesPerSector,
              "and is no larger than it needs to be");

// The byte offset of a cluster's first sector in the image.
constexpr size_t clusterOffset(unsigned cluster) {
    return (size_t(kFirstDataSector) + size_t(cluster - kFirstCluster) * kSectorsPerCluster) * kBytesPerSector;
}

// Clusters that hold `bytes`.
constexpr uint64_t clustersFor(uint64_t bytes) { return (bytes + kClusterBytes - 1) / kClusterBytes; }

} // namespace ferrule
