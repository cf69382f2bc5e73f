/*
 * Keeps just enough state for its getters to agree with the setters before them: matrices,
 * viewport, scissor, sRGB write and wireframe. Most other operations do nothing, and the creating
 * ones answer null or success. Transform state is shared with the inherited built-in shader
 * parameters, which hold the view matrix and the device's projection. Setting the view also resets
 * the world matrix, so a caller sets the view first and the world after it. Sub-program deletion
 * is the one call passed on to a function outside the class.
 */
#pragma once
// A device that gives every required operation the simplest body that keeps
// its answers consistent, and inherits everything else from the base. It
// draws nothing; the player uses it for the null device until that device
// arrives, and tests derive their recording devices from it.

#include "Runtime/GfxDevice/GfxDevice.h"

namespace ShaderLang
{
// Declared by hand so that DestroySubProgram below can call it; the definition has to be linked in
// wherever this class is used.
void DeleteSubProgram(GfxDevice& device, SubProgram* subProgram);
}

class GfxDeviceStub : public GfxThreadableDevice
{
public:
    // m_Renderer is inherited, so it is assigned in the body: a constructor's initializer list can
    // name only the class's own members and its bases.
    explicit GfxDeviceStub(GfxDeviceRenderer renderer = kGfxRendererNull) { m_Renderer = renderer; }

    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    // The four state creators return null, which does no harm here because the matching setters
    // ignore the pointer they get.
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() const override { return m_SRGBWrite; }
    // This flag and the forced cull mode are stored in inherited members, so inherited code that
    // resets them is seen by the base's getters too.
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int cullMode) override { m_ForceCullMode = cullMode; }
    void SetWireframe(bool enable) override { m_Wireframe = enable; }
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    // The view lives only in the built-in parameters. The world matrix falls back to identity, so
    // a world matrix set before this call is lost.
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
        m_World = Matrix4x4f::identity;
    }
    // Two copies are kept. m_Projection stays as the caller gave it, while the built-in one is
    // what shaders see and may be changed afterwards, for instance by SetInvertProjectionMatrix.
    // GetProjectionMatrix and GetDeviceProjectionMatrix can therefore differ.
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        m_Projection = matrix;
        m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = matrix;
    }
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_World; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParamValues.GetMatrixParam(kShaderMatView); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override
    {
        return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
    }
    void SetOddNegativeScale(bool) override {}
    void SetViewport(const RectT<int>& rect) override { m_Viewport = rect; }
    RectT<int> GetViewport() const override { return m_Viewport; }
    // Setting a rectangle also turns the scissor on. DisableScissor clears only the flag, so
    // GetScissorRect still returns the last rectangle.
    void SetScissorRect(const RectT<int>& rect) override
    {
        m_Scissor = rect;
        m_ScissorEnabled = true;
    }
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int> GetScissorRect() const override { return m_Scissor; }
    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    bool IsShaderActive(int) const override { return false; }
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override
    {
        ShaderLang::DeleteSubProgram(*this, subProgram);
    }
    void SetRenderTargets(const GfxRenderTargetSetup&) override {}
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int) const override { return m_BackBufferColor; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_BackBufferDepth; }
    int GetActiveRenderTargetCount() const override { return 1; }
    // The plain base size is enough because this device keeps no platform fields of its own behind
    // a surface.
    size_t GetRenderSurfaceSize() const override { return sizeof(RenderSurfaceBase); }
    // True means success, so the surface comes back without kSurfaceCreateFailed in its flags.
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
    bool IsValidState() const override { return true; }
    void FinishRendering() override {}
    // False tells the caller that no pixels were written to the buffer; ReadbackImage answers the
    // same way.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return nullptr; }
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}

protected:
    Matrix4x4f m_World = Matrix4x4f::identity;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    RectT<int> m_Viewport;
    RectT<int> m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
};
