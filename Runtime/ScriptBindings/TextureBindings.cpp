/*
 * Lets scripts create, read, write, resize and encode textures of the 2D, cube, volume and sparse
 * kinds. Each call turns the managed self into its native object through Self, or through
 * ReadableSelf where readable pixels are required, and converts managed arrays to a pointer and a
 * count before handing over to the texture class. The creators share one path: produce an object,
 * initialise it, then either bind and awaken it or destroy it and raise. Failures come out in
 * three ways, as a managed exception, a logged error or a null or false result, and scripts can
 * tell these apart.
 */
#include "Runtime/ScriptBindings/TextureBindings.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;
using ScriptBindings::WriteOut;

namespace TextureICalls
{
namespace
{
const char kNotReadable[] = "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.";
// Shared by the 2D, cube and volume creators. The sparse creator raises its own text.
const char kInvalidParameters[] = "Failed to create texture because of invalid parameters.";

// The self check, then the readable test: an unreadable texture raises and
// the call does nothing.
template <class T> T& ReadableSelf(ScriptingObjectPtr self)
{
    T& texture = Self<T>(self);
    // Call this before making any local that owns memory, because a raise leaves the function
    // without releasing it.
    if (!texture.GetIsReadable())
        Scripting::RaiseQueltException(kNotReadable, texture.GetName());
    return texture;
}

// The format scripts see: the pixel record's, else the stored one, else
// ARGB32.
int ReportedFormat(const Texture2D& texture)
{
    return int(texture.GetTextureFormat());
}

// A null array counts as empty, so callers can pass on script arguments without a check of their
// own.
int64_t ArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? Scripting::GetArrayLength(array) : 0;
}

// Null and empty arrays both give a null pointer, because an empty array has no element 0 to take
// the address of. T must have the layout of the managed element, since natives read and write the
// array's memory through it.
template <class T> T* ArrayData(ScriptingArrayPtr array)
{
    return array != nullptr && Scripting::GetArrayLength(array) > 0
               ? static_cast<T*>(Scripting::GetArrayElementPtr(array, 0, sizeof(T)))
               : nullptr;
}

// A managed array's length as the natives' int count; longer arrays than
// an int counts are clamped, which only ever asks for less than they hold.
int ClampedCount(int64_t length)
{
    // For example, an array of 3000000000 elements is passed on as 2147483647.
    return int(std::min<int64_t>(length, INT_MAX));
}

// The managed Color is given the size of ColorRGBAf, so natives can fill the array in place
// through ArrayData with no conversion. The next helper does the same for Color32.
ScriptingArrayPtr NewColorArray(size_t count)
{
    return Scripting::NewManagedArray(GetCoreScriptingClasses().Color, sizeof(ColorRGBAf), count);
}

ScriptingArrayPtr NewColor32Array(size_t count)
{
    return Scripting::NewManagedArray(GetCoreScriptingClasses().Color32, sizeof(ColorRGBA32), count);
}

ScriptingArrayPtr NewByteArray(const void* bytes, size_t size)
{
    ScriptingArrayPtr array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, size);
    // The copy is skipped for size 0: the array has no first element then, and the source may be
    // null, as it is when GetRawTextureData finds no image.
    if (size != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), bytes, size);
    return array;
}

// A mip level's side: the size shifted right by the level (the shift count
// taken modulo 32, as the hardware does), at least minimum.
int LevelSize(int size, int mipLevel, int minimum)
{
    // A side of 64 at level 3 is 8. At level 7 the shift gives 0, which is raised to the minimum.
    // The mask matters because C++ leaves a shift by 32 or more undefined: level 33 shifts by 1.
    return std::max(size >> (mipLevel & 31), minimum);
}

// The object is reset before it is returned, so InitTexture starts from default settings. It has
// no wrapper yet: the caller must either pass it to BindAndAwake or destroy it.
template <class T> T* Produce()
{
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return static_cast<T*>(object);
}

// Binding comes first, so the texture already has its wrapper when the awakening code runs. Call
// this only after initialisation has succeeded.
void BindAndAwake(ScriptingObjectPtr wrapper, Texture& texture)
{
    Scripting::BindWrapperToObject(wrapper, &texture);
    texture.AwakeFromLoad(kAwakeCreatedFromCode);
}

