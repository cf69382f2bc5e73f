/*
 * Runs culling groups through the real manager and compares their states, events and freed handles
 * with values worked out by hand or by a serial loop. Two recording functions stand in for the
 * scripting side and append to vectors reached through global pointers. The CullingGroupTest
 * fixture points those globals at its own vectors and installs the hooks, then destroys its groups
 * before it takes the hooks away. The manager is shared by the whole process, so a test must leave
 * no group behind for the next one.
 */
#include "Runtime/Rendering/CullingGroup.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
// What the scripting side received, per call.
struct SentBatch
{
    uint64_t object;
    std::vector<CullingStateChange> records;
};

// The hooks are plain function pointers without a context argument, so the running test's vectors
// and handler have to be reached through globals.
std::vector<SentBatch>* gSentBatches = nullptr;
void (*gOnSend)(uint64_t object) = nullptr;
std::vector<uint64_t>* gFreedHandles = nullptr;

// Copies the batch before gOnSend runs, so a handler that destroys groups still leaves the batch
// that triggered it on record.
void RecordSend(uint64_t object, const CullingStateChange* records, int count)
{
    if (gSentBatches != nullptr)
        gSentBatches->push_back(SentBatch{object, std::vector<CullingStateChange>(records, records + count)});
    if (gOnSend != nullptr)
        gOnSend(object);
}

void RecordFree(uint64_t handle)
{
    if (gFreedHandles != nullptr)
        gFreedHandles->push_back(handle);
}

// TearDown destroys what is in m_Groups, so a test that gives a group up by another route must
// call Forget first, or the group would be destroyed twice.
class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSentBatches = &m_Sent;
        gFreedHandles = &m_Freed;
        gOnSend = nullptr;
        CullingGroupScriptingHooks hooks;
        hooks.sendEvents = RecordSend;
        hooks.freeHandle = RecordFree;
        SetCullingGroupScriptingHooks(&hooks);
        // The half space x >= 0.
        m_Culling.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
        // With this one plane a sphere is visible while x >= -radius: x = -0.5 with radius 0.5
        // still counts, x = -2 does not.
        m_Culling.cullingPlaneCount = 1;
    }
    void TearDown() override
    {
        // Groups go before the hooks are cleared, so their handles still reach RecordFree, and
        // before the vectors it writes to are detached.
        for (CullingGroup* group : m_Groups)
            GetCullingGroupManager().DestroyGroup(group);
        GetCullingGroupManager().DestroyQueuedGroups();
        SetCullingGroupScriptingHooks(nullptr);
        gSentBatches = nullptr;
        gFreedHandles = nullptr;
        gOnSend = nullptr;
    }
    // The new group is enabled at once and joins the end of the manager's list, so the order of
    // MakeGroup calls is also the order of events. The group keeps a pointer to the vector's
    // elements: a test may edit them between culls but must not make the vector reallocate.
    CullingGroup* MakeGroup(std::vector<CullingSphere>& spheres, uint64_t object, int camera)
    {
        CullingGroup* group = new (kMemCulling, 16, __FILE__, __LINE__) CullingGroup();
        group->SetManagedObjectHandle(object);
        group->SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), 0);
        group->SetTargetCamera(camera);
        m_Groups.push_back(group);
        return group;
    }
    void Forget(CullingGroup* group) { m_Groups.erase(std::find(m_Groups.begin(), m_Groups.end(), group)); }
    // Leaves occlusion null, so the spheres are tested against the fixture's plane.
    void Cull(int camera)
    {
        CullingGroupCullInputs inputs;
        inputs.culling = &m_Culling;
        inputs.cameraID = camera;
        GetCullingGroupManager().CullAndSendEvents(inputs);
    }

    CullingParameters m_Culling;
    std::vector<CullingGroup*> m_Groups;
    std::vector<SentBatch> m_Sent;
    std::vector<uint64_t> m_Freed;
};
} // namespace

