/*
 * Checks how a tree renderer is given its wind. In a frame UpdateLocalWinds runs first with the
 * time, then GetWindForRenderer answers with the asset's shared wind, a local wind held in the
 * renderer's slot, or null, and brings the renderer's phases up to date. The fixture has a manager
 * of its own, but the zones are listed in the global wind manager, so that list is emptied around
 * each test. Other tests write winds into property sheets and compare the hash the writer left
 * with one computed from the sheet.
 */
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
// Gives a test one asset whose wind is registered with m_Manager, and remembers the zone objects
// it makes so that TearDown can destroy them.
class LocalWindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        (void)GetSpeedTreeLocalWindManager();
        // A zone left in the global list would blow on this test's trees too and change the
        // expected sums.
        GetWindManager().GetZones().clear();
        m_Asset = static_cast<SpeedTreeWindAsset*>(
            Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SParams& p = m_Asset->GetWind().GetParams();
        // Each oscillator gets a rate of its own, so a phase stored in the wrong place shows. At
        // strength s oscillator k runs at 0.5 * (k + 1) + 9 * s: at s 0.5 the sample falls halfway
        // between points 4 and 5, which gives 5.0 for oscillator 0 and 5.5 for oscillator 1.
        for (int k = 0; k < kWindOscillators; ++k)
            for (int j = 0; j < kWindCurvePoints; ++j)
                p.m_afOscillation[k][j] = float(k + 1) * 0.5f + float(j);
        // With both responses at 1, a strength change of size a takes 0.5 + 0.5 * a seconds and a
        // turn takes between 0.5 and 1 second, short enough to settle within the tests' loops.
        p.m_fStrengthResponse = 1.0f;
        p.m_fDirectionResponse = 1.0f;
        m_Manager.RegisterWind(&m_Asset->GetWind());
    }
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetWindManager().GetZones().clear();
        DestroySingleObject(m_Asset);
    }
    // The rotation is left alone, and the tests count on a directional zone then blowing along (0,
    // 0, 1). The object is entered in m_Objects for TearDown; a test that destroys it earlier must
    // take it out of the list as well.
    WindZone& MakeZone(int mode, const Vector3f& position, float main, float radius = 20.0f)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
        m_Objects.push_back(&go);
        go.GetComponent<Transform>().SetLocalPosition(position);
        WindZone& zone = *go.QueryComponent<WindZone>();
        zone.SetMode(mode);
        zone.SetWindMain(main);
        zone.SetRadius(radius);
        return zone;
    }
    // Tests with an exact expected wind depend on this box: centred at y 0, it is sampled at y
    // 0.5.
    static AABB BoxAt(const Vector3f& centre) { return AABB(centre, Vector3f(0.5f, 1.0f, 0.5f)); }

    SpeedTreeLocalWindManager m_Manager;
    SpeedTreeWindAsset* m_Asset = nullptr;
    std::vector<Quelt::GameObject*> m_Objects;
};

// Reads the first count floats, four bytes apart from offset 0. In a wind sheet the first float
// tells whether there is a wind, and the shader vectors follow it.
std::vector<float> SheetValues(const ShaderPropertySheet& sheet, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(sheet.GetValueAt<float>(i * 4));
    return values;
}
} // namespace

