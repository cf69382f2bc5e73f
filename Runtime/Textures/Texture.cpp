#include "Runtime/Textures/Texture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(Texture, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Texture)

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      // Ids come from the device that owns textures; an object made with no
      // device (the builder, tests) has none.
      m_TexID(IsGfxDeviceCreated() ? GetRealGfxDevice().CreateTextureID() : kNoTextureID)
{
}

Texture::~Texture()
{
}

TextureColorSpace Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}
