/*
 * Generates the engine's helper textures in memory and publishes them in three ways: through the
 * getters, as a default id and binding per dimension, and in 20 of the device's built-in slots.
 * Each texture takes the same path: MakeBuiltin creates the object, Make2D, MakeCube or Make3D
 * fills its data from a small function or value, and an update or Apply call follows.
 * InitializeBuiltinTextures reads the device caps to choose formats and to decide on volumes, so
 * they must be settled before it runs. The cleanup resets the random generator too, so a later run
 * produces the same pixels.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Shaders/ShaderLang/ShaderParameterValues.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture3D.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
const int kBuiltinHideFlags = 61;

// Plain pointers: overwriting the set does not destroy the textures, so the cleanup destroys them
// first. The two Texture3D pointers stay null on a device without 3D textures.
struct BuiltinTextureSet
{
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Texture3D* default3D = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture3D* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
};
BuiltinTextureSet gBuiltins;
bool gBuiltinsInitialized = false;
// Both tables are indexed by texture dimension up to and including kTexDimAny, hence the + 1.
TextureID gDefaultTextureIDs[kTexDimAny + 1] = {};
BuiltinTexEntry gDefaultBindings[kTexDimAny + 1] = {};

// xorshift128 seeded from 0 by x * 1812433253 + 1; it lives for the process.
struct BuiltinRandom
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    // Shifts the four words down by one and mixes the oldest and the newest into the new w, which
    // is also the result. On the first call x is 0, so t is 0 and the result is 1900727103 ^
    // (1900727103 >> 19) = 1900727103 ^ 3625 = 1900725526.
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
BuiltinRandom gBuiltinRandom;

// Clamps first, since converting an out-of-range float to a byte is undefined, then rounds to
// nearest: 0.5 gives 128 and 1 gives 255.
uint8_t UnitToByte(float v)
{
    v = std::min(std::max(v, 0.0f), 1.0f);
    return uint8_t(v * 255.0f + 0.5f);
}

// Object::Produce returns a plain Object, and the cast relies on the class ID passed in being T's
// own. The built-in textures are all created here, so they share the same hide flags.
template <class T> T* MakeBuiltin()
{
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    T* texture = static_cast<T*>(object);
    texture->Reset();
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    texture->SetHideFlags(kBuiltinHideFlags);
    return texture;
}

typedef std::function<void(uint8_t* pixel, int x, int y, int width, int height)> PixelGenerator;

// Calls generate once per pixel, left to right and then row by row, with the address of the
// pixel's first byte. The order matters where the generator keeps state, as the random rotations
// do. Just the first image is written, and the update call afterwards is left to the caller.
Texture2D* Make2D(const char* name, int width, int height, TextureFormat format, bool mips, int colorSpace,
                  const PixelGenerator& generate)
{
    Texture2D* texture = MakeBuiltin<Texture2D>();
    texture->InitTexture(width, height, format, mips ? kTextureInitMipMap : 0, 1, -1, 0);
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    texture->SetName(name);
    uint8_t* pixel = texture->GetWritableImageData(0);
    const int bpp = GetTextureFormatBytesPerPixel(format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += bpp)
            generate(pixel, x, y, width, height);
    texture->SetAnisoLevel(0);
    return texture;
}

// The bytes are captured by value because the returned function outlives this call. It writes four
// bytes, so it fits 4-byte formats and would overrun smaller ones.
PixelGenerator Constant(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return [=](uint8_t* p, int, int, int, int)
    {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    };
}

void Clamp(Texture& texture)
{
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

// 0 to 1 curve values into R16 or Alpha8.
void StoreUnit(uint8_t* p, TextureFormat format, float value)
{
    // There is no clamp here: a value outside 0 to 1 would not fit the integer, so callers must
    // pass it in range. The memcpy avoids writing a 16-bit value through a byte pointer.
    if (format == kTexFormatR16)
    {
        const uint16_t v = uint16_t(value * 65535.0f + 0.5f);
        std::memcpy(p, &v, 2);
    }
    else
        p[0] = uint8_t(value * 255.0f + 0.5f);
}

// A 4 x 4 grid in rows. 0 to 7 occur once each and set the order in which pixels join; the eight
// cells with 9 stay dark in layers 0 to 7 and are set in layers 8 to 15.
const int kDitherPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

// Layers 0 to 7 set as many pixels as their number. From 8 on the test turns round, so layer L is
// the exact complement of layer 15 - L: layer 7 sets the 7 cells below 7, layer 8 the other 9, and
// layer 15 all 16.
uint8_t DitherValue(int layer, int x, int y)
{
    const int pattern = kDitherPattern[y * 4 + x];
    if (layer <= 7)
        return pattern < layer ? 255 : 0;
    return pattern >= 15 - layer ? 255 : 0;
}

// One RGBA32 pixel per face, so the 4 bytes set are the whole face and alpha takes the same value
// as the colours.
Cubemap* MakeCube(const char* name, uint8_t value)
{
    Cubemap* cube = MakeBuiltin<Cubemap>();
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1, 0);
    cube->SetStoredColorSpaceNoDirtyNoApply(1);
    cube->SetName(name);
    for (int face = 0; face < 6; ++face)
        std::memset(cube->GetWritableImageData(face), value, 4);
    cube->UpdateImageDataDontTouchMipmap();
    Clamp(*cube);
    return cube;
}

// x runs fastest, then y, then z, and the byte from value is repeated over all the channels of a
// pixel. As with Make2D, the caller has to follow up, here with Apply.
Texture3D* Make3D(const char* name, int width, int height, int depth, TextureFormat format,
                  const std::function<uint8_t(int x, int y, int z)>& value)
{
    Texture3D* texture = MakeBuiltin<Texture3D>();
    texture->InitTexture(width, height, depth, format, false);
    texture->SetStoredColorSpaceNoDirtyNoApply(format == kTexFormatAlpha8 ? 0 : 1);
    texture->SetName(name);
    uint8_t* p = texture->GetWritableData();
    const int bpp = GetTextureFormatBytesPerPixel(format);
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, p += bpp)
                std::memset(p, value(x, y, z), bpp);
    return texture;
}

// The function registered with the shader code; out-of-range dimensions are dealt with by
// GetDefaultTextureBinding.
const BuiltinTexEntry& DefaultBindingForShaders(int dimension)
{
    return GetDefaultTextureBinding(dimension);
}

// A null texture clears the slot to no texture and dimension 0. That happens for the 3D dither
// mask when volumes are not supported.
void SetDeviceSlot(int slot, const Texture* texture)
{
    BuiltinTexEntry& entry = GetGfxDevice().GetBuiltinParamValues().textures[slot];
    entry.textureID = texture != nullptr ? texture->GetTextureID() : kNoTextureID;
    entry.texDim = texture != nullptr ? texture->GetDimension() : 0;
}
} // namespace

void InitializeBuiltinTextures()
{
    if (gBuiltinsInitialized)
        return;
    gBuiltinsInitialized = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    BuiltinTextureSet& b = gBuiltins;

    // With the usual 2v - 1 decoding, 127 gives about -0.004 and 255 gives 1, a normal pointing
    // straight out of the surface.
    b.normalMap = Make2D("QueltNormalMap", 4, 4, kTexFormatRGBA32, false, 0, Constant(127, 127, 255, 127));
    b.normalMap->UpdateImageDataDontTouchMipmap();
    b.white = Make2D("QueltWhite", 4, 4, kTexFormatRGBA32, false, 1, Constant(255, 255, 255, 255));
    b.white->UpdateImageDataDontTouchMipmap();
    b.black = Make2D("QueltBlack", 4, 4, kTexFormatRGBA32, false, 1, Constant(0, 0, 0, 0));
    b.black->UpdateImageDataDontTouchMipmap();
    b.randomRotation = Make2D("QueltRandomRotation", 16, 16, kTexFormatRGBA32, false, 0,
                              [](uint8_t* p, int, int, int, int)
                              {
                                  // The low 23 bits are scaled by about 1 / 2^23 to a fraction
                                  // from 0 to 1 and then to a full turn. The pixel holds the
                                  // rotation matrix c, -s, s, c, each moved from -1..1 to 0..1; an
                                  // angle of 0 gives 255, 128, 128, 255.
                                  const float angle = float(gBuiltinRandom.Next() & 0x7FFFFF) * 1.192093e-7f * kTwoPI;
                                  const float c = std::cos(angle), s = std::sin(angle);
                                  p[0] = UnitToByte(c * 0.5f + 0.5f);
                                  p[1] = UnitToByte(0.5f - s * 0.5f);
                                  p[2] = UnitToByte(0.5f + s * 0.5f);
                                  p[3] = UnitToByte(c * 0.5f + 0.5f);
                              });
    b.randomRotation->UpdateImageDataDontTouchMipmap();
    b.red = Make2D("QueltRed", 4, 4, kTexFormatRGBA32, true, 1, Constant(255, 0, 0, 0));
    b.red->UpdateImageData();
    b.grey = Make2D("QueltGrey", 4, 4, kTexFormatRGBA32, false, 1, Constant(127, 127, 127, 127));
    b.grey->UpdateImageDataDontTouchMipmap();
    // x is stored directly as the byte, which works because the width is exactly 256.
    b.grayscaleRamp = Make2D("QueltGrayscaleRamp", 256, 2, kTexFormatRGBA32, false, 0,
                             [](uint8_t* p, int x, int, int, int) { std::memset(p, x, 4); });
    b.grayscaleRamp->UpdateImageDataDontTouchMipmap();
    Clamp(*b.grayscaleRamp);
    b.halo = Make2D("QueltHalo", 64, 64, kTexFormatAlpha8, false, 0,
                    [](uint8_t* p, int x, int y, int w, int h)
                    {
                        // The half pixel puts the centre between pixels 31 and 32, which get -1/64
                        // and +1/64, so the halo is symmetric. Towards the corners u * u + v * v
                        // passes 1; the min below holds it there, so the byte ends at 0 instead of
                        // going negative.
                        const float u = (float(x) - float(w / 2) + 0.5f) / float(w / 2);
                        const float v = (float(y) - float(h / 2) + 0.5f) / float(h / 2);
                        const float d = std::min(u * u + v * v, 1.0f);
                        p[0] = uint8_t((1.0f - d) * 255.0f + 0.5f);
                    });
    b.halo->UpdateImageDataDontTouchMipmap();
    Clamp(*b.halo);
    // Shared by both curve textures. The generators capture it, because the bytes StoreUnit writes
    // must match the pixel step Make2D takes.
    const TextureFormat curveFormat = caps.supportsTextureFormat[kTexFormatR16] ? kTexFormatR16 : kTexFormatAlpha8;
    b.attenuation = Make2D("QueltAttenuation", 1024, 1, curveFormat, false, 0,
                           [curveFormat](uint8_t* p, int x, int, int, int)
                           { StoreUnit(p, curveFormat, LightAttenuateNormalized(float(x) / 1024.0f)); });
    b.attenuation->UpdateImageDataDontTouchMipmap();
    Clamp(*b.attenuation);
    b.blackCube = MakeCube("QueltBlackCube", 0);
    b.default2D = Make2D("QueltDefault2D", 16, 16, kTexFormatRGBA32, false, 1, Constant(128, 128, 128, 128));
    b.default2D->UpdateImageDataDontTouchMipmap();
    if (caps.has3DTextures)
    {
        b.default3D = Make3D("QueltDefault3D", 1, 1, 1, kTexFormatRGBA32, [](int, int, int) { return uint8_t(128); });
        b.default3D->Apply(false);
    }
    b.defaultCube = MakeCube("QueltDefaultCube", 128);

    gDefaultTextureIDs[kTexDim2D] = b.default2D->GetTextureID();
    gDefaultTextureIDs[kTexDim3D] = b.default3D != nullptr ? b.default3D->GetTextureID() : kNoTextureID;
    gDefaultTextureIDs[kTexDimCube] = b.defaultCube->GetTextureID();
    // Filled while entry 5 is still 0, as the shaders have always seen it.
    for (int i = 0; i <= kTexDimAny; ++i)
    {
        gDefaultBindings[i] = BuiltinTexEntry{kNoTextureID, 0, kTexDimAny, -1};
        AssignTexturePropertyChecked(gDefaultBindings[i], gDefaultTextureIDs[i], i, "default TexEnvs");
    }
    SetDefaultTextureBindingFunction(&DefaultBindingForShaders);

    // The 16 layers are stacked as 4 x 4 blocks down the texture: y = 37 is row 1 of layer 9.
    b.ditherMask2D = Make2D("QueltDitherMask2D", 4, 64, kTexFormatAlpha8, false, 0,
                            [](uint8_t* p, int x, int y, int, int) { p[0] = DitherValue(y / 4, x, y % 4); });
    b.ditherMask2D->SetFilterMode(kTexFilterNearest);
    if (caps.has3DTextures)
    {
        // Here z is the layer. Since x, y and z are walked in storage order, the 256 bytes are the
        // same as the 2D mask's.
        b.ditherMask3D = Make3D("QueltDitherMask3D", 4, 4, 16, kTexFormatAlpha8,
                                [](int x, int y, int z) { return DitherValue(z, x, y); });
        b.ditherMask3D->SetFilterMode(kTexFilterNearest);
        b.ditherMask3D->SetAnisoLevel(0);
        b.ditherMask3D->Apply(false);
    }
    b.nhxRoughness = Make2D("QueltNHxRoughness", 256, 64, curveFormat, false, 0,
                            [curveFormat](uint8_t* p, int x, int y, int w, int h)
                            {
                                // Dividing by 63.5 keeps r below 1, at most about 0.992. The log2
                                // argument then lies between about 0.038 and 0.998, so it is never
                                // 0 or 1 and n stays finite; squaring removes its sign. The power
                                // falls from about 3 million in row 0 to about 1.1 in row 63.
                                const float r = float(y) / (float(h) - 0.5f);
                                const float n = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
                                const float power = n * n * 0.25f;
                                // The fourth root means column x stands for (x / 255)^(1/4), so
                                // half of the columns cover the range from 0.84 to 1, where high
                                // powers change fastest. In the last column of row 0 the result is
                                // about 1070, hence the clamp before it is stored.
                                float v = std::pow(std::pow(float(x) / float(w - 1), 0.25f), power) * (power + 2.0f) /
                                          kTwoPI / std::pow(16.0f, 2.2f);
                                v = LinearToGammaValue(std::min(std::max(v, 0.0f), 1.0f));
                                // Fades the last column in rows 0 to 3 by 0, 0.31, 0.63 and 0.94.
                                // Row 0 is then dark throughout, as its other columns have already
                                // dropped to zero.
                                if (r <= 0.05f && x == w - 1)
                                    v *= r / 0.05f;
                                StoreUnit(p, curveFormat, v);
                            });
    b.nhxRoughness->UpdateImageDataDontTouchMipmap();
    Clamp(*b.nhxRoughness);
    b.ditherMask2D->UpdateImageData();

    // The position in the array is the slot number, so entries cannot be moved or left out. Slot
    // 15 may be null.
    const Texture* slots[20] = {
        b.white,     b.black,        b.red,          b.grey,           b.grey,         b.grayscaleRamp, b.grayscaleRamp,
        b.normalMap, b.blackCube,    b.black,        b.black,          b.black,        b.black,         b.black,
        b.black,     b.ditherMask3D, b.ditherMask2D, b.randomRotation, b.nhxRoughness, b.blackCube};
    for (int slot = 0; slot < 20; ++slot)
        SetDeviceSlot(slot, slots[slot]);
    // Has to stay after the binding loop: placed before it, the binding for kTexDimAny would
    // receive the 2D texture, while now just GetDefaultTextureID returns it for that dimension.
    gDefaultTextureIDs[kTexDimAny] = gDefaultTextureIDs[kTexDim2D];
}

void CleanupBuiltinTexturesForTests()
{
    // Has to name each pointer of BuiltinTextureSet; one left out would lose its texture when the
    // set is overwritten below. Null entries are skipped, which also allows a call before any
    // set-up.
    Object* objects[] = {
        gBuiltins.normalMap,   gBuiltins.white,        gBuiltins.black,         gBuiltins.randomRotation,
        gBuiltins.red,         gBuiltins.grey,         gBuiltins.grayscaleRamp, gBuiltins.halo,
        gBuiltins.attenuation, gBuiltins.blackCube,    gBuiltins.default2D,     gBuiltins.default3D,
        gBuiltins.defaultCube, gBuiltins.ditherMask2D, gBuiltins.ditherMask3D,  gBuiltins.nhxRoughness};
    for (Object* object : objects)
        if (object != nullptr)
            DestroySingleObject(object);
    gBuiltins = BuiltinTextureSet();
    gBuiltinRandom = BuiltinRandom();
    // Also clears the kTexDimAny entry, which the next set-up's binding loop reads before it is
    // assigned again.
    for (TextureID& id : gDefaultTextureIDs)
        id = kNoTextureID;
    SetDefaultTextureBindingFunction(nullptr);
    gBuiltinsInitialized = false;
}

TextureID GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension <= kTexDimAny ? gDefaultTextureIDs[dimension] : kNoTextureID;
}

// A reference needs an entry to refer to, so a dimension out of range gets entry 0, where
// GetDefaultTextureID would return kNoTextureID.
const BuiltinTexEntry& GetDefaultTextureBinding(int dimension)
{
    return gDefaultBindings[dimension >= 0 && dimension <= kTexDimAny ? dimension : 0];
}

Texture2D* GetWhiteTexture()
{
    return gBuiltins.white;
}
Texture2D* GetBlackTexture()
{
    return gBuiltins.black;
}
Texture2D* GetAttenuationTexture()
{
    return gBuiltins.attenuation;
}
Texture2D* GetHaloTexture()
{
    return gBuiltins.halo;
}
Cubemap* GetBlackCubeTexture()
{
    return gBuiltins.blackCube;
}
TextureID GetBlackTextureID()
{
    return gBuiltins.black != nullptr ? gBuiltins.black->GetTextureID() : kNoTextureID;
}
TextureID GetBlackCubeTextureID()
{
    return gBuiltins.blackCube != nullptr ? gBuiltins.blackCube->GetTextureID() : kNoTextureID;
}
