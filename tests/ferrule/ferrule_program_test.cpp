// The ferrule program as its users run it: real folder trees, the program
// built beside the tests, its MSA read back by the emulator's reader, and
// the disk checked with mtools (mdir, mcopy, minfo), which knows FAT from
// DOS and nothing of this project.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "floppy/msa.h"
#include "tests/support/noise.h"
#include "tests/support/run_command.h"
#include "tools/common/grouped.h"
#include "tools/ferrule/fat12.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 1,620 sectors less the boot sector, two FATs of 3 and 7 sectors of root entries (112 of 32
// bytes) leave 1,606, two to a cluster.
constexpr uint64_t kCapacity = 822272;  // 803 clusters of 1,024 bytes
// An even second, so FAT's 2-second steps hold it exactly and tests may compare it without
// rounding.
constexpr time_t kSomeTime = 981173106;  // 2001-02-03 04:05:06 UTC

// Sets access and modification time alike, on a link itself rather than its target. A failed
// ASSERT here records the failure but returns from this helper alone; the calling test runs on.
void setTime(const std::string& path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// lstat, so a dangling link counts as existing. Any failure of lstat counts as missing.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

using korvo::test::builtProgram;
using korvo::test::noise;
using korvo::test::readBytes;
using korvo::test::readText;
using korvo::test::writeBytes;

using Outcome = korvo::test::CommandResult;

// A file tree as a map from its relative path to its contents ("/" at the
// end of a folder's path, which has none) and modification time.
struct TreeEntry {
    // Empty for a folder, whose entry has the time 0 as well, so folders compare by their path
    // alone.
    Bytes contents;
    time_t modified;
    bool operator==(const TreeEntry&) const = default;
};
using Tree = std::map<std::string, TreeEntry>;

// Adds what lies under top/rel to `tree`, keyed by the path from top; `rel` is empty for top
// itself and otherwise has no slash at its end. Links, FIFOs and other special files are passed
// over, which is also what the disk is expected to do with them.
void readTree(const std::string& top, const std::string& rel, Tree& tree) {
    DIR* d = opendir((top + "/" + rel).c_str());
    ASSERT_NE(d, nullptr) << top << "/" << rel;
    // The names are gathered and the folder closed before going deeper, so a deep tree keeps one
    // folder open at a time.
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        ASSERT_EQ(lstat((top + "/" + path).c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            // The slash belongs to the key alone: the recursion gets the bare path, or the joined
            // paths would double it.
            tree[path + "/"] = {{}, 0};
            readTree(top, path, tree);
        } else if (S_ISREG(st.st_mode)) {
            tree[path] = {readBytes(top + "/" + path), st.st_mtime};
        }
    }
}

// How many tracks of an MSA file of 10 sectors a track are stored as they
// are, not coded.
unsigned storedTracks(const Bytes& msa) {
    unsigned stored = 0;
    // After the 10-byte header each track is a length of two bytes, high byte first, and that many
    // bytes of data. A length of 5,120 is 10 sectors of 512 bytes, thus a track kept as it is; a
    // coded one is shorter.
    for (size_t at = 10; at + 2 <= msa.size();) {
        const size_t length = size_t(msa[at]) << 8 | msa[at + 1];
        stored += length == 5120;
        at += 2 + length;
    }
    return stored;
}

class FerruleProgram : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a program that was not built
    // gives one clear message instead of a string of odd ones.
    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no scratch folder";
        ASSERT_EQ(access(builtProgram("ferrule").c_str(), X_OK), 0) << builtProgram("ferrule") << " was not built";
        // mtools reads this file instead of the user's ~/.mtoolsrc.
        writeBytes(dir + "/mtoolsrc", {});
    }

    // Tries mdir itself; the tests that need mtools skip themselves when this is false, before
    // they build anything.
    bool haveMtools() { return run({"mdir", "--version"}).status == 0; }

    // Runs a program with the test's zone and mtools file, standard input
    // empty, for at most two minutes.
    Outcome run(const std::vector<std::string>& args, const char* zone = "UTC0", const std::string& cwd = "",
                const std::vector<std::string>& prefix = {}) {
        // `prefix` goes in front of the program, so its first word becomes the command that is
        // run: setpriv and its options, then ferrule and its arguments. Prefix and arguments
        // together must hold at least one word, for all[0] is read.
        std::vector<std::string> all = prefix;
        all.insert(all.end(), args.begin(), args.end());
        // ferrule and mtools both turn file times into local ones, so the zone is set for each run
        // and does not depend on the machine's own.
        return korvo::test::runCommand(
            all[0], {all.begin() + 1, all.end()},
            korvo::test::CommandSettings().in(cwd).with({std::string("TZ=") + zone, "MTOOLSRC=" + dir + "/mtoolsrc"}));
    }

    // Puts the built program's path before the arguments; a test that needs a prefix calls run()
    // with that path itself.
    Outcome ferrule(const std::vector<std::string>& args, const char* zone = "UTC0", const std::string& cwd = "") {
        std::vector<std::string> all = {builtProgram("ferrule")};
        all.insert(all.end(), args.begin(), args.end());
        return run(all, zone, cwd);
    }

    // The MSA file read back by the emulator's reader, checked for the
    // disk's geometry, and written out as a plain image for mtools.
    std::string decodeToImage(const std::string& msaPath) {
        // decodeMsa answers with an error text, empty on success. The checks are EXPECTs because
        // ASSERT cannot be used in a function that returns a value; after a failure the image is
        // still written and its path returned.
        korvo::floppy::MsaImage image;
        const std::string why = korvo::floppy::decodeMsa(readBytes(msaPath), image);
        EXPECT_EQ(why, "");
        EXPECT_EQ(image.sectorsPerTrack, 10u);
        EXPECT_EQ(image.sides, 2u);
        EXPECT_EQ(image.firstTrack, 0u);
        EXPECT_EQ(image.lastTrack, 80u);
        // 81 tracks * 2 sides * 10 sectors * 512 bytes.
        EXPECT_EQ(image.sectors.size(), 829440u);
        // The ending is added to the whole name, so tree.msa gives tree.msa.st and cannot
        // overwrite the tree.st that ferrule may have written beside it.
        const std::string path = msaPath + ".st";
        writeBytes(path, image.sectors);
        return path;
    }

    // The tree at `top` as it should come out of the disk: each entry under
    // the name ferrule reported for it ("renamed A -> B"), without the
    // entries it skipped, times to the 2 seconds FAT keeps.
    Tree expectedTree(const std::string& top, const std::string& report) {
        // From an entry's path in the source to its path on the disk, both counted from the top:
        // "sub/file number 10.txt" leads to "sub/FILENU~3.TXT".
        std::map<std::string, std::string> renamed;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            const std::string mark = "  renamed ";
            // The first arrow splits the line, so a source name must not itself contain " -> ".
            const size_t arrow = line.find(" -> ");
            if (line.rfind(mark, 0) == 0 && arrow != std::string::npos)
                renamed[line.substr(mark.size(), arrow - mark.size())] = line.substr(arrow + 4);
        }
        Tree source, expected;
        readTree(top, "", source);
        // The disk path is built part by part, because a renamed folder is reported once while the
        // paths of everything below it change too. With "a very long folder name" renamed to
        // AVERYL~1, an inside.txt of unchanged name in it becomes AVERYL~1/inside.txt.
        for (const auto& [path, entry] : source) {
            const bool folder = path.back() == '/';
            const std::string host = folder ? path.substr(0, path.size() - 1) : path;
            std::string disk;
            size_t from = 0;
            for (size_t slash; (slash = host.find('/', from)) != std::string::npos; from = slash + 1) {
                // The whole path down to this folder, as the report names it. A reported new name
                // is a full disk path and so replaces what was built so far; an unchanged part is
                // appended to it.
                const std::string part = host.substr(0, slash);
                disk = renamed.count(part) ? renamed[part] : (disk.empty() ? "" : disk + "/") + host.substr(from, slash - from);
            }
            disk = renamed.count(host) ? renamed[host] : (disk.empty() ? "" : disk + "/") + host.substr(from);
            TreeEntry e = entry;
            // Clearing the lowest bit rounds down to an even second, as the stored time does:
            // ...707 becomes ...706. A folder's 0 stays 0.
            e.modified &= ~time_t(1);
            expected[folder ? disk + "/" : disk] = e;
        }
        return expected;
    }

    // Extracts the whole disk with mcopy and compares it with the source.
    void expectDiskHoldsTree(const std::string& image, const std::string& top, const std::string& report,
                             const char* zone = "UTC0") {
        const std::string out = dir + "/extracted";
        // Leftovers of an earlier extraction would count as files of this disk, and mkdir refuses
        // a folder that is already there.
        std::system(("rm -rf '" + out + "'").c_str());
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        // -s takes subfolders along, -m keeps the stored times and -n overwrites without asking.
        // The zone has to be the one the image was written in, or the times shift.
        const Outcome copy = run({"mcopy", "-s", "-m", "-n", "-i", image, "::*", out + "/"}, zone);
        EXPECT_EQ(copy.status, 0) << copy.out << copy.err;
        EXPECT_EQ(copy.err, "");
        Tree extracted;
        readTree(out, "", extracted);
        // Folder times are not compared: creating their entries moves them.
        for (auto& [path, e] : extracted)
            if (path.back() == '/')
                e.modified = 0;
        const Tree expected = expectedTree(top, report);
        // Equal counts, and each expected path found below, together prove that the disk holds
        // nothing more than the tree.
        ASSERT_EQ(extracted.size(), expected.size());
        for (const auto& [path, e] : expected) {
            const auto found = extracted.find(path);
            ASSERT_NE(found, extracted.end()) << path << " is not on the disk";
            // Compared inside EXPECT_TRUE so that a difference prints the path and not thousands
            // of bytes.
            EXPECT_TRUE(found->second.contents == e.contents) << path;
            if (path.back() != '/') {
                EXPECT_EQ(found->second.modified, e.modified) << path;
            }
        }
    }

    // A tree of every kind of name and size, with links and a FIFO, 56
    // files in 6 folders on the disk.
    void makeNestedTree(const std::string& top) {
        // The empty string comes first and makes the top folder itself, and each parent stands
        // before its children because mkdir makes one level. The top is one of the 6 folders that
        // ferrule counts.
        for (const char* d : {"", "/sub", "/sub/deeper", "/sub/deeper/deepest", "/Empty Folder", "/a very long folder name"})
            ASSERT_EQ(mkdir((top + d).c_str(), 0755), 0) << d;
        // Sizes lie on both sides of a cluster's end: 1,024 bytes fill one, 1,025 need two, and an
        // empty file takes none. 0xE5 opens a run in MSA coding, so marks.bin is data that looks
        // like the coding's own mark. readme.txt and README.TXT clash on a DOS disk, and the
        // host's file system must tell them apart.
        std::map<std::string, Bytes> files = {
            {"readme.txt", {'h', 'i', '\n'}},
            {"README.TXT", {'u', 'p'}},
            {"MixedCase.Txt", {'m'}},
            {"Long File Name.text", noise(3000, 1)},
            {"empty", {}},
            {".hidden", {'.'}},
            {"na\xc3\xafve caf\xc3\xa9.txt", {'u', 't', 'f'}},
            {"a.b.c.d", {'d'}},
            {"x+y=z.c", {'c'}},
            {"one.clu", noise(1024, 2)},
            {"one.plu", noise(1025, 3)},
            {"marks.bin", Bytes(2000, 0xE5)},
            {"sub/zeros.bin", Bytes(5000, 0)},
            {"sub/deeper/empty.txt", {}},
            {"sub/deeper/deepest/bottom.dat", noise(12345, 4)},
            {"a very long folder name/inside.txt", {'i'}},
        };
        // Each file gets a time 3,601 seconds after the one before, so the times all differ and
        // are odd and even by turns; the odd ones show FAT's rounding. The 40 files written below
        // keep the time of their creation.
        time_t when = kSomeTime;
        for (const auto& [name, contents] : files) {
            writeBytes(top + "/" + name, contents);
            setTime(top + "/" + name, when += 3601);
        }
        // 40 files in one subfolder: a table of two clusters.
        for (int i = 0; i < 40; ++i)
            writeBytes(top + "/sub/file number " + std::to_string(i) + ".txt", {uint8_t(i)});
        // One link leads to a file and one to nothing, so following either would show. A program
        // that opened the FIFO to read it would wait for a writer that never comes.
        ASSERT_EQ(symlink("readme.txt", (top + "/link").c_str()), 0);
        ASSERT_EQ(symlink("/nowhere", (top + "/sub/dangling").c_str()), 0);
        ASSERT_EQ(mkfifo((top + "/sub/fifo").c_str(), 0644), 0);

    }

    // Stands before `dir`, since members are initialised in this order and `dir` takes its path
    // from here. Each test has its own fixture object and with it its own folder.
    korvo::test::ScratchDirectory scratch;
    const std::string dir = scratch.path();
};

