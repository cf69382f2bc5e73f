#include "Runtime/Core/Containers/dynamic_array.h"

#include "Runtime/Core/Utilities/QueltStr.h"

#include <gtest/gtest.h>

namespace
{
// Strings keep short text inside themselves, so a bytewise move leaves the
// copy pointing into the old block: growth must move them properly.
TEST(DynamicArray, StringsSurviveManyGrowths)
{
    dynamic_array<QueltStr> strings;
    for (int i = 0; i < 1000; ++i)
        strings.push_back(QueltStr(i % 2 ? "short" : "a text long enough to live on the heap, not inline") +
                          std::to_string(i).c_str());
    ASSERT_EQ(strings.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
    {
        const QueltStr expected = QueltStr(i % 2 ? "short" : "a text long enough to live on the heap, not inline") +
                                  std::to_string(i).c_str();
        EXPECT_EQ(strings[i], expected) << i;
    }
    strings.shrink_to_fit();
    EXPECT_EQ(strings[999], QueltStr("short999"));
}

TEST(DynamicArray, GrowingBorrowedStringsCopiesAndLeavesTheOwnerIntact)
{
    QueltStr owner[2] = {"one", "two"};
    dynamic_array<QueltStr> borrowed(owner, 2, kMemDynamicArray);
    borrowed.push_back("three");
    EXPECT_EQ(borrowed[0], QueltStr("one"));
    EXPECT_EQ(borrowed[2], QueltStr("three"));
    EXPECT_EQ(owner[0], QueltStr("one"));
    EXPECT_EQ(owner[1], QueltStr("two"));
}
} // namespace
