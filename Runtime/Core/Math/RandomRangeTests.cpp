/*
 * Pins down RangeInt by running generators from equal seeds side by side and comparing both the
 * values and the state left behind. The state matters because one draw more or less would shift
 * every later number.
 */
#include "Runtime/Core/Math/RandomRange.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
bool SameState(const Rand& a, const Rand& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

TEST(RandomRange, EqualBoundsDoNotDraw)
{
    Rand r(42);
    const Rand before = r;
    EXPECT_EQ(r.RangeInt(5, 5), 5);
    EXPECT_TRUE(SameState(r, before));
}

TEST(RandomRange, FreeFunctionDrawsLikeTheMember)
{
    Rand a(99), b(99);
    for (int i = 0; i < 100; ++i)
    {
        // Both calls must consume the same draws, or the streams would part and later rounds would
        // differ.
        EXPECT_EQ(RangeInt(a, -50, 50), b.RangeInt(-50, 50));
        EXPECT_EQ(RangeInt(a, 7, 7), b.RangeInt(7, 7));
    }
    EXPECT_TRUE(SameState(a, b));
}

TEST(RandomRange, UnitRangeAlwaysGivesMinButAdvances)
{
    Rand r(7);
    for (int i = 0; i < 100; ++i)
    {
        const Rand before = r;
        EXPECT_EQ(r.RangeInt(0, 1), 0);
        EXPECT_FALSE(SameState(r, before));
    }
}

TEST(RandomRange, FormulaAndBoundsInBothDirections)
{
    Rand r(123), shadow(123);
    for (int i = 0; i < 1000; ++i)
    {
        const int up = r.RangeInt(-3, 10);
        // A draw with remainder 5 gives -3 + 5 = 2 here and 10 - 5 = 5 in the reversed call below.
        // The first bound is included and the second is not, in either direction.
        EXPECT_EQ(up, int(std::uint32_t(-3) + shadow.Get() % 13u));
        EXPECT_GE(up, -3);
        EXPECT_LT(up, 10);
        const int down = r.RangeInt(10, -3);
        EXPECT_EQ(down, int(10u - shadow.Get() % 13u));
        EXPECT_LE(down, 10);
        EXPECT_GT(down, -3);
    }
}

TEST(RandomRange, FullIntRangeStaysInRange)
{
    Rand r(1);
    for (int i = 0; i < 1000; ++i)
    {
        // The span is 2^32 - 1, too large for int but not for 32-bit unsigned arithmetic.
        const int v = r.RangeInt(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
        const int w = r.RangeInt(INT_MAX, INT_MIN);
        EXPECT_GT(w, INT_MIN);
    }
}
