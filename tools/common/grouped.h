// Whole numbers as the programs' messages and reports write them for people.
#pragma once
#include <cstdint>
#include <string>

namespace korvo::tools {

// n in decimal, its digits in groups of three from the right, set apart
// with commas: 1234567 -> "1,234,567", 999 -> "999".
std::string grouped(uint64_t n);

} // namespace korvo::tools
