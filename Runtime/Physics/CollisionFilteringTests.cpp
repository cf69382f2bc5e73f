/*
 * Checks the pair filter, the wheel pre-filter and the manager's ignore calls against tables of
 * filter words and expected answers. Data packs a layer, asked flags and word 2 into one shape's
 * filter words, and Shade runs the shader on two such sets. The fixture installs Ignores and
 * IsTrigger as hooks, which read gIgnored and gTrigger; TearDown removes the hooks and resets
 * both, so entries do not leak into the next test. The last test uses FakeCollider objects on kit
 * actors instead and reads the recorded kit calls.
 */
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicsCollider.h"
#include "Runtime/Physics/PhysicsKitForTests.h"

#include <set>
#include <utility>

namespace
{
using PhysicsKit::FilterData;

// Colliders stand in as addresses; the ignore list is a set of pairs.
std::set<std::pair<const void*, const void*>> gIgnored;
// Looks the pair up in the order given: an entry for (A, B) does not answer for (B, A), which the
// one-way case below depends on.
bool Ignores(const void* a, const void* b)
{
    return gIgnored.count({a, b}) != 0;
}
// The one address IsTrigger answers true for. The wheel test points it at gColliderB.
const void* gTrigger = nullptr;
bool IsTrigger(const void* c)
{
    return c == gTrigger;
}

// Only their addresses are used: two distinct non-null colliders that nothing reads through.
int gColliderA, gColliderB;

// Packs word 0 by shifting the asked flags above the 8 layer bits: layer 8 with 540 asked gives 8
// | 138240 = 138248. A layer of 256 or more would spill into the flags. The collider goes into
// words 1 and 3.
FilterData Data(uint32_t layer, uint32_t asked, uint32_t word2, const void* collider = nullptr)
{
    FilterData d;
    d.word0 = layer | (asked << 8);
    d.word2 = word2;
    return FilterDataWithCollider(d, collider);
}

class CollisionFilterTest : public RecordingKitTest
{
protected:
    void SetUp() override
    {
        RecordingKitTest::SetUp();
        MakeManager();
        SetColliderIgnoresFunction(&Ignores);
        SetColliderIsTriggerFunction(&IsTrigger);
    }
    void TearDown() override
    {
        // Null hooks answer false, so nothing the base tears down afterwards can reach the test's
        // lists.
        SetColliderIgnoresFunction(nullptr);
        SetColliderIsTriggerFunction(nullptr);
        gIgnored.clear();
        gTrigger = nullptr;
        RecordingKitTest::TearDown();
    }
    // Presets the flags to a value no case expects, so a shader that left them unwritten would
    // fail the comparison. The constant block is null with size 0: the shader has to work from its
    // arguments and the manager alone.
    uint32_t Shade(uint32_t attributes0, FilterData d0, uint32_t attributes1, FilterData d1, uint32_t& flags)
    {
        flags = 0xDEAD;
        return PhysicsFilterShader(attributes0, d0, attributes1, d1, flags, nullptr, 0);
    }
};

// Expected flags are built by OR: a solid pair starts from 1025, a pair with a trigger from 20,
// and what either shape asks for is added. So 1025 | 540 is 1565, and asks of 532 and 540 together
// add just 540. A continuous body against a static shape adds 2049 in either order, but two bodies
// with only bit 4 do not; bit 8 is needed there.
TEST_F(CollisionFilterTest, PairFlagsFollowTriggersNotificationsAndContinuousDetection)
{
    const uint32_t T = PhysicsKit::kAttributeTrigger;
    struct Case
    {
        const char* what;
        uint32_t attributes0;
        FilterData d0;
        uint32_t attributes1;
        FilterData d1;
        uint32_t flags;
    } cases[] = {
        {"plain pair", 1, Data(0, 0, 2), 0, Data(0, 0, 1), 1025},
        {"stay asked", 1, Data(0, 540, 2), 0, Data(0, 0, 1), 1025 | 540},
        {"enter asked on both", 1, Data(0, 532, 2), 1, Data(0, 540, 2), 1025 | 540},
        {"trigger", T, Data(0, 0, 2), 0, Data(0, 0, 1), 20},
        {"trigger with asks", 1, Data(0, 532, 2), T, Data(0, 540, 1), 20 | 540},
        {"continuous against static", 1, Data(0, 0, 2 | 4), 0, Data(0, 0, 1), 1025 | 2049},
        {"static against continuous", 0, Data(0, 0, 1), 1, Data(0, 0, 2 | 4), 1025 | 2049},
        {"two continuous bodies", 1, Data(0, 0, 2 | 4), 1, Data(0, 0, 2 | 4), 1025},
        {"continuous dynamic against body", 1, Data(0, 0, 2 | 4 | 8), 1, Data(0, 0, 2), 1025 | 2049},
        {"trigger of a continuous body", T, Data(0, 0, 2 | 4), 0, Data(0, 0, 1), 20 | 2049},
        {"vehicle bits are not flags", 1, Data(0, 0, 2 | (3u << 16)), 0, Data(0, 0, 1), 1025},
    };
    for (const Case& c : cases)
    {
        uint32_t flags = 0;
        EXPECT_EQ(Shade(c.attributes0, c.d0, c.attributes1, c.d1, flags), uint32_t(PhysicsKit::kFilterDefault))
            << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        // 1024 is a single bit, part of 1025 in the solid cases; no trigger pair may carry it,
        // whatever the shapes ask for.
        if ((c.attributes0 | c.attributes1) & T)
        {
            EXPECT_NE(flags & 1024, 1024u) << c.what;
        }
    }
}

// One IgnoreLayerCollision call covers both orders of layers 8 and 9, while the collider list is
// asked from first to second only. Bit 16 of word 2 on either shape is enough to suppress the
// pair.
TEST_F(CollisionFilterTest, IgnoredLayersCollidersAndDisabledShapesAreSuppressed)
{
    manager->IgnoreLayerCollision(8, 9, true);
    gIgnored.insert({&gColliderA, &gColliderB});
    struct Case
    {
        const char* what;
        FilterData d0, d1;
        bool suppressed;
    } cases[] = {
        {"ignored layers", Data(8, 0, 2), Data(9, 0, 1), true},
        {"ignored layers swapped", Data(9, 0, 2), Data(8, 0, 1), true},
        {"other layers", Data(8, 0, 2), Data(10, 0, 1), false},
        {"ignored colliders", Data(0, 0, 2, &gColliderA), Data(0, 0, 2, &gColliderB), true},
        {"ignore is one-way here", Data(0, 0, 2, &gColliderB), Data(0, 0, 2, &gColliderA), false},
        {"one without a collider", Data(0, 0, 2, &gColliderA), Data(0, 0, 2), false},
        {"disabled first", Data(0, 0, 2 | 16), Data(0, 0, 1), true},
        {"disabled second", Data(0, 0, 2), Data(0, 0, 1 | 16), true},
    };
    for (const Case& c : cases)
    {
        uint32_t flags = 0;
        EXPECT_EQ(Shade(1, c.d0, 0, c.d1, flags) == PhysicsKit::kFilterSuppress, c.suppressed) << c.what;
    }
    // Asked directly, without the shader, so layers and word 2 stay 0. A shape that names no
    // collider is not ignored.
    EXPECT_TRUE(IsPairIgnored(Data(0, 0, 0, &gColliderA), Data(0, 0, 0, &gColliderB)));
    EXPECT_FALSE(IsPairIgnored(Data(0, 0, 0), Data(0, 0, 0, &gColliderB)));
}

TEST_F(CollisionFilterTest, ColliderAddressesUseBothHalvesOfTheirWords)
{
    // An address wider than 32 bits, so that losing or swapping a half would show. It is split and
    // joined again, never read through.
    const void* high = reinterpret_cast<const void*>(uintptr_t(0x123456789ABCDEF0ull));
    const FilterData d = FilterDataWithCollider(FilterData(), high);
    EXPECT_EQ(d.word1, 0x9ABCDEF0u);
    EXPECT_EQ(d.word3, 0x12345678u);
    EXPECT_EQ(ColliderFromFilterData(d), high);
}

TEST_F(CollisionFilterTest, WheelRaysSkipTheirVehicleTriggersAndIgnoredShapes)
{
    manager->IgnoreLayerCollision(3, 4, true);
    gTrigger = &gColliderB;
    int ground = 0, other = 0;
    // The upper half of word 2 holds the vehicle number + 1: 2 stands for vehicle 1 and 3 for
    // vehicle 2. Shapes that belong to no vehicle, such as the ground, keep 0 there.
    const uint32_t vehicle1 = 2u << 16, vehicle2 = 3u << 16;
    // In the own vehicle case the shape's collider differs from the query's, so the skip can come
    // only from the equal vehicle bits. A query without a collider hits nothing, even plain
    // ground.
    struct Case
    {
        const char* what;
        FilterData query, shape;
        uint32_t hit;
    } cases[] = {
        {"ground", Data(0, 0, vehicle1 | 2, &gColliderA), Data(0, 0, 1, &ground), kQueryHitBlock},
        {"own vehicle", Data(0, 0, vehicle1 | 2, &gColliderA), Data(0, 0, vehicle1 | 2, &other), kQueryHitNone},
        {"other vehicle", Data(0, 0, vehicle1 | 2, &gColliderA), Data(0, 0, vehicle2 | 2, &other), kQueryHitBlock},
        {"no collider named", Data(0, 0, vehicle1 | 2), Data(0, 0, 1, &ground), kQueryHitNone},
        {"trigger", Data(0, 0, vehicle1 | 2, &gColliderA), Data(0, 0, 1, &gColliderB), kQueryHitNone},
        {"ignored layers", Data(3, 0, vehicle1 | 2, &gColliderA), Data(4, 0, 1, &ground), kQueryHitNone},
        {"disabled shape", Data(0, 0, vehicle1 | 2, &gColliderA), Data(0, 0, 1 | 16, &ground), kQueryHitNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelRaycastPreFilter(c.query, c.shape), c.hit) << c.what;
}
// Keeps its own one-sided ignore list, so the test can see whether the manager changed both
// colliders. A null shape stands for a collider that has none in the kit.
class FakeCollider : public PhysicsCollider
{
public:
    PhysicsKit::Shape* GetKitShape() const override { return shape; }
    bool IgnoresCollider(const PhysicsCollider& other) const override { return ignored.count(&other) != 0; }
    void SetIgnoresCollider(PhysicsCollider& other, bool ignore) override
    {
        if (ignore)
            ignored.insert(&other);
        else
            ignored.erase(&other);
    }
    PhysicsKit::Shape* shape = nullptr;
    std::set<const PhysicsCollider*> ignored;
};

TEST_F(CollisionFilterTest, IgnoringCollidersChangesBothListsAndRefiltersTheirActorsOnce)
{
    PhysicsKit::Physics& physics = *GetPhysicsSDK();
    FakeCollider a, b, loose;
    PhysicsKit::Actor* dynamic = physics.createRigidDynamic(PhysicsKit::Pose());
    PhysicsKit::Actor* still = physics.createRigidStatic(PhysicsKit::Pose());
    a.shape = physics.createShape(PhysicsKit::Geometry(), nullptr, 0, 1);
    b.shape = physics.createShape(PhysicsKit::Geometry(), nullptr, 0, 1);
    dynamic->attachShape(*a.shape);
    still->attachShape(*b.shape);
    Scene().addActor(*dynamic);
    Scene().addActor(*still);
    const std::string dynamicName = PhysicsKit::RecordingName(dynamic), stillName = PhysicsKit::RecordingName(still);

    // Drops the calls made while building the scene, so that only those of IgnoreCollision are
    // compared.
    kit.log.clear();
    manager->IgnoreCollision(a, b, true);
    EXPECT_EQ(kit.Calls({"scene.resetFiltering"}), (std::vector<std::string>{"scene.resetFiltering #4 " + dynamicName,
                                                                             "scene.resetFiltering #4 " + stillName}));
    EXPECT_TRUE(a.IgnoresCollider(b));
    EXPECT_TRUE(b.IgnoresCollider(a));
    kit.log.clear();
    // The same pair in swapped order is already ignored on both sides, so no actor is filtered
    // again.
    manager->IgnoreCollision(b, a, true);
    EXPECT_TRUE(kit.log.empty());
    // A collider without a shape changes its list only.
    manager->IgnoreCollision(a, loose, true);
    EXPECT_EQ(kit.Calls({"scene.resetFiltering"}), std::vector<std::string>{"scene.resetFiltering #4 " + dynamicName});
    EXPECT_TRUE(loose.IgnoresCollider(a));
    kit.log.clear();
    manager->IgnoreCollision(a, b, false);
    EXPECT_FALSE(a.IgnoresCollider(b));
    EXPECT_FALSE(b.IgnoresCollider(a));
    EXPECT_EQ(kit.Calls({"scene.resetFiltering"}).size(), 2u);
}
} // namespace
