/*
 * Checks the order, merging and selective clearing of the error list by flattening its entries to
 * short strings. Expected lists are compared whole, so a wrong order fails as surely as a missing
 * entry.
 */
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Listed(const ShaderErrorList& list)
{
    std::vector<std::string> out;
    for (const ShaderError& e : list)
        out.push_back(std::string(e.warning ? "W" : "E") + std::to_string(e.line) + " " + e.message.c_str());
    return out;
}
} // namespace

TEST(ShaderErrorList, ErrorsFirstThenByLineAndMessageWithoutRepeats)
{
    ShaderErrorList list;
    list.AddError("unused variable", 3, true, false);
    list.AddError("syntax error", 9, false, false);
    // Differs from the entry before it only in the runtime flag, which the ordering ignores, so
    // the set stays as it was.
    list.AddError("syntax error", 9, false, true);
    list.AddError("syntax error", 2, false, false);
    list.AddError("bad token", 9, false, false);
    EXPECT_EQ(Listed(list),
              (std::vector<std::string>{"E2 syntax error", "E9 bad token", "E9 syntax error", "W3 unused variable"}));
    EXPECT_TRUE(list.HasErrors());
    const ShaderError& first = *list.begin();
    EXPECT_EQ(first.code, -1);
    EXPECT_TRUE(first.file.empty());
}

TEST(ShaderErrorList, OnlyRuntimeEntriesSurviveTheClear)
{
    ShaderErrorList list;
    list.AddError("only a warning", 1, true, false);
    EXPECT_FALSE(list.HasErrors());
    list.AddError("parse error", 4, false, false);
    list.AddError("program failed", 0, false, true);
    list.AddError("runtime warning", 0, true, true);
    list.ClearNonRuntime();
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"E0 program failed", "W0 runtime warning"}));
    EXPECT_TRUE(list.HasErrors());
}
