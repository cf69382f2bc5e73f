#include "Runtime/Lighting/ReflectionProbeManager.h"

#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class ReflectionProbeManagerTest : public ReflectionProbeTestBase
{
protected:
    void SetUp() override
    {
        ReflectionProbeTestBase::SetUp();
        InitializeBuiltinTextures();
    }
    void TearDown() override
    {
        ReflectionProbeTestBase::TearDown();
        CleanupBuiltinTexturesForTests();
    }
};

struct ProbeSpec
{
    Vector3f position;
    Vector3f size;
    int importance = 1;
    bool boxProjection = false;
};

// The slot's probe by its position among the specs; -1 for the default.
int SlotProbe(const ReflectionProbeBlendSlot& slot, const std::vector<ProbeSpec>& specs)
{
    if (std::isinf(slot.boxExtents.x))
        return -1;
    for (size_t i = 0; i < specs.size(); ++i)
        if (slot.probePosition == specs[i].position)
            return int(i);
    return -2;
}
} // namespace

TEST_F(ReflectionProbeManagerTest, BlendDataChoosesAndWeighsProbes)
{
    const Vector3f unit(1, 1, 1);
    const struct
    {
        const char* name;
        std::vector<ProbeSpec> probes;
        AABB bounds;
        int usage;
        int slot0, slot1;
        float weight;
    } cases[] = {
        {"no probes", {}, AABB(Vector3f(0, 0, 0), unit), 1, -1, -1, 0.0f},
        {"apart", {{Vector3f(9, 0, 0), Vector3f(2, 2, 2)}}, AABB(Vector3f(0, 0, 0), unit), 1, -1, -1, 0.0f},
        {"half overlap, blend",
         {{Vector3f(1, 0, 0), Vector3f(2, 2, 2)}},
         AABB(Vector3f(0, 0, 0), unit),
         1,
         0,
         -1,
         1.0f},
        {"half overlap, with sky",
         {{Vector3f(1, 0, 0), Vector3f(2, 2, 2)}},
         AABB(Vector3f(0, 0, 0), unit),
         2,
         0,
         -1,
         0.5f},
        {"touching counts",
         {{Vector3f(2, 0, 0), Vector3f(2, 2, 2)}},
         AABB(Vector3f(0, 0, 0), unit),
         2,
         0,
         -1,
         1e-5f / 8.0f},
        {"nested, the first inside the second",
         {{Vector3f(0, 0, 0), Vector3f(2, 2, 2)}, {Vector3f(3, 0, 0), Vector3f(10, 10, 10)}},
         AABB(Vector3f(-0.5005f, 0, 0), Vector3f(0.5005f, 0.5f, 0.5f)),
         1,
         0,
         1,
         1.0f / 1.001f},
        {"nested, the second inside the first",
         {{Vector3f(0, 0, 0), Vector3f(2, 2, 2)}, {Vector3f(0.5f, 0, 0), Vector3f(10, 10, 10)}},
         AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)),
         1,
         1,
         0,
         1.0f - 8.0f / 64.0f},
        {"side by side",
         {{Vector3f(-1, 0, 0), Vector3f(2, 2, 2)}, {Vector3f(1, 0, 0), Vector3f(1, 2, 2)}},
         AABB(Vector3f(0, 0, 0), unit),
         1,
         0,
         1,
         4.0f / 6.0f},
        {"importance wins over overlap",
         {{Vector3f(0, 0, 0), Vector3f(20, 20, 20), 1}, {Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 2}},
         AABB(Vector3f(0, 0, 0), unit),
         1,
         1,
         0,
         0.0625f / 8.0f},
        {"less important second",
         {{Vector3f(0, 0, 0), Vector3f(20, 20, 20), 3}, {Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 2}},
         AABB(Vector3f(0, 0, 0), unit),
         1,
         0,
         1,
         1.0f},
        {"near volumes go by distance",
         {{Vector3f(0.9995f, 0, 0), Vector3f(0.002f, 2, 2)}, {Vector3f(0, 0, 0), Vector3f(0.001f, 2, 2)}},
         AABB(Vector3f(0, 0, 0), unit),
         3,
         1,
         0,
         1.0f},
        {"clearly larger volume first",
         {{Vector3f(0.5f, 0, 0), Vector3f(1, 2, 2)}, {Vector3f(0, 0, 0), Vector3f(0.001f, 2, 2)}},
         AABB(Vector3f(0, 0, 0), unit),
         3,
         0,
         1,
         1.0f},
    };
    for (const auto& c : cases)
    {
        std::vector<ReflectionProbe*> made;
        for (const ProbeSpec& spec : c.probes)
        {
            ReflectionProbe* p = MakeProbe(spec.position);
            p->SetBoxSize(spec.size);
            p->SetImportance(spec.importance);
            made.push_back(p);
        }
        Manager().RebuildTables();
        ReflectionProbeBlendData data{};
        Manager().GetBlendDataForRenderer(c.bounds, nullptr, c.usage, data);
        EXPECT_EQ(SlotProbe(data.probes[0], c.probes), c.slot0) << c.name;
        EXPECT_EQ(SlotProbe(data.probes[1], c.probes), c.slot1) << c.name;
        EXPECT_NEAR(data.weight, c.weight, 1e-4f) << c.name;
        if (c.slot1 == -1)
        {
            ReflectionProbeBlendData defaults;
            Manager().GetDefaultBlendData(defaults);
            EXPECT_EQ(data.probes[1].textureID, defaults.probes[1].textureID) << c.name;
        }
        for (ReflectionProbe* p : made)
            p->GetGameObject().SetSelfActive(false);
    }
}

