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

// Filling with one of the array's own elements: the block moves (its strings
// are moved out and the old block freed) before the new elements are made,
// so they must copy from the element's new place.
TEST(DynamicArray, ResizeWithAnOwnElementCopiesItAfterTheBlockMoves)
{
    const QueltStr longText("a text long enough to live on the heap, not inline");
    struct Case
    {
        const char* name;
        size_t from;
        size_t element;
        size_t to;
    };
    const Case cases[] = {
        {"the first element, growing past the capacity", 1, 0, 40},
        {"the last of several, growing past the capacity", 3, 2, 100},
        {"growing within the capacity", 3, 1, 3},
        {"shrinking", 3, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<QueltStr> strings;
        for (size_t i = 0; i < c.from; ++i)
            strings.push_back(longText + std::to_string(i).c_str());
        strings.shrink_to_fit();
        const QueltStr expected = strings[c.element];
        strings.resize_initialized(c.to, strings[c.element]);
        ASSERT_EQ(strings.size(), c.to);
        for (size_t i = c.from; i < c.to; ++i)
            EXPECT_EQ(strings[i], expected) << i;
        if (c.element < c.to)
        {
            EXPECT_EQ(strings[c.element], expected) << "the element itself is left as it was";
        }
    }

    // Borrowed memory is copied into an owned block; the owner stays intact.
    QueltStr owner[2] = {"one", longText};
    dynamic_array<QueltStr> borrowed(owner, 2, kMemDynamicArray);
    borrowed.resize_initialized(5, borrowed[1]);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(borrowed[i], longText) << i;
    EXPECT_EQ(owner[1], longText);

    // Trivial elements move bytewise; the same holds.
    dynamic_array<int> numbers;
    numbers.push_back(7);
    numbers.push_back(9);
    numbers.shrink_to_fit();
    numbers.resize_initialized(64, numbers[1]);
    for (size_t i = 2; i < 64; ++i)
        EXPECT_EQ(numbers[i], 9) << i;
}
} // namespace
