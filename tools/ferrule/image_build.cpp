/*
 * Builds the whole disk in memory from a tree of host files and folders. plan names the entries
 * and counts their clusters, allocate numbers those clusters, and fill writes the tables, chains
 * and file contents; each needs what the one before left in the Placed tree. The total is checked
 * between plan and allocate, before any position in the image is worked out. The second FAT and
 * the serial come last, as they depend on what fill wrote. A failure leaves its reason in
 * built.error and no image.
 */
#include "tools/ferrule/image_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "tools/common/grouped.h"
#include "tools/ferrule/boot_sector.h"
#include "tools/ferrule/dir_entry.h"
#include "tools/ferrule/disk_layout.h"
#include "tools/ferrule/fat12.h"
#include "tools/ferrule/short_names.h"

namespace ferrule {

using korvo::tools::grouped;

namespace {

// An entry placed on the disk.
struct Placed {
    // Not owned: points into the tree given to buildImage, which must stay unchanged while the
    // image is built.
    const HostEntry* host = nullptr;
    ShortName shortName{};
    std::string diskPath;
    // 0 for an empty file, and for the root, which lies outside the clusters.
    unsigned firstCluster = 0;
    unsigned clusters = 0;
    std::vector<Placed> children;
};

struct Builder {
    const std::string& hostTop;
    Built& built;
    // The uncapped total of all entries below the top, which buildImage holds against kClusters.
    uint64_t clustersNeeded = 0;

    // An entry's path is relative to the top folder, whose own is empty.
    std::string hostPath(const HostEntry& e) const { return e.path.empty() ? hostTop : hostTop + "/" + e.path; }

    // Names the folder's children and counts the clusters of everything
    // below it. Returns false (with built.error) when a folder has more
    // entries than it may.
    bool plan(Placed& folder, bool isRoot) {
        const std::vector<HostEntry>& children = folder.host->children;
        const size_t most = isRoot ? kRootEntries : kMaxFolderEntries;
        if (children.size() > most) {
            built.error = (isRoot ? "the top folder " + hostTop : "the folder " + hostPath(*folder.host)) + " has " +
                          grouped(children.size()) + " entries, " +
                          (isRoot ? "the disk's root folder holds " : "a folder holds ") + grouped(most) + " (" +
                          grouped(children.size() - most) + " too many)";
            return false;
        }
        std::vector<std::string> names;
        names.reserve(children.size());
        for (const HostEntry& c : children)
            names.push_back(c.name);
        std::vector<ShortName> shortNames = shortenNames(names);
        // Sized once, before the recursion, so that the reference p stays valid while the
        // subfolder below it is planned.
        folder.children.resize(children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            Placed& p = folder.children[i];
            p.host = &children[i];
            p.shortName = std::move(shortNames[i]);
            p.diskPath = isRoot ? p.shortName.shown : folder.diskPath + "/" + p.shortName.shown;
            if (p.shortName.renamed)
                built.renamed.push_back({p.host->path, p.diskPath});
            // A folder's table holds "." and ".." besides its entries.
            const uint64_t clusters = p.host->folder
                                          ? clustersFor((p.host->children.size() + 2) * uint64_t(kDirEntryBytes))
                                          : clustersFor(p.host->size);
            // Capped so that the count of a huge file cannot wrap when narrowed. The cap is one
            // more than the disk has, and the full count goes into clustersNeeded, so such a tree
            // is refused before the capped value is used.
            p.clusters = unsigned(std::min<uint64_t>(clusters, kClusters + 1));
            clustersNeeded += clusters;
            if (p.host->folder) {
                ++built.folders;
                if (!plan(p, false))
                    return false;
            } else {
                ++built.files;
            }
        }
        return true;
    }

