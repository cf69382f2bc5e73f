#pragma once
// ProceduralTexture (class 186): one output texture of a procedural
// material. Its pixels come from generation (UploadOutput), from pixels
// baked into the asset, or, until either arrives, from a 1 x 1 opaque blue
// placeholder. It keeps the output's description, may keep its first level
// in memory for read-back, and rebinds itself into a renderer's material
// copy after its first upload. Main thread only.

#include "Runtime/ProceduralMaterials/ProceduralMaterialData.h"
#include "Runtime/Textures/Texture.h"

#include <vector>

class ProceduralMaterial;

// One generated output: the mip chain (0 mips: the full chain).
struct OutputTextureBuffer
{
    uint8_t* pixels = nullptr;
    size_t size = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelOrder = 0;
    uint8_t mipCount = 0;
};

struct ProceduralBakedParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 62;

    static const char* GetTypeString() { return "TextureParameters"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

class ProceduralTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture, ClassID(ProceduralTexture), "ProceduralTexture")
public:
    // Upload states.
    enum
    {
        kNothingUploaded = 0,
        kPlaceholderUploaded = 1,
        kBakedUploaded = 3,
        kGeneratedUploaded = 4,
    };
    // Bits of the output flag word.
    enum
    {
        kFlagDeviceTexture = 0x2,
        kFlagRebindAfterUpload = 0x4,
        kFlagClearedByCopy = 0x8,
    };

    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    int64_t GetRuntimeMemorySize() const override { return 0; }

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    bool IsNPOTAllowed() const override { return false; }
    bool HasMipMap() const override { return m_DataMipCount != 1; }
    int CountMipmaps() const override { return m_DataMipCount; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool matchMipToSize,
                          int imageIndex) override;

    void UploadOutput(OutputTextureBuffer& buffer);
    bool GetPixels32(int width, int height, ColorRGBA32* pixels);
    ProceduralTexture* CreateCopy(ProceduralMaterial* material);
    void RebindInMaterial();
    void SetOwnerIfNone(ProceduralMaterial* material);
    // Looked up by instance ID: a destroyed owner reads as none.
    ProceduralMaterial* GetOwner() const;
    void ForgetDeviceData();
    void SetFromOutputDesc(const ProceduralOutputDesc& desc);
    // The output fields as a description.
    const ProceduralOutputDesc& GetOutputFields() const { return m_Output; }
    ProceduralOutputDesc& GetOutputFields() { return m_Output; }
    int GetUploadState() const { return m_Output.uploadState; }
    int GetEffectiveFormat() const { return m_Output.textureFormat; }
    int GetDataFormat() const { return m_DataFormat; }
    bool HasAlpha() const { return m_Output.format == 0 || m_Output.format == 1; }
    std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
    ProceduralBakedParameters& GetBakedParameters() { return m_BakedParameters; }
    PPtr<ProceduralMaterial>& GetSubstanceMaterial() { return m_SubstanceMaterial; }
    TextureID GetPlaceholderTextureID() const { return m_PlaceholderTextureID; }
    // The effective format from Format and the usage mode.
    void DeriveTextureFormat();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void DeleteDeviceTexture();
    void UploadPlaceholder();
    void UploadBaked();
    int ActiveColorSpace() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    int m_OwnerID = 0;
    int m_DataWidth = 0;
    int m_DataHeight = 0;
    int m_DataMipCount = 0;
    int m_DataFormat = 62;
    std::vector<uint8_t> m_BakedData;
    ProceduralBakedParameters m_BakedParameters;
    TextureID m_PlaceholderTextureID;
    ProceduralOutputDesc m_Output;
};
