#pragma once
// What the solver writes its output through: an updater naming a system's
// rectangle inside an engine atlas texture's pixel memory, wrapped as the
// kit's texture; the texture factory handed to the update manager; and the
// engine textures that hold GI output. The updaters are read on the solver's
// threads; the engine textures are made on the main thread.

#include "Compat/Enlighten/EnlightenKit.h"

#include <cstdint>

class Texture2D;

class QueltGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    QueltGPUTextureUpdater(int code, int rowPitch, int width, int height, uint8_t* texels, int colorSpace,
                           int rgbmRange, int outputType);
    void Release() override;
    void* GetTexelPointer(int) override { return m_Texels; }
    int GetRowPitch() const override { return m_RowPitch; }
    int IsGpuResident() const override { return 0; }
    int IsCpuWritable() const override { return 1; }
    void BeginUpdate() override {}
    void TexelsWritten() override {}
    void EndUpdate() override {}
    void Invalidate() override {}
    bool HasCode(int code) const override { return code == m_Code; }
    float GetRgbmRange() const override { return float(m_RgbmRange); }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetColorSpace() const override { return m_ColorSpace; }
    int GetOutputType() const { return m_OutputType; }

private:
    int32_t m_Code;
    int32_t m_RowPitch;
    int32_t m_Width;
    int32_t m_Height;
    uint8_t* m_Texels;
    int32_t m_ColorSpace;
    int32_t m_RgbmRange;
    int32_t m_OutputType;
};

class QueltGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit QueltGPUTexture(QueltGPUTextureUpdater* updater) : m_Updater(updater) {}
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    QueltGPUTextureUpdater* m_Updater;
};

// Null for a null updater (the updater is then the caller's still).
QueltGPUTexture* CreateGIGpuTexture(QueltGPUTextureUpdater* updater);
// Null without texels: an output needs memory to write into.
QueltGPUTextureUpdater* CreateGIGpuTextureUpdater(int code, int rowPitch, uint8_t* texels, int width, int height,
                                                  int colorSpace, int rgbmRange, int outputType);

// The update manager's texture factory. The dynamic cubemap request makes
// an RGBA32 GI cubemap, reporting a failure, and hands the kit nothing: no
// engine output reads dynamic cubemaps, so the cubemap goes again at once.
class GITextureFactory : public Enlighten::ITextureFactory
{
public:
    Enlighten::IGpuTexture* CreateTexture2D(int, int, int) override { return nullptr; }
    Enlighten::IGpuTexture* CreateVolumeTexture(int, int, int, int) override { return nullptr; }
    Enlighten::IGpuTexture* CreateDynamicCubemap(int size) override;
    Enlighten::IGpuTexture* CreateProbeTexture(int, int) override { return nullptr; }
};

// A readable RGBA32 (or other format) texture with zeroed own pixels,
// uploaded, hidden and never saved; null for impossible sizes.
Texture2D* CreateGIAtlasTexture(int width, int height, int format, int usageMode, const char* name);
Texture2D* CreateTexture2DObject(int awakeMode, int memoryLabel);
// size x size faces (power of two, at most 4096), zeroed, uploaded, hidden and
// never saved, with trilinear filtering (mode 2); null for other sizes.
class Cubemap;
Cubemap* CreateGICubemap(int size, int format, int usageMode, bool mipMaps);
