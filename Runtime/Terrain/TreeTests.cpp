// The tree component's wind: the wind zones' vector in the tree's space
// without an asset, the asset's wind through the local wind manager when the
// first material asks for it, one evaluation per frame for the LOD levels
// that share an asset (the others copy the master's sheet), and a clean
// renderer once the tree goes.
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Terrain/Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using ShaderLang::FastPropertyName;

// The fixture holds what each test needs around a tree: a clock of its own, an empty list of wind
// zones, and lists of the objects it made. The wind managers and the manager context are global,
// so whatever SetUp changes there must be put back in TearDown, or one test's wind or time would
// reach the next.
class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The start-up's class initialisation, which the object model set-up
        // leaves out: the tree's will-render handler.
        Quelt::InitializeMessageIdentifiers();
        Tree::InitializeClass();
        Quelt::InitializeMessageHandlers();
        (void)GetSpeedTreeLocalWindManager();
        // The zone list is global, so a zone left by an earlier test would add its wind to the
        // calm case, which expects exactly zero.
        GetWindManager().GetZones().clear();
        // The context's current time manager is kept before line-up of the test's own, so that
        // TearDown can put it back.
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time = Produce<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        // Asks for 20 frames a second of captured time, 0.05 s a frame, so the wind's progress
        // does not hang on how fast the machine runs.
        m_Time->SetCaptureFramerate(20);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // Game objects go before the assets, since their renderers and trees refer to the
        // materials, billboards and winds in m_Assets.
        for (Quelt::GameObject* go : m_Objects)
            if (Object::IDToPointer(go->GetInstanceID()) != nullptr)
                DestroyObjectHighLevel(go);
        GetWindManager().GetZones().clear();
        // The context must stop pointing at m_Time before m_Time is destroyed below.
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        DestroySingleObject(m_Time);
    }
    // The result belongs to the caller: it has to end up in m_Assets or, like the clock, be
    // destroyed by TearDown itself. No awake call is made here, so a type that needs one gets it
    // from its own helper.
    template <class T> T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // A gusty asset wind: it moves as soon as a directional zone blows.
    SpeedTreeWindAsset& WindAsset()
    {
        SpeedTreeWindAsset* asset = Produce<SpeedTreeWindAsset>();
        SParams& p = asset->GetWind().GetParams();
        // Each curve starts at half its oscillator's one-based number and rises by 1 a point:
        // oscillator 0 runs 0.5, 1.5, 2.5 and oscillator 1 runs 1, 2, 3. No point is zero, so each
        // oscillator has a speed at any strength.
        for (int k = 0; k < kWindOscillators; ++k)
            for (int j = 0; j < kWindCurvePoints; ++j)
                p.m_afOscillation[k][j] = float(k + 1) * 0.5f + float(j);
        p.m_fStrengthResponse = 1.0f;
        p.m_fDirectionResponse = 1.0f;
        asset->AwakeFromLoad(kAwakeCreatedFromCode);
        m_Assets.push_back(asset);
        return *asset;
    }
    // A material whose saved "_WindQuality" is `quality` (none when < 0).
    Quelt::Material& WindMaterial(float quality)
    {
        Quelt::Material* material = Produce<Quelt::Material>();
        // A quality of 0 is stored as a real entry, while a negative one leaves the map without
        // the key. The tree has to cope with both, and the tests tell them apart.
        if (quality >= 0)
            material->GetSavedProperties().m_Floats[FastPropertyName("_WindQuality")] = quality;
        // The newest material is the last entry here, which the first test relies on when it takes
        // m_Assets.back().
        m_Assets.push_back(material);
        return *material;
    }
    // The renderer is given by class name and sits on the same game object as the tree. A null
    // material or asset leaves that reference as the component was created. The object is
    // destroyed by TearDown, so callers only borrow the reference.
    Quelt::GameObject& TreeObject(const char* renderer, Quelt::Material* material, SpeedTreeWindAsset* asset)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Tree", "Transform", renderer, "Tree", nullptr);
        m_Objects.push_back(&go);
        if (material != nullptr && std::string(renderer) == "BillboardRenderer")
        {
            // A billboard draws with its asset's material.
            BillboardAsset* billboard = Produce<BillboardAsset>();
            billboard->SetMaterial(PPtr<Quelt::Material>(material));
            m_Assets.push_back(billboard);
            // The cast holds because the class name checked above is the one the component was
            // created from.
            static_cast<BillboardRenderer*>(go.QueryComponent<Renderer>())->SetBillboard(billboard->GetInstanceID());
        }
        else if (material != nullptr)
        {
            Renderer& r = *go.QueryComponent<Renderer>();
            // Slot 0 has to exist before a material can be put in it.
            r.SetMaterialCount(1);
            r.SetMaterial(PPtr<Quelt::Material>(material), 0);
        }
        if (asset != nullptr)
            go.QueryComponent<Tree>()->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        return go;
    }
    // The zone blows along its own z axis, turned by the angles in degrees: (0, 0, 0) gives wind
    // along world z, and (0, 90, 0) along world x.
    void Blow(const Vector3f& euler, float main)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponent<Transform>()->SetLocalEulerAngles(euler, math::kOrderDefault);
        WindZone& zone = *go.QueryComponent<WindZone>();
        zone.SetMode(kWindZoneModeDirectional);
        zone.SetWindMain(main);
    }
    // One frame: the manager advances the winds used, the clock moves on.
    void NextFrame()
    {
        // The clock moves first, so the winds are advanced to the same time that the will-render
        // messages of this frame will read.
        m_Time->Update();
        GetSpeedTreeLocalWindManager().UpdateLocalWinds(float(m_Time->GetCurTime()));
    }
    // Stands in for the renderer being found visible: the message goes out from the renderer and
    // reaches the tree beside it.
    static void WillRender(Quelt::GameObject& go) { go.QueryComponent<Renderer>()->SendMessage(kOnWillRenderObject); }
    static const ShaderPropertySheet* Sheet(Quelt::GameObject& go)
    {
        // Null when the renderer has no custom properties. The tests fetch it again after each
        // message, since the tree may fill or clear it.
        return go.QueryComponent<Renderer>()->GetCustomProperties();
    }
    static float FirstValue(Quelt::GameObject& go)
    {
        const ShaderPropertySheet* sheet = Sheet(go);
        // -1 stands for no sheet or one too short to hold a value, so it cannot be mistaken for
        // the 1 of a wind that is on.
        return sheet != nullptr && sheet->GetValueBufferSize() >= 4 ? sheet->GetValueAt<float>(0) : -1.0f;
    }

    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    std::vector<Quelt::GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

