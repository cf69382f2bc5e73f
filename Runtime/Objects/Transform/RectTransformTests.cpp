/*
 * Checks that a rect transform's layout values, its rectangle and its local position stay in step,
 * on small hierarchies built through the fixture. A test sets layout values or a position, then
 * compares rectangles, positions or the recorded messages. Setup steps call TakeMessages and drop
 * the result, so that later expectations see just the messages of the step under test.
 */
#include "Runtime/Objects/Transform/TransformTestFixture.h"

namespace
{
class RectTransformTest : public TransformFixture
{
protected:
    // EXPECT_FLOAT_EQ allows a few units of rounding, and comparing field by field lets a failure
    // name the field that is off.
    static void ExpectRect(const RectT<float>& expected, const RectT<float>& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
        EXPECT_FLOAT_EQ(expected.width, actual.width);
        EXPECT_FLOAT_EQ(expected.height, actual.height);
    }

    // A rect transform whose own rectangle is (0, 0, width, height).
    RectTransform& MakeFrame(const char* name, float width, float height, Transform* parent = nullptr)
    {
        RectTransform& r = Make<RectTransform>(name, parent);
        // With the pivot in the corner the rectangle starts at (0, 0); the default centred pivot
        // would put it at (-width/2, -height/2).
        r.SetPivot(Vector2f(0, 0));
        r.SetSizeDelta(Vector2f(width, height));
        TakeMessages();
        return r;
    }

    // Keeps the log's order, so a filtered list can still prove the sequence of messages.
    static std::vector<std::string> Only(const std::vector<std::string>& messages, const std::string& what)
    {
        std::vector<std::string> out;
        for (const std::string& m : messages)
            if (m.find(what) != std::string::npos)
                out.push_back(m);
        return out;
    }
};

TEST_F(RectTransformTest, DefaultsUnderAPlainTransform)
{
    Transform& plain = Make("plain");
    RectTransform& r = Make<RectTransform>("r", &plain);
    // A size of 100 around a centred pivot starts at -0.5 * 100 = -50.
    ExpectRect(RectT<float>(-50, -50, 100, 100), r.GetRect());
    EXPECT_EQ(0.0f, r.GetLocalPosition().x);
    EXPECT_EQ(0.0f, r.GetLocalPosition().y);
    EXPECT_TRUE(r.GetNotifyTransformChangedInternal());
    // A mask of 0 clears this flag in a plain Transform; a rect transform has to stay notified.
    r.SupportedMessagesDidChange(0);
    EXPECT_TRUE(r.GetNotifyTransformChangedInternal());
}

TEST_F(RectTransformTest, StretchedChildFillsTheParentRectangle)
{
    RectTransform& parent = MakeFrame("parent", 200, 100);
    ExpectRect(RectT<float>(0, 0, 200, 100), parent.GetRect());
    RectTransform& child = Make<RectTransform>("child", &parent);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(0, 0));
    child.SetAnchoredPosition(Vector2f(10, 0));

    // Anchors at 0 and 1 with no size delta give the parent's full 200 x 100; the anchored
    // position then shifts it by 10.
    ExpectRect(RectT<float>(10, 0, 200, 100), child.CalculateRectInParentSpace());
    ExpectRect(RectT<float>(-100, -50, 200, 100), child.GetRect());
    // The local position is where the pivot lies in the parent: 10 + 200/2 = 110 and 0 + 100/2 =
    // 50.
    EXPECT_FLOAT_EQ(110.0f, child.GetLocalPosition().x);
    EXPECT_FLOAT_EQ(50.0f, child.GetLocalPosition().y);
}