TEST_F(LocalWindTest, ACalmWindInStillAirIsLeftUnusedAndItsTreeGetsNoWind)
{
    RendererWindPhases phases;
    // Filled with something other than zero, to show that a request answered with null still
    // clears the phases.
    for (float& v : phases.values)
        v = 5.0f;
    SpeedTreeLocalWind* slot = nullptr;
    m_Manager.UpdateLocalWinds(0.5f);
    EXPECT_EQ(m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(0, 0, 0)), m_Asset), nullptr);
    EXPECT_EQ(slot, nullptr);
    for (float v : phases.values)
        EXPECT_EQ(v, 0.0f);

    // Not used, so not advanced: only its last time moves.
    const std::vector<float> before(m_Asset->GetWind().GetShaderValues(),
                                    m_Asset->GetWind().GetShaderValues() + kWindShaderValues);
    m_Manager.UpdateLocalWinds(1.5f);
    EXPECT_EQ(m_Asset->GetWind().GetLastTime(), 1.5);
    EXPECT_EQ(std::vector<float>(m_Asset->GetWind().GetShaderValues(),
                                 m_Asset->GetWind().GetShaderValues() + kWindShaderValues),
              before);

    ShaderPropertySheet sheet(kMemTempAlloc);
    SetupWindPropertyLayout(sheet, false);
    ASSERT_EQ(sheet.GetPropertyCount(), 16);
    // The manager gave no wind, but the asset's block can still be written directly. This puts a 1
    // in the first float, so the zeros expected after the null wind below cannot be left over from
    // an empty sheet.
    ApplyWindProperties(sheet, false, &m_Asset->GetWind(), phases);
    EXPECT_EQ(SheetValues(sheet, 1)[0], 1.0f);
    ApplyWindProperties(sheet, false, nullptr, phases);
    EXPECT_EQ(SheetValues(sheet, kWindSheetValues), std::vector<float>(kWindSheetValues, 0.0f));
    const uint32_t zeroHash = sheet.GetHash();
    // A sheet that already holds the zeros is recognised by its hash.
    SetupWindPropertyLayout(sheet, false);
    sheet.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), zeroHash);
}

// The tree stands outside the spherical zone, then inside it, then outside again; frame keeps
// counting through all three parts so that time never steps back.
TEST_F(LocalWindTest, ATreeInASphericalZoneContinuesFromTheSharedStateAndIsReleasedOnceSettled)
{
    MakeZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    MakeZone(kWindZoneModeSpherical, Vector3f(100, 0, 0), 2.0f, 10.0f);
    RendererWindPhases phases;
    SpeedTreeLocalWind* slot = nullptr;
    const SpeedTreeWind& shared = m_Asset->GetWind();
    int frame = 0;
    auto time = [&frame] { return 0.1f * float(frame); };

    // Two seconds of shared wind first, so that its phases, direction and strength have moved away
    // from a new block's and a local wind that started afresh would be noticed.
    for (; frame < 20; ++frame)
    {
        m_Manager.UpdateLocalWinds(time());
        EXPECT_EQ(m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(0, 0, 0)), m_Asset), &shared);
        EXPECT_EQ(slot, nullptr);
    }
    m_Manager.UpdateLocalWinds(time());
    const SpeedTreeWind* local = m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(100, 0, 5)), m_Asset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(local, &slot->wind);
    EXPECT_EQ(m_Manager.GetLocalWindCount(), 1u);
    // The local wind has not been advanced by itself yet, so its phases must equal the shared ones
    // exactly; a difference would show as a jump in the tree's motion.
    for (int k = 0; k < kWindOscillators; ++k)
        EXPECT_EQ(local->GetPhases()[k], shared.GetPhases()[k]) << k;
    EXPECT_EQ(local->GetCurrentDirection(), shared.GetCurrentDirection());
    EXPECT_EQ(local->GetCurrentStrength(), shared.GetCurrentStrength());
    // Blown by both zones now: the directional (0, 0, 1), and 2 from the
    // zone's position towards the box's sample point (100, 0.5, 5).
    const Vector3f away = Vector3f(0, 0.5f, 5) / Magnitude(Vector3f(0, 0.5f, 5));
    // The zone's part is 2 * (0, 0.0995, 0.9950); with the directional (0, 0, 1) the sum is about
    // (0, 0.199, 2.990), of length about 2.997.
    const float both = Magnitude(Vector3f(0, 0, 1) + away * 2.0f);
    EXPECT_NEAR(local->GetTargetStrength(), both, 1e-5f);
    ++frame;
    // The strength rises from 1 to about 2.997, which takes 0.5 + 0.5 * 1.997, about 1.5 seconds.
    // The loop runs on to 5.9 seconds, so the local wind has settled by its end.
    for (; frame < 60; ++frame)
    {
        m_Manager.UpdateLocalWinds(time());
        EXPECT_EQ(m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(100, 0, 5)), m_Asset), &slot->wind);
    }
    EXPECT_NEAR(slot->wind.GetCurrentStrength(), both, 1e-4f);

    // Out of the zone: it keeps running until settled on the directional
    // wind, and is released in the first request after that.
    bool released = false;
    for (; frame < 200 && !released; ++frame)
    {
        m_Manager.UpdateLocalWinds(time());
        // Whether the wind is settled must be worked out before the request: the request may set a
        // new target or release the slot, and this reference may not be used after that.
        const SpeedTreeWind& w = slot->wind;
        const Vector3f offTarget = Vector3f(0, 0, 1) - w.GetTargetDirection() * w.GetTargetStrength();
        // Settled takes two things: no easing under way, and a target within 1e-5 of the
        // directional wind. In the first of these frames the wind is at rest, but still on the sum
        // of both zones, so it must be kept.
        const bool settled = !w.IsInTransition() && SqrMagnitude(offTarget) <= 1e-10f;
        const SpeedTreeWind* got = m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(0, 0, 0)), m_Asset);
        EXPECT_EQ(slot == nullptr, settled) << frame;
        released = slot == nullptr;
        // The request that releases the slot must itself answer with the shared wind already, so
        // the tree has a wind in that frame too.
        EXPECT_EQ(got, released ? &shared : got);
    }
    EXPECT_TRUE(released);
    // The loop adds one more after the releasing frame, so a release in the very first request, at
    // frame 60, would leave 61 here. A larger number shows that the local wind was kept for at
    // least one frame outside the zone.
    EXPECT_GT(frame, 61);
    EXPECT_EQ(m_Manager.GetLocalWindCount(), 0u);
}

