// What ferrule --list prints for a disk read back from an image file.
#pragma once
#include <string>

#include "tools/ferrule/disk_image.h"
#include "tools/ferrule/disk_walk.h"

namespace ferrule {

// The listing, a line each, every line ending in a newline:
//   ferrule: NAME: MSA image, 2 sides, 81 tracks of 10 sectors; FAT12, 803 clusters of 1,024 bytes, serial 2ABD61
//     2001-02-03 04:04:06        3  README.TXT
//     2001-02-03 04:05:06    <DIR>  sub
//     2001-02-03 04:06:06    12345  sub/deeper/bottom.dat
//   ferrule: 2 files in 3 folders, 12,348 bytes; 16,384 of 822,272 bytes used (805,888 free)
// An ST image is "ST image of 1,620 sectors"; a label, where the disk has
// one, follows the serial (label "GAMES"). Each entry gives its stored DOS
// date and time, its size or <DIR>, and its path as diskPathOf gives it;
// the folders counted include the root. Names are shown as shown() shows
// them.
std::string listingText(const std::string& imageName, const DiskImage& image, const Fat12Disk& disk);

} // namespace ferrule
