#pragma once
// The graphics device over Direct3D 11 (renderer 2): the device object that
// routes the interface's operations to the back-end's parts over the
// process's Direct3D 11 device (D3D11Initialize.h): render states, buffers,
// vertex declarations, constant buffers and per-draw set-up, programs, the
// texture store, render surfaces and targets, the swap chain and readback.
// It keeps the matrices, the viewport and scissor, the input-assembler
// filter, the per-stage texture binding caches and the device's health.
// It owns the compute part (D3D11Compute) and, from feature level 10.0,
// the stream-output skinning part, and is the internal blit's host for
// grabs between formats and the letterboxed present. One at a time; the
// thread that owns the device.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawSetup.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InternalBlit.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderPrograms.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"

#include <cstdint>
#include <memory>
#include <vector>

class ActiveRenderTargetsD3D11;
class ConstantBuffersD3D11;
class D3D11Compute;
class D3D11PipelineApi;
class D3D11ResourceApi;
class RenderStatesD3D11;
class ShaderBindingD3D11;
class StreamOutSkinningD3D11;
class TextureStoreD3D11;
class VertexDeclarationCacheD3D11;
struct D3D11StageProgram;
struct RenderColorSurfaceD3D11;
struct RenderDepthSurfaceD3D11;

// A secondary display's window, swap chain (the layer's
// ID3D11LayerSwapChain) and surfaces (the swap chain's buffer 0 and a depth
// surface of its size, both flagged back buffer); empty until the display
// is activated.
struct DisplayTargetD3D11
{
    int displayIndex = -1;
    int width = 0;
    int height = 0;
    int samples = 1;
    // A failed present was reported (once: a closed window fails them all).
    bool presentFailed = false;
    void* window = nullptr;
    void* swapChain = nullptr;
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
};

class GfxDeviceD3D11 : public GfxDeviceStub, private D3D11ProgramBindingTarget
{
public:
    static constexpr int kStages = 6;
    static constexpr int kTextureSlots = 32;

    // Over the device and context of InitializeD3D11, the capabilities
    // filled; null (with a message) without a device or when another
    // Direct3D 11 device object exists.
    static GfxDeviceD3D11* Create();
    ~GfxDeviceD3D11() override;
    // The player's device: CleanupD3D11 runs last in its destructor.
    void CleanUpD3D11WhenDestroyed() { m_CleanUpD3D11 = true; }

    // An HRESULT of a present, resize, full-screen switch or the
    // device-removed query: a removed, reset or hung device leaves the
    // device invalid for good.
    bool NoteDeviceResult(int32_t result) { return m_Health.Note(result); }
    int32_t GetRemovalReason() const { return m_Health.RemovalReason(); }

    // Multi-GPU ("force-multigpu", 1 to 4).
    int GetActiveGPUCount() const override { return m_GpuCount; }
    int GetCurrentGPUIndex() const override { return m_CurrentGpu; }

    // Device state.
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
    bool GetSRGBWrite() const override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetOddNegativeScale(bool odd) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Matrices.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }

    // Viewport and scissor: kept as given, mirrored on window buffers.
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectT<int> GetScissorRect() const override;

    // Programs.
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void RegisterConstantBuffer(int nameID, int size) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override;
    bool IsShaderActive(int stage) const override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void BeforeDrawCall() override;

    // Buffers and draws.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;

    // Textures (GfxDeviceD3D11Textures.cpp).
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    // Takes the id off every stage slot and sampler slot that holds it.
    void UnbindD3D11Texture(TextureID texture);
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int lightmapFormat, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    TextureTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                         TextureDimension dimension) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void* GetNativeGfxDevice() override;

    // Render targets and surfaces (GfxDeviceD3D11Textures.cpp).
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    size_t GetRenderSurfaceSize() const override;
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle handle) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name) override;
    int GetDefaultRTFormat() const override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;

    // Frames, presentation and readback.
    void BeginFrame() override;
    void EndFrame() override;
    // With blit channels and an intermediate back buffer, the intermediate
    // drawn into the letterbox rectangle of the swap-chain buffer; then
    // PresentBuffers.
    void PresentFrame(const ChannelAssigns* blitChannels = nullptr) override;
    void PresentBuffers() override;
    // False once the device was removed or a present or resize failed on a
    // removed device.
    bool IsValidState() const override;
    bool HandleInvalidState() override { return IsValidState(); }
    void FinishRendering() override {}
    int GetFrameStatsTiming() const override { return 0; }
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // Secondary displays of the display table, through the shell's hooks
    // (D3D11SecondaryDisplays.h): activation gives a display beyond the
    // first a window, a swap chain of the display's size and its surfaces
    // (false for the main display, one without monitor or with a window, and
    // when any step fails, leaving nothing behind); making it active binds
    // its surfaces with a viewport over it (false without a swap chain);
    // making display 0 active binds the main back buffer again.
    // PresentBuffers presents them first; the destructor releases them.
    bool ActivateDisplay(uint32_t displayIndex) override;
    bool SetActiveDisplay(uint32_t displayIndex) override;
    size_t GetDisplayTargetCount() const { return m_Displays.size(); }
    // Null past the records.
    const DisplayTargetD3D11* GetDisplayTarget(uint32_t displayIndex) const
    {
        return displayIndex < m_Displays.size() ? &m_Displays[displayIndex] : nullptr;
    }

    // Compute (the compute part's).
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                int inputCount, const void* inputBuffers, int outputCount,
                                const void* outputBuffers) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z) override;

    // GPU skinning through stream output (none below feature level 10.0).
    // The interface's arguments are (source, source stride, skin stream,
    // pose, destination, vertices, bones a vertex, channel mask, last).
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skin, GpuSkinningInfo* info, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, int channelMask, bool lastThisFrame) override;

    // The parts, for tests.
    D3D11Compute& Compute() { return *m_Compute; }
    // Null below feature level 10.0.
    StreamOutSkinningD3D11* Skinning() { return m_Skinning; }
    TextureStoreD3D11& Store() { return *m_Store; }
    ActiveRenderTargetsD3D11& Targets() { return *m_Targets; }
    ConstantBuffersD3D11& ConstantBuffers() { return *m_ConstantBuffers; }
    VertexDeclarationCacheD3D11& VertexDeclarations() { return *m_VertexDeclarations; }
    RenderStatesD3D11& States() { return *m_States; }
    D3D11PipelineApi& PipelineApi() { return *m_PipelineApi; }
    // The cached texture id at a stage's slot (-1: nothing known).
    int32_t CachedTexture(int stage, int slot) const { return m_TextureCache[stage][slot]; }
    int32_t CachedSampler(int stage, int slot) const { return m_SamplerCache[stage][slot]; }
    const void* CurrentInputSignature() const { return m_InputSignature; }

