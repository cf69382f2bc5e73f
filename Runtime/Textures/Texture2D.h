#pragma once
// Texture2D (class 28): a 2D texture asset with an optional CPU copy of its
// pixels in a shared, copy-on-write record. Its pixels are stored inline in
// the object or, named by "m_StreamData", in a resource file beside it,
// from where the asynchronous upload reads them. Main thread, except reading
// and AwakeFromLoadThreaded (the loading thread).

#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"

struct FileTextureUploadInstruction;

// InitTexture flags.
enum
{
    kTextureInitMipMap = 0x1,
    kTextureInitOSDrawingCompatible = 0x8,
    kTextureInitNoFill = 0x10,
    kTextureInitKeepDeviceTexture = 0x20,
    kTextureInitNoPixelRecord = 0x40,
};

// Upload flags of UploadTexture2D.
enum
{
    kUploadTextureAsStored = 0x1,
    kUploadTextureCreate = 0x2,
    kUploadTextureOSDrawingCompatible = 0x4,
    kUploadTextureReadable = 0x10,
};

class Texture2D : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(Texture2D, Texture, ClassID(Texture2D), "Texture2D")
public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    // ---- Data (this file's source) ----
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags = kTextureInitMipMap,
                             int imageCount = 1, int mipCount = -1, intptr_t nativeTexture = 0);
    void InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags, int imageCount,
                             int mipCount);
    bool Resize(int width, int height);
    bool ResizeWithFormat(int width, int height, TextureFormat format, int mipFlag);

    SharedTextureData* AcquireSharedTextureData();
    void UnshareTextureData();
    bool GetImageReferenceInternal(ImageReference* out, int imageIndex, int mipLevel) const;
    uint8_t* GetImageData(int imageIndex = 0) const;
    uint8_t* GetWritableImageData(int imageIndex = 0);
    int GetRawImageDataSize() const { return m_TexData != nullptr ? m_TexData->GetImageSize() : 0; }
    int GetImageCount() const { return m_TexData != nullptr ? m_TexData->GetImageCount() : 0; }
    TextureFormat GetTextureFormat() const;
    virtual TextureFormat GetDataFormat() const { return TextureFormat(m_TextureFormat); }
    int CountDataMipmaps() const;
    const SharedTextureData* GetSharedTextureData() const { return m_TexData; }

    bool IsNonPowerOfTwo() const { return !m_PowerOfTwo; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    bool GetIsUnreloadable() const { return m_IsUnreloadable; }
    bool GetIsUploaded() const { return m_TextureUploaded; }
    bool GetUnscaledTextureUploaded() const { return m_UnscaledTextureUploaded; }
    int GetInitFlags() const { return m_InitFlags; }
    // Once a texture refuses access, reading the screen back is refused for
    // good.
    void SetSecurityPolicyAllowAccess(bool allow);
    bool GetReadAllowed() const { return m_ReadAllowed; }
    static bool GetScreenReadAllowed() { return s_ScreenReadAllowed; }
    static void ResetScreenReadAllowedForTests() { s_ScreenReadAllowed = true; }

    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }

    TextureDimension GetDimension() const override { return TextureDimension(m_TextureDimension); }
    TextureID GetUnscaledTextureID() const override { return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID; }
    TextureID GetUnscaledTextureIDRaw() const { return m_UnscaledTexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }

    // ---- Upload (Texture2DUpload.cpp) ----
    bool IsNPOTAllowed() const override;
    void UpdatePOTStatus();
    virtual void UploadTexture(bool forceCreate);
    void UploadToGfxDevice() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void DeleteGfxTexture();
    void ApplySettings() override;
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Compress(bool highQuality);
    bool LoadRawTextureData(const void* data, size_t size);
    SharedTextureData* AllocateScaledOrPaddedData(TextureFormat format) const;
    void CreateScaledAndPaddedData(SharedTextureData** scaled, SharedTextureData** unscaled);

    // ---- Asynchronous upload (Texture2DStreaming.cpp) ----
    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    bool CreateFileTextureUploadInstruction();
    virtual void UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction);
    virtual AsyncFence GetAsyncFence() const { return m_AsyncFence; }

    // ---- Pixel access (Texture2DPixels.cpp) ----
    bool CheckHasPixelData() const;
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image = 0) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image = 0) const;
    bool GetPixels32(int mip, ColorRGBA32* out, int outCount) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip = 0,
                   int image = 0);
    void SetPixels32(int mip, const ColorRGBA32* colors, int colorCount);
    void SetPixels32(int x, int y, int width, int height, const ColorRGBA32* colors, int mip);
    bool GetWriteImageReference(ImageReference* out, int image, int mip);
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip,
                    bool recalculateMipMaps);
    bool EncodeToPNG(dynamic_array<uint8_t>& out);
    bool EncodeToJPG(dynamic_array<uint8_t>& out, int quality);
    bool ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool matchMipToSize,
                          int imageIndex) override;
    void ExtractCompressedImageInternal(uint8_t* dest, int width, int height, int image) const;
    void ExtractMipLevel(SharedTextureData* dest, int image, int mip, bool copyCompressed, bool bilinear) const;

    void MainThreadCleanup() override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return sizeof(Texture2D); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    // The upload of the stored record: the label of its bytes.
    MemLabelIdentifier GetTextureDataMemoryLabel() const;
    void ReleaseTextureData();
    // Drops the record and sizes after bad stored data, logging why.
    void RefuseStoredData(const char* reason);
    // Leaves no image behind the texture: no record, a size of 0 x 0.
    void ForgetImage();
    // Whether the stored fields describe data InitTexture would make; the
    // reason when not.
    virtual const char* CheckStoredLayout(int width, int height, int format, int imageSize, int imageCount,
                                          int mipCount, uint32_t byteCount) const;
    // The largest image count of the class (6 for cube maps).
    virtual int GetMaxImageCount() const { return 1; }
    // Whether a stored "m_TextureDimension" is one the class keeps: 2, or 1
    // (an old 2D texture, turned into 2 before its upload).
    virtual bool IsStoredDimensionAllowed(int dimension) const
    {
        return dimension == kTexDim2D || dimension == kTexDim1D;
    }
    // The device size of one dimension for this texture's mip flag.
    int DeviceSize(int size, TextureFormat format, bool mipMap) const;
    void UploadFallbackPixel();

    int m_TextureDimension = kTexDim2D;
    int m_Width = 0;
    int m_Height = 0;
    int m_TextureFormat = -1;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_InitFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;
    // The stream data was refused: the fallback pixel stands in for it.
    bool m_StreamRefused = false;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    AsyncFence m_AsyncFence;
    SharedTextureData* m_TexData = nullptr;

    static bool s_ScreenReadAllowed;
};

// Usage mode whose non-power-of-two data is only padded, never scaled.
const int kTextureUsagePadOnly = 6;

inline bool IsPowerOfTwoSize(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The device size rule for one dimension (also the asynchronous upload's).
int GetTextureDeviceSize(int size, TextureFormat format, bool mipMap);