TEST_F(FerruleProgram, CopiesANestedTreeThatMtoolsReadsBackByteForByte) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    const std::string top = dir + "/Disk One";
    makeNestedTree(top);

    const Outcome r = ferrule({top});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    // A skipped entry does not make the run fail: the status above is 0, and the report names the
    // entry and the reason.
    EXPECT_NE(r.out.find("  skipped link: a symbolic link, not followed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  skipped sub/dangling: a symbolic link, not followed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  skipped sub/fifo: a FIFO"), std::string::npos) << r.out;
    // README.TXT is a valid DOS name and keeps it, so readme.txt has to give way. Number 10 gets
    // ~3 because the names are taken in sorted order: "file number 0.txt", "file number 1.txt",
    // "file number 10.txt".
    for (const char* line : {"  renamed Long File Name.text -> LONGFI~1.TEX\n", "  renamed readme.txt -> README~1.TXT\n",
                             "  renamed MixedCase.Txt -> MIXEDC~1.TXT\n", "  renamed .hidden -> HIDDEN~1\n",
                             "  renamed a very long folder name -> AVERYL~1\n",
                             "  renamed sub/file number 10.txt -> sub/FILENU~3.TXT\n",
                             "  renamed Empty Folder -> EMPTYF~1\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    EXPECT_EQ(r.out.find("renamed README.TXT"), std::string::npos);
    EXPECT_EQ(r.out.find("renamed empty"), std::string::npos);
    EXPECT_NE(r.out.find("ferrule: wrote " + top + ".msa: 56 files in 6 folders"), std::string::npos) << r.out;

    const std::string image = decodeToImage(top + ".msa");
    // -/ lists the subfolders too. mdir shows a name in its two padded parts, 8 and 3 characters,
    // and names such as "empty" and "bottom.dat" come back in their small letters.
    const Outcome listing = run({"mdir", "-/", "-i", image, "::"});
    EXPECT_EQ(listing.status, 0) << listing.out << listing.err;
    EXPECT_EQ(listing.err, "");
    for (const char* shown : {"README   TXT", "empty ", "LONGFI~1 TEX", "sub          <DIR>", "bottom   dat     12345",
                              "Directory for ::/sub/deeper/deepest", "one      clu      1024"})
        EXPECT_NE(listing.out.find(shown), std::string::npos) << shown << " in\n" << listing.out;
    // The report itself supplies the expected names, so a rename done but not reported, or
    // reported but not done, fails here.
    expectDiskHoldsTree(image, top, r.out);
}

TEST_F(FerruleProgram, WritesTheStFormatAsTheDisksSectorsWhichMtoolsReads) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    const std::string top = dir + "/Disk Two";
    makeNestedTree(top);
    // The value is given here as an argument of its own and below after an equals sign; both
    // spellings have to work.
    ASSERT_EQ(ferrule({"--format", "msa", top}).status, 0);
    const Outcome r = ferrule({"--format=st", top});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("ferrule: copying " + top + " into " + top + ".st\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ferrule: wrote " + top + ".st: 56 files in 6 folders"), std::string::npos) << r.out;
    // 1,620 sectors of 512 bytes: the plain format has no header and no coding, so its size does
    // not depend on the contents.
    EXPECT_NE(r.out.find(", 829,440 bytes\n"), std::string::npos) << r.out;
    // The same disk as the MSA file holds, sector for sector.
    EXPECT_TRUE(readBytes(top + ".st") == readBytes(decodeToImage(top + ".msa")));

    const Outcome listing = run({"mdir", "-i", top + ".st", "::"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    EXPECT_NE(listing.out.find("README   TXT         2 "), std::string::npos) << listing.out;
    // mtools reads ferrule's file directly here, without this project's MSA reader in between.
    expectDiskHoldsTree(top + ".st", top, r.out);
}

// What ferrule --list prints of a disk, read back: each entry's path, and
// its time and size ("<DIR>" for a folder), the head line and the last.
struct Listing {
    // `head` is the first line that is no entry; later lines of that kind are joined in `tail`
    // without a separator, so a line too many spoils the exact comparison with it.
    std::string head, tail;
    std::map<std::string, std::pair<std::string, std::string>> entries;  // path -> time, size
};

Listing parseListing(const std::string& out) {
    Listing l;
    // Two blanks, the time, the size or <DIR> aligned by blanks, two blanks, and the path. The
    // path is the rest of the line, since names may hold blanks, and the whole line has to match.
    const std::regex entry("  (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) +(<DIR>|\\d+)  (.+)");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry))
            l.entries[m[3]] = {m[1], m[2]};
        else if (l.head.empty())
            l.head = line;
        else
            l.tail += line;
    }
    return l;
}

