#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyNameForTests.h"
#include "Runtime/Shaders/ShaderLang/ShaderParameterValues.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using ShaderLang::FastPropertyName;

namespace
{
// Builds the bytes a stream should hold.
struct Bytes
{
    // Grows in the order of the calls with no padding between items, so an item's offset is the
    // sum of the sizes before it.
    std::vector<uint8_t> data;
    void Int(int32_t v) { Raw(&v, 4); }
    void Floats(std::initializer_list<float> values)
    {
        for (float f : values)
            Raw(&f, 4);
    }
    void Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    }
};

// Copies the stream into a vector so that a mismatch compares size and content together and gtest
// can print both sides.
std::vector<uint8_t> StreamBytes(const GpuProgramValueStream& stream)
{
    return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
}

// One entry per dimension, kTexDimAny included, because the dimension itself is the index.
BuiltinTexEntry gDefaults[kTexDimAny + 1];
const BuiltinTexEntry& TestDefaultTexture(int dimension)
{
    return gDefaults[dimension];
}

class GpuProgramParametersTest : public FreshPropertyNameRegistryTest
{
protected:
    // The base class goes first because it provides the empty registry that
    // InitPropertyNameRegistry then fills. The default textures get the ID 90 plus their
    // dimension, so an expected ID tells which default was bound: 92 is the 2D one and 94 the
    // cube.
    void SetUp() override
    {
        FreshPropertyNameRegistryTest::SetUp();
        ShaderLang::InitPropertyNameRegistry();
        for (int d = 0; d <= kTexDimAny; ++d)
            gDefaults[d] = BuiltinTexEntry{TextureID(90 + d), d, kTexDimAny, -1};
        SetDefaultTextureBindingFunction(&TestDefaultTexture);
    }
    // The binding function is a process-wide setting, so it is taken back before the base class
    // tears down, in the reverse order of SetUp.
    void TearDown() override
    {
        SetDefaultTextureBindingFunction(nullptr);
        FreshPropertyNameRegistryTest::TearDown();
    }

    // m_Main refers to m_Device, so the device has to be declared first: members are built in this
    // order and destroyed in the opposite one.
    ShaderTestGfxDevice m_Device{kGfxRendererNull};
    ScopedMainGfxDevice m_Main{m_Device};
};
} // namespace

