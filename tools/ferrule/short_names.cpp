/*
 * Gives a folder's host names unique 11-byte stored names in two passes over one sorted list of
 * indices. The first pass places names that already fit; the second mangles the others and numbers
 * each until a free name turns up. Both claim names in the same set of padded keys, so that set
 * alone decides what is taken. Results go back to each name's original index.
 */
#include "tools/ferrule/short_names.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tools/ferrule/dir_entry.h"

namespace ferrule {
namespace {

bool validShortChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also matches the string's closing zero, so without the test a NUL byte would pass as
    // valid.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
char toUpper(unsigned char c) { return char(isLower(c) ? c - 'a' + 'A' : c); }

std::string_view::size_type lastDot(std::string_view s) { return s.rfind('.'); }

// Whether a name part is valid once upper-cased; `lower` says whether its
// letters are all lower case (and it has one).
bool fitsPart(std::string_view part, size_t most, bool& lower) {
    // An empty part fails, which sends ".profile" and "notes." to be shortened.
    if (part.empty() || part.size() > most)
        return false;
    bool anyLower = false, anyUpper = false;
    for (unsigned char c : part) {
        anyLower |= isLower(c);
        anyUpper |= isUpper(c);
        if (!validShortChar(uint8_t(toUpper(c))))
            return false;
    }
    lower = anyLower && !anyUpper;
    return true;
}

struct Candidate {
    std::string base, extension;
    unsigned char caseFlags = 0;
};

// The name as it stands, where it is a valid 8.3 name.
bool fitting(std::string_view host, Candidate& out) {
    // With no dot, npos makes `base` the whole name. Both parts are checked before `out` is
    // touched; it must come in empty, because characters are appended.
    const auto dot = lastDot(host);
    const std::string_view base = host.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
    bool baseLower = false, extLower = false;
    if (!fitsPart(base, 8, baseLower))
        return false;
    if (dot != std::string_view::npos && !fitsPart(ext, 3, extLower))
        return false;
    for (char c : base)
        out.base += toUpper(uint8_t(c));
    for (char c : ext)
        out.extension += toUpper(uint8_t(c));
    out.caseFlags = uint8_t((baseLower ? kLowerCaseBase : 0) | (extLower ? kLowerCaseExtension : 0));
    return true;
}

// Upper case, valid characters, dots and spaces dropped, anything else '_'
// (a UTF-8 sequence as one character).
std::string mangled(std::string_view part, size_t most) {
    std::string out;
    for (size_t i = 0; i < part.size() && out.size() < most; ++i) {
        const unsigned char c = uint8_t(part[i]);
        if (c == '.' || c == ' ')
            continue;
        if (c >= 0xC0)  // a sequence's lead byte: skip what follows it
            while (i + 1 < part.size() && (uint8_t(part[i + 1]) & 0xC0) == 0x80)
                ++i;
        const char upper = toUpper(c);
        out += validShortChar(uint8_t(upper)) ? upper : '_';
    }
    return out;
}

// Pads to the 11 stored bytes, so base "AB" with extension "C" and base "A" with "BC" stay
// different keys.
std::string key(const std::string& base, const std::string& extension) {
    std::string k = base;
    k.resize(8, ' ');
    k += extension;
    k.resize(11, ' ');
    return k;
}

std::string shownPart(std::string_view part, bool lower) {
    // For a part of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0: the part
    // becomes empty.
    part = part.substr(0, part.find_last_not_of(' ') + 1);
    std::string s(part);
    if (lower)
        for (char& c : s)
            if (isUpper(uint8_t(c)))
                c = char(c - 'A' + 'a');
    return s;
}

} // namespace

std::string shownName(const char stored[11], unsigned char caseFlags) {
    std::string shown = shownPart(std::string_view(stored, 8), caseFlags & kLowerCaseBase);
    const std::string extension = shownPart(std::string_view(stored + 8, 3), caseFlags & kLowerCaseExtension);
    if (!extension.empty())
        shown += "." + extension;
    return shown;
}

std::vector<ShortName> shortenNames(const std::vector<std::string>& hostNames) {
    std::vector<size_t> order(hostNames.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

    std::vector<Candidate> chosen(hostNames.size());
    std::vector<bool> placed(hostNames.size(), false);
    std::unordered_set<std::string> taken;
    taken.reserve(hostNames.size() * 2);
    for (size_t i : order) {
        Candidate c;
        // "README" and "Readme" give the same key: the first in byte order, "README", keeps it,
        // and the other becomes "README~1" below if that is free.
        if (fitting(hostNames[i], c) && taken.insert(key(c.base, c.extension)).second) {
            chosen[i] = std::move(c);
            placed[i] = true;
        }
    }
    std::unordered_map<std::string, unsigned> nextTail;
    for (size_t i : order) {
        if (placed[i])
            continue;
        std::string_view host = hostNames[i];
        // min covers a name of dots alone, where npos would remove more than there is; its base is
        // then empty and the tail is the whole name.
        host.remove_prefix(std::min(host.find_first_not_of('.'), host.size()));
        const auto dot = lastDot(host);
        Candidate c;
        c.extension = dot == std::string_view::npos ? std::string() : mangled(host.substr(dot + 1), 3);
        const std::string base = mangled(host.substr(0, dot), 8);
        // Tails below the last one this base and extension took are all
        // taken: the search goes on from there, so that a folder of many
        // alike names costs no more than one search each.
        unsigned& n = nextTail.try_emplace(key(base, c.extension), 1).first->second;
        for (;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            // "archive.tar.gz" has base "ARCHIVET" and becomes "ARCHIV~1.GZ"; from ~10 on one more
            // letter goes. Within kMaxFolderEntries the tail has at most six characters, so 8 -
            // tail.size() cannot wrap.
            c.base = base.substr(0, 8 - tail.size()) + tail;
            if (taken.insert(key(c.base, c.extension)).second)
                break;
        }
        // `n` refers into the map, so the next name with this base and extension starts past the
        // tail just used.
        ++n;
        chosen[i] = std::move(c);
    }

    std::vector<ShortName> out(hostNames.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Candidate& c = chosen[i];
        ShortName& s = out[i];
        std::memcpy(s.name, key(c.base, c.extension).data(), 11);
        s.caseFlags = c.caseFlags;
        s.shown = shownName(s.name, s.caseFlags);
        // "ReadMe" fits but is shown as "README", so it counts as renamed too.
        s.renamed = s.shown != hostNames[i];
    }
    return out;
}

} // namespace ferrule