// Returns -1 in all four components when the sheet lacks "_Wind", because a zero vector is a
// proper result, the one expected in calm air.
Vector4f TreeWindVector(const ShaderPropertySheet& sheet)
{
    const int offset = sheet.FindPropertyOffset(FastPropertyName("_Wind"), kShaderPropVector);
    return offset >= 0 ? sheet.GetValueAt<Vector4f>(offset) : Vector4f(-1, -1, -1, -1);
}
} // namespace

TEST_F(TreeTest, WithoutAnAssetTheTreeGetsTheZonesWindInItsOwnSpace)
{
    // No zones: "_Wind" is zero and the renderer batches as usual.
    Quelt::GameObject& calm = TreeObject("MeshRenderer", nullptr, nullptr);
    // Batching is switched off beforehand, so the check below shows that the tree turned it back
    // on rather than finding the default.
    static_cast<MeshRenderer*>(calm.QueryComponent<Renderer>())->SetDisallowBatching(true);
    WillRender(calm);
    ASSERT_NE(Sheet(calm), nullptr);
    EXPECT_EQ(TreeWindVector(*Sheet(calm)), Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(calm.QueryComponent<Renderer>()->AllowsBatching());

    // A stored reference to an object of another class is no wind asset.
    Quelt::GameObject& odd = TreeObject("MeshRenderer", &WindMaterial(3), nullptr);
    // The last asset is the material just made. Going through its instance ID lets the typed
    // reference name an object of the wrong class. No zone blows yet, so the fallback to the
    // zones' wind gives zero.
    odd.QueryComponent<Tree>()->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(m_Assets.back()->GetInstanceID()));
    EXPECT_FALSE(odd.QueryComponent<Tree>()->HasSpeedTreeWind());
    WillRender(odd);
    ASSERT_NE(Sheet(odd), nullptr);
    EXPECT_EQ(TreeWindVector(*Sheet(odd)), Vector4f(0, 0, 0, 0));

    // A zone blowing along world x reaches a tree turned a quarter about y
    // along its own z.
    Blow(Vector3f(0, 90, 0), 2.0f);
    Quelt::GameObject& turned = TreeObject("MeshRenderer", nullptr, nullptr);
    turned.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0, 90, 0), math::kOrderDefault);
    const Vector4f world = GetWindManager().ComputeWindForce(turned.QueryComponent<Renderer>()->GetWorldAABBUpdated());
    // Guards the checks below: with no wind along x, they would pass on zeros whatever the
    // rotation did.
    ASSERT_GT(std::fabs(world.x), 0.5f);
    WillRender(turned);
    const Vector4f local = TreeWindVector(*Sheet(turned));
    // Undoing a quarter turn about y maps (x, y, z) to (-z, y, x), so a world wind of (1, 0, 0)
    // becomes (0, 0, 1) for the tree.
    EXPECT_NEAR(local.x, -world.z, 1e-5f);
    EXPECT_NEAR(local.z, world.x, 1e-5f);
    EXPECT_NEAR(local.y, world.y, 1e-5f);
    // The fourth component is no part of the direction, so it passes through unrotated and is
    // compared exactly.
    EXPECT_EQ(local.w, world.w);
}

