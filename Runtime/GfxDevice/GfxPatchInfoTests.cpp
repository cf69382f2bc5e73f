// Patched values: where each kind finds its current value, and the two ways
// values reach recorded bytes (through a stream, or in place) agreeing.

#include "Runtime/GfxDevice/GfxPatchInfo.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using ShaderLang::FastPropertyName;

// Gives each test a sheet with two floats, a vector and a buffer, plus built-in entries at the
// numbers the cases use. The values all differ, so a lookup that lands on the wrong one shows up.
class GfxPatchInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderLang::InitPropertyNameRegistry();
        // Four different components, so that a float patch on number 70 must give 7, the x.
        builtins.vectors[70] = Vector4f(7, 8, 9, 10);
        builtins.matrices[3] = Matrix4x4f::identity;
        // Makes this matrix differ from the identity that a failed lookup gives.
        builtins.matrices[3].m_Data[12] = 42.0f;
        builtins.textures[5] = BuiltinTexEntry{TextureID(77), 2, 2, -1};
        sheet.SetFloat(FastPropertyName("_PatchA"), 0.5f);
        sheet.SetFloat(FastPropertyName("_PatchB"), 1.5f);
        sheet.SetVector(FastPropertyName("_PatchV"), Vector4f(1, 2, 3, 4));
        sheet.SetBuffer(FastPropertyName("_PatchBuf"), ComputeBufferID(12));
    }
    // The offset a patch stores for the fast path, where Name gives the id for the search.
    int Offset(const char* name, ShaderPropertyType type)
    {
        return sheet.FindPropertyOffset(FastPropertyName(name), type);
    }
    static int32_t Name(const char* name) { return FastPropertyName(name).index; }

    BuiltinShaderParamValues builtins;
    ShaderPropertySheet sheet{kMemTempAlloc};
};

struct Expected
{
    const char* what;
    GfxPatchKind kind;
    GfxPatch patch;
    // Compared as floats. Left empty for the buffer case, whose result is an integer id checked
    // separately.
    std::vector<float> values;
};

TEST_F(GfxPatchInfoTest, EachKindFindsItsValueByBuiltInOffsetOrNameElseItsDefault)
{
    const int32_t noName = -1;
    // Patches are written as sheet offset, name, location, texture unit, sampler unit. An offset
    // of 1 << 20 lies far past this small sheet, which forces the search by name; number 5000 does
    // the same for the built-in table and must give the default.
    const Expected cases[] = {
        {"built-in float is x of the vector", kGfxPatchFloat, {-1, int32_t(kBuiltinVectorNameID | 70), 0, 0, 0}, {7}},
        {"float by offset", kGfxPatchFloat, {Offset("_PatchA", kShaderPropFloat), Name("_PatchA"), 0, 0, 0}, {0.5f}},
        {"float by name", kGfxPatchFloat, {-1, Name("_PatchB"), 0, 0, 0}, {1.5f}},
        {"float past the sheet falls back to its name", kGfxPatchFloat, {1 << 20, Name("_PatchB"), 0, 0, 0}, {1.5f}},
        {"missing float", kGfxPatchFloat, {-1, Name("_PatchNone"), 0, 0, 0}, {0}},
        {"vector by name", kGfxPatchVector, {-1, Name("_PatchV"), 0, 0, 0}, {1, 2, 3, 4}},
        {"missing vector is zeros", kGfxPatchVector, {-1, noName, 0, 0, 0}, {0, 0, 0, 0}},
        {"built-in vector past the table is zeros",
         kGfxPatchVector,
         {-1, int32_t(kBuiltinVectorNameID | 5000), 0, 0, 0},
         {0, 0, 0, 0}},
        {"missing matrix is identity",
         kGfxPatchMatrix,
         {-1, Name("_PatchNone"), 0, 0, 0},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"built-in matrix",
         kGfxPatchMatrix,
         {-1, int32_t(kBuiltinMatrixNameID | 3), 0, 0, 0},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 42, 0, 0, 1}},
        {"buffer by name", kGfxPatchBuffer, {-1, Name("_PatchBuf"), 0, 0, 0}, {}},
    };
    for (const Expected& c : cases)
    {
        uint8_t out[64];
        // Filled with a pattern so that a default of zeros has to be written, not merely left
        // over. 64 bytes hold the largest kind, a matrix.
        std::memset(out, 0xCD, sizeof(out));
        GfxPatchInfo::LookUpValue(c.kind, c.patch, &sheet, builtins, out);
        if (c.kind == kGfxPatchBuffer)
        {
            int32_t id;
            std::memcpy(&id, out, 4);
            EXPECT_EQ(12, id) << c.what;
            continue;
        }
        std::vector<float> got(c.values.size());
        std::memcpy(got.data(), out, got.size() * 4);
        EXPECT_EQ(c.values, got) << c.what;
    }
}