    // Gives each child its clusters, one run after the other, and then the
    // children of each subfolder theirs.
    void allocate(Placed& folder, unsigned& next) {
        // With a file of 2 clusters, a folder of 1 and an empty file in the root, the file gets 2
        // and 3, the folder 4 and the empty file 0; the folder's own children start at 5.
        // buildImage has checked the total, so next ends at most one past the last cluster.
        for (Placed& p : folder.children) {
            p.firstCluster = p.clusters ? next : 0;
            next += p.clusters;
        }
        for (Placed& p : folder.children)
            if (p.host->folder)
                allocate(p, next);
    }

    // Called once for each entry, because stamp adds to built.clampedTimes and a second call would
    // list the path twice.
    DirEntry entryOf(const Placed& p) {
        DirEntry e{};
        std::memcpy(e.name, p.shortName.name, 11);
        e.caseFlags = p.shortName.caseFlags;
        e.attributes = uint8_t((p.host->folder ? kAttrDirectory : kAttrArchive) | (p.host->readOnly ? kAttrReadOnly : 0));
        stamp(e, *p.host);
        e.cluster = uint16_t(p.firstCluster);
        // Fits 32 bits, since by now the whole tree is known to fit the disk's 822,272 bytes.
        e.size = p.host->folder ? 0 : uint32_t(p.host->size);
        return e;
    }

    void stamp(DirEntry& e, const HostEntry& host) {
        const DosStamp s = dosStamp(host.modified);
        e.time = s.time;
        e.date = s.date;
        if (s.clamped)
            built.clampedTimes.push_back(host.path);
    }

    static DirEntry dotEntry(const char* name, unsigned cluster) {
        DirEntry e{};
        std::memset(e.name, ' ', 11);
        std::memcpy(e.name, name, std::strlen(name));
        e.attributes = kAttrDirectory;
        e.cluster = uint16_t(cluster);
        return e;
    }

    // Writes the folder's table, its children's FAT chains and files, and
    // then its subfolders.
    bool fill(const Placed& folder, std::span<uint8_t> table, unsigned parentCluster, const HostEntry& parent,
              std::span<uint8_t> fat) {
        // The image starts as zeros, so a table with room left has its end mark, a first byte of
        // 0, right after the last entry written here.
        size_t at = 0;
        const auto put = [&](const DirEntry& e) {
            writeDirEntry(table.subspan(at, kDirEntryBytes), e);
            at += kDirEntryBytes;
        };
        // Only the root has no cluster here: a subfolder has at least one, as plan counts its two
        // dot entries.
        if (folder.firstCluster) {
            DirEntry self = dotEntry(".", folder.firstCluster);
            // In a folder directly below the root this is 0, the root's firstCluster, which is how
            // FAT names the root in a ".." entry.
            DirEntry up = dotEntry("..", parentCluster);
            // Calls dosStamp directly rather than stamp, so a clamped folder time is not listed
            // again for each dot entry that repeats it.
            const DosStamp own = dosStamp(folder.host->modified), above = dosStamp(parent.modified);
            self.time = own.time, self.date = own.date;
            up.time = above.time, up.date = above.date;
            put(self);
            put(up);
        }
        for (const Placed& p : folder.children) {
            put(entryOf(p));
            // Writes to the first FAT only; buildImage copies it to the second once all chains are
            // in.
            chainClusters(fat, p.firstCluster, p.clusters);
            if (!p.host->folder && !readFile(p))
                return false;
        }
        for (const Placed& p : folder.children) {
            if (!p.host->folder)
                continue;
            const std::span<uint8_t> own(built.image.data() + clusterOffset(p.firstCluster),
                                         size_t(p.clusters) * kClusterBytes);
            if (!fill(p, own, folder.firstCluster, *folder.host, fat))
                return false;
        }
        return true;
    }

