// Feeds arbitrary bytes to LoadImageIntoTexture: the first byte picks the
// compression asked for and whether the texture had mip levels, the rest is
// the file. The texture is then encoded again, the way scripts use it.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    if (!IsGfxDeviceCreated())
        SetGfxDevice(CreateNullGfxDevice());
    GetGraphicsCaps().hasDXTCompression = true;
    InstallImageFileEncoders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::SetUpObjectProcess();
    if (size == 0)
        return 0;
    const int compression = data[0] & 3;
    const bool mipMaps = (data[0] & 4) != 0;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(4, 4, kTexFormatARGB32, mipMaps ? kTextureInitMipMap : 0, 1);
    LoadImageIntoTexture(*texture, data + 1, size - 1, compression, false);
    if (texture->GetDataWidth() <= 256 && texture->GetDataHeight() <= 256)
    {
        dynamic_array<uint8_t> png(kMemTempAlloc);
        texture->EncodeToPNG(png);
    }
    DestroySingleObject(texture);
    return 0;
}
