// printf into a string: korvo-run's one-line messages.
#pragma once
#include <cstdio>
#include <string>

namespace korvo::run {

// The text, cut at 400 characters.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char line[400];
    std::snprintf(line, sizeof line, pattern, args...);
    return line;
}

} // namespace korvo::run
