/*
 * Runs a private manager on a fake clock and checks which LOD bits and which fade an entry gets
 * for a camera at a chosen distance. A test builds a group with Group, adds it to the manager,
 * then calls Look, which moves the clock on and asks for the camera's arrays. Expected values are
 * worked out from the screen heights, or come from calling SelectLOD and CalculateLODFade
 * directly. The groups list no renderers, so only the selection arithmetic and the camera states
 * are exercised. The clock value outlives a single test, so SetUp puts it back before each one.
 */
#include "Runtime/Lighting/LOD/LODGroupManager.h"

#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// LODClockFunc is a plain function pointer without a context argument, so the time has to live
// outside the fixture.
double gFakeNow = 0.0;
double FakeClock()
{
    return gFakeNow;
}

class LODGroupManagerTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        gFakeNow = 10.0;
        m_Manager.SetClock(&FakeClock);
    }

    // A group that is registered nowhere, holding only its LOD data.
    LODGroup& Group(std::vector<float> heights, int fadeMode = kLODFadeModeNone, std::vector<float> widths = {})
    {
        LODGroup* group = Make<LODGroup>();
        std::vector<LOD> lods(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
        {
            lods[i].screenRelativeHeight = heights[i];
            // LODs beyond the end of widths get width 0, so a test may leave the list out.
            lods[i].fadeTransitionWidth = i < widths.size() ? widths[i] : 0.0f;
        }
        group->SetLODs(lods.data(), int(lods.size()));
        group->SetFadeMode(fadeMode);
        return *group;
    }
    // The mask and fade a camera at distance z along -Z sees, in a fresh
    // millisecond.
    std::pair<int, float> Look(int entry, float z, float deltaTime = 0.0f, const void* camera = nullptr)
    {
        // A camera keeps its result within one millisecond, so without this step a second Look
        // would return the first one's values. Animated fades advance by deltaTime, not by this
        // clock.
        gFakeNow += 0.1;
        LODParameters p;
        p.cameraPosition = Vector3f(0, 0, -z);
        p.fieldOfView = 60.0f;
        // The pointer serves only as the camera's identity. Calls that give none share the state
        // of &m_Manager, which lets an animated fade carry on from one Look to the next.
        const LODDataArray data = m_Manager.GetCameraLODData(p, camera != nullptr ? camera : &m_Manager, deltaTime);
        return {data.activeMasks[entry], data.fades[entry]};
    }

    LODGroupManager m_Manager;
};
} // namespace

