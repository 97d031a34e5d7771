#include "tools/common/grouped.h"

#include <cstdio>

namespace korvo::tools {

namespace {

// Commas into a run of digits, every three from its right end.
std::string groupDigits(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

std::string grouped(uint64_t n) { return groupDigits(std::to_string(n)); }

std::string grouped(double value, int decimals) {
    char text[400]; // the longest double, 309 digits, with its decimals
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    const size_t sign = s[0] == '-' ? 1 : 0;
    size_t end = sign;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9')
        ++end;
    if (end == sign) // inf or nan: no digits to group
        return s;
    return s.substr(0, sign) + groupDigits(s.substr(sign, end - sign)) + s.substr(end);
}

std::string counted(uint64_t n, const char* one, const char* many) {
    return grouped(n) + " " + (n == 1 ? one : many);
}

} // namespace korvo::tools
