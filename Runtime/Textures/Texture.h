#pragma once
// Texture (class 27): the abstract base of every texture asset. It owns what
// all textures share: the sampler settings, the device texture id, the
// usage mode and stored colour space, a reference count, the texel size and
// the mip count; and the process-wide texture state: the master texture
// limit, the anisotropic filtering limits and the map from device texture
// ids to texture objects. Main thread, as Object.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureSettings.h"

// How a texture's values are to be read (the HDR decode of its "_HDR"
// companion follows it).
typedef int TextureUsageMode;
// 0 linear, 1 sRGB.
typedef int TextureColorSpace;

class Texture : public NamedObject
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Texture, NamedObject, ClassID(Texture), "Texture")
public:
    enum AnisotropicFiltering
    {
        kAnisoDisable = 0,
        kAnisoPerTexture = 1,
        kAnisoForceOn = 2,
    };

    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    virtual TextureDimension GetDimension() const = 0;
    // Only render textures sample shadows otherwise.
    virtual int GetShadowSamplingMode() const { return 2; }
    // The id of the texture at its data size, where it differs from the
    // device-sized one.
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNPOTAllowed() const { return false; }
    // The size on the device.
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    // Sends the sampler state for the texture id.
    virtual void ApplySettings();
    // Texture classes without device data of their own keep these empty.
    virtual void UnloadFromGfxDevice(bool /*forceUnloadAll*/) {}
    virtual void UploadToGfxDevice() {}
    virtual bool ExtractImageImpl(ImageReference* /*dest*/, ImageReference::BlitMode /*mode*/, bool /*matchMipToSize*/,
                                  int /*imageIndex*/)
    {
        return false;
    }

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    TextureID GetTextureID() const { return m_TexID; }
    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    // The stored colour space in a linear-space project, else 0 (no sRGB
    // conversion when sampling).
    TextureColorSpace GetActiveTextureColorSpace() const;
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }

    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    // Store only.
    void SetUsageModeNoDirtyNoApply(TextureUsageMode mode) { m_UsageMode = mode; }
    void SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace space) { m_ColorSpace = space; }
    // Each stores and re-applies only when the value changes (a NaN bias
    // always does).
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetMipMapBiasNoDirty(float bias) { SetMipMapBias(bias); }
    void SetUsageMode(TextureUsageMode mode);
    void SetStoredColorSpace(TextureColorSpace space);

    intptr_t GetNativeTexturePtr();
    // Not atomic: main thread. The count going from 1 to 0 destroys the
    // object.
    void Retain() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Bilinear, from the level that matches the destination size.
    bool ExtractImage(ImageReference* dest, int imageIndex = 0)
    {
        return ExtractImageImpl(dest, ImageReference::kBlitBilinear, true, imageIndex);
    }
    bool ExtractImageQuality(ImageReference* dest, ImageReference::BlitMode mode, int imageIndex = 0)
    {
        return ExtractImageImpl(dest, mode, false, imageIndex);
    }

    // The id map. An id already there keeps its entry.
    static Texture* FindTextureByID(TextureID id);
    static void TextureIDMapInsert(TextureID id, Texture* texture);
    static void TextureIDMapErase(TextureID id);

    static int GetMasterTextureLimit() { return s_MasterTextureLimit; }
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static AnisotropicFiltering GetAnisoLimit() { return s_AnisoLimit; }
    static void SetAnisoLimit(AnisotropicFiltering mode);
    // -1 stands for the defaults, 9 and 16.
    static void SetGlobalAnisoLimits(int forcedMin, int globalMax);
    static void GetGlobalAnisoLimits(int& forcedMin, int& globalMax);
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);
    // Procedural textures are reloaded by their materials' module.
    typedef void (*ProceduralReloadHook)(bool unload, bool reload);
    static void SetProceduralReloadHook(ProceduralReloadHook hook) { s_ProceduralReloadHook = hook; }

    static void InitializeClass();
    static void CleanupClass();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // Only the name: each subclass writes its own fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    TextureUsageMode m_UsageMode = 0;
    TextureColorSpace m_ColorSpace = 0;
    int m_RefCount = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;

private:
    static void ApplyAnisoClamp();

    static ProceduralReloadHook s_ProceduralReloadHook;
    static int s_MasterTextureLimit;
    static AnisotropicFiltering s_AnisoLimit;
    static int s_GlobalAnisoMin;
    static int s_GlobalAnisoMax;
};