// Writes a time as the listing does. It agrees with ferrule's local times because the listings
// compared with it are made in the zone UTC0.
std::string utcTime(time_t when) {
    struct tm t;
    gmtime_r(&when, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

TEST_F(FerruleProgram, ListsBothFormatsAsTheTreeThatMadeThem) {
    const std::string top = dir + "/Disk Three";
    makeNestedTree(top);
    const Outcome msa = ferrule({top});
    const Outcome st = ferrule({"--format", "st", top});
    ASSERT_EQ(msa.status, 0) << msa.out;
    ASSERT_EQ(st.status, 0) << st.out;
    std::smatch built;
    // Captures the counts, the bytes used and free, and the serial from the line that ends the
    // building; the listings below have to repeat all three word for word.
    ASSERT_TRUE(std::regex_search(msa.out, built, std::regex("wrote .*: (56 files in 6 folders), ([0-9,]+ of "
                                                             "822,272 bytes used \\([0-9,]+ free\\)), serial (\\w+)")))
        << msa.out;

    // The tree as the disk holds it: the names ferrule reported, files by
    // their size and stored time.
    std::map<std::string, std::pair<std::string, std::string>> expected;
    uint64_t bytes = 0;
    // Taken from the MSA run's report and used for both formats, as they hold the same disk.
    for (const auto& [path, e] : expectedTree(top, msa.out)) {
        // The listing prints a folder without the slash at its end, which is the tree's own mark.
        if (path.back() == '/') {
            expected[path.substr(0, path.size() - 1)] = {"", "<DIR>"};
        } else {
            expected[path] = {utcTime(e.modified), std::to_string(e.contents.size())};
            // Adds up the files' own lengths, not the clusters they fill; the listing's last line
            // gives both figures.
            bytes += e.contents.size();
        }
    }
    // The same disk under a name that tells no format: the contents tell it.
    std::system(("cp " + korvo::test::shellQuoted(top + ".msa") + " " + dir + "/msa.img").c_str());
    // The image's path goes through a shell and holds a blank ("Disk Three"), so it is quoted.
    std::system(("cp " + korvo::test::shellQuoted(top + ".st") + " " + dir + "/st.img").c_str());
    struct Row {
        std::string image;
        std::string kind;
    };
    for (const Row& row : {Row{top + ".msa", "MSA image, 2 sides, 81 tracks of 10 sectors"},
                           Row{top + ".st", "ST image of 1,620 sectors"},
                           Row{dir + "/msa.img", "MSA image, 2 sides, 81 tracks of 10 sectors"},
                           Row{dir + "/st.img", "ST image of 1,620 sectors"}}) {
        const Outcome r = ferrule({"--list", row.image}, "UTC0");
        ASSERT_EQ(r.status, 0) << row.image << "\n" << r.out;
        EXPECT_EQ(r.err, "");
        const Listing l = parseListing(r.out);
        // The head is compared whole: format, geometry, cluster count and the serial that was
        // reported when the disk was built.
        EXPECT_EQ(l.head, "ferrule: " + row.image + ": " + row.kind + "; FAT12, 803 clusters of 1,024 bytes, serial " +
                              built[3].str());
        EXPECT_EQ(l.tail, "ferrule: " + built[1].str() + ", " + korvo::tools::grouped(bytes) + " bytes; " +
                              built[2].str());
        ASSERT_EQ(l.entries.size(), expected.size()) << r.out;
        for (const auto& [path, e] : expected) {
            const auto found = l.entries.find(path);
            ASSERT_NE(found, l.entries.end()) << path << " is not listed in\n" << r.out;
            EXPECT_EQ(found->second.second, e.second) << path;
            // A folder's time is not checked, for the expected tree carries none.
            if (e.second != "<DIR>") {
                EXPECT_EQ(found->second.first, e.first) << path;
            }
        }
    }
}

TEST_F(FerruleProgram, ListsADiskMtoolsMadeWithItsLabelAndShortNames) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    // A 720 KB DOS disk with a label, long names (whose pieces the listing
    // passes over for the short names) and a deleted file.
    const std::string image = dir + "/dos.st";
    writeBytes(dir + "/one", {'1'});
    writeBytes(dir + "/big", noise(5000, 7));
    setTime(dir + "/one", kSomeTime);
    setTime(dir + "/big", kSomeTime + 3600);
    // The order matters: the folder has to exist before a file is copied into it, and GONE.TXT is
    // deleted last so that its dead entry stays behind in the root table.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"mformat", "-C", "-f", "720", "-v", "GAMES", "-i", image, "::"},
          {"mmd", "-i", image, "::A Long Folder Name"},
          {"mcopy", "-m", "-i", image, dir + "/one", "::A Long Folder Name/a long file name.txt"},
          {"mcopy", "-m", "-i", image, dir + "/big", "::BIG.DAT"},
          {"mcopy", "-m", "-i", image, dir + "/one", "::GONE.TXT"},
          {"mdel", "-i", image, "::GONE.TXT"}}) {
        const Outcome r = run(command);
        ASSERT_EQ(r.status, 0) << command[0] << ": " << r.err;
    }
    const Outcome r = ferrule({"--list", image});
    ASSERT_EQ(r.status, 0) << r.out;
    const Listing l = parseListing(r.out);
    // The boot sector, two FATs of 3 sectors and 7 sectors of root entries take 14 of the 1,440
    // sectors; the 1,426 left make 713 clusters of two.
    EXPECT_NE(l.head.find(": ST image of 1,440 sectors; FAT12, 713 clusters of 1,024 bytes, serial "), std::string::npos)
        << l.head;
    EXPECT_NE(l.head.find(", label \"GAMES\""), std::string::npos) << l.head;
    // The folder, the file in it and BIG.DAT. The label, the pieces of long names and the deleted
    // file must not be counted as entries.
    ASSERT_EQ(l.entries.size(), 3u) << r.out;
    EXPECT_EQ(l.entries.at("ALONGF~1").second, "<DIR>");
    EXPECT_EQ(l.entries.at("ALONGF~1/ALONGF~1.TXT"), std::make_pair(utcTime(kSomeTime), std::string("1")));
    EXPECT_EQ(l.entries.at("BIG.DAT"), std::make_pair(utcTime(kSomeTime + 3600), std::string("5000")));
    // mdir counts the same free bytes.
    std::string free = run({"mdir", "-i", image, "::"}).out;
    // mdir groups digits with blanks ("821 248 bytes free"). With the blanks gone the number is
    // one run of digits, and the line break in the pattern makes it start at the beginning of its
    // line.
    free.erase(std::remove(free.begin(), free.end(), ' '), free.end());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(free, m, std::regex("\n(\\d+)bytesfree"))) << free;
    EXPECT_NE(l.tail.find("(" + korvo::tools::grouped(std::stoull(m[1])) + " free)"), std::string::npos) << l.tail;
}

