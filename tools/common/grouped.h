// Whole numbers as the programs' messages and reports write them for people.
#pragma once
#include <cstdint>
#include <string>

namespace korvo::tools {

// n in decimal, its digits in groups of three from the right, set apart
// with commas: 1234567 -> "1,234,567", 999 -> "999".
std::string grouped(uint64_t n);

// value with `decimals` digits after the point (rounded as printf rounds),
// its whole part grouped as grouped() does: 9532.04, 1 -> "9,532.0".
std::string grouped(double value, int decimals);

// n grouped and the noun for that many: (1, "pass", "passes") -> "1 pass",
// (2500, ...) -> "2,500 passes"; none is "0 passes".
std::string counted(uint64_t n, const char* one, const char* many);

} // namespace korvo::tools
