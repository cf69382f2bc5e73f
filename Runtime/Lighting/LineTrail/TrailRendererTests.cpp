/*
 * Drives the trail by hand through a fake clock and direct UpdateRenderer calls, so each recording
 * and expiry time is exact. The tests cover the distance and lifetime limits, reuse and reordering
 * of the ring, and delayed destruction. Head, tail and raw slots are checked as well as the
 * points, because a wrong wrap could otherwise stay hidden. The fixture installs the clock and the
 * class callbacks, and takes both away again after each test.
 */
#include "Runtime/Lighting/LineTrail/TrailRenderer.h"

#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/RendererTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
double gTrailNow = 0.0;
double TrailClock()
{
    return gTrailNow;
}

class TrailRendererTest : public RendererTestBase
{
protected:
    // Registers the transform message handler, through which moving the object in Step sets the
    // trail's moved flag.
    void RegisterHandlers() override { TrailRenderer::InitializeClass(); }
    void SetUp() override
    {
        RendererTestBase::SetUp();
        gTrailNow = 1.0;
        SceneComponentClock clock;
        clock.currentTime = &TrailClock;
        SetSceneComponentClock(clock);
    }
    void TearDown() override
    {
        RendererTestBase::TearDown();
        TrailRenderer::CleanupClass();
        SetSceneComponentClock(SceneComponentClock());
    }
    TrailRenderer& MakeTrail()
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Trail", "Transform", "TrailRenderer", nullptr);
        m_GameObjects.push_back(&go);
        TrailRenderer& trail = *go.QueryComponent<TrailRenderer>();
        // Gives known settings, lifetime 5 and minimum distance 0.1, which the tests then override
        // as needed.
        trail.Reset();
        return trail;
    }
    // Moves the object and runs one update at the given time.
    static void Step(TrailRenderer& trail, const Vector3f& position, double now)
    {
        gTrailNow = now;
        // The message has to arrive before the update, which looks at the moved flag only once.
        trail.GetGameObject().GetComponent<Transform>().SetLocalPosition(position);
        trail.UpdateRenderer();
    }
};
} // namespace

TEST_F(TrailRendererTest, PointsAreRecordedPastTheMinimumDistanceAndExpireAfterTheirTime)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(2.0f);
    trail.SetMinVertexDistance(0.5f);
    Step(trail, Vector3f(0, 0, 0), 1.0);
    EXPECT_EQ(trail.GetPointCount(), 1);
    // The squares are compared with a strict >: 0.25 > 0.25 is false. 0.5 is exact in binary, so
    // no rounding blurs the limit.
    Step(trail, Vector3f(0.5f, 0, 0), 1.5);
    EXPECT_EQ(trail.GetPointCount(), 1) << "exactly the minimum distance is not recorded";
    Step(trail, Vector3f(0.5001f, 0, 0), 2.0);
    EXPECT_EQ(trail.GetPointCount(), 2);
    EXPECT_TRUE(trail.HasShown());
    EXPECT_EQ(trail.GetPointFromNewest(0).position, Vector3f(0.5001f, 0, 0));
    EXPECT_EQ(trail.GetPointFromNewest(1).time, 1.0f);

    // The first point (time 1) lives while now <= 3.
    gTrailNow = 3.0;
    // Called without Step, so the object counts as unmoved and only expiry can change the count.
    trail.UpdateRenderer();
    EXPECT_EQ(trail.GetPointCount(), 2);
    gTrailNow = 3.0001;
    trail.UpdateRenderer();
    EXPECT_EQ(trail.GetPointCount(), 1);
    gTrailNow = 10.0;
    trail.UpdateRenderer();
    EXPECT_EQ(trail.GetPointCount(), 0);

    // The bounds only grow.
    const MinMaxAABB& bounds = trail.GetRecordedBounds();
    // Both widths are 1, so each point is padded by 0.5: the one at the origin gives -0.5, the one
    // at 0.5001 gives 1.0001.
    EXPECT_EQ(bounds.m_Min, Vector3f(-0.5f, -0.5f, -0.5f));
    EXPECT_FLOAT_EQ(bounds.m_Max.x, 1.0001f);
}

TEST_F(TrailRendererTest, ExpiredRoomIsReusedWithoutGrowingTheRing)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(100.0f);
    trail.SetMinVertexDistance(0.0f);
    // Records at times 1, 2, 3 and 4; nothing expires, so the ring grows by one slot each time.
    for (int i = 0; i < 4; ++i)
        Step(trail, Vector3f(float(i), 0, 0), 1.0 + i);
    ASSERT_EQ(trail.GetRingSize(), 4u);
    // Points of times 1 and 2 expire; the new one goes into the freed room.
    trail.SetTime(2.5f);
    // 1 + 2.5 and 2 + 2.5 are below 4.6, while 3 + 2.5 is not. Two points remain, the head wraps
    // from slot 3 to 0, and the count becomes 3.
    Step(trail, Vector3f(4, 0, 0), 4.6);
    EXPECT_EQ(trail.GetPointCount(), 3);
    EXPECT_EQ(trail.GetRingSize(), 4u);
    EXPECT_EQ(trail.GetPointFromNewest(2).position, Vector3f(2, 0, 0));
}

