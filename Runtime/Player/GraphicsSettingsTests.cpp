/*
 * Checks the graphics settings from their stored bytes up to the materials the deferred loops draw
 * with. One group of tests feeds hand-built bytes through the serializer and looks at the values,
 * the type tree and the reset. The other builds small shaders from text and follows them into
 * materials, with a recording function in place of the real warm-up. Several tests change global
 * state, such as the warm-up function, the manager slot and the material services, and put it back
 * or clear it afterwards.
 */
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/Rendering/RenderPathMaterials.h"
#include "Runtime/Objects/ManagerContext.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class GraphicsSettingsTest : public ProducedObjectsTestBase
{
};

// Writes the fields in the order GraphicsSettings::Transfer reads them, so the two must change
// together. A setting is 16 bytes: a 4-byte mode, then a reference of 4 and 8 bytes. Three
// settings take 48, the two always-included shaders 4 + 2 * 12 = 28, and the one preloaded
// collection 4 + 12 = 16, which puts the shadow flag at offset 92.
std::vector<uint8_t> SettingsBytes(bool big)
{
    StoredBytes b(big);
    // The modes differ from one another, and two of them from the default 1, so a swapped or
    // unread setting shows up.
    const int32_t modes[3] = {0, 2, 1};
    const int32_t shaders[3] = {11, 0, 13};
    for (int i = 0; i < 3; ++i)
    {
        b.I32(modes[i]);
        b.I32(shaders[i]);
        b.I64(0);
    }
    b.U32(2);
    b.I32(21);
    b.I64(0);
    b.I32(22);
    b.I64(0);
    b.U32(1);
    b.I32(31);
    b.I64(0);
    b.Byte(1);
    b.Align();
    return b.data;
}

// Records the collections in the order they are warmed up; it outlives a single test, so SetUp
// empties it.
std::vector<Object*> gWarmed;
void WarmUp(Object* collection)
{
    gWarmed.push_back(collection);
}

// A shader whose one sub-shader has the given number of passes.
std::string ShaderWithPasses(const char* name, int passes)
{
    // For one pass the text reads Shader "name" { SubShader { Pass { ... } } }, and each further
    // pass repeats the Pass block.
    std::string text = std::string("Shader \"") + name + "\" { SubShader { ";
    for (int i = 0; i < passes; ++i)
        text += "Pass { " + ShaderProgramsForTests() + " } ";
    return text + "} }";
}

class CustomRenderPathTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        SetVariantCollectionWarmUp(&WarmUp);
        gWarmed.clear();
    }
    void TearDown() override
    {
        // The warm-up function is global, so it is taken out again before the base class cleans
        // up; otherwise later tests would still record into gWarmed.
        SetVariantCollectionWarmUp(nullptr);
        ShaderAssetTest::TearDown();
    }
    // A settings object serves as any Object that is not a shader: as a collection, since the
    // warm-up takes a plain Object, and as a reference of the wrong class.
    Object* MakeStandIn() { return Make<GraphicsSettings>(); }
};
} // namespace

TEST_F(GraphicsSettingsTest, StoredBytesInBothByteOrders)
{
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "native");
        const std::vector<uint8_t> bytes = SettingsBytes(big);
        GraphicsSettings* s = Make<GraphicsSettings>();
        // The byte order is a template argument, so the run-time flag has to choose between two
        // instantiations.
        if (big)
            ReadObjectBytes<true>(bytes, *s);
        else
            ReadObjectBytes<false>(bytes, *s);
        EXPECT_EQ(s->GetBuiltinShaderSettings(0).m_Mode, 0);
        EXPECT_EQ(s->GetBuiltinShaderSettings(0).m_Shader.GetInstanceID(), 11);
        EXPECT_EQ(s->GetBuiltinShaderSettings(1).m_Mode, 2);
        EXPECT_EQ(s->GetBuiltinShaderSettings(2).m_Shader.GetInstanceID(), 13);
        // 9 is no known type and falls to the default branch, which gives the same object as type
        // 0, not a copy.
        EXPECT_EQ(&s->GetBuiltinShaderSettings(9), &s->GetBuiltinShaderSettings(0));
        ASSERT_EQ(s->GetAlwaysIncludedShaders().size(), 2u);
        EXPECT_EQ(s->GetAlwaysIncludedShaders()[1].GetInstanceID(), 22);
        ASSERT_EQ(s->GetPreloadedShaders().size(), 1u);
        EXPECT_TRUE(s->GetShaderSettings().useScreenSpaceShadows);
        // Writing back must give the very bytes that were read, which also covers the fields not
        // looked at above.
        EXPECT_EQ(big ? WriteObjectBytes<true>(*s) : WriteObjectBytes<false>(*s), bytes);
    }
}