TEST_F(ReflectionProbeManagerTest, TheDefaultBlendDataCarriesTheDefaultReflection)
{
    ReflectionProbeBlendData data;
    Manager().SetDefaultReflection(0, 1.0f);
    Manager().GetDefaultBlendData(data);
    EXPECT_EQ(data.probes[0].textureID, GetBlackCubeTextureID());
    EXPECT_EQ(data.probes[0].hdrDecode, Vector4f(1.0f, 0.01f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isinf(data.probes[1].boxExtents.y));
    EXPECT_EQ(data.weight, 0.0f);
    EXPECT_EQ(Manager().GetDefaultTexture(), GetBlackCubeTexture()->GetInstanceID());

    Cubemap* sky = MakeCubemap(4);
    Manager().SetDefaultReflection(sky->GetInstanceID(), 2.0f);
    Manager().GetDefaultBlendData(data);
    EXPECT_EQ(data.probes[1].textureID, sky->GetTextureID());
    EXPECT_FLOAT_EQ(data.probes[1].hdrDecode.x, 2.0f) << "gamma space, usage 0";
    EXPECT_EQ(Manager().GetDefaultTexture(), sky->GetInstanceID());
}

TEST_F(ReflectionProbeManagerTest, AnAnchorWithItsOwnProbeUsesItAlone)
{
    ReflectionProbe* own = MakeProbe(Vector3f(50, 0, 0));
    own->SetImportance(0);
    ReflectionProbe* other = MakeProbe(Vector3f(0, 0, 0));
    other->SetImportance(5);
    ReflectionProbe* plain = MakeProbe(Vector3f(0, 0, 20), ReflectionProbe::kModeBaked, ReflectionProbe::kTypeCube);
    Manager().RebuildTables();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Transform* anchor = own->QueryComponent<Transform>();
    ReflectionProbeBlendData data{};
    Manager().GetBlendDataForRenderer(bounds, anchor, 2, data);
    EXPECT_EQ(data.probes[0].probePosition, Vector3f(50, 0, 0));
    EXPECT_EQ(data.weight, 1.0f);
    std::vector<ReflectionProbeBlendInfo> list;
    Manager().GetClosestProbes(bounds, anchor, 1, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].probe, own);
    EXPECT_EQ(list[0].weight, 1.0f);

    uint64_t handle = 0;
    int importance = -1;
    EXPECT_TRUE(LookUpAnchorReflectionProbe(*anchor, handle, importance));
    EXPECT_EQ(handle, own->GetTableIndex());
    EXPECT_EQ(importance, 0);

    // An anchor without a probe moves the query: here onto the third probe.
    Quelt::GameObject* bare = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(bare);
    Transform* bareTransform = Produce<Transform>();
    bare->AddComponentInternal(bareTransform);
    bareTransform->SetLocalPosition(Vector3f(0, 0, 18));
    bare->Activate();
    EXPECT_FALSE(LookUpAnchorReflectionProbe(*bareTransform, handle, importance));
    Manager().GetBlendDataForRenderer(bounds, bareTransform, 3, data);
    EXPECT_EQ(data.probes[0].probePosition, Vector3f(0, 0, 20));
    plain->GetGameObject().SetSelfActive(false);
    Manager().RebuildTables();
    Manager().GetBlendDataForRenderer(bounds, anchor, 1, data);
    EXPECT_EQ(data.probes[0].probePosition, Vector3f(50, 0, 0));
}

TEST_F(ReflectionProbeManagerTest, BoxProjectedSlotsGrowToTheRendererBounds)
{
    ReflectionProbe* p = MakeProbe(Vector3f(0, 0, 0));
    p->SetBoxSize(Vector3f(2, 2, 2));
    p->SetBoxProjection(true);
    Manager().RebuildTables();
    ReflectionProbeBlendData data{};
    Manager().GetBlendDataForRenderer(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), nullptr, 1, data);
    EXPECT_EQ(data.probes[0].boxProjection, 1.0f);
    EXPECT_EQ(data.probes[0].boxCenter, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(data.probes[0].boxExtents, Vector3f(1.5f, 1, 1));
    EXPECT_TRUE(std::isinf(data.probes[1].boxExtents.x)) << "the default slot keeps its infinite box";
}