TEST_F(TrailRendererTest, AFullRingOfThreeWithItsTailAtOneIsReorderedBeforeTheNewPoint)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(10.0f);
    trail.SetMinVertexDistance(0.0f);
    for (int i = 0; i < 3; ++i)
        Step(trail, Vector3f(float(i), 0, 0), 1.0 + i);
    // Drop the oldest and record one: the ring of 3 is full, tail 1, head 0.
    trail.SetTime(1.5f);
    // At time 3 only the first point is too old (1 + 1.5 < 3). Its slot 0 takes the new point,
    // which leaves the oldest at slot 1.
    Step(trail, Vector3f(3, 0, 0), 3.0);
    ASSERT_EQ(trail.GetRingSize(), 3u);
    ASSERT_EQ(trail.GetPointCount(), 3);
    EXPECT_EQ(trail.GetTail(), 1);
    EXPECT_EQ(trail.GetHead(), 0);
    trail.SetTime(10.0f);
    // Nothing expires with the longer lifetime, so the count equals the size and the ring must be
    // unrolled before it grows.
    Step(trail, Vector3f(4, 0, 0), 3.5);
    ASSERT_EQ(trail.GetRingSize(), 4u);
    EXPECT_EQ(trail.GetTail(), 0);
    EXPECT_EQ(trail.GetHead(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(trail.GetRingPoint(size_t(i)).position, Vector3f(float(i + 1), 0, 0)) << i;
    // Newest first for the strip.
    Vector3f copied[4];
    trail.CopyStripPoints(copied);
    EXPECT_EQ(copied[0], Vector3f(4, 0, 0));
    EXPECT_EQ(copied[3], Vector3f(1, 0, 0));
    LineParameters p;
    trail.GetStripParameters(p);
    EXPECT_TRUE(p.useColorKeys);
    EXPECT_EQ(p.colorKeys[4], ColorRGBA32(255, 255, 255, 0));

    trail.Clear();
    EXPECT_EQ(trail.GetRingSize(), 0u);
    // Recording into a ring of size 0 has to grow it first, with no modulo by zero.
    Step(trail, Vector3f(9, 0, 0), 4.0);
    EXPECT_EQ(trail.GetPointCount(), 1);
    EXPECT_EQ(trail.GetPointFromNewest(0).position, Vector3f(9, 0, 0));
}

TEST_F(TrailRendererTest, ATimeOfZeroKeepsAPointOnlyInItsOwnFrame)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(0.0f);
    // Expiry is strict and runs before recording: the point stays while now equals its time, and
    // goes at 1.01.
    Step(trail, Vector3f(0, 0, 0), 1.0);
    EXPECT_EQ(trail.GetPointCount(), 1);
    gTrailNow = 1.01;
    trail.UpdateRenderer();
    EXPECT_EQ(trail.GetPointCount(), 0);
}

TEST_F(TrailRendererTest, AutodestructOnlyAfterTheTrailHasShown)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    DelayedCallTestClock clock;
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
    calls->SetTimeSource(&clock);
    // The manager context is shared, so the previous manager is put back at the end, before this
    // one is destroyed.
    SetManagerInContext(ManagerContext::kDelayedCallManager, calls);

    TrailRenderer& never = MakeTrail();
    never.SetAutodestruct(true);
    never.SetTime(1.0f);
    // Only one point ever exists here, so the trail never counts as shown and its expiry schedules
    // nothing.
    Step(never, Vector3f(0, 0, 0), 1.0);
    gTrailNow = 5.0;
    never.UpdateRenderer();
    EXPECT_EQ(calls->GetCallCount(), 0u);

    TrailRenderer& shown = MakeTrail();
    shown.SetAutodestruct(true);
    shown.SetTime(1.0f);
    Step(shown, Vector3f(0, 0, 0), 6.0);
    // The first point lives until 7, so two are alive at 6.5 and the trail counts as shown. By
    // time 10 both have expired.
    Step(shown, Vector3f(5, 0, 0), 6.5);
    EXPECT_EQ(calls->GetCallCount(), 0u);
    gTrailNow = 10.0;
    shown.UpdateRenderer();
    EXPECT_EQ(calls->GetCallCount(), 1u);
    // The call is due at once: the next frame's calls destroy the object.
    Quelt::GameObject* gone = &shown.GetGameObject();
    // Read while the object still exists; afterwards only the ID can be used to ask whether it is
    // gone.
    const int goneID = gone->GetInstanceID();
    // The fixture's list must not keep a pointer to an object that is about to be destroyed.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gone));
    clock.frameTime = 1.0;
    ++clock.frame;
    calls->RunDueCalls(DelayedCallManager::kDelayedFrameStep);
    EXPECT_EQ(Object::IDToPointer(goneID), nullptr);

    SetManagerInContext(ManagerContext::kDelayedCallManager, previous);
    DestroySingleObject(calls);
}
