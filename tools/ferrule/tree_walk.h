// The host folder tree Ferrule copies: what the walk found, before
// anything is read.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace ferrule {

struct HostEntry {
    std::string name;      // the host name
    std::string path;      // from the tree's top, '/' separated ("sub/file.txt")
    bool folder = false;
    bool readOnly = false; // no owner write permission
    uint64_t size = 0;     // bytes of a file
    time_t modified = 0;
    std::vector<HostEntry> children;  // of a folder, in byte order of their names
};

// What the walk passed over: symbolic links (not followed) and special
// files (FIFOs, sockets, devices).
struct Skipped {
    std::string path;
    std::string why;
};

struct Walk {
    HostEntry top;  // the folder given; its name and path are ""
    std::vector<Skipped> skipped;
    std::string error;  // "" or why the tree cannot be read
};

// Reads the tree below `folder`: names, kinds, sizes, times, without
// reading any file. A folder that cannot be listed or an entry that cannot
// be examined stops the walk with `error`.
Walk walkTree(const std::string& folder);

} // namespace ferrule
