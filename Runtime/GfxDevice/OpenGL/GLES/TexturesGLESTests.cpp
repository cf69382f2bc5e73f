/*
 * Checks how textures reach OpenGL, from the choice of upload format to the texels, level counts
 * and bindings that GL itself reports. The format choice is tested on a hand-made caps structure.
 * The other tests run on a live Core 4.5 device and end early where GL is absent. They upload
 * under a texture id, look up the record kept for that id, bind its GL name on unit 0 and read the
 * result back. Deleting the id ends each round, so a later upload starts without an old record.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <vector>

// Needs no GL context: the caps are filled by hand, so each expected pair depends on these flags
// alone. DXT5 and ARGBFloat are marked unsupported and both have to fall back to RGBA32.
TEST(TexturesGLES, UploadFormatsFollowTheDevice)
{
    GraphicsCaps caps;
    caps.gl.isCoreProfile = true;
    caps.gl.textureSwizzleLevel = 2;
    caps.supportsTextureFormat[14] = false;
    caps.supportsTextureFormat[kTexFormatARGBFloat] = false;
    caps.supportsTextureFormat[kTexFormatDXT5] = false;
    const struct
    {
        int format, upload;
    } cases[] = {
        {kTexFormatARGB4444, kTexFormatRGBA4444}, {kTexFormatARGB32, kTexFormatRGBA32},
        {kTexFormatBGR24, kTexFormatRGB24},       {kTexFormatBGRA32, kTexFormatRGBA32},
        {kTexFormatDXT5, kTexFormatRGBA32},       {kTexFormatAlpha8, kTexFormatAlpha8},
        {kTexFormatRGB565, kTexFormatRGB565},     {kTexFormatARGBFloat, kTexFormatRGBA32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUploadFormatGLES(c.format, caps), c.upload) << c.format;
    // Only the swizzle level changes between the two checks of Alpha8: at 2 it is uploaded as it
    // is, at 1 it has to be expanded to RGBA32.
    caps.gl.textureSwizzleLevel = 1;
    EXPECT_EQ(GetUploadFormatGLES(kTexFormatAlpha8, caps), kTexFormatRGBA32);
}

using TexturesGLESTest = DeviceGLESTest;

TEST_F(TexturesGLESTest, EachFormatGoesUpAndReadsBack)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    auto getTexImage = GLEntry<void (*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
    ASSERT_NE(getTexImage, nullptr);
    const int formats[] = {kTexFormatAlpha8,   kTexFormatRGB24,    kTexFormatRGBA32,  kTexFormatRGB565,
                           kTexFormatR16,      kTexFormatRGBA4444, kTexFormatRHalf,   kTexFormatRGHalf,
                           kTexFormatRGBAHalf, kTexFormatRFloat,   kTexFormatRGFloat, kTexFormatRGBAFloat};
    TextureID id = 500;
    for (int format : formats)
    {
        // Twelve formats take the ids 501 to 512, so no upload meets a record made for another
        // format.
        ++id;
        const int bytes = CalculateImageSize(4, 4, TextureFormat(format));
        std::vector<uint8_t> data(static_cast<size_t>(bytes));
        // The step of 7 shares no factor with 256, so the 64 bytes of a 4 x 4 RGBA32 image all
        // differ and a swapped channel or row shows up.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 3);
        // Floats stay finite: a small positive pattern.
        if (IsFloatTextureFormat(TextureFormat(format)))
            for (size_t i = 0; i < data.size() / 4; ++i)
                reinterpret_cast<float*>(data.data())[i] = float(i) * 0.25f;
        // 0x3C00 is 1.0 as a half float. The 64 halves of RGBAHalf end at 0x3C3F, which changes
        // the mantissa only, so no value becomes infinite or NaN.
        if (IsHalfTextureFormat(TextureFormat(format)))
            for (size_t i = 0; i < data.size() / 2; ++i)
                reinterpret_cast<uint16_t*>(data.data())[i] = uint16_t(0x3C00 + i);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 4, 4, format, 1, 0, 0, 0);
        const GLTextureRecord* record = FindTextureRecordGLES(id);
        ASSERT_NE(record, nullptr);
        // Two lookups: the texture format gives a row index, and the row gives the external format
        // and type. Reading back with the pair that describes the source data is what allows a
        // byte for byte comparison.
        const FormatDescGLES& row = gl.GetEnumMap().format[gl.GetEnumMap().textureFormat[format]];
        // The filler differs from the start of each pattern, so a readback that writes nothing
        // fails the comparison.
        std::vector<uint8_t> back(data.size(), 0xEE);
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(record->name, kTexDim2D);
        // At 4 texels a row, the formats listed take a multiple of 4 bytes (Alpha8 4, RGB24 12),
        // so a pack alignment of 4, GL's default, adds no padding that would overrun the vector.
        getTexImage(GL_TEXTURE_2D, 0, row.externalFormat, row.type, back.data());
        EXPECT_EQ(back, data) << "format " << format;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << "format " << format;
        m_Device->DeleteTexture(id);
        EXPECT_EQ(FindTextureRecordGLES(id), nullptr);
    }
}

TEST_F(TexturesGLESTest, SubImagesOfAFormatStoredAsAnotherAreConvertedOnTheWay)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    auto getTexImage = GLEntry<void (*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
    ASSERT_NE(getTexImage, nullptr);
    // A 2 x 2 ARGB32 texture (stored as RGBA32), then its lower right texel
    // replaced by a sub-image of the same format.
    const uint8_t argb[16] = {255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120};
    m_Device->UploadTexture2D(640, kTexDim2D, argb, sizeof argb, 2, 2, kTexFormatARGB32, 1, 0, 0, 0);
    const uint8_t texel[4] = {128, 1, 2, 3};
    // Replaces the texel at x 1, y 1 of level 0, which is bytes 12 to 15 of the readback.
    m_Device->UploadTextureSubData2D(640, texel, sizeof texel, 0, 1, 1, 1, 1, kTexFormatARGB32, 0);
    const GLTextureRecord* record = FindTextureRecordGLES(640);
    ASSERT_NE(record, nullptr);
    // Reads with the row of RGBA32, the stored format, so that GL returns the stored order and the
    // reordering done by the upload stays visible.
    const FormatDescGLES& row = gl.GetEnumMap().format[gl.GetEnumMap().textureFormat[kTexFormatRGBA32]];
    uint8_t back[16] = {};
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(record->name, kTexDim2D);
    getTexImage(GL_TEXTURE_2D, 0, row.externalFormat, row.type, back);
    // In each texel the leading alpha moves to the end: 255, 10, 20, 30 becomes 10, 20, 30, 255,
    // and the sub-image 128, 1, 2, 3 becomes 1, 2, 3, 128.
    const uint8_t rgba[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 128};
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(rgba, rgba + 16));
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    m_Device->DeleteTexture(640);
}

TEST_F(TexturesGLESTest, ShortDataIsRefusedAndETCChainsStopAtTheirSmallestLevel)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    const struct
    {
        // A chain of four RGBA32 levels from 8 x 8 needs 256 + 64 + 16 + 4 = 340 bytes. 340 passes
        // and 336 is refused; for a single level 256 passes and 255 is refused.
        int width, height, mips;
        size_t bytes;
        bool refused;
    } cases[] = {
        {8, 8, 4, 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4, false},
        {8, 8, 4, 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4, true},
        {8, 8, 1, 8 * 8 * 4 - 1, true},
        {8, 8, 1, 8 * 8 * 4, false},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> data(c.bytes, 0x40);
        // Made anew for each case, so a refusal logged by an earlier case is not counted again.
        LogCapture log;
        m_Device->UploadTexture2D(900, kTexDim2D, data.data(), data.size(), c.width, c.height, kTexFormatRGBA32, c.mips,
                                  0, 0, 0);
        EXPECT_EQ(log.Contains("Texture upload refused: the mip chain needs"), c.refused) << c.bytes;
        m_Device->DeleteTexture(900);
    }

    // ETC rows end their chains at 4 x 4.
    const int row = gl.GetEnumMap().textureFormat[kTexFormatETC2_RGB];
    ASSERT_TRUE(gl.GetEnumMap().format[row].flags & kFormatFlagMipChainEndsAt4);
    // The record is made without an upload, because the storage call itself is under test and
    // needs only a bound GL name.
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, kTexDim2D, 901);
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(record->name, kTexDim2D);
    // Ten levels are asked for, but 512, 256, 128, 64, 32, 16, 8 and 4 make eight, and the return
    // value reports the levels really made.
    EXPECT_EQ(CreateTextureStorageGLES(gl, record->name, kTexDim2D, row, 10, 512, 512, 1), 8);
    EXPECT_EQ(CreateTextureStorageGLES(gl, record->name, kTexDim2D, gl.GetEnumMap().textureFormat[kTexFormatRGBA32], 1,
                                       4, 4, 1),
              1);
    m_Device->DeleteTexture(901);
}

TEST_F(TexturesGLESTest, DeletingATextureClearsItsCachedUnits)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    const uint8_t texel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(902, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    // The same texture sits on units 0 and 3, so clearing just one of them would not pass.
    const GfxTextureBinding bindings[2] = {{0, 0, 902}, {3, 3, 902}};
    m_Device->SetTextures(kGfxStageFragment, 2, bindings);
    m_Device->DeleteTexture(902);
    // The second call covers an id whose record is already gone.
    m_Device->DeleteTexture(902);
    for (int unit : {0, 3})
    {
        // Selects the unit with the raw GL call, so that the query reports GL's own binding for
        // that unit.
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_EQ(gl.GetInteger(GL_TEXTURE_BINDING_2D), 0) << unit;
    }
}

TEST_F(TexturesGLESTest, TenMipsAskedOfAnETCRowGiveEightOnBothPaths)
{
    SKIP_WITHOUT_GL();
    const int size = 512;
    // Adds up the bytes of the first levels of the chain. 512 >> 9 is 1, so ten levels end exactly
    // at 1 x 1.
    auto chainBytes = [](int levels)
    {
        size_t bytes = 0;
        for (int level = 0; level < levels; ++level)
            bytes +=
                size_t(CalculateImageSize(std::max(1, size >> level), std::max(1, size >> level), kTexFormatEAC_R));
        return bytes;
    };
    for (bool directStateAccess : {true, false})
    {
        ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
        // Without this the round for true could silently run the other path, as the next line only
        // overwrites the flag.
        ASSERT_TRUE(GetGraphicsCaps().gl.hasDirectStateAccess);
        GetGraphicsCaps().gl.hasDirectStateAccess = directStateAccess;
        ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatEAC_R]);
        GLFunctionsGLES& gl = m_Device->GetFunctions();
        // An ETC-family row the device samples as stored (the ETC2 colour
        // formats always go through the processor). A whole chain of 10
        // levels down to 1 x 1; the last two (2 x 2 and 1 x 1) stay out.
        const std::vector<uint8_t> data(chainBytes(10), 0);
        // The data covers all ten levels, yet the returned size has to be that of the eight levels
        // stored.
        const size_t sent = UploadTextureGLES(gl, 910, kTexDim2D, data.data(), data.size(), 0, size, size, 1,
                                              kTexFormatEAC_R, 10, false);
        EXPECT_EQ(sent, chainBytes(8)) << directStateAccess;
        const GLTextureRecord* record = FindTextureRecordGLES(910);
        ASSERT_NE(record, nullptr);
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(record->name, kTexDim2D);
        GLint levels = 0, maxLevel = 0;
        gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(levels, 8) << directStateAccess;
        // GL counts levels from 0, so eight levels end at index 7. A higher maximum would name
        // levels that have no storage.
        EXPECT_EQ(maxLevel, 7) << directStateAccess;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << directStateAccess;
        m_Device->DeleteTexture(910);
        DestroyDevice();
    }
}
