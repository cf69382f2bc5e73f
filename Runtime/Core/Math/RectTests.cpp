/*
 * Fixes the edge conventions of RectT, its in-place edits and its memory layout, for both the
 * float and the int form.
 */
#include "Runtime/Core/Math/Rect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

TEST(Rect, ContainsIsHalfOpenAndIntersectsIsClosed)
{
    const Rectf r(0, 0, 10, 10);
    EXPECT_FALSE(r.Contains(10, 5));
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_FALSE(r.Contains(Vector2f(5, 10)));
    EXPECT_TRUE(r.Contains(Vector2f(9.99f, 9.99f)));
    EXPECT_TRUE(RectInt(0, 0, 10, 10).Intersects(RectInt(10, 0, 5, 5)));
    EXPECT_FALSE(RectInt(0, 0, 10, 10).Intersects(RectInt(11, 0, 5, 5)));
    // The second rectangle spans y from -6 to -1, so it ends short of the first one's top edge at
    // 0.
    EXPECT_FALSE(RectInt(0, 0, 10, 10).Intersects(RectInt(0, -6, 5, 5)));
}

TEST(Rect, EdgesAndEmptiness)
{
    Rectf r(2, 3, 10, 20);
    EXPECT_EQ(r.GetXMax(), 12.0f);
    EXPECT_EQ(r.GetBottom(), 23.0f);
    // The right edge stays at 12, so the width drops to 8; SetTop(13) likewise keeps the bottom at
    // 23 and leaves a height of 10.
    r.SetLeft(4);
    EXPECT_EQ(r.x, 4.0f);
    EXPECT_EQ(r.GetRight(), 12.0f);
    r.SetTop(13);
    EXPECT_EQ(r.height, 10.0f);
    r.SetRight(5);
    EXPECT_EQ(r.width, 1.0f);
    r.SetBottom(14);
    EXPECT_EQ(r.height, 1.0f);
    EXPECT_EQ(r.GetCenterPos(), Vector2f(4.5f, 13.5f));
    r.Move(1, 1);
    // Scale multiplies the position as well as the size: (5, 14, 1, 1) becomes (10, 42, 2, 3).
    r.Scale(2, 3);
    EXPECT_EQ(r, Rectf(10, 42, 2, 3));

    // The float threshold itself still counts as empty.
    EXPECT_TRUE(Rectf(0, 0, 0.00001f, 5).IsEmpty());
    EXPECT_FALSE(Rectf(0, 0, 0.00002f, 5).IsEmpty());
    EXPECT_TRUE(RectInt(0, 0, 3, 0).IsEmpty());
    r.Reset();
    EXPECT_EQ(r, Rectf());
}

TEST(Rect, Clamp)
{
    RectInt r(-5, 2, 20, 20);
    // The overlap ends at min(15, 10) = 10 and min(22, 10) = 10, and starts at (0, 2), hence 10 by
    // 8.
    r.Clamp(RectInt(0, 0, 10, 10));
    EXPECT_EQ(r, RectInt(0, 2, 10, 8));
    RectInt apart(20, 20, 5, 5);
    // The raw width would be 10 - 20 = -10, which is raised to 0.
    apart.Clamp(RectInt(0, 0, 10, 10));
    EXPECT_EQ(apart.width, 0);
    EXPECT_EQ(apart.height, 0);
}

TEST(Rect, EqualityIsExactAndNaNIsUnequal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rectf a(1, 2, nan, 4);
    EXPECT_FALSE(a == a);
    EXPECT_TRUE(a != a);
    EXPECT_TRUE(Rectf(1, 2, 3, 4) == Rectf(1, 2, 3, 4));
    EXPECT_STREQ(Rectf::GetTypeString(), "Rectf");
    EXPECT_STREQ(RectInt::GetTypeString(), "RectInt");
    // Laid out as x, y, width, height.
    const float raw[4] = {1, 2, 3, 4};
    Rectf fromRaw;
    // A raw copy works only while the four floats are the sole members and keep this order.
    std::memcpy(&fromRaw, raw, sizeof(raw));
    EXPECT_EQ(fromRaw, Rectf(1, 2, 3, 4));
}
