#include "Runtime/Player/GraphicsSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
class GraphicsSettingsTest : public ProducedObjectsTestBase
{
};

std::vector<uint8_t> SettingsBytes(bool big)
{
    StoredBytes b(big);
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

std::vector<std::string> gLog;
bool RecordLog(LogType, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    gLog.push_back(text);
    return true;
}

// A shader stand-in: any object; its pass count and the materials' shaders
// are kept by the test.
int gPasses = 0;
std::vector<std::pair<Object*, Object*>> gMaterials; // material, shader
int gCreated = 0;
std::vector<Object*> gWarmed;

int PassCount(Object*)
{
    return gPasses;
}
Object* CreateMaterial(Object* shader, int hideFlags)
{
    EXPECT_EQ(hideFlags, 61);
    ++gCreated;
    Object* material = Object::Produce(ClassIDType(43), 0, kMemBaseObject, kCreateObjectDefault);
    gMaterials.push_back({material, shader});
    return material;
}
Object* MaterialShader(Object* material)
{
    for (auto& entry : gMaterials)
        if (entry.first == material)
            return entry.second;
    return nullptr;
}
void SetMaterialShader(Object* material, Object* shader)
{
    for (auto& entry : gMaterials)
        if (entry.first == material)
            entry.second = shader;
}
void WarmUp(Object* collection)
{
    gWarmed.push_back(collection);
}

class CustomRenderPathTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        CustomRenderPathServices services;
        services.activeSubShaderPassCount = &PassCount;
        services.createMaterial = &CreateMaterial;
        services.getMaterialShader = &MaterialShader;
        services.setMaterialShader = &SetMaterialShader;
        services.warmUpVariantCollection = &WarmUp;
        SetCustomRenderPathServices(services);
        gLog.clear();
        gCreated = 0;
        gWarmed.clear();
        AddConsoleLogHandler(&RecordLog);
    }
    void TearDown() override
    {
        RemoveConsoleLogHandler(&RecordLog);
        SetCustomRenderPathServices(CustomRenderPathServices());
        for (auto& entry : gMaterials)
            DestroySingleObject(entry.first);
        gMaterials.clear();
        ProducedObjectsTestBase::TearDown();
    }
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
        if (big)
            ReadObjectBytes<true>(bytes, *s);
        else
            ReadObjectBytes<false>(bytes, *s);
        EXPECT_EQ(s->GetBuiltinShaderSettings(0).m_Mode, 0);
        EXPECT_EQ(s->GetBuiltinShaderSettings(0).m_Shader.GetInstanceID(), 11);
        EXPECT_EQ(s->GetBuiltinShaderSettings(1).m_Mode, 2);
        EXPECT_EQ(s->GetBuiltinShaderSettings(2).m_Shader.GetInstanceID(), 13);
        EXPECT_EQ(&s->GetBuiltinShaderSettings(9), &s->GetBuiltinShaderSettings(0));
        ASSERT_EQ(s->GetAlwaysIncludedShaders().size(), 2u);
        EXPECT_EQ(s->GetAlwaysIncludedShaders()[1].GetInstanceID(), 22);
        ASSERT_EQ(s->GetPreloadedShaders().size(), 1u);
        EXPECT_TRUE(s->GetShaderSettings().useScreenSpaceShadows);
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
        {"m_Deferred", "BuiltinShaderSettings"},   {"m_DeferredReflections", "BuiltinShaderSettings"},
        {"m_LegacyDeferred", "BuiltinShaderSettings"}, {"m_AlwaysIncludedShaders", "vector"},
        {"m_PreloadedShaders", "vector"},           {"m_ShaderSettings", "PlatformShaderSettings"}};
    std::vector<std::pair<std::string, std::string>> seen;
    for (TypeTreeIterator it = root.FirstChild(); !it.IsNull(); it = it.Next())
        seen.push_back({it.Name(), it.Type()});
    EXPECT_EQ(seen, expected);
    TypeTreeIterator deferred = root.FirstChild();
    EXPECT_STREQ(deferred.FirstChild().Name(), "m_Mode");
    EXPECT_STREQ(deferred.FirstChild().Next().Type(), "PPtr<Shader>");
}

TEST_F(GraphicsSettingsTest, TruncatedBytesRunOutWithoutCrashing)
{
    const std::vector<uint8_t> bytes = SettingsBytes(false);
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
    for (int type = 0; type < 3; ++type)
        EXPECT_EQ(s->GetBuiltinShaderSettings(type).m_Mode, 1);
    EXPECT_EQ(s->GetBuiltinShaderSettings(0).m_Shader.GetInstanceID(), 11);
    EXPECT_EQ(s->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_FALSE(s->GetShaderSettings().useScreenSpaceShadows);
}

TEST_F(CustomRenderPathTest, AOnePassShaderLogsTheNeededCountAndMakesNoMaterial)
{
    Object* shader = MakeStandIn();
    BuiltinShaderSettings setting;
    setting.m_Shader.SetInstanceID(shader->GetInstanceID());
    Object* material = nullptr;
    gPasses = 1;
    SetupCustomRenderPathMaterial(setting, material, 2);
    EXPECT_EQ(material, nullptr);
    ASSERT_FALSE(gLog.empty());
    EXPECT_NE(gLog.back().find("This custom render path shader needs to have at least 2 passes."), std::string::npos);
    gPasses = 2;
    SetupCustomRenderPathMaterial(setting, material, 2);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(MaterialShader(material), shader);
}

TEST_F(CustomRenderPathTest, ANewShaderSwapsIntoTheExistingMaterial)
{
    Object* first = MakeStandIn();
    Object* second = MakeStandIn();
    gPasses = 3;
    BuiltinShaderSettings setting;
    setting.m_Shader.SetInstanceID(first->GetInstanceID());
    Object* material = nullptr;
    SetupCustomRenderPathMaterial(setting, material, 2);
    Object* made = material;
    setting.m_Shader.SetInstanceID(second->GetInstanceID());
    SetupCustomRenderPathMaterial(setting, material, 2);
    EXPECT_EQ(material, made);
    EXPECT_EQ(gCreated, 1);
    EXPECT_EQ(MaterialShader(material), second);
    setting.m_Shader.SetInstanceID(0);
    SetupCustomRenderPathMaterial(setting, material, 2);
    EXPECT_EQ(MaterialShader(material), second) << "no shader: nothing happens";
}

TEST_F(CustomRenderPathTest, WarmUpVisitsLoadedCollectionsInOrderSkippingNone)
{
    GraphicsSettings* s = Make<GraphicsSettings>();
    Object* a = MakeStandIn();
    Object* b = MakeStandIn();
    auto& list = s->GetPreloadedShaders();
    list.resize(4);
    list[0].SetInstanceID(b->GetInstanceID());
    list[1].SetInstanceID(0);
    list[2].SetInstanceID(-12345); // gone: nothing to load
    list[3].SetInstanceID(a->GetInstanceID());
    s->WarmUpPreloadedShaders();
    EXPECT_EQ(gWarmed, (std::vector<Object*>{b, a}));
}
