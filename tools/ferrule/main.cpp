// ferrule DIR: copies a folder tree into a new double-sided FAT12 floppy
// image and writes it beside the folder as DIR.msa (or DIR.st);
// ferrule --list IMAGE prints the tree of such an image.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/grouped.h"
#include "tools/common/printable.h"
#include "tools/common/standard_output.h"
#include "tools/ferrule/disk_image.h"
#include "tools/ferrule/disk_layout.h"
#include "tools/ferrule/disk_walk.h"
#include "tools/ferrule/image_build.h"
#include "tools/ferrule/image_file.h"
#include "tools/ferrule/image_listing.h"
#include "tools/ferrule/msa_encode.h"
#include "tools/ferrule/shown.h"
#include "tools/ferrule/tree_walk.h"

namespace {

using ferrule::shown;

constexpr int kFailure = 255;  // -1 as the shell sees it
constexpr int kUnwritten = 1;  // the image was written, what ferrule printed was not

const char kUsage[] =
    "Usage: ferrule [--format msa|st] DIR\n"
    "       ferrule [--format msa|st] --list IMAGE\n"
    "Copies the folder DIR with everything in it into a new double-sided floppy\n"
    "image for the Atari ST and writes it beside the folder as the MSA file\n"
    "DIR.msa, or with --format st as DIR.st, the disk's sectors as they are\n"
    "(which mtools reads: mdir -i DIR.st ::), replacing the file of that name\n"
    "if there is one.\n"
    "\n"
    "The disk: FAT12, 2 sides, 81 tracks, 10 sectors of 512 bytes a track; room\n"
    "for 822,272 bytes of files and folders in 1,024-byte clusters, and for 112\n"
    "entries in the root folder. It does not boot.\n"
    "\n"
    "Files and folders are copied with their modification times, stored in local\n"
    "time as FAT keeps them (set TZ to pick the zone). Names become 8.3 names in\n"
    "upper case; a name that does not fit is shortened as DOS tools do\n"
    "(\"Long name.text\" becomes LONGNA~1.TEX) and every renamed entry is listed.\n"
    "Symbolic links are not followed and special files are not copied; both are\n"
    "listed as skipped. The same tree with the same times gives the same image.\n"
    "\n"
    "--list IMAGE prints the tree of a FAT12 floppy image, MSA or ST: each file\n"
    "and folder with its stored date and time, its size and its path, and how\n"
    "much of the disk is used. The format is the one --format names, or else\n"
    "the name's ending (.msa, .st) tells it, or else the contents.\n"
    "\n"
    "Progress and errors go to standard output. Exit status: 0 when the image was\n"
    "written (or listed); 255 (-1) when it was not, and then nothing was written\n"
    "and an existing image file is left as it was; 1 when the image was written\n"
    "but what ferrule printed (or this text) could not be written to standard\n"
    "output (a full disk, or a reader that went away, as in ferrule DIR | head\n"
    "-1), said on standard error.\n"
    "\n"
    "Options:\n"
    "      --format F    the image's format: msa (the default) or st\n"
    "      --list IMAGE  print the tree of IMAGE instead of making one\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n";

// 0 once what ferrule printed reached standard output; otherwise a line on
// standard error, the only place left to say it, and kUnwritten.
int printed() { return korvo::tools::standardOutputWritten("ferrule") ? 0 : kUnwritten; }

int fail(const std::string& message) {
    std::printf("ferrule: error: %s\n", shown(message).c_str());
    // With standard output lost, the error still reaches someone.
    if (printed() != 0)
        std::fprintf(stderr, "ferrule: error: %s\n", shown(message).c_str());
    return kFailure;
}

// The image's path: the folder's with `ending` (".msa") appended, after
// trailing slashes; a folder named "." or ".." is named by its real path,
// so that the image lands beside it and not inside it.
bool imagePathFor(std::string folder, const char* ending, std::string& image, std::string& problem) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (last == "." || last == "..") {
        char real[PATH_MAX];
        if (!realpath(folder.c_str(), real)) {
            problem = folder + ": " + std::strerror(errno);
            return false;
        }
        folder = real;
    }
    if (folder == "/") {
        problem = "/ has no folder above it to hold the image";
        return false;
    }
    image = folder + ending;
    return true;
}

