#pragma once
// The graphics device over Direct3D 9 (renderer 1): the IDirect3DDevice9 of
// the loaded back-end (D3D9Enumeration.h), made and reset for each screen
// mode, its back-buffer surfaces (with a scaled render target when the
// rendering size differs from the window's), frames and presents with a
// bound on queued frames, device loss and recovery, vertex and index
// buffers and declarations, render state, matrices, viewport, clear and
// draws. Textures, render surfaces, programs, readback and secondary
// displays are units of their own whose state the device owns
// (GfxDeviceD3D9Units.h). At most one at a time; the thread that owns the
// device.

#include "Compat/D3D9/D3D9Device.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Units.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// The back-end's render surface (D3D9RenderSurfaces.h).
using RenderSurfaceD3D9 = RenderSurfaceD3D9Record;

// A vertex or index buffer; the Direct3D buffer appears at the first
// UpdateBuffer. Mode 0 is managed (survives a reset), 1 and 2 are dynamic
// in the default pool (released with the dynamic resources).
class GfxBufferD3D9 : public GfxBuffer
{
public:
    explicit GfxBufferD3D9(GfxBufferKind kind) : GfxBuffer(kind) {}
    ~GfxBufferD3D9() override { ReleaseDeviceBuffer(); }
    // A size but no Direct3D buffer (after a reset).
    bool NeedsRecreate() const { return m_Size != 0 && GetResource() == nullptr; }
    // Its contents went with the Direct3D buffer: its owner writes them again.
    bool IsLost() const override { return NeedsRecreate(); }
    void ReleaseDeviceBuffer();
    void ReleaseDeviceMemory() override { ReleaseDeviceBuffer(); }
    IDirect3DResource9* GetResource() const
    {
        return m_Kind == kGfxBufferKindIndex ? static_cast<IDirect3DResource9*>(m_Index)
                                             : static_cast<IDirect3DResource9*>(m_Vertex);
    }

    IDirect3DVertexBuffer9* m_Vertex = nullptr;
    IDirect3DIndexBuffer9* m_Index = nullptr;
    friend class GfxDeviceD3D9;
};

class VertexDeclarationD3D9 : public VertexDeclaration
{
public:
    explicit VertexDeclarationD3D9(IDirect3DVertexDeclaration9* declaration) : m_Declaration(declaration) {}
    ~VertexDeclarationD3D9() override
    {
        if (m_Declaration != nullptr)
            m_Declaration->Release();
    }
    IDirect3DVertexDeclaration9* Get() const { return m_Declaration; }

private:
    IDirect3DVertexDeclaration9* m_Declaration;
};

// The elements of a channel layout, D3DDECL_END included.
void BuildD3D9VertexElements(const ChannelLayout& layout, std::vector<D3DVERTEXELEMENT9>& elements);
// Each component clamped to 0..1, times 255, plus 0.5, truncated; ARGB.
D3DCOLOR D3D9ColorFromFloats(const ColorRGBAf& color);
// The primitives of a topology for n indices or vertices (0 for unknown
// topologies) and its Direct3D type.
UINT D3D9PrimitiveCount(GfxPrimitiveType topology, UINT count, D3DPRIMITIVETYPE* type);

// Cached state objects: the descriptor and what it becomes in Direct3D 9.
struct DeviceBlendState
{
    GfxBlendState source;
    DWORD writeMask;
    DWORD srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    DWORD blendOp, blendOpAlpha;
    // The engine operations (whether they need the blend-operation caps).
    uint8_t engineOp, engineOpAlpha;
};
struct DeviceDepthState
{
    GfxDepthState source;
    DWORD func;
};
struct DeviceStencilState
{
    GfxStencilState source;
    DWORD funcFront, failFront, zFailFront, passFront;
    DWORD funcBack, failBack, zFailBack, passBack;
};
struct DeviceRasterState
{
    GfxRasterState source;
};

class GfxDeviceD3D9 : public GfxDeviceStub
{
public:
    // Over an initialised back-end (InitializeD3D and the caps filled); no
    // Direct3D device until InitializeOrResetD3DDevice.
    GfxDeviceD3D9();
    ~GfxDeviceD3D9() override;

    // Creation or reset for a screen mode; the four out values may be null.
    bool InitializeOrResetD3DDevice(HWND window, int windowWidth, int windowHeight, int width, int height,
                                    int refreshRate, bool fullscreen, int vsyncCount, int antiAliasing, int* colorBytes,
                                    int* desktopBytes, int* depthBytes, int* samples);

