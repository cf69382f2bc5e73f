/*
 * Checks that the external forces code turns the wind manager's zones into one record each, in the
 * manager's order. The fixture swaps the scene clock for one the test sets and empties the shared
 * zone list around each test. Records are prepared first, which sizes the array, then filled, then
 * released, which empties it.
 */
#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ParticleTesting;

// At namespace scope because the clock is a plain function pointer and cannot capture the fixture.
double gWindTime = 0.0;
double WindClock()
{
    return gWindTime;
}

class WindZoneRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The list outlives a test; a leftover zone would add a record and break the expected
        // count.
        GetWindManager().GetZones().clear();
        SceneComponentClock clock;
        clock.timeSinceLevelLoad = &WindClock;
        SetSceneComponentClock(clock);
    }
    void TearDown() override
    {
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetWindManager().GetZones().clear();
        SetSceneComponentClock(SceneComponentClock());
    }
    // Creating the component is enough to list the zone with the manager. The game object owns it,
    // so the reference holds until TearDown.
    WindZone& MakeZone(const Vector3f& position)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
        m_Objects.push_back(&go);
        go.GetComponent<Transform>().SetLocalPosition(position);
        return *go.QueryComponent<WindZone>();
    }
    std::vector<Quelt::GameObject*> m_Objects;
};

TEST_F(WindZoneRecordsTest, OneRecordPerActiveZoneInListOrder)
{
    WindZone& a = MakeZone(Vector3f(1, 2, 3));
    a.SetWindMain(2.0f);
    // Without a pulse the strength does not depend on time, so it can be compared with exactly 2
    // below.
    a.SetWindPulseMagnitude(0.0f);
    WindZone& b = MakeZone(Vector3f(-4, 0, 0));
    b.SetMode(kWindZoneModeSpherical);
    b.SetRadius(7.0f);
    gWindTime = 50.0;

    ParticleSystemState state;
    ExternalForcesModule::PrepareWindZones(state, GetWindManager());
    ASSERT_EQ(state.windZones.size(), 2u);
    ExternalForcesModule::FillWindZones(state, GetWindManager());
    // The order is read from the manager, so the test does not assume which zone is listed first.
    std::vector<const WindZone*> order;
    for (auto it = GetWindManager().GetZones().begin(); it != GetWindManager().GetZones().end(); ++it)
        order.push_back((*it).GetData());
    for (size_t i = 0; i < 2; ++i)
    {
        const WindZone& zone = *order[i];
        const ParticleWindZoneRecord& r = state.windZones[i];
        EXPECT_EQ(r.mode, zone.GetMode());
        EXPECT_EQ(r.radius, zone.GetRadius());
        EXPECT_EQ(r.strength, WindZoneStrength(zone.GetWindMain(), zone.GetWindPulseMagnitude(),
                                               zone.GetWindPulseFrequency(), 50.0f));
        // Neither zone was rotated, so both point along +Z.
        ExpectVec(r.direction, Vector3f(0, 0, 1));
    }
    const ParticleWindZoneRecord& first = order[0] == &a ? state.windZones[0] : state.windZones[1];
    ExpectVec(first.position, Vector3f(1, 2, 3));
    EXPECT_EQ(first.strength, 2.0f);
    ExternalForcesModule::ReleaseWindZones(state);
    EXPECT_TRUE(state.windZones.empty());
}
} // namespace
