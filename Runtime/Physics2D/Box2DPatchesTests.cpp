// Each engine change to Box2D against Debian's stock library: the same small
// world built against both, the stock one opened on its own (RTLD_LOCAL) so
// that its symbols never meet the patched ones in this executable.
#include "Compat/Box2D/Scenarios/Box2DScenarios.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <iterator>
#include <string>

namespace
{
const Box2DScenario* FindScenario(const Box2DScenario* table, const char* name)
{
    for (; table != nullptr && table->name != nullptr; ++table)
        if (std::strcmp(table->name, name) == 0)
            return table;
    return nullptr;
}

class StockBox2D
{
public:
    StockBox2D() : m_Handle(dlopen(QUELT_BOX2D_STOCK_SCENARIOS, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_Handle != nullptr)
            if (auto get = reinterpret_cast<Box2DScenariosFunction>(dlsym(m_Handle, "QueltBox2DScenarios")))
                m_Table = get();
    }
    ~StockBox2D()
    {
        if (m_Handle != nullptr)
            dlclose(m_Handle);
    }
    const Box2DScenario* Table() const { return m_Table; }
    std::string Error() const { return m_Handle == nullptr ? std::string(dlerror()) : std::string(); }

private:
    void* m_Handle;
    const Box2DScenario* m_Table = nullptr;
};

// The engine's mass reset installed for the patched runs, as the world does.
class InstalledMassReset
{
public:
    InstalledMassReset() : m_Saved(b2_resetMassDataFunction) { b2_resetMassDataFunction = &ResetBodyMassData2D; }
    ~InstalledMassReset() { b2_resetMassDataFunction = m_Saved; }

private:
    b2ResetMassDataFunction m_Saved;
};

// Box2D's own tuning values for the patched runs, whatever the settings
// tests before left in the globals; put back afterwards.
class StockTuning
{
public:
    StockTuning()
    {
        for (size_t i = 0; i < std::size(kValues); ++i)
        {
            m_Saved[i] = *kValues[i].variable;
            *kValues[i].variable = kValues[i].stock;
        }
        m_SavedContacts = b2_maxContacts;
        b2_maxContacts = 0;
    }
    ~StockTuning()
    {
        for (size_t i = 0; i < std::size(kValues); ++i)
            *kValues[i].variable = m_Saved[i];
        b2_maxContacts = m_SavedContacts;
    }

private:
    struct Value
    {
        float* variable;
        float stock;
    };
    static constexpr Value kValues[] = {
        {&b2_polygonRadius, 2.0f * b2_linearSlop},
        {&b2_velocityThreshold, 1.0f * b2_lengthUnitsPerMeter},
        {&b2_maxLinearCorrection, 0.2f * b2_lengthUnitsPerMeter},
        {&b2_maxAngularCorrection, 8.0f / 180.0f * b2_pi},
        {&b2_maxTranslation, 2.0f * b2_lengthUnitsPerMeter},
        {&b2_maxTranslationSquared, 2.0f * b2_lengthUnitsPerMeter * 2.0f * b2_lengthUnitsPerMeter},
        {&b2_maxRotation, 0.5f * b2_pi},
        {&b2_maxRotationSquared, 0.5f * b2_pi * 0.5f * b2_pi},
        {&b2_baumgarte, 0.2f},
        {&b2_toiBaumgarte, 0.75f},
        {&b2_timeToSleep, 0.5f},
        {&b2_linearSleepTolerance, 0.01f * b2_lengthUnitsPerMeter},
        {&b2_angularSleepTolerance, 2.0f / 180.0f * b2_pi},
    };
    float m_Saved[std::size(kValues)];
    int32 m_SavedContacts;
};

TEST(Box2DPatches, EachPatchChangesWhatStockBox2DDoes)
{
    StockBox2D stock;
    ASSERT_NE(stock.Table(), nullptr) << stock.Error();
    struct Case
    {
        const char* scenario;
        double expected;
        double tolerance;
    } cases[] = {
        // Tuning values are variables: a threshold raised at run time stops a slow bounce.
        {"RaisedThresholdBounce", 0.0, 0.05},
        // CreateFixture can leave the mass data alone.
        {"FixtureWithoutMassReset", 7.0, 1e-6},
        // The engine's mass reset: a trigger fixture adds no mass.
        {"TriggerAddsNoMass", 1.0, 1e-6},
        // Fixed rotation keeps the angular velocity at 0.
        {"FixedRotationAngularVelocity", 0.0, 1e-9},
        // A contact off for its lifetime stays off: the box falls through
        // freely for a second (y = 0.5 - g dt^2 n(n + 1) / 2 with n = 60).
        {"ContactDisabledForLifetime", 0.5 - 9.81 / 3600.0 * 1830.0, 0.01},
        // A kinematic trigger over a static box reaches the filter and begins.
        {"KinematicTriggerOverStatic", 1.0, 1e-9},
        // An open chain without ghosts collides on both sides: the box rests on it.
        {"ChainWithoutGhostsIsTwoSided", 0.5, 0.05},
        // No global GJK and time-of-impact call counters for queries to race on.
        {"GlobalQueryCounters", 0.0, 1e-9},
        // A spring's stiffness follows the body's current mass: still 1 Hz
        // (within 3%) after the mass doubled.
        {"SpringFrequencyAfterMassDoubles", 1.0, 0.03},
        // The mouse joint keeps a body-local anchor and pulls it to the target.
        {"MouseJointLocalAnchor", -1.0, 0.02},
        // So do the wheel's suspension and the soft weld.
        {"WheelAndWeldFrequenciesAfterMassDoubles", 1.0, 0.03},
        // A world holds at most its contact budget, and its step tells that
        // it left pairs out (the half).
        {"ContactBudget", 100.5, 1e-9},
    };
    InstalledMassReset massReset;
    StockTuning tuning;
    const Box2DScenario* patched = QueltBox2DScenarios();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        const Box2DScenario* ours = FindScenario(patched, c.scenario);
        const Box2DScenario* theirs = FindScenario(stock.Table(), c.scenario);
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(theirs, nullptr);
        EXPECT_NEAR(ours->run(), c.expected, c.tolerance);
        EXPECT_GT(std::abs(theirs->run() - c.expected), c.tolerance) << "stock Box2D already does this";
    }
}

TEST(Box2DPatches, TheMassResetCachesEachFixturesMassAndArea)
{
    InstalledMassReset massReset;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    b2Fixture* solid = body->CreateFixture(&box, 2.0f);
    b2FixtureDef trigger;
    trigger.shape = &box;
    trigger.density = 5.0f;
    trigger.isSensor = true;
    b2Fixture* sensor = body->CreateFixture(&trigger);
    EXPECT_FLOAT_EQ(solid->GetCachedMassData().area, 2.0f);
    EXPECT_FLOAT_EQ(solid->GetCachedMassData().mass, 4.0f);
    // Skipped fixtures keep what they had: nothing, for one never included.
    EXPECT_EQ(sensor->GetCachedMassData().area, 0.0f);
    EXPECT_EQ(sensor->GetCachedMassData().mass, 0.0f);
}
} // namespace
