// The source line of each code address, from the line programs that GCC
// and the GNU assembler write into an ELF file's DWARF debugging
// information (.debug_line, versions 2 to 5, with the names that version 5
// keeps in .debug_line_str or .debug_str). libelf hands over the sections;
// the line programs are decoded here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::run {

// The bytes of the sections a line table is read from (empty: the file has
// no such section).
struct LineSections {
    std::vector<uint8_t> line;    // .debug_line
    std::vector<uint8_t> lineStr; // .debug_line_str
    std::vector<uint8_t> str;     // .debug_str
};

// Addresses [begin, end) whose code comes from one line of one file.
struct LineRange {
    uint32_t begin;
    uint32_t end;
    uint32_t file; // index into LineTable::files()
    uint32_t line; // from 1; 0: code of no source line (the compiler's own)
};

class LineTable {
public:
    // Decodes every unit of the line programs. A unit that cannot be read
    // is left out (those before and after it stay, as long as its length
    // can be trusted); returns an empty string, or what was wrong with the
    // first unit left out ("the unit at offset $1a2: ...").
    std::string read(const LineSections& sections);

    bool empty() const { return ranges_.empty(); }
    // The range that holds the address, or null.
    const LineRange* find(uint32_t address) const;
    // Full paths where the file says them (a directory of its own, or the
    // compilation directory that version 5 names); control characters
    // shown as '?', and a name the file does not hold as "?".
    const std::vector<std::string>& files() const { return files_; }
    // By address, not overlapping.
    const std::vector<LineRange>& ranges() const { return ranges_; }

private:
    std::vector<std::string> files_;
    std::vector<LineRange> ranges_;
};

} // namespace korvo::run