// Levels count from 0, so a texture with 7 levels accepts 0 to 6.
bool ValidMipLevel(const Texture2D& texture, int mipLevel)
{
    return mipLevel >= 0 && mipLevel < texture.CountDataMipmaps();
}
} // namespace

// ---- Texture ----

int Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}
void Texture_set_masterTextureLimit(int limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}
int Texture_get_anisotropicFiltering()
{
    return int(Texture::GetAnisoLimit());
}
void Texture_set_anisotropicFiltering(int mode)
{
    Texture::SetAnisoLimit(Texture::AnisotropicFiltering(mode));
}
void Texture_SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax)
{
    Texture::SetGlobalAnisoLimits(forcedMin, globalMax);
}
int Texture_Internal_GetWidth(ScriptingObjectPtr texture)
{
    return Self<Texture>(texture).GetDataWidth();
}
int Texture_Internal_GetHeight(ScriptingObjectPtr texture)
{
    return Self<Texture>(texture).GetDataHeight();
}
int Texture_get_filterMode(ScriptingObjectPtr self)
{
    return Self<Texture>(self).GetFilterMode();
}
void Texture_set_filterMode(ScriptingObjectPtr self, int mode)
{
    Self<Texture>(self).SetFilterMode(mode);
}
int Texture_get_anisoLevel(ScriptingObjectPtr self)
{
    return Self<Texture>(self).GetAnisoLevel();
}
void Texture_set_anisoLevel(ScriptingObjectPtr self, int level)
{
    Self<Texture>(self).SetAnisoLevel(level);
}
int Texture_get_wrapMode(ScriptingObjectPtr self)
{
    return Self<Texture>(self).GetWrapMode();
}
void Texture_set_wrapMode(ScriptingObjectPtr self, int mode)
{
    Self<Texture>(self).SetWrapMode(mode);
}
float Texture_get_mipMapBias(ScriptingObjectPtr self)
{
    return Self<Texture>(self).GetMipMapBias();
}
void Texture_set_mipMapBias(ScriptingObjectPtr self, float bias)
{
    Self<Texture>(self).SetMipMapBias(bias);
}
void Texture_INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* out)
{
    const Texture& texture = Self<Texture>(self);
    WriteOut(out, Vector2f(texture.GetTexelSizeX(), texture.GetTexelSizeY()));
}
intptr_t Texture_GetNativeTexturePtr(ScriptingObjectPtr self)
{
    return Self<Texture>(self).GetNativeTexturePtr();
}
int Texture_GetNativeTextureID(ScriptingObjectPtr self)
{
    // Only the low 32 bits of the native pointer or handle survive: 0x100000005 is reported as 5.
    // Going through an unsigned type first keeps the narrowing explicit.
    return int(uint32_t(uintptr_t(Self<Texture>(self).GetNativeTexturePtr())));
}

// ---- Texture2D ----

ScriptingObjectPtr Texture2D_get_whiteTexture()
{
    return WrapperFor(GetWhiteTexture());
}
ScriptingObjectPtr Texture2D_get_blackTexture()
{
    return WrapperFor(GetBlackTexture());
}

// The managed object exists before its native texture does, which is why the wrapper is an
// argument and not a result. A failed creation leaves that wrapper unbound.
void Texture2D_Internal_Create(ScriptingObjectPtr wrapper, int width, int height, int format, bool mipmap, bool linear,
                               intptr_t nativeTexture)
{
    Texture2D* texture = Produce<Texture2D>();
    // The 1 is the image count, where the cube creator passes 6. The mipmap flag is the only
    // option that scripts can set here.
    if (!texture->InitTexture(width, height, TextureFormat(format), mipmap ? kTextureInitMipMap : 0, 1, -1,
                              nativeTexture))
    {
        // The texture must be destroyed before the raise, since nothing after the raise runs.
        DestroySingleObject(texture);
        Scripting::RaiseQueltException(kInvalidParameters);
    }
    // The stored value is the reverse of the script's flag: linear gives 0, otherwise 1. It is set
    // before awakening, so that step already sees it.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    BindAndAwake(wrapper, *texture);
}

