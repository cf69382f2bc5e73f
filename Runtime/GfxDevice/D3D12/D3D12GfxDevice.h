#pragma once
// The graphics device over Direct3D 12 (renderer 18), built in two stages:
// the base stage holds what needs only the Direct3D device (the placeholder
// back-buffer surfaces and the heaps of the bound targets), the device stage
// the core (pools, frame ring, caches, submission), the constant buffers,
// the vertex declarations, the indirect command signature and the dynamic
// geometry buffer. One at a time; GetCurrentD3D12Device names it. Thread
// that owns the device.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorBinding.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <map>
#include <memory>

class D3D12DescriptorHeapBlock;
class D3D12DynamicGeometryBuffer;

// A render surface: the base record, then the Direct3D part.
struct D3D12RenderSurface : RenderSurfaceBase
{
    ID3D12Resource* resource;
    uint32_t linearFormat;
    uint32_t viewFormat;
};

class GfxDeviceD3D12Base : public GfxDeviceStub
{
public:
    static constexpr uint32_t kRenderTargetViews = 8;

    ~GfxDeviceD3D12Base() override;

    size_t GetRenderSurfaceSize() const override { return sizeof(D3D12RenderSurface); }
    int GetDefaultRTFormat() const override { return 0; }
    int GetDefaultHDRRTFormat() const override { return 2; }
    bool IsValidState() const override { return true; }
    bool HandleInvalidState() override { return true; }

    D3D12DescriptorHeapBlock* RenderTargetViewHeap() const { return m_RenderTargetViews; }
    D3D12DescriptorHeapBlock* DepthStencilViewHeap() const { return m_DepthStencilView; }

protected:
    explicit GfxDeviceD3D12Base(ID3D12Device* device);
    // Whether the stage made everything it needs.
    bool IsBaseMade() const { return m_RenderTargetViews != nullptr && m_DepthStencilView != nullptr; }

    ID3D12Device* m_D3DDevice;
    D3D12DescriptorHeapBlock* m_RenderTargetViews = nullptr;
    D3D12DescriptorHeapBlock* m_DepthStencilView = nullptr;
};

class GfxDeviceD3D12 : public GfxDeviceD3D12Base, private D3D12FrameEndListener
{
public:
    // On the loaded runtime's device and queue; null, with the failing
    // step's message and nothing left made.
    static GfxDeviceD3D12* Create(ID3D12Device* device, ID3D12CommandQueue* queue, uint32_t bindingTier, bool logicOps);
    ~GfxDeviceD3D12() override;

    D3D12DeviceCore& Core() { return *m_Core; }
    // Null while the core is being destroyed.
    D3D12DeviceCore* CoreOrNull() { return m_Core.get(); }
    ID3D12CommandSignature* IndirectCommandSignature() const { return m_IndirectSignature; }
    const std::map<uint32_t, D3D12ConstantBufferRecord>& ConstantBuffers() const { return m_ConstantBuffers; }
    // The record of (size << 16 | name id); null when none was made.
    D3D12ConstantBufferRecord* FindConstantBuffer(int nameID, int size);
    static uint32_t ConstantBufferKey(int nameID, int size)
    {
        return (uint32_t(size) << 16) | (uint32_t(nameID) & 0xFFFF);
    }

    void BeforePluginRender() override;
    void AfterPluginRender() override {}
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                         TextureDimension dimension) override;
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentBuffers() override;
    void FinishRendering() override;
    void* GetNativeGfxDevice() override { return m_D3DDevice; }
    void CopyContextDataFrom(const GfxDevice& other) override;
    void RunAfterJobFence(AfterJobFenceFunc func, void* userData, JobFence* fence) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

private:
    GfxDeviceD3D12(ID3D12Device* device, ID3D12CommandQueue* queue, uint32_t bindingTier);
    bool MakeDeviceStage(ID3D12CommandQueue* queue, bool logicOps);

    // D3D12FrameEndListener
    void HandOverFrame(uint64_t fenceValue) override;
    void AfterFrameRecycled() override;

    // Input layouts, made by the vertex declaration code of this device.
    class VertexDeclarations : public VertexDeclarationCache
    {
    public:
        ~VertexDeclarations() override { Clear(); }

    protected:
        VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    uint32_t m_BindingTier;
    std::unique_ptr<D3D12DeviceCore> m_Core;
    std::map<uint32_t, D3D12ConstantBufferRecord> m_ConstantBuffers;
    VertexDeclarations m_VertexDeclarations;
    ID3D12CommandSignature* m_IndirectSignature = nullptr;
    bool m_Announced = false;
};

// The device of the process, or null.
GfxDeviceD3D12* GetCurrentD3D12Device();
