#pragma once
// BaseVideoTexture (class 237): the abstract texture fed by a video source
// through a CPU image buffer of 32-bit pixels (bytes alpha, red, green,
// blue; bottom row first, one spare row before the first). It makes and
// refreshes the device texture from the buffer. Every live video texture is
// in one list, which the audio module walks each frame. Main thread only.

#include "Runtime/Textures/Texture.h"

#include <cstdint>
#include <vector>

class BaseVideoTexture : public Texture
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(BaseVideoTexture, Texture, ClassID(BaseVideoTexture), "BaseVideoTexture")
public:
    // Larger buffers are refused, whatever the source asks.
    static constexpr int kMaxVideoTextureDimension = 4096;

    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNPOTAllowed() const override { return false; }
    int64_t GetRuntimeMemorySize() const override { return int64_t(m_Width) * int64_t(m_Height) * 4; }
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    void MainThreadCleanup() override;
    bool ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool matchMipToSize,
                          int imageIndex) override;

    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    virtual void UploadTextureData();
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    // Two operations without effect in this player.
    virtual void VideoHookA() {}
    virtual void VideoHookB() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual int GetBufferTextureFormat() const { return kTexFormatARGB32; }

    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetUsesImageBuffer(bool uses) { m_UsesImageBuffer = uses; }

    // Over every live video texture.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    static void VideoTextureHookA();
    static void VideoTextureHookB();
    static const std::vector<BaseVideoTexture*>& GetVideoTextures();

protected:
    // Uploads the buffer as a new device texture and sets its sampler.
    void CreateGfxTextureAndUploadData();
    void DeleteGfxTexture();
    void SetDidUpdateThisFrame(bool updated) { m_DidUpdateThisFrame = updated; }

private:
    void RemoveFromVideoTextureList();

    uint32_t* m_ImageBuffer = nullptr;     // the first pixel (one row into the allocation)
    uint32_t* m_ImageAllocation = nullptr; // what was allocated
    int m_Width = 16;
    int m_Height = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_UsesImageBuffer = true;
    bool m_InList = false;
};
