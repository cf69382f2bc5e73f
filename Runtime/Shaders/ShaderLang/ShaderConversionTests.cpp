/*
 * Runs shader texts through the whole path from parser to runtime shader and checks the result,
 * the reference counts and the messages. A fake asset service supplies the shaders that fallbacks
 * and UsePass look up by name, and the compiled records that sub-programs load by index. The
 * fixture installs that service and a recording device for the length of a test, and it owns the
 * shaders registered in the service. The second fixture calls the sub-program loader directly with
 * records written by hand, covering buffer sizes, damaged data and skipped variants.
 */
#include "Runtime/Shaders/ShaderLang/ShaderConversion.h"

#include "Runtime/Shaders/GfxDeviceForShaderTests.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderLang/SubProgramLoading.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Shaders/SubProgramRecordWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace ShaderLang;

namespace
{
// Shaders by name, the asset's compiled records and its persistence.
class FakeAssets : public ShaderAssetServices
{
public:
    // Returns a borrowed pointer: the shader stays owned by the map, which the fixture empties at
    // the end of the test.
    RuntimeShader* FindShader(const QueltStr& name, ShaderDependencyList*, bool, ShaderErrorList*,
                              bool& outFound) override
    {
        auto it = shaders.find(std::string(name.c_str()));
        outFound = it != shaders.end();
        return outFound ? it->second : nullptr;
    }
    bool GetSubProgramData(const Shader*, int index, const uint8_t*& outBegin, const uint8_t*& outEnd) override
    {
        // The negative test comes first, because a negative index cast to size_t would turn into a
        // huge value.
        if (index < 0 || size_t(index) >= records.size())
            return false;
        // Both pointers lead into the stored record, so records must stay unchanged while a
        // sub-program is being loaded.
        outBegin = records[size_t(index)].begin();
        outEnd = records[size_t(index)].end();
        return true;
    }
    QueltStr GetShaderName(const Shader*) override { return "Test/Asset"; }
    bool IsPersistent(const Shader*) override { return persistent; }

    std::map<std::string, RuntimeShader*> shaders;
    std::vector<SubProgramRecordWriter> records;
    // Selects which of the two "not supported" warnings CreateRuntimeShader reports.
    bool persistent = false;
};

// Stands in for a shader asset; never read.
char g_AssetStandIn;
// Being non-null is what matters: CreateRuntimeShader asks IsPersistent about an asset only when
// it has one.
const Shader* const kAsset = reinterpret_cast<const Shader*>(&g_AssetStandIn);

// A pass needs these programs to count as supported. Without them it is removed, and a shader with
// no other pass converts to null.
const char* const kPrograms = "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } }";

struct RuntimeShaderDeleter
{
    // The shader was allocated with QUELT_NEW, so the unique_ptr's default delete would not match
    // it.
    void operator()(RuntimeShader* shader) const { QUELT_DELETE(shader, kMemShader); }
};
typedef std::unique_ptr<RuntimeShader, RuntimeShaderDeleter> OwnedRuntimeShader;

class ShaderConversionTest : public ::testing::Test
{
protected:
    // Keeps the service that was installed before, so the destructor can put it back.
    ShaderConversionTest() { m_Previous = SetShaderAssetServices(&m_Assets); }
    ~ShaderConversionTest() override
    {
        SetShaderAssetServices(m_Previous);
        // Runs in the destructor body, while the members are still alive, so the shaders are
        // destroyed before the device goes away.
        for (auto& entry : m_Assets.shaders)
            QUELT_DELETE(entry.second, kMemShader);
    }

    // Null when the conversion gave nothing.
    RuntimeShader* Convert(const std::string& text)
    {
        ParsedShader* parsed = nullptr;
        // Starts with an empty list, so HasMessage sees messages of the latest conversion alone.
        m_Errors = ShaderErrorList();
        RuntimeShader* shader = ParseShaderAndCreate(text.data(), text.size(), &m_Dependencies, false, parsed, m_Errors,
                                                     kGfxRendererNull, kAsset);
        // The parsed tree can go before the runtime shader is used, since conversion leaves
        // nothing pointing into it. After a failed parse there is no tree to destroy.
        if (parsed != nullptr)
            DestroyParsedShader(parsed);
        // PostLoad is not part of the conversion, so it is called here, as the loader of a shader
        // would. The caller owns the result, either directly or through ConvertOwned.
        if (shader != nullptr)
            shader->PostLoad();
        return shader;
    }
    OwnedRuntimeShader ConvertOwned(const std::string& text) { return OwnedRuntimeShader(Convert(text)); }
    bool HasMessage(const std::string& text, bool warning) const
    {
        // The whole text and the kind must match, so an error with the wording of an expected
        // warning does not count.
        for (const ShaderError& e : m_Errors)
            if (e.warning == warning && std::string(e.message.c_str()) == text)
                return true;
        return false;
    }

