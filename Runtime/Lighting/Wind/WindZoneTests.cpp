/*
 * Checks zone wind against values worked out by hand or by a second copy of the pulse formula. The
 * fixture swaps in a clock the tests control and empties the global zone list, so a sum contains
 * just the zones a test makes. Zones come from MakeZone, which creates a whole game object and
 * remembers it for TearDown. Some tests ask the manager, which reads that clock; others call a
 * zone directly and pass the time themselves or need none.
 */
#include "Runtime/Lighting/Wind/WindZone.h"

#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Level time in seconds as the manager sees it during a test; SetUp puts it back to 0.
double gLevelTime = 0.0;
double LevelClock()
{
    return gLevelTime;
}

class WindZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The manager outlives each test, so a zone left in its list would add to the next test's
        // sums.
        GetWindManager().GetZones().clear();
        gLevelTime = 0.0;
        SceneComponentClock clock;
        clock.timeSinceLevelLoad = &LevelClock;
        SetSceneComponentClock(clock);
    }
    void TearDown() override
    {
        // The objects go first, while the manager and the test clock are still in place; then the
        // list is emptied and a default clock put back.
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetWindManager().GetZones().clear();
        SetSceneComponentClock(SceneComponentClock());
    }
    WindZone& MakeZone(const Vector3f& position = Vector3f(0, 0, 0))
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
        m_Objects.push_back(&go);
        go.GetComponent<Transform>().SetLocalPosition(position);
        return *go.QueryComponent<WindZone>();
    }
    std::vector<Quelt::GameObject*> m_Objects;
    // Centre and half sizes: the box spans z from 9 to 11, so its nearest point to the origin is 9
    // away, and its sample point is (0, 1, 10).
    const AABB m_Box = AABB(Vector3f(0, 0, 10), Vector3f(1, 2, 1));
};

// Repeats the zone's formula with explicit inputs, so a change to the formula or to the default
// frequency or magnitude shows up as a mismatch.
float Pulse(float t, float frequency, float magnitude, const Vector3f& centre)
{
    const float phase = t * float(M_PI) * frequency + 0.1f * centre.x + 0.1f * centre.z;
    return (std::cos(0.375f * phase) + std::cos(phase) + std::cos(0.05f * phase)) * 0.333f * magnitude + 1.0f;
}
} // namespace

TEST_F(WindZoneTest, NoZoneOneZoneAndTwoZonesSummed)
{
    const Vector4f none = GetWindManager().ComputeWindForce(m_Box);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.w, 0.0f);

    gLevelTime = 12.5;
    WindZone& one = MakeZone();
    one.SetWindMain(2.0f);
    EXPECT_TRUE(one.IsInWindManager());
    // The phase is 12.5 * pi * 0.01 + 0.1 * 10, about 1.393, which makes the pulse about 1.34. The
    // force is then about 2.68, while the turbulence stays at 1.34 because the main strength does
    // not scale it.
    const float p = Pulse(12.5f, 0.01f, 0.5f, m_Box.GetCenter());
    const Vector4f single = GetWindManager().ComputeWindForce(m_Box);
    EXPECT_FLOAT_EQ(single.x, 0.0f);
    EXPECT_FLOAT_EQ(single.z, 2.0f * p) << "along the zone's forward axis";
    EXPECT_FLOAT_EQ(single.w, p);

    WindZone& two = MakeZone();
    two.SetWindMain(2.0f);
    const Vector4f doubled = GetWindManager().ComputeWindForce(m_Box);
    EXPECT_FLOAT_EQ(doubled.z, 2.0f * single.z);
    EXPECT_FLOAT_EQ(doubled.w, 2.0f * single.w);
    EXPECT_EQ(GetWindManager().GetZones().front().GetData(), &two) << "the newest zone is first";

    // Disabling the component and deactivating its game object are two separate ways out of the
    // list; each must drop just that zone's share.
    two.SetEnabled(false);
    EXPECT_FLOAT_EQ(GetWindManager().ComputeWindForce(m_Box).z, single.z);
    one.GetGameObject().Deactivate(Quelt::kPlainDeactivate);
    EXPECT_EQ(GetWindManager().ComputeWindForce(m_Box).z, 0.0f);
    // The older zone is brought back last, so it must end up in front: the order follows the
    // latest addition, not creation.
    two.SetEnabled(true);
    one.GetGameObject().Activate();
    EXPECT_EQ(GetWindManager().GetZones().front().GetData(), &one) << "re-enabled zones go to the front";
}

