#pragma once
// The device of renderer 4 ("Null"): accepts every call, keeps just enough
// state to answer what rendering code asks, draws nothing and owns no GPU.
// Always created directly (it never runs behind the worker thread); the
// thread that created it owns it.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"

// Whether null devices made from now on ask for partial texture writes
// through the CPU image (the caps flag updatesTexturesThroughCpuImage).
void SetNullDeviceCpuImageTextureUpdates(bool enabled);

class NullGfxDevice : public GfxThreadableDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    void SetInvertProjectionMatrix(bool) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() const override { return false; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetWorldMatrix(const Matrix4x4f&) override {}
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetOddNegativeScale(bool) override {}
    void SetViewport(const RectT<int>&) override {}
    RectT<int> GetViewport() const override { return RectT<int>(0, 0, 1, 1); }
    void SetScissorRect(const RectT<int>&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    RectT<int> GetScissorRect() const override { return RectT<int>(0, 0, 1, 1); }
    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, const ShaderPropertySheet*,
                              const ShaderPropertySheet*) override
    {
    }
    bool IsShaderActive(int) const override { return false; }
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int, int) override {}
    // Empty buffer objects: nothing is ever uploaded or mapped.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void UpdateBuffer(GfxBuffer*, int, int, size_t, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout&) override { return nullptr; }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
    }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    // The null device's surface record has nothing beyond the shared part.
    size_t GetRenderSurfaceSize() const override { return sizeof(RenderSurfaceBase); }
    // Surfaces are made with nothing behind them.
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, uint32_t) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, uint32_t) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    int GetFrameStatsTiming() const override { return 0; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentBuffers() override {}
    // Never lost.
    bool IsValidState() const override { return true; }
    bool HandleInvalidState() override { return true; }
    void FinishRendering() override {}
    // The immediate-mode calls are dropped.
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int, float, float, float) override {}
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override {}
    void ImmediateEnd() override {}
    // Success with no pixels written: the caller's buffer stays as it was.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return true; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return true; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void OnDeviceCreated(bool) override {}
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}
    // One more operation after the threadable device's; it does nothing.
    virtual void NullDeviceReserved() {}
    // Registers the native object for the id, as the base does, and keeps
    // what the last call passed.
    void UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                         TextureDimension dimension) override;
    struct ExternalTextureUpdate
    {
        TextureID texture = kNoTextureID;
        intptr_t nativeTexture = 0;
        TextureDimension dimension = kTexDimNone;
        int count = 0;
    };
    const ExternalTextureUpdate& GetLastExternalTextureUpdate() const { return m_LastExternalUpdate; }

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldView;
    RenderSurfaceHandle m_ActiveColorSurfaces[kMaxSupportedRenderTargets];
    RenderSurfaceHandle m_ActiveDepthSurface;
    int m_ActiveColorCount;
    ExternalTextureUpdate m_LastExternalUpdate;
};

// Writes the null device's capabilities, makes the device and logs its
// "NullGfxDevice:" lines. The result is never null.
GfxDevice* CreateNullGfxDevice();