TEST_F(RectTransformTest, ApproximatelyEqualValuesChangeNothing)
{
    RectTransform& r = Make<RectTransform>("r");
    r.SetAnchoredPosition(Vector2f(0.00005f, -0.00005f));
    r.SetSizeDelta(Vector2f(100.00001f, 100));
    // An exact compare: the old value must still be there, not one close to it.
    EXPECT_EQ(Vector2f(0, 0), r.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(100, 100), r.GetSizeDelta());
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(RectTransformTest, MovingTheAnchoredPositionMovesWithoutDimensionChange)
{
    RectTransform& r = Make<RectTransform>("r");
    r.SetAnchoredPosition(Vector2f(10, 0));
    // Comparing the whole log also proves that no Dimensions message was sent.
    const std::vector<std::string> expected = {"r Changed 0x41"};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_FLOAT_EQ(10.0f, r.GetLocalPosition().x);
    // The layout's own move is not fed back into the anchored position.
    EXPECT_EQ(Vector2f(10, 0), r.GetAnchoredPosition());
    ExpectRect(RectT<float>(-50, -50, 100, 100), r.GetRect());
}

TEST_F(RectTransformTest, PositionWritesMoveTheAnchoredPosition)
{
    RectTransform& r = Make<RectTransform>("r");
    r.SetAnchoredPosition(Vector2f(5, 5));
    r.SetLocalPosition(Vector3f(30, 40, 7));
    // Without a parent the two positions coincide in x and y; z has no layout counterpart and is
    // just stored.
    EXPECT_EQ(Vector2f(30, 40), r.GetAnchoredPosition());
    EXPECT_EQ(Vector3f(30, 40, 7), r.GetLocalPosition());
}

TEST_F(RectTransformTest, SizeChangesReachDescendantsDeepestFirst)
{
    RectTransform& p = Make<RectTransform>("p");
    RectTransform& c = Make<RectTransform>("c", &p);
    RectTransform& g = Make<RectTransform>("g", &c);
    RectTransform& fixed = Make<RectTransform>("fixed", &p);
    for (RectTransform* r : {&c, &g})
    {
        r->SetAnchorMin(Vector2f(0, 0));
        r->SetAnchorMax(Vector2f(1, 1));
        r->SetSizeDelta(Vector2f(0, 0));
    }
    TakeMessages();

    p.SetSizeDelta(Vector2f(300, 100));
    // The fixed-size child keeps its rectangle and is not told.
    const std::vector<std::string> expected = {"g Dimensions", "c Dimensions", "p Dimensions"};
    EXPECT_EQ(expected, Only(TakeMessages(), "Dimensions"));
    EXPECT_FLOAT_EQ(300.0f, g.GetRect().width);
    EXPECT_FLOAT_EQ(100.0f, fixed.GetRect().width);
}

TEST_F(RectTransformTest, ReparentingKeepsTheWorldRectangle)
{
    RectTransform& a = MakeFrame("a", 200, 200);
    RectTransform& b = MakeFrame("b", 400, 100);
    // Moved off the origin, so that keeping the local position by mistake would fail the world
    // compare.
    b.SetLocalPosition(Vector3f(50, 20, 0));
    RectTransform& r = Make<RectTransform>("r", &a);
    r.SetAnchorMin(Vector2f(0, 0));
    r.SetAnchorMax(Vector2f(1, 1));
    // The rectangle is now 200 - 20 = 180 wide and 200 - 40 = 160 high.
    r.SetSizeDelta(Vector2f(-20, -40));
    const RectT<float> before = r.GetRect();
    const Vector3f worldBefore = r.GetPosition();

    ASSERT_TRUE(r.SetParent(&b, Transform::kSetParentKeepWorld));
    const RectT<float> after = r.GetRect();
    EXPECT_NEAR(before.width, after.width, 0.001f);
    EXPECT_NEAR(before.height, after.height, 0.001f);
    ExpectNear(worldBefore, r.GetPosition(), 0.001f);

    // Keeping local values lets the rectangle follow the new parent.
    ASSERT_TRUE(r.SetParent(&a, Transform::kSetParentKeepLocal));
    // Under b the width of 180 was kept by a size delta of 180 - 400 = -220. Carried over to a, it
    // gives 200 - 220 = -20, so a negative width is a valid result here.
    EXPECT_FLOAT_EQ(-220.0f, r.GetSizeDelta().x);
    EXPECT_NEAR(200.0f + r.GetSizeDelta().x, r.GetRect().width, 0.001f);
}
} // namespace