TEST_F(GpuProgramParametersTest, TheStreamOfASmallListByteForByte)
{
    // Interned in this order: ids 0 to 7.
    const char* names[] = {"_Matrix", "_Weights", "_Color", "_Glossiness", "_Tint", "_MainTex", "_BumpMap", "_Data"};
    // Everything below relies on these numbers: they decide the sort order and the nameID of the
    // patches. The ASSERT stops the test here if the registry was not empty at the start.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(FastPropertyName(names[i]).index, i);

    Matrix4x4f matrix = Matrix4x4f::identity;
    // One element away from identity, so that the material's matrix can't be mistaken for the
    // identity default used for "_Weights".
    matrix.Get(1, 3) = 7.0f;
    ShaderPropertySheet material(kMemMaterial), global(kMemShader);
    material.SetMatrix(FastPropertyName("_Matrix"), matrix);
    material.SetVector(FastPropertyName("_Color"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    material.SetTextureFromID(FastPropertyName("_MainTex"), 33, kTexDim2D);
    global.SetFloat(FastPropertyName("_Glossiness"), 0.5f);
    global.SetBuffer(FastPropertyName("_Data"), 5);
    m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecTime) = Vector4f(1, 20, 40, 60);

    GpuProgramParameters params;
    // Collects the name IDs of the parameters added. The built-in names are passed the same set,
    // but are expected not to show up in it.
    PropertyNamesSet read;
    // Added out of name order: the lists are sorted when made ready.
    params.AddVectorParam("_Time", 48, kShaderParamFloat, 4, -1, &read);
    params.AddVectorParam("_Glossiness", 44, kShaderParamFloat, 1, -1, &read);
    params.AddMatrixParam("_Matrix", 0, kShaderParamFloat, 4, 4, -1, &read);
    params.AddVectorParam("_Weights", 4, kShaderParamFloat, 1, -1, &read, 4);
    params.AddVectorParam("_Color", 40, kShaderParamFloat, 4, -1, &read);
    params.AddMatrixParam("glstate_matrix_mvp", 60, kShaderParamFloat, 4, 4, -1, &read);
    // Returns the number of the buffer, which is then passed to AddVectorParam in place of -1 to
    // put "_Tint" in that buffer's own list.
    const int cb = params.AddConstantBuffer("QueltPerMaterial", 32, 0);
    params.AddVectorParam("_Tint", 16, kShaderParamFloat, 4, cb, &read);
    params.AddTextureParam("_MainTex", 0, 0, kTexDim2D, &read);
    params.AddTextureParam("_BumpMap", 1, 1, kTexDim2D, &read);
    params.AddBufferParam(2, "_Data", 0, 0, &read);
    // Adding leaves the list dirty. PrepareValues is called without a MakeReady before it, and the
    // state check after it shows that it sorts the list itself.
    EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateDirty);

    GpuProgramValueStream stream;
    GfxPatchInfo patches;
    bool missing = false;
    params.PrepareValues(&material, &global, stream, &patches, &missing);
    EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateReady);

    Bytes expected;
    // The word before each value is the parameter's position in the sorted list, not its register
    // index or name ID: "_Color" was added with index 40 and is written as 2.
    expected.Int(0);
    expected.Raw(matrix.GetPtr(), 64);
    // A 4-float array travels as 64 bytes; found nowhere it is the identity.
    expected.Int(1);
    expected.Raw(Matrix4x4f::identity.GetPtr(), 64);
    expected.Int(2);
    expected.Floats({0.1f, 0.2f, 0.3f, 0.4f});
    expected.Int(3);
    // A float still takes 16 bytes, padded with zeros, so an entry is 20 bytes whether it holds a
    // float or a vector.
    expected.Floats({0.5f, 0, 0, 0});
    // "_Time" was added first but is written last: its built-in ID, 0x40000046, is greater than
    // any ID of the interned names.
    expected.Int(4);
    expected.Floats({1, 20, 40, 60});
    expected.Int(-1);
    // The constant buffer's list.
    expected.Int(0);
    expected.Floats({0, 0, 0, 0});
    expected.Int(-1);
    // Textures: the material's, and the 2D default for the one found nowhere.
    expected.Int(2);
    expected.Int(0);
    expected.Int(0);
    expected.Int(33);
    expected.Int(1);
    expected.Int(1);
    expected.Int(92);
    // Buffers.
    expected.Int(0);
    expected.Int(5);
    expected.Int(-1);
    EXPECT_EQ(StreamBytes(stream), expected.data);
    // Set because "_BumpMap" had to take a default texture.
    EXPECT_TRUE(missing);

    // The per-draw matrix is not a value parameter and not a property name.
    EXPECT_EQ(params.GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index, 60);
    EXPECT_EQ(params.GetValueParams().size(), 5u);
    EXPECT_EQ(params.FindParam(FastPropertyName("glstate_matrix_mvp")), nullptr);
    EXPECT_EQ(read, (PropertyNamesSet{0, 1, 2, 3, 4, 5, 6, 7}));
    // Starts at -2, a value FindParam is not expected to store, so that both 0 (in the first
    // constant buffer) and -1 (in none) prove that it was written.
    int inBuffer = -2;
    ASSERT_NE(params.FindParam(FastPropertyName("_Tint"), &inBuffer), nullptr);
    EXPECT_EQ(inBuffer, 0);
    EXPECT_EQ(params.FindParam(FastPropertyName("_Color"), &inBuffer)->index, 40);
    EXPECT_EQ(inBuffer, -1);

    // Patches: what came from the global sheet, the built-ins and defaults.
    const int glossOffset = global.FindPropertyOffset(FastPropertyName("_Glossiness"), kShaderPropFloat);
    ASSERT_EQ(patches.GetPatchCount(kGfxPatchFloat), 1u);
    const GfxPatch& gloss = patches.patches[kGfxPatchFloat][0];
    EXPECT_EQ(gloss.sheetOffset, glossOffset);
    EXPECT_EQ(gloss.nameID, 3);
    // A value's patch points at its bytes, past the position word. Two 64-byte entries of 68 bytes
    // and one vector entry of 20 come before it, so the entry starts at 156 and the value at 160.
    EXPECT_EQ(gloss.location, 68u + 68 + 20 + 4);
    ASSERT_EQ(patches.GetPatchCount(kGfxPatchVector), 2u);
    // For a built-in the offset field holds the built-in's own number, 70, which is also the low
    // part of the name ID: 0x40000046 is 0x40000000 plus 70.
    EXPECT_EQ(patches.patches[kGfxPatchVector][0].sheetOffset, 70);
    EXPECT_EQ(uint32_t(patches.patches[kGfxPatchVector][0].nameID), 0x40000046u);
    // A value found nowhere is patched too, with -1 for the offset, so that "_Tint" can still be
    // picked up by name later.
    EXPECT_EQ(patches.patches[kGfxPatchVector][1].sheetOffset, -1);
    EXPECT_EQ(patches.patches[kGfxPatchVector][1].nameID, 4);
    ASSERT_EQ(patches.GetPatchCount(kGfxPatchMatrix), 1u);
    EXPECT_EQ(patches.patches[kGfxPatchMatrix][0].nameID, 1);
    EXPECT_EQ(patches.patches[kGfxPatchMatrix][0].location, 68u + 4);
    // A default texture gets no patch, and "_MainTex" came from the material, so the texture list
    // stays empty.
    EXPECT_EQ(patches.GetPatchCount(kGfxPatchTexture), 0u);
    ASSERT_EQ(patches.GetPatchCount(kGfxPatchBuffer), 1u);
    EXPECT_EQ(patches.patches[kGfxPatchBuffer][0].nameID, 7);
    // The stream ends with the buffer ID and the closing -1, four bytes each, so the ID sits 8
    // bytes before the end: at 256 of 264.
    EXPECT_EQ(patches.patches[kGfxPatchBuffer][0].location, expected.data.size() - 8);
}

