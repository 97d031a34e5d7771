// Numbers as Ferrule's messages write them.
#pragma once
#include <cstdint>
#include <string>

namespace ferrule {

// 822272 -> "822,272".
std::string withCommas(uint64_t n);

} // namespace ferrule
