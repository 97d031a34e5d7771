// The command line of korvo: what each accepted line sets, and the reason
// given for each refused one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/options.h"

namespace korvo::test {
namespace {

// The outcome of one parse. An empty problem means the line was accepted; the tests of refused
// lines look at the problem alone, so they promise nothing about the options left behind.
struct Parsed {
    std::string problem;
    Options options;
};

// Takes args by value because it puts the program name in front, the slot that argv[0] fills in a
// real command line, and hands out writable pointers into the strings.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "korvo");
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, which may move the strings. The vector
    // gets no closing null pointer, so the count passed to parseOptions is what marks its end.
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed p;
    p.problem = parseOptions(int(argv.size()), argv.data(), p.options);
    return p;
}

TEST(Options, AcceptedLinesSetWhatTheySay) {
    struct Row {
        std::vector<std::string> args;
        std::string image;
        uint64_t frames;
        uint32_t ram;
        bool debugRun;
        // The default lets a row leave out the model and still check that it stays Stfm.
        MachineModel model = MachineModel::Stfm;
    };
    // The first row gives the defaults the others fall back on: no image, 50 frames and 1u << 20 =
    // 1,048,576 bytes of RAM. Sizes are compared in bytes, so 512k must come out as 512u << 10 =
    // 524,288, and leading zeros do not make a number octal: "0007" is 7.
    const Row rows[] = {
        {{}, "", 50, 1u << 20, false},
        {{"tos.img", "-f", "7"}, "tos.img", 7, 1u << 20, false},
        {{"--frames", "0007", "--ram", "512k", "-d"}, "", 7, 512u << 10, true},
        {{"-f", "1000000000000", "-r", "2M"}, "", 1'000'000'000'000, 2u << 20, false},
        {{"-r", "1m", "--", "-f"}, "-f", 50, 1u << 20, false},   // after "--" a dash is a file name
        {{"--", "--"}, "--", 50, 1u << 20, false},
        {{"-"}, "-", 50, 1u << 20, false},
        // The GNU long form: the value after '=' in the same argument.
        {{"--frames=10", "--ram=2M", "--debug-run"}, "", 10, 2u << 20, true},
        {{"--ram=512K", "tos.img", "--frames=0003"}, "tos.img", 3, 512u << 10, false},
        {{"--frames=4", "--frames", "5"}, "", 5, 1u << 20, false},  // the last one counts
        {{"--model=ste", "-m", "stfm", "--model=ste"}, "", 50, 1u << 20, false, MachineModel::Ste},
        {{"--", "--frames=9"}, "--frames=9", 50, 1u << 20, false},  // after "--" a file name
    };
    for (const Row& row : rows) {
        const Parsed p = parse(row.args);
        SCOPED_TRACE(testing::PrintToString(row.args));
        // An expectation rather than an assertion, so a refused line still shows which options
        // differ and the later rows still run.
        EXPECT_EQ(p.problem, "");
        EXPECT_EQ(p.options.imagePath, row.image);
        EXPECT_EQ(p.options.frames, row.frames);
        EXPECT_EQ(p.options.ramBytes, row.ram);
        EXPECT_EQ(p.options.debugRun, row.debugRun);
        EXPECT_EQ(p.options.model, row.model);
    }
}

TEST(Options, RefusedLinesSayWhy) {
    struct Row {
        std::vector<std::string> args;
        std::string problem;
    };
    // Messages are compared whole, with the option spelled as typed but without its "=value".
    // 18446744073709551617 is 2^64 + 1, which would wrap to 1 in 64 bits and pass as a valid
    // count. In "--frames=x" followed by "3", the bad value is refused and the next argument does
    // not replace it.
    const Row rows[] = {
        {{""}, "the image path is empty"},
        {{"--", ""}, "the image path is empty"},
        {{"-f", "1000000000001"}, "option -f: 1000000000001 frames is past the limit of 1000000000000"},
        {{"-f", "18446744073709551617"}, "option -f: 18446744073709551617 frames is past the limit of 1000000000000"},
        {{"-f", "0"}, "option -f needs a number of frames of 1 or more"},
        {{"-f", "000"}, "option -f needs a number of frames of 1 or more"},
        {{"-f", "-3"}, "option -f needs a number of frames of 1 or more"},
        {{"-f"}, "option -f needs a value"},
        {{"-r", "4M"}, "option -r needs a RAM size of 512K, 1M or 2M"},
        {{"--ram", "1024K"}, "option --ram needs a RAM size of 512K, 1M or 2M"},
        {{"-x"}, "unknown option -x"},
        {{"a", "--", "b"}, "more than one image given: a and b"},
        {{"--frames="}, "option --frames needs a value"},
        {{"--frames=x", "3"}, "option --frames needs a number of frames of 1 or more"},
        {{"--frames=1000000000001"}, "option --frames: 1000000000001 frames is past the limit of 1000000000000"},
        {{"--ram=3M"}, "option --ram needs a RAM size of 512K, 1M or 2M"},
        {{"--model="}, "option --model needs a value"},
        {{"--model=falcon", "ste"}, "option --model needs a model, stfm or ste"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"--debug-run="}, "option --debug-run takes no value"},
        {{"--bogus=3"}, "unknown option --bogus"},
        {{"--=3"}, "unknown option --=3"},
        {{"-f=3"}, "unknown option -f=3"},  // a short option takes no "="
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        EXPECT_EQ(parse(row.args).problem, row.problem);
    }
}

// The expected text is built from kMaxFrames, so changing the limit without the help text fails
// here.
TEST(Options, TheHelpStatesTheFrameLimit) {
    EXPECT_NE(std::string(kUsage).find("at most " + std::to_string(kMaxFrames)), std::string::npos);
}

} // namespace
} // namespace korvo::test
