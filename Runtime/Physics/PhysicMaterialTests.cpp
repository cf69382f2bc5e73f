/*
 * Runs PhysicMaterial against a recording kit whose materials expose the values they were given,
 * so tests can compare the stored fields with what reached the kit. The fixture makes materials,
 * awakened or still without a kit material, and destroys them at teardown. Loading is tested by
 * writing a material to bytes, patching floats at offsets counted from the end, and reading the
 * result into a second material. The later tests bring in a physics manager for the default
 * material and for scene rebuilds.
 */
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitForTests.h"
#include "Tests/Support/LogCapture.h"

#include <limits>

namespace
{
using PhysicsKit::RecordingMaterial;

// Owns every material listed in m_Made. A test that gets a material from elsewhere, such as
// GetInstantiatedPhysicMaterial, has to add it to the list itself.
class PhysicMaterialTest : public RecordingKitTest
{
protected:
    void TearDown() override
    {
        // Runs before the base teardown because destroying a material calls release() on its kit
        // material.
        for (PhysicMaterial* m : m_Made)
            DestroySingleObject(m);
        RecordingKitTest::TearDown();
    }
    // With awake false the material has fields but no kit material, which suits sources that are
    // only written to bytes and targets that are about to be read. The returned reference survives
    // later calls, since the vector holds pointers.
    PhysicMaterial& Make(const char* name = "Ice", bool awake = true)
    {
        PhysicMaterial* m = static_cast<PhysicMaterial*>(
            Object::Produce(ClassID(PhysicMaterial), 0, kMemBaseObject, kCreateObjectDefault));
        m->Reset();
        m->SetName(name);
        if (awake)
            m->AwakeFromLoad(kAwakeDefault);
        m_Made.push_back(m);
        return *m;
    }
    // Dereferences the kit pointer, so the material must have been awakened successfully first.
    RecordingMaterial& Kit(const PhysicMaterial& m) { return *static_cast<RecordingMaterial*>(m.GetKitMaterial()); }
    RecordingMaterial& DefaultKit() { return *static_cast<RecordingMaterial*>(GetDefaultKitMaterial()); }