int Texture2D_get_mipmapCount(ScriptingObjectPtr self)
{
    return Self<Texture2D>(self).CountDataMipmaps();
}
int Texture2D_get_format(ScriptingObjectPtr self)
{
    return ReportedFormat(Self<Texture2D>(self));
}
void Texture2D_UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTexture)
{
    Texture2D& texture = Self<Texture2D>(self);
    // This goes to the device by texture ID. No step here changes the image data held in memory,
    // so pixels read by scripts need not match the new native texture.
    GetGfxDevice().UpdateExternalTextureFromNative(texture.GetTextureID(), nativeTexture, kTexDim2D);
}
void Texture2D_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int x, int y, const ColorRGBAf* color)
{
    // Image 0 is the only one a 2D texture is created with. The cube versions of these calls pass
    // the face in this place.
    ReadableSelf<Texture2D>(self).SetPixel(0, x, y, *color);
}
void Texture2D_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int x, int y, ColorRGBAf* out)
{
    WriteOut(out, ReadableSelf<Texture2D>(self).GetPixel(0, x, y));
}
void Texture2D_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* out)
{
    WriteOut(out, ReadableSelf<Texture2D>(self).GetPixelBilinear(0, u, v));
}

void Texture2D_SetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight,
                         ScriptingArrayPtr colors, int mipLevel)
{
    Texture2D& texture = ReadableSelf<Texture2D>(self);
    // The count travels with the pointer, so the native can compare the array with the block it is
    // asked to write. A null array arrives as a null pointer and 0.
    texture.SetPixels(x, y, blockWidth, blockHeight, ClampedCount(ArrayLength(colors)), ArrayData<ColorRGBAf>(colors),
                      mipLevel, 0);
}

void Texture2D_SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel)
{
    Texture2D& texture = ReadableSelf<Texture2D>(self);
    // A bad level is logged and the call returns, while an unreadable texture has already raised
    // above. Scripts can catch only the second.
    if (!ValidMipLevel(texture, mipLevel))
    {
        ErrorString(Format("SetPixels32 failed: invalid miplevel, must be between 0 and %d", texture.CountDataMipmaps())
                        .c_str());
        return;
    }
    texture.SetPixels32(mipLevel, ArrayData<ColorRGBA32>(colors), ClampedCount(ArrayLength(colors)));
}

void Texture2D_SetBlockOfPixels32(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight,
                                  ScriptingArrayPtr colors, int mipLevel)
{
    Texture2D& texture = ReadableSelf<Texture2D>(self);
    if (!ValidMipLevel(texture, mipLevel))
    {
        ErrorString(Format("SetPixels32 failed: invalid miplevel, must be between 0 and %d", texture.CountDataMipmaps())
                        .c_str());
        return;
    }
    // Read as unsigned, a negative area is larger than any array.
    const int64_t length = ArrayLength(colors);
    // The product is taken in 64 bits because two int sides can overflow an int: 65536 by 65536 is
    // 4294967296, which would wrap to 0 and pass the test.
    const uint64_t area = uint64_t(int64_t(blockWidth) * int64_t(blockHeight));
    if (area > uint64_t(length) || area > uint64_t(INT_MAX))
    {
        ErrorString(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", int(length), blockWidth,
                           blockHeight)
                        .c_str());
        return;
    }
    // This overload takes no element count, so the area test above is what guarantees that the
    // array holds the whole block.
    texture.SetPixels32(x, y, blockWidth, blockHeight, ArrayData<ColorRGBA32>(colors), mipLevel);
}

ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight,
                                      int mipLevel)
{
    const Texture2D& texture = ReadableSelf<Texture2D>(self);
    // An area that does not fit an int, or is negative, has no array.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // This returns null without a log line. For example, a block of 65536 by 65536 has 4294967296
    // texels, more than an int can count.
    if (area < 0 || area > INT_MAX)
        return nullptr;
    // A block larger than the texture fits no level: the native refuses it
    // before writing anything, and a zeroed array of that size (up to 32 GB)
    // is not made.
    if (area != 0 && (blockWidth > texture.GetDataWidth() || blockHeight > texture.GetDataHeight()))
    {
        texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, static_cast<ColorRGBAf*>(nullptr), 0);
        return nullptr;
    }
    ScriptingArrayPtr colors = NewColorArray(size_t(area));
    // A block with a zero area skips the native call and returns an empty array, not null.
    if (area != 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, ArrayData<ColorRGBAf>(colors), 0);
    return colors;
}

