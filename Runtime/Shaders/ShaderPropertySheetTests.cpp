/*
 * Exercises the shader property sheet, and the pass context that carries one, by building them
 * through their setters and reading back indices, offsets, stored values, flags and hashes.
 * Entries are grouped into sections by type while values stay where they were first put, so an
 * index can shift on an addition but an offset does not. Reads by offset show the value as stored,
 * and reads by index give it back as it was set, with the colour conversion undone. Hash, copy and
 * flattening tests then check that the same content survives each way of moving it. The closing
 * tests compare name lookups with the known names, or with a plain walk through the section.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TextureForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using ShaderLang::FastPropertyName;

namespace
{
// The tests build names anew from text at each use, so they rely on equal text giving names that
// compare as equal.
FastPropertyName Name(const char* text)
{
    return FastPropertyName(text);
}

// The tolerance is absolute and applies to each component. It is for values that went through a
// colour conversion or a power, where the last bits may differ.
void ExpectVectorNear(const Vector4f& actual, const Vector4f& expected, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}

// Exact comparison, for values that must be stored unrounded or whose expected value comes from
// the same conversion function the sheet is checked against.
void ExpectVectorEq(const Vector4f& actual, const Vector4f& expected)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(actual[c], expected[c]) << "component " << c;
}

// Reads by offset, so the caller sees the converted value in linear space, unlike
// GetVectorByIndex. The reference points into the sheet's value memory: look it up again after
// changing the sheet.
const Vector4f& StoredVector(const ShaderPropertySheet& sheet, const char* name)
{
    const int offset = sheet.FindPropertyOffset(Name(name), kShaderPropVector);
    EXPECT_GE(offset, 0) << name;
    // Static, so that the returned reference outlives the call. No test expects -99, so a missing
    // name also fails the comparison that follows.
    static const Vector4f kMissing(-99, -99, -99, -99);
    return offset >= 0 ? sheet.GetValueAt<Vector4f>(offset) : kMissing;
}

// Returns the whole texture record, with its binding and the offsets of its companion vectors, as
// a reference into the sheet's values. Fetch it again after a set that may add properties.
const ShaderPropertyTexture& StoredTexture(const ShaderPropertySheet& sheet, const char* name)
{
    const int offset = sheet.FindPropertyOffset(Name(name), kShaderPropTexture);
    EXPECT_GE(offset, 0) << name;
    return sheet.GetValueAt<ShaderPropertyTexture>(offset < 0 ? 0 : offset);
}

// Conversion depends on the active colour space, so tests of colours and blending run once for
// each of the two.
const int kColorSpaces[] = {kGammaColorSpace, kLinearColorSpace};
} // namespace

// An empty sheet still has a fixed block of 28 bytes, the same 28 that are added to the entries
// and values of a filled sheet further down.
TEST(ShaderPropertySheet, AnEmptySheetHashesZeroAndFlattensTo28Bytes)
{
    ShaderPropertySheet sheet(kMemShader);
    EXPECT_EQ(sheet.ComputeHash(), 0u);
    ASSERT_EQ(sheet.GetFlattenedSize(), 28u);
    uint8_t block[28];
    // Filled with a non-zero byte first, so that any byte Flatten leaves unwritten shows up in the
    // loop below.
    std::memset(block, 0xEE, sizeof(block));
    sheet.Flatten(block);
    for (uint8_t b : block)
        EXPECT_EQ(b, 0);
    ShaderPropertySheet view(kMemShader);
    // The view starts with a property of its own, which proves that attaching an empty block
    // replaces the contents instead of leaving them.
    view.SetFloat(Name("_Dropped"), 1.0f);
    view.AttachFlattened(block, sizeof(block));
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_EQ(view.GetValueBufferSize(), 0u);
}

// Indices follow the section order (float, vector, matrix), while values follow the order of
// addition. Code that keeps an offset may go on using it after an addition, but a kept index must
// be looked up again.
TEST(ShaderPropertySheet, AFloatJoiningLaterGoesToItsSectionAndNoValueMoves)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetVector(Name("_VecA"), Vector4f(1, 2, 3, 4));
    sheet.SetMatrix(Name("_Mat"), Matrix4x4f::identity);
    sheet.SetVector(Name("_VecB"), Vector4f(5, 6, 7, 8));
    // Offsets taken before the float is added, to be compared with those after it. _VecA, _Mat and
    // _VecB were added in that order, so their values lie in that order too.
    const int vecA = sheet.FindPropertyOffset(Name("_VecA"), kShaderPropVector);
    const int vecB = sheet.FindPropertyOffset(Name("_VecB"), kShaderPropVector);
    const int mat = sheet.FindPropertyOffset(Name("_Mat"), kShaderPropMatrix);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_VecA"), kShaderPropVector), 0);

    // The float section comes first, so this entry takes index 0 and pushes every other entry up
    // by one: _VecA from 0 to 1, _VecB to 2 and _Mat to 3.
    sheet.SetFloat(Name("_Float"), 0.25f);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Float"), kShaderPropFloat), 0);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_VecA"), kShaderPropVector), 1);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_VecB"), kShaderPropVector), 2);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Mat"), kShaderPropMatrix), 3);
    EXPECT_EQ(sheet.FindPropertyOffset(Name("_VecA"), kShaderPropVector), vecA);
    EXPECT_EQ(sheet.FindPropertyOffset(Name("_VecB"), kShaderPropVector), vecB);
    EXPECT_EQ(sheet.FindPropertyOffset(Name("_Mat"), kShaderPropMatrix), mat);
    // The new value goes to the end of the buffer: 16 bytes of _VecA, 64 of _Mat and 16 of _VecB
    // put it at offset 96, although its index is 0.
    EXPECT_EQ(sheet.FindPropertyOffset(Name("_Float"), kShaderPropFloat), 16 + 64 + 16);
    // With one float in front, the vector section starts at 1. The matrix section ends at 4, which
    // is also the number of properties, since nothing was added to the sections after it.
    EXPECT_EQ(sheet.GetTypeBegin(kShaderPropVector), 1);
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropMatrix), 4);
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
    ExpectVectorEq(StoredVector(sheet, "_VecB"), Vector4f(5, 6, 7, 8));
    // A name is looked up within its own section only.
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Float"), kShaderPropVector), -1);
    EXPECT_TRUE(sheet.HasProperty(Name("_Mat")));
    EXPECT_FALSE(sheet.HasProperty(Name("_Absent")));
}

// Conversion takes place when a value is set, so the sheet holds linear values in linear space,
// and the getters by index convert back for the caller.
TEST(ShaderPropertySheet, ColoursAndGammaFloatsReadBackAsSetInBothColourSpaces)
{
    for (int space : kColorSpaces)
    {
        SCOPED_TRACE(space == kLinearColorSpace ? "linear" : "gamma");
        // Made active before any value is set, because the sheet converts while storing and the
        // expected values below use the same space.
        ScopedActiveColorSpace colorSpace(space);
        const bool linear = space == kLinearColorSpace;
        ShaderPropertySheet sheet(kMemMaterial);
        // The third component is 1, which both curves leave at 1, and the fourth is the alpha,
        // which a whole-vector set keeps as given. Only the two first components change in linear
        // space.
        const Vector4f color(0.5f, 0.25f, 1.0f, 0.5f);
        sheet.SetVector(Name("_Color"), color, true);
        sheet.SetVector(Name("_Plain"), color, false);
        sheet.SetFloat(Name("_Gamma"), 0.5f, true);

        const Vector4f stored = StoredVector(sheet, "_Color");
        const Vector4f expected =
            linear ? Vector4f(GammaToLinearValue(0.5f), GammaToLinearValue(0.25f), 1.0f, 0.5f) : color;
        ExpectVectorEq(stored, expected);
        ExpectVectorEq(StoredVector(sheet, "_Plain"), color);
        // The round trip through both curves can lose the last bits, so this read gets a tolerance
        // where the stored value above is compared exactly.
        ExpectVectorNear(sheet.GetVectorByIndex(sheet.FindPropertyIndex(Name("_Color"), kShaderPropVector)), color,
                         1e-6f);
        const int gammaIndex = sheet.FindPropertyIndex(Name("_Gamma"), kShaderPropFloat);
        EXPECT_EQ(sheet.GetValueAt<float>(sheet.GetValueOffset(gammaIndex)), linear ? GammaToLinearValue(0.5f) : 0.5f);
        EXPECT_NEAR(sheet.GetFloatByIndex(gammaIndex), 0.5f, 1e-6f);

        // The flag stays once given: a later plain set is still converted.
        sheet.SetFloat(Name("_Gamma"), 0.25f, false);
        EXPECT_EQ(sheet.GetValueAt<float>(sheet.GetValueOffset(gammaIndex)),
                  linear ? GammaToLinearValue(0.25f) : 0.25f);
        // The false passed in the second set does not clear the flag that the first set gave.
        EXPECT_EQ(sheet.GetFlags(gammaIndex), kShaderPropFlagGamma);

        // A missing vector starts from the default colour, then one component.
        sheet.SetVectorComponent(Name("_Tint"), 3, 0.75f, Vector4f(0.5f, 0.5f, 0.5f, 1.0f), true);
        const Vector4f tint = StoredVector(sheet, "_Tint");
        EXPECT_EQ(tint.x, linear ? GammaToLinearValue(0.5f) : 0.5f);
        // A single component given with the flag is converted even when it is the fourth, so 0.75
        // is stored as its linear value in linear space.
        EXPECT_EQ(tint.w, linear ? GammaToLinearValue(0.75f) : 0.75f);
        // Without the flag the default is taken as it is and only component 1 is replaced: (1, 2,
        // 3, 4) becomes (1, 7, 3, 4) in both spaces.
        sheet.SetVectorComponent(Name("_Offsets"), 1, 7.0f, Vector4f(1, 2, 3, 4), false);
        ExpectVectorEq(StoredVector(sheet, "_Offsets"), Vector4f(1, 7, 3, 4));
    }
}

// Assigning a texture object to a new name adds four properties: three vectors for scale and
// offset, texel size and HDR decoding, then the texture, whose record points at them.
TEST(ShaderPropertySheet, ATextureOwnsThreeCompanionsAddedBeforeIt)
{
    TestTexture texture(kTexDim2D, 64, 32, 17);
    // The second id and the larger GL size differ from the plain id 17 and the data size 64 by 32,
    // so each check below can tell which of the two was used.
    texture.unscaledID = 18;
    texture.glWidth = 128;
    texture.glHeight = 64;
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTexture(Name("_MainTex"), &texture);
    ASSERT_EQ(sheet.GetPropertyCount(), 4);
    const int st = sheet.FindPropertyOffset(Name("_MainTex_ST"), kShaderPropVector);
    const int texel = sheet.FindPropertyOffset(Name("_MainTex_TexelSize"), kShaderPropVector);
    const int hdr = sheet.FindPropertyOffset(Name("_MainTex_HDR"), kShaderPropVector);
    const int value = sheet.FindPropertyOffset(Name("_MainTex"), kShaderPropTexture);
    // Values are laid out in the order of addition, so rising offsets show that the companions
    // were added first and the texture last.
    EXPECT_LT(st, texel);
    EXPECT_LT(texel, hdr);
    EXPECT_LT(hdr, value);
    // The sheet has no floats, so the vector section starts at index 0 and the three companions
    // fill indices 0 to 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sheet.GetFlags(i), kShaderPropFlagTextureCompanion);

    const ShaderPropertyTexture& stored = StoredTexture(sheet, "_MainTex");
    EXPECT_EQ(stored.binding.textureID, 17u);
    EXPECT_EQ(stored.binding.texDim, kTexDim2D);
    EXPECT_EQ(stored.binding.assignedDim, kTexDimAny);
    EXPECT_EQ(stored.binding.value, -1);
    // The links are byte offsets, not indices. They stay right when later additions shift the
    // indices, which is why the companions must exist before the texture record is filled.
    EXPECT_EQ(stored.scaleOffsetValue, st);
    EXPECT_EQ(stored.texelSizeValue, texel);
    EXPECT_EQ(stored.hdrValue, hdr);
    ExpectVectorEq(StoredVector(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0));
    // The first pair is one texel of the data size, 1/64 and 1/32, while the second pair is the GL
    // size, 128 by 64.
    ExpectVectorEq(StoredVector(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 128, 64));
    ExpectVectorEq(StoredVector(sheet, "_MainTex_HDR"), Vector4f(1, 0.01f, 0, 0));

    // The unscaled form uses the data size and the unscaled id.
    sheet.SetTextureWithPlacementUnscaled(Name("_MainTex"), &texture, Vector2f(2, 3), Vector2f(0.5f, 0));
    EXPECT_EQ(StoredTexture(sheet, "_MainTex").binding.textureID, 18u);
    ExpectVectorEq(StoredVector(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    // Scale goes to x and y, offset to z and w.
    ExpectVectorEq(StoredVector(sheet, "_MainTex_ST"), Vector4f(2, 3, 0.5f, 0));
    // Setting the same name again rewrites the four entries in place and adds none.
    EXPECT_EQ(sheet.GetPropertyCount(), 4);

    // No texture: none assigned, the neutral companions.
    sheet.SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(StoredTexture(sheet, "_MainTex").binding.textureID, kNoTextureID);
    EXPECT_EQ(StoredTexture(sheet, "_MainTex").binding.texDim, kTexDimNone);
    ExpectVectorEq(StoredVector(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1));
}

// The HDR companion depends on three inputs at once: the active colour space, the texture's usage
// mode and the colour space the texture is stored in.
TEST(ShaderPropertySheet, HDRCompanionFollowsTheUsageModeAndColourSpace)
{
    // The first three members are the inputs and expected is the companion vector they must give.
    struct Case
    {
        int colorSpace;
        TextureUsageMode usage;
        TextureColorSpace stored;
        Vector4f expected;
    };
    // Rows 2 and 3 differ only in the stored colour space: with 1 the multiplier 5 becomes 5 to
    // the power 2.2, about 34.5, with exponent 2.2, and with 0 it stays 5 with exponent 1, as in
    // the gamma row. Keep such pairs together when adding a mode, since each shows the effect of
    // one input.
    const Case cases[] = {
        {kGammaColorSpace, 2, 1, Vector4f(5, 1, 0, 0)},
        {kLinearColorSpace, 2, 1, Vector4f(std::pow(5.0f, 2.2f), 2.2f, 0, 0)},
        {kLinearColorSpace, 2, 0, Vector4f(5, 1, 0, 0)},
        {kLinearColorSpace, 1, 1, Vector4f(GammaToLinearValue(2.0f), 0.01f, 0, 0)},
        {kGammaColorSpace, 4, 1, Vector4f(2, 0.01f, -1, 0)},
        {kGammaColorSpace, 3, 0, Vector4f(1, 0.01f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << " space " << c.colorSpace);
        ScopedActiveColorSpace colorSpace(c.colorSpace);
        TestTexture texture(kTexDim2D, 4, 4, 3);
        // Both properties are set before the texture is assigned, because the companion is written
        // by the assignment.
        texture.SetUsageModeNoDirtyNoApply(c.usage);
        texture.SetStoredColorSpaceNoDirtyNoApply(c.stored);
        ShaderPropertySheet sheet(kMemMaterial);
        sheet.SetTexture(Name("_Lightmap"), &texture);
        // Room for the rounding of the power: near 34.5 neighbouring floats are already about 4e-6
        // apart.
        ExpectVectorNear(StoredVector(sheet, "_Lightmap_HDR"), c.expected, 1e-5f);
    }
}

// A texture given by id alone has no size or decoding to record, so it gets no companions. They
// are added later, when a call supplies the data for them.
TEST(ShaderPropertySheet, ABareTextureGainsOnlyTheCompanionsItNeeds)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTextureFromID(Name("_Bare"), 5, kTexDim3D);
    ASSERT_EQ(sheet.GetPropertyCount(), 1);
    const ShaderPropertyTexture& bare = StoredTexture(sheet, "_Bare");
    EXPECT_EQ(bare.binding.textureID, 5u);
    EXPECT_EQ(bare.binding.texDim, kTexDim3D);
    // -1 marks a companion that does not exist; 0 could not serve, as it is a valid offset.
    EXPECT_EQ(bare.scaleOffsetValue, -1);

    TestTexture texture(kTexDim2D, 8, 8, 9);
    sheet.SetTexture(Name("_Bare"), &texture);
    // A texture object brings a texel size and an HDR vector, so the count goes from 1 to 3. No
    // scale or offset was given, so _Bare_ST is still absent.
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Bare_ST"), kShaderPropVector), -1);
    ExpectVectorEq(StoredVector(sheet, "_Bare_TexelSize"), Vector4f(0.125f, 0.125f, 8, 8));
    // Looked up again instead of reusing the earlier reference, because the assignment has added
    // two vectors to the sheet since.
    const ShaderPropertyTexture& linked = StoredTexture(sheet, "_Bare");
    EXPECT_EQ(linked.texelSizeValue, sheet.FindPropertyOffset(Name("_Bare_TexelSize"), kShaderPropVector));
    EXPECT_EQ(linked.hdrValue, sheet.FindPropertyOffset(Name("_Bare_HDR"), kShaderPropVector));
    EXPECT_EQ(linked.binding.textureID, 9u);

    // A vector of a companion's name that existed before is taken over.
    ShaderPropertySheet other(kMemMaterial);
    other.SetVector(Name("_Own_ST"), Vector4f(3, 3, 3, 3));
    other.SetTexture(Name("_Own"), nullptr);
    // The existing vector counts as one of the three companions, so only two vectors and the
    // texture are added: 1 + 2 + 1 = 4. Its flag changes to mark it as a companion.
    EXPECT_EQ(other.GetPropertyCount(), 4);
    EXPECT_EQ(other.GetFlags(other.FindPropertyIndex(Name("_Own_ST"), kShaderPropVector)),
              kShaderPropFlagTextureCompanion);
}

// For textures known only by id, the caller passes the size and its reciprocals. The scale and
// offset belong to the material and must survive such an assignment.
TEST(ShaderPropertySheet, SizedIDsWriteTheTexelSizeAndLeaveTheScaleOffset)
{
    ShaderPropertySheet sheet(kMemMaterial);
    // Setting the placement first, with values other than the neutral (1, 1, 0, 0), makes an
    // unwanted reset visible below.
    sheet.SetTextureScaleOffset(Name("_Grab"), Vector2f(2, 2), Vector2f(1, 1));
    sheet.SetTextureFromIDWithSize(Name("_Grab"), 12, 320, 200, 1.0f / 320, 1.0f / 200);
    EXPECT_EQ(StoredTexture(sheet, "_Grab").binding.textureID, 12u);
    EXPECT_EQ(StoredTexture(sheet, "_Grab").binding.texDim, kTexDim2D);
    ExpectVectorEq(StoredVector(sheet, "_Grab_TexelSize"), Vector4f(1.0f / 320, 1.0f / 200, 320, 200));
    ExpectVectorEq(StoredVector(sheet, "_Grab_ST"), Vector4f(2, 2, 1, 1));
    // With no texture id the size passed in is ignored: the dimension becomes none and the texel
    // size goes to its neutral value, all ones.
    sheet.SetTextureFromIDWithSize(Name("_Grab"), kNoTextureID, 320, 200, 1.0f / 320, 1.0f / 200);
    EXPECT_EQ(StoredTexture(sheet, "_Grab").binding.texDim, kTexDimNone);
    ExpectVectorEq(StoredVector(sheet, "_Grab_TexelSize"), Vector4f(1, 1, 1, 1));
}

// The snap works on pairs: a scale becomes exactly (1, 1) only when both components are within one
// millionth of 1, and an offset becomes (0, 0) only when both are that near to 0.
TEST(ShaderPropertySheet, ScaleAndOffsetSnapWithinOneMillionth)
{
    struct Case
    {
        Vector2f scale, offset;
        Vector4f stored;
    };
    // In row 2 the scale x of 1.0000005 is near enough, but y is 2, so the pair is kept as given;
    // the same holds for its offset, where 0.5 keeps 1e-7 alive. Row 3 snaps the scale from below
    // 1 and keeps the offset because of the 3.
    const Case cases[] = {
        {Vector2f(1.0000005f, 1), Vector2f(0, 1e-7f), Vector4f(1, 1, 0, 0)},
        {Vector2f(1.0000005f, 2), Vector2f(1e-7f, 0.5f), Vector4f(1.0000005f, 2, 1e-7f, 0.5f)},
        {Vector2f(0.9999995f, 0.9999995f), Vector2f(-1e-7f, 3), Vector4f(1, 1, -1e-7f, 3)},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet(kMemMaterial);
        sheet.SetTextureWithPlacement(Name("_Detail"), nullptr, c.scale, c.offset);
        ExpectVectorEq(StoredVector(sheet, "_Detail_ST"), c.stored);
    }
    ShaderPropertySheet sheet(kMemMaterial);
    // On a sheet without the property, a component set starts from the neutral (1, 1, 0, 0).
    // Component 2 is the x offset.
    sheet.SetTextureScaleOffsetComponent(Name("_Detail"), 2, 0.25f);
    ExpectVectorEq(StoredVector(sheet, "_Detail_ST"), Vector4f(1, 1, 0.25f, 0));
    // Component 0 is the x scale; the offset set just before must stay at 0.25.
    sheet.SetTextureScaleOffsetComponent(Name("_Detail"), 0, 3.0f);
    ExpectVectorEq(StoredVector(sheet, "_Detail_ST"), Vector4f(3, 1, 0.25f, 0));
}

// The declared default fixes the dimension a texture property expects. A mismatch is an error in
// the log, not a refusal: the texture is bound all the same.
TEST(ShaderPropertySheet, AMismatchedDimensionIsReportedAndStoredAnyway)
{
    ShaderPropertySheet sheet(kMemMaterial);
    const ShaderPropertyTextureDefault declared = {Name("white"), kTexDim2D};
    sheet.AddTextureWithCompanions(Name("_Albedo"), &declared);
    EXPECT_EQ(StoredTexture(sheet, "_Albedo").binding.value, int(0xC0000000u));
    TestTexture cube(kTexDimCube, 16, 16, 40);
    // Capturing starts after the declaration, so the count covers the assignments alone.
    LogCapture log;
    sheet.SetTexture(Name("_Albedo"), &cube);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
    EXPECT_TRUE(
        log.Contains("Error assigning cubemap texture to 2D texture property '_Albedo': Dimensions must match"));
    EXPECT_EQ(StoredTexture(sheet, "_Albedo").binding.textureID, 40u);
    EXPECT_EQ(StoredTexture(sheet, "_Albedo").binding.texDim, kTexDimCube);
    // Assigning none is never a mismatch.
    sheet.SetTexture(Name("_Albedo"), nullptr);
    EXPECT_EQ(log.Count(), 1u);
}

// The blend covers floats and vectors of the first sheet. Matrices are not carried over, and names
// found only in the second sheet are not added.
TEST(ShaderPropertySheet, LerpAtZeroGivesBackTheFirstSheet)
{
    for (int space : kColorSpaces)
    {
        SCOPED_TRACE(space == kLinearColorSpace ? "linear" : "gamma");
        ScopedActiveColorSpace colorSpace(space);
        // d starts empty and is reused for each blend below, so every call also has to replace the
        // result of the one before.
        ShaderPropertySheet a(kMemMaterial), b(kMemMaterial), d(kMemMaterial);
        a.SetFloat(Name("_Glossiness"), 0.5f);
        a.SetFloat(Name("_Gloss2"), 0.3f, true);
        a.SetVector(Name("_Color"), Vector4f(0.2f, 0.4f, 0.6f, 0.8f), true);
        a.SetMatrix(Name("_Matrix"), Matrix4x4f::identity);
        b.SetFloat(Name("_Glossiness"), 1.0f);
        b.SetFloat(Name("_Gloss2"), 0.9f, true);
        b.SetVector(Name("_Color"), Vector4f(1, 1, 1, 1), true);
        // Present in b alone, so it would appear in d if the blend took its names from both
        // sheets.
        b.SetFloat(Name("_OnlyInB"), 3.0f);

        ShaderPropertySheet::LerpProperties(d, a, b, 0.0f);
        EXPECT_FALSE(d.HasProperty(Name("_OnlyInB")));
        EXPECT_FALSE(d.HasProperty(Name("_Matrix")));
        // _Glossiness has no gamma flag, so at 0 it comes back exactly. The flagged values below
        // are converted on the way in and out and need a tolerance.
        EXPECT_EQ(d.GetFloatByIndex(d.FindPropertyIndex(Name("_Glossiness"), kShaderPropFloat)), 0.5f);
        EXPECT_NEAR(d.GetFloatByIndex(d.FindPropertyIndex(Name("_Gloss2"), kShaderPropFloat)), 0.3f, 1e-6f);
        ExpectVectorNear(d.GetVectorByIndex(d.FindPropertyIndex(Name("_Color"), kShaderPropVector)),
                         Vector4f(0.2f, 0.4f, 0.6f, 0.8f), 1e-6f);

        // Halfway blends the stored values, as the GPU sees them.
        ShaderPropertySheet::LerpProperties(d, a, b, 0.5f);
        EXPECT_EQ(d.GetFloatByIndex(d.FindPropertyIndex(Name("_Glossiness"), kShaderPropFloat)), 0.75f);
        // Computed from raw values on purpose: in linear space the middle of the two stored values
        // is not the stored form of 0.6, the middle of 0.3 and 0.9.
        const float storedHalf = 0.5f * a.GetValueAt<float>(a.FindPropertyOffset(Name("_Gloss2"), kShaderPropFloat)) +
                                 0.5f * b.GetValueAt<float>(b.FindPropertyOffset(Name("_Gloss2"), kShaderPropFloat));
        EXPECT_NEAR(d.GetValueAt<float>(d.FindPropertyOffset(Name("_Gloss2"), kShaderPropFloat)), storedHalf, 1e-6f);
        // A name missing in b blends towards 0.
        ShaderPropertySheet empty(kMemMaterial);
        ShaderPropertySheet::LerpProperties(d, a, empty, 1.0f);
        EXPECT_EQ(d.GetFloatByIndex(d.FindPropertyIndex(Name("_Glossiness"), kShaderPropFloat)), 0.0f);
    }
}

// One property of each type goes through the flattened block. The attached sheet reads its values
// straight from the caller's memory, so the block has to outlive the view.
TEST(ShaderPropertySheet, FlattenedThenAttachedKeepsHashAndValuesWithoutCopying)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(Name("_A"), 1.5f);
    sheet.SetVector(Name("_B"), Vector4f(1, 2, 3, 4));
    Matrix4x4f m = Matrix4x4f::identity;
    // An element off the diagonal, so that an identity matrix left in place of the stored one
    // would be noticed.
    m.Get(0, 3) = 9.0f;
    sheet.SetMatrix(Name("_C"), m);
    sheet.SetTextureFromID(Name("_D"), 3, kTexDim2D);
    sheet.SetBuffer(Name("_E"), 77);
    // Five entries: the flag bytes are padded.
    const uint32_t hash = sheet.ComputeHash();
    EXPECT_NE(hash, 0u);
    const size_t size = sheet.GetFlattenedSize();
    // Each entry takes 8 bytes besides its flag byte, so five take 40; the 5 flag bytes are padded
    // to 8; the fixed part is 28. The block is therefore 76 bytes plus the values.
    EXPECT_EQ(size, 8 * 5 + 8 + sheet.GetValueBufferSize() + 28);
    std::vector<uint8_t> block(size, 0xCD);
    sheet.Flatten(block.data());

    ShaderPropertySheet view(kMemRenderer);
    view.AttachFlattened(block.data(), block.size());
    // The hash is available straight after attaching, because it travels in the block. The next
    // check recomputes it from the attached content.
    EXPECT_EQ(view.GetHash(), hash);
    EXPECT_EQ(view.ComputeHash(), hash);
    ASSERT_EQ(view.GetPropertyCount(), 5);
    const int vectorOffset = view.FindPropertyOffset(Name("_B"), kShaderPropVector);
    // The values start after 24 leading bytes, 40 for the entries and 8 for the padded flags,
    // which makes 72. Equal addresses prove that the view points into the block and made no copy.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&view.GetValueAt<Vector4f>(vectorOffset)),
              block.data() + 24 + 8 * 5 + 8 + vectorOffset);
    ExpectVectorEq(view.GetValueAt<Vector4f>(vectorOffset), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(view.GetValueAt<Matrix4x4f>(view.FindPropertyOffset(Name("_C"), kShaderPropMatrix)).Get(0, 3), 9.0f);
    EXPECT_EQ(view.GetValueAt<ComputeBufferID>(view.FindPropertyOffset(Name("_E"), kShaderPropBuffer)), 77u);

    // A copy of the view owns its memory and hashes the same.
    ShaderPropertySheet copy(kMemMaterial, view);
    EXPECT_EQ(copy.ComputeHash(), hash);
    view.Clear(false);
    EXPECT_EQ(copy.GetValueAt<float>(copy.FindPropertyOffset(Name("_A"), kShaderPropFloat)), 1.5f);
}

// Equal content added in the same order must hash alike, and a change of value or of order must
// change the hash.
TEST(ShaderPropertySheet, HashFollowsContentAndTheOrderOfAdditions)
{
    // Builds the same two properties in either order. The float has the lower index both times,
    // but its value lies before or after the vector's, and that alone must change the hash.
    auto build = [](bool floatFirst, float value)
    {
        ShaderPropertySheet sheet(kMemMaterial);
        if (floatFirst)
            sheet.SetFloat(Name("_F"), value);
        sheet.SetVector(Name("_V"), Vector4f(1, 0, 0, 1));
        if (!floatFirst)
            sheet.SetFloat(Name("_F"), value);
        return sheet.ComputeHash();
    };
    EXPECT_EQ(build(true, 1.0f), build(true, 1.0f));
    EXPECT_NE(build(true, 1.0f), build(true, 2.0f));
    EXPECT_NE(build(true, 1.0f), build(false, 1.0f));

    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(Name("_F"), 1.0f);
    ShaderPropertySheet target(kMemMaterial);
    // A name the source lacks, so that a copy which merged the two sheets would be caught.
    target.SetVector(Name("_Other"), Vector4f());
    target.CopyFrom(sheet);
    EXPECT_EQ(target.ComputeHash(), sheet.ComputeHash());
    EXPECT_FALSE(target.HasProperty(Name("_Other")));
    target.Clear(true);
    EXPECT_TRUE(target.IsEmpty());
    // Clearing also resets the kept hash, without a new call to ComputeHash.
    EXPECT_EQ(target.GetHash(), 0u);
}

// A new sheet starts with one reference, held by its creator. Retain and Release then balance, and
// the final Release destroys the sheet, so the pointer must not be used after it.
TEST(ShaderPropertySheet, TheLastReleaseDeletesASharedSheet)
{
    // The first label is for the allocation and the second is handed to the constructor. They must
    // match, as the sheet frees itself under its own label.
    ShaderPropertySheet* sheet = QUELT_NEW(ShaderPropertySheet, kMemMaterial)(kMemMaterial);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    sheet->Retain();
    sheet->Release();
    EXPECT_EQ(sheet->GetRefCount(), 1);
    // Freed under its label; a leak or a wrong label shows under the sanitizer.
    sheet->Release();
}

// The shared context is there before the test makes one, and the create call hands back that same
// object instead of a second.
TEST(ShaderPassContext, TheSharedContextExistsAndCopiesLeaveTheTrailingValue)
{
    ASSERT_NE(g_SharedPassContext, nullptr);
    EXPECT_EQ(&CreateSharedPassContext(), g_SharedPassContext);
    EXPECT_EQ(g_SharedPassContext->trailingValue, 1);
    EXPECT_EQ(g_SharedPassContext->properties.GetMemoryLabel(), kMemShader);

    ShaderPassContext source(kMemShader), copy(kMemShader);
    source.renderLoopValues[0] = 3;
    source.renderLoopValues[1] = 4;
    source.keywords.Enable(kKeywordFogExp2);
    source.properties.SetFloat(Name("_Global"), 2.0f);
    // Differs from the starting value 1, so the last check shows that CopyFrom takes the loop
    // values, keywords and properties but not this field.
    source.trailingValue = 9;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.renderLoopValues[1], 4u);
    EXPECT_TRUE(copy.keywords.IsEnabled(kKeywordFogExp2));
    EXPECT_TRUE(copy.properties.HasProperty(Name("_Global")));
    EXPECT_EQ(copy.trailingValue, 1);
}

// A layout's hash taken once and continued over each sheet's values gives the
// whole hash; sheets of one layout share it, whatever their values.
TEST(ShaderPropertySheet, TheHashInTwoStepsIsTheWholeHash)
{
    ShaderPropertySheet a(kMemMaterial);
    ShaderPropertySheet b(kMemMaterial);
    // Same names, types and order in both sheets, only the values differ, so the two layouts are
    // equal while the whole hashes are not.
    for (ShaderPropertySheet* sheet : {&a, &b})
    {
        sheet->SetFloat(Name("_A"), sheet == &a ? 1.0f : 2.0f);
        sheet->SetVector(Name("_B"), Vector4f(1, 2, 3, sheet == &a ? 4.0f : 5.0f));
    }
    const uint32_t layout = a.ComputeLayoutHash();
    EXPECT_EQ(b.ComputeLayoutHash(), layout);
    const uint32_t wholeA = a.ComputeHash();
    const uint32_t wholeB = b.ComputeHash();
    EXPECT_NE(wholeA, wholeB);
    EXPECT_EQ(a.ComputeHashFromLayout(layout), wholeA);
    EXPECT_EQ(b.ComputeHashFromLayout(layout), wholeB);
    ShaderPropertySheet empty(kMemMaterial);
    // An empty sheet hashes to 0 whatever layout hash is passed in, in line with ComputeHash.
    EXPECT_EQ(empty.ComputeHashFromLayout(layout), 0u);
}

// The search skips a section by its name mask: every way of making a sheet
// must leave the masks covering its names. Sheets of a few names and of
// many (every mask bit taken) are checked for each added name in its own
// section only, and for a run of names never added (many sharing a bit
// with an added one).
TEST(ShaderPropertySheet, EveryWayOfMakingASheetFindsItsNamesAndOnlyThem)
{
    auto names = [](const char* prefix, int count)
    {
        std::vector<FastPropertyName> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Name((std::string(prefix) + std::to_string(i)).c_str()));
        return out;
    };
    // Never added to a sheet. With 300 names, many share a mask bit with an added one, so the
    // search cannot reject them by the mask and must compare names.
    const std::vector<FastPropertyName> absent = names("_MaskNever", 300);
    for (const int count : {3, 150})
    {
        const std::vector<FastPropertyName> floats = names("_MaskFloat", count);
        const std::vector<FastPropertyName> vectors = names("_MaskVector", count);
        ShaderPropertySheet source(kMemShader);
        for (int i = 0; i < count; ++i)
        {
            source.SetFloat(floats[size_t(i)], float(i));
            source.SetVector(vectors[size_t(i)], Vector4f(float(i), 0, 0, 0));
        }
        std::vector<uint8_t> block(source.GetFlattenedSize());
        source.Flatten(block.data());
        ShaderPropertySheet copied(kMemShader, source);
        ShaderPropertySheet copiedInto(kMemShader);
        // The targets of copying, attaching and clearing first hold a name of their own, so that a
        // mask or entry left over from the old contents would be found by the checks below.
        copiedInto.SetFloat(Name("_MaskDropped"), 1.0f);
        copiedInto.CopyFrom(source);
        ShaderPropertySheet attached(kMemShader);
        attached.SetVector(Name("_MaskDropped"), Vector4f());
        attached.AttachFlattened(block.data(), block.size());
        ShaderPropertySheet refilled(kMemShader);
        refilled.SetMatrix(Name("_MaskDropped"), Matrix4x4f::identity);
        refilled.Clear(true);
        // Checked before the refill, since a kept allocation must not keep its old names visible.
        EXPECT_EQ(refilled.FindPropertyIndex(Name("_MaskDropped"), kShaderPropMatrix), -1);
        for (int i = 0; i < count; ++i)
        {
            refilled.SetFloat(floats[size_t(i)], float(i));
            refilled.SetVector(vectors[size_t(i)], Vector4f(float(i), 0, 0, 0));
        }
        // Every sheet here holds the same names and values, so one loop of checks serves them all.
        // The attached one reads from block, which lives until the end of the pass.
        const struct
        {
            const char* way;
            const ShaderPropertySheet* sheet;
        } ways[] = {{"added", &source},
                    {"copy-made", &copied},
                    {"copied into", &copiedInto},
                    {"attached", &attached},
                    {"cleared and refilled", &refilled}};
        for (const auto& way : ways)
        {
            const ShaderPropertySheet& sheet = *way.sheet;
            for (int i = 0; i < count; ++i)
            {
                const int f = sheet.FindPropertyOffset(floats[size_t(i)], kShaderPropFloat);
                const int v = sheet.FindPropertyOffset(vectors[size_t(i)], kShaderPropVector);
                ASSERT_GE(f, 0) << way.way << " float " << i << " of " << count;
                ASSERT_GE(v, 0) << way.way << " vector " << i << " of " << count;
                EXPECT_EQ(sheet.GetValueAt<float>(f), float(i)) << way.way;
                EXPECT_EQ(sheet.GetValueAt<Vector4f>(v).x, float(i)) << way.way;
                // The numbers are added to one section each, so the same name asked for in the
                // other section must give -1 even when the mask lets the search through.
                EXPECT_EQ(sheet.FindPropertyIndex(floats[size_t(i)], kShaderPropVector), -1) << way.way;
                EXPECT_EQ(sheet.FindPropertyIndex(vectors[size_t(i)], kShaderPropFloat), -1) << way.way;
            }
            for (const FastPropertyName& name : absent)
                for (const ShaderPropertyType type : {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix})
                    EXPECT_EQ(sheet.FindPropertyIndex(name, type), -1) << way.way << " " << name.GetName();
            EXPECT_EQ(sheet.FindPropertyIndex(Name("_MaskDropped"), kShaderPropFloat), -1) << way.way;
            EXPECT_EQ(sheet.FindPropertyIndex(Name("_MaskDropped"), kShaderPropVector), -1) << way.way;
        }
    }
}

namespace
{
// The offset of the first entry of the name in the type's section, found
// by walking the section: what any lookup must answer.
int WalkedOffset(const ShaderPropertySheet& sheet, FastPropertyName name, ShaderPropertyType type)
{
    // Compares names one by one and uses no mask or other search aid, which makes it an
    // independent reference. It stops at the first match, and that decides the answer when a name
    // occurs twice in a section.
    for (int i = sheet.GetTypeBegin(type); i < sheet.GetTypeEnd(type); ++i)
        if (sheet.GetName(i).index == name.index)
            return sheet.GetValueOffset(i);
    return -1;
}

std::vector<FastPropertyName> NumberedNames(const char* prefix, int count)
{
    std::vector<FastPropertyName> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Name((std::string(prefix) + std::to_string(i)).c_str()));
    return out;
}

// Floats, vectors and a few matrices and textures (each texture with its
// three companion vectors), count names in all.
void FillMixed(ShaderPropertySheet& sheet, const std::vector<FastPropertyName>& names, int count, float base)
{
    for (int i = 0; i < count; ++i)
    {
        const FastPropertyName name = names[size_t(i)];
        // Of every seven names two are floats, three vectors, one a matrix and one a texture. Five
        // names thus give two floats and three vectors only; the first matrix needs six names and
        // the first texture seven.
        switch (i % 7)
        {
        case 0:
        case 3:
            // A second call with the same names and another base changes the values but adds no
            // entries, as each name falls into the same case again.
            sheet.SetFloat(name, base + float(i));
            break;
        case 5:
            sheet.SetMatrix(name, Matrix4x4f::identity);
            break;
        case 6:
            sheet.SetTextureFromIDWithSize(name, TextureID(i + 1), 4, 4, 0.25f, 0.25f);
            break;
        default:
            sheet.SetVector(name, Vector4f(base + float(i), 0, 0, 0));
        }
    }
}
} // namespace

// Each way builds one sheet, which is then checked directly, as a copy and as an attached view.
// For every name and type the lookup must agree with the walk, including the -1 for names that are
// absent.
TEST(ShaderPropertySheet, EveryChangeOfASheetKeepsItsLookupsToTheWalkedOffsets)
{
    const std::vector<FastPropertyName> shared = NumberedNames("_LookupShared", 60);
    const std::vector<FastPropertyName> others = NumberedNames("_LookupOther", 60);
    const std::vector<FastPropertyName> never = NumberedNames("_LookupNever", 40);

    // One sheet laid out differently over the same names, so that a copy or
    // a stale lookup would answer another sheet's offsets.
    ShaderPropertySheet sharer(kMemShader);
    // Added backwards, so _LookupShared59 has offset 0 and _LookupShared0 has 59 * 16 = 944. An
    // offset taken from the wrong sheet therefore seldom fits.
    for (int i = 59; i >= 0; --i)
        sharer.SetVector(shared[size_t(i)], Vector4f(-1, 0, 0, 0));

    const struct
    {
        const char* way;
        // A plain function pointer is enough because the lambdas capture nothing; whatever they
        // need comes in as parameters.
        void (*make)(ShaderPropertySheet& sheet, const std::vector<FastPropertyName>& shared,
                     const std::vector<FastPropertyName>& others);
    } ways[] = {
        {"a few added", [](ShaderPropertySheet& s, const auto& names, const auto&) { FillMixed(s, names, 5, 0); }},
        {"added past the search's size",
         [](ShaderPropertySheet& s, const auto& names, const auto&) { FillMixed(s, names, 9, 0); }},
        {"many added", [](ShaderPropertySheet& s, const auto& names, const auto&) { FillMixed(s, names, 60, 0); }},
        {"replaced",
         [](ShaderPropertySheet& s, const auto& names, const auto&)
         {
             // The second fill finds every name present, so the offsets must stay those of the
             // first.
             FillMixed(s, names, 40, 0);
             FillMixed(s, names, 40, 100);
         }},
        {"one name in two sections",
         [](ShaderPropertySheet& s, const auto& names, const auto&)
         {
             for (int i = 0; i < 30; ++i)
             {
                 // Each name gets an entry in the float, vector and matrix sections, so the answer
                 // must depend on the type and not on the name alone.
                 s.SetFloat(names[size_t(i)], float(i));
                 s.SetVector(names[size_t(i)], Vector4f(float(i), 0, 0, 0));
                 s.SetMatrix(names[size_t(i)], Matrix4x4f::identity);
             }
         }},
        {"a name added twice to a section",
         [](ShaderPropertySheet& s, const auto& names, const auto&)
         {
             // Nine of these twenty names are vectors already (1, 2, 4, 8, 9, 11, 15, 16 and 18).
             // AddProperty gives them a second vector entry, and the lookup must go on answering
             // the first.
             FillMixed(s, names, 20, 0);
             for (int i = 0; i < 20; ++i)
                 s.AddProperty(names[size_t(i)], kShaderPropVector, 16, 0);
         }},
        {"cleared keeping memory, refilled",
         [](ShaderPropertySheet& s, const auto& names, const auto& other)
         {
             // The sheet first holds sixty other names, which must all answer -1 after the clear,
             // although the memory that held them is kept.
             FillMixed(s, other, 60, 0);
             s.Clear(true);
             FillMixed(s, names, 30, 0);
         }},
        {"cleared keeping memory, refilled with a few",
         [](ShaderPropertySheet& s, const auto& names, const auto& other)
         {
             // Goes from many names down to four, so that whatever the lookup kept for a large
             // sheet must not answer for a small one.
             FillMixed(s, other, 60, 0);
             s.Clear(true);
             FillMixed(s, names, 4, 0);
         }},
        {"cleared freeing memory, refilled",
         [](ShaderPropertySheet& s, const auto& names, const auto& other)
         {
             FillMixed(s, other, 60, 0);
             s.Clear(false);
             FillMixed(s, names, 30, 0);
         }},
        {"copied over another sheet's names",
         [](ShaderPropertySheet& s, const auto& names, const auto& other)
         {
             FillMixed(s, other, 60, 0);
             ShaderPropertySheet source(kMemShader);
             FillMixed(source, names, 25, 0);
             // The source dies when the lambda returns, so the copied sheet must have its own
             // lookups as well as its own values.
             s.CopyFrom(source);
         }},
        {"copied from a few",
         [](ShaderPropertySheet& s, const auto& names, const auto& other)
         {
             FillMixed(s, other, 60, 0);
             ShaderPropertySheet source(kMemShader);
             FillMixed(source, names, 3, 0);
             s.CopyFrom(source);
         }},
        {"copied from an attached view, then added to",
         [](ShaderPropertySheet& s, const auto& names, const auto& other)
         {
             ShaderPropertySheet source(kMemShader);
             FillMixed(source, names, 30, 0);
             // Both the block and the view are gone when the lambda returns. The copy must own its
             // memory by then, and must also accept the ten names added after it.
             std::vector<uint8_t> block(source.GetFlattenedSize());
             source.Flatten(block.data());
             ShaderPropertySheet view(kMemShader);
             view.AttachFlattened(block.data(), block.size());
             s.CopyFrom(view);
             FillMixed(s, other, 10, 0);
         }},
    };
    for (const auto& way : ways)
    {
        ShaderPropertySheet sheet(kMemMaterial);
        way.make(sheet, shared, others);
        // Made after the way has run, so copying and attaching are tried on the result of every
        // kind of change.
        ShaderPropertySheet copy(kMemMaterial, sheet);
        std::vector<uint8_t> block(sheet.GetFlattenedSize());
        sheet.Flatten(block.data());
        ShaderPropertySheet attached(kMemMaterial);
        attached.AttachFlattened(block.data(), block.size());
        const ShaderPropertySheet* const views[] = {&sheet, &copy, &attached};
        // Three sheets, 160 names and every property type: absent names and wrong types are
        // checked as closely as the right ones.
        for (const ShaderPropertySheet* view : views)
            for (const std::vector<FastPropertyName>* names : {&shared, &others, &never})
                for (const FastPropertyName& name : *names)
                    for (int type = 0; type < kShaderPropTypeCount; ++type)
                    {
                        const ShaderPropertyType t = ShaderPropertyType(type);
                        ASSERT_EQ(view->FindPropertyOffset(name, t), WalkedOffset(*view, name, t))
                            << way.way
                            << (view == &copy       ? " (copy)"
                                : view == &attached ? " (attached)"
                                                    : "")
                            << ": " << name.GetName() << " of type " << type;
                    }
        // The sheet that uses the same names in another order is checked after each way, to show
        // that work on one sheet leaves the lookups of another untouched.
        for (const FastPropertyName& name : shared)
            ASSERT_EQ(sharer.FindPropertyOffset(name, kShaderPropVector), WalkedOffset(sharer, name, kShaderPropVector))
                << way.way << ": the sharing sheet, " << name.GetName();
    }
}