// Entry `cluster` of the FAT12 table that begins at `at` in an image.
void setFat12(Bytes& image, size_t at, unsigned cluster, unsigned value) {
    // Entries are packed from the table's own first byte, so the view begins there. Only the table
    // at `at` changes: the image's second FAT keeps its old entries.
    ferrule::setFatEntry(std::span(image).subspan(at), cluster, value);
}

TEST_F(FerruleProgram, RefusesACorruptOrTruncatedImageInOneLine) {
    // The disk of a small tree: a.txt in clusters 2 and 3, sub's table in
    // 4, sub/b.txt in 5. The FAT begins at byte 512, the root's entries at
    // 3,584 (a.txt's, then sub's; each names its first cluster at 26).
    const std::string top = dir + "/small";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/sub").c_str(), 0755), 0);
    // 2,000 bytes need two clusters, so this file has a chain that can be broken, bent or cut
    // short.
    writeBytes(top + "/a.txt", noise(2000, 8));
    writeBytes(top + "/sub/b.txt", {'b'});
    ASSERT_EQ(ferrule({"--format", "st", top}).status, 0);
    ASSERT_EQ(ferrule({top}).status, 0);
    const Bytes good = readBytes(top + ".st"), goodMsa = readBytes(top + ".msa");
    // The undamaged image lists without an error, so the errors below come from each row's change.
    ASSERT_EQ(ferrule({"--list", top + ".st"}).status, 0);
    // One boot sector stands before the first FAT. The root follows the boot sector and two FATs
    // of 3 sectors: 7 * 512 = 3,584.
    constexpr size_t kFat = 512, kRoot = 3584;

    struct Row {
        const char* name;
        // Offsets from 0x0C to 0x16 alter the parameter block. For example, a 4 in 0x0C, the high
        // byte of the sector size, makes it 0x0400 = 1,024.
        std::function<void(Bytes&)> change;  // of the ST image, or of the MSA file for a name ending .msa
        // The text after the image's path, complete but for the line break.
        const char* error;
    };
    // Boot sector rows come first, then chains, then the MSA coding. One FAT sector holds 341
    // entries of 12 bits, too few for 805. Linking entry 3 back to 2 makes a loop, and ending the
    // chain at 2 leaves 1,024 bytes for a file of 2,000. later.msa is complete in itself: a header
    // for one side of track 1 and one run of 0x1400 = 5,120 zeros.
    const Row rows[] = {
        {"empty.st", [](Bytes& b) { b.clear(); }, "an empty file, no ST image"},
        {"cut.st", [](Bytes& b) { b.resize(1000); },
         "not an ST image: its 1,000 bytes are no whole number of 512-byte sectors"},
        {"two-sectors.st", [](Bytes& b) { b.resize(1024); },
         "the boot sector's parameter block gives 1,620 sectors, the image holds 2"},
        {"sector-size.st", [](Bytes& b) { b[0x0C] = 4; },
         "the boot sector's parameter block gives 1,024 bytes a sector (512 are read)"},
        {"cluster-size.st", [](Bytes& b) { b[0x0D] = 3; },
         "the boot sector's parameter block gives 3 sectors a cluster (a power of 2 from 1 to 128)"},
        {"no-reserved.st", [](Bytes& b) { b[0x0E] = 0; },
         "the boot sector's parameter block gives no reserved sector, where the boot sector itself is one"},
        {"no-fat.st", [](Bytes& b) { b[0x10] = 0; }, "the boot sector's parameter block gives no FAT"},
        {"no-root.st", [](Bytes& b) { b[0x11] = 0; },
         "the boot sector's parameter block gives a root folder of no entries"},
        {"small-fat.st", [](Bytes& b) { b[0x16] = 1; }, "a FAT of 1 sector, too small for the disk's 805 clusters"},
        {"no-data.st", [](Bytes& b) { b[0x13] = 14, b[0x14] = 0; },
         "the boot sector's parameter block gives no room for a cluster after its FATs and root folder (its 14 "
         "sectors, 14 before the first cluster)"},
        {"free.st", [](Bytes& b) { setFat12(b, kFat, 2, 0); }, "a.txt: its chain leads to a free cluster"},
        {"bad.st", [](Bytes& b) { setFat12(b, kFat, 2, 0xFF7); }, "a.txt: its chain leads to a cluster marked bad"},
        {"outside.st", [](Bytes& b) { setFat12(b, kFat, 2, 0x400); },
         "a.txt: its clusters lead to 1,024, and the disk's are 2 to 804"},
        {"loop.st", [](Bytes& b) { setFat12(b, kFat, 3, 2); },
         "a.txt: cluster 2 of its chain is taken already, by another chain or an earlier place in its own"},
        {"short.st", [](Bytes& b) { setFat12(b, kFat, 2, 0xFFF); },
         "a.txt: 2,000 bytes in a chain of 1 cluster of 1,024 bytes"},
        {"no-cluster.st", [](Bytes& b) { b[kRoot + 26] = 0; }, "a.txt: 2,000 bytes in no cluster"},
        {"crossed.st", [](Bytes& b) { b[kRoot + 32 + 26] = 2; },
         "sub: cluster 2 of its chain is taken already, by another chain or an earlier place in its own"},
        {"folder-without.st", [](Bytes& b) { b[kRoot + 32 + 26] = 0; }, "sub: a folder without a cluster"},
        {"deep.st", [](Bytes& b) { setFat12(b, kFat, 5, 0); }, "sub/b.txt: its chain leads to a free cluster"},
        {"cut.msa", [](Bytes& b) { b.pop_back(); }, "the MSA image is cut short at track 80 side 1"},
        {"long.msa", [](Bytes& b) { b.push_back(0); }, "the MSA image goes on for 1 byte after its last track"},
        {"header.msa", [](Bytes& b) { b.resize(7); }, "the MSA header is cut short (7 bytes of 10)"},
        {"not.msa", [](Bytes& b) { b[0] = 0x60; }, "not an MSA image: it does not begin with the bytes 0E 0F"},
        {"later.msa",
         [](Bytes& b) { b = {0x0E, 0x0F, 0, 10, 0, 0, 0, 1, 0, 1, 0, 4, 0xE5, 0, 0x14, 0}; },
         "the MSA image begins at track 1, without the boot sector of track 0"},
    };
    for (const Row& row : rows) {
        const std::string path = dir + "/" + row.name;
        // Each row damages a fresh copy, so no change carries over to the next. The name's ending
        // decides which of the two good files is copied.
        Bytes bytes = std::string(row.name).ends_with(".msa") ? goodMsa : good;
        row.change(bytes);
        writeBytes(path, bytes);
        const Outcome r = ferrule({"--list", path});
        // The program ends with -1, of which the shell's 8 bits keep 255.
        EXPECT_EQ(r.status, 255) << row.name;
        // Equality, not a search: the error is the whole output, one line on standard output, with
        // no part of a listing before it.
        EXPECT_EQ(r.out, "ferrule: error: " + path + ": " + row.error + "\n") << row.name;
        EXPECT_EQ(r.err, "");
    }
    // What is too long to be read is not read.
    const Outcome huge = ferrule({"--list", "/dev/zero"});
    // /dev/zero has no end, so the reader has to give up at its limit of 32 MB instead of trusting
    // the end of the file to come.
    EXPECT_EQ(huge.status, 255);
    EXPECT_EQ(huge.out, "ferrule: error: /dev/zero: longer than any floppy image (more than 33,554,432 bytes)\n");
    // A folder can be opened like a file; the error shows when it is read.
    const Outcome folder = ferrule({"--list", dir});
    EXPECT_EQ(folder.out, "ferrule: error: cannot read " + dir + ": Is a directory\n");
}