ScriptingArrayPtr Texture2D_GetPixels32(ScriptingObjectPtr self, int mipLevel)
{
    const Texture2D& texture = ReadableSelf<Texture2D>(self);
    if (!ValidMipLevel(texture, mipLevel))
    {
        ErrorString(Format("GetPixels32 failed: invalid miplevel, must be between 0 and %d", texture.CountDataMipmaps())
                        .c_str());
        return nullptr;
    }
    // Block formats cannot store a side smaller than their block, so the array must be sized with
    // the same minimum. With a minimum of 4, level 5 of a 64 pixel texture works out as 2 and is
    // raised to 4, giving 16 colours.
    const int minimum = GetMinimumMipSizeForFormat(texture.GetTextureFormat());
    const int width = LevelSize(texture.GetDataWidth(), mipLevel, minimum);
    const int height = LevelSize(texture.GetDataHeight(), mipLevel, minimum);
    const int64_t count = int64_t(width) * height;
    ScriptingArrayPtr colors = NewColor32Array(size_t(count));
    // The array is sized from the same level it is filled from, and the count is passed along as
    // the limit for the write.
    texture.GetPixels32(mipLevel, ArrayData<ColorRGBA32>(colors), ClampedCount(count));
    return colors;
}

bool Texture2D_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable)
{
    // Plain Self is used, so a texture that is not readable can still be loaded into.
    Texture2D& texture = Self<Texture2D>(self);
    const TextureFormat format = texture.GetTextureFormat();
    // The choice depends on the format the texture has before the load: DXT1, DXT3 and DXT5 ask
    // for dithered DXT, anything else for an uncompressed result.
    const int compression = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5
                                ? kImageLoadDXTDithered
                                : kImageLoadUncompressed;
    const int64_t length = data != nullptr ? ArrayLength(data) : 0;
    // Null and empty data both arrive as a null pointer with length 0, and the loader's own result
    // goes back to the script.
    return LoadImageIntoTexture(texture, length > 0 ? ArrayData<uint8_t>(data) : nullptr, size_t(length), compression,
                                markNonReadable);
}

namespace
{
// Shared by the array and the pointer entry points, which differ only in how they find the address
// and the count.
void LoadRawTextureData(ScriptingObjectPtr self, const void* data, int64_t count)
{
    Texture2D& texture = ReadableSelf<Texture2D>(self);
    // A negative count holds no bytes: it must not read as a huge one.
    const size_t size = count > 0 ? size_t(count) : 0;
    // The load is tried first, and the raise needs both a failed load and too little data. If the
    // texture needs 16384 bytes, passing 16000 raises, while a load that fails with enough bytes
    // returns silently.
    if (!texture.LoadRawTextureData(size != 0 ? data : nullptr, size) &&
        int64_t(size) < int64_t(texture.GetRawImageDataSize()))
        Scripting::RaiseQueltException("LoadRawTextureData: not enough data provided (will result in overread).");
}
} // namespace

void Texture2D_LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    LoadRawTextureData(self, ArrayData<uint8_t>(data), ArrayLength(data));
}
void Texture2D_LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, intptr_t data, int size)
{
    // A null pointer is given a count of 0 whatever size the script passed, so it is treated as
    // missing data and its address is not read.
    LoadRawTextureData(self, reinterpret_cast<const void*>(data), data != 0 ? size : 0);
}

ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
{
    const Texture2D& texture = Self<Texture2D>(self);
    const uint8_t* bytes = texture.GetImageData();
    // This call does not demand a readable texture. When no image is in memory the size is taken
    // as 0, and the script gets an empty array instead of an exception.
    const int size = bytes != nullptr ? texture.GetRawImageDataSize() : 0;
    return NewByteArray(bytes, size_t(std::max(size, 0)));
}

void Texture2D_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ReadableSelf<Texture2D>(self).Apply(updateMipmaps, makeNoLongerReadable);
}
bool Texture2D_Resize(ScriptingObjectPtr self, int width, int height, int format, bool hasMipMap)
{
    // Unlike Internal_ResizeWH below, this does not ask for a readable texture. Here the script
    // also supplies the format and the mipmap choice.
    return Self<Texture2D>(self).ResizeWithFormat(width, height, TextureFormat(format),
                                                  hasMipMap ? kTextureInitMipMap : 0);
}
bool Texture2D_Internal_ResizeWH(ScriptingObjectPtr self, int width, int height)
{
    return ReadableSelf<Texture2D>(self).Resize(width, height);
}
void Texture2D_INTERNAL_CALL_Compress(ScriptingObjectPtr self, bool highQuality)
{
    Self<Texture2D>(self).Compress(highQuality);
}

