#pragma once
// Reading the assembly text of a team-made program that a pass adds to
// (fog, reflections): the registers it already uses, so the added code takes
// the next free ones.

#include "Tools/GameBuilder/ShaderWriter.h"

#include <algorithm>
#include <regex>
#include <string>

namespace team_made_program_text
{
// The highest number the pattern's first group matches in the text ("r([0-9]+)"
// for temporaries), -1 where it matches nothing.
inline int HighestRegister(const std::string& text, const std::string& pattern)
{
    int highest = -1;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        highest = std::max(highest, std::stoi((*it)[1].str()));
    return highest;
}

// The first constant register that neither the Direct3D 9 stage's text nor
// its parameters (a matrix takes four) use.
inline int FirstFreeConstant(const std::string& text, const TeamMadeD3D9Stage& stage)
{
    int constants = HighestRegister(text, "\\bc([0-9]+)\\b");
    for (const TeamMadeD3D9Parameter& parameter : stage.parameters)
        constants = std::max(constants, parameter.reg + (parameter.matrix ? 3 : 0));
    return constants + 1;
}
} // namespace team_made_program_text
