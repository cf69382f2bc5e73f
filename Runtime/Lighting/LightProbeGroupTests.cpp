/*
 * Covers two separate things: the barycentric weights of a point against a triangle, and the list
 * membership and stored form of a light probe group. The group test calls AddToManager and
 * RemoveFromManager directly, without a game object.
 */
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/TriangleBarycentric.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"

#include <gtest/gtest.h>

TEST(TriangleBarycentric, WeightsInEachProjectionPlane)
{
    const float third = 1.0f / 3.0f;
    const struct
    {
        const char* name;
        Vector3f p0, p1, p2, p;
        // The weights of p0, p1 and p2 in that order. They sum to 1 even outside the triangle: (2,
        // 0, 0) is -1 times p0 plus 2 times p1.
        Vector3f expected;
    } cases[] = {
        {"corner", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}},
        {"centroid xy", {0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {1, 1, 0}, {third, third, third}},
        {"centroid plane x", {2, 0, 0}, {2, 3, 0}, {2, 0, 3}, {2, 1, 1}, {third, third, third}},
        {"centroid plane y", {0, 5, 0}, {3, 5, 0}, {0, 5, 3}, {1, 5, 1}, {third, third, third}},
        {"above the plane", {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 7}, {0.5f, 0.5f, 0}},
        {"outside", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {-1, 2, 0}},
        {"tilted, drops z", {0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0.25f}, {0, 1, 9}, {0, 0, 1}},
        // Nothing to divide by: a third each rather than NaN.
        {"degenerate", {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}, {third, third, third}},
    };
    for (const auto& c : cases)
    {
        const Vector3f w = CalculateTriangleBarycentric(c.p0, c.p1, c.p2, c.p);
        EXPECT_NEAR(w.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(w.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(w.z, c.expected.z, 1e-6f) << c.name;
    }
}

namespace
{
class LightProbeGroupTest : public ProducedObjectsTestBase
{
};
} // namespace

TEST_F(LightProbeGroupTest, EnablingTwiceLinksOnceAndTheFormIsTheBehaviours)
{
    LightProbeGroup* group = Make<LightProbeGroup>();
    LightProbeGroup* other = Make<LightProbeGroup>();
    // The list is global, so sizes are compared with this starting count instead of zero.
    const size_t before = GetLightProbeGroupList().size_slow();
    group->AddToManager();
    group->AddToManager();
    other->AddToManager();
    EXPECT_EQ(GetLightProbeGroupList().size_slow(), before + 2);
    group->RemoveFromManager();
    // Removing a group that is already unlinked must change nothing, so other is still counted
    // below.
    group->RemoveFromManager();
    EXPECT_FALSE(group->IsInGroupList());
    EXPECT_EQ(GetLightProbeGroupList().size_slow(), before + 1);
    other->RemoveFromManager();
    // Only the Behaviour fields: the enabled byte, aligned.
    StoredBytes b;
    b.I32(0);
    b.I64(0);
    b.Byte(1);
    b.Align();
    // The group's Transfer only forwards to Behaviour; a field added to the group would change
    // these bytes and fail here.
    EXPECT_EQ(WriteObjectBytes(*group), b.data);
}
