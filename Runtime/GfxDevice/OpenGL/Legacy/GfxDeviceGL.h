#pragma once
// The legacy OpenGL device (renderer 0) over a compatibility context of the
// WGL layer: state objects, the fixed-function transforms, vertex setup and
// draws, vertex and index buffers, textures, render surfaces and their
// binding, resolves, grabs, screenshots and image read-back, each through
// its own unit; GLSL programs of the legacy type; presentation of the
// secondary display windows and of the framebuffer standing for the window.
// Skinning, compute, random-write targets and the other operations not
// given here keep the base device's behaviour. Used by the thread that owns
// the master context.

#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/BuffersGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/RenderStateGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/RenderTargetsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TransformsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/VertexSetupGL.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <map>
#include <memory>

class GfxDeviceGL : public GfxDeviceStub
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    int GetDeviceLevelGL() const override { return 5; }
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
    bool GetSRGBWrite() const override;
    void SetUserBackfaceMode(bool enable) override;
    void SetOddNegativeScale(bool odd) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    void SetViewport(const RectT<int>& rect) override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;

    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    // An outside GL texture (taken as 2D) under an engine id; an id with a
    // record keeps it.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void DeleteTexture(TextureID texture) override;
    TextureTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    // The window's surfaces keep no size of their own: the screen's is theirs.
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    size_t GetRenderSurfaceSize() const override { return sizeof(RenderSurfaceGL); }
    // The create flags are the surface's format.
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // Rows bottom first. False, with the error logged, for a rectangle
    // outside the bound target or a read that failed.
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    // Rows bottom first into the image's rows from destY up, in the image's
    // format; the source rectangle is clipped to the bound target and the
    // pixels outside it are left alone. False, with the error logged, when
    // the rectangle does not fit the image, nothing of it lies on the
    // target, the format cannot be read or the read failed.
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;

    // Legacy GLSL (type 1) programs from their text; other types as the
    // base device makes them (none).
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int programType) const override;
    void DestroyGpuProgram(GpuProgram* program) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void BeforeDrawCall() override;
    void FinishRendering() override;
    // The secondary display windows, then the framebuffer standing for the
    // window copied into it (scaled into its rectangle, the rest black),
    // then the active context's swap.
    void PresentBuffers() override;
    // A window and context for a display beyond the first; false when the
    // display has none to give.
    bool ActivateDisplay(uint32_t displayIndex) override;
    // Rendering into that display's window; false without one.
    bool SetActiveDisplay(uint32_t displayIndex) override;
    void SetStereoTarget(int eye) override;
    void SetActiveContext(void* context) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

    // After another context was made current: no program, buffer 0 bound
    // and the buffer bindings unknown.
    void OnContextSwitch();
    // Outside a frame, the cached buffer bindings become unknown.
    void ResetBufferBindingCache();

    // Building a program leaves it current behind the cache's back.
    void ForgetCurrentProgramGL() { m_BoundProgramName = -1; }
    const RenderStateGL& GetRenderStateGL() const { return m_State; }
    const BufferBindingsGL& GetBufferBindingsGL() const { return m_Bindings; }
    // The framebuffer standing for the window on the active context (0 for
    // the window's own).
    static unsigned GetMainFramebufferGL();
    // The framebuffer render textures are bound through.
    unsigned GetRenderTargetFramebufferGL() const { return m_Targets.GetFramebuffer(); }
    // The size of the bound target; 0 when not known.
    void GetTargetSizeGL(int& width, int& height) const;
    // The name the cache shows bound on the unit; -1 when unknown.
    int GetCachedTextureNameGL(int unit) const { return m_UnitNames[unit]; }

private:
    class DeclarationCache : public VertexDeclarationCache
    {
    public:
        ~DeclarationCache() override { Clear(); }

    protected:
        VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    void ResetStateCache();
    void CopyDefaultFramebufferToWindow();
    // Through the unit cache: no call for what the unit already holds.
    void BindTextureOnUnit(int unit, unsigned target, unsigned name);
    // The id's record for an upload of that dimension, bound on unit 0;
    // null, with the error logged, when it already holds another kind.
    TextureRecordGL* RecordForUpload(TextureID texture, int dim);
    // The render targets made mips since the count was taken: the texture
    // they bound on the active unit is not the one the cache shows.
    void ForgetActiveUnitAfterTargets(int textureBindsBefore);
    // The texture section of a value stream: a count, then the bindings.
    void ApplyTextureBindings(const uint8_t* stream);
    void UseProgram(unsigned name);

    static const int kTextureUnitCount = 32;
    int m_ActiveUnit = -1;
    int m_UnitNames[kTextureUnitCount];

    RenderStateObjectsGL m_Objects;
    RenderStateGL m_State;
    TransformsGL m_Transforms;
    VertexSetupGL m_Vertices;
    BufferBindingsGL m_Bindings;
    DeclarationCache m_Declarations;
    std::map<TextureID, SparseTextureGL> m_SparseTextures;
    RenderTargetBinderGL m_Targets;
    RenderSurfaceGL m_BackColorGL;
    RenderSurfaceGL m_BackDepthGL;
    GlslGpuProgramGL* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParameters = nullptr;
    int m_BoundProgramName = -1;
};

// Makes the master context (level 5), loads GL through GLEW, fills the
// capabilities and asks for the driver's debug messages; null, with the
// reason printed, when any of it fails.
GfxDeviceGL* CreateGfxDeviceGL();
// Frees a device as the engine frees its devices.
struct GfxDeviceGLDeleter
{
    void operator()(GfxDeviceGL* device) const;
};
// Device selection makes renderer 0 with CreateGfxDeviceGL.
void RegisterGfxDeviceFactoryGL();