TEST_F(GraphicsSettingsTest, TheTypeTreeNamesEachFieldAndItsType)
{
    GraphicsSettings* s = Make<GraphicsSettings>();
    TypeTree tree;
    BuildObjectTypeTree(*s, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 5);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Deferred", "BuiltinShaderSettings"},
        {"m_DeferredReflections", "BuiltinShaderSettings"},
        {"m_LegacyDeferred", "BuiltinShaderSettings"},
        {"m_AlwaysIncludedShaders", "vector"},
        {"m_PreloadedShaders", "vector"},
        {"m_ShaderSettings", "PlatformShaderSettings"}};
    std::vector<std::pair<std::string, std::string>> seen;
    // Walks the direct children only, so the list holds the six fields of the class in transfer
    // order and not their contents.
    for (TypeTreeIterator it = root.FirstChild(); !it.IsNull(); it = it.Next())
        seen.push_back({it.Name(), it.Type()});
    EXPECT_EQ(seen, expected);
    TypeTreeIterator deferred = root.FirstChild();
    // The mode comes before the shader, as in BuiltinShaderSettings::Transfer.
    EXPECT_STREQ(deferred.FirstChild().Name(), "m_Mode");
    EXPECT_STREQ(deferred.FirstChild().Next().Type(), "PPtr<Shader>");
}

TEST_F(GraphicsSettingsTest, TruncatedBytesRunOutWithoutCrashing)
{
    const std::vector<uint8_t> bytes = SettingsBytes(false);
    // The cuts fall inside the first mode (3), right after the second setting's mode at 16 to 19
    // (20), inside the count of the always-included list at 48 to 51 (50), and one byte before the
    // end.
    for (size_t cut : {size_t(3), size_t(20), size_t(50), bytes.size() - 1})
    {
        GraphicsSettings* s = Make<GraphicsSettings>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), *s));
    }
}