TEST(CullingGroupBands, FollowTheDistancesAndTheirInfiniteEnd)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> distances;
        CullingSphere sphere;
        int band;
        bool visibleAfterBeyondTest;
    } cases[] = {
        {{10, 20}, {15, 0, 0, 1}, 1, true},  // m = 224
        {{10, 20}, {25, 0, 0, 1}, 2, false}, // m = 624, beyond the last finite distance
        {{10, inf}, {25, 0, 0, 1}, 1, true},
        {{10, 20}, {0.5f, 0, 0, 1}, 0, true}, // contains the reference point: m < 0
        {{10, 20}, {10, 0, 0, 0}, 0, true},   // exactly on a distance: not strictly beyond it
        {{5, 5}, {6, 0, 0, 0}, 2, false},
    };
    // The band is the number of squared distances strictly below m. For {5, 5} and x = 6, m = 36
    // exceeds 25 twice, giving band 2, past the last distance and so invisible. For {10, inf}, m =
    // 624 exceeds 100 but not infinity, so band 1 is the last one and stays visible.
    for (const Case& c : cases)
    {
        std::vector<CullingSphere> spheres(1, c.sphere);
        CullingGroupScriptingHooks none;
        SetCullingGroupScriptingHooks(&none);
        // A group on the stack leaves the manager in its destructor at the end of each pass, so no
        // case sees the group of the one before.
        CullingGroup group;
        group.SetBoundingSpheres(spheres.data(), 1, 0);
        group.SetBoundingDistances(c.distances.data(), int(c.distances.size()));
        group.SetTargetCamera(5);
        // No plane is filled in, so a sphere can lose its visible bit only by lying beyond the
        // last distance.
        CullingParameters everything;
        CullingGroupCullInputs inputs;
        inputs.culling = &everything;
        inputs.cameraID = 5;
        GetCullingGroupManager().CullAndSendEvents(inputs);
        EXPECT_EQ(group.GetDistance(0), c.band) << c.sphere.x;
        EXPECT_EQ((group.GetCurrentState()[0] & kCullingStateVisible) != 0, c.visibleAfterBeyondTest) << c.sphere.x;
        SetCullingGroupScriptingHooks(nullptr);
    }
}

