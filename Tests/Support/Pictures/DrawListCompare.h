#pragma once
// The draw lists a player writes with QUELT_DRAW_LIST=<file>: one line per
// draw, "frame=F draw=I mesh=... material=... pass=... blend=... depth=...
// stencil=... raster=...". Two runs of one game on two devices must ask for
// the same draws: the first line that differs is named with its frame and
// index.

#include <fstream>
#include <string>
#include <vector>

namespace draw_list
{
inline std::vector<std::string> Read(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "frame F, draw I" of a line, or its place in the list when it does not
// start so.
inline std::string Place(const std::string& line, size_t index)
{
    if (line.compare(0, 6, "frame=") == 0)
    {
        const size_t space = line.find(' ');
        const size_t draw = line.find(" draw=");
        if (space != std::string::npos && draw == space)
        {
            const size_t end = line.find(' ', draw + 1);
            return "frame " + line.substr(6, space - 6) + ", draw " +
                   line.substr(draw + 6, end == std::string::npos ? std::string::npos : end - draw - 6);
        }
    }
    return "line " + std::to_string(index + 1);
}

// Empty when the lists are equal; else the first difference, named by the
// frame and index of the line where the lists part.
inline std::string Compare(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    const size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    for (size_t i = 0; i < common; ++i)
        if (expected[i] != actual[i])
            return Place(expected[i], i) + " differs:\n  expected " + expected[i] + "\n  got      " + actual[i];
    if (expected.size() > common)
        return Place(expected[common], common) + " is missing: " + expected[common] + " (" +
               std::to_string(expected.size()) + " draws expected, " + std::to_string(actual.size()) + " got)";
    if (actual.size() > common)
        return Place(actual[common], common) + " is extra: " + actual[common] + " (" + std::to_string(expected.size()) +
               " draws expected, " + std::to_string(actual.size()) + " got)";
    return std::string();
}
} // namespace draw_list