TEST_F(FerruleProgram, MinfoShowsTheDisksGeometryAndTheBootSectorDoesNotRun) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    const std::string top = dir + "/geometry";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    writeBytes(top + "/file", {1, 2, 3});
    ASSERT_EQ(ferrule({top}).status, 0);
    const std::string image = decodeToImage(top + ".msa");
    const Outcome info = run({"minfo", "-i", image, "::"});
    EXPECT_EQ(info.status, 0) << info.err;
    // 81 cylinders * 2 heads * 10 sectors give the 1,620 sectors that minfo reports as the small
    // size.
    for (const char* line : {"sectors per track: 10\n", "heads: 2\n", "cylinders: 81\n", "sector size: 512 bytes\n",
                             "cluster size: 2 sectors\n", "reserved (boot) sectors: 1\n", "fats: 2\n",
                             "max available root directory slots: 112\n", "small size: 1620 sectors\n",
                             "media descriptor byte: 0xf9\n", "sectors per fat: 3\n", "hidden sectors: 0\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
    // The file's 3 bytes take a whole cluster: 822,272 - 1,024 = 821,248.
    const Outcome free = run({"mdir", "-i", image, "::"});
    EXPECT_NE(free.out.find("821 248 bytes free"), std::string::npos) << free.out;

    const Bytes sectors = readBytes(image);
    unsigned sum = 0;
    // Adds the sector as big-endian 16-bit words, as the Atari ST does at start-up. It runs a boot
    // sector whose sum is 0x1234 in the low 16 bits, and this disk must not be run although its
    // first byte is a branch.
    for (size_t i = 0; i < 512; i += 2)
        sum += unsigned(sectors[i]) << 8 | sectors[i + 1];
    EXPECT_NE(sum & 0xFFFF, 0x1234u);
    EXPECT_EQ(sectors[0], 0x60);
}

TEST_F(FerruleProgram, StoresLocalTimesAsDosToolsReadThem) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    const std::string top = dir + "/times";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    writeBytes(top + "/stamp.txt", {'t'});
    setTime(top + "/stamp.txt", kSomeTime);
    writeBytes(top + "/old.txt", {'o'});
    // Before FAT's first year in each of the zones below, so the stamp is clamped every time.
    setTime(top + "/old.txt", 100000000);  // 1973
    struct Zone {
        const char* tz;
        // 04:05 UTC is 13:05 nine hours east, and 17:05 of the day before eleven hours west. The
        // last zone shows that the date moves along with the hour.
        const char* shown;  // mdir's date and time of kSomeTime there
    };
    for (const Zone& z : {Zone{"UTC0", "2001-02-03   4:05"}, Zone{"XST-9", "2001-02-03  13:05"},
                          Zone{"YST11", "2001-02-02  17:05"}}) {
        const Outcome r = ferrule({top}, z.tz);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("  time of old.txt lies outside 1980 to 2107: stored as the nearer end"),
                  std::string::npos)
            << r.out;
        const std::string image = decodeToImage(top + ".msa");
        const Outcome listing = run({"mdir", "-i", image, "::"}, z.tz);
        EXPECT_NE(listing.out.find(std::string("stamp    txt         1 ") + z.shown), std::string::npos)
            << z.tz << "\n" << listing.out;
        // The clamped stamp is a fixed date and hour, so it reads the same in whichever zone the
        // disk was made.
        EXPECT_NE(listing.out.find("old      txt         1 1980-01-01   0:00"), std::string::npos) << listing.out;
        // Read back in the zone it was written in, the time is the file's own.
        const std::string out = dir + "/stamp.out";
        // Cleared for each zone, since this mcopy is run without -n, and a copy from the zone
        // before could pass for the new one.
        unlink(out.c_str());
        ASSERT_EQ(run({"mcopy", "-m", "-i", image, "::stamp.txt", out}, z.tz).status, 0);
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, kSomeTime) << z.tz;
    }
}