    // The secondary displays of the display table's owner (null: none).
    void SetDisplayUnit(D3D9DisplayUnit* displays) { m_Units->displays = displays; }
    D3D9DeviceUnits& GetUnits() { return *m_Units; }

    IDirect3DDevice9* GetD3DDevice() const { return m_Device; }
    const D3DPRESENT_PARAMETERS& GetPresentParams() const { return m_PresentParams; }
    bool IsDeviceLost() const { return m_DeviceLost; }
    void SetDeviceLost() { m_DeviceLost = true; }
    bool IsInScene() const { return m_InScene; }
    bool IsBackBufferScaled() const { return m_Scaled; }
    // The depth surface of the bound targets, as Clear reads it.
    bool IsDepthBound() const { return m_Units->targets.depthSurfaceBound; }
    D3DFORMAT GetBoundDepthFormat() const { return m_Units->targets.boundDepthFormat; }
    // The back buffer's records: the real one (scaled only), the main colour
    // surface, the resolve copy and the main depth surface.
    RenderSurfaceD3D9& RealBackBuffer() { return m_RealBackBuffer; }
    RenderSurfaceD3D9& MainColor() { return m_MainColor; }
    RenderSurfaceD3D9& ResolveCopy() { return m_ResolveCopy; }
    RenderSurfaceD3D9& MainDepth() { return m_MainDepth; }
    // One present's queue step: an event query appended, the oldest waited
    // on while more than the maximum are queued.
    void RunFrameQueue();
    size_t GetQueuedFrameCount() const { return m_FrameQueue.size(); }
    // The current cached objects and a few shadows, for tests and units.
    const DeviceBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    void ForgetBlendState() { m_CurrentBlend = nullptr; }
    // Bit 4 of the matrix dirty bits: the shaders' matrices changed.
    bool TakeMatricesChanged()
    {
        const bool changed = m_MatricesChanged;
        m_MatricesChanged = false;
        return changed;
    }

    // Loss and reset.
    bool IsValidState() const override { return !m_DeviceLost; }
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    bool HandleD3DDeviceLost();
    bool ResetD3DDevice();

    // Frame.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentBuffers() override;
    void FinishRendering() override {}
    void* GetNativeGfxDevice() override { return m_Device; }
    size_t GetRenderSurfaceSize() const override { return sizeof(RenderSurfaceD3D9); }
    int GetDefaultRTFormat() const override { return 0; }
    int GetDefaultHDRRTFormat() const override { return 2; }
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}

    // Buffers and declarations.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

    // State, matrices, viewport, clear and draws.
    void InvalidateState() override;
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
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
    bool GetWireframe() const override { return m_Wireframe; }
    void SetInvertProjectionMatrix(bool enable) override;
    void SetOddNegativeScale(bool odd) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
    const Matrix4x4f& GetViewProjectionMatrix() const { return m_ViewProjection; }
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int> GetScissorRect() const override { return m_Scissor; }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;

    // Forwarded to the units.
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int lightmapFormat, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t depthKind) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;
    void BeforeDrawCall() override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    bool ActivateDisplay(uint32_t displayIndex) override;
    bool SetActiveDisplay(uint32_t displayIndex) override;

    // Direct3D calls a render state goes through; only on change.
    void SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value);