// A reader walks the sections one after the other, so an empty one must still leave its mark: -1
// for values, a count of 0 for textures, -1 for buffers, 12 bytes in all. Null sheets, patches and
// missing flag are accepted here.
TEST_F(GpuProgramParametersTest, AnEmptyListStillEndsEachSection)
{
    GpuProgramParameters params;
    GpuProgramValueStream stream;
    params.PrepareValues(nullptr, nullptr, stream, nullptr, nullptr);
    Bytes expected;
    expected.Int(-1);
    expected.Int(0);
    expected.Int(-1);
    EXPECT_EQ(StreamBytes(stream), expected.data);
}

TEST_F(GpuProgramParametersTest, TexturesFromGlobalsAndBuiltinsArePatched)
{
    m_Device.GetBuiltinParamValues().GetTexEnvParam(kShaderTexWhite) = BuiltinTexEntry{50, kTexDim2D, kTexDimAny, -1};
    ShaderPropertySheet material(kMemMaterial), global(kMemShader);
    // An empty texture value declared with "white" as its default.
    const ShaderPropertyTextureDefault white = {FastPropertyName("white"), kTexDim2D};
    material.AddTextureWithCompanions(FastPropertyName("_Detail"), &white);
    global.SetTextureFromID(FastPropertyName("_GlobalTex"), 61, kTexDimCube);
    GpuProgramParameters params;
    params.AddTextureParam("_Detail", 3, 4, kTexDim2D, nullptr);
    params.AddTextureParam("_GlobalTex", 5, 6, kTexDimCube, nullptr);
    // A 2D parameter does not take the global cube map: the 2D default.
    params.AddTextureParam("_GlobalTex", 7, 7, kTexDim2D, nullptr);
    GpuProgramValueStream stream;
    GfxPatchInfo patches;
    bool missing = false;
    params.PrepareValues(&material, &global, stream, &patches, &missing);

    Bytes expected;
    expected.Int(-1);
    expected.Int(3);
    // Three triples in name order. The two parameters named "_GlobalTex" stay separate entries:
    // the cube one gets 61 and the 2D one gets the default, 92.
    for (int v : {3, 4, 50, 5, 6, 61, 7, 7, 92})
        expected.Int(v);
    expected.Int(-1);
    EXPECT_EQ(StreamBytes(stream), expected.data);
    EXPECT_TRUE(missing);
    // Three textures but two patches: the one that fell back to a default isn't patched.
    ASSERT_EQ(patches.GetPatchCount(kGfxPatchTexture), 2u);
    const GfxPatch& builtin = patches.patches[kGfxPatchTexture][0];
    EXPECT_EQ(uint32_t(builtin.nameID), 0xC0000000u);
    EXPECT_EQ(builtin.sheetOffset, 0);
    EXPECT_EQ(builtin.textureUnit, 3);
    EXPECT_EQ(builtin.samplerUnit, 4);
    // A texture patch points at the start of its triple, unlike a value patch, which skips the
    // leading word. The closing -1 of the empty value list and the count put the first triple at
    // byte 8.
    EXPECT_EQ(builtin.location, 8u);
    const GfxPatch& fromGlobal = patches.patches[kGfxPatchTexture][1];
    EXPECT_EQ(fromGlobal.nameID, FastPropertyName("_GlobalTex").index);
    EXPECT_EQ(fromGlobal.sheetOffset, global.FindPropertyOffset(FastPropertyName("_GlobalTex"), kShaderPropTexture));
}

