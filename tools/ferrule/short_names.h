// 8.3 names for a folder's entries.
//
// A host name that is already a valid 8.3 name (a base of 1 to 8
// characters, an optional extension of 1 to 3 after one dot, each character
// a letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~) keeps it, in
// upper case; where its base or its extension is all lower case, the entry
// says so (byte 12), so that DOS tools show and extract it as it was. Any
// other name is shortened the way DOS tools do: leading dots, spaces and
// the base's other dots are dropped, letters go to upper case, every other
// character (a whole UTF-8 sequence) becomes '_', the extension is what
// follows the last dot, cut to 3, and the base is cut to leave room for a
// tail "~N", with N the least number from 1 on that no other entry of the
// folder holds. Names that fit are placed first, so a shortened name never
// takes one that fits. Everything goes in byte order of the host names, so
// the result depends on the folder's names alone, not on the order given.
#pragma once
#include <string>
#include <vector>

namespace ferrule {

// At most this many entries in one folder: the FAT limit of 65,536 entries,
// "." and ".." included.
constexpr size_t kMaxFolderEntries = 65534;

struct ShortName {
    char name[11];          // as stored: 8 + 3, space padded
    unsigned char caseFlags;
    // The name DOS tools show ("readme.txt", "LONGFI~1.TXT").
    std::string shown;
    // The shown name differs from the host's: the entry was renamed.
    bool renamed;
};

// The name DOS tools show for a stored one: the base and the extension
// without their padding, a dot between them where there is an extension,
// each in lower case where `caseFlags` says so.
std::string shownName(const char stored[11], unsigned char caseFlags);

// One short name for each host name, in the order given. Every stored name
// differs from every other. At most kMaxFolderEntries names.
std::vector<ShortName> shortenNames(const std::vector<std::string>& hostNames);

} // namespace ferrule
