// Lays a walked tree out on the disk and fills the image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ferrule/tree_walk.h"

namespace ferrule {

// An entry whose 8.3 name differs from its host name.
struct Renamed {
    std::string hostPath;  // "sub/Long name.txt"
    std::string diskPath;  // "SUB/LONGNA~1.TXT", as DOS tools show it
};

struct Built {
    std::vector<uint8_t> image;  // the raw sectors, in order; empty when `error` is set
    std::vector<Renamed> renamed;
    // Host paths of entries modified outside FAT's 1980 to 2107, stored at
    // the nearer end: the top folder's as it was given (where its time is
    // stored, in its subfolders' ".." entries), the others' from the top.
    std::vector<std::string> clampedTimes;
    unsigned files = 0, folders = 0;
    unsigned clustersUsed = 0;
    uint32_t serial = 0;
    std::string error;  // "" or why the image cannot be built
};

// Builds the image of the tree walked from `hostTop`, reading its files.
// Fails, with a message, when the root or a folder has more entries than it
// can hold, when the tree does not fit (saying by how much), or when a file
// cannot be read or changes size while it is.
Built buildImage(const std::string& hostTop, const HostEntry& top);

} // namespace ferrule
