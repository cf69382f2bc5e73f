#pragma once
// SkinnedMeshRenderer (class 137): draws a mesh deformed by bone transforms
// and blend-shape weights. It keeps the bone and root-bone references, the
// weights and the skin quality, its own device buffer that receives the
// deformed stream 0 each frame, bounds computed from the bones, and the
// binding to an animator that drives optimised bones. Once per frame the
// player loop skins all visible renderers in one pass
// (UpdateAllSkinnedMeshes). Everything here runs on the main thread; the
// skin jobs read only their records (Skinning.h), which preparation fills
// on the main thread, root bone and matrices included.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>
#include <string>

class GfxBuffer;
class GfxDevice;
class JobBatchDispatcher;
class SkinnedMeshRenderer;
struct GeometryJobInstruction;
struct GpuSkinningInfo;

typedef ListNode<SkinnedMeshRenderer> SkinnedMeshRendererNode;
typedef List<SkinnedMeshRendererNode> SkinnedMeshRendererList;
// The renderers that are visible, enabled and active; new ones in front.
SkinnedMeshRendererList& GetVisibleSkinnedMeshQueue();

// Flags of PrepareSkinCommon.
enum SkinPreparationFlags
{
    kSkinPrepareNoBufferResize = 1,
    kSkinPrepareIntoCpuCopy = 2,
    kSkinPrepareAllowGpu = 8,
};

// The request for an animator's skin matrices, run by the animator module's
// gCalculateAnimatorSkinMatricesFunc (which releases the mesh data reference
// and frees the task, label TempJobAlloc).
struct CalculateSkinMatricesTask
{
    Object* animator;
    const uint16_t* skeletonIndices;
    uint16_t rootIndex;
    uint32_t boneCount;
    SharedMeshData* sharedMeshData;
    bool worldSpace;
    Matrix4x4f* outMatrices;
};
typedef void (*CalculateAnimatorSkinMatricesFunc)(void* task);
// Set by the animator module; null without it.
extern CalculateAnimatorSkinMatricesFunc gCalculateAnimatorSkinMatricesFunc;

// A cloth component's world bounds after its last read-back; false when the
// object is no cloth. Set by the physics module; null without it.
typedef bool (*ClothWorldBoundsFunc)(const Object& cloth, AABB& out);
extern ClothWorldBoundsFunc gClothWorldBoundsFunc;

// The animation binding of blend-shape weights (class 137, binding type 20):
// attribute "blendShape." + channel name, bound to the channel index of the
// renderer's mesh. Made at class set-up when the animation module exists.
class BlendShapeWeightBinding
{
public:
    struct Bound
    {
        SkinnedMeshRenderer* renderer;
        int channel;
    };
    virtual ~BlendShapeWeightBinding() {}
    virtual float GetFloatValue(const Bound& bound) const;
    virtual void SetFloatValue(const Bound& bound, float value) const;
    virtual void SetPPtrValue(const Bound& bound, int value) const;
    virtual int GetPPtrValue(const Bound& bound) const;
    // False for object-reference curves and names without the prefix.
    virtual bool GenerateBinding(const char* attribute, bool isPPtrCurve, uint32_t& outAttribute) const;
    // The float value type (100002), or -1 without mesh or channel.
    virtual int BindValue(SkinnedMeshRenderer& renderer, uint32_t attribute, Bound& out) const;
    virtual std::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const;
    virtual std::string CurveAttributeToSerializedPath(const Bound& bound) const;
};
BlendShapeWeightBinding* GetBlendShapeWeightBinding();

class SkinnedMeshRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, ClassIDType(137), "SkinnedMeshRenderer")
public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args) override;
    void UpdateTransformInfo() override;
    Mesh* GetMesh() const override { return m_CachedMesh; }

    // ---- Mesh and bones ----
    Mesh* GetSharedMesh() const;
    void SetMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void Setup(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    Transform* GetRootBone() const;
    void SetRootBone(Transform* transform);
    // The root bone, else the renderer's own transform. Main thread only:
    // preparation resolves it and hands the jobs its matrix.
    Transform* GetActualRootBone() const;
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    int GetBonesPerVertexCount() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    uint32_t GetBindposeCount() const;
    bool IsOptimized() const;
    bool ShouldRecalculateBoundingVolumeEveryFrame() const
    {
        return m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0;
    }

    // ---- Bounds ----
    void GetSkinnedMeshLocalAABB(AABB& out);
    void SetLocalAABB(const AABB& box);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    bool CalculateBoneBasedBounds(const Matrix4x4f* matrices, uint32_t count, MinMaxAABB& out);
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& out);

    // ---- Blend shapes ----
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float value);
    int GetValidBlendShapeWeightCount() const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // ---- Cloth and animator ----
    // A renderer with cloth is skinned for it every frame while enabled and
    // active, seen by a camera or not.
    void SetCloth(Object* cloth);
    Object* GetCloth() const { return m_Cloth; }
    Object* GetAnimator();
    const dynamic_array<uint16_t>& GetOptBones();
    dynamic_array<uint16_t>& GetOptBonesWritable();
    void CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    const JobGroupID& GetSkinMatricesFence() const { return m_SkinMatricesFence; }

    // ---- Device ----
    void ReloadToGfxDevice();
    void UnloadFromGfxDevice();
    void EndCurrentSkinningInstance();
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    uint32_t GetGeometryJobFence() const { return m_GeometryJobFence; }
    bool GetSkinPending() const { return m_SkinPending; }
    bool IsVisibleForSkinning() const { return m_Visible; }
    const dynamic_array<uint8_t>& GetSkinnedVertices() const { return m_SkinnedVertices; }
    uint32_t GetSkinnedChannels() const { return m_SkinnedChannels; }
    bool DoesQualifyForGPUSkinning() const;

    // ---- Skinning ----
    SkinMeshInfo* PrepareSkinCommon(int flags, JobBatchDispatcher* dispatcher);
    SkinMeshInfo* PrepareSkinGPU(int flags, JobBatchDispatcher* dispatcher);
    void SkinMesh(SkinMeshInfo* info, bool lastGpuSkin, GfxDevice& device, GeometryJobInstruction* instructions,
                  int& instructionCount);
    bool SkinMeshImmediate();
    bool CalculateAnimatedPoses(Matrix4x4f* matrices, uint32_t count);
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* matrices, uint32_t count);
    bool CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* matrices, uint32_t count);
    CalculateSkinMatricesTask* CreateSkinMatricesTask(Matrix4x4f* matrices, uint32_t count, bool withBindPoses,
                                                      bool worldSpace);
    // Type 1: renderers without cloth, skinned into their device buffers;
    // type 0: renderers with cloth, deformed into their CPU copies.
    static void UpdateAllSkinnedMeshes(int type, dynamic_array<SkinnedMeshRenderer*>* outList);
    // After the cloth step: each listed renderer's cloth-written vertices go
    // to its device buffer, and its bounds follow the cloth's.
    static void UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& list);
    void BakeMesh(Mesh& target);
    void UpdateClothData();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void UpdateCachedMesh();
    void UpdateVisibleSkinnedMeshQueue(bool active);
    void BecameVisible();
    void BecameInvisible();
    void CompletePendingGeometryJob();
    static void AnimatorModifiedCallback(void* userData, Object* sender, int eventCode);

    JobGroupID m_SkinMatricesFence;
    uint32_t m_GeometryJobFence = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_OptBones;
    Object* m_CachedAnimator = nullptr;
    uint32_t m_CachedBlendShapeCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    GfxBuffer* m_SkinnedVertexBuffer = nullptr;
    dynamic_array<uint8_t> m_SkinnedVertices;
    uint32_t m_SkinnedChannels = 0;
    bool m_SkinPending = false;
    Object* m_Cloth = nullptr;
    GpuSkinningInfo* m_GpuSkinningInfo = nullptr;
    MeshUserNode m_MeshUserNode;
    SkinnedMeshRendererNode m_VisibleQueueNode;
};

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kSettingFieldFlag);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kSettingFieldFlag);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHideInEditorMask);
    transfer.Align();
}
