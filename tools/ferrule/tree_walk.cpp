/*
 * Walks a host folder depth first, listing each folder in full before going into its subfolders.
 * Walker holds a reference to the Walk being built, so skipped entries and the error land in the
 * result as they are met. A false return from list passes up through every level and ends the
 * walk, leaving what was gathered so far.
 */
#include "tools/ferrule/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ferrule {
namespace {

const char* specialKind(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file or a folder";
}

struct Walker {
    std::string hostTop;
    Walk& walk;

    std::string hostPath(const std::string& path) const { return path.empty() ? hostTop : hostTop + "/" + path; }

    // Reads errno, so nothing that may change it can come between the failed call and this one.
    bool fail(const std::string& what, const std::string& path) {
        walk.error = what + " " + hostPath(path) + ": " + std::strerror(errno);
        return false;
    }

    // Fills `folder`'s children and theirs. The folder is closed before
    // its subfolders are read, so the depth of the tree costs no
    // descriptors.
    bool list(HostEntry& folder) {
        DIR* d = opendir(hostPath(folder.path).c_str());
        if (!d)
            return fail("cannot read the folder", folder.path);
        std::vector<std::string> names;
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
            errno = 0;
        }
        // closedir may change errno, so the value is saved first and put back for the message.
        const int readError = errno;
        closedir(d);
        if (readError) {
            errno = readError;
            return fail("cannot read the folder", folder.path);
        }
        std::sort(names.begin(), names.end());
        for (std::string& name : names) {
            HostEntry child;
            child.path = folder.path.empty() ? name : folder.path + "/" + name;
            child.name = std::move(name);
            struct stat st;
            // lstat examines a link itself; with stat the link test below would never hold.
            if (lstat(hostPath(child.path).c_str(), &st) != 0)
                return fail("cannot examine", child.path);
            if (S_ISLNK(st.st_mode)) {
                walk.skipped.push_back({child.path, "a symbolic link, not followed"});
                continue;
            }
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
                walk.skipped.push_back({child.path, specialKind(st.st_mode)});
                continue;
            }
            child.folder = S_ISDIR(st.st_mode);
            child.readOnly = !(st.st_mode & S_IWUSR);
            child.size = child.folder ? 0 : uint64_t(st.st_size);
            child.modified = st.st_mtime;
            folder.children.push_back(std::move(child));
        }
        // `children` no longer grows here, so the references passed down stay valid.
        for (HostEntry& child : folder.children)
            if (child.folder && !list(child))
                return false;
        return true;
    }
};

} // namespace

Walk walkTree(const std::string& folder) {
    Walk walk;
    walk.top.folder = true;
    Walker walker{folder, walk};
    struct stat st;
    // stat, not lstat: a top folder given as a symbolic link is followed, unlike links found below
    // it.
    if (stat(folder.c_str(), &st) != 0) {
        walker.fail("cannot examine", "");
        return walk;
    }
    walk.top.modified = st.st_mtime;
    walker.list(walk.top);
    return walk;
}

} // namespace ferrule
