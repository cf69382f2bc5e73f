#pragma once
// Texture3D (class 117): a width x height x depth block of uncompressed
// pixels with an optional mip chain, in one CPU buffer uploaded whole.
// Main thread, except reading (the loading thread).

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

class Texture3D : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(Texture3D, Texture, ClassID(Texture3D), "Texture3D")
public:
    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture3D() override;

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipMap);
    bool SetPixels(int count, const ColorRGBAf* colors, int mipLevel);
    bool SetPixels32(int count, const ColorRGBA32* colors, int mipLevel);
    bool GetPixels(ColorRGBAf* out, int mipLevel) const;
    bool GetPixels32(ColorRGBA32* out, int mipLevel) const;
    void RebuildMipMap();
    void Apply(bool updateMipmaps);
    void UploadTexture(bool force);

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetWritableData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    // Byte offset of a level; the data size for the level numbered by the
    // mip count.
    uint64_t GetLevelOffset(int level) const;
    int GetLevelPixelCount(int level) const;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return m_DataSize; }
    TextureDimension GetDimension() const override { return kTexDim3D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }
    bool ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool matchMipToSize,
                          int imageIndex) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    bool CheckLevel(int mipLevel) const;
    void FreeData();
    void DeleteGfxTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
};

// The bytes of the levels below mipCount of a volume; 64-bit.
uint64_t ComputeTexture3DDataSize(int width, int height, int depth, TextureFormat format, int mipCount);