TEST_F(GraphicsSettingsTest, SmartResetKeepsTheShaderReferences)
{
    GraphicsSettings* s = Make<GraphicsSettings>();
    ReadObjectBytes(SettingsBytes(false), *s);
    s->SmartReset();
    // The stored modes were 0, 2 and 1, so the first two show that the reset really changed them.
    for (int type = 0; type < 3; ++type)
        EXPECT_EQ(s->GetBuiltinShaderSettings(type).m_Mode, 1);
    EXPECT_EQ(s->GetBuiltinShaderSettings(0).m_Shader.GetInstanceID(), 11);
    EXPECT_EQ(s->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_FALSE(s->GetShaderSettings().useScreenSpaceShadows);
}

TEST_F(CustomRenderPathTest, AOnePassShaderLogsTheNeededCountAndMakesNoMaterial)
{
    // One pass against the two required: the error names the required count, not the count found,
    // and the material pointer stays null.
    Shader* onePass = MakeShader(ShaderWithPasses("Custom/OnePass", 1));
    BuiltinShaderSettings setting;
    setting.m_Shader = onePass;
    Quelt::Material* material = nullptr;
    {
        LogCapture log;
        SetupCustomRenderPathMaterial(setting, material, 2);
        EXPECT_TRUE(log.Contains("This custom render path shader needs to have at least 2 passes."));
    }
    EXPECT_EQ(material, nullptr);
    // Replaced by a two-pass shader, the next frame makes the material.
    Shader* twoPass = MakeShader(ShaderWithPasses("Custom/TwoPass", 2));
    setting.m_Shader = twoPass;
    SetupCustomRenderPathMaterial(setting, material, 2);
    ASSERT_NE(material, nullptr);
    Keep(material);
    EXPECT_EQ(material->GetShader(), twoPass);
    EXPECT_EQ(material->GetHideFlags(), 61) << "engine-internal: hidden and never saved";
}

TEST_F(CustomRenderPathTest, ANewShaderSwapsIntoTheExistingMaterial)
{
    // Both shaders meet the requirement of 2, with 3 and 2 passes, so only the change of shader is
    // under test.
    Shader* first = MakeShader(ShaderWithPasses("Custom/First", 3));
    Shader* second = MakeShader(ShaderWithPasses("Custom/Second", 2));
    BuiltinShaderSettings setting;
    setting.m_Shader = first;
    Quelt::Material* material = nullptr;
    SetupCustomRenderPathMaterial(setting, material, 2);
    ASSERT_NE(material, nullptr);
    Keep(material);
    // Remembers the address, to tell a shader swapped into the same material from a newly made
    // material.
    Quelt::Material* made = material;
    setting.m_Shader = second;
    SetupCustomRenderPathMaterial(setting, material, 2);
    EXPECT_EQ(material, made);
    EXPECT_EQ(material->GetShader(), second);
    // An ID of 0 and the ID of an object that is no shader both resolve to null, so the function
    // returns before it touches the material.
    for (int id : {0, MakeStandIn()->GetInstanceID()})
    {
        setting.m_Shader.SetInstanceID(id);
        SetupCustomRenderPathMaterial(setting, material, 2);
        EXPECT_EQ(material->GetShader(), second) << id << ": no shader, nothing happens";
    }
}

TEST_F(CustomRenderPathTest, WarmUpVisitsLoadedCollectionsInOrderSkippingNone)
{
    GraphicsSettings* s = Make<GraphicsSettings>();
    Object* a = MakeStandIn();
    Object* b = MakeStandIn();
    auto& list = s->GetPreloadedShaders();
    list.resize(4);
    // The second object made goes first in the list, so the expected {b, a} can only come from
    // list order and not from the order of creation.
    list[0].SetInstanceID(b->GetInstanceID());
    list[1].SetInstanceID(0);
    list[2].SetInstanceID(-12345); // gone: nothing to load
    list[3].SetInstanceID(a->GetInstanceID());
    s->WarmUpPreloadedShaders();
    EXPECT_EQ(gWarmed, (std::vector<Object*>{b, a}));
}

// The deferred loops reach the settings through the player's services: the
// loop's material follows the setting's shader and its mode.
TEST_F(CustomRenderPathTest, TheDeferredLoopsTakeTheirMaterialsFromTheSettings)
{
    // The services are global, so the earlier ones are saved here and put back at the end.
    const RenderPathMaterialServices saved = GetRenderPathMaterialServices();
    InstallRenderPathMaterialServices();
    GraphicsSettings* settings = Make<GraphicsSettings>();
    SetManagerInContext(ManagerContext::kGraphicsSettings, settings);
    // Drops materials left from before, since the first check expects none to exist.
    ReleaseRenderPathMaterials();
    settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader =
        MakeShader(ShaderWithPasses("Custom/OnePass", 1));
    {
        LogCapture log;
        EXPECT_EQ(GetRenderPathMaterial(kRenderPathDeferredShading, 2), nullptr);
        EXPECT_TRUE(log.Contains("This custom render path shader needs to have at least 2 passes."));
    }
    Shader* twoPass = MakeShader(ShaderWithPasses("Custom/TwoPass", 2));
    settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader = twoPass;
    Quelt::Material* material = GetRenderPathMaterial(kRenderPathDeferredShading, 2);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), twoPass);
    Shader* other = MakeShader(ShaderWithPasses("Custom/Other", 2));
    settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader = other;
    EXPECT_EQ(GetRenderPathMaterial(kRenderPathDeferredShading, 2), material) << "the shader swaps in";
    EXPECT_EQ(material->GetShader(), other);
    // Only the reflections mode changes; the legacy path still reports its default of 1, so the
    // modes are looked up per path.
    settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode = 0;
    EXPECT_EQ(GetRenderPathShaderMode(kRenderPathDeferredReflections), 0);
    EXPECT_EQ(GetRenderPathShaderMode(kRenderPathLegacyDeferred), 1);
    // Materials are released while the settings are still in their slot; the slot is then emptied
    // so that it does not keep pointing at this test's object.
    ReleaseRenderPathMaterials();
    SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
    SetRenderPathMaterialServices(saved);
}
