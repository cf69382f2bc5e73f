// The legacy particle calls as scripts make them, under the embedded runtime
// with the engine and test assemblies; and the call table against the
// checked-in name list.
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Particles/Legacy/LegacyParticles.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Tests/Support/NameListRows.h"

#include <string>
#include <vector>

namespace legacy_particle_bindings_tests
{
TEST(LegacyParticleBindings, TheScriptCallsAreTheNameListsRows)
{
    const std::vector<std::string> expected = NameListRowsOfModule("ParticlesLegacy");
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> names;
    for (size_t i = 0; i < GetParticlesLegacyInternalCallCount(); ++i)
        names.push_back(GetParticlesLegacyInternalCallName(i));
    // Vector equality covers order as well as content, so a moved row fails too. The count is
    // pinned separately, so the table and the list cannot both lose a row unnoticed.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 75u);
}

// Gives each test a fresh object carrying an emitter, an animator and a renderer. The tests hand
// these to script methods and compare the strings that come back.
class LegacyParticleBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it touches the runtime.
        if (IsSkipped())
            return;
        RegisterParticlesLegacyInternalCalls();
        // The message table as the player builds it, script behaviours' handlers included.
        static const bool messages = []
        {
            // As the initialiser of a static local this runs once per process, although SetUp runs
            // for each test. Old handlers are cleared first, and the new ones are set up last,
            // after the identifiers and classes.
            Quelt::CleanupMessageHandlers();
            Quelt::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Quelt::InitializeMessageHandlers();
            return true;
        }();
        (void)messages;
        LegacyParticles::SetDeltaTimeOverride(true, 0.1f);
        m_Object = &MakeObject("Sparks", {});
        QueltStr error;
        m_Emitter = static_cast<ParticleEmitter*>(
            AddComponentWithRequirements(*m_Object, ClassID(EllipsoidParticleEmitter), nullptr, &error));
        m_Animator = static_cast<ParticleAnimator*>(
            AddComponentWithRequirements(*m_Object, ClassID(ParticleAnimator), nullptr, &error));
        m_Renderer = static_cast<ParticleRenderer*>(
            AddComponentWithRequirements(*m_Object, ClassID(ParticleRenderer), nullptr, &error));
        // With emission off, the particles present are those a test asks for, not ones the emitter
        // adds by itself.
        m_Emitter->SetEmit(false);
    }
    void TearDown() override
    {
        // The override is static state that outlives the fixture, so it is lifted for whatever
        // test runs next.
        LegacyParticles::SetDeltaTimeOverride(false);
        ScriptBehaviourTest::TearDown();
    }
    static std::string Call(const char* method, std::vector<Object*> objects)
    {
        ScriptingArguments arguments;
        for (Object* o : objects)
            arguments.AddObject(Scripting::ScriptingWrapperFor(o));
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("LegacyParticleScripts", method, arguments, &exception);
        // Exceptions a test expects come back as text in the result; one that escapes the script
        // method fails here. ASSERT would not compile in a function that returns a value.
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    Quelt::GameObject* m_Object = nullptr;
    ParticleEmitter* m_Emitter = nullptr;
    ParticleAnimator* m_Animator = nullptr;
    ParticleRenderer* m_Renderer = nullptr;
};

TEST_F(LegacyParticleBindingsTest, ColorAnimationNeedsFiveColoursAndKeepsItsKeysOtherwise)
{
    // 0.0392156877 is 10/255 as a float, which is what a colour channel held in eight bits reads
    // back as.
    EXPECT_EQ(Call("ColorAnimationErrors", {m_Animator}),
              "NullReferenceException:(null)|QueltException: Array needs to contain exactly 5 Colors for "
              "colorAnimation.|5 0.0392156877 1|1 0");
}

TEST_F(LegacyParticleBindingsTest, ParticlesAreReadChangedAndWrittenBack)
{
    EXPECT_EQ(Call("ParticlesRoundTrip", {m_Emitter}), "3 90 45 1|2 -1 6|0");
}

TEST_F(LegacyParticleBindingsTest, EmitCountsAndTheSettersThatClamp)
{
    EXPECT_EQ(Call("EmitCountAndClamps", {m_Emitter, m_Animator}), "5 0 3 0 -1");
}

TEST_F(LegacyParticleBindingsTest, RendererTilesAndTheirNullCheck)
{
    EXPECT_EQ(Call("RendererTiles", {m_Renderer}), "8 0 0.25|NullReferenceException:(null)|1");
}
// A floor at y = 0 that the struck object owns.
class StruckFloor : public IRaycast
{
public:
    bool Raycast(const Ray& ray, float distance, uint32_t, int, RaycastHit& hit) override
    {
        // Level and rising rays miss, which also keeps zero out of the division below. From a
        // height of 0.1 with direction -1, t is 0.1, a hit if distance reaches that far; an origin
        // below the floor gives a negative t and misses.
        if (ray.m_Direction.y >= 0.0f)
            return false;
        const float t = -ray.m_Origin.y / ray.m_Direction.y;
        if (t < 0.0f || t > distance)
            return false;
        hit.m_Point = ray.m_Origin + ray.m_Direction * t;
        hit.m_Normal = Vector3f(0, 1, 0);
        return true;
    }
    Quelt::GameObject* GetHitGameObject(const RaycastHit&) override { return struck; }
    Quelt::GameObject* struck = nullptr;
};

TEST_F(LegacyParticleBindingsTest, OneBounceSendsTheMessageToBothObjects)
{
    Quelt::GameObject& particles = MakeObject("Bouncing", {"ParticleSideReceiver"});
    Quelt::GameObject& floor = MakeObject("Floor", {"StruckSideReceiver"});
    QueltStr error;
    auto* collider = static_cast<WorldParticleCollider*>(
        AddComponentWithRequirements(particles, ClassID(WorldParticleCollider), nullptr, &error));
    ASSERT_NE(collider, nullptr) << error.c_str();
    collider->sendCollisionMessage = true;
    StruckFloor world;
    world.struck = &floor;
    IRaycast* previous = GetRaycastInterface();
    SetRaycastInterface(&world);
    ParticleArray array(kMemTempAlloc);
    Particle p{};
    // This is where the particle stands after the step: at -2 for 0.1 it has fallen 0.2, from 0.1
    // above the floor to 0.1 below it.
    p.position = Vector3f(0, -0.1f, 0);
    p.velocity = Vector3f(0, -2, 0);
    p.size = 1.0f;
    p.energy = p.startEnergy = 1.0f;
    array.push_back(p);
    EmitterFrameInfo info;
    info.worldSpace = true;
    Trace();
    collider->UpdateCollider(array, info, 0.1f);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // interface pointing at a local object.
    SetRaycastInterface(previous);
    EXPECT_EQ(Trace(), "particles:object struck:object");
    ASSERT_EQ(array.size(), 1u);
    // The speed of -2 comes back reversed and halved. The test sets no bounce value, so the half
    // comes from the collider's defaults.
    EXPECT_FLOAT_EQ(array[0].velocity.y, 1.0f);
}
} // namespace legacy_particle_bindings_tests

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker finds this hook by its C name, hence extern "C" outside the namespace. The
    // pattern matches the library's name anywhere in an allocation's stack, so leaks made through
    // Mono by the tests are hidden as well.
    return "leak:libmonosgen-2.0.so\n";
}