    RecordingGfxDevice m_Device;
    ScopedMainGfxDevice m_Main{m_Device};
    FakeAssets m_Assets;
    ShaderAssetServices* m_Previous = nullptr;
    ShaderErrorList m_Errors;
    ShaderDependencyList m_Dependencies;
};

TEST_F(ShaderConversionTest, AShaderThatFallsBackToItselfKeepsNoFallback)
{
    auto shader =
        ConvertOwned(std::string("Shader \"Self\" { SubShader { Pass { ") + kPrograms + " } } Fallback \"Self\" }");
    ASSERT_TRUE(shader);
    // The shader survives its bad fallback: the name is dropped and the problem is reported as a
    // warning, not as an error.
    EXPECT_TRUE(shader->GetFallback().empty());
    EXPECT_TRUE(HasMessage("can't fallback to the same shader name 'Self'", true));
}

TEST_F(ShaderConversionTest, AFallbackAppendsCopiesOfItsSubShaders)
{
    RuntimeShader* base = Convert(std::string("Shader \"Base\" { SubShader { LOD 100 Pass { ") + kPrograms +
                                  " } } SubShader { Pass { " + kPrograms + " } } }");
    ASSERT_NE(base, nullptr);
    // From here on the fixture deletes the shader. It has to be registered before the conversions
    // below look it up.
    m_Assets.shaders["Base"] = base;
    struct Case
    {
        const char* fallback;
        int subShaders;
    };
    // One own subshader plus the two of "Base" makes 3. An unknown fallback adds nothing, and the
    // shader keeps its single one.
    const Case cases[] = {{"Base", 3}, {"Missing", 1}};
    for (const Case& c : cases)
    {
        auto shader = ConvertOwned(std::string("Shader \"F\" { SubShader { Pass { ") + kPrograms + " } } Fallback \"" +
                                   c.fallback + "\" }");
        ASSERT_TRUE(shader) << c.fallback;
        ASSERT_EQ(shader->GetSubShaderCount(), c.subShaders) << c.fallback;
        if (c.subShaders == 3)
        {
            // Index 1 is the first copy, directly behind the shader's own subshader. The LOD of
            // 100 is copied, while the pass is the very object the base uses.
            EXPECT_EQ(shader->GetSubShader(1).GetLOD(), 100);
            EXPECT_EQ(shader->GetSubShader(1).GetPass(0), base->GetSubShader(0).GetPass(0));
        }
    }
}

TEST_F(ShaderConversionTest, NothingToRunGivesNullAndTheWarningDependsOnWhereTheShaderCameFrom)
{
    // The closing brace is left out so that each use below can add a fallback line or end the
    // shader. The pass has no programs and is removed as unsupported.
    const std::string unsupported = "Shader \"U\" { SubShader { Pass { } } ";
    EXPECT_EQ(Convert(unsupported + "Fallback Off }"), nullptr);
    EXPECT_TRUE(m_Errors.empty());

    EXPECT_EQ(Convert(unsupported + "}"), nullptr);
    EXPECT_TRUE(HasMessage("Shader is not supported. Are you creating a fixed function shader using "
                           "Material(string) constructor?",
                           true));
    // The same text now counts as coming from a stored asset, which changes nothing but the
    // wording of the warning.
    m_Assets.persistent = true;
    EXPECT_EQ(Convert(unsupported + "}"), nullptr);
    EXPECT_TRUE(HasMessage("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)", true));

    // The shader's own closing brace is missing, so the failure comes from the parser and is an
    // error instead of a warning.
    EXPECT_EQ(Convert("Shader \"Broken\" { SubShader { Pass { } }"), nullptr);
    EXPECT_TRUE(m_Errors.HasErrors());
}

TEST_F(ShaderConversionTest, UsePassSharesThePassOfTheOtherShadersFirstSubShader)
{
    RuntimeShader* other =
        Convert(std::string("Shader \"Other/Shader\" { SubShader { Pass { Name \"Forward\" ") + kPrograms + " } } }");
    ASSERT_NE(other, nullptr);
    m_Assets.shaders["Other/Shader"] = other;
    Pass* shared = other->GetSubShader(0).GetPass(0);

    struct Case
    {
        const char* reference;
        bool kept;
        const char* error;
    };
    // The pass is declared as "Forward" but found as "FORWARD" and not as "forward": its name is
    // kept in upper case and the reference is compared as written. In the failing cases without a
    // text, messages are not checked.
    const Case cases[] = {
        {"Other/Shader/FORWARD", true, nullptr},
        {"Other/Shader/forward", false, nullptr},
        {"Missing/FORWARD", false, nullptr},
        {"NoSlash", false, "UsePass: unable to separate shader/passname part in 'NoSlash'"},
        {"/FORWARD", false, "UsePass: unable to separate shader/passname part in '/FORWARD'"},
    };
    for (const Case& c : cases)
    {
        // The second subshader keeps the shader alive when the reference fails, so a count of 1
        // shows that the UsePass subshader alone was dropped.
        auto shader = ConvertOwned(std::string("Shader \"User\" { SubShader { UsePass \"") + c.reference +
                                   "\" } SubShader { Pass { " + kPrograms + " } } }");
        ASSERT_TRUE(shader) << c.reference;
        ASSERT_EQ(shader->GetSubShaderCount(), c.kept ? 2 : 1) << c.reference;
        if (c.kept)
        {
            EXPECT_EQ(shader->GetSubShader(0).GetPass(0), shared);
            // One reference belongs to the other shader and one to the subshader that uses the
            // pass.
            EXPECT_EQ(shared->GetRefCount(), 2);
        }
        if (c.error != nullptr)
        {
            EXPECT_TRUE(HasMessage(c.error, false)) << c.reference;
        }
    }
    // Each user shader is destroyed at the end of its iteration, which brings the count back to
    // the owner's single reference.
    EXPECT_EQ(shared->GetRefCount(), 1);
}

TEST_F(ShaderConversionTest, PassConversionRules)
{
    struct Case
    {
        const char* pass;
        bool deferredCaps;
        int passCount;
        const char* lightMode;
        float offsetUnits;
        float offsetFactor;
    };
    // The text gives the factor first, so "Offset 1, 2" means factor 1 and units 2. The pair 1, 1
    // is zeroed for a shadow caster and kept for ForwardBase. "Lighting On" turns into the Vertex
    // mode unless the tags name another.
    const Case cases[] = {
        {"Tags { \"LightMode\" = \"Deferred\" }", false, 0, nullptr, 0, 0},
        {"Tags { \"LightMode\" = \"Deferred\" }", true, 1, "Deferred", 0, 0},
        {"Lighting On", false, 1, "Vertex", 0, 0},
        {"Lighting On Tags { \"LightMode\" = \"ForwardBase\" }", false, 1, "ForwardBase", 0, 0},
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1", false, 1, "ShadowCaster", 0, 0},
        {"Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 2", false, 1, "ShadowCaster", 2, 1},
        {"Tags { \"LightMode\" = \"ForwardBase\" } Offset 1, 1", false, 1, "ForwardBase", 1, 1},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasDeferredShading = c.deferredCaps;
        // A second subshader keeps the shader alive when the first is dropped.
        auto shader = ConvertOwned(std::string("Shader \"P\" { SubShader { Pass { ") + c.pass + " " + kPrograms +
                                   " } } SubShader { Pass { " + kPrograms + " } } }");
        // Reset before the assertions, because a failing ASSERT leaves the function and would
        // carry the changed value into later tests.
        GetGraphicsCaps().hasDeferredShading = false;
        ASSERT_TRUE(shader) << c.pass;
        // Dropping its one pass leaves the first subshader empty, and an empty subshader does not
        // stay in the shader.
        const int expectedSubShaders = c.passCount == 0 ? 1 : 2;
        ASSERT_EQ(shader->GetSubShaderCount(), expectedSubShaders) << c.pass;
        if (c.passCount == 0)
            continue;
        const Pass& pass = *shader->GetSubShader(0).GetPass(0);
        EXPECT_EQ(FindShaderTag(pass.GetTags(), kTagLightMode), GetShaderTagID(c.lightMode)) << c.pass;
        EXPECT_EQ(pass.GetState().offsetUnits.val, c.offsetUnits) << c.pass;
        EXPECT_EQ(pass.GetState().offsetFactor.val, c.offsetFactor) << c.pass;
        // Conversion creates one set of state objects, from the global values.
        EXPECT_EQ(pass.GetStateCache().size(), 1u) << c.pass;
    }
}

TEST_F(ShaderConversionTest, DefaultPropertiesKeepTheGammaFlagOfColoursAndGammaFloats)
{
    auto shader = ConvertOwned(std::string("Shader \"D\" { Properties { _C (\"C\", Color) = (1,0.5,0.25,1) "
                                           "_R (\"R\", Range(0, 2)) = 0.5 [Gamma] _G (\"G\", Float) = 0.25 "
                                           "_T (\"T\", 2D) = \"white\" {} } SubShader { Pass { ") +
                               kPrograms + " } } }");
    ASSERT_TRUE(shader);
    const ShaderPropertySheet& sheet = shader->GetDefaultProperties();
    struct Case
    {
        const char* name;
        ShaderPropertyType type;
        bool gamma;
    };
    // A colour is stored as a vector and gets the flag without an attribute. Of the two floats,
    // just the one marked [Gamma] has it.
    const Case cases[] = {{"_C", kShaderPropVector, true},
                          {"_R", kShaderPropFloat, false},
                          {"_G", kShaderPropFloat, true},
                          {"_T", kShaderPropTexture, false}};
    for (const Case& c : cases)
    {
        const int index = sheet.FindPropertyIndex(FastPropertyName(c.name), c.type);
        // A missing property gives a negative index, which must not reach GetFlags.
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ((sheet.GetFlags(index) & kShaderPropFlagGamma) != 0, c.gamma) << c.name;
    }
    EXPECT_EQ(sheet.GetFloatByIndex(sheet.FindPropertyIndex(FastPropertyName("_R"), kShaderPropFloat)), 0.5f);
    // The caller receives a reference of its own, and the deleter gives it back through Release.
    std::unique_ptr<ShaderPropertySheet, void (*)(ShaderPropertySheet*)> copy(
        shader->CreateDefaultProperties(kMemShader), [](ShaderPropertySheet* s) { s->Release(); });
    EXPECT_EQ(copy->GetPropertyCount(), sheet.GetPropertyCount());
}

class SubProgramLoadingTest : public ShaderConversionTest
{
protected:
    // A record of a vertex program with one constant buffer.
    static SubProgramRecordWriter Record(const std::vector<std::string>& keywords = {})
    {
        SubProgramRecordWriter w;
        w.Header(kShaderGpuProgramDX11VertexSM40, keywords);
        w.String("code").Word(1).Word(0).Word(2);
        w.String("$Globals").Word(0).Word(0);
        w.String("CB").Word(20).Word(1).Parameter("_InCB", 0, 1, 4, false, 0);
        w.Word(2);
        // CB is bound twice, first at 3 and then at 5. The loading test expects 5, so the later
        // binding wins.
        w.Resource("CB", kRecordResourceConstantBufferBinding, 3, 0);
        w.Resource("CB", kRecordResourceConstantBufferBinding, 5, 0);
        return w;
    }
    // Apart from the index, the parsed form stays at its defaults and carries no code, which is
    // how a test can tell whether the record or the text was used.
    static ParsedSubProgram Indexed(int index)
    {
        ParsedSubProgram parsed;
        parsed.gpuProgramIndex = index;
        return parsed;
    }
    PropertyNamesSet m_Names;
};

TEST_F(SubProgramLoadingTest, ARecordBecomesASubProgramWithItsBuffers)
{
    m_Assets.records.push_back(Record());
    SubProgram* sub = CreateSubProgram(Indexed(0), m_Names, kAsset);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetProgramType(), kShaderGpuProgramDX11VertexSM40);
    // The record also lists "$Globals" with size 0 and no parameters; an empty buffer is left out,
    // so CB is the one that remains.
    ASSERT_EQ(sub->GetParameters().GetConstantBuffers().size(), 1u);
    // Sizes are rounded up to a multiple of 16: 20 becomes 32, and the device is told the rounded
    // size.
    EXPECT_EQ(sub->GetParameters().GetConstantBuffers()[0].size, 32);
    EXPECT_EQ(sub->GetParameters().GetConstantBuffers()[0].bindIndex, 5);
    EXPECT_EQ(m_Device.CallTexts("RegisterConstantBuffer").size(), 1u);
    EXPECT_NE(m_Device.CallTexts("RegisterConstantBuffer")[0].find(", 32)"), std::string::npos);
    // Loading adds the parameters of the buffers to the caller's set of property names.
    EXPECT_EQ(m_Names.count(FastPropertyName::IndexOf("_InCB")), 1u);
    EXPECT_TRUE(sub->GetChannels().GetTargetMap() & 1u);
    DeleteSubProgram(m_Device, sub);
}