TEST_F(LODGroupManagerTest, TheDistanceTableOfThreeLODsAtSixtyDegrees)
{
    const int entry = m_Manager.AddLODGroup(Group({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(entry, 1);
    // 60 degrees become half an angle of pi / 6, so scale is 2 x tan(30 degrees) = 1.1547. Stored
    // distances are world size / screen height without the field of view: 1 / 0.6 = 1.6667, and
    // 1.6667 / 1.1547 = 1.4434 is the world distance at which LOD 0 ends.
    const float scale = 2.0f * std::tan(60.0f / 360.0f * 2.0f * float(M_PI) * 0.5f);
    const LODGroupEntry& e = m_Manager.GetEntry(entry);
    EXPECT_FLOAT_EQ(e.lodDistances[0] / scale, 1.4433757f);
    EXPECT_FLOAT_EQ(e.lodDistances[1] / scale, 2.8867513f);
    EXPECT_FLOAT_EQ(e.lodDistances[2] / scale, 8.660254f);
    EXPECT_FLOAT_EQ(e.cullDistance, e.lodDistances[2]);
    const struct
    {
        // The distances straddle each limit, for example 1.43 and 1.45 around 1.4434. The mask is
        // 1 << LOD, and 0 once culled.
        float distance;
        int mask;
    } cases[] = {{0.0f, 1}, {1.43f, 1}, {1.45f, 2}, {2.88f, 2}, {2.89f, 4}, {8.65f, 4}, {8.67f, 0}, {100.0f, 0}};
    for (const auto& c : cases)
    {
        const auto [mask, fade] = Look(entry, c.distance);
        EXPECT_EQ(mask, c.mask) << c.distance;
        EXPECT_EQ(fade, 0.0f) << c.distance;
    }
    // Reserved entry 0 is never shown.
    EXPECT_EQ(Look(0, 1.0f).first, 0);

    // At exactly a LOD's distance the next LOD is active.
    uint8_t mask = 0;
    float fade = 0.0f;
    // Calling SelectLOD directly avoids the field-of-view scaling, whose rounding could put the
    // distance on either side of the limit.
    SelectLOD(e, e.lodDistances[0], 0, 1, 0.0f, mask, fade);
    EXPECT_EQ(mask, 2);
    SelectLOD(e, e.lodDistances[2], 0, 1, 0.0f, mask, fade);
    EXPECT_EQ(mask, 0);
}

TEST_F(LODGroupManagerTest, MaximumLODLevelBiasAndOrthographicCameras)
{
    const int entry = m_Manager.AddLODGroup(Group({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 0), 1.0f);
    // The level is the lowest LOD that may be chosen: 1 turns LOD 0 into LOD 1 at distance 0, and
    // 3 leaves a group of three LODs nothing to show.
    m_Manager.SetMaximumLODLevel(1);
    EXPECT_EQ(Look(entry, 0.0f).first, 2);
    EXPECT_EQ(Look(entry, 2.89f).first, 4);
    m_Manager.SetMaximumLODLevel(3);
    EXPECT_EQ(Look(entry, 0.0f).first, 0);
    m_Manager.SetMaximumLODLevel(0);

    // A bias of 2 keeps LOD 0 to twice the distance.
    m_Manager.SetLODBias(2.0f);
    // 2.8 x 1.1547 / 2 = 1.617 is still below 1.667, while without the bias 3.233 would select LOD
    // 1.
    EXPECT_EQ(Look(entry, 2.8f).first, 1);
    m_Manager.SetLODBias(1.0f);

    // Orthographic: 2 x size / bias, wherever the camera is.
    for (const auto& c : {std::pair<float, int>{0.5f, 2}, {0.8f, 1 << 1}, {0.3f, 1}, {5.0f, 0}, {4.9f, 4}})
        for (float z : {0.0f, 50.0f})
        {
            // Look only builds perspective cameras, so this loop moves the clock itself; otherwise
            // the camera would keep its first result.
            gFakeNow += 0.1;
            LODParameters p;
            p.isOrthographic = true;
            p.orthographicSize = c.first;
            p.cameraPosition = Vector3f(0, 0, -z);
            const LODDataArray data = m_Manager.GetCameraLODData(p, this, 0.0f);
            // D = 2 x size: LOD 0 below 1.667, LOD 1 below 3.333, LOD 2 below 10.
            const float d = 2.0f * c.first;
            // The limits are exclusive: size 4.9 gives 9.8 and LOD 2, size 5 gives exactly 10 and
            // is culled.
            const int expected = d < 1.0f / 0.6f ? 1 : d < 1.0f / 0.3f ? 2 : d < 10.0f ? 4 : 0;
            EXPECT_EQ(data.activeMasks[entry], expected) << c.first << " " << z;
        }
}

TEST_F(LODGroupManagerTest, ACrossFadeZoneShowsBothLODsWithTheDistanceAsWeight)
{
    const int entry =
        m_Manager.AddLODGroup(Group({0.6f, 0.3f}, kLODFadeModeCrossFade, {0.0f, 0.5f}), Vector3f(0, 0, 0), 1.0f);
    const LODGroupEntry& e = m_Manager.GetEntry(entry);
    // The zone reaches halfway from height 0.3 towards 0.6, that is to 0.45. In distances it runs
    // from 1 / 0.45 = 2.2222 to 1 / 0.3 = 3.3333, a width of 1.1111.
    EXPECT_NEAR(e.fadeParameters[1], 1.1111f, 1e-4f);
    EXPECT_FLOAT_EQ(e.fadeParameters[1], 1.0f / 0.3f - 1.0f / (0.3f + (0.6f - 0.3f) * 0.5f));
    EXPECT_EQ(e.fadeParameters[0], 0.0f);
    const float scale = 2.0f * std::tan(float(M_PI) / 6.0f);
    for (float D : {2.0f, 2.3f, 2.5f, 3.0f, 3.3f})
    {
        const auto [mask, fade] = Look(entry, D / scale);
        if (D > 1.0f / 0.3f - e.fadeParameters[1])
        {
            // The group has two LODs, so bit 4 is the culled pseudo-LOD that LOD 1 fades into. The
            // fade is the weight of the nearer LOD: at 2.3 it is 1.0333 / 1.1111 = 0.93, and it
            // nears 0 at 3.3.
            EXPECT_EQ(mask, 2 | 4) << D;
            EXPECT_NEAR(fade, (1.0f / 0.3f - D) / e.fadeParameters[1], 1e-4f) << D;
        }
        else
        {
            EXPECT_EQ(mask, D < 1.0f / 0.6f ? 1 : 2) << D;
            EXPECT_EQ(fade, 0.0f) << D;
        }
    }
}

TEST_F(LODGroupManagerTest, PercentageMarksAreNegativeZeroAndTheFadeIsThePositionInTheRange)
{
    const int entry = m_Manager.AddLODGroup(Group({0.6f, 0.3f, 0.1f}, kLODFadeModePercentage), Vector3f(0, 0, 0), 1.0f);
    const LODGroupEntry& e = m_Manager.GetEntry(entry);
    // The marker is compared by its bits because a float comparison cannot tell it from the plain
    // 0 of the last LOD.
    EXPECT_EQ(LODFadeFloatBits(e.fadeParameters[0]), kLODFadeMarkerPercentage);
    EXPECT_EQ(LODFadeFloatBits(e.fadeParameters[1]), kLODFadeMarkerPercentage);
    EXPECT_TRUE(std::signbit(e.fadeParameters[0]));
    EXPECT_EQ(e.fadeParameters[0], 0.0f) << "-0 compares equal to 0 and is no zone width";
    EXPECT_EQ(e.fadeParameters[2], 0.0f) << "the last LOD, without a width, has no fade";
    const float scale = 2.0f * std::tan(float(M_PI) / 6.0f);
    const float D = 2.5f;
    const auto [mask, fade] = Look(entry, D / scale);
    EXPECT_EQ(mask, 2);
    // (2.5 - 1.6667) / (3.3333 - 1.6667) = 0.5, halfway through LOD 1's range.
    EXPECT_NEAR(fade, (D - 1.0f / 0.6f) / (1.0f / 0.3f - 1.0f / 0.6f), 1e-4f);
    const uint8_t masks[2] = {0, uint8_t(mask)};
    const float fades[2] = {0, fade};
    // With a single LOD shown the value comes back negated, so its sign tells a position in the
    // range from a cross-fade weight.
    EXPECT_FLOAT_EQ(CalculateLODFade(1, 2, masks, fades), -fade);
}

TEST_F(LODGroupManagerTest, AnimatedFadesStepInSinglePrecisionByFrameTime)
{
    m_Manager.SetCrossFadeAnimationDuration(0.5f);
    LODGroup& group = Group({0.6f, 0.3f, 0.1f}, kLODFadeModeCrossFade);
    group.SetAnimateCrossFading(true);
    const int entry = m_Manager.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f);
    const LODGroupEntry& e = m_Manager.GetEntry(entry);
    // As floats these markers are tiny negative denormals, which a comparison with tolerance would
    // take for zero.
    EXPECT_EQ(LODFadeFloatBits(e.fadeParameters[0]), kLODFadeMarkerAnimated);
    EXPECT_EQ(LODFadeFloatBits(e.fadeParameters[1]), kLODFadeMarkerAnimatedBoth);
    EXPECT_EQ(LODFadeFloatBits(e.fadeParameters[2]), kLODFadeMarkerAnimatedBoth);

    // A camera seen for the first time has nothing to fade from, so it starts with LOD 0 alone.
    EXPECT_EQ(Look(entry, 1.0f, 0.1f), std::make_pair(1, 0.0f));
    // Into LOD 1: both shown from F = 1, falling by 0.1 / 0.5 an update.
    const float step = 0.1f / 0.5f;
    float expected = 1.0f;
    EXPECT_EQ(Look(entry, 2.0f, 0.1f), std::make_pair(3, expected));
    int updates = 0;
    for (;;)
    {
        // The expected value is lowered step by step because the rounding matters: 5 x step rounds
        // to 1 and would end the fade one update early.
        expected -= step;
        const auto seen = Look(entry, 2.0f, 0.1f);
        ++updates;
        if (expected <= 0.0f)
        {
            EXPECT_EQ(seen, std::make_pair(2, 0.0f));
            break;
        }
        EXPECT_EQ(seen, std::make_pair(3, expected)) << updates;
        ASSERT_LT(updates, 10);
    }
    // Five float steps of 0.2 leave a trace above 0: a sixth update ends it.
    EXPECT_EQ(updates, 6);
    // Beyond the last LOD it fades out into the culled pseudo-LOD (bit 8).
    for (int i = 0; i < 7; ++i)
        Look(entry, 5.0f, 0.1f);
    // The seven calls before this are one that starts the fade at 1 and six that run it down, so
    // LOD 2 now stands alone.
    EXPECT_EQ(Look(entry, 5.0f, 0.1f).first, 4);
    const auto out = Look(entry, 50.0f, 0.1f);
    EXPECT_EQ(out, std::make_pair(4 | 8, 1.0f));
    // A jump of two levels switches at once; no time passing switches too.
    EXPECT_EQ(Look(entry, 1.0f, 0.1f), std::make_pair(1, 0.0f));
    // LOD 0 to LOD 1 is the same one-level move that faded above, so the zero deltaTime alone
    // causes the hard switch.
    EXPECT_EQ(Look(entry, 2.0f, 0.0f), std::make_pair(2, 0.0f));
}

TEST_F(LODGroupManagerTest, EightAnimatedLODsWarnAndAreComputedWithoutAnimation)
{
    LODGroup& group = Group({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, kLODFadeModeCrossFade,
                            {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    group.SetAnimateCrossFading(true);
    LogCapture log;
    const int entry = m_Manager.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f);
    // With three LODs the culled pseudo-LOD is 1 << 3; with eight it would be 1 << 8, which a
    // uint8_t mask cannot hold.
    EXPECT_TRUE(log.Contains("Animated Cross-fading is disabled for LODGroups with 8 LODs."));
    // A value above 0 is a zone width, not a marker. The group keeps its own animation setting;
    // only the entry is computed without it.
    EXPECT_GT(m_Manager.GetEntry(entry).fadeParameters[3], 0.0f);
    EXPECT_TRUE(group.GetAnimateCrossFading());
}

TEST_F(LODGroupManagerTest, CalculateLODFadeGivesComplementaryValuesAwayFromHalf)
{
    // With two LODs shown, a renderer of the lower bit gets the fade and one of the higher bit 1 -
    // fade, kept within 0.0001 to 0.9999 and off exactly 0.5. A renderer in both, in neither, or
    // under a mask of three bits gets 0.
    const struct
    {
        uint8_t mask;
        float fade;
        uint32_t renderer;
        float expected;
    } cases[] = {
        {0b011, 0.5f, 0b001, 0.4999f},       {0b011, 1.0f, 0b001, 0.9999f}, {0b011, 0.5f, 0b010, 0.4999f},
        {0b011, 0.25f, 0b010, 0.75f},        {0b011, 0.25f, 0b001, 0.25f},  {0b011, 0.0f, 0b001, 0.0001f},
        {0b011, 0.6f, 0b011, 0.0f},          {0b110, 0.3f, 0b010, 0.3f},    {0b111, 0.3f, 0b001, 0.0f},
        {0b010, 0.3f, 0b010, -0.3f},         {0b010, -0.5f, 0b010, 0.0f},   {0b011, 0.5f, 0, 0.0f},
        {0b1100, 0.50001f, 0b0100, 0.5001f},
    };
    for (const auto& c : cases)
    {
        const uint8_t masks[3] = {0, 0, c.mask};
        const float fades[3] = {0, 0, c.fade};
        EXPECT_FLOAT_EQ(CalculateLODFade(2, c.renderer, masks, fades), c.expected)
            << int(c.mask) << " " << c.fade << " " << c.renderer;
    }
}

TEST_F(LODGroupManagerTest, ForcedMasksCameraStatesAndRemoval)
{
    LODGroup& a = Group({0.5f});
    LODGroup& b = Group({0.5f, 0.2f});
    const int ia = m_Manager.AddLODGroup(a, Vector3f(0, 0, 0), 1.0f);
    const int ib = m_Manager.AddLODGroup(b, Vector3f(0, 0, 100), 1.0f);
    // The camera is 100 units away, far past the cull distance of 1 / 0.2 = 5, so only the forced
    // mask can show LOD 1.
    m_Manager.GetEntry(ib).forcedMask = 2;
    EXPECT_EQ(Look(ib, 0.0f), std::make_pair(2, 0.0f));
    // Within one millisecond a camera keeps its result.
    m_Manager.GetEntry(ib).forcedMask = 1;
    LODParameters p;
    EXPECT_EQ(m_Manager.GetCameraLODData(p, &m_Manager, 0.0f).activeMasks[ib], 2);
    EXPECT_EQ(Look(ib, 0.0f).first, 1);

    // Two cameras, one idle: dropped after the duration.
    int other = 0;
    Look(ia, 0.0f, 0.0f, &other);
    EXPECT_EQ(m_Manager.GetCameraStateCount(), 2u);
    // The second camera has now been idle for 0.4 s, less than the default duration of 0.5 s; the
    // next step makes it 0.6 s.
    gFakeNow += 0.4;
    m_Manager.RemoveUnusedCameraData();
    EXPECT_EQ(m_Manager.GetCameraStateCount(), 2u);
    gFakeNow += 0.2;
    m_Manager.RemoveUnusedCameraData();
    EXPECT_EQ(m_Manager.GetCameraStateCount(), 0u);

    Look(ib, 0.0f);
    m_Manager.RemoveLODGroup(ia);
    EXPECT_EQ(m_Manager.GetEntryCount(), 2u);
    EXPECT_EQ(m_Manager.GetEntry(1).group, &b);
    EXPECT_EQ(b.GetLODGroupIndex(), 1);
    // The forced mask 1 moved along with b's entry; unforced, b would be culled at this distance.
    EXPECT_EQ(Look(1, 0.0f).first, 1);
    m_Manager.RemoveCamera(&m_Manager);
    EXPECT_EQ(m_Manager.GetCameraStateCount(), 0u);
    m_Manager.Clear();
    EXPECT_EQ(m_Manager.GetEntryCount(), 1u);
}

TEST(LODGroupManagers, TheGlobalManagerIsAtIndexZeroOfTheCollectedList)
{
    EnsureObjectModelForTests();
    LODGroupManager& global = GetGlobalLODGroupManager();
    EXPECT_EQ(global.GetManagerIndex(), 0);
    LODGroupManager other;
    EXPECT_GT(other.GetManagerIndex(), 0);
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(nullptr, managers, false);
    ASSERT_GE(managers.size(), size_t(other.GetManagerIndex()) + 1);
    EXPECT_EQ(managers[0], &global);
    // A manager's position in the list is its index, so a manager that is not collected leaves a
    // null slot instead of closing the gap.
    EXPECT_EQ(managers[size_t(other.GetManagerIndex())], nullptr) << "only the global manager and the terrain's";
}
