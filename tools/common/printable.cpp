/*
 * Copies the text byte by byte, escaping as it goes; a backslash stays single, so the escaping
 * cannot be undone reliably.
 */
#include "tools/common/printable.h"

namespace korvo::tools {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A signed char would make UTF-8 bytes negative, and so escaped below.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace korvo::tools