// ferrule --list IMAGE: the tree of an image file, read as `format` where
// it is given, or else as its name and contents tell.
int listImage(const std::string& path, std::optional<ferrule::ImageFormat> format) {
    using namespace ferrule;
    std::vector<uint8_t> file;
    if (const std::string why = readFileUpTo(path, kMostImageFileBytes, file); !why.empty())
        return fail(why);
    DiskImage image;
    if (const std::string why = readDiskImage(file, format.value_or(formatOf(path, file)), image); !why.empty())
        return fail(path + ": " + why);
    Fat12Disk disk;
    if (const std::string why = walkFat12(image.sectors, disk); !why.empty())
        return fail(path + ": " + why);
    std::fputs(listingText(path, image, disk).c_str(), stdout);
    return printed();
}

// ferrule DIR: the image of the folder, written beside it.
int makeImage(const std::string& folder, ferrule::ImageFormat format) {
    using namespace ferrule;
    using korvo::tools::counted;
    using korvo::tools::grouped;
    if (folder.empty())
        return fail("the folder path is empty");
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return fail(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(folder + " is not a folder");
    std::string imagePath, problem;
    if (!imagePathFor(folder, format == ImageFormat::St ? ".st" : ".msa", imagePath, problem))
        return fail(problem);

    // The image is the product: a reader of the listing that goes away
    // (ferrule DIR | head -1) must not end the run before it is written.
    // The writes to the pipe fail instead, and the exit status says so.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("ferrule: copying %s into %s\n", shown(folder).c_str(), shown(imagePath).c_str());
    const Walk walk = walkTree(folder);
    if (!walk.error.empty())
        return fail(walk.error);
    for (const Skipped& s : walk.skipped)
        std::printf("  skipped %s: %s\n", shown(s.path).c_str(), s.why.c_str());
    const Built built = buildImage(folder, walk.top);
    for (const Renamed& r : built.renamed)
        std::printf("  renamed %s -> %s\n", shown(r.hostPath).c_str(), r.diskPath.c_str());
    if (!built.error.empty())
        return fail(built.error);
    for (const std::string& p : built.clampedTimes)
        std::printf("  time of %s lies outside 1980 to 2107: stored as the nearer end\n", shown(p).c_str());

    const std::vector<uint8_t> file =
        format == ImageFormat::St ? built.image : encodeMsa(built.image, kSectorsPerTrack, kSides);
    if (const std::string why = writeFileInPlace(imagePath, file); !why.empty())
        return fail(why);
    const uint64_t used = uint64_t(built.clustersUsed) * kClusterBytes;
    std::printf("ferrule: wrote %s: %s in %s, %s of %s bytes used (%s free), serial %06X, %s bytes\n",
                shown(imagePath).c_str(), counted(built.files, "file", "files").c_str(),
                counted(built.folders + 1, "folder", "folders").c_str(), grouped(used).c_str(),
                grouped(kDataBytes).c_str(), grouped(kDataBytes - used).c_str(), unsigned(built.serial),
                grouped(file.size()).c_str());
    return printed();
}

} // namespace

int main(int argc, char** argv) {
    using ferrule::ImageFormat;
    enum : int { kHelp, kVersion, kFormat, kList };
    static constexpr korvo::tools::OptionSpec kOptions[] = {
        {"--help", "-h", 0, kHelp},
        {"--version", "", 0, kVersion},
        {"--format", "", 1, kFormat},
        {"--list", "", 1, kList},
    };
    std::vector<std::string> operands;
    std::optional<ImageFormat> format;
    std::optional<std::string> listed;
    korvo::tools::CommandLine line(argc, argv, kOptions);
    korvo::tools::Argument a;
    std::string problem;
    while (korvo::tools::readArgument(line, a, problem)) {
        if (!a.option) {
            operands.push_back(a.text);
        } else if (a.option->id == kHelp) {
            std::fputs(kUsage, stdout);
            return printed();
        } else if (a.option->id == kVersion) {
            std::puts("ferrule 1.0");
            return printed();
        } else if (a.option->id == kFormat) {
            if (a.values[0] != "msa" && a.values[0] != "st")
                return fail("option --format takes msa or st, not " + korvo::tools::printable(a.values[0]));
            format = a.values[0] == "st" ? ImageFormat::St : ImageFormat::Msa;
        } else {
            listed = a.values[0];
        }
    }
    if (!problem.empty())
        return fail(problem + " (ferrule --help lists the options)");
    if (listed) {
        if (!operands.empty())
            return fail("--list IMAGE lists an image and takes no folder (ferrule --help tells more)");
        return listImage(*listed, format);
    }
    if (operands.size() != 1)
        return fail(std::string(operands.empty() ? "no folder given" : "more than one folder given") +
                    ": ferrule DIR copies one folder (ferrule --help tells more)");
    return makeImage(operands[0], format.value_or(ImageFormat::Msa));
}
