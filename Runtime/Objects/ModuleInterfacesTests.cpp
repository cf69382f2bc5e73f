/*
 * Checks the module pointers, the segment box tests and the VR pause state through their public
 * functions. The pointers and the remembered pause are process globals, so each test that stores a
 * stack object clears the pointer before it ends, and both pause tests leave the remembered state
 * at running. TestVRDevice supplies the two answers that steer the pause cases.
 */
#include "Runtime/Objects/ModuleInterfaces.h"

#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/VRDeviceForTests.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(ModuleInterfacesTest, GettersReturnWhatTheSettersStored)
{
    class TestPhysics : public IPhysics
    {
    } physics;
    class TestAudio : public IAudio
    {
    } audio;
    // Holds only while nothing else in the test process has published these modules.
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetIApplication(), nullptr);
    SetIPhysics(&physics);
    SetIAudio(&audio);
    EXPECT_EQ(GetIPhysics(), &physics);
    EXPECT_EQ(GetIAudio(), &audio);
    SetIPhysics(nullptr);
    SetIAudio(nullptr);
    EXPECT_EQ(GetIPhysics(), nullptr);
}

struct RayCase
{
    const char* what;
    Ray ray;
    float distance;
    bool hits;
};

TEST(RaycastBoxTest, RaySegmentAgainstBoxes)
{
    AABB boxes[] = {AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 5, 0), Vector3f(0.5f, 0.5f, 0.5f))};
    // Stopping at 8.99 puts the centre at 4.495, which leaves 5.505 to the first box against a
    // reach of 5.495: a miss. The upward ray has 2.75 to the second box and a reach of 2.25 + 0.5:
    // an exact touch.
    const RayCase cases[] = {
        {"ends exactly on the face", {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, 9.0f, true},
        {"stops short", {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, 8.99f, false},
        {"passes through", {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, 20.0f, true},
        {"points away", {Vector3f(0, 0, 0), Vector3f(-1, 0, 0)}, 20.0f, false},
        {"second box upward", {Vector3f(0, 0, 0), Vector3f(0, 1, 0)}, 4.5f, true},
        {"zero distance tests the origin inside", {Vector3f(10, 1, 1), Vector3f(0, 1, 0)}, 0.0f, true},
        {"zero distance tests the origin outside", {Vector3f(12, 0, 0), Vector3f(0, 1, 0)}, 0.0f, false},
    };
    for (const RayCase& c : cases)
        EXPECT_EQ(IRaycast::IntersectAny(c.ray, c.distance, boxes, 2), c.hits) << c.what;
    // The same ray hits when both boxes are passed, so the false comes from the count alone.
    EXPECT_FALSE(IRaycast::IntersectAny(cases[2].ray, 20.0f, boxes, 0));
}

TEST(RaycastBoxTest, BatchedSegmentsAndTheirBounds)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    BatchedRaycast touching = {0, Vector3f(3, 0, 0), Vector3f(1, 0, 0), 0};
    // The bounds span x 1.01 to 3, so the centre 2.005 exceeds the reach of 0.995 + 1; y overlaps,
    // and x alone separates them.
    BatchedRaycast missing = {0, Vector3f(3, 0, 0), Vector3f(1.01f, 2, 0), 0};
    EXPECT_TRUE(IRaycast::IntersectAny(touching, &box, 1));
    EXPECT_FALSE(IRaycast::IntersectAny(missing, &box, 1));

    dynamic_array<BatchedRaycast> rays;
    const MinMaxAABB empty = IRaycast::ComputeBatchAABB(rays);
    EXPECT_EQ(empty.m_Min.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_Max.z, -std::numeric_limits<float>::infinity());
    rays.push_back(touching);
    rays.push_back({0, Vector3f(-2, 4, 1), Vector3f(0, -1, 7), 0});
    const MinMaxAABB bounds = IRaycast::ComputeBatchAABB(rays);
    EXPECT_EQ(bounds.m_Min, Vector3f(-2, -1, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(3, 4, 7));
}

class TestVRDevice : public VRDeviceForTests
{
public:
    bool IsStereoRenderingActive() const override { return m_Stereo; }
    bool AllowsPlayerToRun() const override { return m_KeepsRunning; }
    bool m_Stereo = true;
    bool m_KeepsRunning = false;
};

TEST(VRPauseStateTest, APauseStaysWhileTheDeviceIsActive)
{
    // Without a device the pause passes through and is not remembered.
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerPaused), kPlayerPaused) << "no device";
    TestVRDevice device;
    SetIVRDevice(&device);

    EXPECT_EQ(GetVRPlayerPauseState(kPlayerPaused), kPlayerPaused);
    // The request to run gets back the pause remembered from the call before.
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerRunning), kPlayerPaused);
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerPausedFully), kPlayerPausedFully);

    device.m_Stereo = false;
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerRunning), kPlayerRunning) << "not rendering in stereo";

    device.m_Stereo = true;
    device.m_KeepsRunning = true;
    // This call also resets the remembered full pause to running, which the last check relies on.
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerPausedFully), kPlayerRunning);
    device.m_KeepsRunning = false;
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerRunning), kPlayerRunning) << "the running device cleared the pause";
    SetIVRDevice(nullptr);
}

TEST(VRPauseStateTest, TheDeviceBaseKeepsThePlayerRunning)
{
    VRDeviceForTests device;
    SetIVRDevice(&device);
    // A paused request comes back as running only when the device both renders in stereo and
    // allows running.
    EXPECT_EQ(GetVRPlayerPauseState(kPlayerPaused), kPlayerRunning);
    SetIVRDevice(nullptr);
}
} // namespace