// Runs one texture parameter per case with no sheets at all, so the texture can come only from a
// built-in slot or from the default of the parameter's dimension.
TEST_F(GpuProgramParametersTest, EveryTextureParameterIsBoundEvenWithoutAFittingTexture)
{
    // A slot left out of the stream would keep the previous draw's texture.
    BuiltinTexEntry* builtins = m_Device.GetBuiltinParamValues().textures;
    struct Case
    {
        // A built-in texture is taken when its slot holds one and its dimension fits. Otherwise
        // "bound" is the default's ID and "fellBack" is true.
        const char* name;
        BuiltinTexEntry entry; // of the built-in slot "name" names, if any
        TextureDimension dimension;
        TextureID bound;
        bool fellBack;
    };
    const Case cases[] = {
        // The built-in cube slot emptied by an earlier pass: the cube default.
        {"quelt_SpecCube0", {kNoTextureID, kTexDimCube, kTexDimAny, -1}, kTexDimCube, 94, true},
        // A 2D texture where a cube is sampled: the cube default, not the 2D.
        {"quelt_SpecCube1", {55, kTexDim2D, kTexDimAny, -1}, kTexDimCube, 94, true},
        {"quelt_Lightmap", {kNoTextureID, kTexDimNone, kTexDimAny, -1}, kTexDim2D, 92, true},
        // A fitting one is bound as it is.
        {"_DitherMaskLOD", {56, kTexDim3D, kTexDimAny, -1}, kTexDim3D, 56, false},
        // A vector's built-in name has no texture: the default.
        {"_Time", {}, kTexDimCube, 94, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filled in by IsBuiltinTexParam. "_Time" is a vector's name, so its case changes no slot
        // and its entry goes unused.
        int slot = -1;
        if (IsBuiltinTexParam(c.name, slot))
            builtins[slot] = c.entry;
        GpuProgramParameters params;
        params.AddTextureParam(c.name, 6, 2, c.dimension, nullptr);
        GpuProgramValueStream stream;
        GfxPatchInfo patches;
        bool missing = false;
        params.PrepareValues(nullptr, nullptr, stream, &patches, &missing);
        Bytes expected;
        expected.Int(-1);
        expected.Int(1);
        for (int v : {6, 2, int(c.bound)})
            expected.Int(v);
        expected.Int(-1);
        EXPECT_EQ(StreamBytes(stream), expected.data);
        // A texture that stood in is reported, not patched as the slot.
        EXPECT_EQ(missing, c.fellBack);
        EXPECT_EQ(patches.GetPatchCount(kGfxPatchTexture), c.fellBack ? 0u : 1u);
    }
}

// Overriding values are laid over a stream already applied, so a parameter the sheet lacks must be
// left out instead of written as a default, which would wipe out the earlier value.
TEST_F(GpuProgramParametersTest, OverridingValuesCarryOnlyWhatTheSheetHolds)
{
    ShaderPropertySheet sheet(kMemRenderer);
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(FastPropertyName("_Cutoff"), 0.5f);
    sheet.SetTextureFromID(FastPropertyName("_MainTex"), 8, kTexDim2D);
    sheet.SetTextureFromID(FastPropertyName("_Cube"), 9, kTexDimCube);
    GpuProgramParameters params;
    params.AddVectorParam("_Unheld", 0, kShaderParamFloat, 4, -1, nullptr);
    params.AddVectorParam("_Color", 16, kShaderParamFloat, 4, -1, nullptr);
    params.AddVectorParam("_Cutoff", 32, kShaderParamFloat, 1, -1, nullptr);
    params.AddTextureParam("_MainTex", 2, 2, kTexDim2D, nullptr);
    // Dimension mismatch: left out.
    params.AddTextureParam("_Cube", 3, 3, kTexDim2D, nullptr);
    GpuProgramValueStream stream;
    params.PrepareOverridingValues(sheet, stream);

    // Sorted by name id, "_Unheld" (interned last) is the third parameter.
    Bytes expected;
    // Positions still count the whole sorted list, held or not, so they mean the same as in a full
    // stream.
    expected.Int(0);
    expected.Floats({1, 2, 3, 4});
    expected.Int(1);
    expected.Floats({0.5f, 0, 0, 0});
    expected.Int(-1);
    // The count covers the textures written, not the two parameters in the list. Counting "_Cube"
    // as well would make a reader run on into the buffer section.
    expected.Int(1);
    for (int v : {2, 2, 8})
        expected.Int(v);
    expected.Int(-1);
    EXPECT_EQ(StreamBytes(stream), expected.data);
}

// On the two OpenGL renderers the index is the element's place in the array, so an index read from
// shader data decides how large the array gets. On D3D11 the parameter is simply appended.
TEST_F(GpuProgramParametersTest, BufferIndicesFromShaderDataAreBounded)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool indexed;
    };
    for (const Case& c :
         {Case{kGfxRendererOpenGLCore, true}, Case{kGfxRendererOpenGLES3x, true}, Case{kGfxRendererD3D11, false}})
    {
        SCOPED_TRACE(int(c.renderer));
        m_Device.SetRenderer(c.renderer);
        GpuProgramParameters params;
        params.AddBufferParam(3, "_Particles", 1, 2, nullptr);
        // A reference to the list itself, so it stays good while the list grows. The reference to
        // an element taken below may not, and isn't used after the next parameters are added.
        const auto& buffers = params.GetBufferParams();
        ASSERT_EQ(buffers.size(), c.indexed ? 4u : 1u);
        const auto& added = buffers[c.indexed ? 3 : 0];
        EXPECT_EQ(added.name, FastPropertyName("_Particles"));
        EXPECT_EQ(added.backendValues[1], 2);
        if (c.indexed)
        {
            // Adding index 3 to an empty list makes four elements. The gaps 0 to 2 have no name
            // and hold -1 as their backend values.
            EXPECT_EQ(buffers[1].name.index, -1);
            EXPECT_EQ(buffers[1].backendValues[0], -1);

            LogCapture log;
            // Both bad indices are logged and leave the size alone. 1023, the last one allowed,
            // then grows the list to 1024.
            params.AddBufferParam(1024, "_TooFar", 0, 0, nullptr);
            params.AddBufferParam(-1, "_Negative", 0, 0, nullptr);
            EXPECT_EQ(buffers.size(), 4u);
            EXPECT_EQ(log.Count(), 2u);
            EXPECT_TRUE(log.Contains("'_TooFar' has index 1024, outside 0 to 1023"));
            params.AddBufferParam(1023, "_Last", 0, 0, nullptr);
            EXPECT_EQ(buffers.size(), 1024u);
        }
    }
    m_Device.SetRenderer(kGfxRendererNull);
}

