// The korvo program as a user meets it: run beside the tests in build/bin,
// on good and bad command lines and images.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace korvo::test {
namespace {

std::string programPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "korvo";
    const std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "korvo";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome {
    int status;
    std::string out, err;
};

// Runs korvo in dir, so that a crash log lands there.
Outcome runKorvo(const std::string& dir, const std::vector<std::string>& args) {
    std::string command = "cd " + quoted(dir) + " && " + quoted(programPath());
    for (const std::string& a : args)
        command += " " + quoted(a);
    command += " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir + "/out.txt"), readFile(dir + "/err.txt")};
}

TEST(KorvoProgram, AnswersEveryCommandLineWithItsExitStatusAndMessage) {
    ASSERT_EQ(access(programPath().c_str(), X_OK), 0) << programPath() << " was not built";
    std::string dirTemplate = ::testing::TempDir() + "korvo-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
    const std::string dir = dirTemplate;

    const auto good = makeImage({0x4E72, 0x2700, 0x4EF9, 0x00FC, 0x0030});  // STOP #$2700; JMP start
    auto notTos = good;
    notTos[0] = 0x4E;
    auto longImage = good;
    longImage.resize(0x30002, 0xFF);
    writeFile(dir + "/good.rom", good);
    writeFile(dir + "/-dash.rom", good);
    writeFile(dir + "/short.rom", std::vector<uint8_t>(good.begin(), good.begin() + 20));
    writeFile(dir + "/empty.rom", {});
    writeFile(dir + "/not-tos.rom", notTos);
    writeFile(dir + "/base.rom", makeImage({0x4E71}, 0x123456, 0x123486));
    writeFile(dir + "/long.rom", longImage);
    writeFile(dir + "/reset.rom", makeImage({0x4E71}, kTestRomBase, 0xFC2000));
    writeFile(dir + "/halts.rom", makeImage({0x4E71}, kTestRomBase, kTestCode + 1));

    struct Row {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out;  // all of these in standard output
        std::vector<std::string> err;  // all of these in standard error
    };
    const Row rows[] = {
        {"help", {"--help"}, 0,
         {"Usage: korvo", "an STFM, or an STE with --model ste", "--frames", "at most 1000000000000", "--ram",
          "--model", "--debug-run", "\"--\" ends", "Exit status"}, {}},
        {"built-in ROM", {"--frames", "3"}, 0,
         {"KorvoDefault.ROM", "frames run: 3\n", "emulated cycles: 48", "VBL interrupts taken: 3\n",
          "HBL interrupts taken: ", "final PC: ", "KorvoDefault.ROM counted: VBL 3,"}, {}},
        {"built-in ROM in DebugRun on 512 KB", {"-d", "-f", "2", "-r", "512K"}, 0,
         {"512 KB", "frames run: 2\n", "counted: VBL 2,"}, {}},
        {"an image by path", {dir + "/good.rom", "-f", "2", "-m", "ste"}, 0,
         {"good.rom on an STE", "frames run: 2\n", "final PC: 00FC0034  SR: 2700"}, {}},
        {"missing image", {dir + "/nothing.rom"}, 2, {}, {"nothing.rom: cannot open the image: No such file"}},
        {"a directory", {dir}, 2, {}, {"cannot read the image: Is a directory"}},
        {"empty image", {dir + "/empty.rom"}, 2, {}, {"empty.rom: too short for a TOS image: 0 bytes"}},
        {"short image", {dir + "/short.rom"}, 2, {}, {"short.rom: too short for a TOS image: 20 bytes"}},
        {"not TOS", {dir + "/not-tos.rom"}, 2, {}, {"not-tos.rom: not a TOS image"}},
        {"bad base", {dir + "/base.rom"}, 2, {}, {"base.rom: not a TOS image: its base address 0x123456"}},
        {"too long", {dir + "/long.rom"}, 2, {}, {"long.rom: too long for the ROM area"}},
        {"reset outside", {dir + "/reset.rom"}, 2, {}, {"reset.rom: malformed TOS image: its reset address"}},
        {"halts", {dir + "/halts.rom"}, 3, {}, {"halts.rom: the machine stops again right after a cold reset",
                                                "cannot run", "crashLog.txt"}},
        {"unknown option", {"--bogus"}, 2, {}, {"unknown option --bogus", "korvo --help"}},
        {"no frame count", {"--frames"}, 2, {}, {"--frames needs a number of frames"}},
        {"zero frames", {"-f", "0"}, 2, {}, {"-f needs a number of frames of 1 or more"}},
        {"bad frame count", {"-f", "12x"}, 2, {}, {"-f needs a number"}},
        {"bad RAM size", {"--ram", "3M"}, 2, {}, {"--ram needs a RAM size of 512K, 1M or 2M"}},
        {"RAM beyond the machine", {"-r", "4M"}, 2, {}, {"-r needs a RAM size of 512K, 1M or 2M"}},
        {"2 MB of RAM", {"-r", "2m", "-f", "1"}, 0, {"with 2048 KB of RAM", "frames run: 1\n"}, {}},
        {"bad model", {"--model", "falcon"}, 2, {}, {"--model needs a model, stfm or ste"}},
        {"two images", {"a.rom", "b.rom"}, 2, {}, {"more than one image given: a.rom and b.rom"}},
        {"empty image path", {"-f", "2", ""}, 2, {}, {"korvo: the image path is empty"}},
        {"-- ends the options", {"-f", "2", "--", "-dash.rom"}, 0, {"-dash.rom on an STFM", "frames run: 2\n"}, {}},
        {"an option after --", {"--", "--help"}, 2, {}, {"--help: cannot open the image"}},
        {"frames at the limit + 1", {"-f", "1000000000001"}, 2, {},
         {"-f: 1000000000001 frames is past the limit of 1000000000000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome run = runKorvo(dir, row.args);
        EXPECT_EQ(run.status, row.status) << run.out << run.err;
        for (const std::string& text : row.out)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const std::string& text : row.err)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        if (row.status == 2) {
            EXPECT_TRUE(run.out.empty());
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
        }
    }
    // The halting image left its one crash log.
    const std::string log = readFile(dir + "/crashLog.txt");
    EXPECT_NE(log.find("cpuExecute returned 0xFFFFFFFF"), std::string::npos) << log;
    EXPECT_NE(log.find("PC 00FC0031"), std::string::npos) << log;
    std::system(("rm -rf " + quoted(dir)).c_str());
}

} // namespace
} // namespace korvo::test