TEST(CullingGroupBands, AFinalGroupOfFewerThanFourWritesOnlyItsOwnBytes)
{
    std::vector<CullingSphere> spheres = {{1, 0, 0, 0}, {3, 0, 0, 0}, {5, 0, 0, 0}, {7, 0, 0, 0}, {9, 0, 0, 0}};
    // The squares of 2 and 6, repeated across four lanes because spheres are tested four at a
    // time. The five spheres have m = 1, 9, 25, 49 and 81, hence bands 0, 1, 1, 2, 2.
    const CullingDistance distances[2] = {{{4, 4, 4, 4}}, {{36, 36, 36, 36}}};
    // Two bytes more than there are spheres: a full four-byte write for the fifth sphere would
    // overwrite the 0xEE markers.
    uint8_t states[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ComputeCullingDistanceBands(spheres.data(), 5, Vector3f(0, 0, 0), distances, 2, states);
    const uint8_t expected[7] = {0, 1, 1, 2, 2, 0xEE, 0xEE};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(states[i], expected[i]) << i;
}

TEST_F(CullingGroupTest, DistancesAreCheckedBeforeAnyIsStored)
{
    std::vector<CullingSphere> spheres(1, CullingSphere{0, 0, 0, 1});
    CullingGroup* group = MakeGroup(spheres, 1, 0);
    // Ascending includes equal neighbours, so this pair is accepted.
    const float equal[2] = {5, 5};
    group->SetBoundingDistances(equal, 2);
    EXPECT_EQ(group->GetDistanceCount(), 2);
    EXPECT_EQ(group->GetDistances()[1].squared[3], 25.0f);
    {
        LogCapture log;
        const float falling[2] = {5, 4};
        group->SetBoundingDistances(falling, 2);
        EXPECT_TRUE(log.Contains("CullingGroup bounding distances must be sorted in ascending order."));
        // One more than the limit. The values are equal, so the order check has nothing to object
        // to and the count alone causes the refusal. The limit comes from the state byte: n
        // distances give bands 0 to n, and seven bits hold at most 127.
        std::vector<float> many(128, 1.0f);
        group->SetBoundingDistances(many.data(), 128);
        EXPECT_TRUE(log.Contains("CullingGroup only supports a maximum of 127 bounding distances."));
    }
    EXPECT_EQ(group->GetDistanceCount(), 2);
    // A null array clears the distances whatever count comes with it.
    group->SetBoundingDistances(nullptr, 4);
    EXPECT_EQ(group->GetDistanceCount(), 0);
}

TEST_F(CullingGroupTest, CountsAboveTheArrayAndIndicesPastTheEndChangeNothing)
{
    std::vector<CullingSphere> spheres = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    CullingGroup* group = MakeGroup(spheres, 1, 0);
    LogCapture log;
    group->SetBoundingSphereCount(4);
    // Wraps to 4294967295, which a signed comparison would take for -1 and let through.
    group->SetBoundingSphereCount(uint32_t(-1));
    EXPECT_TRUE(log.Contains("Bounding sphere count must be less or equal to the bounding sphere array."));
    EXPECT_EQ(group->GetSphereCount(), 3u);
    // With three spheres, 3 is the first index out of bounds.
    group->EraseSwapBack(3);
    EXPECT_TRUE(log.Contains("CullingGroup index is out of bounds"));
    EXPECT_EQ(group->GetSphereCount(), 3u);
    // The last sphere, x = 2, is copied over the erased one in the caller's own array, not in a
    // private copy.
    group->EraseSwapBack(0);
    EXPECT_EQ(group->GetSphereCount(), 2u);
    EXPECT_EQ(spheres[0].x, 2.0f);
    group->SetBoundingSphereCount(1);
    // The limit is the array's length, not the current count, so a lowered count can be raised
    // again.
    group->SetBoundingSphereCount(3);
    EXPECT_EQ(group->GetSphereCount(), 3u);
}

TEST_F(CullingGroupTest, QueryIndicesExaminesNoMoreSpheresThanTheResultHolds)
{
    std::vector<CullingSphere> spheres(20, CullingSphere{1, 0, 0, 1});
    CullingGroup* group = MakeGroup(spheres, 1, 7);
    // No distances are set, so the cull leaves all twenty spheres visible in band 0.
    Cull(7);
    int result[3] = {-1, -1, -1};
    // The search starts at sphere 5 and stops when the three slots are full, giving 5, 6 and 7.
    EXPECT_EQ(group->QueryIndices(true, 0, 0, result, 3, 5), 3);
    EXPECT_EQ(result[0], 5);
    EXPECT_EQ(result[2], 7);
    int four[4];
    EXPECT_EQ(group->QueryIndices(true, 0, 0, four, 4, 2), 4);
    EXPECT_EQ(four[0], 2);
    EXPECT_EQ(four[3], 5);
    EXPECT_EQ(group->QueryIndices(false, 0, 0, nullptr, 0, 0), 0);
    // Option 1 ignores visibility and option 2 ignores the band. A null result only counts
    // matches: 20 here, and 2 for spheres 18 and 19 in the last query.
    EXPECT_EQ(group->QueryIndices(false, 0, 1, nullptr, 0, 0), 20);
    EXPECT_EQ(group->QueryIndices(true, 3, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(group->QueryIndices(true, 3, 2, nullptr, 0, 18), 2);
}

TEST_F(CullingGroupTest, VisibleChangesComeInTheFirstBatchAndTheRestInTheSecond)
{
    // Sphere 0 stays visible and changes band; sphere 1 becomes invisible;
    // sphere 2 becomes visible.
    std::vector<CullingSphere> spheres = {{1, 0, 0, 0.5f}, {2, 0, 0, 0.5f}, {-5, 0, 0, 0.5f}};
    CullingGroup* group = MakeGroup(spheres, 42, 3);
    const float distances[2] = {3, 1000};
    group->SetBoundingDistances(distances, 2);
    Cull(3);
    // ASSERT ends the test here, so a missing batch is not indexed below.
    ASSERT_EQ(m_Sent.size(), 2u);
    ASSERT_EQ(m_Sent[0].records.size(), 2u);
    // Sphere 2 is out of view but moved to band 1.
    ASSERT_EQ(m_Sent[1].records.size(), 1u);
    EXPECT_EQ(m_Sent[1].records[0].index, 2);
    EXPECT_EQ(m_Sent[1].records[0].currentState, 0x01);
    m_Sent.clear();

    // Against squared distances 9 and 1000000, sphere 0 now has m = 99.75 and goes from 0x80 to
    // 0x81. Sphere 1 lies past the plane and goes from 0x80 to 0x00; sphere 2 has m = 3.75 and
    // goes from 0x01 to 0x80. The first batch takes the spheres that are visible now, 0 and 2, and
    // the second takes sphere 1.
    spheres[0].x = 10;
    spheres[1].x = -2;
    spheres[2].x = 2;
    Cull(3);
    ASSERT_EQ(m_Sent.size(), 2u);
    EXPECT_EQ(m_Sent[0].object, 42u);
    ASSERT_EQ(m_Sent[0].records.size(), 2u);
    EXPECT_EQ(m_Sent[0].records[0].index, 0);
    EXPECT_EQ(m_Sent[0].records[0].previousState, 0x80);
    EXPECT_EQ(m_Sent[0].records[0].currentState, 0x81);
    EXPECT_EQ(m_Sent[0].records[1].index, 2);
    ASSERT_EQ(m_Sent[1].records.size(), 1u);
    EXPECT_EQ(m_Sent[1].records[0].index, 1);
    EXPECT_EQ(m_Sent[1].records[0].currentState, 0x00);
    EXPECT_TRUE(group->IsVisible(2));
    EXPECT_FALSE(group->IsVisible(1));
}

TEST_F(CullingGroupTest, GroupsOfOtherCamerasOrNoneSendNothingAndReadInvisible)
{
    std::vector<CullingSphere> a(2, CullingSphere{1, 0, 0, 1});
    std::vector<CullingSphere> b(2, CullingSphere{1, 0, 0, 1});
    CullingGroup* mine = MakeGroup(a, 1, 9);
    CullingGroup* none = MakeGroup(b, 2, 0);
    Cull(9);
    EXPECT_EQ(mine->GetCurrentState()[0], kCullingStateVisible);
    // Two calls from one group: the second batch is sent even though both changes went out in the
    // first.
    ASSERT_EQ(m_Sent.size(), 2u);
    m_Sent.clear();
    // Groups of other cameras are still culled, which resets their current state, but they get no
    // events.
    Cull(11);
    EXPECT_TRUE(m_Sent.empty());
    EXPECT_EQ(none->GetCurrentState()[0], 0);
    EXPECT_EQ(mine->GetCurrentState()[0], 0);
    // The reported state moves only with events.
    EXPECT_TRUE(mine->IsVisible(0));
    // Camera 0 stands for no camera, so it must not match the group whose target is 0.
    Cull(0);
    EXPECT_TRUE(m_Sent.empty());
}

TEST_F(CullingGroupTest, DisablingAGroupMovesTheLastIntoItsSlot)
{
    std::vector<CullingSphere> spheres(1, CullingSphere{1, 0, 0, 1});
    CullingGroup* g0 = MakeGroup(spheres, 10, 1);
    CullingGroup* g1 = MakeGroup(spheres, 11, 1);
    CullingGroup* g2 = MakeGroup(spheres, 12, 1);
    g1->SetEnabled(false);
    EXPECT_EQ(g1->GetManagerIndex(), -1);
    // The moved group must learn its new slot, or disabling it later would remove the wrong entry.
    EXPECT_EQ(g2->GetManagerIndex(), 1);
    const auto& groups = GetCullingGroupManager().GetGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], g0);
    EXPECT_EQ(groups[1], g2);
    g1->SetEnabled(true);
    EXPECT_EQ(g1->GetManagerIndex(), 2);
    Cull(1);
    // Three groups with two batches each, so entries 0, 2 and 4 open each group's pair. The
    // re-enabled group was appended and comes last.
    ASSERT_EQ(m_Sent.size(), 6u);
    EXPECT_EQ(m_Sent[0].object, 10u);
    EXPECT_EQ(m_Sent[2].object, 12u);
    EXPECT_EQ(m_Sent[4].object, 11u);
}

namespace
{
// A handler receives just an object handle, so it finds the groups to act on here.
CullingGroup* gVictims[3] = {};
bool gDisposed = false;

void DisposeEverythingOnFirstEvent(uint64_t)
{
    if (gDisposed)
        return;
    // Set before the groups are touched, so a later event cannot destroy the same two again.
    gDisposed = true;
    // The handler disposes itself, the next one and disables the last.
    GetCullingGroupManager().DestroyGroup(gVictims[0]);
    GetCullingGroupManager().DestroyGroup(gVictims[1]);
    gVictims[2]->SetEnabled(false);
}
} // namespace

TEST_F(CullingGroupTest, HandlersMayDisposeAndDisableGroupsWhileEventsAreSent)
{
    std::vector<CullingSphere> spheres(2, CullingSphere{1, 0, 0, 1});
    gVictims[0] = MakeGroup(spheres, 20, 4);
    gVictims[1] = MakeGroup(spheres, 21, 4);
    gVictims[2] = MakeGroup(spheres, 22, 4);
    // The handler destroys these two; the third is merely disabled and stays with TearDown.
    Forget(gVictims[0]);
    Forget(gVictims[1]);
    gDisposed = false;
    gOnSend = DisposeEverythingOnFirstEvent;
    Cull(4);
    // Only the first group's first batch went out; the disposed groups gave
    // back their object handles once the walk ended.
    ASSERT_EQ(m_Sent.size(), 1u);
    EXPECT_EQ(m_Sent[0].object, 20u);
    // A count of exactly one shows that the postponed deletion ran, and ran once.
    EXPECT_EQ(std::count(m_Freed.begin(), m_Freed.end(), 20u), 1);
    EXPECT_EQ(std::count(m_Freed.begin(), m_Freed.end(), 21u), 1);
    EXPECT_EQ(GetCullingGroupManager().GetGroups().size(), 0u);
    gOnSend = nullptr;
}

TEST_F(CullingGroupTest, AGroupQueuedFromAnotherThreadIsDeletedOnTheMainThreadAtTheNextCull)
{
    std::vector<CullingSphere> spheres(1, CullingSphere{1, 0, 0, 1});
    CullingGroup* group = MakeGroup(spheres, 30, 2);
    Forget(group);
    std::thread finalizer([group] { GetCullingGroupManager().QueueDestroyFromAnyThread(group); });
    finalizer.join();
    // Queuing alone changes nothing else: the group is still in the list and its handle is not
    // freed until the main thread culls.
    EXPECT_EQ(GetCullingGroupManager().GetQueuedDestroyCount(), 1u);
    EXPECT_TRUE(m_Freed.empty());
    EXPECT_EQ(GetCullingGroupManager().GetGroups().size(), 1u);
    Cull(2);
    EXPECT_EQ(GetCullingGroupManager().GetQueuedDestroyCount(), 0u);
    EXPECT_EQ(GetCullingGroupManager().GetGroups().size(), 0u);
    EXPECT_EQ(m_Freed, std::vector<uint64_t>{30u});
    // The queue is emptied before the culling starts, so the group sends nothing even though its
    // camera is the one being culled.
    EXPECT_TRUE(m_Sent.empty());
}

TEST(CullingGroupJobs, SplitAtLeast256SpheresPerJobAndAtMostSixteenJobs)
{
    struct Case
    {
        uint32_t total;
        unsigned workers;
        uint32_t jobs, capacity;
    } cases[] = {
        {1, 0, 1, 1},          {100000, 0, 1, 100000}, {255, 8, 1, 255},  {257, 8, 2, 129},
        {100000, 2, 6, 16667}, {100000, 8, 16, 6250},  {1000, 8, 4, 250},
    };
    // Capacity is the total divided by the jobs, rounded up so that no sphere is left over: 257
    // spheres in 2 jobs need 129 each, and 100000 in 6 need 16667, which covers 100002.
    for (const Case& c : cases)
    {
        uint32_t jobs = 0, capacity = 0;
        CullingGroupManager::CalculateJobSplit(c.total, c.workers, jobs, capacity);
        EXPECT_EQ(jobs, c.jobs) << c.total << " " << c.workers;
        EXPECT_EQ(capacity, c.capacity) << c.total << " " << c.workers;
    }
}

namespace
{
// A parameter of -1 creates no job queue at all, while 0 creates one without workers; both must
// give the same states as real worker threads.
class CullingGroupWorkers : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() >= 0)
            CreateJobQueueWithWorkers(unsigned(GetParam()));
    }
    void TearDown() override { DestroyJobQueue(); }
};
} // namespace