TEST_F(FerruleProgram, FillsTheDiskToTheLastClusterAndRefusesOneByteMore) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    // A folder (one cluster) holding two files of 400 and 402 clusters,
    // each filled to its last byte: 803 clusters, the whole disk, of data
    // that does not compress.
    const std::string top = dir + "/full";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/data").c_str(), 0755), 0);
    // 1 + 400 + 402 clusters. Both files end exactly at a cluster's end, so no slack is left that
    // could hide a wrong count.
    writeBytes(top + "/data/first.bin", noise(400 * 1024, 5));
    writeBytes(top + "/data/second.bin", noise(402 * 1024, 6));
    const Outcome r = ferrule({top});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("822,272 of 822,272 bytes used (0 free)"), std::string::npos) << r.out;
    // 81 tracks of 2 sides are 162. The tables and the folder's cluster fill the first 16 sectors,
    // within the first two tracks, where long runs of zeros can be coded; the other 160 hold noise
    // alone.
    EXPECT_GE(storedTracks(readBytes(top + ".msa")), 160u);  // all but the first two
    const std::string image = decodeToImage(top + ".msa");
    EXPECT_NE(run({"mdir", "-i", image, "::"}).out.find("0 bytes free"), std::string::npos);
    expectDiskHoldsTree(image, top, r.out);
    const Bytes good = readBytes(top + ".msa");

    // One byte more takes a cluster more: refused, the good image kept.
    writeBytes(top + "/data/second.bin", noise(402 * 1024 + 1, 6));
    // 1 + 400 + 403 clusters are 804, which is 823,296 bytes: a single byte too many is reported
    // as the whole cluster it takes.
    const Outcome over = ferrule({top});
    EXPECT_EQ(over.status, 255);
    EXPECT_NE(over.out.find("ferrule: error: " + top +
                            " does not fit on the disk: its files and folders take 823,296 bytes in clusters of "
                            "1,024, the disk holds 822,272 (1,024 bytes too many)\n"),
              std::string::npos)
        << over.out;
    EXPECT_TRUE(readBytes(top + ".msa") == good);

    // A single file of the whole capacity, and one of a byte more.
    const std::string single = dir + "/single";
    ASSERT_EQ(mkdir(single.c_str(), 0755), 0);
    // Without a subfolder no cluster goes to a folder, because the root's table lies outside the
    // clusters, so one file can have all 803.
    writeBytes(single + "/all.bin", Bytes(kCapacity, 0x5A));
    ASSERT_EQ(ferrule({single}).status, 0);
    writeBytes(single + "/all.bin", Bytes(kCapacity + 1, 0x5A));
    EXPECT_EQ(ferrule({single}).status, 255);
}

TEST_F(FerruleProgram, TheRootFolderHoldsAHundredAndTwelveEntries) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    const std::string top = dir + "/many";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    // Empty files take no cluster, so the number of entries is the one limit this test can meet.
    for (int i = 0; i < 112; ++i)
        writeBytes(top + "/f" + std::to_string(i), {});
    const Outcome r = ferrule({top});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(run({"mdir", "-i", decodeToImage(top + ".msa"), "::"}).out.find("112 files"), std::string::npos);
    writeBytes(top + "/f112", {});
    const Outcome over = ferrule({top});
    EXPECT_EQ(over.status, 255);
    // The refusal names what was found, what fits and the difference. The root has no "." and ".."
    // entries, so all 112 places are open to the folder's own.
    EXPECT_NE(over.out.find("ferrule: error: the top folder " + top +
                            " has 113 entries, the disk's root folder holds 112 (1 too many)"),
              std::string::npos)
        << over.out;
}