ScriptingArrayPtr Texture2D_PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int padding,
                                         int maximumAtlasSize, bool makeNoLongerReadable)
{
    // The self check first: a raise would leak the inputs' list.
    Texture2D& atlas = Self<Texture2D>(self);
    const int64_t count = ArrayLength(textures);
    // The list has one entry for each element of the script's array, all null at first, so that
    // index i means the same texture here, in the rectangles and in the managed result.
    std::vector<Texture2D*> inputs(static_cast<size_t>(std::max<int64_t>(count, 0)), nullptr);
    for (int64_t i = 0; i < count; ++i)
    {
        Texture2D* texture = ObjectArgument<Texture2D>(Scripting::GetArrayElementObject(textures, size_t(i)));
        if (texture != nullptr && !texture->GetIsReadable())
        {
            // An unreadable input is logged and replaced by null, not removed. Removing it would
            // shift the later textures and pair them with the wrong rectangles.
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            texture = nullptr;
        }
        inputs[size_t(i)] = texture;
    }
    std::vector<Rectf> rects(inputs.size());
    // When packing fails the script gets null, which it can tell apart from an empty array.
    if (!PackTextureAtlasSimple(&atlas, maximumAtlasSize, int(inputs.size()), inputs.data(), rects.data(), padding,
                                true, makeNoLongerReadable))
        return nullptr;
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().Rect, int(sizeof(Rectf)), rects.size());
    // The rectangles are copied as raw memory, so the managed Rect must have the same layout as
    // Rectf. The copy is skipped when there are none, as element 0 would not exist.
    if (array != nullptr && !rects.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(Rectf)), rects.data(), rects.size() * sizeof(Rectf));
    return array;
}

void Texture2D_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int destX, int destY,
                                        bool recalculateMipMaps)
{
    Texture2D& texture = ReadableSelf<Texture2D>(self);
    // The readable test has already run, so a texture that fails both checks raises the readable
    // error and not the security one.
    if (!Texture2D::GetScreenReadAllowed())
        Scripting::RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded "
                                          "texture without proper crossdomain.xml authorization");
    // The rectangle's floats are cut toward zero, so a source x of 10.9 starts at pixel 10. The 0
    // is the image index.
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY,
                       GetGfxDevice().GetInvertProjectionMatrix(), recalculateMipMaps);
}

namespace
{
// The encoded bytes as a new managed array, or null when encoding failed.
ScriptingArrayPtr Encode(ScriptingObjectPtr self, bool png, int quality)
{
    Texture2D& texture = ReadableSelf<Texture2D>(self);
    // The result is declared outside the inner scope so that the native buffer is released at its
    // end, once its bytes have been copied into the managed array.
    ScriptingArrayPtr result = nullptr;
    {
        dynamic_array<uint8_t> buffer(kMemDynamicArray);
        const bool encoded = png ? texture.EncodeToPNG(buffer) : texture.EncodeToJPG(buffer, quality);
        if (encoded)
            result = NewByteArray(buffer.data(), buffer.size());
    }
    return result;
}
} // namespace

ScriptingArrayPtr Texture2D_EncodeToPNG(ScriptingObjectPtr self)
{
    // The quality is not used when encoding PNG, so the 0 is only a filler.
    return Encode(self, true, 0);
}
ScriptingArrayPtr Texture2D_EncodeToJPG(ScriptingObjectPtr self, int quality)
{
    // Out-of-range values are clamped and not refused: 150 encodes as 100 and -5 as 0.
    return Encode(self, false, std::clamp(quality, 0, 100));
}

// ---- Cubemap ----