// One renderer asks three times a frame and the other once; both must end with the shared phases,
// which fails if a request adds the frame's growth again.
TEST_F(LocalWindTest, TwoRenderersShareOneAdvanceAFrameAndTakeItsDeltasOnce)
{
    MakeZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 0.5f);
    RendererWindPhases a, b;
    SpeedTreeLocalWind* slotA = nullptr;
    SpeedTreeLocalWind* slotB = nullptr;
    const SpeedTreeWind& shared = m_Asset->GetWind();
    for (int frame = 1; frame <= 30; ++frame)
    {
        // Multiples of 0.25 are exact in float and double, so the times can be compared for
        // equality.
        const float t = 0.25f * float(frame);
        m_Manager.UpdateLocalWinds(t);
        if (frame > 1)
        {
            EXPECT_EQ(shared.GetLastTime(), double(t));
        }
        for (int ask = 0; ask < 3; ++ask)
            EXPECT_EQ(m_Manager.GetWindForRenderer(a, slotA, BoxAt(Vector3f(1, 0, 0)), m_Asset), &shared);
        EXPECT_EQ(m_Manager.GetWindForRenderer(b, slotB, BoxAt(Vector3f(-5, 0, 3)), m_Asset), &shared);
        // Element 0 holds the time of the update already taken, which is how repeated requests in
        // one frame can be told apart; the ten phases follow from element 1.
        EXPECT_EQ(a.values[0], t);
        for (int k = 0; k < kWindOscillators; ++k)
        {
            // Exact equality is right here: both sides start at zero and add the same float deltas
            // in the same order.
            EXPECT_EQ(a.values[1 + k], shared.GetPhases()[k]) << frame;
            EXPECT_EQ(b.values[1 + k], shared.GetPhases()[k]) << frame;
        }
    }
    // Without this, phases that never moved would pass the comparisons above.
    EXPECT_GT(shared.GetPhases()[0], 0.0f);

    // The renderer's own phases replace the wind's in its sheet.
    a.values[1] = 123.0f;
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetupWindPropertyLayout(sheet, false);
    ApplyWindProperties(sheet, false, &shared, a);
    const uint32_t hash = sheet.GetHash();
    EXPECT_EQ(sheet.ComputeHash(), hash);
    const std::vector<float> values = SheetValues(sheet, kWindSheetValues);
    // kWindGlobal is vector 1, so its x, where phase 0 stands, is float 1 + 4 = 5 of the sheet.
    // The last phase goes to float 57, while float 3, the direction's z, is no phase and must come
    // from the wind.
    EXPECT_EQ(values[1 + kWindGlobal * 4], 123.0f);
    EXPECT_EQ(values[1 + kWindFrondRipple * 4], a.values[10]);
    EXPECT_EQ(values[1 + kWindVector * 4 + 2], shared.GetShaderValues()[kWindVector * 4 + 2]);
}

