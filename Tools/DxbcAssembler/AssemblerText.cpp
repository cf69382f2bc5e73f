/*
 * Cuts assembler text into pieces in one pass: SplitOperands counts open parentheses and passes
 * each piece through Trim.
 */
#include "Tools/DxbcAssembler/AssemblerText.h"

namespace AssemblerText
{
std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    // Text of blanks alone ends here.
    if (begin == std::string::npos)
        return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : text)
    {
        if (c == '(')
            ++depth;
        if (c == ')')
            --depth;
        if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    // An empty operand in the middle stays, so "a,,b" gives three parts but "a," only one.
    if (!Trim(current).empty())
        parts.push_back(Trim(current));
    return parts;
}
} // namespace AssemblerText
