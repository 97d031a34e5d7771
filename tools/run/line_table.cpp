#include "tools/run/line_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace korvo::run {

namespace {

// Standard opcodes of the line program.
enum : uint8_t {
    kCopy = 1, kAdvancePc, kAdvanceLine, kSetFile, kSetColumn, kNegateStmt, kSetBasicBlock, kConstAddPc,
    kFixedAdvancePc, kSetPrologueEnd, kSetEpilogueBegin, kSetIsa,
};
// Extended opcodes.
enum : uint8_t { kEndSequence = 1, kSetAddress = 2, kDefineFile = 3 };
// What a version 5 entry field holds, and the forms it may be written in.
enum : uint64_t { kPath = 1, kDirectoryIndex = 2 };
enum : uint64_t {
    kFormBlock2 = 0x03, kFormBlock4 = 0x04, kFormData2 = 0x05, kFormData4 = 0x06, kFormData8 = 0x07,
    kFormString = 0x08, kFormBlock = 0x09, kFormBlock1 = 0x0a, kFormData1 = 0x0b, kFormFlag = 0x0c,
    kFormSdata = 0x0d, kFormStrp = 0x0e, kFormUdata = 0x0f, kFormSecOffset = 0x17, kFormFlagPresent = 0x19,
    kFormStrx = 0x1a, kFormStrpSup = 0x1d, kFormData16 = 0x1e, kFormLineStrp = 0x1f, kFormStrx1 = 0x25,
    kFormStrx2 = 0x26, kFormStrx3 = 0x27, kFormStrx4 = 0x28,
};

// Big-endian reads within [pos, end) of one section; past the end a read
// gives 0 and marks the reader failed, so that a unit is checked once, at
// the end of each step.
struct Reader {
    const uint8_t* data;
    size_t pos, end;
    bool failed = false;

    bool has(size_t n) {
        if (n > end - pos) {
            failed = true;
            pos = end;
            return false;
        }
        return true;
    }
    uint64_t fixed(size_t n) {
        if (!has(n))
            return 0;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = v << 8 | data[pos + i];
        pos += n;
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(fixed(1)); }
    uint64_t uleb() {
        uint64_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            if (!has(1))
                return 0;
            const uint8_t b = data[pos++];
            if (shift < 64)
                v |= uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80))
                return v;
        }
    }
    int64_t sleb() {
        uint64_t v = 0;
        unsigned shift = 0;
        uint8_t b;
        do {
            if (!has(1))
                return 0;
            b = data[pos++];
            if (shift < 64)
                v |= uint64_t{b & 0x7Fu} << shift;
            shift += 7;
        } while (b & 0x80);
        if (shift < 64 && (b & 0x40))
            v |= ~uint64_t{0} << shift;
        return static_cast<int64_t>(v);
    }
    // A NUL-terminated string.
    std::string string() {
        const uint8_t* from = data + pos;
        const uint8_t* nul = std::find(from, data + end, 0);
        if (nul == data + end) {
            failed = true;
            pos = end;
            return {};
        }
        pos += static_cast<size_t>(nul - from) + 1;
        return std::string(reinterpret_cast<const char*>(from), static_cast<size_t>(nul - from));
    }
    void skip(uint64_t n) {
        if (n > end - pos) {
            failed = true;
            pos = end;
        } else {
            pos += static_cast<size_t>(n);
        }
    }
};

// The string at `offset` of a string section; empty where there is none.
std::string stringAt(const std::vector<uint8_t>& section, uint64_t offset) {
    if (offset >= section.size())
        return {};
    Reader r{section.data(), static_cast<size_t>(offset), section.size()};
    std::string s = r.string();
    return r.failed ? std::string() : s;
}

std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "$%llx", static_cast<unsigned long long>(v));
    return text;
}

