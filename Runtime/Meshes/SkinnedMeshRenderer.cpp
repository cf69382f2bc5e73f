/*
 * Deforms meshes by bones and blend shapes, keeps their bounds and draws the result.
 * PrepareSkinCommon gathers one record per renderer on the main thread; SkinMesh then passes it to
 * the GPU or to a geometry job, while cloth is skinned into a CPU copy that goes to physics.
 * Render and AddAsRenderNode skin on demand and draw with the skinned buffer as stream 0.
 * m_SkinMatricesFence guards the bone index table that matrix jobs read, and m_GeometryJobFence
 * guards the vertex buffer; each has to be completed before what it guards is changed, freed or
 * drawn.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>

// SkinMesh passes a SkinMeshInfo pointer as a GeometryJobData pointer. If one of these fields
// moved, the mapped pointers and sizes would be read from the wrong place, without a compile error
// at the cast.
static_assert(offsetof(SkinMeshInfo, mappedVertices) == offsetof(GeometryJobData, vertices) &&
                  offsetof(SkinMeshInfo, mappedIndices) == offsetof(GeometryJobData, indices) &&
                  offsetof(SkinMeshInfo, mappedVertexBytes) == offsetof(GeometryJobData, vertexSize) &&
                  offsetof(SkinMeshInfo, mappedIndexBytes) == offsetof(GeometryJobData, indexSize),
              "a skin record starts with the geometry job header");

QUELT_REGISTER_CORE_CLASS(SkinnedMeshRenderer, &SkinnedMeshRenderer::InitializeClass, nullptr,
                          &SkinnedMeshRenderer::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

CalculateAnimatorSkinMatricesFunc gCalculateAnimatorSkinMatricesFunc = nullptr;
// May stay null; UploadCloths then still copies the vertices but leaves the bounds as they are.
ClothWorldBoundsFunc gClothWorldBoundsFunc = nullptr;

namespace
{
const int kAnimatorClassID = 95;
const int kBlendShapeBindingType = 20;
// The one event code that AnimatorModifiedCallback reacts to; others pass without effect.
const int kAnimatorEventDiscardBindings = 3;
const size_t kStackScratchBytes = 2000;
const char kBlendShapePrefix[] = "blendShape.";
const char kBlendShapePathPrefix[] = "m_BlendShapeWeights.Array.data[";

// Links renderers through their own m_VisibleQueueNode and does not own them, so a renderer has to
// unlink itself before it goes away. UpdateVisibleSkinnedMeshQueue decides who belongs.
SkinnedMeshRendererList gVisibleSkinnedMeshQueue;
// Either hook may be null: GetBonesPerVertexCount then falls back to 4, and
// DoesQualifyForGPUSkinning answers no.
SkinningSettingsHooks gSkinningSettings;

// Matrices on the stack below 2000 bytes (with alignment slack), else TempAlloc.
class MatrixScratch
{
public:
    explicit MatrixScratch(size_t count)
    {
        // With 64-byte matrices m_Local has 31 entries, 1984 bytes. A count of 30 needs 30 * 64 +
        // 15 = 1935 and stays on the stack; 31 needs 1999 and goes to the heap.
        if (count * sizeof(Matrix4x4f) + 15 <= sizeof(m_Local))
            m_Matrices = m_Local;
        else
            m_Matrices = m_Heap =
                static_cast<Matrix4x4f*>(QUELT_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(Matrix4x4f), 16));
    }
    ~MatrixScratch()
    {
        // Tests m_Heap rather than m_Matrices, since the latter may point at the array inside this
        // object.
        if (m_Heap != nullptr)
            QUELT_FREE(kMemTempAlloc, m_Heap);
    }
    // A copy would free the same heap block twice, or point into the other object's m_Local.
    MatrixScratch(const MatrixScratch&) = delete;
    MatrixScratch& operator=(const MatrixScratch&) = delete;
    Matrix4x4f* Get() { return m_Matrices; }

private:
    Matrix4x4f m_Local[kStackScratchBytes / sizeof(Matrix4x4f)];
    Matrix4x4f* m_Matrices = nullptr;
    Matrix4x4f* m_Heap = nullptr;
};

VersionedIndexAllocator& GeometryJobFences()
{
    // Built on first use, so it does not depend on the order in which global objects are
    // constructed. Its indices are what m_GeometryJobFence holds, where 0 means that no job is
    // pending.
    static VersionedIndexAllocator fences(kMemGfxDevice);
    return fences;
}

bool IsEmptyBox(const MinMaxAABB& box)
{
    // The inverted infinite box is what a union starts from before any point is added.
    // CalculateBoneBasedBounds skips such boxes, because transforming infinities would spoil the
    // result.
    return box.m_Min == Vector3f::infinity && box.m_Max == -Vector3f::infinity;
}

// Created in InitializeClass when there is an animation module and deleted in CleanupClass; null
// outside that span.
BlendShapeWeightBinding* gBlendShapeBinding = nullptr;
} // namespace

SkinnedMeshRendererList& GetVisibleSkinnedMeshQueue()
{
    return gVisibleSkinnedMeshQueue;
}

BlendShapeWeightBinding* GetBlendShapeWeightBinding()
{
    return gBlendShapeBinding;
}

float BlendShapeWeightBinding::GetFloatValue(const Bound& bound) const
{
    return bound.renderer->GetBlendShapeWeight(uint32_t(bound.channel));
}
void BlendShapeWeightBinding::SetFloatValue(const Bound& bound, float value) const
{
    bound.renderer->SetBlendShapeWeight(uint32_t(bound.channel), value);
}
// Weights are plain floats, and GenerateBinding refuses object reference curves, so the two object
// reference accessors have nothing to do.
void BlendShapeWeightBinding::SetPPtrValue(const Bound&, int) const {}
int BlendShapeWeightBinding::GetPPtrValue(const Bound&) const
{
    return 0;
}
// Turns a curve name into the hash that BindValue later looks up. The prefix is 11 characters
// without its terminator, so "blendShape.Smile" yields the hash of "Smile". Other names and object
// reference curves are refused, with outAttribute left untouched.
bool BlendShapeWeightBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, uint32_t& outAttribute) const
{
    const size_t prefix = sizeof(kBlendShapePrefix) - 1;
    if (isPPtrCurve || std::strncmp(attribute, kBlendShapePrefix, prefix) != 0)
        return false;
    outAttribute = ComputeStringCRC32(attribute + prefix);
    return true;
}
// Resolves the hash to a channel index of the mesh cached right now. The index means nothing for
// another mesh, so a binding has to be made again when the mesh changes. Returns -1, with out
// untouched, when there is no mesh or no channel of that name.
int BlendShapeWeightBinding::BindValue(SkinnedMeshRenderer& renderer, uint32_t attribute, Bound& out) const
{
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr)
        return -1;
    const int channel = GetBlendShapeChannelIndexByHash(mesh->GetBlendShapeData(), attribute);
    if (channel < 0)
        return -1;
    out = {&renderer, channel};
    return 100002;
}
// Maps a serialized array element to its curve name: "m_BlendShapeWeights.Array.data[12]" gives
// "blendShape." followed by the name of channel 12. The result is empty for another property,
// another class, no mesh, or an index the mesh does not have.
std::string BlendShapeWeightBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    const size_t prefix = sizeof(kBlendShapePathPrefix) - 1;
    if (std::strncmp(path, kBlendShapePathPrefix, prefix) != 0 || !target.IsDerivedFrom(ClassID(SkinnedMeshRenderer)))
        return std::string();
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetCachedMesh();
    const char* digits = path + prefix;
    if (mesh == nullptr || *digits < '0' || *digits > '9')
        return std::string();
    long index = 0;
    for (; *digits >= '0' && *digits <= '9' && index < 0x7fffffff; ++digits)
        index = index * 10 + (*digits - '0');
    // Checked before the name lookup, since the index comes straight from the path text.
    if (index >= long(mesh->GetBlendShapeChannelCount()))
        return std::string();
    return std::string(kBlendShapePrefix) + GetBlendShapeChannelName(mesh->GetBlendShapeData(), int(index));
}
// The reverse of the path parsing above: channel 12 becomes "m_BlendShapeWeights.Array.data[12]".
std::string BlendShapeWeightBinding::CurveAttributeToSerializedPath(const Bound& bound) const
{
    return std::string(kBlendShapePathPrefix) + std::to_string(bound.channel) + "]";
}

void SetSkinningSettingsHooks(const SkinningSettingsHooks& hooks)
{
    gSkinningSettings = hooks;
}

// Both list nodes carry this renderer as their data; that is how a walk over the visible queue
// gets from a node back to its renderer.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_Bones(kMemDynamicArray), m_OptBones(kMemDynamicArray),
      m_BlendShapeWeights(label), m_AABB(Vector3f::zero, Vector3f::zero), m_SkinnedVertices(kMemDynamicArray),
      m_MeshUserNode(this), m_VisibleQueueNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A matrix job may still be reading m_OptBones through a raw pointer, so it has to end before
    // the members are destroyed.
    WaitForJobGroupAndClear(m_SkinMatricesFence);
    m_MeshUserNode.RemoveFromList();
    m_VisibleQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        137, kBecameVisible,
        [](Object* r, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(r)->BecameVisible(); }, 0);
    Quelt::GameObject::RegisterMessageHandler(
        137, kBecameInvisible,
        [](Object* r, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(r)->BecameInvisible(); }, 0);
    Quelt::GameObject::RegisterMessageHandler(
        137, kDidDeleteMesh,
        [](Object* r, int, MessageData&)
        {
            // The raw mesh pointer would dangle once the mesh is gone. With the count at zero,
            // GetBlendShapeWeight returns 0 and SetBlendShapeWeight rejects each index until a
            // mesh is cached again.
            SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(r);
            renderer.m_CachedMesh = nullptr;
            renderer.m_CachedBlendShapeCount = 0;
        },
        43);
    Quelt::GameObject::RegisterMessageHandler(
        137, kDidModifyMesh, [](Object*, int, MessageData&) {}, 0);
    // Data that stores its mesh under m_LodMesh is read into m_Mesh.
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    // Without an animation module nothing is created, and GetBlendShapeWeightBinding returns null.
    if (IAnimation* animation = GetIAnimation())
    {
        gBlendShapeBinding = QUELT_NEW(BlendShapeWeightBinding, kMemAnimation)();
        animation->RegisterGenericBinding(137, kBlendShapeBindingType, gBlendShapeBinding);
    }
}

void SkinnedMeshRenderer::CleanupClass()
{
    QUELT_DELETE(gBlendShapeBinding, kMemAnimation);
    gBlendShapeBinding = nullptr;
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    // Zero is no bone count of its own: GetBonesPerVertexCount then asks the settings hook.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB(Vector3f::zero, Vector3f::zero);
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The builder and tools make renderers without a device.
    if (m_GpuSkinningInfo == nullptr && IsGfxDeviceCreated())
        m_GpuSkinningInfo = GetGfxDevice().CreateGpuSkinningInfo();
    Super::AwakeFromLoad(mode);
    // Loading may have changed m_Mesh, so the raw pointer, the blend shape count and the animator
    // binding are brought up to date before the renderer can enter the queue and be skinned.
    UpdateCachedMesh();
    UpdateVisibleSkinnedMeshQueue(IsActive());
    TransformChanged();
}

void SkinnedMeshRenderer::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_VisibleQueueNode.RemoveFromList();
    // The binding depends on which animator is found among the parents, and that may differ at the
    // next activation. GetAnimator and GetOptBones look it up again on demand.
    ClearCachedAnimatorBinding();
}

// Takes the renderer out of both lists first, so neither can lead to it any more. Dropping the
// binding waits for a running matrix job, and UnloadFromGfxDevice retires the geometry job before
// it deletes the buffer that job writes.
void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshUserNode.RemoveFromList();
    m_VisibleQueueNode.RemoveFromList();
    ClearCachedAnimatorBinding();
    UnloadFromGfxDevice();
    Super::MainThreadCleanup();
}

// ---- Mesh and bones ----

Mesh* SkinnedMeshRenderer::GetSharedMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // The mesh is stored by instance ID, 0 for none; UpdateCachedMesh resolves it to the raw
    // pointer that the skinning code uses.
    m_Mesh = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::Setup(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones)
{
    // The bones go in before the mesh: with cloth attached, SetMesh can skin at once through
    // UpdateClothData, and that reads m_Bones.
    m_Bones = bones;
    SetMesh(mesh);
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones = bones;
    // Explicit bones replace the animator's skeleton as the source of poses, so its index table is
    // dropped. An empty array leaves the binding alone, because the animator path still needs it.
    if (!bones.empty())
        ClearCachedAnimatorBinding();
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone;
}

void SkinnedMeshRenderer::SetRootBone(Transform* transform)
{
    m_RootBone = PPtr<Transform>(transform != nullptr ? transform->GetInstanceID() : 0);
}

Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    // The object table is read under the main thread's rules; jobs get the
    // root's matrix in their record instead of looking it up themselves.
    if (m_RootBone.GetInstanceID() != 0)
        if (Object* root = Object::IDToPointer(m_RootBone.GetInstanceID()))
            if (root->IsDerivedFrom(ClassID(Transform)))
                return static_cast<Transform*>(root);
    // Without a usable root bone the renderer's own transform is the root. Callers must still
    // expect null, when there is no game object or it has no Transform.
    return GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
}

// The renderer's own quality wins when it is not 0, then the settings hook, then 4. A quality of 2
// gives 2 whatever the hook says.
int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    if (m_Quality != 0)
        return m_Quality;
    return gSkinningSettings.bonesPerVertex != nullptr ? gSkinningSettings.bonesPerVertex() : 4;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateManagerState(IsActive());
    BoundsChanged();
}

uint32_t SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetBindposeCount() : 0;
}

// Optimized means that the mesh has bind poses but the renderer has no bone transforms. Poses then
// come from the animator's skeleton, addressed through m_OptBones.
bool SkinnedMeshRenderer::IsOptimized() const
{
    return m_Bones.empty() && GetBindposeCount() > 0;
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        SetTransformDirty(true);
        // A node sits in one list at a time, so it leaves the old mesh's users before it joins the
        // new one's.
        m_MeshUserNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
        if (m_Cloth != nullptr)
            UpdateClothData();
    }
    // Refreshed even when the mesh pointer is unchanged, because the same mesh may have gained or
    // lost channels.
    m_CachedBlendShapeCount = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
    // The index table was built from the mesh's bone path hashes and is useless for another set;
    // the next user rebuilds it.
    ClearCachedAnimatorBinding();
}

// ---- Visibility ----

void SkinnedMeshRenderer::BecameVisible()
{
    m_Visible = true;
    if (ShouldRecalculateBoundingVolumeEveryFrame())
        SetTransformDirty(true);
    UpdateVisibleSkinnedMeshQueue(IsActive());
    // The renderer may be drawn before the next pass over the queue reaches it. This flag makes
    // Render and AddAsRenderNode skin it on the spot; PrepareSkinCommon clears it.
    m_SkinPending = true;
}

void SkinnedMeshRenderer::BecameInvisible()
{
    m_Visible = false;
    UpdateVisibleSkinnedMeshQueue(IsActive());
}

void SkinnedMeshRenderer::SetCloth(Object* cloth)
{
    m_Cloth = cloth;
    // Cloth alone is enough to keep a renderer queued, so attaching or removing it can change
    // membership without any change of visibility.
    UpdateVisibleSkinnedMeshQueue(GetGameObjectPtr() != nullptr && IsActive());
}

void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    // Cloth is simulated from its skinned pose whether or not a camera sees
    // it (in batch mode none does), so such a renderer stays queued.
    const bool belongs = (m_Visible || m_Cloth != nullptr) && GetEnabled() && active;
    // Returning when membership is already right also keeps a linked node from being pushed a
    // second time.
    if (belongs == m_VisibleQueueNode.IsInList())
        return;
    if (belongs)
        gVisibleSkinnedMeshQueue.push_front(m_VisibleQueueNode);
    else
        m_VisibleQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const bool active = IsActive();
    if (GetEnabled() && active && ShouldRecalculateBoundingVolumeEveryFrame())
    {
        // Bones can move while the renderer's own transform stands still, so a box that has to
        // follow them is signalled as moved on each update.
        UpdateManagerState(true);
        TransformChanged();
    }
    UpdateVisibleSkinnedMeshQueue(active);
    Super::UpdateRenderer();
}

// ---- Blend shapes ----

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The stored weights and the mesh's channels can differ in number. With 3 weights stored and 5
    // channels, indices 3 and 4 read as 0; with 5 stored and 3 channels, the last two weights are
    // ignored.
    const size_t n = std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount);
    return index < n ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float value)
{
    if (index >= m_CachedBlendShapeCount)
    {
        ErrorStringObject(
            Format("Array index (%d) is out of bounds (size=%d)", int(index), int(m_CachedBlendShapeCount)).c_str(),
            GetInstanceID());
        return;
    }
    // The array grows once to the mesh's full channel count, with zeros for the weights nobody
    // set. Setting index 2 on an empty array for a mesh of 5 channels leaves {0, 0, value, 0, 0}.
    if (m_BlendShapeWeights.size() < size_t(index) + 1)
        m_BlendShapeWeights.resize_initialized(m_CachedBlendShapeCount, 0.0f);
    m_BlendShapeWeights[index] = value;
}

// One past the last weight above 0.0001, so that trailing zeros cost no work: {0, 50, 0, 0} gives
// 2. Zeros before that weight stay in the range, as channels are addressed by position.
int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const size_t n = std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount);
    for (size_t i = n; i > 0; --i)
        if (m_BlendShapeWeights[i - 1] > 0.0001f)
            return int(i);
    return 0;
}

// ---- Animator binding ----

Object* SkinnedMeshRenderer::GetAnimator()
{
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_CachedAnimator;
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetOptBones()
{
    // An empty table means that no binding has succeeded yet, so each call tries again, and the
    // result may still be empty.
    if (m_OptBones.empty())
        CreateCachedAnimatorBinding();
    return m_OptBones;
}

dynamic_array<uint16_t>& SkinnedMeshRenderer::GetOptBonesWritable()
{
    // A scheduled matrix job reads this array through a raw pointer; it has to finish before a
    // caller may write.
    WaitForJobGroupAndClear(m_SkinMatricesFence);
    return m_OptBones;
}

// Translates the mesh's bone path hashes into indices of the animator's skeleton. The table holds
// one index per bind pose followed by the root's index: 40 bones give 41 entries with the root at
// 40. Failures leave the table empty, and PrepareSkinCommon then does no bone skinning for an
// optimized renderer.
void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = m_CachedMesh->GetBonePathHashes();
    // Entry i of the table is used with bind pose i, so the two counts have to agree.
    if (m_CachedMesh->GetBindposeCount() != hashes.size())
    {
        ErrorStringObject("Bones do not match bindpose.", m_CachedMesh->GetInstanceID());
        return;
    }
    IAnimation* animation = GetIAnimation();
    if (GetGameObjectPtr() == nullptr || animation == nullptr)
        return;
    Quelt::Component* animator = Quelt::QueryComponentExactTypeInParents(GetGameObject(), kAnimatorClassID);
    if (animator == nullptr)
        return;
    m_CachedAnimator = animator;
    WaitForJobGroupAndClear(m_SkinMatricesFence);
    // Index 0 stands as the root when the animator sits on this very game object; otherwise the
    // root is looked up by hash.
    uint16_t rootIndex = 0;
    if (animator->GetGameObjectPtr() != GetGameObjectPtr())
    {
        uint32_t rootHash = m_CachedMesh->GetRootBonePathHash();
        // A mesh without a root hash of its own is placed by the path from the animator down to
        // this renderer, hashed in the same way as the bone paths.
        if (rootHash == 0)
        {
            Transform* from = animator->QueryComponent<Transform>();
            Transform* to = QueryComponent<Transform>();
            if (from != nullptr && to != nullptr)
                rootHash = ComputeStringCRC32(BuildTransformPath(*to, from).c_str());
        }
        if (rootHash == 0 || !animation->GetSkeletonBoneIndices(animator, &rootHash, 1, &rootIndex))
            return;
    }
    m_OptBones.resize_uninitialized(hashes.size() + 1);
    // The lookup fills the first hashes.size() entries and the last one is set here. On failure
    // the uninitialized array is released, so that nobody takes its contents for indices.
    if (!animation->GetSkeletonBoneIndices(animator, hashes.data(), int(hashes.size()), m_OptBones.data()))
        m_OptBones.clear_dealloc();
    else
        m_OptBones[hashes.size()] = rootIndex;
    // The animator can discard its bindings at any time; the callback then drops this table before
    // its indices go stale.
    animator->AddEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    // The table is filled only after m_CachedAnimator is set, so without an animator there is
    // nothing to drop.
    if (m_CachedAnimator == nullptr)
        return;
    m_CachedAnimator->RemoveEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
    // The wait comes before the table is released, because a matrix job may still be reading it.
    WaitForJobGroupAndClear(m_SkinMatricesFence);
    m_OptBones.clear_dealloc();
    m_CachedAnimator = nullptr;
}

void SkinnedMeshRenderer::AnimatorModifiedCallback(void* userData, Object*, int eventCode)
{
    // userData is the renderer that was handed to AddEvent, which is why RemoveEvent has to be
    // given the same pair.
    if (eventCode == kAnimatorEventDiscardBindings)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearCachedAnimatorBinding();
}

// ---- Device ----

bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning() const
{
    // Cloth is ruled out because physics needs the skinned vertices in CPU memory. Device object,
    // setting and hardware support must all be there as well.
    const bool setting = gSkinningSettings.gpuSkinning != nullptr && gSkinningSettings.gpuSkinning();
    return m_Cloth == nullptr && m_GpuSkinningInfo != nullptr && setting && GetGraphicsCaps().hasGPUSkinning;
}

void SkinnedMeshRenderer::ReloadToGfxDevice()
{
    if (m_GpuSkinningInfo == nullptr && IsGfxDeviceCreated())
        m_GpuSkinningInfo = GetGfxDevice().CreateGpuSkinningInfo();
}

void SkinnedMeshRenderer::CompletePendingGeometryJob()
{
    if (m_GeometryJobFence == 0)
        return;
    // The device gives up the fence before its index is freed; once freed, Allocate could hand the
    // same index to another renderer's job.
    if (IsGfxDeviceCreated())
        GetGfxDevice().PutGeometryJobFence(m_GeometryJobFence);
    if (GeometryJobFences().IsValid(m_GeometryJobFence))
        GeometryJobFences().Free(m_GeometryJobFence);
    m_GeometryJobFence = 0;
}

void SkinnedMeshRenderer::UnloadFromGfxDevice()
{
    // Comes first because a geometry job may still be writing into the vertex buffer deleted
    // below.
    CompletePendingGeometryJob();
    // Renderers made without a device hold neither object, and must not ask for a device here.
    if (m_SkinnedVertexBuffer == nullptr && m_GpuSkinningInfo == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_SkinnedVertexBuffer != nullptr)
        device.DeleteBuffer(m_SkinnedVertexBuffer);
    m_SkinnedVertexBuffer = nullptr;
    if (m_GpuSkinningInfo != nullptr)
        device.DeleteGpuSkinningInfo(m_GpuSkinningInfo);
    m_GpuSkinningInfo = nullptr;
}

void SkinnedMeshRenderer::EndCurrentSkinningInstance()
{
    CompletePendingGeometryJob();
}

// ---- Skin matrices ----

bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* matrices, uint32_t count)
{
    // Without bone transforms the animator's skeleton supplies the poses. The task asks for world
    // space without bind poses and is run directly on this thread, so the matrices are ready on
    // return.
    if (m_Bones.empty() && GetBindposeCount() > 0)
    {
        CalculateSkinMatricesTask* task = CreateSkinMatricesTask(matrices, count, false, true);
        if (task == nullptr)
            return false;
        gCalculateAnimatorSkinMatricesFunc(task);
        return true;
    }
    // Too few bones fail the call; extra ones are ignored.
    if (m_Bones.size() < count)
        return false;
    // A bone that cannot be resolved gets the identity, and the call succeeds if at least one was
    // found. With count 0 the answer is therefore false.
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[i].GetInstanceID() != 0 ? static_cast<Transform*>(m_Bones[i]) : nullptr;
        matrices[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        any |= bone != nullptr;
    }
    return any;
}

bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* matrices, uint32_t count)
{
    if (!CalculateAnimatedPoses(matrices, count))
        return false;
    // The root matrix goes on the left, so a pose is applied first and its world-space result is
    // then moved into the root's space.
    for (uint32_t i = 0; i < count; ++i)
        matrices[i] = root * matrices[i];
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* matrices, uint32_t count)
{
    if (m_CachedMesh == nullptr || m_CachedMesh->GetBindposeCount() < count || !CalculateAnimatedPoses(matrices, count))
        return false;
    const Matrix4x4f* bindPoses = m_CachedMesh->GetBindposes();
    // Read from right to left, a vertex goes from mesh space into the bone's space by the bind
    // pose, to the world by the bone's current matrix, and into the root's space by root.
    for (uint32_t i = 0; i < count; ++i)
        matrices[i] = root * matrices[i] * bindPoses[i];
    return true;
}

CalculateSkinMatricesTask* SkinnedMeshRenderer::CreateSkinMatricesTask(Matrix4x4f* matrices, uint32_t count,
                                                                       bool withBindPoses, bool worldSpace)
{
    if (m_OptBones.empty())
        CreateCachedAnimatorBinding();
    // The table needs count bone indices plus the root's at its end, so 40 matrices call for at
    // least 41 entries.
    if (m_OptBones.empty() || gCalculateAnimatorSkinMatricesFunc == nullptr || m_CachedMesh == nullptr ||
        m_OptBones.size() < size_t(count) + 1)
        return nullptr;
    void* block = QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask), 16);
    CalculateSkinMatricesTask* task = new (block) CalculateSkinMatricesTask();
    task->animator = GetAnimator();
    // Borrowed, not copied. This is why code that changes m_OptBones has to wait for
    // m_SkinMatricesFence first.
    task->skeletonIndices = m_OptBones.data();
    // Taken from the last entry and not from entry count, as the table may be longer than the
    // number of matrices asked for.
    task->rootIndex = m_OptBones[m_OptBones.size() - 1];
    task->boneCount = count;
    // Bind poses are read when the task runs, possibly later on another thread, so the task takes
    // its own hold on the mesh data. Tasks without bind poses do not need it.
    task->sharedMeshData = withBindPoses ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    task->worldSpace = worldSpace;
    task->outMatrices = matrices;
    return task;
}

// ---- Preparation ----

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(int flags, JobBatchDispatcher* dispatcher)
{
    // Cleared at the start: this call is the skinning that BecameVisible asked for.
    m_SkinPending = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || !mesh->HasVertexData())
        return nullptr;
    // The kernels read float positions at the start of each stream-0 vertex.
    const ChannelInfo& position = mesh->GetVertexData().GetChannel(kShaderChannelVertex);
    if (position.stream != 0 || position.offset != 0 || position.format != kChannelFormatFloat ||
        position.dimension < 3)
        return nullptr;
    int boneCount = int(mesh->GetBindposeCount());
    const int blendShapeCount = GetValidBlendShapeWeightCount();
    // The bone indices stored in the vertices pick entries of boneMatrices, so an index at or
    // beyond boneCount would read outside the record.
    if (boneCount > 0 && !mesh->VerifyBoneIndices(uint32_t(boneCount)))
    {
        ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
        return nullptr;
    }
    // Needs bind poses, vertex influences and, for an optimized renderer, a working animator
    // binding. A mesh that falls short goes on without bones and can still get its blend shapes.
    const bool boneSkinning = boneCount > 0 && !mesh->GetSkin().empty() && (!IsOptimized() || !GetOptBones().empty());
    if (!boneSkinning)
        boneCount = 0;
    // Blend shapes force the CPU path, even for a single active weight.
    const bool gpu =
        boneSkinning && blendShapeCount == 0 && (flags & kSkinPrepareAllowGpu) != 0 && DoesQualifyForGPUSkinning();
    m_SkinnedChannels = mesh->GetAvailableChannels();

    // The record's arrays are sized from these two counts, so both have to be final by now.
    SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, blendShapeCount);
    info->boneCount = boneCount;
    info->blendShapeCount = blendShapeCount;
    info->skinOnGPU = gpu;
    info->vertexCount = int(mesh->GetVertexCount());

    if (boneSkinning)
    {
        info->bonesPerVertex = GetBonesPerVertexCount();
        info->influences = mesh->GetSkinInfluence(info->bonesPerVertex);
        // Resolved here, on the main thread: the jobs only see the matrix.
        Transform* root = GetActualRootBone();
        // The root's scale is left out because UpdateTransformInfo gives skinned meshes a world
        // matrix of position and rotation alone. Scale therefore has to be contained in the
        // skinned vertices themselves.
        const Matrix4x4f rootMatrix = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        if (m_Bones.empty() && mesh->GetBindposeCount() > 0)
        {
            CalculateSkinMatricesTask* task =
                CreateSkinMatricesTask(info->boneMatrices, uint32_t(boneCount), true, false);
            IAnimation* animation = GetIAnimation();
            JobGroupID* poseFence = animation != nullptr ? animation->GetSkinningPoseData(m_CachedAnimator) : nullptr;
            if (task == nullptr)
            {
                FreeSkinMeshInfo(info);
                return nullptr;
            }
            // The matrix job reads the animator's pose, so it is made to depend on the job that
            // writes the pose, if there is one.
            JobGroupID after = poseFence != nullptr ? *poseFence : JobGroupID();
            // A job given to the dispatcher starts when the caller kicks the batch; the other two
            // ways start it at once or run it here.
            if (dispatcher != nullptr)
                dispatcher->AddJob(m_SkinMatricesFence, gCalculateAnimatorSkinMatricesFunc, task, after);
            else if (JobQueueExists())
                ScheduleJobDependsOn(m_SkinMatricesFence, gCalculateAnimatorSkinMatricesFunc, task, after);
            else
            {
                WaitForJobGroupAndClear(after);
                gCalculateAnimatorSkinMatricesFunc(task);
            }
            // From now on whoever waits for the pose also waits for this job, which keeps the pose
            // from being rewritten while it is read.
            if (poseFence != nullptr)
                *poseFence = m_SkinMatricesFence;
            // The record can be complete while its matrices are not: boneMatrices may be read only
            // after this fence.
            info->jobFence = m_SkinMatricesFence;
        }
        else if (!CalculateSkinningMatrices(rootMatrix, info->boneMatrices, uint32_t(boneCount)))
        {
            FreeSkinMeshInfo(info);
            return nullptr;
        }
    }
    else
    {
        if (m_Cloth != nullptr && info->boneMatrices != nullptr)
        {
            Transform* root = GetActualRootBone();
            Matrix3x3f scale;
            scale.SetIdentity();
            if (root != nullptr)
                scale = root->GetWorldScale();
            info->boneMatrices[0] = Matrix4x4f(scale);
        }
        else
            info->boneMatrices = nullptr;
        info->influences = nullptr;
    }
    if (blendShapeCount > 0 && (boneSkinning || mesh->GetBlendShapeChannelCount() > 0))
    {
        // The record gets its own copy of the weights, because SetBlendShapeWeight may change the
        // array while a job is still skinning.
        std::memcpy(info->blendShapeWeights, m_BlendShapeWeights.data(), size_t(blendShapeCount) * sizeof(float));
        info->blendShapes = &mesh->GetBlendShapeData();
    }
    const VertexData& vertexData = mesh->GetVertexData();
    const uint32_t stride = vertexData.GetStream(0).stride;
    // The output keeps the source's stride and layout, which is what lets the skinned buffer take
    // the place of stream 0 when drawing.
    info->inStride = info->outStride = int(stride);
    info->inVertices = vertexData.GetDataPtr() + vertexData.GetStream(0).offset;

    // Without a device (tools, physics alone) cloth still gets its CPU copy.
    if ((flags & kSkinPrepareNoBufferResize) == 0 && IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_SkinnedVertexBuffer == nullptr)
            m_SkinnedVertexBuffer = device.CreateVertexBuffer();
        const int usage = gpu ? 3 : device.GetRenderer() == kGfxRendererOpenGL ? 2 : 1;
        const size_t size = size_t(info->vertexCount) * stride;
        // The storage is set up again only if usage, size or a lost buffer demands it. With 1000
        // vertices of 40 bytes the size is 40000, and a mesh of the same size reuses the buffer.
        if (m_SkinnedVertexBuffer != nullptr &&
            (int(m_SkinnedVertexBuffer->GetUsageMode()) != usage || m_SkinnedVertexBuffer->GetBufferSize() != size ||
             m_SkinnedVertexBuffer->IsLost()))
            device.UpdateBuffer(m_SkinnedVertexBuffer, usage, 0, size, nullptr, 0);
    }
    // What follows describes the CPU output; skinning on the GPU works from the mesh's own buffers
    // instead.
    if (gpu)
        return info;
    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertexData.GetChannel(kShaderChannelTangent);
    // Only what stream 0 holds is deformed.
    info->skinNormals = normal.dimension != 0 && normal.stream == 0;
    info->normalOffset = normal.offset;
    info->skinTangents = tangent.dimension != 0 && tangent.stream == 0;
    info->tangentOffset = tangent.offset;
    if ((flags & kSkinPrepareIntoCpuCopy) != 0)
    {
        // The contents are undefined until the skinning has run. The record keeps a raw pointer
        // into this array, so it must not be resized before then.
        m_SkinnedVertices.resize_uninitialized(size_t(info->vertexCount) * stride);
        info->outVertices = m_SkinnedVertices.data();
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinGPU(int flags, JobBatchDispatcher* dispatcher)
{
    SkinMeshInfo* info = PrepareSkinCommon(flags, dispatcher);
    // The source buffer depends on the bones per vertex, and whether it is needed on the GPU
    // decision; both are known only after the preparation.
    if (info != nullptr && info->skinOnGPU)
        info->gpuSourceBuffer = m_CachedMesh->QueryGpuSkinSourceBuffer(info->bonesPerVertex);
    return info;
}

void SkinnedMeshRenderer::SkinMesh(SkinMeshInfo* info, bool lastGpuSkin, GfxDevice& device,
                                   GeometryJobInstruction* instructions, int& instructionCount)
{
    // The previous job may still be writing the same vertex buffer, and its fence would be
    // overwritten below.
    CompletePendingGeometryJob();
    if (info->skinOnGPU)
    {
        // The pose upload reads boneMatrices right here, so the matrix job has to be done.
        WaitForJobGroupAndClear(info->jobFence);
        device.UpdateSkinPoseBuffer(m_GpuSkinningInfo, info->boneMatrices, info->boneCount);
        MeshBuffers buffers;
        const uint32_t stream0 = m_CachedMesh->GetVertexData().GetStream(0).channelMask;
        if (m_CachedMesh->GetMeshBuffers(buffers, stream0) && buffers.vertexStreamCount > 0)
            device.SkinOnGPU(buffers.vertexStreams[0].buffer, int(buffers.vertexStreams[0].stride),
                             info->gpuSourceBuffer, m_GpuSkinningInfo, m_SkinnedVertexBuffer, info->vertexCount,
                             info->bonesPerVertex, int(stream0), lastGpuSkin);
        // The device calls above were the last use of the record. The CPU path below keeps it
        // alive instead, because the geometry job still has to read it.
        FreeSkinMeshInfo(info);
        return;
    }
    // The job reads the source vertices after this method has returned, so the record holds the
    // mesh data itself.
    info->sharedMeshData = m_CachedMesh->AcquireSharedMeshData();
    m_GeometryJobFence = GeometryJobFences().Allocate();
    // The count moves only for CPU records, which keeps the list dense: of three records with the
    // middle one on the GPU, two instructions come out, at 0 and 1.
    GeometryJobInstruction& instruction = instructions[instructionCount++];
    instruction = GeometryJobInstruction();
    instruction.fence = m_GeometryJobFence;
    // Valid because the record starts with the job header, as the assertion at the top of the file
    // checks.
    instruction.jobData = reinterpret_cast<GeometryJobData*>(info);
    instruction.vertexBuffer = m_SkinnedVertexBuffer;
    instruction.vertexOffset = 0;
    instruction.vertexSize = m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->GetBufferSize() : 0;
}

bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    // Without kSkinPrepareAllowGpu the record cannot be a GPU one, so this way leads to a geometry
    // job.
    SkinMeshInfo* info = PrepareSkinGPU(0, nullptr);
    if (info == nullptr)
        return false;
    // Nobody here waits for the job or sees the record again, so the job has to release it.
    info->deleteWhenDone = true;
    GfxDevice& device = GetGfxDevice();
    GeometryJobInstruction instruction;
    int count = 0;
    SkinMesh(info, true, device, &instruction, count);
    if (count != 0)
        device.ScheduleGeometryJobs(&SkinMeshJobFunc, &instruction, count);
    // True means scheduled, not finished; callers go through CompletePendingGeometryJob before
    // they draw.
    return true;
}

// Skins the queued renderers in two passes chosen by type: 1 takes those without cloth and writes
// to their vertex buffers, 0 takes those with cloth and writes to CPU memory for physics. Matrix
// jobs are collected and started together, then the skinning itself is scheduled. outList, if
// given, receives the renderers that were prepared, in queue order.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(int type, dynamic_array<SkinnedMeshRenderer*>* outList)
{
    const int flags = type == 0 ? kSkinPrepareIntoCpuCopy : kSkinPrepareAllowGpu;
    // The list is walked once just to count, so that the arrays below need no regrowth.
    size_t queued = 0;
    for (SkinnedMeshRendererNode& node : gVisibleSkinnedMeshQueue)
    {
        (void)node;
        ++queued;
    }
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> records(kMemTempAlloc);
    renderers.reserve(queued);
    records.reserve(queued);
    // Without a job system (tools, tests) everything runs on this thread.
    const bool jobs = JobQueueExists();
    std::optional<JobBatchDispatcher> dispatcher;
    if (jobs)
        dispatcher.emplace(0, JobBatchDispatcher::kBatchNever);
    // Remembers the last GPU record, because SkinOnGPU is told which dispatch ends the series.
    SkinMeshInfo* lastGpu = nullptr;
    for (SkinnedMeshRendererNode& node : gVisibleSkinnedMeshQueue)
    {
        SkinnedMeshRenderer& renderer = *node.GetData();
        if ((renderer.m_Cloth == nullptr) != (type == 1))
            continue;
        SkinMeshInfo* info = renderer.PrepareSkinCommon(flags, dispatcher ? &*dispatcher : nullptr);
        if (info == nullptr)
            continue;
        if (info->skinOnGPU)
        {
            info->gpuSourceBuffer = renderer.m_CachedMesh->QueryGpuSkinSourceBuffer(info->bonesPerVertex);
            lastGpu = info;
        }
        // A record without cloth is released by its job. Cloth records are read again after the
        // job, for the offsets physics needs, and are freed in the loop below.
        info->deleteWhenDone = renderer.m_Cloth == nullptr;
        // Both arrays grow together and failed preparations are skipped, so index i means the same
        // renderer in each.
        renderers.push_back(&renderer);
        records.push_back(info);
    }
    // The matrix jobs must be started before the code below waits for them, as SkinMesh does for
    // GPU records.
    if (dispatcher)
        dispatcher->KickJobs();
    if (!records.empty())
    {
        if (type == 1)
        {
            GfxDevice& device = GetGfxDevice();
            dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
            // Sized for the case that each record takes the CPU path; written says how many
            // entries were really filled.
            instructions.resize_initialized(records.size(), GeometryJobInstruction());
            int written = 0;
            for (size_t i = 0; i < records.size(); ++i)
                renderers[i]->SkinMesh(records[i], records[i] == lastGpu, device, instructions.data(), written);
            if (written != 0)
                device.ScheduleGeometryJobs(&SkinMeshJobFunc, instructions.data(), written);
        }
        else
        {
            dynamic_array<JobGroupID> fences(kMemTempAlloc);
            fences.resize_initialized(records.size(), JobGroupID());
            if (jobs)
            {
                // Each record has its own fence, so the loop below can hand over a finished cloth
                // while later ones are still being skinned.
                JobBatchDispatcher skins(0, JobBatchDispatcher::kBatchNever);
                for (size_t i = 0; i < records.size(); ++i)
                    skins.AddJob(fences[i], &SkinMeshJobFunc, records[i]);
                skins.KickJobs();
            }
            for (size_t i = 0; i < records.size(); ++i)
            {
                if (jobs)
                    WaitForJobGroupAndClear(fences[i]);
                else
                    SkinMeshJobFunc(records[i]);
                SkinMeshInfo& info = *records[i];
                uint8_t* out = static_cast<uint8_t*>(info.outVertices);
                IPhysics* physics = GetIPhysics();
                if (physics != nullptr && renderers[i]->m_Cloth != nullptr)
                    physics->SetClothSkinningData(
                        *renderers[i]->m_Cloth, out, info.skinNormals && out ? out + info.normalOffset : nullptr,
                        info.skinTangents && out ? out + info.tangentOffset : nullptr, info.outStride, false);
                FreeSkinMeshInfo(records[i]);
            }
        }
    }
    if (outList != nullptr)
    {
        outList->resize_uninitialized(renderers.size());
        std::copy(renderers.begin(), renderers.end(), outList->begin());
    }
}

void SkinnedMeshRenderer::UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& list)
{
    GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    for (SkinnedMeshRenderer* renderer : list)
    {
        // An empty CPU copy means that this renderer has had no cloth pass yet, so there is
        // nothing to upload.
        if (renderer == nullptr || renderer->m_SkinnedVertices.empty())
            continue;
        renderer->CompletePendingGeometryJob();
        GfxBuffer* buffer = renderer->m_SkinnedVertexBuffer;
        if (device != nullptr && buffer != nullptr)
        {
            // Never more than the buffer holds: a mesh that changed since the
            // buffer was sized is resized by its next preparation.
            const size_t bytes = std::min(renderer->m_SkinnedVertices.size(), buffer->GetBufferSize());
            // If the buffer cannot be mapped, the copy is skipped but the bounds below are still
            // brought up to date.
            if (void* mapped = device->BeginBufferWrite(buffer, 0, 0))
            {
                std::memcpy(mapped, renderer->m_SkinnedVertices.data(), bytes);
                device->EndBufferWrite(buffer, bytes);
            }
        }
        AABB world;
        if (renderer->m_Cloth == nullptr || gClothWorldBoundsFunc == nullptr ||
            !gClothWorldBoundsFunc(*renderer->m_Cloth, world))
            continue;
        // The cloth reports its box in world space, while m_AABB is kept in the root's space.
        Transform* root = renderer->GetActualRootBone();
        const Matrix4x4f toLocal = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
        TransformAABB(world, toLocal, renderer->m_AABB);
        // Marked as settled, or UpdateTransformInfo would replace the simulated box with one
        // computed from the mesh or its bones.
        renderer->m_DirtyAABB = false;
        renderer->BoundsChanged();
    }
}

void SkinnedMeshRenderer::UpdateClothData()
{
    if (m_Cloth == nullptr)
        return;
    // Physics wants the vertices at once, so the skinning runs on this thread into the CPU copy.
    // The vertex buffer is not involved and keeps its size.
    SkinMeshInfo* info = PrepareSkinCommon(kSkinPrepareNoBufferResize | kSkinPrepareIntoCpuCopy, nullptr);
    if (info == nullptr)
        return;
    DeformSkinnedMesh(*info);
    uint8_t* out = static_cast<uint8_t*>(info->outVertices);
    if (IPhysics* physics = GetIPhysics())
        physics->SetClothSkinningData(*m_Cloth, out, info->skinNormals && out ? out + info->normalOffset : nullptr,
                                      info->skinTangents && out ? out + info->tangentOffset : nullptr, info->outStride,
                                      true);
    // Frees the record alone; the pointers given to physics lead into m_SkinnedVertices, which
    // stays with the renderer.
    FreeSkinMeshInfo(info);
}

// ---- Drawing ----

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    // Covers a renderer that became visible after the last pass over the queue, one that has no
    // buffer yet, and one whose buffer was lost.
    if (m_SkinPending || m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->IsLost())
        if (!SkinMeshImmediate())
            return;
    // The draw below reads the buffer that a geometry job, perhaps scheduled a moment ago, is
    // filling.
    CompletePendingGeometryJob();
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesShared(*properties);
    MeshBuffers buffers;
    if (!m_CachedMesh->GetMeshBuffers(buffers, channels.GetSourceMap()))
        return;
    // Only stream 0 is replaced, as that is what skinning writes; further streams are drawn from
    // the mesh's own buffers.
    if (buffers.vertexStreamCount > 0 && m_SkinnedVertexBuffer != nullptr)
        buffers.vertexStreams[0].buffer = m_SkinnedVertexBuffer;
    DrawUtil::DrawMeshBuffersRaw(buffers, *m_CachedMesh, channels, subsetIndex);
}

uint32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    if (m_CachedMesh == nullptr)
        return kNoRenderNode;
    // Pending mesh changes are uploaded first, so that the skinning and the node below work from
    // current buffers.
    if ((m_CachedMesh->GetMeshFlags() & (kVertexDataDirty | kIndexDataDirty)) != 0)
        m_CachedMesh->CreateMesh();
    if (m_SkinPending || m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->IsLost())
        if (!SkinMeshImmediate())
            return kNoRenderNode;
    // The node is drawn later through its callback, so the skinned vertices have to be complete
    // before it is handed over.
    CompletePendingGeometryJob();
    const uint32_t index = FlattenToRenderQueue(queue, *this, args);
    {
        RenderNode& node = queue.GetNode(index);
        node.rendererType = kRendererSkinnedMesh;
        node.meshID = int32_t(m_CachedMesh->GetInternalMeshID());
    }
    MeshRenderNodeData* data = new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
    data->Init(*m_CachedMesh, nullptr, GetInstanceID(), m_SkinnedVertexBuffer);
    // Fetched anew instead of keeping the earlier reference across AddCustomData.
    RenderNode& filled = queue.GetNode(index);
    filled.drawCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
    filled.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return index;
}

// ---- Bounds ----

bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* matrices, uint32_t count, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBonesBounds();
    if (boxes.size() < count)
        return false;
    // Starts inverted, so the first corner sets both ends: adding (1, 2, 3) makes it minimum and
    // maximum at once.
    MinMaxAABB result(Vector3f::infinity, -Vector3f::infinity);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (IsEmptyBox(boxes[i]))
            continue;
        AABB moved;
        TransformAABB(ToAABB(boxes[i]), matrices[i], moved);
        result.Encapsulate(moved.GetMin());
        result.Encapsulate(moved.GetMax());
    }
    out = result;
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& out)
{
    const uint32_t count = GetBindposeCount();
    MatrixScratch matrices(count);
    Transform* root = GetActualRootBone();
    // Scale is included here, unlike in the skinning matrices: m_AABB is kept in the root's
    // unscaled local space, and UpdateTransformInfo puts the scale back.
    const Matrix4x4f rootMatrix = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    // The order matters: the left side fills the matrices that the right side reads, and a failure
    // stops before that.
    return CalculateAnimatedPosesWithRoot(rootMatrix, matrices.Get(), count) &&
           CalculateBoneBasedBounds(matrices.Get(), count, out);
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetActualRootBone();
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity();
    int rootType = 0;
    if (root != nullptr)
        rootType = int(root->GetPositionAndRotationWithTransformType(position, rotation));
    // A renderer without a mesh counts as skinned, which keeps the branch that asks the mesh for
    // its own box from being reached with a null pointer.
    const bool skinned = m_CachedMesh == nullptr || m_CachedMesh->GetBoneWeights() != nullptr;
    Matrix4x4f world;
    int type;
    // An unskinned mesh is drawn from its original vertices and needs the full matrix with scale.
    // Otherwise position and rotation are enough, because the scale is already in the skinned
    // vertices.
    if (m_CachedMesh != nullptr && !skinned && m_Cloth == nullptr && rootType != 0 && root != nullptr)
    {
        root->CalculateTransformMatrix(world);
        type = ClassifyMatrixScale(world, 0.00001f);
    }
    else
    {
        world.SetTR(position, rotation);
        type = rootType & kTransformTypeNegativeScaleBit;
    }
    SetWorldMatrixAndType(world, type);
    const int t = rootType;

    // Takes the world box straight from the current bone poses and derives the local one from it.
    // m_AABB is not touched on this path; if the poses cannot be computed, the stored box below is
    // used.
    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh != nullptr)
    {
        const uint32_t count = GetBindposeCount();
        MatrixScratch matrices(count);
        MinMaxAABB box;
        if (CalculateAnimatedPoses(matrices.Get(), count) && CalculateBoneBasedBounds(matrices.Get(), count, box))
        {
            const AABB worldBox = ToAABB(box);
            SetWorldAABB(worldBox);
            AABB local;
            InverseTransformAABB(worldBox, position, rotation, local);
            SetLocalAABBNoDirty(local);
            return;
        }
    }
    // The flag is cleared only when a box was found, so a skinned mesh whose poses are not
    // available yet gets a zero box and another try at the next update.
    if (m_DirtyAABB)
    {
        if (skinned)
        {
            MinMaxAABB box;
            if (CalculateRootLocalSpaceBounds(box))
            {
                m_AABB = ToAABB(box);
                m_DirtyAABB = false;
            }
            else
                m_AABB = AABB(Vector3f::zero, Vector3f::zero);
        }
        else
        {
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
    }
    AABB worldBox, localBox;
    // With no scale to apply, m_AABB already is the local box, and position and rotation take it
    // to the world.
    if (t == 0 || root == nullptr)
    {
        localBox = m_AABB;
        TransformAABBByPositionRotation(m_AABB, position, rotation, worldBox);
    }
    else
    {
        Matrix4x4f full;
        root->CalculateTransformMatrix(full);
        TransformAABB(m_AABB, full, worldBox);
        Matrix4x4f inverse;
        inverse.SetTRInverse(position, rotation);
        // Undoing position and rotation after the full matrix leaves just the scale. For a root
        // with scale 2, a box reaching from -1 to 1 becomes a local box from -2 to 2, which
        // matches the world matrix set above.
        TransformAABB(m_AABB, inverse * full, localBox);
    }
    SetWorldAABB(worldBox);
    SetLocalAABBNoDirty(localBox);
}

void SkinnedMeshRenderer::GetSkinnedMeshLocalAABB(AABB& out)
{
    // The boxes are computed on demand; both flags are cleared afterwards, so a second call
    // without changes does no work.
    if (IsTransformDirty() || IsBoundsDirty())
    {
        UpdateTransformInfo();
        SetTransformDirty(false);
        SetBoundsDirty(false);
    }
    // With off-screen updates m_AABB is not kept current, so the box that was derived from the
    // bones is returned instead.
    out = m_UpdateWhenOffscreen ? GetTransformInfoDoNotUpdate().localAABB : m_AABB;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& box)
{
    m_AABB = box;
    // A box set by hand counts as settled, so UpdateTransformInfo will not compute another one
    // over it.
    m_DirtyAABB = false;
}

// ---- Baking ----

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    if (m_CachedMesh == nullptr)
        return;
    // With the root bone cleared for the moment, GetActualRootBone falls back to the renderer's
    // own transform, and the vertices come out in the renderer's space. The saved value is put
    // back whether or not the preparation succeeded.
    const PPtr<Transform> savedRoot = m_RootBone;
    m_RootBone = PPtr<Transform>();
    SkinMeshInfo* info = PrepareSkinCommon(kSkinPrepareNoBufferResize, nullptr);
    if (info != nullptr)
    {
        Mesh& source = *m_CachedMesh;
        // The pose is baked into the vertices, so the target must not be deformed by bones again.
        target.SetBoneWeights(nullptr, 0);
        const VertexData& sourceData = source.GetVertexData();
        VertexStreamsLayout streams;
        VertexChannelsLayout channels;
        // The target gets the source's streams and formats, because the skinning writes stream 0
        // with the source's stride.
        for (int s = 0; s < kVertexStreamCount; ++s)
            streams.channelMasks[s] = sourceData.GetStream(s).channelMask;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            channels.channels[c].format = sourceData.GetChannel(c).format;
            channels.channels[c].dimension = sourceData.GetChannel(c).dimension;
        }
        target.ResizeVertices(source.GetVertexCount(), m_SkinnedChannels, m_SkinnedChannels, channels, streams);
        VertexData& targetData = const_cast<VertexData&>(target.GetVertexData());
        // Taken after ResizeVertices, which sets up the storage. No CPU copy was requested, so the
        // record had no output until now.
        info->outVertices = targetData.GetDataPtr() + targetData.GetStream(0).offset;
        DeformSkinnedMesh(*info);
        // Everything outside stream 0 is the source's as it stands.
        for (int s = 1; s < kVertexStreamCount; ++s)
        {
            const StreamInfo& from = sourceData.GetStream(s);
            const StreamInfo& to = targetData.GetStream(s);
            // Copied as one block, which is valid only if both streams have the same stride.
            if (from.channelMask != 0 && from.stride == to.stride)
                std::memcpy(targetData.GetDataPtr() + to.offset, sourceData.GetDataPtr() + from.offset,
                            size_t(from.stride) * source.GetVertexCount());
        }
        FreeSkinMeshInfo(info);
        target.CopyIndicesAndSubMeshesFrom(source);
        target.SetVertexColorsSwizzled(source.GetVertexColorsSwizzled());
        target.SetChannelsDirty(target.GetAvailableChannels(), true);

        const uint32_t count = source.GetBindposeCount();
        MatrixScratch matrices(count);
        // The vertices moved, so the source's box no longer fits. The bone boxes are moved by the
        // current poses and then into the renderer's space, the one the vertices were baked in.
        if (count > 0 && CalculateAnimatedPoses(matrices.Get(), count))
        {
            Transform* own = QueryComponent<Transform>();
            const Matrix4x4f toLocal = own != nullptr ? own->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
            for (uint32_t i = 0; i < count; ++i)
                matrices.Get()[i] = toLocal * matrices.Get()[i];
            MinMaxAABB box;
            if (CalculateBoneBasedBounds(matrices.Get(), count, box))
                target.SetLocalAABB(ToAABB(box));
        }
    }
    m_RootBone = savedRoot;
}