    std::vector<PhysicMaterial*> m_Made;
};

TEST(PhysicMaterialCombine, ModesConvertBetweenScriptAndKit)
{
    // Pairs of input and expected result. The last three, 4, 7 and -1, lie outside the known modes
    // and fall back to 0.
    const int cases[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCombineMode(c[0]), c[1]) << c[0];
}

TEST_F(PhysicMaterialTest, CombineModesAreStoredInTheKitsEncodingAndReadBackAsScriptValues)
{
    PhysicMaterial& m = Make();
    m.SetFrictionCombine(1);
    EXPECT_EQ(m.GetStoredFrictionCombine(), 2);
    EXPECT_EQ(m.GetFrictionCombine(), 1);
    EXPECT_EQ(Kit(m).frictionCombine, PhysicsKit::kCombineMultiply);
    // An unknown script mode is stored as 0 and not refused.
    m.SetBounceCombine(7);
    EXPECT_EQ(m.GetStoredBounceCombine(), 0);
    m.SetBounceCombine(3);
    EXPECT_EQ(Kit(m).restitutionCombine, PhysicsKit::kCombineMax);
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreCorrectedWithTheirMessages)
{
    PhysicMaterial& m = Make();
    struct Case
    {
        // Selects the setter under test: 0 bounciness, 1 dynamic friction, 2 static friction.
        int setter;
        float in, out;
        const char* message;
    } cases[] = {
        {0, 1.5f, 1.0f, "Physics material Ice cannot have bounciness = 1.500000"},
        {0, -0.2f, 0.0f, "Physics material Ice cannot have bounciness = -0.200000"},
        {0, 1.0f, 1.0f, nullptr},
        {1, -1.0f, 0.0f, "Physics material Ice cannot have dynamicFriction = -1.000000"},
        {2, -3.0f, 0.0f, "Physics material Ice cannot have staticFriction = -3.000000"},
        {1, 0.25f, 0.25f, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps an earlier case's error out of the zero count
        // expected of valid values.
        LogCapture log;
        float stored = 0, kitValue = 0;
        if (c.setter == 0)
        {
            m.SetBounciness(c.in);
            stored = m.GetBounciness();
            kitValue = Kit(m).restitution;
        }
        else if (c.setter == 1)
        {
            m.SetDynamicFriction(c.in);
            stored = m.GetDynamicFriction();
            kitValue = Kit(m).dynamicFriction;
        }
        else
        {
            m.SetStaticFriction(c.in);
            stored = m.GetStaticFriction();
            kitValue = Kit(m).staticFriction;
        }
        // Exact float comparison holds because the setters assign the value or a constant and do
        // no arithmetic on it.
        EXPECT_EQ(stored, c.out) << c.in;
        EXPECT_EQ(kitValue, c.out) << c.in;
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        else
        {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

TEST_F(PhysicMaterialTest, AStoredBouncinessAboveOneReachesTheKitAsOne)
{
    PhysicMaterial& source = Make("Rubber", false);
    const std::vector<uint8_t> bytes = [&]
    {
        source.SetBounciness(0.5f);
        std::vector<uint8_t> b = WriteObjectBytes(source);
        // bounciness is the third float after the name.
        const size_t at = b.size() - 12;
        // The last 12 bytes are bounciness and the two four-byte combine modes. The value is
        // patched into the bytes because SetBounciness(1.5f) would have stored 1.
        const float big = 1.5f;
        std::memcpy(&b[at], &big, 4);
        return b;
    }();
    PhysicMaterial& m = Make("", false);
    ReadObjectBytes(bytes, m);
    // Loading keeps 1.5 in the field; the clamp applies only to the value handed to the kit on
    // awakening.
    EXPECT_EQ(m.GetBounciness(), 1.5f);
    m.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(Kit(m).restitution, 1.0f);
}

// Stands in for a material saved under the earlier field name. Its type string matches the one for
// which InitializeClass registers the conversion from "bouncyness" to "bounciness".
struct OldMaterialForm
{
    QueltStr name = "Old";
    float dynamicFriction = 0.1f, staticFriction = 0.2f, bouncyness = 0.7f;
    int frictionCombine = 3, bounceCombine = 1;
    static const char* GetTypeString() { return "PhysicMaterial"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

TEST_F(PhysicMaterialTest, TheOldFieldNameFillsBounciness)
{
    OldMaterialForm old;
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    BuildStoredForm(old, tree, bytes);
    PhysicMaterial& m = Make("", false);
    ReadObjectBytesTolerantly(tree, bytes, m);
    EXPECT_EQ(m.GetBounciness(), 0.7f);
    // Transfer reads the combine modes without converting them, so the 3 and 1 in the old form are
    // expected unchanged as stored values, not as script values.
    EXPECT_EQ(m.GetStoredFrictionCombine(), 3);
    EXPECT_EQ(m.GetStoredBounceCombine(), 1);
}

TEST_F(PhysicMaterialTest, NonFiniteStoredValuesGiveAnErrorAndTheDefaults)
{
    PhysicMaterial& source = Make("Bad", false);
    std::vector<uint8_t> bytes = WriteObjectBytes(source);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Counted from the end, three floats and two ints take 20 bytes: dynamicFriction starts at 20
    // and staticFriction at 16. Between them the two patches cover both NaN and infinity.
    std::memcpy(&bytes[bytes.size() - 20], &nan, 4);
    std::memcpy(&bytes[bytes.size() - 16], &inf, 4);
    PhysicMaterial& m = Make("", false);
    LogCapture log;
    ReadObjectBytes(bytes, m);
    EXPECT_TRUE(log.Contains("cannot have dynamicFriction"));
    EXPECT_TRUE(log.Contains("cannot have staticFriction"));
    // Both fields return to 0.6, the value they have after Reset, so neither bad number stays in
    // the material.
    EXPECT_EQ(m.GetDynamicFriction(), 0.6f);
    EXPECT_EQ(m.GetStaticFriction(), 0.6f);
}

TEST_F(PhysicMaterialTest, AFullKitRefusesTheMaterialWithTheText)
{
    // Setting the limit to the current count makes the very next createMaterial fail, without
    // having to create thousands of materials.
    kit.materialLimit = GetPhysicsSDK()->getNbMaterials();
    LogCapture log;
    PhysicMaterial& m = Make();
    EXPECT_EQ(m.GetKitMaterial(), nullptr);
    EXPECT_TRUE(log.Contains("Could not create Material. Maybe you have too many materials in your scene. Only 65535 "
                             "are allowed."));
    // Setters still store without a kit material.
    m.SetBounciness(0.5f);
    EXPECT_EQ(m.GetBounciness(), 0.5f);
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialDrivesTheDefaultKitMaterial)
{
    PhysicMaterial& ice = Make();
    ice.SetDynamicFriction(0.05f);
    PhysicsManager& m = MakeManager();
    m.SetDefaultMaterialReference(PPtr<PhysicMaterial>(ice.GetInstanceID()));
    // Resolving makes ice the default, and its friction of 0.05 is expected on the shared kit
    // material from then on.
    m.ResolveDefaultMaterial();
    EXPECT_EQ(DefaultKit().dynamicFriction, 0.05f);
    // Friction reaches the default kit material only at the next awakening;
    // bounciness and combine modes at once.
    ice.SetDynamicFriction(0.3f);
    EXPECT_EQ(Kit(ice).dynamicFriction, 0.3f);
    EXPECT_EQ(DefaultKit().dynamicFriction, 0.05f);
    ice.SetBounciness(0.4f);
    EXPECT_EQ(DefaultKit().restitution, 0.4f);
    // The 0.3 set earlier arrives together with the bounciness, because SetBounciness applies all
    // fields to the default kit material.
    EXPECT_EQ(DefaultKit().dynamicFriction, 0.3f);
    // Script mode 2 is minimum, which the kit encodes as 1.
    ice.SetFrictionCombine(2);
    EXPECT_EQ(DefaultKit().frictionCombine, PhysicsKit::kCombineMin);
    // Without a default material the kit default gets 0.6, 0.6, 0.
    m.SetDefaultMaterialReference(PPtr<PhysicMaterial>());
    m.ResolveDefaultMaterial();
    EXPECT_EQ(DefaultKit().dynamicFriction, 0.6f);
    EXPECT_EQ(DefaultKit().restitution, 0.0f);
}

TEST_F(PhysicMaterialTest, InstancesAreMadeOncePerOwnerAndNamedAfterTheirSource)
{
    PhysicMaterial& ice = Make();
    ice.SetStaticFriction(0.1f);
    // Only the owner's instance ID is used, so any object can play the owner, even another
    // material that was never awakened.
    PhysicMaterial& owner = Make("Owner", false);
    PhysicMaterial* first = GetInstantiatedPhysicMaterial(&ice, owner);
    m_Made.push_back(first);
    EXPECT_NE(first, &ice);
    EXPECT_STREQ(first->GetName(), "Ice (Instance)");
    EXPECT_EQ(first->GetStaticFriction(), 0.1f);
    EXPECT_NE(first->GetKitMaterial(), nullptr);
    // Passes the instance back, not ice: its owner ID matches, so the same pointer is returned and
    // nothing new is made.
    EXPECT_EQ(GetInstantiatedPhysicMaterial(first, owner), first);
    // Without a source the instance keeps its Reset values, hence the friction of 0.6 below.
    PhysicMaterial* none = GetInstantiatedPhysicMaterial(nullptr, owner);
    m_Made.push_back(none);
    EXPECT_STREQ(none->GetName(), "Default (Instance)");
    EXPECT_EQ(none->GetDynamicFriction(), 0.6f);
}

TEST_F(PhysicMaterialTest, ARebuiltSceneGivesEveryMaterialANewKitMaterial)
{
    PhysicMaterial& ice = Make();
    PhysicsKit::Material* before = ice.GetKitMaterial();
    PhysicsManager& m = MakeManager();
    // Changes a scene setting, so that the flags checked below show the rebuilt scene picked it
    // up.
    m.SetEnableAdaptiveForce(true);
    m.RebuildSceneIfEmpty();
    EXPECT_NE(ice.GetKitMaterial(), nullptr);
    // The old pointer is only compared, never dereferenced, since the rebuild releases the kit
    // material behind it.
    EXPECT_NE(ice.GetKitMaterial(), before);
    EXPECT_EQ(Scene().getFlags(), uint32_t(PhysicsKit::kSceneCcd | PhysicsKit::kSceneAdaptiveForce));
    EXPECT_EQ(Scene().getSimulationEventCallback(), GetSimulationEventReceiver());

    // A scene that still holds an actor stays.
    PhysicsKit::RecordingScene* kept = &Scene();
    // One static actor is enough for the scene to count as not empty, so the second rebuild must
    // leave the same scene in place.
    kept->addActor(*GetPhysicsSDK()->createRigidStatic(PhysicsKit::Pose()));
    m.RebuildSceneIfEmpty();
    EXPECT_EQ(&Scene(), kept);
}
} // namespace
