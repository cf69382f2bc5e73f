#pragma once
// The graphics device over Direct3D 12 (renderer 18), built in two stages:
// the base stage holds what needs only the Direct3D device (the placeholder
// back-buffer surfaces and the heaps of the bound targets), the device stage
// the core (pools, frame ring, caches, submission), the constant buffers,
// the vertex declarations, the indirect command signature and the dynamic
// geometry buffer. One at a time; GetCurrentD3D12Device names it. Thread
// that owns the device.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D12/D3D12ComputeBuffers.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorBinding.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12DrawState.h"
#include "Runtime/GfxDevice/D3D12/D3D12ProgramDeclarations.h"
#include "Runtime/GfxDevice/D3D12/D3D12Skinning.h"
#include "Runtime/GfxDevice/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <functional>
#include <map>
#include <memory>

class D3D12Buffer;
class D3D12DescriptorHeapBlock;
class D3D12DynamicGeometryBuffer;
class D3D12GpuProgram;
class D3D12SwapChain;

// A compute program: a copy of its DXBC.
struct D3D12ComputeProgram
{
    uint8_t* code;
    size_t size;
    // The kinds its code declares at its texture registers.
    D3D12DeclaredViews views;
};

// What a dispatch binds, rebuilt by every UpdateComputeResources (views,
// samplers, random-write views) and UpdateComputeConstantBuffers (constant
// buffers): stage 0 of the sources, each count one more than the highest
// slot bound.
struct D3D12ComputeBindings
{
    D3D12DescriptorSources sources;
    uint32_t viewCount;
    uint32_t samplerCount;
    uint32_t constantBufferCount;
    uint32_t randomWriteCount;
};

// A render surface: the base record, then the Direct3D part. Zero-filled
// by AllocRenderSurface; the mip views are freed with the record.
struct D3D12RenderSurface : RenderSurfaceBase
{
    ID3D12Resource* resource;
    // Render-target (colour) or depth-stencil view formats; the linear one
    // is used while sRGB writes are off.
    uint32_t linearFormat;
    uint32_t viewFormat;
    // The render-texture format (colour) or the depth mode (depth).
    int32_t format;
    int32_t mipCount;
    // One view of each level but the last, face by face (colour with mips).
    D3D12CpuDescriptor* mipViews;
    uint32_t mipViewCount;
};

class GfxDeviceD3D12Base : public GfxDeviceStub
{
public:
    static constexpr uint32_t kRenderTargetViews = 8;

    ~GfxDeviceD3D12Base() override;
    // The player's device: the loaded runtime (its device, queue, adapter
    // and modules) goes with it, after everything the device made.
    void UnloadRuntimeWhenDestroyed() { m_UnloadRuntime = true; }

    size_t GetRenderSurfaceSize() const override { return sizeof(D3D12RenderSurface); }
    int GetDefaultRTFormat() const override { return 0; }
    int GetDefaultHDRRTFormat() const override { return 2; }
    bool IsValidState() const override { return true; }
    bool HandleInvalidState() override { return true; }

    D3D12DescriptorHeapBlock* RenderTargetViewHeap() const { return m_RenderTargetViews; }
    D3D12DescriptorHeapBlock* DepthStencilViewHeap() const { return m_DepthStencilView; }
    // The back buffer's colour and depth surfaces for the device's life: a
    // swap chain renders through them, so a copy of the handles (the
    // threaded client's) stays valid when one is attached or released.
    RenderSurfaceHandle PlaceholderColor() const { return m_PlaceholderColor; }
    RenderSurfaceHandle PlaceholderDepth() const { return m_PlaceholderDepth; }

protected:
    explicit GfxDeviceD3D12Base(ID3D12Device* device);
    // Whether the stage made everything it needs.
    bool IsBaseMade() const { return m_RenderTargetViews != nullptr && m_DepthStencilView != nullptr; }

