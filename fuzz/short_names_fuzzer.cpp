// Fuzzes Ferrule's 8.3 naming with the names of one folder, separated by
// NUL bytes. Every stored name must be a valid 8.3 name unlike any other,
// a valid upper-case name must be kept, the shown name must follow from
// the stored one, and the folder's names must come out the same in the
// reverse order.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/ferrule/dir_entry.h"
#include "tools/ferrule/short_names.h"

using namespace ferrule;

namespace {

bool validChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c));
}

// A part of a stored name: valid characters, then spaces to its end.
size_t partLength(const char* part, size_t width) {
    size_t n = 0;
    while (n < width && part[n] != ' ') {
        REQUIRE(validChar(part[n]), part[n]);
        ++n;
    }
    for (size_t i = n; i < width; ++i)
        REQUIRE(part[i] == ' ', int(i));
    return n;
}

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// A valid 8.3 name in upper case: base of 1 to 8, one dot and 1 to 3 more.
bool upperCaseShortName(const std::string& n) {
    const size_t dot = n.find('.');
    const size_t base = dot == std::string::npos ? n.size() : dot;
    if (base < 1 || base > 8 || (dot != std::string::npos && (n.size() - dot - 1 < 1 || n.size() - dot - 1 > 3)))
        return false;
    for (size_t k = 0; k < n.size(); ++k)
        if (k != dot && !validChar(n[k]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names(1);
    for (size_t i = 0; i < size && names.size() < 400; ++i) {
        if (data[i] == 0)
            names.emplace_back();
        else
            names.back() += char(data[i]);
    }
    std::map<std::string, int> copies;
    for (const std::string& n : names)
        ++copies[n];
    const std::vector<ShortName> out = shortenNames(names);
    REQUIRE(out.size() == names.size());
    std::set<std::string> stored;
    for (size_t i = 0; i < out.size(); ++i) {
        const ShortName& s = out[i];
        const size_t base = partLength(s.name, 8), ext = partLength(s.name + 8, 3);
        REQUIRE(base > 0);
        REQUIRE(stored.insert(std::string(s.name, 11)).second, int(i));
        REQUIRE((s.caseFlags & ~(kLowerCaseBase | kLowerCaseExtension)) == 0, s.caseFlags);
        std::string shown(s.name, base);
        if (s.caseFlags & kLowerCaseBase)
            shown = lowered(shown);
        if (ext) {
            const std::string e(s.name + 8, ext);
            shown += "." + (s.caseFlags & kLowerCaseExtension ? lowered(e) : e);
        }
        REQUIRE(shown == s.shown);
        REQUIRE(s.renamed == (s.shown != names[i]));
        // A valid upper-case name that appears once is kept as it is.
        if (!s.renamed)
            REQUIRE(lowered(s.shown) == lowered(names[i]));
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (upperCaseShortName(names[i]) && copies[names[i]] == 1)
            REQUIRE(!out[i].renamed, int(i));

    std::vector<std::string> reversed(names.rbegin(), names.rend());
    const std::vector<ShortName> back = shortenNames(reversed);
    for (size_t i = 0; i < names.size(); ++i) {
        // Equal host names may swap their short names; others may not.
        if (copies[names[i]] == 1)
            REQUIRE(std::memcmp(back[names.size() - 1 - i].name, out[i].name, 11) == 0, int(i));
    }
    return 0;
}