// Sheets with equal values take their hash from the last one written for
// their wind; every change of values, phases, layout or wind must still show.
TEST_F(LocalWindTest, EverySheetsHashIsItsOwnValuesHashWhetherOrNotAnEqualSheetCameBefore)
{
    // More winds than the writer remembers, so some are forgotten between uses.
    std::vector<SpeedTreeWind> winds(11);
    for (size_t i = 0; i < winds.size(); ++i)
    {
        winds[i].CopyParameters(m_Asset->GetWind());
        // The directions set the winds apart: i 0 heads for about (0.894, 0, 0.447) and i 1 for
        // (0.970, 0, 0.243).
        winds[i].SetFromWindVector(Vector3f(float(i) + 1.0f, 0.0f, 0.5f));
    }
    for (int round = 0; round < 3; ++round)
    {
        // Every Advance gives its block a new stamp, so a hash remembered in the round before no
        // longer fits the same wind.
        for (SpeedTreeWind& w : winds)
            w.Advance(true, 0.5 * double(round + 1));
        // If two winds held equal values, a hash taken from the wrong one would go unnoticed.
        ASSERT_NE(std::vector<float>(winds[0].GetShaderValues(), winds[0].GetShaderValues() + kWindShaderValues),
                  std::vector<float>(winds[1].GetShaderValues(), winds[1].GetShaderValues() + kWindShaderValues));
        for (size_t i = 0; i < winds.size(); ++i)
            for (bool billboard : {false, true})
                // Two equal renderers, then ones whose first, a middle or the
                // last phase moved, each followed by the first again.
                for (int moved : {-1, -1, kWindOscillators - 1, -1, 0, -1, 5, -1})
                {
                    RendererWindPhases phases;
                    // The phases depend on the round as well: oscillator 3 has 3, then 13, then
                    // 23.
                    for (int k = 0; k < kWindOscillators; ++k)
                        phases.values[1 + k] = float(round * 10 + k);
                    // A value of -1 leaves the phases as they are; otherwise just one of them
                    // differs from the sheet written before.
                    if (moved >= 0)
                        phases.values[1 + moved] += 1.0f;
                    ShaderPropertySheet sheet(kMemTempAlloc);
                    SetupWindPropertyLayout(sheet, billboard);
                    ApplyWindProperties(sheet, billboard, &winds[i], phases);
                    // Taken before ComputeHash runs, so that the number compared is the one
                    // ApplyWindProperties left behind.
                    const uint32_t written = sheet.GetHash();
                    EXPECT_EQ(sheet.ComputeHash(), written) << round << " " << i << " " << billboard << " " << moved;
                }
    }
}

