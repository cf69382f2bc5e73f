/*
 * Runs the real set-up on a test device and compares the resulting textures with values worked out
 * by hand or by a second copy of the formula. The fixture's Init repeats the set-up for a chosen
 * pair of capabilities, and the tests then look textures up by object name and read their memory
 * directly. Device slots, defaults and getters are compared with the textures found that way, so a
 * wrong pointer shows up as a wrong name.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/Shaders/ShaderLang/ShaderParameterValues.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
class BuiltinTexturesTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        Init(true, true);
    }
    // The textures go before the base class takes down what it set up.
    void TearDown() override
    {
        CleanupBuiltinTexturesForTests();
        TextureDeviceTest::TearDown();
    }
    // The order matters: without the cleanup the set-up would return at once, and the capabilities
    // are read during the set-up, so they have to be in place before it. Each call leaves new
    // objects, so pointers from before it must not be used.
    void Init(bool r16, bool volumes)
    {
        CleanupBuiltinTexturesForTests();
        GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = r16;
        GetGraphicsCaps().has3DTextures = volumes;
        InitializeBuiltinTextures();
    }
    // Searches the live texture objects rather than the getters, so it also reaches textures that
    // have no getter, and null shows that no texture of that name exists.
    static Texture* Find(const char* name)
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(Texture), textures, false);
        for (Object* object : textures)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<Texture*>(object);
        return nullptr;
    }
    // For textures that can be treated as Texture2D. The dither volume is read through
    // Texture3D::GetData instead.
    static const uint8_t* Pixels(const char* name)
    {
        Texture* texture = Find(name);
        return texture != nullptr ? static_cast<Texture2D*>(texture)->GetImageData(0) : nullptr;
    }
    // x counts texels, hence the two bytes per step. The texture must exist, since a null from
    // Pixels is not checked, and must be R16.
    static uint16_t Texel16(const char* name, int x)
    {
        uint16_t v = 0;
        std::memcpy(&v, Pixels(name) + x * 2, 2);
        return v;
    }
    // Counts the live textures of any origin, so just the difference between two calls has a
    // meaning.
    static int CountObjects()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(Texture), textures, false);
        return int(textures.size());
    }
};
} // namespace

TEST_F(BuiltinTexturesTest, EveryTextureHasItsSizeFormatAndFirstPixel)
{
    struct Case
    {
        const char* name;
        int width, height;
        TextureFormat format;
        uint32_t firstPixel; // bytes r, g, b, a from the low end
    };
    const Case cases[] = {
        {"QueltNormalMap", 4, 4, kTexFormatRGBA32, 0x7FFF7F7F},
        {"QueltWhite", 4, 4, kTexFormatRGBA32, 0xFFFFFFFF},
        {"QueltBlack", 4, 4, kTexFormatRGBA32, 0},
        {"QueltRed", 4, 4, kTexFormatRGBA32, 0x000000FF},
        {"QueltGrey", 4, 4, kTexFormatRGBA32, 0x7F7F7F7F},
        {"QueltGrayscaleRamp", 256, 2, kTexFormatRGBA32, 0},
        {"QueltHalo", 64, 64, kTexFormatAlpha8, 0},
        {"QueltAttenuation", 1024, 1, kTexFormatR16, 0xFFFF},
        {"QueltBlackCube", 1, 1, kTexFormatRGBA32, 0},
        {"QueltDefault2D", 16, 16, kTexFormatRGBA32, 0x80808080},
        {"QueltDefaultCube", 1, 1, kTexFormatRGBA32, 0x80808080},
        {"QueltDitherMask2D", 4, 64, kTexFormatAlpha8, 0},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = static_cast<Texture2D*>(Find(c.name));
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->GetDataWidth(), c.width) << c.name;
        EXPECT_EQ(texture->GetDataHeight(), c.height) << c.name;
        EXPECT_EQ(texture->GetTextureFormat(), c.format) << c.name;
        EXPECT_EQ(texture->GetHideFlags(), 61) << c.name;
        uint32_t first = 0;
        // Copies one pixel at most, 1 byte for Alpha8 and 2 for R16; the rest of first stays 0. On
        // a little-endian machine the normal map's 127, 127, 255, 127 then reads as 0x7FFF7F7F.
        std::memcpy(&first, texture->GetImageData(0), std::min(GetTextureFormatBytesPerPixel(c.format), 4));
        EXPECT_EQ(first, c.firstPixel) << c.name;
    }
    // Pixel 200 of the first row, at 4 bytes a pixel, holds its own column number.
    EXPECT_EQ(Pixels("QueltGrayscaleRamp")[200 * 4], 200);
    EXPECT_EQ(Find("QueltHalo")->GetWrapMode(), 1);
    EXPECT_EQ(Pixels("QueltHalo")[32 * 64 + 32], 255) << "the centre is full";
    EXPECT_EQ(Pixels("QueltHalo")[0], 0) << "the corner is empty";
}

// Starts from the seed words again and steps once per pixel of the 16 x 16 texture. This works in
// any test order because the cleanup in Init puts the generator back to its start.
TEST_F(BuiltinTexturesTest, RandomRotationsFollowTheXorshiftSequence)
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    const uint8_t* pixels = Pixels("QueltRandomRotation");
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < 256; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y, y = z, z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        const float angle = float(w & 0x7FFFFF) * 1.192093e-7f * 6.2831855f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // Bytes 0 and 2 carry the cosine and the sine. The comparison is exact, so the arithmetic
        // has to keep the same float steps as the generator.
        ASSERT_EQ(pixels[i * 4 + 0], uint8_t(std::min(std::max(c * 0.5f + 0.5f, 0.0f), 1.0f) * 255.0f + 0.5f)) << i;
        ASSERT_EQ(pixels[i * 4 + 2], uint8_t(std::min(std::max(0.5f + s * 0.5f, 0.0f), 1.0f) * 255.0f + 0.5f)) << i;
    }
}

// The fade starts at 0.64 of the range, which lies between 655 / 1024 = 0.6396 and 656 / 1024 =
// 0.6406. Texel 655 is therefore the plain 1 / (1 + 25t), about 3857 of 65535, while texel 656 is
// 3845 where the plain curve would give 3851.
TEST_F(BuiltinTexturesTest, AttenuationFadesFromTexel656InBothFormats)
{
    EXPECT_EQ(Texel16("QueltAttenuation", 0), 65535);
    const float before = 1.0f / (1.0f + 25.0f * 655.0f / 1024.0f);
    EXPECT_EQ(Texel16("QueltAttenuation", 655), uint16_t(before * 65535.0f + 0.5f)) << "no fade yet";
    const float t = 656.0f / 1024.0f;
    const float faded = 1.0f / (1.0f + 25.0f * t) * (1.0f - (t - 0.64000005f) / 0.35999995f);
    EXPECT_EQ(Texel16("QueltAttenuation", 656), uint16_t(faded * 65535.0f + 0.5f));
    // Here t is 0.99902: the curve gives 0.0385 and the fade leaves 0.0027 of it, about 0.0001 in
    // all. That is 7 in 16 bits but rounds to 0 in the 8-bit version below.
    EXPECT_EQ(Texel16("QueltAttenuation", 1023), 7);

    // The same curve again with R16 reported as unsupported, which makes both curve textures fall
    // back to one byte a texel.
    Init(false, true);
    EXPECT_EQ(static_cast<Texture2D*>(Find("QueltAttenuation"))->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(Pixels("QueltAttenuation")[0], 255);
    EXPECT_EQ(Pixels("QueltAttenuation")[656], uint8_t(faded * 255.0f + 0.5f));
    EXPECT_EQ(Pixels("QueltAttenuation")[1023], 0);
    EXPECT_EQ(static_cast<Texture2D*>(Find("QueltNHxRoughness"))->GetTextureFormat(), kTexFormatAlpha8);
}

// A layer takes 16 bytes, one for each pixel of its 4 x 4 block. The count goes from 7 in layer 7
// to 9 in layer 8, so no layer sets exactly half of the pixels, and layer 15 sets all 16.
TEST_F(BuiltinTexturesTest, DitherLayersSetOnePixelMorePerLayer)
{
    const uint8_t* mask = Pixels("QueltDitherMask2D");
    for (int layer = 0; layer < 16; ++layer)
    {
        int set = 0;
        for (int i = 0; i < 16; ++i)
            set += mask[layer * 16 + i] == 255;
        EXPECT_EQ(set, layer <= 7 ? layer : layer + 1) << layer;
    }
    Texture3D* volume = static_cast<Texture3D*>(Find("QueltDitherMask3D"));
    ASSERT_NE(volume, nullptr);
    // 16 layers of 16 bytes: the volume must hold the same bytes in the same order as the 2D mask.
    EXPECT_EQ(std::memcmp(volume->GetData(), mask, 256), 0);
}

TEST_F(BuiltinTexturesTest, DeviceSlotsAndDefaultsName)
{
    const BuiltinShaderParamValues& values = Device().GetBuiltinParamValues();
    // The expected texture for each slot, by position. Some names repeat, as one texture can serve
    // several slots.
    const char* slots[20] = {"QueltWhite",        "QueltBlack",          "QueltRed",           "QueltGrey",
                             "QueltGrey",         "QueltGrayscaleRamp",  "QueltGrayscaleRamp", "QueltNormalMap",
                             "QueltBlackCube",    "QueltBlack",          "QueltBlack",         "QueltBlack",
                             "QueltBlack",        "QueltBlack",          "QueltBlack",         "QueltDitherMask3D",
                             "QueltDitherMask2D", "QueltRandomRotation", "QueltNHxRoughness",  "QueltBlackCube"};
    for (int slot = 0; slot < 20; ++slot)
    {
        Texture* texture = Find(slots[slot]);
        ASSERT_NE(texture, nullptr) << slots[slot];
        EXPECT_EQ(values.textures[slot].textureID, texture->GetTextureID()) << slot;
        EXPECT_EQ(values.textures[slot].texDim, texture->GetDimension()) << slot;
    }
    EXPECT_EQ(GetDefaultTextureID(kTexDim2D), Find("QueltDefault2D")->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(kTexDimCube), Find("QueltDefaultCube")->GetTextureID());
    EXPECT_EQ(GetDefaultTextureID(kTexDimAny), GetDefaultTextureID(kTexDim2D));
    // Asks through the shader code's own lookup instead of GetDefaultTextureBinding, so the
    // function registered by the set-up is tested as well.
    EXPECT_EQ(DefaultTextureBindingFor(kTexDim3D).textureID, Find("QueltDefault3D")->GetTextureID());
    EXPECT_EQ(DefaultTextureBindingFor(kTexDimAny).textureID, kNoTextureID) << "filled before entry 5 was set";
    EXPECT_EQ(GetBlackCubeTextureID(), Find("QueltBlackCube")->GetTextureID());
}

// Compares each getter with a search by name, then checks that the cleanup leaves null pointers
// and empty ids instead of pointers to destroyed textures.
TEST_F(BuiltinTexturesTest, AccessorsReturnTheTexturesTheyName)
{
    struct Case
    {
        const char* name;
        Texture* texture;
    };
    const Case cases[] = {
        {"QueltWhite", GetWhiteTexture()},
        {"QueltBlack", GetBlackTexture()},
        {"QueltAttenuation", GetAttenuationTexture()},
        {"QueltHalo", GetHaloTexture()},
        {"QueltBlackCube", GetBlackCubeTexture()},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.texture, nullptr) << c.name;
        EXPECT_EQ(c.texture, Find(c.name)) << c.name;
    }
    EXPECT_EQ(GetBlackTextureID(), Find("QueltBlack")->GetTextureID());
    EXPECT_NE(GetBlackTextureID(), kNoTextureID);
    EXPECT_NE(GetBlackTextureID(), GetBlackCubeTextureID());

    CleanupBuiltinTexturesForTests();
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(GetBlackTextureID(), kNoTextureID) << "no texture, no id";
    EXPECT_EQ(GetBlackCubeTextureID(), kNoTextureID);
}

// SetUp has already made both volumes, so finding neither of them also shows that the cleanup
// destroyed the earlier ones. The slot of the 3D mask must be emptied, not left with the old id.
TEST_F(BuiltinTexturesTest, WithoutVolumeSupportNoVolumeIsMade)
{
    Init(true, false);
    EXPECT_EQ(Find("QueltDefault3D"), nullptr);
    EXPECT_EQ(Find("QueltDitherMask3D"), nullptr);
    EXPECT_EQ(GetDefaultTextureID(kTexDim3D), kNoTextureID);
    EXPECT_EQ(Device().GetBuiltinParamValues().textures[15].textureID, kNoTextureID);
    EXPECT_EQ(Device().GetBuiltinParamValues().textures[15].texDim, 0);
}

// The set-up already ran in SetUp, so an unchanged count shows that the repeated call returned
// early.
TEST_F(BuiltinTexturesTest, ASecondCallMakesNothing)
{
    const int before = CountObjects();
    InitializeBuiltinTextures();
    EXPECT_EQ(CountObjects(), before);
}