// The stages share one stream and each gets a pointer to its own part. Growing the stream can move
// its bytes, so the pointers hold only if they are taken once the last stage has been written.
TEST_F(GpuProgramParametersTest, PackedStagesPointIntoTheFinalStream)
{
    ShaderLang::SubProgram* vertex =
        QUELT_NEW(ShaderLang::SubProgram, kMemShader)(15, "code", 4, ShaderKeywordSet(), nullptr, "Test");
    ShaderLang::SubProgram* fragment =
        QUELT_NEW(ShaderLang::SubProgram, kMemShader)(17, "code", 4, ShaderKeywordSet(), nullptr, "Test");
    vertex->CreateGpuProgram();
    fragment->CreateGpuProgram();
    for (int i = 0; i < 40; ++i)
        fragment->GetParameters().AddVectorParam(("_P" + std::to_string(i)).c_str(), i * 16, kShaderParamFloat, 4, -1,
                                                 nullptr);
    ShaderLang::SubProgram* stages[kGfxStageCount] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    GpuProgramValueStream stream(kMemTempAlloc);
    GpuProgram* programs[kGfxStageCount];
    const GpuProgramParameters* params[kGfxStageCount];
    const uint8_t* values[kGfxStageCount];
    PackStageParameters(stages, nullptr, nullptr, stream, programs, params, values);
    EXPECT_EQ(programs[0], nullptr);
    EXPECT_EQ(values[3], nullptr);
    EXPECT_EQ(programs[1], vertex->GetGpuProgram());
    EXPECT_EQ(params[2], &fragment->GetParameters());
    EXPECT_EQ(values[1], stream.data());
    // The vertex program has no parameters and takes the 12 bytes of an empty list, so the
    // fragment's part starts right after it. Its 40 vectors take 20 bytes each, plus 12 to end its
    // sections: 824 bytes in total.
    EXPECT_EQ(values[2], stream.data() + 12);
    EXPECT_EQ(stream.size(), 12u + 40 * 20 + 12);
    // No textures: nothing reaches the device.
    EXPECT_EQ(ApplyTextureBindings(m_Device, kGfxStageVertex, values[1] + 4), values[1] + 8);
    EXPECT_EQ(m_Device.textureCalls, 0);
    ShaderLang::DeleteSubProgram(m_Device, vertex);
    ShaderLang::DeleteSubProgram(m_Device, fragment);
}