TEST_F(SubProgramLoadingTest, AConstantBufferSizeNearTheIntLimitIsRoundedBelowIt)
{
    ParsedSubProgram parsed;
    parsed.constantBuffers.emplace_back();
    parsed.constantBuffers.back().name = "CB";
    // Here the buffer comes from the parsed text, as there are no records. Rounding up by adding
    // 15 would overflow an int, so the expected size is the multiple of 16 below the limit,
    // 2147483632.
    parsed.constantBuffers.back().size = INT_MAX;
    SubProgram* sub = CreateSubProgram(parsed, m_Names, kAsset);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParameters().GetConstantBuffers()[0].size, INT_MAX & ~15);
    DeleteSubProgram(m_Device, sub);
}

TEST_F(SubProgramLoadingTest, MissingOrMalformedRecordsAreLoggedAndTheTextFormIsUsed)
{
    for (int i = 0; i < 5; ++i)
        m_Assets.records.push_back(Record());
    SubProgramRecordWriter cut;
    // The record stops after one word, where a full one goes on with its code and tables.
    cut.Header(kShaderGpuProgramDX11VertexSM40).Word(100);
    m_Assets.records.push_back(cut);
    struct Case
    {
        int index;
        const char* message;
    };
    // Six records exist, 0 to 5. Index 7 is past the end, so no data is found; index 5 is found
    // but can not be read.
    const Case cases[] = {
        {7, "Failed to find expected binary shader data in 'Test/Asset'."},
        {5, "Failed to load GpuProgram from binary shader data in 'Test/Asset'."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        SubProgram* sub = CreateSubProgram(Indexed(c.index), m_Names, kAsset);
        EXPECT_TRUE(log.Contains(c.message)) << c.index;
        ASSERT_NE(sub, nullptr);
        // Loading still succeeds with the text form, whose code is empty; a loaded record would
        // have brought its own code.
        EXPECT_EQ(sub->GetCodeSize(), 0u);
        DeleteSubProgram(m_Device, sub);
    }
}

TEST_F(SubProgramLoadingTest, NativeShadowVariantsAreSkippedWithoutNativeShadowMaps)
{
    RecordingGfxDevice d3d(kGfxRendererD3D11,
                           [](GraphicsCaps& caps)
                           {
                               caps.supportsRenderTextureFormat[3] = false;
                               caps.d3d11FeatureLevel = 3;
                           });
    // Replaces the fixture's device as the main one until the end of this test. Declared after
    // d3d, it is undone before that device is destroyed.
    ScopedMainGfxDevice main(d3d);
    m_Assets.records.push_back(Record({"SHADOWS_NATIVE"}));
    m_Assets.records.push_back(Record());
    ParsedProgram parsed;
    // The text lists the keywords beside the record's index.
    parsed.subPrograms.emplace_back(new ParsedSubProgram(Indexed(0)));
    // Record 0 needs native shadow maps and record 1 does not, so one of the two variants remains.
    parsed.subPrograms.back()->keywords.Enable(GetOrCreateShaderKeyword("SHADOWS_NATIVE"));
    parsed.subPrograms.emplace_back(new ParsedSubProgram(Indexed(1)));
    Program* program = ConvertParsedProgram(kProgramSlotVertex, parsed, 3, m_Names, kAsset);
    EXPECT_EQ(program->GetVariantCount(), 1);
    EXPECT_EQ(program->GetGpuProgramID(), 3);
    // The eager device program belongs to sub-program 0 only.
    EXPECT_EQ(d3d.CountCalls("CreateGpuProgram"), 0);
    // The test holds the program's one reference and drops it while d3d is still the main device.
    program->Release();
}
} // namespace