private:
    // The internal blit's view of the device: its state operations and the
    // caches the blit bypasses.
    class BlitHostD3D11 final : public D3D11BlitHost
    {
    public:
        explicit BlitHostD3D11(GfxDeviceD3D11& device) : m_Device(device) {}
        void InternInputSignature(const uint8_t* bytecode, size_t size) override;
        void SetBlitStates() override;
        void ForgetBindings() override;
        ID3D11SamplerState* SlotZeroSampler(int kind) override;
        bool DisableScissor() override;
        void RestoreScissor() override;

    private:
        GfxDeviceD3D11& m_Device;
    };

    GfxDeviceD3D11();
    bool MakeParts();
    // Binds the render targets again when the sRGB-write flag changed since
    // they were bound; then, when the back buffer stands in without a
    // surface of its own, the swap chain's views.
    void ApplySRGBWrite();
    void BindBackBufferViewsWhenPlaceholder();
    bool TessellationBound() const;
    void CountDraws(const d3d11draw::DrawCounts& counts);
    bool IsFirstTargetWindowBuffer(int* height) const;
    // The back buffer's stand-ins take the swap chain's size and samples.
    void SyncBackBufferSize() const;
    // GfxDeviceD3D11Displays.cpp.
    void PresentSecondaryDisplays();
    // The main window's back buffer (eye 0) bound again after a display's.
    // The placeholders stand for the main window's buffers again.
    void ForgetDisplayBackBuffers();
    void RestoreMainBackBuffer();
    void ReleaseSecondaryDisplays();
    void ReleaseDisplayTarget(DisplayTargetD3D11& target);
    bool MakeDisplaySurfaces(DisplayTargetD3D11& target, bool linear);

    // D3D11ProgramBindingTarget
    void ResetConstantBufferBindings(int stage) override;
    int FindAndBindConstantBuffer(int nameID, int stage, int size, int bindPoint) override;
    void SetConstantBufferValue(int index, int offset, const void* data, int bytes) override;
    void SetStageComputeBuffer(int stage, int slot, uint32_t bufferID) override;
    void SetVertexInputSignature(const void* signature) override { m_InputSignature = signature; }
    // SetTextures of the interface is also the programs' texture binding.

    std::unique_ptr<D3D11PipelineApi> m_PipelineApi;
    std::unique_ptr<D3D11ResourceApi> m_ResourceApi;
    std::unique_ptr<d3d11draw::DrawCalls> m_DrawCalls;
    std::unique_ptr<TextureStoreD3D11> m_Store;
    std::unique_ptr<ActiveRenderTargetsD3D11> m_Targets;
    std::unique_ptr<RenderStatesD3D11> m_States;
    std::unique_ptr<ConstantBuffersD3D11> m_ConstantBuffers;
    std::unique_ptr<ShaderBindingD3D11> m_Binding;
    std::unique_ptr<VertexDeclarationCacheD3D11> m_VertexDeclarations;
    std::unique_ptr<D3D11Compute> m_Compute;
    StreamOutSkinningD3D11* m_Skinning = nullptr;
    BlitHostD3D11 m_BlitHost{*this};
    // The blit vertex program's interned input signature.
    const void* m_BlitSignature = nullptr;

    d3d11draw::InputAssemblerFilter m_InputAssembler;
    d3d11draw::ViewportScissor m_ViewportScissor;
    d3d11draw::DeviceHealth m_Health;
    const void* m_InputSignature = nullptr;
    // The programs bound to stages 1 to 5, their parameters and what the
    // per-draw set-up reads of them.
    ShaderProgramD3D11* m_Programs[kStages] = {};
    const GpuProgramParameters* m_Params[kStages] = {};
    std::unique_ptr<D3D11StageProgram[]> m_StagePrograms;
    int32_t m_TextureCache[kStages][kTextureSlots];
    int32_t m_SamplerCache[kStages][kTextureSlots];
    // The sRGB-write flag the targets were last bound with.
    bool m_BoundSRGBWrite = false;

    Matrix4x4f m_WorldMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    Matrix4x4f m_DeviceProjection = Matrix4x4f::identity;
    Matrix4x4f m_ViewProjection = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldView = Matrix4x4f::identity;
    mutable bool m_WorldDirty = true;
    mutable bool m_ViewDirty = true;
    bool m_ProjectionDirty = true;

    int m_GpuCount = 1;
    int m_CurrentGpu = 0;
    std::vector<DisplayTargetD3D11> m_Displays;
    bool m_Announced = false;
    bool m_CleanUpD3D11 = false;
};

// The device object of the process, or null.
GfxDeviceD3D11* GetCurrentD3D11Device();
// The "force-multigpu" value as a GPU count: 1 to 4, 1 without a value.
int ReadD3D11ForcedGpuCount();