void Cubemap_Internal_Create(ScriptingObjectPtr wrapper, int size, int format, bool mipmap)
{
    Cubemap* cubemap = Produce<Cubemap>();
    // One size serves for both sides, since cube faces are square, and 6 is the number of faces.
    // The creator takes no native texture, hence the final 0.
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipmap ? kTextureInitMipMap : 0, 6, -1, 0))
    {
        // Left alive it would stay in the object table with no wrapper and
        // no owner.
        DestroySingleObject(cubemap);
        Scripting::RaiseQueltException(kInvalidParameters);
    }
    BindAndAwake(wrapper, *cubemap);
}
int Cubemap_get_mipmapCount(ScriptingObjectPtr self)
{
    return Self<Cubemap>(self).CountDataMipmaps();
}
int Cubemap_get_format(ScriptingObjectPtr self)
{
    return ReportedFormat(Self<Cubemap>(self));
}
void Cubemap_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int face, int x, int y, const ColorRGBAf* color)
{
    ReadableSelf<Cubemap>(self).SetPixel(face, x, y, *color);
}
void Cubemap_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int face, int x, int y, ColorRGBAf* out)
{
    WriteOut(out, ReadableSelf<Cubemap>(self).GetPixel(face, x, y));
}
ScriptingArrayPtr Cubemap_GetPixels(ScriptingObjectPtr self, int face, int mipLevel)
{
    const Cubemap& cubemap = ReadableSelf<Cubemap>(self);
    // A face is read as a whole, so the array size follows from the level: a 64 pixel cubemap at
    // level 2 has sides of 16 and gives 256 colours. The minimum side is 1 here, not the format's
    // block size as in Texture2D_GetPixels32.
    const int size = LevelSize(cubemap.GetDataWidth(), mipLevel, 1);
    // The product is taken in 64 bits, so a large face does not overflow an int before it becomes
    // a size.
    ScriptingArrayPtr colors = NewColorArray(size_t(int64_t(size) * size));
    cubemap.GetPixels(0, 0, size, size, mipLevel, ArrayData<ColorRGBAf>(colors), face);
    return colors;
}
void Cubemap_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int face, int mipLevel)
{
    Cubemap& cubemap = ReadableSelf<Cubemap>(self);
    const int size = LevelSize(cubemap.GetDataWidth(), mipLevel, 1);
    // The block is the whole face at this level. The array's real length goes with it, as scripts
    // may pass more or fewer colours than that.
    cubemap.SetPixels(0, 0, size, size, ClampedCount(ArrayLength(colors)), ArrayData<ColorRGBAf>(colors), mipLevel,
                      face);
}
void Cubemap_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Cubemap& cubemap = ReadableSelf<Cubemap>(self);
    // The flags are set before the image update below, so that the update already sees a texture
    // that is no longer readable. The readable check has to come before both.
    if (makeNoLongerReadable)
    {
        cubemap.SetIsReadable(false);
        cubemap.SetIsUnreloadable(true);
    }
    // The second branch leaves the smaller levels as they are, which keeps colours that a script
    // wrote to them through SetPixels. The first branch would replace them.
    if (updateMipmaps)
        cubemap.UpdateImageData();
    else
        cubemap.UpdateImageDataDontTouchMipmap();
}
void Cubemap_SmoothEdges(ScriptingObjectPtr self, int width)
{
    Self<Cubemap>(self).SmoothEdges(width);
}

// ---- Texture3D ----

void Texture3D_Internal_Create(ScriptingObjectPtr wrapper, int width, int height, int depth, int format, bool mipmap)
{
    Texture3D* texture = Produce<Texture3D>();
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap))
    {
        // As for cube maps: no object is left without a wrapper.
        DestroySingleObject(texture);
        Scripting::RaiseQueltException(kInvalidParameters);
    }
    BindAndAwake(wrapper, *texture);
}
int Texture3D_get_depth(ScriptingObjectPtr self)
{
    return Self<Texture3D>(self).GetDepth();
}
int Texture3D_get_format(ScriptingObjectPtr self)
{
    return int(Self<Texture3D>(self).GetTextureFormat());
}

namespace
{
// The texel count of a volume level; -1 when no managed array can hold it.
int64_t VolumeLevelCount(const Texture3D& texture, int mipLevel)
{
    // The first factor is widened, so the whole product is computed in 64 bits. A volume of 2048
    // on each side has 8589934592 texels at level 0 and gives -1, while level 1 has 1073741824 and
    // is allowed.
    const int64_t count = int64_t(LevelSize(texture.GetDataWidth(), mipLevel, 1)) *
                          LevelSize(texture.GetDataHeight(), mipLevel, 1) * LevelSize(texture.GetDepth(), mipLevel, 1);
    return count <= INT_MAX ? count : -1;
}
} // namespace