TEST_F(TreeTest, AnAssetWindNeedsAFirstMaterialThatAsksForWind)
{
    // Wind does blow here, so a missing result comes from the material and not from calm air.
    Blow(Vector3f(0, 0, 0), 1.0f);
    SpeedTreeWindAsset& asset = WindAsset();
    const struct
    {
        const char* name;
        bool material;
        float quality; // < 0: not saved
    } cases[] = {{"no material", false, 0}, {"quality 0", true, 0}, {"no quality", true, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quelt::GameObject& go = TreeObject("MeshRenderer", c.material ? &WindMaterial(c.quality) : nullptr, &asset);
        Renderer& renderer = *go.QueryComponent<Renderer>();
        // A property is planted first, so that a null sheet afterwards proves clearing and not
        // just that nothing was written.
        renderer.GetCustomPropertiesRememberToUpdateHash().SetFloat(FastPropertyName("_Leftover"), 1.0f);
        // The asset reference alone decides this. The material only matters once the will-render
        // message arrives.
        EXPECT_TRUE(go.QueryComponent<Tree>()->HasSpeedTreeWind());
        WillRender(go);
        EXPECT_EQ(Sheet(go), nullptr) << "custom properties cleared";
        // -1 is the time of a tree that has never evaluated its wind.
        EXPECT_EQ(go.QueryComponent<Tree>()->GetLastWindUpdateTime(), -1.0f);
        EXPECT_TRUE(renderer.AllowsBatching());
    }
}

TEST_F(TreeTest, TheAssetsWindFillsTheSheetOncePerFrameAndLeavesWithTheTree)
{
    Blow(Vector3f(0, 0, 0), 1.0f);
    SpeedTreeWindAsset& asset = WindAsset();
    Quelt::GameObject& go = TreeObject("MeshRenderer", &WindMaterial(3), &asset);
    Tree& tree = *go.QueryComponent<Tree>();
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(go.QueryComponent<Renderer>());
    // Several frames let the wind build up and the phases move away from zero before they are
    // checked.
    for (int frame = 0; frame < 10; ++frame)
    {
        NextFrame();
        WillRender(go);
    }
    EXPECT_EQ(tree.GetLastWindUpdateTime(), float(m_Time->GetCurTime()));
    ASSERT_NE(Sheet(go), nullptr);
    EXPECT_EQ(Sheet(go)->GetPropertyCount(), 16) << "the full wind layout";
    EXPECT_EQ(FirstValue(go), 1.0f) << "the wind is on";
    EXPECT_FALSE(renderer.AllowsBatching()) << "wind values are the renderer's own";
    EXPECT_NE(tree.GetWindState().values[0], 0.0f) << "the phases took in the manager's time";

    // A second message in the same frame changes nothing.
    const uint32_t hash = Sheet(go)->GetHash();
    // A copy, so that a change made by the second message would show in the comparison.
    const RendererWindPhases phases = tree.GetWindState();
    WillRender(go);
    EXPECT_EQ(Sheet(go)->GetHash(), hash);
    // One value for each oscillator and one more. The arrays are wrapped in vectors to compare
    // their elements, not their addresses.
    EXPECT_EQ(std::vector<float>(phases.values, phases.values + kWindOscillators + 1),
              std::vector<float>(tree.GetWindState().values, tree.GetWindState().values + kWindOscillators + 1));

    // Gone: the renderer's wind and its own batching setting go with it.
    DestroyObjectHighLevel(&tree);
    EXPECT_EQ(Sheet(go), nullptr);
    EXPECT_TRUE(renderer.AllowsBatching());
}

TEST_F(TreeTest, LODLevelsSharingAnAssetCopyTheMastersWindAndABillboardTakesItsPhase)
{
    Blow(Vector3f(0, 0, 0), 1.0f);
    SpeedTreeWindAsset& asset = WindAsset();
    SpeedTreeWindAsset& other = WindAsset();
    Quelt::Material& material = WindMaterial(2);
    Quelt::GameObject& near = TreeObject("MeshRenderer", &material, &asset);
    Quelt::GameObject& far = TreeObject("MeshRenderer", &material, &asset);
    Quelt::GameObject& billboard = TreeObject("BillboardRenderer", &material, &asset);
    // A level with a different asset is not part of the shared wind.
    Quelt::GameObject& stranger = TreeObject("MeshRenderer", &material, &other);
    // The far level stands elsewhere than the near one, so equal sheets are not simply the result
    // of a shared position.
    far.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 5, 0));
    Quelt::GameObject& root = CreateGameObjectWithComponents("Group", "Transform", "LODGroup", nullptr);
    m_Objects.push_back(&root);
    LODGroup& group = *root.QueryComponent<LODGroup>();
    LOD lods[3];
    lods[0].screenRelativeHeight = 0.6f;
    // The stranger comes first in the first level on purpose: the search for a master has to pass
    // over it because its asset differs, and settle on the near renderer.
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(stranger.QueryComponent<Renderer>())});
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(near.QueryComponent<Renderer>())});
    lods[1].screenRelativeHeight = 0.3f;
    lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(far.QueryComponent<Renderer>())});
    lods[2].screenRelativeHeight = 0.1f;
    lods[2].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard.QueryComponent<Renderer>())});
    group.SetLODs(lods, 3);
    // The link is needed both ways: the group lists its renderers, and each renderer knows its
    // group.
    for (Quelt::GameObject* level : {&near, &far, &billboard, &stranger})
        level->QueryComponent<Renderer>()->SetLODGroup(&group);

    for (int frame = 0; frame < 8; ++frame)
    {
        NextFrame();
        // The far level asks first: the near one, the group's first mesh
        // renderer with the asset, evaluates for both.
        WillRender(far);
        // By now the far level's message has already had this tree evaluate the wind, so its own
        // message falls in the same frame.
        WillRender(near);
        WillRender(billboard);
    }
    Tree& master = *near.QueryComponent<Tree>();
    const float now = float(m_Time->GetCurTime());
    EXPECT_EQ(master.GetLastWindUpdateTime(), now);
    EXPECT_EQ(far.QueryComponent<Tree>()->GetLastWindUpdateTime(), -1.0f) << "never the master";
    EXPECT_EQ(far.QueryComponent<Tree>()->GetLocalWind(), nullptr);
    ASSERT_NE(Sheet(near), nullptr);
    ASSERT_NE(Sheet(far), nullptr);
    EXPECT_EQ(Sheet(far)->GetHash(), Sheet(near)->GetHash()) << "a copy of the master's sheet";
    EXPECT_EQ(FirstValue(far), 1.0f);
    EXPECT_FALSE(far.QueryComponent<Renderer>()->AllowsBatching());
    // The billboard keeps the billboard values only, and the master's
    // global phase as its extra value.
    ASSERT_NE(Sheet(billboard), nullptr);
    EXPECT_EQ(Sheet(billboard)->GetPropertyCount(), 4);
    EXPECT_EQ(FirstValue(billboard), 1.0f);
    EXPECT_EQ(static_cast<BillboardRenderer*>(billboard.QueryComponent<Renderer>())->GetExtraValue(),
              master.GetWindState().values[1]);
    // Rules out that the equality above merely matched two zeros.
    EXPECT_NE(master.GetWindState().values[1], 0.0f);

    // The stranger is its own master.
    WillRender(stranger);
    // It got no message during the loop, so the current time shows that this one message made it
    // evaluate its own wind, though it shares the group.
    EXPECT_EQ(stranger.QueryComponent<Tree>()->GetLastWindUpdateTime(), now);
}

TEST_F(TreeTest, TheStoredFormIsTheComponentThenItsWindAsset)
{
    Quelt::GameObject& go = TreeObject("MeshRenderer", nullptr, nullptr);
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*go.QueryComponent<Tree>(), tree, 0);
    std::vector<std::string> fields;
    // Walks the direct children only, in stored order, so a field added, renamed or moved changes
    // the list and fails the test.
    for (TypeTreeIterator c = tree.Root().FirstChild(); !c.IsNull(); c = c.Next())
        fields.push_back(std::string(c.Name()) + " " + c.Type());
    EXPECT_EQ(std::string(tree.Root().Type()), "Tree");
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject PPtr<GameObject>",
                                                "m_SpeedTreeWindAsset PPtr<SpeedTreeWindAsset>"}));
}
