/*
 * Puts a comma wherever the digits still to come are a multiple of three, except at the start.
 */
#include "tools/ferrule/number_text.h"

namespace ferrule {

std::string withCommas(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace ferrule
