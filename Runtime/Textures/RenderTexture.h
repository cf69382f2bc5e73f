#pragma once
// RenderTexture (class 84): a texture the device renders into. It holds a
// description (size, formats, anti-aliasing, dimension, mip and sRGB
// options) that may change only while it has no device surfaces, and up to
// three surfaces that Create makes from it: colour, resolve (multisampled
// textures on devices without implicit resolve) and depth. The class also
// binds render textures or the back buffer as the device's targets, keeps
// the list of live render textures and the map from surface to texture.
// Main thread.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

struct GfxRenderTargetSetup;
struct ShaderPassContext;
namespace ShaderLang
{
struct FastPropertyName;
}

enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 22,
};

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
    kDepthFormatCount = 3,
};

// Binding flags of SetActive.
enum
{
    kRTBindKeepViewport = 1,
    kRTBindPassFlag8 = 2,
    kRTBindColorLoadDontCare = 4,
    kRTBindDepthLoadDontCare = 8,
    kRTBindForce = 16,
};

// Surface flags that Create passes.
enum
{
    kSurfaceFlagMipMap = 2,
    kSurfaceFlagSRGB = 4,
    kSurfaceFlagShadowMap = 8,
    kSurfaceFlagRandomWrite = 16,
    kSurfaceFlagSampleOnlyDepth = 32,
    kSurfaceFlagNoStorage = 64,
    kSurfaceFlagAutoMips = 128,
    kSurfaceFlagVR = 1024,
    kSurfaceFlagBackBufferFlipped = 2048,
};

// Bytes of the surfaces of a description: colour (times the volume depth
// or six faces, plus a third for mips) and depth. 64-bit: large targets
// overflow 32 bits.
int64_t ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                       TextureDimension dimension, bool mipMap);

class RenderTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(RenderTexture, Texture, ClassID(RenderTexture), "RenderTexture")
public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    // ---- Description ----
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDimension(TextureDimension dimension);
    void SetVolumeDepth(int depth);
    void SetAntiAliasing(int samples);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetVR(bool vr);
    void SetEnableRandomWrite(bool randomWrite);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetShadowSamplingMode(int mode);
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    void SetSampleOnlyDepth(bool sampleOnly) { m_SampleOnlyDepth = sampleOnly; }
    void SetAllowVerticalFlip(bool allow) { m_AllowVerticalFlip = allow; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetVR() const { return m_VR; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetSampleOnlyDepth() const { return m_SampleOnlyDepth; }
    bool GetAllowVerticalFlip() const { return m_AllowVerticalFlip; }
    bool IsAntiAliased() const { return m_AntiAliasing > 1; }
    bool GetIsPowerOfTwo() const;
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsSecondaryTextureUsed() const { return m_SecondaryTexIDUsed; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    // What was added to the device's statistic while the surfaces exist.
    int64_t GetAccountedMemory() const { return m_AccountedMemory; }

    // Requested unless the device cannot mip-map render textures of this
    // dimension.
    bool GetSupportedMipMapFlag(bool requested) const;

    // ---- Surfaces ----
    bool Create();
    void Release();
    void DiscardContents();
    void DiscardContents(bool color, bool depth);
    void MarkRestoreExpected();
    void ResolveAntiAliasedSurface();
    void GrabPixels(int x, int y, int width, int height);
    void CorrectVerticalTexelSize(bool positive);
    void SetGlobalProperty(const ShaderLang::FastPropertyName& name, ShaderPassContext& context);

    // ---- Object and Texture ----
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int64_t GetRuntimeMemorySize() const override;
    TextureDimension GetDimension() const override { return m_Dimension; }
    int GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- Binding ----
    static void SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, uint32_t flags = 0);
    static bool SetActive(int colorCount, const RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                          RenderTexture* const* textures, int mipLevel, int face, uint32_t flags);
    static bool SetActive(const GfxRenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags);
    static RenderTexture* GetActive(int index = 0);

    // ---- Class state ----
    // Binds the back buffer and releases every live render texture (the
    // engine's release for a device reset, a mode switch or shut-down: each
    // is made again at its next use).
    static void ReleaseAll();
    // Whether the surfaces being destroyed go in ReleaseAll, not in a
    // script's or an owner's Release.
    static bool IsReleasingAll();
    static int GetLiveRenderTextureCount();
    // The surface-to-texture map lives as long as the device.
    static void CreateSurfaceMap();
    static void DestroySurfaceMap();
    static RenderTexture* FindBySurface(RenderSurfaceHandle surface);
    // Null when render textures are unsupported or creation left no surface.
    static RenderTexture* GetCreatedOrNull(RenderTexture* texture);

    static void InitializeClass();
    static void CleanupClass();

private:
    void OnUpdateExtents(bool mipMap);
    void DestroySurfaces();
    bool RefuseWhenCreated(const char* message) const;
    bool IsNativeDepth() const;
    void LinkFront();
    void Unlink();

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    TextureDimension m_Dimension = kTexDim2D;
    int m_ShadowSamplingMode = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_VR = false;
    bool m_EnableRandomWrite = false;
    bool m_CreatedFromScript = false;
    bool m_SampleOnlyDepth = false;
    bool m_AllowVerticalFlip = true;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    int64_t m_AccountedMemory = 0;
    RenderTexture* m_Prev = nullptr;
    RenderTexture* m_Next = nullptr;
    bool m_Linked = false;
    bool m_SecondaryTexIDUsed = false;
};
