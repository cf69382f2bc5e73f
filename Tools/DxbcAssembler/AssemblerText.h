#pragma once
// The text helpers the DXBC and shader model 3 assemblers share: trimming a
// line and splitting an instruction's operands. Pure functions: any thread.

#include <string>
#include <vector>

namespace AssemblerText
{
// The text without its leading and trailing blanks (spaces, tabs, CRs).
std::string Trim(const std::string& text);

// The comma-separated operands, each trimmed; a comma inside parentheses
// ("l(1, 2, 3, 4)") separates nothing, and an empty last operand is dropped.
std::vector<std::string> SplitOperands(const std::string& text);
} // namespace AssemblerText
