/*
 * Draws a terrain's trees in three forms: full mesh trees, trees with an LOD group, and
 * billboards. RenderFromView refreshes cached assets, walks the spatial tree to split instances
 * into full trees, single billboards and whole-leaf batches, queues the billboard meshes and
 * writes per-tree shader values. AppendCullingNodes then hands the mesh and LOD nodes to culling,
 * and OnTreeNodesVisible looks up wind for the LOD nodes that passed. The arrays of nodes, bounds
 * and disabled flags run in parallel, and m_InstanceRenderers leads from an instance to its first
 * node. Changes either patch these arrays or set m_NeedsRecreate for a rebuild at the next frame.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/GradientNoise.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/GfxDevice/MeshBatchRendering.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/Billboard/BillboardBatchManager.h"
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBillboardImposter.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace TreeRendering
{
using ShaderLang::FastPropertyName;

FastPropertyName kBillboardMainTexture("_MainTex");
FastPropertyName kRendererWindQuality("_WindQuality");
FastPropertyName kLightDirections[4] = {
    FastPropertyName("_TerrainTreeLightDirections0"), FastPropertyName("_TerrainTreeLightDirections1"),
    FastPropertyName("_TerrainTreeLightDirections2"), FastPropertyName("_TerrainTreeLightDirections3")};
FastPropertyName kLightColors[4] = {
    FastPropertyName("_TerrainTreeLightColors0"), FastPropertyName("_TerrainTreeLightColors1"),
    FastPropertyName("_TerrainTreeLightColors2"), FastPropertyName("_TerrainTreeLightColors3")};
FastPropertyName kBillboardCameraRight("_TreeBillboardCameraRight");
FastPropertyName kBillboardCameraUp("_TreeBillboardCameraUp");
FastPropertyName kBillboardCameraFront("_TreeBillboardCameraFront");
FastPropertyName kBillboardCameraPos("_TreeBillboardCameraPos");
FastPropertyName kBillboardDistances("_TreeBillboardDistances");
FastPropertyName kInstanceBendTree("_TerrainEngineBendTree");
FastPropertyName kInstanceColor("_TreeInstanceColor");
FastPropertyName kInstanceScale("_TreeInstanceScale");
FastPropertyName kSquashPlaneNormal("_SquashPlaneNormal");
FastPropertyName kSquashAmount("_SquashAmount");
FastPropertyName kInstanceWind("_Wind");

// FillBillboardMeshes writes exactly these four streams for each vertex: position, colour and two
// sets of texture coordinates. A channel added here must also be written there, because resized
// vertices get no other values.
const uint32_t kBillboardChannels =
    kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0 | (1u << kShaderChannelTexCoord1);
// 16-bit source indices, the range taken from the whole mesh.
const uint32_t kBillboardIndexOptions = kSetIndicesSource16Bit | kSetIndicesRangeFromWholeMesh;

// A tree with either scale at zero still gets its nodes, but they are flagged as disabled. The
// node indices of other trees therefore don't depend on scale, and InvalidateTree can switch the
// tree on again once both scales are nonzero.
bool IsZeroScale(const TreeInstance& instance)
{
    return instance.widthScale == 0 || instance.heightScale == 0;
}

// Makes an empty mesh from code that is hidden and left out of saving. The caller owns it and has
// to destroy it. Meshes that are refilled each frame ask for dynamic, while leaf batches, whose
// vertices stay put, do not.
Mesh* NewTreeMesh(const char* name, bool dynamic)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
    mesh->SetHideFlags(kHideAndDontSave);
    mesh->SetName(name);
    if (dynamic)
        mesh->MarkDynamic();
    return mesh;
}

// Quad k owns vertices 4k to 4k + 3 in the order bottom left, bottom right, top left, top right,
// as FillBillboardMeshes writes them. For k = 2 the two triangles are 8, 9, 10 and 10, 9, 11.
// Indices have 16 bits, so 4k + 3 must not pass 65535.
void QuadIndices(uint16_t* out, uint32_t k)
{
    const uint16_t b = uint16_t(4 * k);
    out[0] = b;
    out[1] = uint16_t(b + 1);
    out[2] = uint16_t(b + 2);
    out[3] = uint16_t(b + 2);
    out[4] = uint16_t(b + 1);
    out[5] = uint16_t(b + 3);
}

// Rewrites a batch chunk's indices so its quads come in this order.
void SetQuadOrder(Mesh& mesh, const uint32_t* quads, size_t count)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count * 6);
    for (size_t i = 0; i < count; ++i)
        QuadIndices(&indices[i * 6], quads[i]);
    // Just the index buffer is replaced. The vertices stay as FillBillboardMeshes wrote them, so a
    // new view order costs no vertex work.
    mesh.SetIndicesComplex(indices.data(), indices.size(), 0, kPrimitiveTriangles, kBillboardIndexOptions);
}

// Orders each chunk of a leaf's batch for the view sector: farthest from
// the camera's side first; above the leaf (sector 4) the list order.
void SortBillboardBatchQuads(TreeBinaryTree& leaf, int sector)
{
    const std::vector<TreeInstance>& trees = leaf.database->GetInstances();
    // Sectors form a 3 by 3 grid around the leaf, numbered row by row. Column sector % 3 gives x
    // and row sector / 3 gives z, so sector 2 yields (1, 0, 1) and sector 3 yields (-1, 0, 0).
    // Sector 4 is the middle and yields a zero vector, which can order nothing.
    const Vector3f direction(float(sector % 3 - 1), 0, float(1 - sector / 3));
    struct Key
    {
        uint32_t quad;
        float key;
    };
    // Start of the current chunk within leaf.instances. Chunks must be cut here just as
    // FillBillboardMeshes cuts them, with the same size limit and list order, or quad k would no
    // longer stand for instance first + k.
    size_t first = 0;
    for (Mesh* mesh : leaf.batchMeshes)
    {
        const size_t n = std::min(TreeRenderer::kMaximumQuadsPerMesh, leaf.instances.size() - first);
        dynamic_array<Key> keys(kMemTempAlloc);
        keys.resize_uninitialized(n);
        for (size_t k = 0; k < n; ++k)
            keys[k] = {uint32_t(k),
                       sector == 4 ? 0.0f : Dot(trees[size_t(leaf.instances[first + k])].position, direction)};
        // Ascending keys put the trees farthest from the camera's side first, and triangles are
        // drawn in index order. A stable sort keeps trees with equal keys in list order, so the
        // result is the same each time the sector comes back.
        if (sector != 4)
            std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
        dynamic_array<uint32_t> quads(kMemTempAlloc);
        quads.resize_uninitialized(n);
        for (size_t k = 0; k < n; ++k)
            quads[k] = keys[k].quad;
        SetQuadOrder(*mesh, quads.data(), n);
        first += n;
    }
}

// The cast is unchecked. It holds for nodes from m_TreeNodes and m_LODTreeNodes and for copies of
// them, whose renderers all derive from TreeRendererBase.
TreeRendererBase& RendererOf(const SceneNode& node)
{
    return *static_cast<TreeRendererBase*>(node.renderer);
}
} // namespace TreeRendering

using namespace TreeRendering;

// --- Renderers ----------------------------------------------------------------

TreeRendererBase::TreeRendererBase(TreeRendererKind kind, TreeRenderer& owner, int instance)
    : m_Kind(kind), m_Owner(owner), m_InstanceIndex(instance)
{
}

// Wraps the owner's layer into 0 to 31, so 35 becomes 3. A negative layer counts as 0, because %
// would otherwise keep the sign.
int TreeRendererBase::GetLayer() const
{
    const int layer = m_Owner.GetLayer();
    return layer >= 0 ? layer % 32 : 0;
}

// Changes the matrix, the local box and the world box together so that they can't disagree. The
// world box is returned because callers must also store it in the bounds array that runs beside
// the nodes.
AABB TreeRendererBase::SetMatrixAndBounds(const Matrix4x4f& matrix, const AABB& localBounds)
{
    SetWorldMatrixAndType(matrix, ClassifyMatrixScale(matrix, 0.00001f));
    m_LocalAABB = localBounds;
    AABB world;
    TransformAABB(localBounds, matrix, world);
    SetWorldAABB(world);
    return world;
}

// Casting and receiving are switched as a pair. SetTreeInstanceProperties passes true for a tree
// at full strength, so a tree that is still blending towards its billboard does neither.
void SetTreeRendererShadows(BaseRenderer& renderer, bool on)
{
    renderer.SetShadowCastingMode(on ? 1 : 0);
    renderer.SetReceiveShadows(on);
}

// A missing material, a missing wind quality value and a value of exactly 0 all count as no wind.
// UpdateWindProperties then asks for data index -1 and receives no sheet.
bool MaterialHasNoWind(const Quelt::Material* material)
{
    if (material == nullptr)
        return true;
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto quality = floats.find(kRendererWindQuality);
    return quality == floats.end() || quality->second == 0.0f;
}

// The larger of the scaled height and the scaled wider side. With s = (2, 5, 3), height scale 1
// and width scale 2 this is max(5, 2 * 3) = 6. The callers multiply it by the LOD group's own
// size.
float GetTreeInstanceLODSize(const Vector3f& s, const TreeInstance& instance)
{
    return std::max(instance.heightScale * s.y, instance.widthScale * std::max(s.x, s.z));
}

TreeIntermediateRenderer::TreeIntermediateRenderer(TreeRenderer& owner, int instance, Mesh* mesh,
                                                   const dynamic_array<Quelt::Material*>& materials,
                                                   const Matrix4x4f& matrix, const AABB& localBounds)
    : TreeRendererBase(kMeshTreeRendererKind, owner, instance), m_Mesh(mesh), m_Materials(materials)
{
    // The material handed over is empty because GetMaterial answers from m_Materials by subset.
    // Shadows start switched on and are set again each frame by SetTreeInstanceProperties.
    Initialize(matrix, localBounds, PPtr<Quelt::Material>(), 0, 1, true);
    SetCustomPropertiesPointer(m_Properties);
}

// An index out of range and a null slot both give an empty pointer, so callers need no check of
// their own before asking.
PPtr<Quelt::Material> TreeIntermediateRenderer::GetMaterial(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size() || m_Materials[size_t(index)] == nullptr)
        return PPtr<Quelt::Material>();
    return PPtr<Quelt::Material>(m_Materials[size_t(index)]->GetInstanceID());
}

void TreeIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    // RefreshMeshes can set the mesh to null on a living renderer when the prototype's mesh goes
    // away, so this can happen between two frames.
    if (m_Mesh == nullptr)
        return;
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesCopied(*properties);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subsetIndex);
}

namespace TreeRendering
{
// Shared by both mesh renderer kinds. With no mesh nothing is added to the queue and kNoRenderNode
// is returned, so the result must be compared with that before it is used as an index.
uint32_t AddTreeMeshRenderNode(BaseRenderer& renderer, Mesh* mesh, RenderNodeQueue& queue,
                               const RenderNodeFlattenArgs& args)
{
    if (mesh == nullptr)
        return kNoRenderNode;
    mesh->CreateMeshIfNeeded();
    const uint32_t index = BaseRenderer::FlattenToRenderQueue(queue, renderer, args);
    queue.GetNode(index).rendererType = kRendererMesh;
    queue.GetNode(index).meshID = int32_t(mesh->GetInternalMeshID());
    // Placement new builds the data in memory that belongs to the queue, so nobody may delete it.
    // The node gets a cleanup callback below for its teardown.
    MeshRenderNodeData* data = new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
    data->Init(*mesh, nullptr, mesh->GetInstanceID(), nullptr);
    // Fetched again by index after AddCustomData, so that no node reference is held across a call
    // that works on the queue's storage.
    RenderNode& node = queue.GetNode(index);
    node.drawCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
    node.drawMultipleCallback = &RenderNodesBatched;
    node.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return index;
}
} // namespace TreeRendering

uint32_t TreeIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    return AddTreeMeshRenderNode(*this, m_Mesh, queue, args);
}

void TreeIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMeshesBatched(data, channels, false);
}

// Materials, mesh, probe settings and shadow settings are read from the prototype's renderer once,
// here. The matrix already combines the tree's placement with that renderer's local transform. A
// lodDataIndex of -1 means that the tree has no wind asset.
LODTreeIntermediateRenderer::LODTreeIntermediateRenderer(TreeRenderer& owner, int instance, MeshRenderer& source,
                                                         const Matrix4x4f& matrix, int lodDataIndex)
    : TreeRendererBase(kLODMeshRendererKind, owner, instance), m_Materials(kMemTerrain), m_LODDataIndex(lodDataIndex)
{
    for (int i = 0; i < source.GetMaterialCount(); ++i)
        m_Materials.push_back(source.GetMaterial(i));
    SetLightProbeUsageValue(source.GetLightProbeUsage());
    SetReflectionProbeUsage(source.GetReflectionProbeUsage());
    m_Mesh = source.GetSharedMesh().Get();
    // A renderer without a mesh is never drawn; it keeps an empty box.
    const AABB local = m_Mesh != nullptr ? m_Mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Initialize(matrix, local, PPtr<Quelt::Material>(), 0, source.GetShadowCastingMode(), source.GetReceiveShadows());
    // The first material decides for the whole renderer, whatever the other subsets use. The
    // answer is kept, whereas the billboard renderer works it out anew on each update because its
    // asset can be swapped.
    m_NoWind = m_Materials.empty() || MaterialHasNoWind(m_Materials[0].Get());
}

PPtr<Quelt::Material> LODTreeIntermediateRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : PPtr<Quelt::Material>();
}

void LODTreeIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    // For a tree with wind this is the sheet held by its TreeLODData, shared by the tree's mesh
    // renderers and set in UpdateWindProperties. Without wind the pointer is null and nothing is
    // bound.
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesShared(*properties);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subsetIndex);
}

uint32_t LODTreeIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    return AddTreeMeshRenderNode(*this, m_Mesh, queue, args);
}

void LODTreeIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMeshesBatched(data, channels, true);
}

// Called for visible nodes from OnTreeNodesVisible. Passing -1 makes GetWindProperties return a
// null sheet, and storing that null also takes away a sheet set on an earlier frame.
void LODTreeIntermediateRenderer::UpdateWindProperties()
{
    ShaderPropertySheet* sheet = nullptr;
    bool hasWind = false;
    int windIndex = 0;
    m_Owner.GetWindProperties(m_NoWind ? -1 : m_LODDataIndex, false, sheet, hasWind, windIndex);
    SetCustomPropertiesPointer(sheet);
    m_HasWind = hasWind;
}

// The owner must have a database and the instance a valid prototype index; CreateRenderers and
// InjectTree check both before a renderer is made. The object is not ready after construction: the
// caller still has to call Initialize and SetBillboardAsset.
LODTreeBillboardIntermediateRenderer::LODTreeBillboardIntermediateRenderer(TreeRenderer& owner, int instance,
                                                                           int lodDataIndex, bool lightProbes)
    : TreeRendererBase(kLODBillboardRendererKind, owner, instance), m_LODDataIndex(lodDataIndex)
{
    SetLightProbeUsageValue(lightProbes ? 1 : 0);
    const TreeDatabase& database = *owner.GetDatabase();
    const TreeInstance& tree = database.GetInstances()[size_t(instance)];
    const TreePrototypeData& p = database.GetPrototypeData()[size_t(tree.index)];
    // Final size is prototype scale times instance scale, so scale 2 with a width scale of 1.5
    // gives 3. It is kept here because the renderer's matrix holds a translation and no scale.
    m_Width = p.scale.x * tree.widthScale;
    m_Height = p.scale.y * tree.heightScale;
    m_Rotation = tree.rotation;
}

void LODTreeBillboardIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesShared(*properties);
    // Written as !(x > 0) rather than x <= 0 so that NaN is turned away along with zero and
    // negative sizes.
    if (m_Asset == nullptr || m_Asset->GetDataRecord() == nullptr || !(m_Width > 0) || !(m_Height > 0))
        return;
    GetBillboardBatchManager().DrawSingle(channels, *m_Asset->GetDataRecord(), m_Width, m_Height, m_Rotation,
                                          float(m_WindIndex));
}

// The first entry's properties and this renderer's asset serve the whole batch, so entries may be
// grouped only if they share both. Position, size, rotation and wind index are still taken from
// each entry.
void LODTreeBillboardIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data,
                                                          const ChannelAssigns& channels)
{
    if (data.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (const ShaderPropertySheet* properties = data.entries[0].renderer->GetCustomProperties())
        device.SetShaderPropertiesShared(*properties);
    BillboardBatchManager& manager = GetBillboardBatchManager();
    if (data.allowDynamicBatching)
    {
        // data.count is an upper limit here, since entries without a positive size are skipped in
        // the loop.
        manager.BeginBatch(data.count);
        for (size_t i = 0; i < data.count; ++i)
        {
            const auto& r = *static_cast<const LODTreeBillboardIntermediateRenderer*>(data.entries[i].renderer);
            if (m_Asset != nullptr && m_Asset->GetDataRecord() != nullptr && r.m_Width > 0 && r.m_Height > 0)
                manager.AddInstance(*m_Asset->GetDataRecord(), data.entries[i].worldMatrix.GetPosition(), r.m_Width,
                                    r.m_Height, r.m_Rotation, float(r.m_WindIndex));
        }
        manager.EndBatch(channels);
        return;
    }
    for (size_t i = 0; i < data.count; ++i)
    {
        // Render passes no position to DrawSingle, so the device must hold the entry's matrix
        // before each call.
        device.SetWorldMatrixAndType(data.entries[i].worldMatrix, data.entries[i].transformType);
        data.entries[i].renderer->Render(0, channels);
    }
}

void LODTreeBillboardIntermediateRenderer::UpdateWindProperties()
{
    // Worked out on each update because RefreshBillboardAssets may have put in another asset, or
    // none, since the last one.
    m_NoWind = m_Asset == nullptr || MaterialHasNoWind(m_Asset->GetMaterial().Get());
    ShaderPropertySheet* sheet = nullptr;
    bool hasWind = false;
    int windIndex = 0;
    m_Owner.GetWindProperties(m_NoWind ? -1 : m_LODDataIndex, true, sheet, hasWind, windIndex);
    SetCustomPropertiesPointer(sheet);
    m_WindIndex = windIndex;
}

// Lays out just those sheets that are still empty. A sheet with properties is left alone, so
// calling this again for the same tree does no harm, and a tree without a mesh or billboard sheet
// is passed over.
void ClearTreeLODWindSheets(TreeLODData& data)
{
    if (data.meshSheet != nullptr && data.meshSheet->GetPropertyCount() == 0)
        SetupWindPropertyLayout(*data.meshSheet, false);
    if (data.billboardSheet != nullptr && data.billboardSheet->GetPropertyCount() == 0)
        SetupWindPropertyLayout(*data.billboardSheet, true);
}

// Builds a pure rotation from two parts: a steady tilt away from the wind and a small noisy sway.
// The strength of both follows bend, so bend 0 gives the identity. The raw wind vector is returned
// as well, for the shader.
void GetTreeInstanceWindAndBend(const AABB& box, float bend, float time, Vector4f& wind, Matrix4x4f& bendMatrix)
{
    wind = GetWindManager().ComputeWindForce(box);
    // A horizontal axis at right angles to the wind. Wind (1, 0, 0) gives axis (0, 0, -1), and a
    // positive turn about it moves the tree's top towards +x, which is downwind.
    Vector3f axis(wind.z, 0, -wind.x);
    float len = Magnitude(axis);
    if (len > 0.00001f)
        axis = axis / len;
    else
    {
        // With almost no horizontal wind the division would blow up. Setting len to 0 makes the
        // angle and its sine 0, so the tilt becomes the identity and the axis chosen here has no
        // effect.
        axis = Vector3f(wind.z, 0, 1);
        len = 0;
    }
    const Vector3f c = box.GetCenter();
    // Offset and divisor map noise from -0.69 to 0.793 onto 0 to 1. The box centre feeds the
    // noise, so trees in different places sway out of step, while time moves each of them along
    // the noise.
    const float swayX = (PerlinNoise2D(c.x * 0.22f - time * 4.7f, c.x * 9.005f) + 0.69f) / 1.483f;
    const float swayZ = (PerlinNoise2D(c.z * 0.22f - time * 4.3f, c.z * 9.005f) + 0.69f) / 1.483f;
    const float r = bend * 0.017453292f * wind.w;
    const Quaternionf sway = EulerToQuaternion(Vector3f(swayX * 0.7f * r, 0, swayZ * 0.5f * r), math::RotationOrder(4));
    // The factor 0.017453292 is pi / 180, so the product before it is in degrees. With bend 1 and
    // len 1 the tree tilts by 7 degrees, and the quaternion below takes half of that angle.
    const float angle = bend * 7 * 0.017453292f * len;
    const float s = std::sin(angle * 0.5f);
    const Quaternionf tilt(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    bendMatrix.SetTRS(Vector3f(0, 0, 0), tilt * sway, Vector3f(1, 1, 1));
}

// Guarantees billboardStart <= meshEnd <= treeDistance for a fade that fits. With tree distance
// 200, billboard distance 50 and fade 20, meshes end at 70. With billboard distance 190 the fade
// is cut to 10 and meshes end at 200. A negative fade counts as 0.
TreeDistances CalculateTreeDistances(bool supported, float treeDistance, float billboardDistance, float crossFadeLength)
{
    TreeDistances d;
    float fade = crossFadeLength;
    if (!supported)
    {
        // Without billboards, drawing stops where they would have started. meshEnd then equals
        // treeDistance, so CullTreeNode finds no band between the two and collects no billboards.
        fade = 0;
        treeDistance = billboardDistance;
    }
    d.treeDistance = treeDistance;
    d.billboardStart = std::min(billboardDistance, treeDistance);
    d.fadeLength = fade < 0 ? 0 : std::min(fade, treeDistance - d.billboardStart);
    d.meshEnd = d.billboardStart + d.fadeLength;
    return d;
}

// --- TreeRenderer -------------------------------------------------------------

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
    : m_Source(database), m_PropertySheet(kMemTerrain), m_TerrainPosition(terrainPosition),
      m_FarBillboardMeshes(kMemTerrain), m_FullTrees(kMemTerrain), m_RenderedBatches(kMemTerrain),
      m_Billboards(kMemTerrain), m_ColorSpace(GetActiveColorSpace()), m_RendererPool(8192, kMemTerrain),
      m_InstanceRenderers(kMemTerrain), m_TreeNodes(kMemTerrain), m_TreeNodeBounds(kMemTerrain),
      m_TreeNodeDisabled(kMemTerrain), m_LODGroupManager(kMemTerrain), m_LODData(kMemTerrain),
      m_LODTreeNodes(kMemTerrain), m_LODTreeNodeBounds(kMemTerrain), m_LODTreeNodeDisabled(kMemTerrain)
{
    // If no prototype can be drawn, m_Database stays null. RenderFromView, CreateRenderers,
    // InjectTree and InvalidateTree take that as a sign to return at once.
    bool usable = false;
    for (const TreePrototypeData& p : database.GetPrototypeData())
        usable = usable || p.kind != TreePrototypeData::kInvalidTree;
    if (!usable)
        return;
    m_Database = &database;
    m_TerrainSize = database.GetHeightmapSize();
    m_Imposter = new TreeBillboardImposter(database);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.");
        // The error is reported and the plain shader is tried instead. If that is missing too, the
        // material stays null, and RenderFromView queues billboards with material id 0.
        shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    }
    if (shader != nullptr)
        m_BillboardMaterial = Quelt::Material::CreateMaterial(*shader, kHideAndDontSave);
    SetMainTexture();
    m_RootNode = TreeBinaryTree::Build(database, m_TerrainPosition, m_TerrainSize, kMaximumLeafCount);
    CreateRenderers();
}

// The order matters. Renderers live in the pool and must be destructed before it is released, and
// m_RenderedBatches points at leaves of m_RootNode, so the batch meshes have to go before the tree
// is deleted.
TreeRenderer::~TreeRenderer()
{
    CleanupRenderers();
    DestroyBillboardBatchMeshes();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    m_RendererPool.Release(false);
    delete m_Imposter;
    delete m_RootNode;
}

// Has to be called again whenever the imposter object is replaced or its texture may have changed.
// It does nothing if the material, the imposter or the texture property is missing.
void TreeRenderer::SetMainTexture()
{
    if (m_BillboardMaterial != nullptr && m_Imposter != nullptr &&
        m_BillboardMaterial->HasProperty(kBillboardMainTexture))
        m_BillboardMaterial->SetTexture(kBillboardMainTexture, m_Imposter->GetCurrentTexture());
}

Vector3f TreeRenderer::GetWorldPosition(const TreeInstance& instance) const
{
    return TreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
}

// The result is relative to the tree's position and ignores its rotation. The centre is scaled
// along with the extent because the box need not be centred on the tree's base: a centre at height
// 4 with height scale 2 moves to 8.
AABB TreeRenderer::GetScaledBounds(const TreeInstance& i, const TreePrototypeData& p) const
{
    const Vector3f c = p.bounds.GetCenter(), e = p.bounds.GetExtent();
    return AABB(Vector3f(c.x * i.widthScale, c.y * i.heightScale, c.z * i.widthScale),
                Vector3f(e.x * i.widthScale, e.y * i.heightScale, e.z * i.widthScale));
}

// An index out of range gives false, so this can be asked before the instance's index has been
// checked. CreateRenderers and InjectTree use the answer to choose between LOD nodes and a plain
// mesh node.
bool TreeRenderer::HasLODGroup(const TreeInstance& instance) const
{
    const std::vector<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    return instance.index >= 0 && size_t(instance.index) < prototypes.size() &&
           prototypes[size_t(instance.index)].lodGroup.Get() != nullptr;
}

// Takes view direction, position and clip matrix from the camera and passes them on. A camera
// without a transform is treated as looking along +z.
void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance,
                          float billboardDistance, float crossFadeLength, int, int layer)
{
    const Transform* transform = camera.GetGameObject().QueryComponentTransform();
    const Vector3f forward =
        transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
    RenderFromView(&camera, camera.GetPosition(), forward, camera.GetWorldToClipMatrix(), lights, treeDistance,
                   billboardDistance, crossFadeLength, layer);
}

// The camera may be null. Culling and the per-tree properties are then still done for the given
// view, but the imposters are not updated and no billboard meshes are queued, since both need a
// camera.
void TreeRenderer::RenderFromView(Camera* camera, const Vector3f& position, const Vector3f& forward,
                                  const Matrix4x4f& worldToClip, const std::vector<Light*>& lights, float treeDistance,
                                  float billboardDistance, float crossFadeLength, int layer)
{
    if (m_Database == nullptr)
        return;
    // A full rebuild reads all assets afresh. Otherwise the cached wind, billboard and mesh
    // pointers must be looked up again before anything below uses them, as an asset may have been
    // unloaded or reloaded since the last frame.
    if (m_NeedsRecreate)
    {
        CleanupRenderers();
        CreateRenderers();
        m_NeedsRecreate = false;
    }
    else
    {
        RefreshWindAssets();
        RefreshBillboardAssets();
        RefreshMeshes();
    }
    // Must run before m_Layer is changed, because it compares the two to see whether the nodes
    // need updating. LOD nodes just made by CreateRenderers still carry the old m_Layer and are
    // put right by this call.
    UpdateLayerAndLODSettings(layer);
    m_Layer = layer;
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    if (m_RootNode == nullptr)
    {
        // Without a spatial tree nothing refills this list, and AppendCullingNodes would go on
        // handing over the trees of an earlier frame.
        m_FullTrees.clear_dealloc();
        return;
    }
    // Whether trees can be rendered to a texture may change while running. The imposter is then
    // built anew, and its texture must be bound to the material again.
    if (GetGraphicsCaps().hasRenderToTexture != m_Imposter->IsSupported())
    {
        delete m_Imposter;
        m_Imposter = new TreeBillboardImposter(*m_Database);
        SetMainTexture();
    }
    const bool supported = m_Imposter->IsSupported();
    const TreeDistances distances = CalculateTreeDistances(supported, treeDistance, billboardDistance, crossFadeLength);
    const float meshEndSq = distances.meshEnd * distances.meshEnd;
    const float treeDistanceSq = distances.treeDistance * distances.treeDistance;
    // Vertex colours are converted for the colour space when a mesh is filled, so batches kept
    // from earlier frames hold values for the old one. Dropping them before the walk makes the
    // walk fill them again.
    if (GetActiveColorSpace() != m_ColorSpace)
    {
        m_ColorSpace = GetActiveColorSpace();
        DestroyBillboardBatchMeshes();
    }
    WalkSpatialTree(planes, position, meshEndSq, treeDistanceSq);
    std::vector<TreeInstance>& trees = m_Database->GetInstances();
    // Farthest first. The distances compared are those that CullTreeNode wrote during the walk
    // just above; instances that the walk skipped may hold old values, but they are not in this
    // list.
    std::stable_sort(m_Billboards.begin(), m_Billboards.end(),
                     [&trees](uint64_t a, uint64_t b)
                     { return trees[size_t(a)].sortDistance > trees[size_t(b)].sortDistance; });
    SetLights(lights);
    // The update comes before the camera properties are set, so that the factors and the matrix
    // read from the imposter there are those of this view.
    if (supported && camera != nullptr && m_Imposter->UpdateImposters(*camera))
        SetMainTexture();
    SetBillboardCameraProperties(camera, position, treeDistanceSq);
    const PPtr<Quelt::Material> material(m_BillboardMaterial != nullptr ? m_BillboardMaterial->GetInstanceID() : 0);
    IntermediateRenderers* list = camera != nullptr ? &camera->GetIntermediateRenderers() : nullptr;
    // Vertices already hold world positions, hence the identity matrix. The renderer copies
    // m_PropertySheet, so SetBillboardCameraProperties must have filled the sheet before the first
    // call.
    auto addMesh = [&](Mesh* mesh)
    {
        if (camera == nullptr)
            return;
        IntermediateRenderer* r =
            AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, material, layer, 1, true, 0, list);
        if (r != nullptr)
            r->CopyCustomPropertiesFrom(m_PropertySheet);
    };
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        for (Mesh* mesh : leaf->batchMeshes)
            addMesh(mesh);
    // The far meshes are refilled on each frame that has single billboards. With none, the meshes
    // from before stay allocated for reuse but are not queued.
    if (supported && !m_Billboards.empty())
    {
        FillBillboardMeshes(m_FarBillboardMeshes, m_Billboards.data(), m_Billboards.size(), true);
        for (Mesh* mesh : m_FarBillboardMeshes)
            addMesh(mesh);
    }
    SetTreeInstanceProperties(forward, distances, layer);
}

// Writes up to four lights to global shader properties; further ones are ignored. Directions are
// negated, so they point from the tree towards the light.
void TreeRenderer::SetLights(const std::vector<Light*>& lights)
{
    ShaderPropertySheet& globals =
        (g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext()).properties;
    const size_t n = std::min<size_t>(lights.size(), 4);
    for (size_t k = 0; k < n; ++k)
    {
        const Transform* t = lights[k]->GetGameObject().QueryComponentTransform();
        const Vector3f d = t != nullptr ? RotateVectorByQuat(t->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
        globals.SetVector(kLightDirections[k], Vector4f(-d.x, -d.y, -d.z, 0));
        const ColorRGBAf& c = lights[k]->GetLightData().m_FinalColor;
        globals.SetVector(kLightColors[k], Vector4f(c.r, c.g, c.b, c.a));
    }
    // Clears the colour of unused slots so that lights of an earlier view don't linger. With two
    // lights, slots 2 and 3 become black, while their directions are left as they were.
    for (size_t k = n; k < 4; ++k)
        globals.SetVector(kLightColors[k], Vector4f(0, 0, 0, 0));
}

void TreeRenderer::SetTreeInstanceProperties(const Vector3f& forward, const TreeDistances& distances, int layer)
{
    Object* timeManager = GetManagerFromContext(ManagerContext::kTimeManager);
    const float time =
        timeManager != nullptr ? float(static_cast<TimeManager*>(timeManager)->GetTimeSinceLevelLoad()) : 0.0f;
    float factor = 1;
    if (m_Imposter->IsSupported())
    {
        float first = 0;
        m_Imposter->GetBillboardFactors(first, factor);
    }
    const float meshEndSq = distances.meshEnd * distances.meshEnd;
    std::vector<TreeInstance>& trees = m_Database->GetInstances();
    size_t kept = 0;
    // Packs the list in place and keeps its order. Dropped are trees without a renderer and those
    // at or beyond meshEnd, which CullTreeNode lets into the list when their billboard is outside
    // the view.
    for (uint64_t index : m_FullTrees)
        if (m_InstanceRenderers[size_t(index)] != -1 && trees[size_t(index)].sortDistance < meshEndSq)
            m_FullTrees[kept++] = index;
    m_FullTrees.resize_uninitialized(kept);
    // A fade length of zero would be a divisor below. Without a fade band, each tree left in the
    // list is at full strength.
    const bool noFade = std::fabs(distances.fadeLength - 0) <= 0.000001f;
    for (uint64_t index : m_FullTrees)
    {
        const TreeInstance& i = trees[size_t(index)];
        const TreePrototypeData& p = m_Database->GetPrototypeData()[size_t(i.index)];
        // For a mesh tree the stored number is an index into m_TreeNodes, but for an LOD tree it
        // is one into m_LODTreeNodes. This lookup and the cast after it therefore need the spatial
        // tree to hold no LOD trees; InjectTree keeps to that by not inserting them.
        SceneNode& node = m_TreeNodes[size_t(m_InstanceRenderers[size_t(index)])];
        TreeIntermediateRenderer& renderer = *static_cast<TreeIntermediateRenderer*>(node.renderer);
        float fullness = 1;
        if (!noFade)
        {
            // Runs from 1 at the start of the fade to 0 at meshEnd and is then smoothed. With
            // meshEnd 70 and fade 20, a tree at distance 55 has t = 0.75 and fullness 0.84375.
            // sortDistance is squared, hence the root.
            float t = (distances.meshEnd - std::sqrt(i.sortDistance)) / distances.fadeLength;
            t = std::min(std::max(t, 0.0f), 1.0f);
            fullness = 3 * t * t - 2 * t * t * t;
        }
        const Vector3f e = p.bounds.GetExtent();
        const AABB box(GetWorldPosition(i), Vector3f(i.widthScale * e.x, i.heightScale * e.y, i.widthScale * e.z));
        Vector4f wind;
        Matrix4x4f bend;
        // Bending is scaled by fullness, so it has died away at meshEnd, where a billboard that
        // doesn't bend takes over.
        GetTreeInstanceWindAndBend(box, fullness * p.bendFactor, time, wind, bend);
        // Multiplies two bytes so that a light value of 255 changes nothing: 200 * 256 >> 8 is
        // 200, and with light 127 it is 200 * 128 >> 8 = 100. The result is then scaled to 0 to 1.
        const auto channel = [](uint8_t c, uint8_t l) { return float((int(c) * (int(l) + 1)) >> 8) / 255.0f; };
        const ColorRGBAf color(channel(i.color.r, i.lightmapColor.r), channel(i.color.g, i.lightmapColor.g),
                               channel(i.color.b, i.lightmapColor.b), channel(i.color.a, i.lightmapColor.a));
        ShaderPropertySheet& sheet = renderer.GetInstanceProperties();
        sheet.ReserveProperties(6);
        sheet.SetMatrix(kInstanceBendTree, bend);
        // As a colour: the sheet converts it in linear colour space.
        sheet.SetVector(kInstanceColor, Vector4f(color.r, color.g, color.b, color.a), true);
        sheet.SetVector(kInstanceScale,
                        Vector4f(i.widthScale * p.scale.x, i.heightScale * p.scale.y, i.widthScale * p.scale.z, 1));
        // The plane faces along the view direction. Its fourth component is half the scaled tree
        // width times the imposter's factor, which stays 1 when billboards are not supported.
        sheet.SetVector(kSquashPlaneNormal,
                        Vector4f(forward.x, forward.y, forward.z, i.widthScale * p.treeWidth * 0.5f * factor));
        // Goes from 1 for a full tree down to 0.04 at meshEnd, so the mesh is pressed almost flat
        // before the billboard replaces it. A fullness of 0.5 gives 0.52.
        sheet.SetFloat(kSquashAmount, (1 - fullness) * 0.04f + fullness);
        sheet.SetVector(kInstanceWind, wind);
        // Has to come after the last write to the sheet, or the hash would not match its contents.
        sheet.ComputeHash();
        SetTreeRendererShadows(renderer, fullness >= 1);
        node.layer = uint32_t(layer);
    }
}

// Keeps the leaf batches of the last walk that are still in use and destroys the rest. In
// batchState, 0 means no meshes, 1 means used by the latest walk, and -1 means used by the one
// before and not yet met again. At the end, meshes remain just for leaves in m_RenderedBatches.
void TreeRenderer::WalkSpatialTree(const Plane* planes, const Vector3f& camera, float meshEndSq, float treeDistanceSq)
{
    if (m_RootNode == nullptr)
        return;
    dynamic_array<TreeBinaryTree*> previous(kMemTempAlloc);
    previous.assign(m_RenderedBatches.begin(), m_RenderedBatches.end());
    m_RenderedBatches.resize_uninitialized(0);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == 1)
            leaf->batchState = -1;
    m_FullTrees.resize_uninitialized(0);
    m_Billboards.resize_uninitialized(0);
    CullTreeNode(*m_RootNode, planes, m_Billboards, camera, meshEndSq, treeDistanceSq);
    // AddBillboardBatch sets a leaf it meets back to 1, so those still at -1 were out of view, too
    // far away or near enough for single trees.
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == -1)
        {
            leaf->DestroyBatchMeshes();
            leaf->batchState = 0;
        }
}

// Sorts instances into lists by squared distance. For single trees this is measured in x and z
// alone, so the height of the camera has no influence on it. Instances in skipped nodes and
// batched leaves keep their old sortDistance.
void TreeRenderer::CullTreeNode(TreeBinaryTree& node, const Plane* planes, dynamic_array<uint64_t>& billboards,
                                const Vector3f& c, float meshEndSq, float treeDistanceSq)
{
    const float g = HorizontalDistanceSquared(node.bounds, c);
    if (treeDistanceSq < g)
        return;
    if (!node.IsLeaf())
    {
        // The side of the split plane on which the camera lies decides which child is visited
        // first. That order carries over to m_RenderedBatches and so to the order in which batches
        // are queued.
        if (Dot(c, node.splitNormal) + node.splitDistance > 0)
        {
            CullTreeNode(*node.right, planes, billboards, c, meshEndSq, treeDistanceSq);
            CullTreeNode(*node.left, planes, billboards, c, meshEndSq, treeDistanceSq);
        }
        else
        {
            CullTreeNode(*node.left, planes, billboards, c, meshEndSq, treeDistanceSq);
            CullTreeNode(*node.right, planes, billboards, c, meshEndSq, treeDistanceSq);
        }
        return;
    }
    // Here even the leaf's box lies beyond the mesh range, so all its trees are billboards and can
    // share prebuilt meshes. No tree is tested by itself; the squared tree distance goes to the
    // shader instead.
    if (meshEndSq < g)
    {
        if (IntersectAABBFrustum(AABB(node.bounds.GetCenter(), node.bounds.GetExtent()), planes))
        {
            node.sector = GetViewSector(node.bounds, c);
            AddBillboardBatch(node);
            // The order is redone just when the camera enters another sector. AddBillboardBatch
            // must come first: after filling new meshes it sets lastSector to -1, which forces
            // this sort, and the sort is what gives those meshes their indices.
            if (node.sector != node.lastSector)
            {
                node.lastSector = node.sector;
                SortBillboardBatchQuads(node, node.sector);
            }
        }
        return;
    }
    std::vector<TreeInstance>& trees = m_Database->GetInstances();
    const std::vector<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    for (uint64_t index : node.instances)
    {
        TreeInstance& i = trees[size_t(index)];
        const Vector3f world = GetWorldPosition(i);
        const float d = (world.x - c.x) * (world.x - c.x) + (world.z - c.z) * (world.z - c.z);
        i.sortDistance = d;
        if (treeDistanceSq <= d)
            continue;
        // In the band from meshEnd to the tree distance a tree is a billboard if its box is in
        // view. If it isn't, control falls through to the full list, from which
        // SetTreeInstanceProperties removes it by distance.
        if (meshEndSq <= d)
        {
            const TreePrototypeData& p = prototypes[size_t(i.index)];
            const Vector3f pc = p.bounds.GetCenter(), pe = p.bounds.GetExtent();
            const AABB box(
                Vector3f(world.x + pc.x * i.widthScale, world.y + pc.y * i.heightScale, world.z + pc.z * i.widthScale),
                Vector3f(pe.x * i.widthScale, pe.y * i.heightScale, pe.z * i.widthScale));
            if (IntersectAABBFrustum(box, planes))
            {
                billboards.push_back(index);
                continue;
            }
        }
        // Trees within mesh range are listed without a frustum test. That is left to the culling
        // that receives them through AppendCullingNodes.
        m_FullTrees.push_back(index);
    }
}

// --- Billboards -----------------------------------------------------------------

void TreeRenderer::FillBillboardMeshes(dynamic_array<Mesh*>& meshes, const uint64_t* list, size_t n, bool withIndices)
{
    // Rounds up, so with a limit of 100 a list of 250 trees needs 3 meshes. An empty list needs
    // none, and the loop below then destroys whatever meshes are left. Meshes within the count are
    // reused and overwritten.
    const size_t chunks = (n + kMaximumQuadsPerMesh - 1) / kMaximumQuadsPerMesh;
    while (meshes.size() > chunks)
    {
        DestroySingleObject(meshes.back());
        meshes.pop_back();
    }
    while (meshes.size() < chunks)
        meshes.push_back(NewTreeMesh(withIndices ? "tree billboards" : "tree billboard", withIndices));
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    const std::vector<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    const dynamic_array<Vector4f>* atlas = m_Imposter != nullptr ? &m_Imposter->GetAtlasLayout() : nullptr;
    const bool linear = GetActiveColorSpace() == 1;
    for (size_t chunk = 0; chunk < chunks; ++chunk)
    {
        Mesh& mesh = *meshes[chunk];
        const size_t first = chunk * kMaximumQuadsPerMesh;
        const size_t count = std::min(kMaximumQuadsPerMesh, n - first);
        mesh.ResizeVertices(uint32_t(4 * count), kBillboardChannels);
        // Every colour is written below: the mesh takes the device's byte
        // order without converting what it holds.
        mesh.SwizzleVertexColorsIfNeeded(false);
        StrideIterator<Vector3f> position = mesh.GetVertexBegin();
        StrideIterator<ColorRGBA32> color = mesh.GetColorBegin();
        StrideIterator<Vector2f> uv0 = mesh.GetUvBegin(0);
        StrideIterator<Vector2f> uv1 = mesh.GetUvBegin(1);
        const bool swizzled = mesh.GetVertexColorsSwizzled();
        MinMaxAABB bounds;
        for (size_t k = 0; k < count; ++k)
        {
            const TreeInstance& i = trees[size_t(list[first + k])];
            const TreePrototypeData& p = prototypes[size_t(i.index)];
            const float sx = p.scale.x * i.widthScale, sy = p.scale.y * i.heightScale;
            const float W = p.treeWidth, H = p.treeHeight, V = p.treeVisibleHeight;
            // The quad's height comes from the larger of width and height, with pad sharing the
            // excess between top and bottom. For W = 10, H = 6 and V = 5, M is 10 and pad is 2, so
            // at scale 1 the quad reaches from -3 to 7.
            const float M = std::max(W, H), pad = (M - H) * 0.5f;
            const float halfWidth = W * sx * 0.5f, halfSize = M * sx * 0.5f, halfHeight = H * sy * 0.5f;
            const float bottom = -((H - V + pad) * sy), top = (V + pad) * sy;
            // Until an atlas entry is found the rectangle covers the whole texture, which also
            // serves a prototype index beyond the end of the layout.
            Vector4f rect(0, 0, 1, 1);
            if (atlas != nullptr && size_t(i.index) < atlas->size())
                rect = (*atlas)[size_t(i.index)];
            const float left = rect.x, right = rect.x + rect.z;
            ColorRGBAf c(float(i.color.r) / 255 * (float(i.lightmapColor.r) / 255),
                         float(i.color.g) / 255 * (float(i.lightmapColor.g) / 255),
                         float(i.color.b) / 255 * (float(i.lightmapColor.b) / 255),
                         float(i.color.a) / 255 * (float(i.lightmapColor.a) / 255));
            // The colour product is formed in gamma space and then converted. Alpha is coverage
            // rather than colour, so it is saved and put back unconverted.
            if (linear)
            {
                const float a = c.a;
                c = GammaToLinearColor(c);
                c.a = a;
            }
            ColorRGBA32 packed;
            packed.SetFromColorRGBAf(c);
            // The colours go straight into the vertex stream, past any conversion by the mesh, so
            // the device's byte order has to be met by hand.
            if (swizzled)
                std::swap(packed.r, packed.b);
            const Vector3f world = GetWorldPosition(i);
            // The first component is the horizontal atlas coordinate. The second is no texture
            // coordinate but half the quad's size, with its sign telling bottom from top.
            const Vector2f u0[4] = {Vector2f(left, -halfSize), Vector2f(right, -halfSize), Vector2f(left, halfSize),
                                    Vector2f(right, halfSize)};
            const Vector2f u1[4] = {Vector2f(-halfWidth, bottom), Vector2f(halfWidth, bottom),
                                    Vector2f(-halfWidth, top), Vector2f(halfWidth, top)};
            // All four corners get the same position, the tree's base, and differ in their uv
            // values. The corner offsets in uv1 are left to the shader, which gets the camera's
            // axes from m_PropertySheet, so the vertices needn't change when the camera turns.
            for (int v = 0; v < 4; ++v)
            {
                *position = world;
                *color = packed;
                *uv0 = u0[v];
                *uv1 = u1[v];
                ++position;
                ++color;
                ++uv0;
                ++uv1;
            }
            // The box spans V - H to V above the base: with H = 10, V = 9 and scale 1 its centre
            // is at 4 and it reaches from -1 to 9. Half the width is used in both x and z because
            // the quad may face any way round.
            const Vector3f centre(world.x, world.y + (V - H * 0.5f) * sy, world.z);
            const Vector3f extent(halfWidth, halfHeight, halfWidth);
            // The first quad sets the box instead of growing it, so a default box can't leak into
            // the result. Each chunk holds at least one quad, so the box is always set.
            if (k == 0)
                bounds = MinMaxAABB(centre - extent, centre + extent);
            else
            {
                bounds.Encapsulate(centre - extent);
                bounds.Encapsulate(centre + extent);
            }
        }
        // Bounds are set by hand because the vertex positions are bare base points and would give
        // a box without the trees' size.
        mesh.SetBounds(AABB(bounds.GetCenter(), bounds.GetExtent()));
        mesh.SetChannelsDirty(mesh.GetAvailableChannels(), false);
        // Far billboards arrive already sorted, so list order is right for them. Leaf batches pass
        // false and get their indices from SetQuadOrder once the view sector is known.
        if (withIndices)
        {
            dynamic_array<uint16_t> indices(kMemTempAlloc);
            indices.resize_uninitialized(count * 6);
            for (size_t k = 0; k < count; ++k)
                QuadIndices(&indices[k * 6], uint32_t(k));
            mesh.SetIndicesComplex(indices.data(), indices.size(), 0, kPrimitiveTriangles, kBillboardIndexOptions);
        }
    }
}

void TreeRenderer::AddBillboardBatch(TreeBinaryTree& leaf)
{
    // States 1 and -1 both mean that the meshes from an earlier walk are still there and can be
    // used as they are. Only state 0 pays for filling them.
    if (leaf.batchState == 0)
    {
        leaf.DestroyBatchMeshes();
        FillBillboardMeshes(leaf.batchMeshes, leaf.instances.data(), leaf.instances.size(), false);
        leaf.lastSector = -1;
    }
    leaf.batchState = 1;
    m_RenderedBatches.push_back(&leaf);
}

// Looking at m_RenderedBatches is enough, because WalkSpatialTree has already destroyed the meshes
// of leaves outside it. State 0 makes AddBillboardBatch fill a leaf anew when it is next met. Call
// this while the leaves still exist.
void TreeRenderer::DestroyBillboardBatchMeshes()
{
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        if (leaf->batchState != 0)
        {
            leaf->DestroyBatchMeshes();
            leaf->batchState = 0;
        }
    m_RenderedBatches.clear_dealloc();
    for (Mesh* mesh : m_FarBillboardMeshes)
        DestroySingleObject(mesh);
    m_FarBillboardMeshes.clear_dealloc();
}

// Refills m_PropertySheet for one view. Without imposter support it is left untouched, which is
// harmless because no billboards are collected then.
void TreeRenderer::SetBillboardCameraProperties(const Camera*, const Vector3f& position, float treeDistanceSq)
{
    if (m_Imposter == nullptr || !m_Imposter->IsSupported())
        return;
    float f1 = 0, f2 = 0;
    m_Imposter->GetBillboardFactors(f1, f2);
    const Matrix4x4f& m = m_Imposter->GetCameraToWorldMatrix();
    m_PropertySheet.Clear(true);
    m_PropertySheet.ReserveProperties(5);
    // Columns 0, 1 and 2 of a camera-to-world matrix are the camera's axes in world space. The two
    // imposter factors travel in the otherwise unused fourth components of the up vector and the
    // position.
    m_PropertySheet.SetVector(kBillboardCameraRight, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0));
    m_PropertySheet.SetVector(kBillboardCameraUp, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), f2));
    m_PropertySheet.SetVector(kBillboardCameraFront, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0));
    m_PropertySheet.SetVector(kBillboardCameraPos, Vector4f(position.x, position.y, position.z, f1));
    m_PropertySheet.SetVector(kBillboardDistances, Vector4f(treeDistanceSq, 0, 0, 0));
    m_PropertySheet.ComputeHash();
}

// --- Culling hand-over ----------------------------------------------------------

void TreeRenderer::UpdateLayerAndLODSettings(int layer)
{
    LODGroupManager& global = GetGlobalLODGroupManager();
    m_LODGroupManager.SetLODBias(global.GetLODBias());
    m_LODGroupManager.SetMaximumLODLevel(global.GetMaximumLODLevel());
    m_LODGroupManager.SetCrossFadeAnimationDuration(global.GetCrossFadeAnimationDuration());
    if (layer != m_Layer)
        for (SceneNode& node : m_LODTreeNodes)
            node.layer = uint32_t(layer);
}

void TreeRenderer::SetLightProbeRange(int first, int count)
{
    if (first == m_LightProbeFirst && count == m_LightProbeCount)
        return;
    m_LightProbeFirst = first;
    m_LightProbeCount = count;
    for (dynamic_array<SceneNode>* nodes : {&m_TreeNodes, &m_LODTreeNodes})
        for (SceneNode& node : *nodes)
        {
            TreeRendererBase& r = RendererOf(node);
            // A renderer created with probes off stays off, whatever range is given.
            if (r.GetLightProbeUsage() == 0)
                continue;
            // Instance j uses probe first + j, so with first = 100 instance 3 reads probe 103. A
            // negative first, or an instance at or past count, goes back to mode 1 and a probe
            // index of -1.
            if (first >= 0 && r.GetInstanceIndex() < count)
            {
                r.SetLightProbeUsage(2);
                r.SetSpecifiedLightProbeIndex(first + r.GetInstanceIndex());
            }
            else
            {
                r.SetLightProbeUsage(1);
                r.SetSpecifiedLightProbeIndex(-1);
            }
        }
}

// Has to follow RenderFromView, which filters m_FullTrees and writes each node's layer. Node and
// box are appended in pairs so that the two outputs stay parallel. The nodes are copies, but their
// renderer pointers still lead into the pool.
void TreeRenderer::AppendCullingNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    for (uint64_t index : m_FullTrees)
    {
        const int r = m_InstanceRenderers[size_t(index)];
        if (r < 0 || m_TreeNodeDisabled[size_t(r)])
            continue;
        nodes.push_back(m_TreeNodes[size_t(r)]);
        bounds.push_back(m_TreeNodeBounds[size_t(r)]);
    }
    // LOD trees are handed over whatever their distance, since the level is chosen through their
    // LOD group. Just those with a disabled flag are left out.
    for (size_t i = 0; i < m_LODTreeNodes.size(); ++i)
    {
        if (m_LODTreeNodeDisabled[i])
            continue;
        nodes.push_back(m_LODTreeNodes[i]);
        bounds.push_back(m_LODTreeNodeBounds[i]);
    }
    // Clearing the flags makes the wind of each tree due again, so GetWindProperties evaluates it
    // at most once between two hand-overs.
    for (TreeLODData& data : m_LODData)
        data.flags = 0;
}

// May be called for several visibility lists over the same nodes. marks needs count entries and
// remembers finished nodes, so a node seen in two lists is updated once. Plain mesh trees are
// marked without work, as their wind is already in their own sheet.
void TreeRenderer::OnTreeNodesVisible(const IndexList& visible, const SceneNode* nodes, uint8_t* marks, size_t count)
{
    for (int32_t v = 0; v < visible.size; ++v)
    {
        const int32_t index = visible.indices[v];
        if (index < 0 || size_t(index) >= count || marks[index] != 0)
            continue;
        if (nodes[index].renderer != nullptr)
        {
            TreeRendererBase& r = RendererOf(nodes[index]);
            if (r.GetKind() == kLODMeshRendererKind)
                static_cast<LODTreeIntermediateRenderer&>(r).UpdateWindProperties();
            else if (r.GetKind() == kLODBillboardRendererKind)
                static_cast<LODTreeBillboardIntermediateRenderer&>(r).UpdateWindProperties();
        }
        marks[index] = 1;
    }
}

// --- LOD trees ------------------------------------------------------------------

namespace TreeRendering
{
// Searches the levels from LOD 0 for a renderer whose object has a Tree component, and returns the
// first nonzero wind asset id. A Tree without an asset ends the search of that level, and the next
// level is tried. The result 0 means none.
int FindTreeWindAsset(const TreePrototypeData& p)
{
    const LODGroup* group = p.lodGroup.Get();
    if (group == nullptr)
        return 0;
    for (int l = 0; l < group->GetLODCount(); ++l)
        for (const LODRenderer& entry : group->GetLOD(l).renderers)
        {
            Renderer* renderer = entry.renderer.Get();
            Quelt::GameObject* go = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            Tree* tree = go != nullptr ? go->QueryComponentExactType<Tree>() : nullptr;
            if (tree == nullptr)
                continue;
            const int asset = tree->GetSpeedTreeWindAsset().GetInstanceID();
            if (asset != 0)
                return asset;
            break;
        }
    return 0;
}

// Looks an object up by id and returns null if the id is 0, the object is gone or it has another
// type. Keeping ids beside the pointers lets the refresh methods notice an unloaded asset without
// touching its old pointer.
template <class T> T* Resolve(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}
} // namespace TreeRendering

void TreeRenderer::RefreshPrototypeRenderData()
{
    const std::vector<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    m_PrototypeRenderData.clear();
    m_PrototypeRenderData.resize(prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const TreePrototypeData& p = prototypes[i];
        TreePrototypeRenderData& d = m_PrototypeRenderData[i];
        if (const LODGroup* group = p.lodGroup.Get())
        {
            for (int k = 0; k < group->GetLODCount(); ++k)
                for (const LODRenderer& entry : group->GetLOD(k).renderers)
                {
                    Renderer* r = entry.renderer.Get();
                    if (r == nullptr || !r->IsDerivedFrom(ClassID(MeshRenderer)))
                        continue;
                    // A renderer used in several levels gets one entry with several bits, so use
                    // in LOD 0 and LOD 2 gives mask 5. Separate entries would create two renderers
                    // for the same mesh in each tree. The entry order matters too, as
                    // InvalidateTree walks this list in step with the nodes.
                    auto found =
                        std::find_if(d.lodRenderers.begin(), d.lodRenderers.end(),
                                     [r](const TreeLODRendererInfo& e) { return e.renderer == r->GetInstanceID(); });
                    if (found != d.lodRenderers.end())
                    {
                        found->lodMask |= 1u << k;
                        continue;
                    }
                    TreeLODRendererInfo info;
                    info.renderer = r->GetInstanceID();
                    if (const Transform* t = r->GetGameObject().QueryComponentTransform())
                        info.matrix.SetTRS(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale());
                    info.lodMask = 1u << k;
                    d.lodRenderers.push_back(info);
                }
            d.windAssetID = FindTreeWindAsset(p);
            d.windAsset = TreeRendering::Resolve<SpeedTreeWindAsset>(d.windAssetID);
            const BillboardRenderer* billboard = p.billboardRenderer.Get();
            d.billboardAssetID = billboard != nullptr ? billboard->GetBillboard().GetInstanceID() : 0;
            d.billboardAsset = TreeRendering::Resolve<BillboardAsset>(d.billboardAssetID);
        }
        else
            d.mesh = p.kind == TreePrototypeData::kMeshTree ? p.mesh.Get() : nullptr;
    }
}

// Each TreeLODData holds its own copy of the asset pointer, so a change has to be passed on to all
// of them. A pointer that has become null makes GetWindProperties return no sheet.
void TreeRenderer::RefreshWindAssets()
{
    bool changed = false;
    for (TreePrototypeRenderData& d : m_PrototypeRenderData)
    {
        SpeedTreeWindAsset* asset = TreeRendering::Resolve<SpeedTreeWindAsset>(d.windAssetID);
        changed = changed || asset != d.windAsset;
        d.windAsset = asset;
    }
    if (changed)
        for (TreeLODData& data : m_LODData)
            data.windAsset = m_PrototypeRenderData[size_t(data.prototype)].windAsset;
}

// Ids are resolved on each call, but the walk over all LOD nodes is made only if some prototype's
// asset has changed. The renderers may be given null, which their drawing code allows for.
void TreeRenderer::RefreshBillboardAssets()
{
    bool changed = false;
    for (TreePrototypeRenderData& d : m_PrototypeRenderData)
    {
        BillboardAsset* asset = TreeRendering::Resolve<BillboardAsset>(d.billboardAssetID);
        changed = changed || asset != d.billboardAsset;
        d.billboardAsset = asset;
    }
    if (!changed)
        return;
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    for (SceneNode& node : m_LODTreeNodes)
    {
        TreeRendererBase& r = RendererOf(node);
        if (r.GetKind() == kLODBillboardRendererKind)
            static_cast<LODTreeBillboardIntermediateRenderer&>(r).SetBillboardAsset(
                m_PrototypeRenderData[size_t(trees[size_t(r.GetInstanceIndex())].index)].billboardAsset);
    }
}

// Swaps mesh pointers in existing renderers, so no node is rebuilt. Where the mesh has gone, the
// renderer gets null and adds no render node. The loop stops at the shorter list, as the database
// may hold another number of prototypes than when the cache was made.
void TreeRenderer::RefreshMeshes()
{
    const std::vector<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    bool changed = false;
    for (size_t i = 0; i < m_PrototypeRenderData.size() && i < prototypes.size(); ++i)
    {
        Mesh* mesh = prototypes[i].kind == TreePrototypeData::kMeshTree ? prototypes[i].mesh.Get() : nullptr;
        changed = changed || mesh != m_PrototypeRenderData[i].mesh;
        m_PrototypeRenderData[i].mesh = mesh;
    }
    if (!changed)
        return;
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    for (SceneNode& node : m_TreeNodes)
    {
        auto& r = *static_cast<TreeIntermediateRenderer*>(node.renderer);
        r.SetMesh(m_PrototypeRenderData[size_t(trees[size_t(r.GetInstanceIndex())].index)].mesh);
    }
}

// Evaluates a tree's wind when its first visible renderer asks and serves the others from the
// result. In flags, bit 1 means evaluated and bit 2 means wind was found. A bad index or a missing
// asset leaves the outputs at null, false and 0.
void TreeRenderer::GetWindProperties(int index, bool billboard, ShaderPropertySheet*& sheet, bool& hasWind,
                                     int& windIndex)
{
    sheet = nullptr;
    hasWind = false;
    windIndex = 0;
    if (index < 0 || size_t(index) >= m_LODData.size())
        return;
    TreeLODData& d = m_LODData[size_t(index)];
    if (d.windAsset == nullptr)
        return;
    if ((d.flags & 1) == 0)
    {
        ++m_WindEvaluations;
        SpeedTreeWind* w = nullptr;
        if (SpeedTreeLocalWindManager* manager = FindSpeedTreeLocalWindManager())
            w = manager->GetWindForRenderer(d.phases, d.windHandle, d.bounds, d.windAsset);
        if (w != nullptr)
            d.flags |= 2;
        d.flags |= 1;
        // Both sheets are filled at once, since the next caller may want the other one and will
        // find the wind marked as evaluated. This also happens when no wind was found and w is
        // null.
        if (d.meshSheet != nullptr)
            ApplyWindProperties(*d.meshSheet, false, w, d.phases);
        if (d.billboardSheet != nullptr)
            ApplyWindProperties(*d.billboardSheet, true, w, d.phases);
    }
    sheet = billboard ? d.billboardSheet : d.meshSheet;
    hasWind = (d.flags & 2) != 0;
    float first = d.phases.values[1];
    // Copies the bits instead of converting the number: a float whose bits are those of integer 3
    // gives index 3, though its value is almost 0. Using memcpy avoids reading a float through an
    // int pointer.
    std::memcpy(&windIndex, &first, sizeof windIndex);
}

void TreeRenderer::CreateLODTreeRenderers(int j)
{
    const TreeInstance& i = m_Database->GetInstances()[size_t(j)];
    const TreePrototypeData& p = m_Database->GetPrototypeData()[size_t(i.index)];
    TreePrototypeRenderData& d = m_PrototypeRenderData[size_t(i.index)];
    LODGroup* group = p.lodGroup.Get();
    // Index of the tree's first node. Its other nodes must follow without a gap, because
    // InvalidateTree walks on from here until the instance index changes.
    m_InstanceRenderers[size_t(j)] = int(m_LODTreeNodes.size());
    const Vector3f world = GetWorldPosition(i);
    AABB scaled = GetScaledBounds(i, p);
    const bool zero = IsZeroScale(i);
    BillboardRenderer* b = p.billboardRenderer.Get();
    const bool drawBillboard = b != nullptr && d.billboardAsset != nullptr;
    int lodData = -1;
    if (d.windAssetID != 0)
    {
        lodData = int(m_LODData.size());
        TreeLODData data;
        data.prototype = int16_t(i.index);
        data.bounds = AABB(scaled.GetCenter() + world, scaled.GetExtent());
        data.windAsset = d.windAsset;
        // A mesh sheet is made only if a level remains besides the billboard's. With four levels
        // and a billboard three remain; with a single level that is the billboard none does.
        if (group->GetLODCount() - (b != nullptr ? 1 : 0) > 0)
            data.meshSheet = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemTerrain);
        if (drawBillboard)
            data.billboardSheet = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemTerrain);
        m_LODData.push_back(data);
    }
    const int groupIndex =
        m_LODGroupManager.AddLODGroup(*group, world, group->GetSize() * GetTreeInstanceLODSize(p.scale, i));
    const Matrix4x4f m = p.GetInstanceMatrix(i, world);
    SceneNode node;
    // All nodes of the tree share one group, so a single choice of level switches them together.
    // The lodMask set on each node tells in which levels it shows.
    node.lodDataSet = uint16_t(m_LODGroupManager.GetManagerIndex());
    node.lodGroupIndex = uint16_t(groupIndex);
    for (const TreeLODRendererInfo& e : d.lodRenderers)
    {
        MeshRenderer* r = TreeRendering::Resolve<MeshRenderer>(e.renderer);
        if (r == nullptr)
            continue;
        void* memory =
            m_RendererPool.Allocate(sizeof(LODTreeIntermediateRenderer), alignof(LODTreeIntermediateRenderer));
        // The renderer's own local transform applies first and the tree's placement second. The
        // object sits in pool memory, so it must never be deleted; CleanupRenderers calls its
        // destructor.
        auto* renderer = new (memory) LODTreeIntermediateRenderer(*this, j, *r, m * e.matrix, lodData);
        node.renderer = renderer;
        node.layer = uint32_t(renderer->GetLayer());
        node.lodMask = e.lodMask;
        m_LODTreeNodes.push_back(node);
        m_LODTreeNodeBounds.push_back(renderer->GetWorldAABB());
        m_LODTreeNodeDisabled.push_back(zero ? 1 : 0);
    }
    if (drawBillboard)
    {
        void* memory = m_RendererPool.Allocate(sizeof(LODTreeBillboardIntermediateRenderer),
                                               alignof(LODTreeBillboardIntermediateRenderer));
        auto* renderer =
            new (memory) LODTreeBillboardIntermediateRenderer(*this, j, lodData, b->GetLightProbeUsage() == 1);
        // The matrix carries the position alone. Size and rotation were taken by the constructor,
        // and the box passed below is already scaled.
        Matrix4x4f t;
        t.SetTranslate(world);
        renderer->Initialize(t, scaled, d.billboardAsset->GetMaterial(), 0, b->GetShadowCastingMode(),
                             b->GetReceiveShadows());
        renderer->SetBillboardAsset(d.billboardAsset);
        node.renderer = renderer;
        node.layer = uint32_t(renderer->GetLayer());
        // The billboard belongs to the last level: with four levels it gets bit 3, which is mask
        // 8.
        node.lodMask = 1u << (group->GetLODCount() - 1);
        m_LODTreeNodes.push_back(node);
        m_LODTreeNodeBounds.push_back(renderer->GetWorldAABB());
        m_LODTreeNodeDisabled.push_back(zero ? 1 : 0);
    }
}

// --- Set maintenance ------------------------------------------------------------

void TreeRenderer::CreateRenderers()
{
    if (m_Database == nullptr)
        return;
    // Must come first, since the loops below read the cached renderers, meshes and assets. The
    // node arrays are expected to be empty here, because the Create methods append to them.
    RefreshPrototypeRenderData();
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    m_LODGroupManager.Reserve(trees.size() + 1);
    // -1 stands for an instance without a renderer and remains where the prototype index is
    // invalid or the prototype has neither an LOD group nor a mesh.
    m_InstanceRenderers.resize_initialized(trees.size(), -1);
    for (size_t j = 0; j < trees.size(); ++j)
    {
        const int p = trees[j].index;
        if (p < 0 || size_t(p) >= m_PrototypeRenderData.size())
            continue;
        if (HasLODGroup(trees[j]))
            CreateLODTreeRenderers(int(j));
        else if (m_PrototypeRenderData[size_t(p)].mesh != nullptr)
            CreateMeshTreeRenderer(int(j));
    }
    for (TreeLODData& data : m_LODData)
        ClearTreeLODWindSheets(data);
}

// The matrix is a bare translation. Scale reaches the shader through the tree's property sheet,
// but the bounds must include it already, since culling sees nothing else.
void TreeRenderer::CreateMeshTreeRenderer(int j)
{
    const TreeInstance& i = m_Database->GetInstances()[size_t(j)];
    const TreePrototypeData& p = m_Database->GetPrototypeData()[size_t(i.index)];
    m_InstanceRenderers[size_t(j)] = int(m_TreeNodes.size());
    Matrix4x4f m;
    m.SetTranslate(GetWorldPosition(i));
    void* memory = m_RendererPool.Allocate(sizeof(TreeIntermediateRenderer), alignof(TreeIntermediateRenderer));
    auto* renderer = new (memory) TreeIntermediateRenderer(*this, j, m_PrototypeRenderData[size_t(i.index)].mesh,
                                                           p.materials, m, GetScaledBounds(i, p));
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    m_TreeNodes.push_back(node);
    m_TreeNodeBounds.push_back(renderer->GetWorldAABB());
    m_TreeNodeDisabled.push_back(IsZeroScale(i) ? 1 : 0);
}

// Empties the whole set so that CreateRenderers can start afresh. Destructors are called by hand
// because the renderers live in pool memory. They run before the sheets are released, to which LOD
// renderers hold plain pointers, and the pool is released last.
void TreeRenderer::CleanupRenderers()
{
    m_InstanceRenderers.clear_dealloc();
    for (SceneNode& node : m_TreeNodes)
        node.renderer->~BaseRenderer();
    m_TreeNodes.clear_dealloc();
    m_TreeNodeBounds.clear_dealloc();
    m_TreeNodeDisabled.clear_dealloc();
    m_LODGroupManager.Clear();
    for (SceneNode& node : m_LODTreeNodes)
        node.renderer->~BaseRenderer();
    m_LODTreeNodes.clear_dealloc();
    m_LODTreeNodeBounds.clear_dealloc();
    m_LODTreeNodeDisabled.clear_dealloc();
    SpeedTreeLocalWindManager* manager = FindSpeedTreeLocalWindManager();
    for (TreeLODData& data : m_LODData)
    {
        if (manager != nullptr)
            manager->ReleaseLocalWind(data.windHandle);
        if (data.meshSheet != nullptr)
            data.meshSheet->Release();
        if (data.billboardSheet != nullptr)
            data.billboardSheet->Release();
    }
    m_LODData.clear_dealloc();
    m_PrototypeRenderData.clear();
    m_RendererPool.Release(true);
}

// Expects the tree to be the last entry of the database already. Its renderers are appended, so
// indices given out earlier stay valid.
void TreeRenderer::InjectTree(const TreeInstance& instance)
{
    if (m_Database == nullptr || m_Database->GetInstances().empty())
        return;
    const int last = int(m_Database->GetInstances().size() - 1);
    // A set already waiting for its rebuild, or one that missed other
    // changes, is rebuilt whole at the next frame rather than patched.
    if (m_NeedsRecreate || m_InstanceRenderers.size() != size_t(last))
    {
        m_NeedsRecreate = true;
        return;
    }
    // The slot is added before any check, so the array stays as long as the instance list even if
    // the tree gets no renderer.
    m_InstanceRenderers.push_back(-1);
    const int p = instance.index;
    if (p < 0 || size_t(p) >= m_PrototypeRenderData.size())
        return;
    if (HasLODGroup(instance))
    {
        CreateLODTreeRenderers(last);
        // With a nonzero wind asset id CreateLODTreeRenderers has just appended one TreeLODData,
        // so the last one belongs to this tree.
        if (m_PrototypeRenderData[size_t(p)].windAssetID != 0 && !m_LODData.empty())
            ClearTreeLODWindSheets(m_LODData.back());
        return;
    }
    if (m_PrototypeRenderData[size_t(p)].mesh == nullptr)
        return;
    if (m_RootNode == nullptr ||
        !TreeBinaryTree::Insert(*m_RootNode, m_TerrainPosition, m_TerrainSize, kMaximumLeafCount))
    {
        // m_RenderedBatches points at leaves of the old tree, so it has to be emptied before that
        // tree is deleted.
        DestroyBillboardBatchMeshes();
        delete m_RootNode;
        m_RootNode = TreeBinaryTree::Build(*m_Database, m_TerrainPosition, m_TerrainSize, kMaximumLeafCount);
    }
    CreateMeshTreeRenderer(last);
}

// Patches the nodes of one instance in place and neither frees nor moves any, so stored indices
// stay valid. The instance must still have the prototype for which its renderers were made.
void TreeRenderer::InvalidateTree(int j)
{
    // Until the rebuild the set's indices may name other (or no) instances.
    if (m_Database == nullptr || m_NeedsRecreate || j < 0 || size_t(j) >= m_InstanceRenderers.size() ||
        size_t(j) >= m_Database->GetInstances().size())
        return;
    const int r = m_InstanceRenderers[size_t(j)];
    if (r == -1)
        return;
    const TreeInstance& i = m_Database->GetInstances()[size_t(j)];
    if (i.index < 0 || size_t(i.index) >= m_Database->GetPrototypeData().size())
        return;
    const TreePrototypeData& p = m_Database->GetPrototypeData()[size_t(i.index)];
    const bool zero = IsZeroScale(i);
    const Vector3f world = GetWorldPosition(i);
    const AABB scaled = GetScaledBounds(i, p);
    if (LODGroup* group = p.lodGroup.Get())
    {
        // A tree for which no renderer was made stored the index of the next tree's first node, or
        // one past the end. Comparing the instance index keeps that other tree from being changed.
        if (size_t(r) >= m_LODTreeNodes.size() || RendererOf(m_LODTreeNodes[size_t(r)]).GetInstanceIndex() != j)
            return;
        const SceneNode& first = m_LODTreeNodes[size_t(r)];
        const TreeRendererBase& head = RendererOf(first);
        // All LOD nodes of a tree share one data index, so reading it from the first is enough.
        // The cast must follow the kind, as the two classes are unrelated apart from their base.
        const int lodData = head.GetKind() == kLODMeshRendererKind
                                ? static_cast<const LODTreeIntermediateRenderer&>(head).GetLODDataIndex()
                                : static_cast<const LODTreeBillboardIntermediateRenderer&>(head).GetLODDataIndex();
        if (lodData >= 0 && size_t(lodData) < m_LODData.size())
            m_LODData[size_t(lodData)].bounds = AABB(scaled.GetCenter() + world, scaled.GetExtent());
        // The group is changed under its existing index, so the lodGroupIndex held by the nodes
        // remains correct.
        m_LODGroupManager.UpdateLODGroupParameters(first.lodGroupIndex, *group, world,
                                                   group->GetSize() * GetTreeInstanceLODSize(p.scale, i));
        const Matrix4x4f m = p.GetInstanceMatrix(i, world);
        const TreePrototypeRenderData& d = m_PrototypeRenderData[size_t(i.index)];
        size_t entry = 0;
        for (size_t n = size_t(r); n < m_LODTreeNodes.size(); ++n)
        {
            TreeRendererBase& renderer = RendererOf(m_LODTreeNodes[n]);
            if (renderer.GetInstanceIndex() != j)
                break;
            m_LODTreeNodeDisabled[n] = zero ? 1 : 0;
            if (renderer.GetKind() == kLODMeshRendererKind)
            {
                // The renderers were made in the order of the prototype's
                // renderer list, skipping those that did not resolve.
                while (entry < d.lodRenderers.size() &&
                       TreeRendering::Resolve<MeshRenderer>(d.lodRenderers[entry].renderer) == nullptr)
                    ++entry;
                const Matrix4x4f local =
                    entry < d.lodRenderers.size() ? d.lodRenderers[entry].matrix : Matrix4x4f::identity;
                // Moves past the entry just used, so the next mesh node of this tree takes its
                // matrix from the one after. Billboard nodes have no entry in the list and leave
                // the counter alone.
                ++entry;
                m_LODTreeNodeBounds[n] = renderer.SetMatrixAndBounds(m * local, renderer.GetLocalAABB());
            }
            else
            {
                auto& billboard = static_cast<LODTreeBillboardIntermediateRenderer&>(renderer);
                // A billboard without an asset or material has nothing to draw, so it is disabled
                // even when its scale is not zero.
                if (billboard.GetBillboardAsset() == nullptr ||
                    billboard.GetBillboardAsset()->GetMaterial().Get() == nullptr)
                    m_LODTreeNodeDisabled[n] = 1;
                m_LODTreeNodeBounds[n] = renderer.SetMatrixAndBounds(renderer.GetWorldMatrix(), scaled);
            }
        }
        return;
    }
    if (size_t(r) >= m_TreeNodes.size())
        return;
    m_TreeNodeDisabled[size_t(r)] = zero ? 1 : 0;
    TreeRendererBase& renderer = RendererOf(m_TreeNodes[size_t(r)]);
    m_TreeNodeBounds[size_t(r)] = renderer.SetMatrixAndBounds(renderer.GetWorldMatrix(), scaled);
}

void TreeRenderer::ReloadAllTrees()
{
    RebuildSpatialTree(kMaximumLeafCount);
}

// Replaces the spatial tree at once but leaves the renderers to the next RenderFromView, through
// m_NeedsRecreate. Until then InvalidateTree ignores calls and InjectTree leaves the new tree to
// that rebuild.
void TreeRenderer::RebuildSpatialTree(size_t maximumLeafCount)
{
    if (m_Database != nullptr)
    {
        // The leaves go with the old tree: forget them before it is deleted.
        m_RenderedBatches.clear_dealloc();
        delete m_RootNode;
        m_RootNode = TreeBinaryTree::Build(*m_Database, m_TerrainPosition, m_TerrainSize, maximumLeafCount);
    }
    // The list holds instance indices, which may no longer fit the database. Emptying it keeps
    // AppendCullingNodes from using them before the next walk.
    m_FullTrees.clear_dealloc();
    m_NeedsRecreate = true;
}