TEST_P(CullingGroupWorkers, JobsGiveTheStatesOfASerialRun)
{
    CullingGroupScriptingHooks none;
    SetCullingGroupScriptingHooks(&none);
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-60, 60);
    std::uniform_real_distribution<float> radius(0, 4);
    // An empty group, a single sphere and counts that are not multiples of four, so the ends of
    // groups fall at awkward places in the split.
    const uint32_t sizes[] = {3000, 1, 517, 0, 4099};
    std::vector<std::vector<CullingSphere>> arrays;
    std::vector<CullingGroup*> groups;
    const float distances[3] = {10, 30, 50};
    for (uint32_t size : sizes)
    {
        arrays.emplace_back(size);
        for (CullingSphere& s : arrays.back())
            s = CullingSphere{coordinate(random), coordinate(random), coordinate(random), radius(random)};
    }
    // Groups are made after the arrays are complete, so the pointers they take stay valid.
    for (size_t g = 0; g < arrays.size(); ++g)
    {
        CullingGroup* group = new (kMemCulling, 16, __FILE__, __LINE__) CullingGroup();
        group->SetBoundingSpheres(arrays[g].empty() ? nullptr : arrays[g].data(), uint32_t(arrays[g].size()), 0);
        // Group 2 goes without distances: its band bits must stay 0 and no sphere is hidden for
        // being far away.
        if (g != 2)
            group->SetBoundingDistances(distances, 3);
        group->SetDistanceReferencePoint(Vector3f(3, -2, 1));
        group->SetTargetCamera(g == 1 ? 0 : 6);
        groups.push_back(group);
    }
    CullingParameters culling;
    culling.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 5);
    // The normal has length 1, since 0.36 + 0.64 = 1, so the plane result can be compared directly
    // with the radius.
    culling.cullingPlanes[1] = Plane(Vector3f(0, 0.6f, 0.8f), 2);
    culling.cullingPlaneCount = 2;
    CullingGroupCullInputs inputs;
    inputs.culling = &culling;
    inputs.cameraID = 6;
    GetCullingGroupManager().CullAndSendEvents(inputs);

    for (size_t g = 0; g < arrays.size(); ++g)
    {
        const CullingGroup& group = *groups[g];
        for (size_t i = 0; i < arrays[g].size(); ++i)
        {
            const CullingSphere& s = arrays[g][i];
            // Offsets from the reference point (3, -2, 1), hence the plus for y.
            const float dx = s.x - 3, dy = s.y + 2, dz = s.z - 1;
            const float m = dx * dx + dy * dy + dz * dz - s.radius * s.radius;
            int band = 0;
            if (g != 2)
                for (float d : distances)
                    band += d * d < m ? 1 : 0;
            // Group 1 has no camera, so its spheres are expected to be invisible yet still carry
            // their bands.
            bool visible = group.GetTargetCamera() == 6;
            for (int p = 0; p < 2 && visible; ++p)
                visible =
                    Dot(culling.cullingPlanes[p].normal, Vector3f(s.x, s.y, s.z)) + culling.cullingPlanes[p].distance >=
                    -s.radius;
            // The last distance, 50, is finite, so band 3 hides a sphere even when it passes both
            // planes.
            if (g != 2 && band >= 3)
                visible = false;
            const uint8_t expected = uint8_t(band | (visible ? 0x80 : 0));
            ASSERT_EQ(group.GetCurrentState()[i], expected) << "group " << g << " sphere " << i;
        }
    }
    for (CullingGroup* group : groups)
        GetCullingGroupManager().DestroyGroup(group);
    SetCullingGroupScriptingHooks(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Workers, CullingGroupWorkers, ::testing::Values(-1, 0, 2, 8));
