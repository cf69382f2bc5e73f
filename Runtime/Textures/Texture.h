#pragma once
// Texture (class 27): the abstract base of every texture asset. This holds
// what the shader property sheets read of a texture: its device texture id,
// its dimension and sizes, its usage mode and stored colour space, and its
// texel size. Main thread, as Object.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

// How a texture's values are to be read (the HDR decode of its "_HDR"
// companion follows it).
typedef int TextureUsageMode;
// 0 linear, 1 sRGB.
typedef int TextureColorSpace;

class Texture : public NamedObject
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Texture, NamedObject, ClassID(Texture), "Texture")
public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    virtual TextureDimension GetDimension() const = 0;
    // The id of the texture at its data size, where it differs from the
    // device-sized one.
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // The size on the device.
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }

    TextureID GetTextureID() const { return m_TexID; }
    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }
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

    QUELT_DECLARE_OBJECT_SERIALIZE()
    // Only the name: each subclass writes its own fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    TextureID m_TexID;
    TextureUsageMode m_UsageMode = 0;
    TextureColorSpace m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
};