TEST_F(GpuProgramParametersTest, TheTextureSectionGoesToTheDeviceAsItStands)
{
    Bytes section;
    section.Int(2);
    for (int v : {0, 1, 33, 4, 5, 34})
        section.Int(v);
    section.Int(-1);
    const uint8_t* after = ApplyTextureBindings(m_Device, kGfxStageFragment, section.data.data());
    // One word for the count and two triples of 12 bytes make 28. The returned pointer stands on
    // the -1 that starts the next section.
    EXPECT_EQ(after, section.data.data() + 28);
    // Both textures go down in a single call.
    EXPECT_EQ(m_Device.textureCalls, 1);
    EXPECT_EQ(m_Device.lastTextureStage, int(kGfxStageFragment));
    ASSERT_EQ(m_Device.lastTextures.size(), 2u);
    EXPECT_EQ(m_Device.lastTextures[1].textureUnit, 4);
    EXPECT_EQ(m_Device.lastTextures[1].texture, 34u);
}

// The order is first sheet, second sheet, then built-in or default, and the source tells which one
// answered.
TEST_F(GpuProgramParametersTest, LookupsFallThroughInOrder)
{
    const BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
    ShaderPropertySheet material(kMemMaterial), global(kMemShader);
    material.SetBuffer(FastPropertyName("_Buf"), 0);
    global.SetBuffer(FastPropertyName("_Buf"), 12);
    ShaderLang::ShaderParamSource source;
    // A buffer holding 0 in the material falls through to the global sheet.
    EXPECT_EQ(ShaderLang::GetBufferValueForParameter(FastPropertyName("_Buf"), &material, &global, source), 12u);
    EXPECT_EQ(source.origin, ShaderLang::kParamFromSecondSheet);
    EXPECT_EQ(ShaderLang::GetBufferValueForParameter(FastPropertyName("_None"), &material, &global, source), 0u);
    EXPECT_EQ(source.origin, ShaderLang::kParamFromDefault);

    // A parameter without a name is never looked up: it gives zero and an origin of its own, apart
    // from "not found".
    EXPECT_EQ(ShaderLang::GetFloatValueForParameter(FastPropertyName(), &material, &global, builtins, source), 0.0f);
    EXPECT_EQ(source.origin, ShaderLang::kParamWithoutName);
    // A built-in name of another kind has no value of this kind.
    EXPECT_EQ(&ShaderLang::GetMatrixValueForParameter(FastPropertyName("_Time"), &material, &global, builtins, source),
              &Matrix4x4f::identity);
    EXPECT_EQ(source.origin, ShaderLang::kParamFromDefault);
    material.SetFloat(FastPropertyName("_Both"), 1.0f);
    global.SetFloat(FastPropertyName("_Both"), 2.0f);
    EXPECT_EQ(ShaderLang::GetFloatValueForParameter(FastPropertyName("_Both"), &material, &global, builtins, source),
              1.0f);
    EXPECT_EQ(source.origin, ShaderLang::kParamFromFirstSheet);
    // The offset counts within the sheet named by the origin, so the two must be read together.
    EXPECT_EQ(source.offset, material.FindPropertyOffset(FastPropertyName("_Both"), kShaderPropFloat));
}