private:
    void ReleaseBackBufferSurfaces();
    void SetupBackBufferSurfaces();
    void BlitScaledBackBuffer();
    // Binds the main colour and depth surfaces as the targets.
    void BindBackBuffer();
    void ReleaseFrameQueue();
    void ApplyCullMode();
    void ApplyStencilFaces();
    bool WindingFlipped() const { return (m_InvertProjectionMatrix != m_UserBackfaceMode) != m_OddNegativeScale; }
    bool ColorWriteAllowed() const;
    // No sRGB colour surface bound and not the back buffer.
    bool IsLinearTarget() const;
    // The targets bound through the render-surface unit; the blend state is
    // forgotten and the sRGB write shadow follows what the unit sent.
    void BindTargets(RenderSurfaceD3D9* const* colors, int count, RenderSurfaceD3D9* depth, int mipLevel, int face,
                     uint32_t flags);
    // Forget the back buffer's surfaces as remembered or active targets.
    void ForgetBackBufferTargets();
    D3D9TextureStore TextureStore() { return {m_Device, m_Units->texturePool, m_Units->textureBindings}; }
    bool HasMipBias() const;
    void NotifyPlugins(int eventType);

    class VertexDeclarations : public VertexDeclarationCache
    {
    public:
        explicit VertexDeclarations(GfxDeviceD3D9& device) : m_Owner(device) {}
        ~VertexDeclarations() override { Clear(); }

    protected:
        VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

    private:
        GfxDeviceD3D9& m_Owner;
    };

    IDirect3DDevice9* m_Device = nullptr;
    std::unique_ptr<D3D9DeviceUnits> m_Units;
    D3DPRESENT_PARAMETERS m_PresentParams{};
    HWND m_Window = nullptr;
    D3DDISPLAYMODE m_DesktopMode{};
    bool m_Windowed = true;
    bool m_Scaled = false;
    // The depth format of the main depth surface.
    D3DFORMAT m_AutoDepthFormat = D3DFMT_UNKNOWN;
    bool m_DeviceLost = false;
    bool m_InScene = false;
    RenderSurfaceD3D9 m_RealBackBuffer{};
    RenderSurfaceD3D9 m_MainColor{};
    RenderSurfaceD3D9 m_ResolveCopy{};
    RenderSurfaceD3D9 m_MainDepth{};
    RenderSurfaceD3D9 m_ProxyColor{};
    RenderSurfaceD3D9 m_ProxyDepth{};
    std::deque<IDirect3DQuery9*> m_FrameQueue;
    VertexDeclarations m_VertexDeclarations{*this};

    // Render-state shadows: a value per state, absent when unknown.
    std::map<D3DRENDERSTATETYPE, DWORD> m_RenderStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::map<std::vector<uint8_t>, std::unique_ptr<DeviceRasterState>> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_CurrentStencilRef = -1;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_OddNegativeScale = false;
    // The cull mode of the last raster state (0 off until one is set).
    int m_RasterCullMode = 0;
    float m_DepthBiasShadow = -1000.0f;
    float m_SlopeBiasShadow = -1000.0f;
    Matrix4x4f m_WorldMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    Matrix4x4f m_DeviceProjection = Matrix4x4f::identity;
    Matrix4x4f m_ViewProjection = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldView = Matrix4x4f::identity;
    mutable bool m_WorldViewStale = true;
    bool m_MatricesChanged = true;
    RectT<int> m_Viewport;
    RectT<int> m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_DisplaySwapChainsReleased = false;
};

// The factory of renderer 1: InitializeD3D (the reference rasterizer when
// asked), the caps, the device on the screen manager's window and size;
// null when any step fails. The plug-ins' initialise event follows a
// device that was made, never a failed attempt.
GfxDevice* CreateGfxDeviceD3D9(bool referenceRasterizer);
// Puts the factory in the table for renderer 1, and the shell's hooks into
// the back-end: the "adapter" option, the video-memory query, the
// anti-aliasing fit and the full-screen query (each may be null).
void RegisterGfxDeviceFactoryD3D9(const int* adapterIndex, int (*videoMemory)(HMONITOR, const char**),
                                  int (*fitAntiAliasing)(int, int, int, int, int, int), bool (*isFullscreen)());
// Called with each device renderer 1's factory makes, after its initialise
// event, before the factory returns it; null (the default) adds nothing.
// The Windows shell installs it at start-up, after registering the factory:
// InstallD3DSecondaryDisplays (Runtime/Platform/Windows/D3DSecondaryDisplays.cpp)
// gives each device its secondary displays' unit. Returns the previous hook.
typedef void (*D3D9DeviceMadeHook)(GfxDeviceD3D9& device);
D3D9DeviceMadeHook SetD3D9DeviceMadeHook(D3D9DeviceMadeHook hook);
// The screen manager's mode switch for a Direct3D 9 device; false when the
// device is not one.
bool SwitchD3D9Resolution(GfxDevice& device, HWND window, int windowWidth, int windowHeight, int width, int height,
                          int refreshRate, bool exclusive, int vSyncCount, int samples, int* colorBytes,
                          int* frontBytes, int* depthBytes, int* outSamples);
// The device of the process, or null.
GfxDeviceD3D9* GetCurrentD3D9Device();