bool absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string joined(const std::string& directory, const std::string& name) {
    if (absolute(name) || directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// A unit being read: its header's values and the files it names.
struct Unit {
    unsigned version = 0;
    unsigned offsetSize = 4;
    unsigned minimumLength = 1;
    unsigned maximumOps = 1;
    bool defaultIsStmt = true;
    int lineBase = 0;
    unsigned lineRange = 1;
    unsigned opcodeBase = 1;
    std::vector<uint8_t> argumentCounts; // of standard opcodes 1 .. opcodeBase - 1
    std::vector<std::string> directories;
    std::vector<std::string> files; // full paths, as the file register numbers them
};

class Decoder {
public:
    Decoder(const LineSections& sections, std::vector<std::string>& files, std::vector<LineRange>& ranges)
        : sections_(sections), files_(files), ranges_(ranges) {}

    // The unit at r.pos; r.pos ends past it. Returns what is wrong, or "".
    std::string unit(Reader& r);

private:
    std::string header(Reader& r, Unit& u, size_t unitEnd);
    std::string entries(Reader& r, Unit& u, bool directories);
    std::string value(Reader& r, const Unit& u, uint64_t form, std::string* text, uint64_t* number);
    std::string program(Reader& r, const Unit& u);
    uint32_t fileIndex(const std::string& path);

    const LineSections& sections_;
    std::vector<std::string>& files_;
    std::vector<LineRange>& ranges_;
    std::map<std::string, uint32_t> known_;
};

// A name not known (an empty one, or one this file does not hold) is "?".
uint32_t Decoder::fileIndex(const std::string& path) {
    std::string shown = path.empty() || path.back() == '/' ? path + "?" : path;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    auto [it, added] = known_.emplace(shown, static_cast<uint32_t>(files_.size()));
    if (added)
        files_.push_back(shown);
    return it->second;
}

std::string Decoder::unit(Reader& r) {
    uint64_t length = r.fixed(4);
    Unit u;
    if (length == 0xFFFFFFFF) {
        length = r.fixed(8);
        u.offsetSize = 8;
    } else if (length >= 0xFFFFFFF0) {
        r.pos = r.end;
        return "a unit length of reserved value " + hex(length);
    }
    if (r.failed || length > r.end - r.pos) {
        r.pos = r.end;
        return "it runs past the end of the section";
    }
    const size_t unitEnd = r.pos + static_cast<size_t>(length);
    Reader body{r.data, r.pos, unitEnd};
    r.pos = unitEnd;
    if (std::string e = header(body, u, unitEnd); !e.empty())
        return e;
    return program(body, u);
}

std::string Decoder::header(Reader& r, Unit& u, size_t unitEnd) {
    u.version = static_cast<unsigned>(r.fixed(2));
    if (r.failed || u.version < 2 || u.version > 5)
        return "version " + std::to_string(u.version) + ", where 2 to 5 are known";
    if (u.version >= 5) {
        const unsigned addressSize = r.u8();
        const unsigned selectorSize = r.u8();
        if (addressSize != 2 && addressSize != 4 && addressSize != 8)
            return "an address size of " + std::to_string(addressSize);
        if (selectorSize != 0)
            return "segment selectors, which the 68000 has none of";
    }
    const uint64_t headerLength = r.fixed(u.offsetSize);
    if (r.failed || headerLength > unitEnd - r.pos)
        return "its header runs past the unit";
    const size_t programStart = r.pos + static_cast<size_t>(headerLength);
    Reader h{r.data, r.pos, programStart};
    u.minimumLength = h.u8();
    if (u.version >= 4)
        u.maximumOps = h.u8();
    u.defaultIsStmt = h.u8() != 0;
    u.lineBase = static_cast<int8_t>(h.u8());
    u.lineRange = h.u8();
    u.opcodeBase = h.u8();
    if (h.failed)
        return "its header is cut short";
    if (u.maximumOps == 0)
        return "a maximum of 0 operations per instruction";
    if (u.opcodeBase == 0)
        return "an opcode base of 0";
    for (unsigned i = 1; i < u.opcodeBase; ++i)
        u.argumentCounts.push_back(h.u8());
    if (u.version >= 5) {
        if (std::string e = entries(h, u, true); !e.empty())
            return e;
        if (std::string e = entries(h, u, false); !e.empty())
            return e;
    } else {
        // Directories from 1 (0 is the compilation directory, which only
        // the unit's .debug_info entry names), then files from 1.
        u.directories.emplace_back();
        for (std::string d = h.string(); !h.failed && !d.empty(); d = h.string())
            u.directories.push_back(std::move(d));
        u.files.emplace_back();
        for (std::string name = h.string(); !h.failed && !name.empty(); name = h.string()) {
            const uint64_t directory = h.uleb();
            h.uleb(); // time
            h.uleb(); // size
            u.files.push_back(joined(directory < u.directories.size() ? u.directories[directory] : "", name));
        }
    }
    if (h.failed)
        return "its header is cut short";
    r.pos = programStart;
    return {};
}

// Version 5's tables of directories and files: the fields of each entry
// (what each holds and its form), the count, the entries.
std::string Decoder::entries(Reader& r, Unit& u, bool directories) {
    const unsigned fieldCount = r.u8();
    std::vector<std::pair<uint64_t, uint64_t>> fields; // content, form
    for (unsigned i = 0; i < fieldCount; ++i) {
        const uint64_t content = r.uleb();
        fields.emplace_back(content, r.uleb());
    }
    const uint64_t count = r.uleb();
    // Each entry takes at least a byte, except for fields of no bytes; no
    // count of more than the header holds is believed.
    if (r.failed || count > r.end - r.pos)
        return std::string("its ") + (directories ? "directory" : "file") + " table is cut short";
    for (uint64_t i = 0; i < count; ++i) {
        std::string path;
        uint64_t directory = 0;
        for (const auto& [content, form] : fields) {
            std::string e;
            if (content == kPath)
                e = value(r, u, form, &path, nullptr);
            else if (content == kDirectoryIndex)
                e = value(r, u, form, nullptr, &directory);
            else
                e = value(r, u, form, nullptr, nullptr);
            if (!e.empty())
                return e;
        }
        if (r.failed)
            return std::string("its ") + (directories ? "directory" : "file") + " table is cut short";
        if (directories) {
            // Directories other than the first (the compilation directory)
            // may be relative to it.
            u.directories.push_back(u.directories.empty() ? path : joined(u.directories.front(), path));
        } else {
            u.files.push_back(joined(directory < u.directories.size() ? u.directories[directory] : "", path));
        }
    }
    return {};
}

// One field of a version 5 entry: text for a path, a number for an index,
// or skipped.
std::string Decoder::value(Reader& r, const Unit& u, uint64_t form, std::string* text, uint64_t* number) {
    uint64_t n = 0;
    std::string s;
    switch (form) {
    case kFormString: s = r.string(); break;
    case kFormLineStrp: s = stringAt(sections_.lineStr, r.fixed(u.offsetSize)); break;
    case kFormStrp: s = stringAt(sections_.str, r.fixed(u.offsetSize)); break;
    // Strings of another file or through a unit's string offsets: not
    // known here.
    case kFormStrpSup: case kFormSecOffset: r.fixed(u.offsetSize); break;
    case kFormStrx: r.uleb(); break;
    case kFormStrx1: r.fixed(1); break;
    case kFormStrx2: r.fixed(2); break;
    case kFormStrx3: r.fixed(3); break;
    case kFormStrx4: r.fixed(4); break;
    case kFormUdata: n = r.uleb(); break;
    case kFormSdata: n = static_cast<uint64_t>(r.sleb()); break;
    case kFormData1: case kFormFlag: n = r.fixed(1); break;
    case kFormData2: n = r.fixed(2); break;
    case kFormData4: n = r.fixed(4); break;
    case kFormData8: n = r.fixed(8); break;
    case kFormData16: r.skip(16); break;
    case kFormFlagPresent: n = 1; break;
    case kFormBlock: r.skip(r.uleb()); break;
    case kFormBlock1: r.skip(r.fixed(1)); break;
    case kFormBlock2: r.skip(r.fixed(2)); break;
    case kFormBlock4: r.skip(r.fixed(4)); break;
    default: return "an entry field of form " + hex(form) + ", which a line table does not use";
    }
    if (text)
        *text = s;
    if (number)
        *number = n;
    return {};
}

// Runs the line program, turning its rows into ranges: each row holds the
// addresses from its own to the next row's of its sequence.
std::string Decoder::program(Reader& r, const Unit& u) {
    std::vector<uint32_t> files; // the unit's files as indices into files_
    for (const std::string& f : u.files)
        files.push_back(fileIndex(f));
    // Version 5 numbers files from 0, the others from 1 (entry 0 above
    // stands for no file).
    struct State {
        uint64_t address = 0;
        uint64_t opIndex = 0;
        uint64_t file = 1;
        uint64_t line = 1; // added to modulo 2^64: a line below 1 or above 2^31 is none
    };
    State s;
    bool open = false; // a row of this sequence is waiting for its end
    State row;
    auto emit = [&](bool endSequence) {
        if (open && s.address > row.address && row.address <= 0xFFFFFFFF && row.file < files.size() &&
            !(u.version < 5 && row.file == 0)) {
            const uint64_t end = std::min<uint64_t>(s.address, 0xFFFFFFFF);
            const uint32_t line = row.line <= INT32_MAX ? static_cast<uint32_t>(row.line) : 0;
            ranges_.push_back({static_cast<uint32_t>(row.address), static_cast<uint32_t>(end),
                               files[static_cast<size_t>(row.file)], line});
        }
        open = !endSequence;
        row = s;
    };
    auto advance = [&](uint64_t operations) {
        const uint64_t total = s.opIndex + operations;
        s.address += u.minimumLength * (total / u.maximumOps);
        s.opIndex = total % u.maximumOps;
    };
    while (r.pos < r.end && !r.failed) {
        const uint8_t op = r.u8();
        if (op >= u.opcodeBase) {
            if (u.lineRange == 0)
                return "special opcodes with a line range of 0";
            const unsigned adjusted = op - u.opcodeBase;
            advance(adjusted / u.lineRange);
            s.line += static_cast<uint64_t>(u.lineBase + static_cast<int>(adjusted % u.lineRange));
            emit(false);
            continue;
        }
        switch (op) {
        case 0: { // extended
            const uint64_t length = r.uleb();
            if (r.failed || length == 0 || length > r.end - r.pos)
                return "an extended opcode runs past the unit";
            const size_t next = r.pos + static_cast<size_t>(length);
            const uint8_t sub = r.u8();
            if (sub == kEndSequence) {
                emit(true);
                s = State{};
            } else if (sub == kSetAddress) {
                const size_t size = static_cast<size_t>(length - 1);
                if (size == 0 || size > 8)
                    return "an address of " + std::to_string(size) + " bytes";
                s.address = r.fixed(size);
                s.opIndex = 0;
            } else if (sub == kDefineFile && u.version < 5) {
                const std::string name = r.string();
                const uint64_t directory = r.uleb();
                files.push_back(
                    fileIndex(joined(directory < u.directories.size() ? u.directories[directory] : "", name)));
            }
            r.pos = next; // the rest of it, and those not known, skipped
            break;
        }
        case kCopy: emit(false); break;
        case kAdvancePc: advance(r.uleb()); break;
        case kAdvanceLine: s.line += static_cast<uint64_t>(r.sleb()); break;
        case kSetFile: s.file = r.uleb(); break;
        case kSetColumn: r.uleb(); break;
        case kNegateStmt: case kSetBasicBlock: case kSetPrologueEnd: case kSetEpilogueBegin: break;
        case kConstAddPc:
            if (u.lineRange == 0)
                return "special opcodes with a line range of 0";
            advance((255u - u.opcodeBase) / u.lineRange);
            break;
        case kFixedAdvancePc:
            s.address += r.fixed(2);
            s.opIndex = 0;
            break;
        case kSetIsa: r.uleb(); break;
        default: // an opcode of a later version: its arguments skipped
            for (unsigned i = 0; i < u.argumentCounts[op - 1u]; ++i)
                r.uleb();
        }
    }
    if (r.failed)
        return "its line program is cut short";
    return {};
}

} // namespace

std::string LineTable::read(const LineSections& sections) {
    files_.clear();
    ranges_.clear();
    std::string first;
    Decoder decoder(sections, files_, ranges_);
    Reader r{sections.line.data(), 0, sections.line.size()};
    while (r.pos < r.end) {
        const size_t at = r.pos;
        const std::string problem = decoder.unit(r);
        if (!problem.empty() && first.empty())
            first = "the unit at offset " + hex(at) + ": " + problem;
    }
    // By address; where sequences overlap (code the linker dropped keeps its
    // rows, at address 0), the earlier range is cut where the later begins,
    // and one of the same start is left out.
    std::stable_sort(ranges_.begin(), ranges_.end(),
                     [](const LineRange& a, const LineRange& b) { return a.begin < b.begin; });
    std::vector<LineRange> kept;
    for (const LineRange& range : ranges_) {
        if (!kept.empty() && kept.back().begin == range.begin)
            continue;
        if (!kept.empty() && kept.back().end > range.begin)
            kept.back().end = range.begin;
        kept.push_back(range);
    }
    ranges_ = std::move(kept);
    return first;
}

const LineRange* LineTable::find(uint32_t address) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                               [](uint32_t a, const LineRange& r) { return a < r.begin; });
    if (it == ranges_.begin())
        return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

} // namespace korvo::run