    ID3D12Device* m_D3DDevice;
    bool m_UnloadRuntime = false;
    // The back buffer's surfaces while there is no swap chain.
    RenderSurfaceHandle m_PlaceholderColor;
    RenderSurfaceHandle m_PlaceholderDepth;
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

    // Draw state and draws.
    void InvalidateState() override;
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() const override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetOddNegativeScale(bool odd) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override { return m_Draw.requestedViewport; }
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return (m_Draw.pending.flags & kD3D12BlockScissor) != 0; }
    RectT<int> GetScissorRect() const override { return m_Draw.requestedScissor; }
    bool IsShaderActive(int stage) const override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    // Stores the set and empties every slot holding one of its textures;
    // the depth surface's texture id, or 0.
    TextureID UnbindRenderTargetTextures(const D3D12RenderTargetSet& targets);

    // Render surfaces.
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle handle) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t depthMode) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // Draws each level of the face from the one above.
    void GenerateRenderSurfaceMips(D3D12RenderSurface& surface, int face);
    // A committed texture in the default heap, common state, named; null
    // when it cannot be made.
    ID3D12Resource* CreateRenderTextureResource(int width, int height, int depth, int mipCount, DXGI_FORMAT format,
                                                D3D12_RESOURCE_FLAGS flags, int dim, int samples,
                                                const D3D12_CLEAR_VALUE* clear);
    ID3D12Resource* CreateResolveTexture(int width, int height, int renderTextureFormat);
    // The textured quad over (uMin, vMin)-(uMax, vMax) of the view drawn
    // into the whole destination.
    void BlitTextureToSurface(D3D12RenderSurface& destination, float uMin, float vMin, float uMax, float vMax,
                              D3D12_CPU_DESCRIPTOR_HANDLE view, ID3D12Resource* resource);

    // Readback.
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_Draw.pending.targets.colorCount; }
    void BeforeDrawCall() override;

    // Textures.
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    const D3D12TextureRecord* FindTexture(TextureID texture) const;

    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    // Stage 0 to 4 (vertex to domain); slots outside the tables are ignored.
    void SetTexture(int stage, int textureSlot, int samplerSlot, TextureID texture);
    void SetBufferSRV(int stage, int textureSlot, ComputeBufferID buffer);
    // Every slot holding the texture is emptied.
    void UnbindTextureEverywhere(TextureID texture);

    // Compute buffers.
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    D3D12ComputeBuffers& ComputeBuffers() { return *m_ComputeBuffers; }
    // Clipped to the buffer's size.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;

    // Compute programs and dispatch.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers) override;
    // Data outside `dataSize` is never read; the count of constant buffers
    // starts again from the bind points of each call.
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    // Textures are ComputeTextureResource, inline samplers (built-in state
    // << 16 | slot), inputs and outputs ComputeBufferResource (an output
    // with kComputeResourceImageBit is a texture's random-write view).
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                int inputCount, const void* inputBuffers, int outputCount,
                                const void* outputBuffers) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z) override;
    const D3D12ComputeBindings& ComputeBindings() const { return m_Compute; }
    // The root signature key of the next dispatch.
    D3D12RootSignatureKey ComputeCountKey() const;
    const D3D12ConstantBufferRecord* FindComputeConstantBuffer(ComputeConstantBufferID buffer) const;

    // Random-write targets (slots 0 to 7) that pixel programs write.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_Draw.randomWritesActive; }

    // Draws without vertex buffers; the indirect one reads its four
    // arguments at `argsOffset` of the compute buffer.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;

    // GPU skinning: the info is a D3D12SkinPoseBuffer; the skinning writes
    // through a random-write view of the destination, which must be a buffer
    // the GPU writes (usage mode 3).
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skin, GpuSkinningInfo* info, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, int channelMask, bool lastThisFrame) override;

    const D3D12DrawState& DrawState() const { return m_Draw; }

    // The window's swap chain, owned from now on (null: none); the back
    // buffer's surfaces (the same objects throughout) show its buffers, and
    // each present shows a frame.
    void AttachSwapChain(D3D12SwapChain* swapChain);
    D3D12SwapChain* SwapChain() { return m_SwapChain.get(); }
    // The draw path of the dynamic geometry buffer: given views, one range.
    void DrawInternal(const D3D12_VERTEX_BUFFER_VIEW* streams, int streamCount, const D3D12_INDEX_BUFFER_VIEW* indices,
                      const DrawBuffersRange& range, VertexDeclaration* declaration);

