// Fuzzes korvo-run's reader of DWARF line programs (tools/run/line_table.h),
// which --callgrind-out runs on the program's .debug_line.
//
// Input: u16 n (big-endian), n bytes of string section (both
// .debug_line_str and .debug_str), then the .debug_line section. The seeds
// are the sections of the test programs calls.elf at DWARF 5 and DWARF 4
// (tests/run/programs/), cut out with objcopy.
//
// Whatever the bytes, the table must hold ranges by address that do not
// overlap, each of some length and naming a file it has, with names of no
// control characters; find() must give each range at its start; a problem
// is one line; and reading again gives the same table.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/run/line_table.h"

using namespace korvo;
using namespace korvo::run;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t* bytes = nullptr;
    const size_t strings = in.bytes(bytes, in.u16());
    LineSections sections;
    sections.lineStr.assign(bytes, bytes + strings);
    sections.str = sections.lineStr;
    in.bytes(bytes, in.left());
    sections.line.assign(bytes, data + size);

    LineTable table;
    const std::string problem = table.read(sections);
    REQUIRE(problem.find('\n') == std::string::npos);
    const std::vector<LineRange>& ranges = table.ranges();
    for (size_t i = 0; i < ranges.size(); ++i) {
        const LineRange& r = ranges[i];
        REQUIRE(r.begin < r.end, r.begin, r.end);
        REQUIRE(r.file < table.files().size(), r.file);
        REQUIRE(i == 0 || ranges[i - 1].end <= r.begin, i);
        REQUIRE(table.find(r.begin) == &r, r.begin);
        REQUIRE(table.find(r.end - 1) == &r, r.end);
    }
    for (const std::string& name : table.files()) {
        REQUIRE(!name.empty());
        for (char c : name)
            REQUIRE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, c);
    }
    LineTable again;
    REQUIRE(again.read(sections) == problem);
    REQUIRE(again.ranges().size() == ranges.size());
    REQUIRE(again.files() == table.files());
    return 0;
}
