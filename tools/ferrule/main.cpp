// ferrule DIR: copies a folder tree into a new double-sided FAT12 floppy
// image and writes it beside the folder as DIR.msa.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ferrule/disk_layout.h"
#include "tools/ferrule/image_build.h"
#include "tools/ferrule/image_file.h"
#include "tools/common/command_line.h"
#include "tools/common/grouped.h"
#include "tools/common/standard_output.h"
#include "tools/ferrule/msa_encode.h"
#include "tools/ferrule/tree_walk.h"

namespace {

constexpr int kFailure = 255;  // -1 as the shell sees it
constexpr int kUnwritten = 1;  // the image was written, what ferrule printed was not

const char kUsage[] =
    "Usage: ferrule DIR\n"
    "Copies the folder DIR with everything in it into a new double-sided floppy\n"
    "image for the Atari ST and writes it beside the folder as the MSA file\n"
    "DIR.msa, replacing the file of that name if there is one.\n"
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
    "Progress and errors go to standard output. Exit status: 0 when the image was\n"
    "written; 255 (-1) when it was not, and then nothing was written and an\n"
    "existing DIR.msa is left as it was; 1 when the image was written but what\n"
    "ferrule printed (or this text) could not be written to standard output (a\n"
    "full disk, or a reader that went away, as in ferrule DIR | head -1), said\n"
    "on standard error.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n";

// A host path as the messages print it: control characters (a newline in a
// name, a terminal's escape) as '?', as ls -q shows them, so that every
// message stays one line.
std::string shown(std::string path) {
    for (char& c : path)
        if (uint8_t(c) < 0x20 || c == 0x7F)
            c = '?';
    return path;
}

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

// The image's path: the folder's with ".msa" appended, after trailing
// slashes; a folder named "." or ".." is named by its real path, so that
// the image lands beside it and not inside it.
bool imagePathFor(std::string folder, std::string& image, std::string& problem) {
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
    image = folder + ".msa";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ferrule;
    using korvo::tools::counted;
    using korvo::tools::grouped;
    enum : int { kHelp, kVersion };
    static constexpr korvo::tools::OptionSpec kOptions[] = {
        {"--help", "-h", 0, kHelp},
        {"--version", "", 0, kVersion},
    };
    std::vector<std::string> operands;
    korvo::tools::CommandLine line(argc, argv, kOptions);
    korvo::tools::Argument a;
    std::string problem;
    while (korvo::tools::readArgument(line, a, problem)) {
        if (!a.option) {
            operands.push_back(a.text);
        } else if (a.option->id == kHelp) {
            std::fputs(kUsage, stdout);
            return printed();
        } else {
            std::puts("ferrule 1.0");
            return printed();
        }
    }
    if (!problem.empty())
        return fail(problem + " (ferrule --help lists the options)");
    if (operands.size() != 1)
        return fail(std::string(operands.empty() ? "no folder given" : "more than one folder given") +
                    ": ferrule DIR copies one folder (ferrule --help tells more)");
    const std::string& folder = operands[0];
    if (folder.empty())
        return fail("the folder path is empty");
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return fail(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(folder + " is not a folder");
    std::string imagePath;
    if (!imagePathFor(folder, imagePath, problem))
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

    const std::vector<uint8_t> msa = encodeMsa(built.image, kSectorsPerTrack, kSides);
    if (const std::string why = writeFileInPlace(imagePath, msa); !why.empty())
        return fail(why);
    const uint64_t used = uint64_t(built.clustersUsed) * kClusterBytes;
    std::printf("ferrule: wrote %s: %s in %s, %s of %s bytes used (%s free), serial %06X, %s bytes\n",
                shown(imagePath).c_str(), counted(built.files, "file", "files").c_str(),
                counted(built.folders + 1, "folder", "folders").c_str(), grouped(used).c_str(),
                grouped(kDataBytes).c_str(), grouped(kDataBytes - used).c_str(), unsigned(built.serial),
                grouped(msa.size()).c_str());
    return printed();
}