// A renderer whose phases stay while its wind's values change (the wind
// advanced again, made neutral, or another block in the same place) gets
// its own values' hash: the writer's memory knows the wind's values by more
// than the block's address.
TEST_F(LocalWindTest, ASheetsHashFollowsItsWindsValuesWhileThePhasesStay)
{
    // The ways in which the values behind one address can change between two writes.
    enum Change
    {
        kAdvanced,
        kNeutral,
        kCopiedFromAnother,
        kAnotherBlockInItsPlace
    };
    SpeedTreeWind other;
    other.CopyParameters(m_Asset->GetWind());
    other.SetFromWindVector(Vector3f(0.0f, 0.0f, 3.0f));
    other.Advance(true, 0.7);
    for (Change change : {kAdvanced, kNeutral, kCopiedFromAnother, kAnotherBlockInItsPlace})
    {
        // Raw storage with the right size and alignment, so that one block can be destroyed and
        // another built at exactly the same address.
        alignas(SpeedTreeWind) unsigned char place[sizeof(SpeedTreeWind)];
        SpeedTreeWind* wind = new (place) SpeedTreeWind();
        wind->CopyParameters(m_Asset->GetWind());
        wind->SetFromWindVector(Vector3f(2.0f, 0.0f, 0.5f));
        wind->Advance(true, 0.5);
        RendererWindPhases phases;
        for (int k = 0; k < kWindOscillators; ++k)
            phases.values[1 + k] = float(k);
        ShaderPropertySheet sheet(kMemTempAlloc);
        SetupWindPropertyLayout(sheet, false);
        ApplyWindProperties(sheet, false, wind, phases);
        // The phases stay untouched in each branch, so only the wind's own values can tell the
        // second sheet from the first.
        if (change == kAdvanced)
        {
            wind->SetFromWindVector(Vector3f(0.0f, 0.0f, 5.0f));
            wind->Advance(true, 1.5);
        }
        else if (change == kNeutral)
            wind->Advance(false, 1.5);
        else if (change == kCopiedFromAnother)
            *wind = other;
        else
        {
            // The new block has the old one's address and is advanced to the same time; its stamp
            // and values are what differ.
            wind->~SpeedTreeWind();
            wind = new (place) SpeedTreeWind();
            wind->CopyParameters(m_Asset->GetWind());
            wind->SetFromWindVector(Vector3f(0.5f, 0.0f, 4.0f));
            wind->Advance(true, 0.5);
        }
        ShaderPropertySheet again(kMemTempAlloc);
        SetupWindPropertyLayout(again, false);
        ApplyWindProperties(again, false, wind, phases);
        // The sheets' bytes differ, not only the blocks'.
        ASSERT_NE(std::memcmp(again.GetValueBufferForWriting(), sheet.GetValueBufferForWriting(),
                              kWindSheetValues * sizeof(float)),
                  0)
            << int(change);
        // The first comparison shows that the hash belongs to the new values, the second that the
        // first sheet's hash was not handed out again.
        const uint32_t written = again.GetHash();
        EXPECT_EQ(again.ComputeHash(), written) << int(change);
        EXPECT_NE(written, sheet.GetHash()) << int(change);
        // Objects built by placement new are not destroyed by leaving the scope, so this is done
        // by hand.
        wind->~SpeedTreeWind();
    }
}

TEST_F(LocalWindTest, BillboardSheetsCarryNoPhase)
{
    MakeZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    RendererWindPhases phases;
    SpeedTreeLocalWind* slot = nullptr;
    for (int frame = 1; frame < 5; ++frame)
    {
        m_Manager.UpdateLocalWinds(float(frame));
        m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(0, 0, 0)), m_Asset);
    }
    const SpeedTreeWind& w = m_Asset->GetWind();
    // The shared phase must have moved, or the zero expected in its place on a billboard would
    // prove nothing.
    ASSERT_NE(w.GetShaderValues()[kWindGlobal * 4], 0.0f);
    ShaderPropertySheet full(kMemTempAlloc);
    SetupWindPropertyLayout(full, false);
    ApplyWindProperties(full, false, &w, phases);
    ShaderPropertySheet billboard(kMemTempAlloc);
    SetupWindPropertyLayout(billboard, true);
    // One float and three vectors, 13 floats in all, against the 16 properties of a full sheet.
    ASSERT_EQ(billboard.GetPropertyCount(), 4);
    ApplyWindProperties(billboard, true, &w, phases);
    std::vector<float> expected = {1.0f};
    for (int v : {kWindVector, kWindGlobal, kWindBranchAdherences})
        for (int c = 0; c < 4; ++c)
            expected.push_back(w.GetShaderValues()[v * 4 + c]);
    // Float 0 is the switch, 1 to 4 are the wind vector, so 5 is the global vector's x: phase 0,
    // which a billboard carries as zero.
    expected[5] = 0.0f;
    EXPECT_EQ(SheetValues(billboard, kWindBillboardSheetValues), expected);

    ShaderPropertySheet copied(kMemTempAlloc);
    // The target has had no layout call, so the copy must bring the layout along, and it must drop
    // the phase that the full sheet does hold.
    CopyBillboardWindProperties(copied, full);
    EXPECT_EQ(SheetValues(copied, kWindBillboardSheetValues), expected);
}

