/*
 * Keeps a terrain's planted trees consistent with their prototypes and turns each prefab into a
 * record with bounds, measures and material copies. Edits of the instance list pass through
 * ValidateTrees, which clamps, compacts and remembers the sizes it saw; AddTree compares those
 * sizes to skip the whole walk. SetTreeInstance instead marks the list as unvalidated and leaves
 * the walk to a later call. A new prototype list is validated against first, then
 * RefreshPrototypes destroys the old material copies before it builds new records. Changes are
 * reported through the owner, and without one they are reported to nobody.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

namespace
{
ShaderLang::FastPropertyName kColor("_Color");
ShaderLang::FastPropertyName kCutoff("_Cutoff");
ShaderLang::FastPropertyName kHalfOverCutoff("_HalfOverCutoff");
ShaderLang::FastPropertyName kBendTree("_TerrainEngineBendTree");

// The format must hold exactly one %s, which takes the prefab's name. A message too long for the
// buffer is cut at 319 characters.
void WarnTree(const char* format, const Quelt::GameObject& prefab)
{
    char message[320];
    std::snprintf(message, sizeof(message), format, prefab.GetName());
    WarningStringObject(message, prefab.GetInstanceID());
}

// Out-of-range values land on the nearest end: -2 gives 0 and 7 gives 1, and the infinities do the
// same.
float Clamp01(float v)
{
    // NaN becomes 0: it would survive a clamp and reach an int conversion.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, 0.0f, 1.0f);
}

void Expand(Vector3f& lo, Vector3f& hi, const AABB& box)
{
    const Vector3f mn = box.GetMin(), mx = box.GetMax();
    lo = Vector3f(std::min(lo.x, mn.x), std::min(lo.y, mn.y), std::min(lo.z, mn.z));
    hi = Vector3f(std::max(hi.x, mx.x), std::max(hi.y, mx.y), std::max(hi.z, mx.z));
}

// One NaN or infinite component rejects the whole box, since an infinite side would stretch the
// group's bounds without limit.
bool Finite(const AABB& box)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) &&
           std::isfinite(e.z);
}

// The LOD group's renderers' boxes in the group's own space.
void CalculateTreeLODBounds(const LODGroup& group, Vector3f& lo, Vector3f& hi)
{
    // The corners start inverted, so the first box sets both. If no box contributes they stay
    // infinite, which is how Build recognises that there are no bounds.
    const float inf = std::numeric_limits<float>::infinity();
    lo = Vector3f(inf, inf, inf);
    hi = Vector3f(-inf, -inf, -inf);
    const Matrix4x4f worldToLocal = group.GetGameObject().QueryComponentTransform()->GetWorldToLocalMatrix();
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = entry.renderer.Get();
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB local;
            bool have = false;
            // A billboard has no mesh to measure, so its box comes from its asset; other renderers
            // use the mesh of the filter beside them.
            if (renderer->GetClassID() == ClassID(BillboardRenderer))
            {
                if (BillboardAsset* asset = static_cast<BillboardRenderer*>(renderer)->GetBillboard().Get())
                {
                    local = asset->GetBounds();
                    have = true;
                }
            }
            else if (MeshFilter* filter = renderer->GetGameObject().QueryComponent<MeshFilter>())
            {
                if (Mesh* mesh = filter->GetSharedMesh().Get())
                {
                    local = mesh->GetLocalAABB();
                    have = true;
                }
            }
            if (!have || !Finite(local))
                continue;
            AABB world, inGroup;
            // The box goes from the renderer's space to the world and then into the group's. Each
            // step yields an axis-aligned box, so a rotated renderer can end up with a larger box
            // than a tight fit.
            TransformAABB(local, renderer->GetGameObject().QueryComponentTransform()->GetLocalToWorldMatrix(), world);
            TransformAABB(world, worldToLocal, inGroup);
            Expand(lo, hi, inGroup);
        }
}
} // namespace

// --- TreePrototypeData --------------------------------------------------------

void TreePrototypeData::DestroyMaterials()
{
    // Slots are nulled but the lists keep their length, so a second call, such as the destructor's
    // after an earlier clean-up, finds nothing left to destroy.
    for (dynamic_array<Quelt::Material*>* list : {&billboardMaterials, &materials})
        for (Quelt::Material*& material : *list)
        {
            if (material != nullptr)
                DestroySingleObject(material);
            material = nullptr;
        }
}

// One empty slot refuses the whole prefab, with a single warning for the first one found. Build
// relies on this when it later dereferences every material of a mesh tree.
bool TreePrototypeData::CheckMaterials(const Quelt::GameObject& prefabObject, const Renderer& renderer) const
{
    if (renderer.GetMaterialCount() == 0)
    {
        WarnTree("The tree %s couldn't be instanced because it has no material.", prefabObject);
        return false;
    }
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        if (renderer.GetMaterial(i).Get() == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because one of the materials is missing.", prefabObject);
            return false;
        }
    return true;
}

// Fills slot index of the four parallel lists, which must already be long enough. False means the
// shader names no "BillboardShader" dependency: both copies still exist, but the billboard copy
// keeps the source's shader and gets none of the settings below.
bool TreePrototypeData::SetupMaterial(int index, Quelt::Material& material)
{
    const size_t i = size_t(index);
    colors[i] = material.HasProperty(kColor) ? material.GetColor(kColor) : ColorRGBAf(1, 1, 1, 1);
    // A cutoff of 0.25 gives 2. A material without the property gets 1, the same as a cutoff of
    // 0.5.
    halfOverCutoff[i] = material.HasProperty(kCutoff) ? 0.5f / material.GetFloat(kCutoff) : 1.0f;
    // The slot holds the record's pointer to its old copy, so that copy is destroyed before the
    // pointer is overwritten.
    if (materials[i] != nullptr)
        DestroySingleObject(materials[i]);
    materials[i] = Quelt::Material::CreateMaterial(material, kHideAndDontSave);
    if (billboardMaterials[i] != nullptr)
        DestroySingleObject(billboardMaterials[i]);
    Quelt::Material* billboard = Quelt::Material::CreateMaterial(material, kHideAndDontSave);
    billboardMaterials[i] = billboard;
    Shader* shader = billboard->GetShader();
    Shader* billboardShader = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboardShader == nullptr)
        return false;
    billboard->SetShader(billboardShader);
    billboard->SetColor(kColor, colors[i]);
    billboard->SetFloat(kHalfOverCutoff, halfOverCutoff[i]);
    billboard->SetMatrix(kBendTree, Matrix4x4f::identity);
    return true;
}

// An LOD group takes precedence: the mesh branch is tried only without one, so a group that is
// refused is not replaced by a mesh on the same object.
void TreePrototypeData::Build(Quelt::GameObject& prefabObject, float prototypeBendFactor, bool ignorePrefabScale)
{
    // The kind is raised only after a branch has passed its last check, so every early return
    // leaves the record invalid.
    kind = kInvalidTree;
    prefab = &prefabObject;
    MeshFilter* filter = prefabObject.QueryComponent<MeshFilter>();
    Renderer* renderer = prefabObject.QueryComponent<Renderer>();
    LODGroup* group = prefabObject.QueryComponent<LODGroup>();
    if (group != nullptr)
    {
        BillboardRenderer* billboard = nullptr;
        const int lods = group->GetLODCount();
        for (int l = 0; l < lods; ++l)
            for (const LODRenderer& entry : group->GetLOD(l).renderers)
            {
                Renderer* r = entry.renderer.Get();
                // Mesh renderers, derived classes included, may appear at any level, but their
                // materials must be complete. Whatever gets past this block has to be a
                // BillboardRenderer exactly; an empty entry is refused too.
                if (r != nullptr && Object::IsDerivedFromClassID(r->GetClassID(), ClassID(MeshRenderer)))
                {
                    if (!CheckMaterials(prefabObject, *r))
                        return;
                    continue;
                }
                if (r == nullptr || r->GetClassID() != ClassID(BillboardRenderer))
                {
                    WarnTree("The tree %s couldn't be instanced because one of its LODs contains renderer of type "
                             "other than MeshRenderer and BillboardRenderer.",
                             prefabObject);
                    return;
                }
                // With three LODs a billboard is accepted only at l == 2.
                if (l != lods - 1)
                {
                    WarnTree("The tree %s couldn't be instanced because billboard can only appear as the last LOD.",
                             prefabObject);
                    return;
                }
                // If the last LOD holds several billboards, the last one listed is kept.
                billboard = static_cast<BillboardRenderer*>(r);
            }
        Vector3f lo, hi;
        CalculateTreeLODBounds(*group, lo, hi);
        const float inf = std::numeric_limits<float>::infinity();
        // The corners still have their starting values: no renderer had a mesh or billboard asset
        // with finite bounds.
        if ((lo.x == inf && lo.y == inf && lo.z == inf) || (hi.x == -inf && hi.y == -inf && hi.z == -inf))
        {
            WarnTree("The tree %s couldn't be instanced because bounds could not be determined.", prefabObject);
            return;
        }
        kind = kLODTree;
        // Centre and half size: corners (-1, 0, -1) and (1, 4, 1) give centre (0, 2, 0) and extent
        // (1, 2, 1).
        bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        lodGroup = group;
        billboardRenderer = billboard;
    }
    else if (filter != nullptr && filter->GetSharedMesh().Get() != nullptr && renderer != nullptr)
    {
        if (!CheckMaterials(prefabObject, *renderer))
            return;
        kind = kMeshTree;
        Mesh* treeMesh = filter->GetSharedMesh().Get();
        mesh = treeMesh;
        const size_t count = size_t(renderer->GetMaterialCount());
        // SetupMaterial writes by index, so the lists get their full length first. The null slots
        // tell it that there is no older copy to destroy.
        halfOverCutoff.resize_initialized(count, 1.0f);
        materials.resize_initialized(count, nullptr);
        colors.resize_initialized(count, ColorRGBAf(1, 1, 1, 1));
        billboardMaterials.resize_initialized(count, nullptr);
        for (size_t i = 0; i < count; ++i)
            if (!SetupMaterial(int(i), *renderer->GetMaterial(int(i)).Get()))
                WarnTree("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                         "will not work correctly.",
                         prefabObject);
        bounds = treeMesh->GetLocalAABB();
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        // These measures use the mesh's own box, before the prefab's scale is applied to bounds
        // below. The visible height is the box's top above the pivot: centre y 1 and extent 2 give
        // a height of 4 but a visible height of 3.
        treeHeight = 2 * e.y;
        treeVisibleHeight = c.y + e.y;
        // The farthest x or z side from the pivot sets the width, so an off-centre mesh gets a
        // wider one. Centre x 0.5 with extent 1 has sides at 1.5 and -0.5; if z reaches no
        // farther, the width is 1.9 * 1.5 = 2.85.
        treeWidth = 1.9f * std::max(std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x)),
                                    std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z)));
        treeAspectRatio = treeWidth / treeHeight;
        bendFactor = prototypeBendFactor;
    }
    else
    {
        WarnTree("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.", prefabObject);
        return;
    }
    Transform* transform = prefabObject.QueryComponentTransform();
    scale = ignorePrefabScale || transform == nullptr ? Vector3f(1, 1, 1) : transform->GetWorldScaleLossy();
    bounds = AABB(Scale(bounds.GetCenter(), scale), Scale(bounds.GetExtent(), scale));
}

Matrix4x4f TreePrototypeData::GetInstanceMatrix(const TreeInstance& instance, const Vector3f& translation) const
{
    // The instance's width scales both x and z, its height y, each on top of the prefab's scale.
    const Vector3f s(instance.widthScale * scale.x, instance.heightScale * scale.y, instance.widthScale * scale.z);
    Quaternionf q = Quaternionf::identity();
    // A turn about y in radians, as a half-angle quaternion: a rotation of pi gives (0, 1, 0, 0)
    // up to rounding. Mesh trees keep the identity, so their rotation is not in this matrix.
    if (kind == kLODTree)
        q = Quaternionf(0, std::sin(instance.rotation * 0.5f), 0, std::cos(instance.rotation * 0.5f));
    Matrix4x4f m;
    m.SetTRS(translation, q, s);
    return m;
}

// --- TreeDatabase -------------------------------------------------------------

TreeDatabase::~TreeDatabase()
{
    DestroyPrototypeMaterials();
}

void TreeDatabase::Notify(uint32_t flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

Vector3f TreeDatabase::GetHeightmapSize() const
{
    return m_Owner != nullptr ? m_Owner->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
}

// Turns a world height into a share of the terrain's height: 5 on a terrain 20 high gives 0.25. A
// terrain of zero height answers 0 instead of dividing by it.
float TreeDatabase::NormalisedHeightAt(float x, float z) const
{
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const float sizeY = heightmap.GetSize().y;
    return sizeY != 0 ? heightmap.GetInterpolatedHeight(x, z) / sizeY : 0.0f;
}

// Compacts the list in place and keeps the order of the survivors. With two prototypes, indices 0,
// 3, -1, 1 become 0, 1.
void TreeDatabase::ValidateTrees()
{
    std::set<int> removed;
    const int prototypes = int(m_Prototypes.size());
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance& tree = m_Instances[i];
        tree.position = Vector3f(Clamp01(tree.position.x), Clamp01(tree.position.y), Clamp01(tree.position.z));
        if (tree.index < 0 || tree.index >= prototypes)
        {
            removed.insert(tree.index);
            continue;
        }
        // kept never runs ahead of i, so this cannot overwrite a tree that is still to be read.
        m_Instances[kept++] = tree;
    }
    m_Instances.resize(kept);
    // Taken after the compaction, so AddTree compares against the list as it was left here.
    m_ValidatedInstances = m_Instances.size();
    m_ValidatedPrototypes = m_Prototypes.size();
    // The set holds each bad index once and in ascending order, so a thousand trees of one lost
    // prototype give one message.
    for (int index : removed)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Tree removed: invalid prototype %d", index);
        ErrorStringObject(message, m_Owner ? m_Owner->GetInstanceID() : 0);
    }
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    Notify(kTreesChanged);
}

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    if (instance.index < 0 || instance.index >= int(m_Prototypes.size()))
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Cannot add tree instance: invalid prototype index %d", instance.index);
        ErrorString(message);
        return false;
    }
    // Must be read before the push, which changes the size. Sizes are all it compares, hence
    // SetTreeInstance, which leaves the size alone, zeroes the count.
    const bool othersValidated =
        m_ValidatedInstances == m_Instances.size() && m_ValidatedPrototypes == m_Prototypes.size();
    m_Instances.push_back(instance);
    TreeInstance& added = m_Instances.back();
    // The caller's y is replaced by the ground's. The lookup clamps x and z itself because the
    // stored ones are clamped later: x = 1.5 samples the height at 1.
    added.position.y = NormalisedHeightAt(Clamp01(added.position.x), Clamp01(added.position.z));
    if (othersValidated)
    {
        // The walk would change the new tree alone: its index is in range.
        added.position = Vector3f(Clamp01(added.position.x), Clamp01(added.position.y), Clamp01(added.position.z));
        m_ValidatedInstances = m_Instances.size();
    }
    else
        ValidateTrees();
    Notify(kTreesChanged);
    return true;
}

// Radius and distance are in normalised units, and position.y is compared with the tree's z. On a
// terrain that is not square the circle therefore covers an ellipse in the world.
int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototype)
{
    const float r2 = radius * radius;
    std::vector<TreeInstance> kept;
    kept.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - position.x, dz = tree.position.z - position.y;
        // The comparison is strict, so a tree exactly at the radius is removed.
        if ((prototype != -1 && prototype != tree.index) || r2 < dx * dx + dz * dz)
            kept.push_back(tree);
    }
    const int removed = int(m_Instances.size() - kept.size());
    // When nothing matched, the list is left alone and users are not notified.
    if (removed > 0)
    {
        m_Instances.swap(kept);
        ValidateTrees();
        Notify(kTreesChanged);
    }
    return removed;
}

void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Instances)
        tree.position.y = NormalisedHeightAt(Clamp01(tree.position.x), Clamp01(tree.position.z));
    ValidateTrees();
    Notify(kTreesChanged);
}

void TreeDatabase::SetTreeInstance(int index, const TreeInstance& instance)
{
    // The index must lie inside the list; it is not checked here.
    m_Instances[size_t(index)] = instance;
    // The list has at least this one tree, so 0 cannot match its size and the next AddTree walks
    // all of it.
    m_ValidatedInstances = 0;
    if (m_Owner != nullptr)
        m_Owner->NotifyTreeInstanceChanged(index);
}

void TreeDatabase::SetTreePrototypes(const std::vector<TreePrototype>& prototypes)
{
    m_Prototypes = prototypes;
    // Runs after the assignment so that trees are judged by the new list. The notification comes
    // from RefreshPrototypes, once the records are rebuilt too.
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::RefreshPrototypes()
{
    // The records' material copies go with them: nothing else would destroy
    // them before the asset's clean-up.
    DestroyPrototypeMaterials();
    m_PrototypeData.clear();
    // Every prototype gets a record, so an instance's index fits both lists. One whose prefab is
    // missing keeps its default, invalid record.
    m_PrototypeData.resize(m_Prototypes.size());
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
    {
        Quelt::GameObject* prefab = m_Prototypes[i].prefab.Get();
        if (prefab == nullptr)
        {
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.",
                              m_Owner ? m_Owner->GetInstanceID() : 0);
            continue;
        }
        m_PrototypeData[i].Build(*prefab, m_Prototypes[i].bendFactor, m_IgnorePrefabScale);
    }
    Notify(kRebuildAll);
}

void TreeDatabase::RemoveTreePrototype(int)
{
    ErrorString("only implemented in editor");
}

bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_IgnorePrefabScale)
        return false;
    for (const TreePrototype& prototype : m_Prototypes)
    {
        Quelt::GameObject* prefab = prototype.prefab.Get();
        Transform* transform = prefab ? prefab->QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        const Vector3f d = transform->GetWorldScaleLossy() - Vector3f(1, 1, 1);
        // The limit is on the squared distance from scale one: (2, 2, 2) gives 3 and counts, while
        // (1.001, 1.001, 1.001) gives about 0.000003 and does not.
        if (SqrMagnitude(d) > 1e-5f)
            return true;
    }
    return false;
}

// The records stay, with null material slots, until RefreshPrototypes builds new ones.
void TreeDatabase::DestroyPrototypeMaterials()
{
    for (TreePrototypeData& data : m_PrototypeData)
        data.DestroyMaterials();
}
