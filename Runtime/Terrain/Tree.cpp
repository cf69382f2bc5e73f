/*
 * Supplies a tree's renderer with wind just before it draws: the will-render message reaches the
 * tree, which fills the renderer's custom shader properties. With a wind asset, the trees of one
 * LOD group agree on a master tree; whichever of them renders first at a given time evaluates the
 * wind into the master's sheet, and the others take it from there. Without an asset, the wind
 * zones' force goes out as one vector. The outcome also decides whether a mesh renderer may batch.
 * The local wind stays with the tree until destruction gives it back.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <limits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Tree)

namespace
{
using ShaderLang::FastPropertyName;

// The tree's property names, interned at start-up.
FastPropertyName kTreeWindName("_Wind");
FastPropertyName kTreeWindQualityName("_WindQuality");

// The cast is unchecked and relies on InitializeClass registering this handler for the Tree class
// alone.
void OnTreeWillRenderObject(Object* receiver, int, MessageData&)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}

// Compares the exact class, so a derived renderer class does not match. The downcasts of renderers
// below rely on this test.
bool TreeObjectIsExactly(const Object& object, ClassIDType classID)
{
    return object.GetClassID() == classID;
}

// The tree on the renderer's game object when its wind asset is `asset`.
Tree* TreeWithWindAsset(const Renderer& renderer, int asset)
{
    Quelt::GameObject* go = renderer.GetGameObjectPtr();
    Tree* tree = go != nullptr ? go->QueryComponentExactType<Tree>() : nullptr;
    // Compares instance IDs, so the other tree's asset need not be resolved for the test.
    return tree != nullptr && tree->GetSpeedTreeWindAsset().GetInstanceID() == asset ? tree : nullptr;
}

// The first material asks for the asset's wind: its saved "_WindQuality"
// is there and not 0.
bool TreeFirstMaterialUsesWind(const Renderer& renderer)
{
    if (renderer.GetMaterialCount() == 0)
        return false;
    const Quelt::Material* material = renderer.GetMaterial(0).Get();
    if (material == nullptr)
        return false;
    const auto& floats = material->GetSavedProperties().m_Floats;
    // Looks at the values saved in the material, so a material without a saved entry counts as
    // asking for no wind, whatever its shader's default is.
    const auto quality = floats.find(kTreeWindQualityName);
    return quality != floats.end() && quality->second != 0.0f;
}

// Reads the first float of the sheet's value buffer as the on/off flag, on when exactly 1. The
// size check keeps an empty sheet from being read.
bool TreeWindEnabledIn(const ShaderPropertySheet* sheet)
{
    return sheet != nullptr && sheet->GetValueBufferSize() >= sizeof(float) && sheet->GetValueAt<float>(0) == 1.0f;
}
} // namespace

Tree::Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}

Tree::~Tree()
{
    // Repeats the release for a tree destroyed without WillDestroyComponent; after that call the
    // pointer is null and this does nothing.
    ReleaseLocalWind();
}

void Tree::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Tree), kOnWillRenderObject, &OnTreeWillRenderObject, 0);
}

bool Tree::HasSpeedTreeWind() const
{
    return m_SpeedTreeWindAsset.Get() != nullptr;
}

void Tree::ReleaseLocalWind()
{
    // Looks the manager up with the Find call, which may give null; the pointer is then just
    // dropped. Setting it to null at the end is what makes a second call harmless.
    if (m_LocalWind != nullptr)
        if (SpeedTreeLocalWindManager* manager = FindSpeedTreeLocalWindManager())
            manager->ReleaseLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

void Tree::WillDestroyComponent()
{
    if (Quelt::GameObject* go = GetGameObjectPtr())
        if (MeshRenderer* renderer = go->QueryComponentExactType<MeshRenderer>())
        {
            renderer->ClearCustomProperties();
            renderer->SetDisallowBatching(false);
        }
    ReleaseLocalWind();
}

void Tree::OnWillRenderObject()
{
    Quelt::GameObject* go = GetGameObjectPtr();
    // Takes a renderer of any kind, unlike the exact-type lookup in WillDestroyComponent, because
    // billboards need wind too.
    Renderer* renderer = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
    if (renderer == nullptr)
        return;
    bool result = false;
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset.Get())
        result = UpdateSpeedTreeWind(*renderer, *asset);
    else
    {
        // The wind zones' plain wind, in the tree's own space.
        AABB bounds = renderer->GetWorldAABBUpdated();
        Vector4f wind = GetWindManager().ComputeWindForce(bounds);
        ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
        // Empties the sheet first, so properties left from an earlier asset wind do not stay
        // beside the plain vector.
        sheet.Clear(true);
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f)
            if (const Transform* transform = QueryComponent<Transform>())
            {
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                // Only the direction turns into local space; w passes through as computed. A zero
                // direction skips the transform, since it would stay zero.
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        sheet.SetVector(kTreeWindName, wind);
        // The hash must follow the last write, or it would describe the sheet's former contents.
        sheet.ComputeHash();
    }
    // Set on each will-render, so a mesh renderer may batch again as soon as the asset wind is
    // off. The plain wind leaves the result false.
    if (TreeObjectIsExactly(*renderer, ClassID(MeshRenderer)))
        static_cast<MeshRenderer*>(renderer)->SetDisallowBatching(result);
}

// Walks the levels from 0 up and takes the first mesh renderer whose tree shares the asset. With
// meshes A and B in levels 0 and 1 and a billboard in level 2, all three trees get A. A tree
// without a group, or in a group without such a mesh, is its own master, so the result is never
// null.
Tree* Tree::FindMasterTree(Renderer& renderer)
{
    LODGroup* group = renderer.GetLODGroup();
    if (group == nullptr)
        return this;
    const int asset = m_SpeedTreeWindAsset.GetInstanceID();
    for (int l = 0; l < group->GetLODCount(); ++l)
        for (const LODRenderer& entry : group->GetLOD(l).renderers)
        {
            Renderer* candidate = entry.renderer.Get();
            if (candidate == nullptr || !TreeObjectIsExactly(*candidate, ClassID(MeshRenderer)))
                continue;
            if (Tree* tree = TreeWithWindAsset(*candidate, asset))
                return tree;
        }
    return this;
}

bool Tree::UpdateSpeedTreeWind(Renderer& renderer, SpeedTreeWindAsset& asset)
{
    if (!TreeFirstMaterialUsesWind(renderer))
    {
        // Drops the time stamp along with the sheet it stood for. If it stayed, a later call at
        // the same time would skip the evaluation and find the properties empty.
        m_LastWindUpdateTime = -1.0f;
        renderer.ClearCustomProperties();
        return false;
    }
    Tree* master = FindMasterTree(renderer);
    Renderer* masterRenderer = master->QueryComponent<Renderer>();
    if (masterRenderer == nullptr)
        return false;
    // Narrowed to float before the comparison, because the stamp is stored as float and the test
    // is for exact equality. While the time stands still, the wind is not evaluated again.
    const float now = float(GetTimeManager().GetCurTime());
    if (master->m_LastWindUpdateTime != now)
    {
        // One wind for the whole group: the bounds of every renderer of it
        // whose tree shares the asset.
        const float inf = std::numeric_limits<float>::infinity();
        // Starts inside out, so the first point encapsulated sets both corners. The flag below
        // keeps this infinite box from being used when no member matched.
        MinMaxAABB all(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
        bool any = false;
        if (LODGroup* group = renderer.GetLODGroup())
            for (int l = 0; l < group->GetLODCount(); ++l)
                for (const LODRenderer& entry : group->GetLOD(l).renderers)
                {
                    Renderer* member = entry.renderer.Get();
                    if (member == nullptr || TreeWithWindAsset(*member, asset.GetInstanceID()) == nullptr)
                        continue;
                    const AABB& box = member->GetWorldAABBUpdated();
                    all.Encapsulate(box.GetMin());
                    all.Encapsulate(box.GetMax());
                    any = true;
                }
        const AABB bounds = any ? ToAABB(all) : renderer.GetWorldAABBUpdated();
        // The reduced billboard layout is for a billboard that is its own master; a mesh master
        // needs the full one, even when a billboard triggers the evaluation.
        const bool billboard = master == this && TreeObjectIsExactly(renderer, ClassID(BillboardRenderer));
        // State and local wind are the master's, not this tree's, so the group shares one phase
        // and the master gives the wind back.
        const SpeedTreeWind* wind =
            GetSpeedTreeLocalWindManager().GetWindForRenderer(master->m_WindState, master->m_LocalWind, bounds, &asset);
        ShaderPropertySheet& sheet = masterRenderer->GetCustomPropertiesRememberToUpdateHash();
        SetupWindPropertyLayout(sheet, billboard);
        ApplyWindProperties(sheet, billboard, wind, master->m_WindState);
        master->m_LastWindUpdateTime = now;
    }
    const ShaderPropertySheet* masterSheet = masterRenderer->GetCustomProperties();
    if (master != this)
    {
        if (TreeObjectIsExactly(renderer, ClassID(MeshRenderer)))
        {
            // Without a master sheet the mesh keeps the properties it has.
            if (masterSheet != nullptr)
                renderer.CopyCustomPropertiesFrom(*masterSheet);
        }
        else if (TreeObjectIsExactly(renderer, ClassID(BillboardRenderer)))
        {
            // A billboard has its own property layout, so it takes its part of the master's sheet
            // instead of a whole copy.
            ShaderPropertySheet& sheet = renderer.GetCustomPropertiesRememberToUpdateHash();
            if (masterSheet != nullptr)
                CopyBillboardWindProperties(sheet, *masterSheet);
            else
                SetupWindPropertyLayout(sheet, true);
            sheet.ComputeHash();
        }
        else
            return TreeWindEnabledIn(masterSheet);
    }
    // A billboard has no phase in its sheet: it draws with the master's
    // global wind phase as its extra value.
    if (TreeObjectIsExactly(renderer, ClassID(BillboardRenderer)))
        static_cast<BillboardRenderer&>(renderer).SetExtraValue(master->m_WindState.values[1]);
    // The master's flag answers for the whole group; OnWillRenderObject turns it into the batching
    // setting.
    return TreeWindEnabledIn(masterSheet);
}