TEST_F(ReflectionProbeManagerTest, TheScriptListWeighsEveryOverlappingProbe)
{
    ReflectionProbe* a = MakeProbe(Vector3f(-1, 0, 0));
    a->SetBoxSize(Vector3f(2, 2, 2));
    ReflectionProbe* b = MakeProbe(Vector3f(1, 0, 0));
    b->SetBoxSize(Vector3f(1, 2, 2));
    ReflectionProbe* c = MakeProbe(Vector3f(0, 0, 0), ReflectionProbe::kModeBaked, ReflectionProbe::kTypeCard);
    c->SetBoxSize(Vector3f(0.1f, 0.1f, 0.1f));
    Manager().RebuildTables();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const ReflectionProbeBlendInfo sentinel{nullptr, 42.0f};
    std::vector<ReflectionProbeBlendInfo> list{sentinel};
    Manager().GetClosestProbes(bounds, nullptr, kReflectionProbesOff, list);
    ASSERT_EQ(list.size(), 1u) << "usage off leaves the list";
    EXPECT_EQ(list[0].weight, 42.0f);

    Manager().GetClosestProbes(bounds, nullptr, kReflectionProbesBlend, list);
    ASSERT_EQ(list.size(), 3u) << "card probes count here";
    EXPECT_EQ(list[0].probe, a);
    EXPECT_NEAR(list[0].weight, 4.0f / 6.0f, 1e-5f);
    EXPECT_EQ(list[1].probe, b);
    EXPECT_NEAR(list[1].weight, 2.0f / 6.0f, 1e-5f);
    EXPECT_EQ(list[2].probe, c);
    EXPECT_EQ(list[2].weight, 0.0f);

    Manager().GetClosestProbes(bounds, nullptr, kReflectionProbesSimple, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].weight, 1.0f);
    EXPECT_EQ(list[1].weight, 0.0f);

    Manager().GetClosestProbes(AABB(Vector3f(90, 0, 0), Vector3f(1, 1, 1)), nullptr, 1, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ReflectionProbeManagerTest, TablesHoldCubesAndCardsApart)
{
    ReflectionProbe* cube = MakeProbe(Vector3f(1, 2, 3));
    cube->SetBoxOffset(Vector3f(0, 1, 0));
    cube->SetImportance(4);
    ReflectionProbe* card = MakeProbe(Vector3f(5, 0, 0), ReflectionProbe::kModeBaked, ReflectionProbe::kTypeCard);
    card->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 0.001f, 1));
    ReflectionProbe* cube2 = MakeProbe(Vector3f(0, 0, 0), ReflectionProbe::kModeRealtime);
    Manager().RebuildTables();
    ASSERT_EQ(Manager().GetCubeData().size(), 2u);
    ASSERT_EQ(Manager().GetCardData().size(), 1u);
    EXPECT_EQ(cube->GetTableIndex(), 0u);
    EXPECT_EQ(card->GetTableIndex(), 0u);
    EXPECT_EQ(cube2->GetTableIndex(), 1u);
    const ReflectionProbeCubeData& d = Manager().GetCubeData()[0];
    EXPECT_EQ(d.position, Vector3f(1, 2, 3)) << "without the box offset";
    EXPECT_EQ(Manager().GetCubeBounds()[0].GetCenter(), Vector3f(1, 3, 3));
    EXPECT_EQ(d.importance, 4);
    EXPECT_EQ(d.textureID, GetBlackCubeTextureID()) << "no baked texture";
    EXPECT_EQ(Manager().GetCubeData()[1].textureID, GetBlackCubeTextureID()) << "realtime, not rendered";
    const ReflectionProbeCardData& cd = Manager().GetCardData()[0];
    EXPECT_EQ(cd.textureID, GetBlackTextureID());
    EXPECT_FLOAT_EQ(cd.right.x, 0.5f);
    EXPECT_FLOAT_EQ(cd.up.y, 100.0f) << "the scale is floored at 0.01";
    EXPECT_EQ(Manager().GetCardPlacements()[0].position, Vector3f(5, 0, 0));

    Cubemap* baked = MakeCubemap(4);
    cube->SetBakedTexture(baked);
    EXPECT_EQ(Manager().GetCubeData()[0].textureID, baked->GetTextureID()) << "the entry follows at once";

    // Removal swaps the last probe into the hole and drops the entry.
    cube->GetGameObject().SetSelfActive(false);
    EXPECT_EQ(cube->GetTableIndex(), kReflectionProbeNoEntry);
    ASSERT_EQ(Manager().GetProbes().size(), 2u);
    EXPECT_EQ(Manager().GetProbes()[0], cube2);
    Manager().RebuildTables();
    EXPECT_EQ(cube2->GetTableIndex(), 0u);
}
