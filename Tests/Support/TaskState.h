#pragma once
// The scheduler's state letter of one thread ('S' asleep in the kernel, 'T'
// stopped, ...) from its /proc stat file, or 0 when it cannot be read.

#include <fstream>
#include <iterator>
#include <string>

inline char TaskStateFromStat(const std::string& statPath)
{
    std::ifstream stat(statPath);
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}