TEST_F(FerruleProgram, AnswersBadCommandLinesWithAMessageAndMinusOne) {
    writeBytes(dir + "/plain", {1});
    struct Row {
        std::vector<std::string> args;
        int status;
        // A piece that has to occur somewhere in the output, so a row may give the beginning of a
        // message, its end or a part of the help text.
        std::string out;
    };
    const Row rows[] = {
        {{}, 255, "ferrule: error: no folder given: ferrule DIR copies one folder"},
        {{dir, dir}, 255, "ferrule: error: more than one folder given"},
        {{dir + "/plain"}, 255, "ferrule: error: " /* path */},
        {{dir + "/missing"}, 255, "/missing: No such file or directory\n"},
        {{""}, 255, "ferrule: error: the folder path is empty\n"},
        {{"--frobnicate"}, 255, "ferrule: error: unknown option --frobnicate"},
        {{"/"}, 255, "ferrule: error: / has no folder above it to hold the image\n"},
        {{"--format", "zip", dir}, 255, "ferrule: error: option --format takes msa or st, not zip\n"},
        {{"--format"}, 255, "ferrule: error: option --format needs a value"},
        {{"--list"}, 255, "ferrule: error: option --list needs a value"},
        {{"--list", dir + "/plain", dir}, 255, "ferrule: error: --list IMAGE lists an image and takes no folder"},
        {{"--list", dir + "/missing"}, 255, "ferrule: error: cannot read " + dir + "/missing: No such file or"},
        {{"--help"}, 0, "Usage: ferrule [--format msa|st] DIR\n       ferrule [--format msa|st] --list IMAGE\n"},
        {{"-h"}, 0, "Exit status: 0 when the image was\nwritten (or listed); 255 (-1)"},
        {{"--version"}, 0, "ferrule "},
    };
    for (const Row& row : rows) {
        const Outcome r = ferrule(row.args);
        EXPECT_EQ(r.status, row.status) << r.out;
        // Errors and help alike are looked for on standard output, and standard error has to stay
        // empty.
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The full text for a path that is no folder; its row above checks just the beginning that
    // errors share.
    EXPECT_NE(ferrule({dir + "/plain"}).out.find(dir + "/plain is not a folder\n"), std::string::npos);
    EXPECT_FALSE(exists(dir + "/plain.msa"));
}

TEST_F(FerruleProgram, NamesTheImageBesideTheFolderHoweverTheFolderIsWritten) {
    const std::string top = dir + "/here";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    writeBytes(top + "/f", {1});
    // The slashes at the end must not become part of the image's name: "here//" gives here.msa.
    ASSERT_EQ(ferrule({top + "//"}).status, 0);
    EXPECT_TRUE(exists(top + ".msa"));
    unlink((top + ".msa").c_str());
    // "." has no name of its own to build on, so the folder's real one has to be found; adding the
    // ending to the dot would give "..msa" inside the folder.
    const Outcome dot = ferrule({"."}, "UTC0", top);
    ASSERT_EQ(dot.status, 0) << dot.out;
    EXPECT_TRUE(exists(top + ".msa"));
    EXPECT_FALSE(exists(top + "/..msa"));
    // Made twice from the same tree: the same bytes, serial included; a
    // changed file changes the serial.
    const Bytes first = readBytes(top + ".msa");
    ASSERT_EQ(ferrule({"here"}, "UTC0", dir).status, 0);
    // `first` was made through "." and this one through a relative name from above, so the way the
    // path is written leaves no trace in the image.
    EXPECT_TRUE(readBytes(top + ".msa") == first);
    writeBytes(top + "/f", {2});
    ASSERT_EQ(ferrule({top}).status, 0);
    const Bytes changed = readBytes(top + ".msa");
    korvo::floppy::MsaImage a, b;
    ASSERT_EQ(korvo::floppy::decodeMsa(first, a), "");
    ASSERT_EQ(korvo::floppy::decodeMsa(changed, b), "");
    // Offsets 8 to 10 of the boot sector, the serial's three bytes. They are compared in decoded
    // images, since offsets in the MSA file are shifted by its header and coding.
    EXPECT_NE(Bytes(a.sectors.begin() + 8, a.sectors.begin() + 11), Bytes(b.sectors.begin() + 8, b.sectors.begin() + 11));
}

TEST_F(FerruleProgram, PrintsEveryMessageOnALineOfItsOwn) {
    const std::string top = dir + "/odd";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    writeBytes(top + "/line\nbreak.txt", {1});
    writeBytes(top + "/\x1b[31mred", {2});
    const Outcome r = ferrule({top});
    ASSERT_EQ(r.status, 0) << r.out;
    // On the screen the line break becomes a question mark, and in the disk's name an underscore.
    // The leading line break in the pattern proves that the message starts a line.
    EXPECT_NE(r.out.find("\n  renamed line?break.txt -> LINE_B~1.TXT\n"), std::string::npos) << r.out;
    // The escape byte and the bracket both turn into underscores, and the name is cut to six
    // characters to make room for ~1.
    EXPECT_NE(r.out.find("\n  renamed ?[31mred -> __31MR~1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// The names in a folder that begin with `prefix` (leftover temporary files
// beside an image: its name and a dot).
std::vector<std::string> namesBeginningWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    DIR* d = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list rather than a crash.
    while (const dirent* e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name).rfind(prefix, 0) == 0)
            found.push_back(e->d_name);
    if (d)
        closedir(d);
    return found;
}

TEST_F(FerruleProgram, WritesTheImageWhenTheReaderOfItsListingGoesAway) {
    // A thousand renamed entries with long paths: some 440 KB of listing,
    // which head's one line leaves ferrule writing to a pipe nobody reads.
    const std::string top = dir + "/piped";
    const std::string inner = top + "/" + std::string(200, 'f');
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    for (int i = 0; i < 1000; ++i)
        writeBytes(inner + "/" + std::string(200, 'n') + std::to_string(i), {});
    // The program and the folder come in as $0 and $1, so their paths need no quoting inside the
    // script. PIPESTATUS[0] passes on ferrule's own status; without it the pipeline would end with
    // that of head.
    const Outcome r = run({"bash", "-c", "\"$0\" \"$1\" | head -1; exit ${PIPESTATUS[0]}", builtProgram("ferrule"), top});
    // Not 255, for the disk itself was made; 1 tells that the report was lost. A program killed by
    // the signal for a broken pipe would give 141 here.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "ferrule: copying " + top + " into " + top + ".msa\n");
    EXPECT_EQ(r.err, "ferrule: cannot write to standard output: Broken pipe\n");
    ASSERT_TRUE(exists(top + ".msa"));
    decodeToImage(top + ".msa");
    if (haveMtools()) {
        const Outcome listing = run({"mdir", "-i", top + ".msa.st", "::FFFFFF~1"});
        // The last of the thousand files. ~1000 takes five of the eight characters and leaves room
        // for three letters of the name.
        EXPECT_NE(listing.out.find("\nNNN~1000             0 "), std::string::npos) << listing.out << listing.err;
    }
}

TEST_F(FerruleProgram, TakesAFolderWhoseImageNameIsAsLongAsANameMayBe) {
    // The image's name is the folder's and its ending: up to 255 bytes in
    // all, however long the temporary file's name would be.
    struct Row {
        size_t length;  // of the folder's name
        const char* format;
        int status;
    };
    // With ".msa" a folder's name of 251 bytes gives exactly 255 and 252 is too long; ".st" is one
    // byte shorter and moves both limits up by one.
    for (const Row& row : {Row{244, "msa", 0}, Row{245, "msa", 0}, Row{250, "msa", 0}, Row{251, "msa", 0},
                           Row{252, "msa", 255}, Row{252, "st", 0}, Row{253, "st", 255}}) {
        const std::string top = dir + "/" + std::string(row.length, 'L');
        const std::string image = top + "." + row.format;
        ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
        writeBytes(top + "/file", {1});
        const Outcome r = ferrule({"--format", row.format, top});
        EXPECT_EQ(r.status, row.status) << row.length << "\n" << r.out;
        EXPECT_EQ(exists(image), row.status == 0) << row.length;
        if (row.status != 0) {
            EXPECT_NE(r.out.find("ferrule: error: cannot write " + image + ": File name too long\n"), std::string::npos)
                << r.out;
        }
        // The folder and the image, and no temporary file left beside them.
        EXPECT_EQ(namesBeginningWith(dir, "L").size(), row.status == 0 ? 2u : 1u) << row.length;
        // The next row's names begin with L as well, and what stayed here would be counted among
        // them. The star stands outside the quotes so that the shell expands it and the image goes
        // too.
        std::system(("rm -rf " + korvo::test::shellQuoted(top) + "*").c_str());
    }
}

TEST_F(FerruleProgram, ListsTheTopFoldersTimeWhereItIsClamped) {
    if (!haveMtools())
        GTEST_SKIP() << "mtools is not installed (make deps installs it)";
    // The top folder's time is stored in its subfolders' ".." entries.
    const std::string top = dir + "/old top";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/sub").c_str(), 0755), 0);
    setTime(top + "/sub", kSomeTime);
    // Set last, because making the subfolder changed the top's own time; setting the subfolder's
    // time does not.
    setTime(top, 100000000);  // 1973
    const Outcome r = ferrule({top});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n  time of " + top + " lies outside 1980 to 2107: stored as the nearer end\n"),
              std::string::npos)
        << r.out;
    const Outcome listing = run({"mdir", "-a", "-i", decodeToImage(top + ".msa"), "::sub"});
    EXPECT_NE(listing.out.find("..           <DIR>     1980-01-01   0:00"), std::string::npos) << listing.out;

    // Without a subfolder the top's time is stored nowhere, and not listed.
    ASSERT_EQ(rmdir((top + "/sub").c_str()), 0);
    writeBytes(top + "/file", {1});
    // Set anew, since removing the subfolder and adding a file moved it to the present. The
    // silence checked below is then due to the missing subfolder and not to a recent time.
    setTime(top, 100000000);
    const Outcome flat = ferrule({top});
    ASSERT_EQ(flat.status, 0) << flat.out;
    EXPECT_EQ(flat.out.find("time of"), std::string::npos) << flat.out;
}

TEST_F(FerruleProgram, AFailedWriteOrReadLeavesNoImageAndKeepsTheOldOne) {
    const std::string top = dir + "/tree";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    writeBytes(top + "/f", {1});

    // The image's name is taken by a folder: the rename fails.
    ASSERT_EQ(mkdir((top + ".msa").c_str(), 0755), 0);
    const Outcome blocked = ferrule({top});
    EXPECT_EQ(blocked.status, 255);
    EXPECT_NE(blocked.out.find("ferrule: error: cannot write " + top + ".msa: Is a directory\n"), std::string::npos)
        << blocked.out;
    // The dot at the end of the prefix leaves out the image's own name and finds the names that go
    // on after it.
    EXPECT_TRUE(namesBeginningWith(dir, "tree.msa.").empty());
    ASSERT_EQ(rmdir((top + ".msa").c_str()), 0);

    // A file that cannot be read: by root through another user, or by a
    // user without the permission.
    writeBytes(top + ".msa", {'o', 'l', 'd'});
    writeBytes(top + "/secret", {2});
    ASSERT_EQ(chmod((top + "/secret").c_str(), 0), 0);
    // Stays empty for an ordinary user, and run() then starts ferrule directly. Root may read a
    // file whatever its mode, so there ferrule has to run as another user for the modes to count.
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        if (run({"setpriv", "--version"}).status != 0)
            GTEST_SKIP() << "running as root without setpriv: every file is readable";
        asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // The other user has to be able to create the image beside the folder, or the runs below
        // would fail for the wrong reason.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    }
    const Outcome unreadable = run({builtProgram("ferrule"), top}, "UTC0", "", asUser);
    EXPECT_EQ(unreadable.status, 255);
    EXPECT_NE(unreadable.out.find("ferrule: error: cannot read " + top + "/secret: Permission denied\n"),
              std::string::npos)
        << unreadable.out << unreadable.err;
    // The old image is still there byte for byte: a failed run must not touch it before the new
    // one is complete.
    EXPECT_TRUE(readBytes(top + ".msa") == (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(namesBeginningWith(dir, "tree.msa.").empty());

    // A folder that cannot be listed, and a place the image cannot be written.
    ASSERT_EQ(chmod((top + "/secret").c_str(), 0644), 0);
    // Mode 0 lets the folder be seen in its parent but not listed. It stays empty, so rmdir can
    // take it away again.
    ASSERT_EQ(mkdir((top + "/closed").c_str(), 0), 0);
    const Outcome closed = run({builtProgram("ferrule"), top}, "UTC0", "", asUser);
    EXPECT_EQ(closed.status, 255);
    EXPECT_NE(closed.out.find("ferrule: error: cannot read the folder " + top + "/closed: Permission denied\n"),
              std::string::npos)
        << closed.out;
    ASSERT_EQ(rmdir((top + "/closed").c_str()), 0);
    // Without write permission on the folder no new file can be created beside the image, whatever
    // the mode of the image itself.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Outcome readOnly = run({builtProgram("ferrule"), top}, "UTC0", "", asUser);
    // Given back before the results are checked, so that a failing ASSERT cannot leave the scratch
    // folder closed to writing.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    EXPECT_EQ(readOnly.status, 255);
    EXPECT_NE(readOnly.out.find("ferrule: error: cannot write beside " + top + ".msa: Permission denied\n"),
              std::string::npos)
        << readOnly.out;
    EXPECT_TRUE(readBytes(top + ".msa") == (Bytes{'o', 'l', 'd'}));

    // And the good run replaces the old file whole.
    const Outcome good = run({builtProgram("ferrule"), top}, "UTC0", "", asUser);
    EXPECT_EQ(good.status, 0) << good.out;
    // More than the 10-byte header, and the first byte of MSA's 0E 0F where the old file began
    // with the letter o.
    EXPECT_EQ(readBytes(top + ".msa").size() > 10 && readBytes(top + ".msa")[0] == 0x0E, true);
    EXPECT_TRUE(namesBeginningWith(dir, "tree.msa.").empty());
}

} // namespace