TEST_F(GfxPatchInfoTest, TexturesBindTheirSlotAndNeverSearchByName)
{
    // In the second case the patch asks for units 3 and 4 under a name the sheet knows, yet all
    // fields must come back empty, because the offset is negative.
    const struct
    {
        const char* what;
        GfxPatch patch;
        GfxTextureBinding expected;
    } cases[] = {
        {"built-in entry", {-1, int32_t(kBuiltinTexNameID | 5), 0, 3, 4}, {3, 4, TextureID(77)}},
        {"negative offset binds nothing", {-1, Name("_PatchA"), 0, 3, 4}, {0, 0, TextureID()}},
    };
    for (const auto& c : cases)
    {
        GfxTextureBinding binding;
        std::memset(&binding, 0xCD, sizeof(binding));
        GfxPatchInfo::LookUpValue(kGfxPatchTexture, c.patch, &sheet, builtins, &binding);
        EXPECT_EQ(c.expected.textureUnit, binding.textureUnit) << c.what;
        EXPECT_EQ(c.expected.samplerUnit, binding.samplerUnit) << c.what;
        EXPECT_EQ(c.expected.texture, binding.texture) << c.what;
    }
}

// Through a stream (threaded) and in place (calling thread) the recorded
// bytes end equal; a patch that lies outside the bytes is never written.
TEST_F(GfxPatchInfoTest, StreamedAndInPlaceValuesAgreeAndStayInsideTheRecording)
{
    // The patches cover bytes 4 to 8, 16 to 32, 32 to 96, 96 to 108 and 108 to 112. Bytes 0 to 4
    // and 8 to 16 belong to no patch and must keep their fill.
    GfxPatchInfo info;
    info.Add(kGfxPatchFloat, GfxPatch{-1, Name("_PatchB"), 4, 0, 0});
    info.Add(kGfxPatchVector, GfxPatch{-1, Name("_PatchV"), 16, 0, 0});
    info.Add(kGfxPatchMatrix, GfxPatch{-1, int32_t(kBuiltinMatrixNameID | 3), 32, 0, 0});
    info.Add(kGfxPatchTexture, GfxPatch{-1, int32_t(kBuiltinTexNameID | 5), 96, 1, 2});
    info.Add(kGfxPatchBuffer, GfxPatch{-1, Name("_PatchBuf"), 108, 0, 0});
    EXPECT_TRUE(info.FitsInside(112));
    // One byte less leaves 3 for the 4-byte buffer value at 108.
    EXPECT_FALSE(info.FitsInside(111));

    // Both recordings start with the same fill, so comparing them whole also checks the gaps.
    std::vector<uint8_t> inPlace(112, 0xEE);
    info.ApplyPatchValues(inPlace.data(), inPlace.size(), &sheet, builtins);

    CrossThreadRingBuffer stream(CrossThreadRingBuffer::kModeGrowable, 0);
    info.WritePatchValues(stream, &sheet, builtins);
    CrossThreadRingBuffer reader;
    // Reads the written bytes through a second, read-only buffer, so writing and reading keep
    // separate positions.
    reader.CreateReadOnlyMemory(stream.GetBuffer(), stream.GetCurrentSize());
    std::vector<uint8_t> streamed(112, 0xEE);
    ASSERT_TRUE(info.ReadPatchValues(reader, streamed.data(), streamed.size()));
    EXPECT_TRUE(inPlace == streamed);
    float b;
    std::memcpy(&b, inPlace.data() + 4, 4);
    EXPECT_EQ(1.5f, b);
    EXPECT_EQ(0xEE, inPlace[0]);

    // Too short: the bytes past the end are never touched, nothing else moves.
    std::vector<uint8_t> shortBytes(100, 0xEE);
    // At 100 bytes the matrix still ends exactly at 96. The texture at 96 has only 4 of its 12
    // bytes and the buffer at 108 lies outside, so both are skipped and the last 4 bytes keep
    // their fill.
    info.ApplyPatchValues(shortBytes.data(), shortBytes.size(), &sheet, builtins);
    EXPECT_TRUE(std::equal(shortBytes.begin(), shortBytes.begin() + 96, inPlace.begin()));
    EXPECT_EQ(std::vector<uint8_t>(4, 0xEE), std::vector<uint8_t>(shortBytes.begin() + 96, shortBytes.end()));

    // A stream with fewer values than patches reads as incomplete.
    CrossThreadRingBuffer cut;
    // 20 bytes hold just the float block (4) and the vector block (16), so the matrix block is the
    // first that cannot be read.
    cut.CreateReadOnlyMemory(stream.GetBuffer(), 20);
    EXPECT_FALSE(info.ReadPatchValues(cut, streamed.data(), streamed.size()));
}
} // namespace