TEST_F(LocalWindTest, RegistrationKeepsOneRecordInOrderAndReleasingNothingIsHarmless)
{
    SpeedTreeWind other;
    m_Manager.RegisterWind(&other);
    // SetUp has registered this wind already, so this call and the next one are both repeats and
    // the count must stay at two.
    m_Manager.RegisterWind(&m_Asset->GetWind());
    m_Manager.RegisterWind(&other);
    EXPECT_EQ(m_Manager.GetSharedWindCount(), 2u);
    SpeedTreeWind stranger;
    m_Manager.UnregisterWind(&stranger);
    EXPECT_EQ(m_Manager.GetSharedWindCount(), 2u);
    // Also needed because other is a local: the manager must not keep a wind that ends with this
    // test.
    m_Manager.UnregisterWind(&other);
    EXPECT_TRUE(m_Manager.IsRegistered(&m_Asset->GetWind()));
    EXPECT_FALSE(m_Manager.IsRegistered(&other));
    m_Manager.ReleaseLocalWind(nullptr);

    // No asset and no zone: no wind.
    RendererWindPhases phases;
    SpeedTreeLocalWind* slot = nullptr;
    EXPECT_EQ(m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(0, 0, 0)), nullptr), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.TreeWindUpdate, &UpdateSpeedTreeWindHook);
}

// Whether any zone is spherical is taken once a frame with the directional
// sum: a zone made spherical, or made anew, reaches its trees the next frame.
TEST_F(LocalWindTest, ASphericalZoneMadeOrSwitchedLaterBlowsItsTreesFromTheNextFrame)
{
    for (const bool switched : {false, true})
    {
        SCOPED_TRACE(switched ? "switched from directional" : "made anew");
        MakeZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
        // In the switched case both zones are directional at first, so the second one's position
        // and radius do not matter yet and no tree needs a local wind.
        WindZone* later = switched ? &MakeZone(kWindZoneModeDirectional, Vector3f(100, 0, 0), 2.0f, 10.0f) : nullptr;
        RendererWindPhases phases;
        SpeedTreeLocalWind* slot = nullptr;
        // Both rounds use the same manager and asset, so the second starts at 10 seconds to keep
        // time going forward.
        const float start = switched ? 10.0f : 0.0f;
        m_Manager.UpdateLocalWinds(start + 0.1f);
        EXPECT_EQ(m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(100, 0, 5)), m_Asset), &m_Asset->GetWind());
        EXPECT_EQ(slot, nullptr);

        if (switched)
            later->SetMode(kWindZoneModeSpherical);
        else
            MakeZone(kWindZoneModeSpherical, Vector3f(100, 0, 0), 2.0f, 10.0f);
        // The zone changed after the last update; this one takes notice of it, and the request
        // after it must already get a local wind.
        m_Manager.UpdateLocalWinds(start + 0.2f);
        const SpeedTreeWind* local = m_Manager.GetWindForRenderer(phases, slot, BoxAt(Vector3f(100, 0, 5)), m_Asset);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(local, &slot->wind);
        const Vector3f away = Vector3f(0, 0.5f, 5) / Magnitude(Vector3f(0, 0.5f, 5));
        EXPECT_NEAR(local->GetTargetStrength(), Magnitude(Vector3f(0, 0, 1) + away * 2.0f), 1e-5f);
        // A tree outside the zone still shares the asset's wind.
        SpeedTreeLocalWind* farSlot = nullptr;
        EXPECT_EQ(m_Manager.GetWindForRenderer(phases, farSlot, BoxAt(Vector3f(0, 0, 0)), m_Asset),
                  &m_Asset->GetWind());
        EXPECT_EQ(farSlot, nullptr);
        // The slot variable ends with this round, so the local wind is given back before it is
        // lost.
        m_Manager.ReleaseLocalWind(slot);
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        // The objects are gone, and TearDown would destroy them a second time if they stayed
        // listed.
        m_Objects.clear();
    }
}
