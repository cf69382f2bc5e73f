#pragma once
// The parts of the Direct3D 9 device that live in units of their own:
// textures and samplers, render surfaces and target binding, programs and
// shader constants, pixel reads, and secondary displays. GfxDeviceD3D9
// forwards its device operations to them; a unit left unset answers what a
// device without the feature answers (nothing bound, nothing read, no
// program). Each unit is owned by whoever installs it and is called on the
// thread that owns the device.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstddef>
#include <cstdint>

struct GfxRenderTargetSetup;

class D3D9TextureUnit
{
public:
    virtual ~D3D9TextureUnit() = default;
    virtual void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int lightmapFormat,
                                 int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                   int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void SetTextures(int stage, int count, const GfxTextureBinding* textures) = 0;
    virtual void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                                  bool hasMipMaps, int colorSpace, int shadowSamplingMode) = 0;
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) = 0;
    virtual void UnregisterNativeTexture(TextureID texture) = 0;
    virtual intptr_t GetNativeTexturePointer(TextureID texture) = 0;
};

// Render surfaces are RenderSurfaceD3D9 records (GfxDeviceD3D9.h).
class D3D9RenderTargetUnit
{
public:
    virtual ~D3D9RenderTargetUnit() = default;
    virtual bool CreateColorSurface(RenderSurfaceBase* surface, uint32_t renderTextureFormat) = 0;
    virtual bool CreateDepthSurface(RenderSurfaceBase* surface, uint32_t depthKind) = 0;
    virtual void DestroySurface(RenderSurfaceBase* surface) = 0;
    // The whole binding, the back-buffer proxies translated; the device has
    // already forgotten its blend state when something was bound.
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0;
    virtual RenderSurfaceHandle GetActiveColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveDepthSurface() const = 0;
    virtual int GetActiveTargetCount() const = 0;
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;
    // False for the dummy colour surface of a depth-only target.
    virtual bool IsColorWriteAllowed() const = 0;
    // No sRGB colour surface and not the back buffer.
    virtual bool IsLinearTarget() const = 0;
    // The device's back-buffer surfaces went (reset, loss, destruction):
    // forget them as remembered or active targets.
    virtual void ForgetBackBufferSurfaces() = 0;
};

class D3D9ProgramUnit
{
public:
    virtual ~D3D9ProgramUnit() = default;
    virtual GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) = 0;
    virtual void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                      const uint8_t* const* paramsBuffer) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual bool IsShaderActive(int stage) const = 0;
    virtual void DestroyGpuProgram(GpuProgram* program) = 0;
    virtual void DestroySubProgram(ShaderLang::SubProgram* subProgram) = 0;
    // Built-in matrices and the waiting constant ranges, before each draw.
    virtual void BeforeDrawCall() = 0;
    // Every cached register holds nothing known; no current shaders.
    virtual void InvalidateConstants() = 0;
};

class D3D9ReadbackUnit
{
public:
    virtual ~D3D9ReadbackUnit() = default;
    virtual bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;
};

class D3D9DisplayUnit
{
public:
    virtual ~D3D9DisplayUnit() = default;
    virtual bool ActivateDisplay(uint32_t displayIndex) = 0;
    virtual bool SetDisplayRenderTarget(uint32_t displayIndex) = 0;
    // Presents every display with a swap chain while the device is not lost
    // (each present runs the device's frame queue step, a lost result marks
    // the device lost), then binds the main back buffer again.
    virtual void PresentDisplays() = 0;
    // Before a reset: every display's swap chain and surfaces; windows stay.
    virtual void ReleaseSwapChains() = 0;
    // After recovery: a new swap chain for each display with a window.
    virtual void RecreateSwapChains() = 0;
    // With the device: surfaces, swap chains and windows.
    virtual void DestroyDisplays() = 0;
};

// What the device forwards to; null members are left out.
struct D3D9DeviceUnits
{
    D3D9TextureUnit* textures = nullptr;
    D3D9RenderTargetUnit* targets = nullptr;
    D3D9ProgramUnit* programs = nullptr;
    D3D9ReadbackUnit* readback = nullptr;
    D3D9DisplayUnit* displays = nullptr;
};