TEST_F(WindZoneTest, SphericalZonesFadeToTheirRadiusAndPointAwayFromTheZone)
{
    WindZone& zone = MakeZone(Vector3f(0, 0, 0));
    zone.SetMode(kWindZoneModeSpherical);
    // Without magnitude the pulse is exactly 1 at any time, so force length and turbulence both
    // equal the fade, main strength and turbulence being 1 by default.
    zone.SetWindPulseMagnitude(0.0f);
    const struct
    {
        float radius;
        float expectedZ;
    } cases[] = {
        // The box's nearest point is 9 away: 1 - 81 / r^2.
        {20.0f, 1.0f - 81.0f / 400.0f},
        {9.0f, 0.0f},
        {9.01f, 1.0f - 81.0f / (9.01f * 9.01f)},
        {0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        zone.SetRadius(c.radius);
        const Vector4f f = zone.ComputeWindForce(m_Box, 3.0f);
        const float lengthOfDirection = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        EXPECT_NEAR(lengthOfDirection, c.expectedZ, 1e-5f) << c.radius;
        EXPECT_NEAR(f.w, c.expectedZ, 1e-5f) << c.radius;
        if (c.expectedZ > 0.0f)
        {
            // The direction runs from the origin to (0, 1, 10), hence the slope of 1 / 10.
            EXPECT_NEAR(f.y / f.z, 1.0f / 10.0f, 1e-5f) << "towards the point halfway up the box";
        }
    }
    // A box around the zone is always reached; at its position the force
    // has no direction but keeps its turbulence.
    zone.SetRadius(20.0f);
    // The sample height is -1 + 0.5 * 2 = 0, exactly the zone's position, and the distance to the
    // box is 0, so nothing fades.
    const Vector4f inside = zone.ComputeWindForce(AABB(Vector3f(0, -1, 0), Vector3f(1, 2, 1)), 0.0f);
    EXPECT_EQ(inside.x, 0.0f);
    EXPECT_FALSE(std::isnan(inside.y));
    EXPECT_FLOAT_EQ(inside.w, 1.0f);
}

TEST_F(WindZoneTest, ThePulseStaysWithinItsMagnitudeAndTheStoredForm)
{
    WindZone& zone = MakeZone();
    float lo = 10, hi = -10;
    // The steps cover about 74000 seconds. At frequency 0.01 the slowest cosine repeats every 4000
    // seconds, so it runs through some 18 full periods.
    for (int i = 0; i < 20000; ++i)
    {
        const Vector4f f = zone.ComputeWindForce(m_Box, float(i) * 3.7f);
        // With main strength 1 and the forward axis along z, the z force is the pulse itself.
        lo = std::min(lo, f.z);
        hi = std::max(hi, f.z);
    }
    EXPECT_GE(lo, 0.5005f - 1e-4f);
    EXPECT_LE(hi, 1.4995f + 1e-4f);

    zone.SetMode(1);
    zone.SetRadius(7.0f);
    zone.SetWindPulseFrequency(0.25f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(zone);
    ASSERT_GE(bytes.size(), 24u);
    float tail[5];
    // The last 20 bytes are the five floats in Transfer order, radius first and pulse frequency
    // last; the 4 bytes before them hold the mode. A field stored after the frequency would shift
    // what is read here.
    std::memcpy(tail, bytes.data() + bytes.size() - 20, 20);
    EXPECT_EQ(tail[0], 7.0f);
    EXPECT_EQ(tail[4], 0.25f);
}

TEST_F(WindZoneTest, TreeWindIsTheForwardAxisOrTheWayFromASphericalZoneAtFullStrength)
{
    WindZone& directional = MakeZone();
    directional.SetWindMain(2.5f);
    Vector4f out;
    ASSERT_TRUE(directional.ComputeSpeedTreeWind(m_Box, out));
    EXPECT_EQ(out, Vector4f(0, 0, 1, 2.5f));

    // The box reaches from (-1, -2, 9) to (1, 2, 11); its sample point is
    // (0, 1, 10). A spherical zone reaches it only strictly inside its radius,
    // and blows at full strength anywhere there.
    const struct
    {
        Vector3f position;
        float radius;
        bool reaches;
    } cases[] = {
        {Vector3f(0, 1, 13), 2.0f, false},  // distance 2: touching only
        {Vector3f(0, 1, 13), 2.01f, true},  // just inside
        {Vector3f(0, -4, 10), 20.0f, true}, // far inside, below the box
        {Vector3f(0, 0, 10), 0.0f, false},  // radius 0 inside the box: 0 / 0
    };
    for (const auto& c : cases)
    {
        // Earlier zones stay in the manager's list during the loop, but each zone is asked
        // directly, so they do not affect one another.
        WindZone& zone = MakeZone(c.position);
        zone.SetMode(kWindZoneModeSpherical);
        zone.SetRadius(c.radius);
        zone.SetWindMain(3.0f);
        const bool reaches = zone.ComputeSpeedTreeWind(m_Box, out);
        EXPECT_EQ(reaches, c.reaches) << c.position.y << " " << c.radius;
        // An unreached zone leaves out as the previous case set it, so it is compared just for the
        // cases that reach.
        if (reaches)
        {
            const Vector3f d = Vector3f(0, 1, 10) - c.position;
            EXPECT_NEAR(out.x, d.x / Magnitude(d), 1e-6f);
            EXPECT_NEAR(out.y, d.y / Magnitude(d), 1e-6f);
            EXPECT_NEAR(out.z, d.z / Magnitude(d), 1e-6f);
            EXPECT_EQ(out.w, 3.0f);
        }
    }

    // A zone on the sample point has no direction to give: it adds nothing.
    WindZone& onPoint = MakeZone(Vector3f(0, 1, 10));
    // The default radius of 20 keeps the box in reach, so the false can come only from the missing
    // direction.
    onPoint.SetMode(kWindZoneModeSpherical);
    EXPECT_FALSE(onPoint.ComputeSpeedTreeWind(m_Box, out));
    EXPECT_EQ(Vector3f(out.x, out.y, out.z), Vector3f(0, 0, 0));
}