ScriptingArrayPtr Texture3D_GetPixels(ScriptingObjectPtr self, int mipLevel)
{
    // The volume calls use plain Self, so no readable exception is raised from here.
    const Texture3D& texture = Self<Texture3D>(self);
    const int64_t count = VolumeLevelCount(texture, mipLevel);
    // A level too large for an array gives null before anything is allocated.
    // Texture3D_GetPixels32 follows the same rule.
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr colors = NewColorArray(size_t(count));
    texture.GetPixels(ArrayData<ColorRGBAf>(colors), mipLevel);
    return colors;
}
ScriptingArrayPtr Texture3D_GetPixels32(ScriptingObjectPtr self, int mipLevel)
{
    const Texture3D& texture = Self<Texture3D>(self);
    const int64_t count = VolumeLevelCount(texture, mipLevel);
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr colors = NewColor32Array(size_t(count));
    texture.GetPixels32(ArrayData<ColorRGBA32>(colors), mipLevel);
    return colors;
}
void Texture3D_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel)
{
    // The native gets the array's own length and not the size of the level, so any comparison of
    // the two is left to it.
    Self<Texture3D>(self).SetPixels(ClampedCount(ArrayLength(colors)), ArrayData<ColorRGBAf>(colors), mipLevel);
}
void Texture3D_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel)
{
    Self<Texture3D>(self).SetPixels32(ClampedCount(ArrayLength(colors)), ArrayData<ColorRGBA32>(colors), mipLevel);
}
void Texture3D_Apply(ScriptingObjectPtr self, bool updateMipmaps)
{
    Self<Texture3D>(self).Apply(updateMipmaps);
}

// ---- SparseTexture ----

void SparseTexture_Internal_Create(ScriptingObjectPtr wrapper, int width, int height, int format, int mipCount,
                                   bool linear)
{
    SparseTexture* texture = Produce<SparseTexture>();
    // The mip count is a number here and not a flag, and the colour space choice goes into the
    // initialisation itself, where the 2D creator sets it afterwards.
    if (!texture->InitTexture(width, height, TextureFormat(format), mipCount, linear))
    {
        // This creator also awakens the texture on the failing path, before destroying it. It is
        // never bound to the wrapper there.
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        DestroySingleObject(texture);
        Scripting::RaiseQueltException("Failed to create sparse texture because of invalid parameters.");
    }
    BindAndAwake(wrapper, *texture);
}
int SparseTexture_get_tileWidth(ScriptingObjectPtr self)
{
    return Self<SparseTexture>(self).GetTileWidth();
}
int SparseTexture_get_tileHeight(ScriptingObjectPtr self)
{
    return Self<SparseTexture>(self).GetTileHeight();
}
bool SparseTexture_get_isCreated(ScriptingObjectPtr self)
{
    return Self<SparseTexture>(self).IsInitialized();
}
void SparseTexture_UpdateTile(ScriptingObjectPtr self, int tileX, int tileY, int mipLevel, ScriptingArrayPtr colors)
{
    // The count is in colours, while the raw version below counts bytes.
    Self<SparseTexture>(self).UploadTileColor32(tileX, tileY, mipLevel, ArrayData<ColorRGBA32>(colors),
                                                ClampedCount(ArrayLength(colors)));
}
void SparseTexture_UpdateTileRaw(ScriptingObjectPtr self, int tileX, int tileY, int mipLevel, ScriptingArrayPtr bytes)
{
    // A null or empty array arrives as a null pointer with size 0. Those are the same arguments
    // that SparseTexture_UnloadTile passes, so such a call acts as an unload.
    Self<SparseTexture>(self).UploadTile(tileX, tileY, mipLevel, ArrayData<uint8_t>(bytes), size_t(ArrayLength(bytes)));
}
void SparseTexture_UnloadTile(ScriptingObjectPtr self, int tileX, int tileY, int mipLevel)
{
    // There is no separate native call for unloading: an upload with no data stands for it.
    Self<SparseTexture>(self).UploadTile(tileX, tileY, mipLevel, nullptr, 0);
}
} // namespace TextureICalls