private:
    GfxDeviceD3D12(ID3D12Device* device, ID3D12CommandQueue* queue, uint32_t bindingTier);
    // The input assembler's sets, skipped when the list holds the same.
    void SetVertexBuffers(ID3D12GraphicsCommandList& list, UINT first, UINT count,
                          const D3D12_VERTEX_BUFFER_VIEW* views);
    void SetIndexBuffer(ID3D12GraphicsCommandList& list, const D3D12_INDEX_BUFFER_VIEW& view);
    void SetTopology(ID3D12GraphicsCommandList& list, D3D12_PRIMITIVE_TOPOLOGY topology);
    void ResetDrawState(bool keepTargets);
    RectT<int> EffectiveRect(const RectT<int>& rect) const;
    void RefreshConstantBufferSlots();
    // Gives the current list what differs of the pending block; with
    // sources also the root signature, pipeline state and tables. False
    // when the draw cannot go on (no pipeline state, no descriptors).
    bool ApplyGraphicsState(bool withSources);
    // A draw without vertex buffers: the pending key without a vertex
    // declaration for the topology, the built-in parameters and the state
    // applied, then the topology set. The list to draw in, or null when the
    // draw cannot go on.
    ID3D12GraphicsCommandList* PrepareNullGeometryDraw(GfxPrimitiveType topology);
    // The programs and parameters of each stage, without their values.
    void SetShaderPrograms(GpuProgram* const* programs, const GpuProgramParameters* const* params);
    // The pending targets on the list, their views made first when
    // `makeViews`; the depth target through its read-only view, in the
    // depth-read state, when `readOnlyDepth`.
    void BindRenderTargets(D3D12CommandListContext& context, bool makeViews, bool readOnlyDepth);
    // One textured-quad draw into `rtv` (a view of `format`, width x height)
    // sampling `view`; the list's bound state is forgotten afterwards.
    void DrawCopyQuad(D3D12_CPU_DESCRIPTOR_HANDLE rtv, DXGI_FORMAT format, int width, int height,
                      D3D12_CPU_DESCRIPTOR_HANDLE view, ID3D12Resource* viewResource,
                      const D3D12_VERTEX_BUFFER_VIEW& vertices, bool arrayView = false);
    bool MakeCopyPrograms();
    bool MakeSkinningPrograms();
    // Root signature, pipeline state and tables of a dispatch. False when
    // the dispatch cannot go on.
    bool ApplyComputeState(const D3D12RootSignatureKey& key, const D3D12ComputeProgram& program);
    // Draws vertices 0 to count - 1 each at least once as indexed
    // triangles: the validation layer refuses point lists from a vertex
    // program that writes no point size, which DXBC cannot.
    void DrawEveryVertexOnce(D3D12CommandListContext& context, uint32_t count);
    // The sequential indices of the whole triangles of `count` vertices;
    // false when they cannot be made.
    bool EnsureSkinningIndices(uint32_t count);
    // Random-write slots naming the buffer are emptied.
    void UnbindRandomWriteBuffer(ComputeBufferID buffer);
    // The surface's texture id reads its resource and views from now on,
    // through a sampler of its defaults that compares depth when `compare`
    // is set (a shadow map).
    void RegisterSurfaceTexture(D3D12RenderSurface& surface, const D3D12CpuDescriptor& srv,
                                const D3D12CpuDescriptor& uav, bool compare = false);
    // The first bound colour surface with a resource and its subresource,
    // resolved into a new texture when multisampled (returned in
    // `resolved`, to be released by the caller); null when there is none.
    ID3D12Resource* ReadbackSource(bool sRGB, uint32_t* subresource, ID3D12Resource** resolved);
    // The rectangle of the readback source copied back in `read`'s format;
    // `takeRows` sees its mapped rows, top first. False when nothing was read.
    bool ReadRectangleBack(bool sRGB, int targetHeight, int x, int y, int width, int height, DXGI_FORMAT read,
                           const std::function<void(uint8_t* top, size_t rowPitch)>& takeRows);
    void CountDraw(const DrawBuffersRange& range, bool firstRange);
    // The record's resource and view go, the GPU done with them first.
    void RetireTexture(D3D12TextureRecord& record);
    // The texture's record, or a new one from the pool in its defaults.
    D3D12TextureRecord& RegisterTextureRecord(TextureID texture);
    // Retires the texture's record (if any) and gives it back to the pool.
    void ReleaseTextureRecord(TextureID texture);
    D3D12TextureRecord* FindTextureRecord(TextureID texture);
    // The record of the id made for this shape, its resource (null when that
    // failed) and view made when it had none or another shape.
    D3D12TextureRecord& PrepareTexture(TextureID texture, const D3D12_RESOURCE_DESC& desc,
                                       D3D12_SRV_DIMENSION viewDimension, const char* name, int depthOrFaces);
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
    D3D12DrawState m_Draw{};
    D3D12BoundGraphicsState m_Bound{};
    // Whether the depth-stencil heap's second descriptor views the bound
    // depth target read-only (made the first time a draw needs it).
    bool m_ReadOnlyDepthViewMade = false;
    Matrix4x4f m_WorldMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    Matrix4x4f m_DeviceProjection = Matrix4x4f::identity;
    Matrix4x4f m_ViewProjection = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldView = Matrix4x4f::identity;
    mutable bool m_WorldDirty = true;
    mutable bool m_ViewDirty = true;
    bool m_ProjectionDirty = true;
    std::unique_ptr<D3D12DeviceCore> m_Core;
    std::map<uint32_t, D3D12ConstantBufferRecord> m_ConstantBuffers;
    // Each texture's record, from the process-wide pool.
    std::map<TextureID, D3D12TextureRecord*> m_Textures;
    std::unique_ptr<D3D12ComputeBuffers> m_ComputeBuffers;
    std::unique_ptr<D3D12SwapChain> m_SwapChain;
    VertexDeclarations m_VertexDeclarations;
    ID3D12CommandSignature* m_IndirectSignature = nullptr;
    D3D12ComputeBindings m_Compute{};
    std::map<ComputeConstantBufferID, D3D12ConstantBufferRecord> m_ComputeConstantBuffers;
    ComputeConstantBufferID m_NextComputeConstantBuffer = 1;
    // The compute root signature last set on which recording of which list.
    struct
    {
        const void* context = nullptr;
        uint64_t generation = 0;
        D3D12RootSignature* rootSignature = nullptr;
    } m_ComputeBound;
    // The skinning table's programs, by D3D12SkinningProgramIndex.
    D3D12GpuProgram* m_SkinningPrograms[12] = {};
    // Sequential 32-bit indices of the skinning draws.
    D3D12Buffer* m_SkinningIndices = nullptr;
    uint32_t m_SkinningIndexCount = 0;
    // The built-in copy programs and the quad layout they read.
    GpuProgram* m_CopyVertex = nullptr;
    GpuProgram* m_CopyPixel = nullptr;
    GpuProgram* m_CopyArrayPixel = nullptr;
    VertexDeclaration* m_CopyDeclaration = nullptr;
    bool m_Announced = false;
};

// The device of the process, or null.
GfxDeviceD3D12* GetCurrentD3D12Device();
