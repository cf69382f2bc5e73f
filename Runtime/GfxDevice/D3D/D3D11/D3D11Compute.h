#pragma once
// Compute programs and compute buffers of the Direct3D 11 back-end: the
// compute operations of the graphics device over the layer's device and
// immediate context, which the device object forwards here. A compute
// buffer's Direct3D objects (buffer, shader-resource and unordered-access
// views) live under its ID in the texture store, one reference each, owned
// here; compute programs (ID3D11ComputeShader, the handle's object) and the
// compute constant buffers are the caller's, created and destroyed through
// this object. What exists follows the device level of the capabilities:
// buffers from 10_0 (3), views, programs and indirect arguments only at
// 11_0 (5). Device thread only.

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

class TextureStoreD3D11;
class ActiveRenderTargetsD3D11;

// Creation flags of a compute buffer.
enum
{
    kComputeBufferRaw = 0x1,
    kComputeBufferAppend = 0x2,
    kComputeBufferCounter = 0x4,
    kComputeBufferIndirectArguments = 0x100,
};

class D3D11Compute
{
public:
    // level: GraphicsCaps::d3d11FeatureLevel (0 = 9.1 ... 5 = 11.0). targets:
    // the device's render-target binding, for a texture that a compute
    // program reads while it is bound as a target (may be null: nothing is
    // rebound). Holds a reference on the device and the context.
    D3D11Compute(ID3D11Device* device, ID3D11DeviceContext* context, TextureStoreD3D11& store, int level,
                 ActiveRenderTargetsD3D11* targets = nullptr);
    // Releases every compute buffer and constant buffer still made.
    ~D3D11Compute();
    D3D11Compute(const D3D11Compute&) = delete;
    D3D11Compute& operator=(const D3D11Compute&) = delete;

    int GetLevel() const { return m_Level; }

    // Programs: the shader from DXBC bytecode (an invalid handle below 11_0
    // or when the device refuses it), released by Destroy, which clears the
    // handle.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size);
    void DestroyComputeProgram(ComputeProgramHandle& handle);

    // Dynamic constant buffers of the given sizes; an ID of 0 for one that
    // could not be made.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* out);
    void DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers);
    // Each buffer with a bind point >= 0: its bytes written when its bit of
    // the dirty mask is set (sizes[i] from data + offsets[i], within the
    // data and the buffer), then bound at that point of the compute stage.
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints);

    // Compute buffers.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags);
    // Nothing for ID 0.
    void DestroyComputeBuffer(ComputeBufferID id);
    // Writes at most the buffer's size from its start.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size);
    // Reads at most the buffer's size; the destination is left alone when
    // the staging copy cannot be made.
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size);
    // The hidden counter of the source's append or counter view, as 4 bytes
    // at the byte offset of the destination.
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset);

    // The compute stage's resources: ComputeTextureResource entries, inline
    // samplers (slot in the low 16 bits, built-in kind in the high 16),
    // ComputeBufferResource inputs and outputs (an output binding with
    // kComputeResourceImageBit names a texture's random-write view).
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                int inputCount, const void* inputBuffers, int outputCount, const void* outputBuffers);
    // Dispatches and then unbinds random-write slots 0 to 7 of the compute
    // stage. Nothing for an invalid handle or a negative group count.
    void DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z);
    // The group counts from an indirect-arguments buffer at a byte offset
    // (11_0 only).
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t offset);

    // Binds the buffer's shader-resource view (null when it has none) at a
    // slot of stage 1 to 5 (vertex, pixel, geometry, hull, domain); false for
    // another stage or slot, when nothing was bound. The device then sets its
    // texture cache entry of (stage, slot) to 0.
    bool SetStageComputeBuffer(int stage, int slot, ComputeBufferID id);
    // The Direct3D buffer of an indirect draw's arguments: null below 11_0,
    // for an unknown ID or one without a buffer. Not referenced.
    ID3D11Buffer* GetIndirectArgumentsBuffer(ComputeBufferID id) const;

    // Every compute buffer and constant buffer released (device shut-down).
    void ReleaseAll();
    size_t GetComputeBufferCount() const { return m_Buffers.size(); }
    size_t GetConstantBufferCount() const { return m_ConstantBuffers.size(); }

private:
    struct ConstantBuffer
    {
        ID3D11Buffer* buffer;
        uint32_t size;
    };
    void UnbindRandomWrites();

    ID3D11Device* m_Device;
    ID3D11DeviceContext* m_Context;
    TextureStoreD3D11& m_Store;
    int m_Level;
    ActiveRenderTargetsD3D11* m_Targets;
    std::set<ComputeBufferID> m_Buffers;
    std::map<ComputeConstantBufferID, ConstantBuffer> m_ConstantBuffers;
    ComputeConstantBufferID m_NextConstantBuffer = 1;
};
