// A path or name as Ferrule's messages and listings print it.
#pragma once
#include <cstdint>
#include <string>

namespace ferrule {

// Control characters (a newline in a name, a terminal's escape) as '?', as
// ls -q shows them, so that every message and every listed entry stays one
// line.
inline std::string shown(std::string path) {
    for (char& c : path)
        if (uint8_t(c) < 0x20 || c == 0x7F)
            c = '?';
    return path;
}

} // namespace ferrule
