#pragma once
// RenderNodeBatcher: between the render loops and the renderers. It pushes
// the per-object properties set since the last draw to the device, draws at
// once what cannot be merged, and gathers consecutive draws that share a
// channel assignment and a renderer type into one batch that the renderer
// (or the render node's own routine) draws with one multi-draw. The owner
// flushes before changing any state the pending entries depend on, and at
// the end of its loop. Made per loop on the stack; main thread only.
//
// Beside it, the per-draw setters the loops share: spherical harmonics, the
// LOD fade, the world transform sign and the lightmap scale/offset.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class ChannelAssigns;
class GfxDevice;
class RenderNodeQueue;
struct BuiltinShaderParamValues;
struct ReflectionProbeBlendData;
struct ShaderPassContext;

class RenderNodeBatcher : public ShaderPropertySheet
{
public:
    explicit RenderNodeBatcher(void* userData = nullptr);
    ~RenderNodeBatcher() override;

    void SetGfxDevice(GfxDevice& device);
    GfxDevice& GetGfxDevice() const { return *m_Device; }
    BuiltinShaderParamValues& GetBuiltinParams() const { return *m_BuiltinParams; }
    void SetNodeQueue(RenderNodeQueue* queue) { m_NodeQueue = queue; }
    void* GetUserData() const { return m_UserData; }
    size_t GetPendingCount() const { return m_Batch.size(); }
    bool HasPendingEntries() const { return !m_Batch.empty(); }

    // Hands the properties to the device and empties the sheet.
    void ApplyPendingProperties();
    void AddVisibleNode(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                        const ChannelAssigns& channels);
    void AddQueueNode(uint32_t nodeIndex, int subsetIndex, const ChannelAssigns& channels);
    void RenderVisibleNodeSingle(BaseRenderer& renderer, const VisibleNode& node, int subsetIndex,
                                 const ChannelAssigns& channels);
    void RenderQueueNodeSingle(uint32_t nodeIndex, int subsetIndex, const ChannelAssigns& channels);
    void Flush();

private:
    void DrawEntry(const BatchEntry& entry, const ChannelAssigns& channels);
    // Flushes when the key or channels change; false when the draw cannot
    // join a batch (the caller then draws it at once).
    bool PrepareForEntry(bool canBatch, int key, const ChannelAssigns& channels);

    BuiltinShaderParamValues* m_BuiltinParams = nullptr;
    GfxDevice* m_Device = nullptr;
    dynamic_array<BatchEntry> m_Batch;
    const ChannelAssigns* m_BatchChannels = nullptr;
    int32_t m_BatchKey = 0;
    bool m_AllowDynamicBatching = true;
    void* m_UserData = nullptr;
    RenderNodeQueue* m_NodeQueue = nullptr;
};

// The build settings' dynamic batching switch, installed by the player (on
// until then).
void SetDynamicBatchingEnabledByBuildSettings(bool enabled);

// 27 coefficients: red 0..8, green 9..17, blue 18..26.
void SetSHProperties(RenderNodeBatcher& batcher, const float coefficients[27]);
void FlushAndSetSHProperties(RenderNodeBatcher& batcher, const float coefficients[27]);

// What a loop keeps of the probe lighting it last set.
struct SHPropertiesRecord
{
    RenderNodeBatcher* batcher = nullptr;
    void* userData = nullptr;
    float coefficients[27] = {};
    float lastSet[27] = {};
};
void SetZeroSHProperties(SHPropertiesRecord& record, RenderNodeBatcher& batcher, void* userData = nullptr);

// The two reflection probe slots ("quelt_SpecCube0", "quelt_SpecCube1" and
// their decode values, boxes and positions) into the device's block and the
// sheet; flushes pending entries first, since they were set up for the
// probes before.
void SetReflectionProbeProperties(RenderNodeBatcher& batcher, const ReflectionProbeBlendData& data);

// Zero-fills the loop's last-set record and sets it.
void SetDefaultReflectionProbeProperties(ReflectionProbeBlendData& lastSet, RenderNodeBatcher& batcher);

// quelt_LODFade and the two LOD keywords of the pass (-0 counts as 0).
void SetDeviceLODFade(GfxDevice& device, ShaderPassContext& context, float fade);
// The w of quelt_WorldTransformParams: -1 for odd negative scale, else 1.
void SetWorldTransformSign(GfxDevice& device, bool oddNegativeScale);

// The lightmap values renderers draw with: the default (1, 1, 0, 0) for the
// unlightmapped and the statically batched.
class LightmapScaleOffsetSetter
{
public:
    explicit LightmapScaleOffsetSetter(RenderNodeBatcher& batcher);
    void SetDefault();
    void Set(const BaseRenderer& renderer, int staticBatchIndex);
    bool IsDefault() const { return m_IsDefault; }

private:
    RenderNodeBatcher& m_Batcher;
    bool m_IsDefault = false;
};

// quelt_LightmapMatrix from the renderer's static scale/offset (identity
// scale/offset when forced or not lightmapped).
void SetLightmapMatrixFromRenderer(const BaseRenderer& renderer, BuiltinShaderParamValues& params, bool forceIdentity);