    // Copies exactly the size that plan counted into the file's clusters. A file that has since
    // become shorter or longer fails the build, as its entry and chain would no longer match its
    // contents.
    bool readFile(const Placed& p) {
        const std::string path = hostPath(*p.host);
        const auto fail = [&](const std::string& what) {
            built.error = "cannot read " + path + ": " + what;
            return false;
        };
        // Not through a link, and never waiting on a FIFO put in the file's
        // place since the walk.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return fail(std::strerror(errno));
        struct stat st;
        // Asked of the open descriptor, not the path, so the file tested is the one read below
        // even if the path is replaced meanwhile.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return fail("it is no longer a regular file");
        }
        // Null for an empty file, for which the loop below does not run.
        uint8_t* to = p.firstCluster ? built.image.data() + clusterOffset(p.firstCluster) : nullptr;
        uint64_t left = p.host->size;
        while (left > 0) {
            // May return fewer bytes than asked, so the loop goes on from where it stopped. Asking
            // for no more than left keeps the file out of the next one's clusters.
            const ssize_t n = read(fd, to, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const std::string why = n < 0 ? std::strerror(errno) : "it shrank while it was read";
                close(fd);
                return fail(why);
            }
            to += n;
            left -= uint64_t(n);
        }
        uint8_t extra;
        ssize_t n;
        // One byte beyond the expected size: reading 0 bytes means the file ends where it should.
        while ((n = read(fd, &extra, 1)) < 0 && errno == EINTR) {
        }
        close(fd);
        if (n != 0)
            return fail(n > 0 ? "it grew while it was read" : std::strerror(errno));
        return true;
    }
};

} // namespace

Built buildImage(const std::string& hostTop, const HostEntry& top) {
    Built built;
    Builder b{hostTop, built};
    Placed root;
    root.host = &top;
    if (!b.plan(root, true))
        return built;
    // Must come before allocate and fill, which would otherwise number clusters beyond the image
    // and write there. A tree of 803 clusters just fits; 805 are reported as 2,048 bytes too many.
    if (b.clustersNeeded > kClusters) {
        built.error = hostTop + " does not fit on the disk: its files and folders take " +
                      grouped(b.clustersNeeded * kClusterBytes) + " bytes in clusters of " +
                      grouped(kClusterBytes) + ", the disk holds " + grouped(kDataBytes) + " (" +
                      grouped((b.clustersNeeded - kClusters) * kClusterBytes) + " bytes too many)";
        return built;
    }
    // The top folder has no entry of its own: its time is stored only in
    // the ".." entries of its subfolders.
    const bool topStored = std::any_of(top.children.begin(), top.children.end(),
                                       [](const HostEntry& c) { return c.folder; });
    if (topStored && dosStamp(top.modified).clamped)
        built.clampedTimes.push_back(hostTop);
    unsigned next = kFirstCluster;
    b.allocate(root, next);
    // allocate leaves next one past the last cluster given out, so the difference is the count.
    built.clustersUsed = next - kFirstCluster;

    // The zeros also serve as free FAT entries and as the unused end of each file's last cluster.
    built.image.assign(kImageBytes, 0);
    const std::span<uint8_t> image(built.image);
    const std::span<uint8_t> fat = image.subspan(size_t(kFirstFatSector) * kBytesPerSector,
                                                 size_t(kSectorsPerFat) * kBytesPerSector);
    writeFatHead(fat, kMediaByte);
    const std::span<uint8_t> rootTable = image.subspan(size_t(kRootSector) * kBytesPerSector,
                                                       size_t(kRootEntries) * kDirEntryBytes);
    // The root has no dot entries, so the parent's cluster and entry passed here go unused.
    if (!b.fill(root, rootTable, 0, top, fat)) {
        built.image.clear();
        return built;
    }
    const std::span<uint8_t> secondFat = image.subspan(size_t(kFirstFatSector + kSectorsPerFat) * kBytesPerSector,
                                                       fat.size());
    std::copy(fat.begin(), fat.end(), secondFat.begin());
    // Written first with a serial of 0, because serialFor hashes the image with those bytes zero.
    // The second call puts the serial in and settles the sector's last word anew, as the serial
    // changes the word sum.
    writeBootSector(image, 0);
    built.serial = serialFor(image);
    writeBootSector(image, built.serial);
    return built;
}

} // namespace ferrule
