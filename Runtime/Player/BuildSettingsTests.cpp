#include "Runtime/Player/BuildSettings.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/Services/INativePluginLoader.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
typedef BuildSettings::StringList Strings;

Hash128 HashOfBytes(uint8_t first)
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.bytes[i] = uint8_t(first + i);
    return h;
}

bool IsZero(const Hash128& h)
{
    return std::all_of(h.bytes, h.bytes + 16, [](uint8_t b) { return b == 0; });
}

class BuildSettingsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Settings = NewSettings();
        ASSERT_NE(m_Settings, nullptr);
    }
    BuildSettings* NewSettings() { return Make<BuildSettings>(); }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(BuildSettingsTest, NewSettingsHoldTheDefaults)
{
    EXPECT_STREQ(m_Settings->GetClassName(), "BuildSettings");
    EXPECT_EQ(int(m_Settings->GetClassID()), 141);
    EXPECT_EQ(m_Settings->GetVersion(), "1.6.0");
    EXPECT_EQ(m_Settings->GetNumericVersion(), VersionStringToNumber("1.6.0"));
    EXPECT_EQ(m_Settings->GetSceneCount(), 0);
    EXPECT_TRUE(m_Settings->GetGraphicsAPIs().empty());
    EXPECT_TRUE(m_Settings->GetEnableDynamicBatching());
    EXPECT_TRUE(m_Settings->GetHasShadows());
    EXPECT_TRUE(m_Settings->GetHasSoftShadows());
    EXPECT_TRUE(m_Settings->GetHasLocalLightShadows());
    EXPECT_TRUE(m_Settings->GetIsDebugBuild());
    EXPECT_TRUE(m_Settings->GetUsesOnMouseEvents());
    EXPECT_FALSE(m_Settings->GetHasClusterRendering());
}

TEST_F(BuildSettingsTest, SceneNamesAndPathsResolveToBuildIndices)
{
    m_Settings->SetScenes(
        {"Assets/A.scene", "Assets/Sub/A.scene", "Main.scene", "Assets/Levels/Forest.scene", "Assets/my.dir/Plain"});
    m_Settings->AwakeFromLoad(kAwakeDefault);
    const struct
    {
        const char* name;
        int index;
    } cases[] = {
        {"A", 0},
        {"a", 0},
        {"Sub/A", 1},
        {"sub/a", 1},
        {"Main", 2},
        {"", 2}, // a path without "/" has an empty path below its first folder      {"Forest", 3},  {"Levels/Forest",
                 // 3}, {"Assets/A", -1},       {"Forest.scene", -1},
        {"Plain", 4},
        {"my.dir/Plain", 4},
        {"Nothing", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Settings->GetSceneIndexByName(c.name), c.index) << c.name;

    EXPECT_EQ(m_Settings->GetScenePathAt(1), "Assets/Sub/A.scene");
    EXPECT_EQ(m_Settings->GetScenePathAt(-1), "");
    EXPECT_EQ(m_Settings->GetScenePathAt(m_Settings->GetSceneCount()), "");
    EXPECT_EQ(m_Settings->GetLevelFileNames(), (Strings{"level0", "level1", "level2", "level3", "level4"}));
}

TEST_F(BuildSettingsTest, ClassAndScriptHashesAreFoundByBinarySearch)
{
    m_Settings->SetRuntimeClassHashes({{1, HashOfBytes(1)}, {4, HashOfBytes(4)}, {141, HashOfBytes(141)}});
    EXPECT_EQ(m_Settings->GetRuntimeClassHash(4), HashOfBytes(4));
    EXPECT_EQ(m_Settings->GetRuntimeClassHash(141), HashOfBytes(141));
    for (int missing : {0, 2, 200, -1})
        EXPECT_TRUE(IsZero(m_Settings->GetRuntimeClassHash(missing))) << missing;

    // Identities ordered by their low little-endian word first: byte 7 weighs
    // more than byte 0, and bytes 8-15 only break ties.
    Hash128 low, mid, high;
    low.bytes[0] = 0xff;
    mid.bytes[7] = 0x01;
    high.bytes[7] = 0x01;
    high.bytes[8] = 0x01;
    m_Settings->SetScriptHashes({{low, HashOfBytes(10)}, {mid, HashOfBytes(20)}, {high, HashOfBytes(30)}});
    EXPECT_EQ(m_Settings->GetScriptHash(low), HashOfBytes(10));
    EXPECT_EQ(m_Settings->GetScriptHash(mid), HashOfBytes(20));
    EXPECT_EQ(m_Settings->GetScriptHash(high), HashOfBytes(30));
    EXPECT_TRUE(IsZero(m_Settings->GetScriptHash(HashOfBytes(99))));
}

const char kToken[] = "tok-7f3a9c2e51d8";

// scenes, plug-ins, switches in stored order, version, token, hashes, APIs.
StoredBytes StoredSettings(const std::string& token)
{
    StoredBytes b;
    b.Strings({"Assets/Start.scene", "Assets/Levels/Two.scene"});
    b.Strings({"NativeA"});
    const uint8_t switches[14] = {1,
                                  1,
                                  1,
                                  1,
                                  1,
                                  1,
                                  /*hasShadows*/ 0,
                                  /*soft*/ 1,
                                  /*local*/ 0,
                                  1,
                                  /*batching*/ 0,
                                  /*debug*/ 0,
                                  /*mouse*/ 0,
                                  /*cluster*/ 1};
    b.data.insert(b.data.end(), switches, switches + 14);
    b.data.push_back(0);
    b.data.push_back(0);
    b.Str("5.3.1p2");
    b.Str(token);
    b.U32(2);
    b.U32(1);
    b.Hash(HashOfBytes(0x11));
    b.U32(114);
    b.Hash(HashOfBytes(0x22));
    b.U32(1);
    b.Hash(HashOfBytes(0x33));
    b.Hash(HashOfBytes(0x44));
    b.U32(2);
    b.U32(17);
    b.U32(4);
    return b;
}

void ExpectStoredSettings(const BuildSettings& s)
{
    EXPECT_EQ(s.GetScenes(), (Strings{"Assets/Start.scene", "Assets/Levels/Two.scene"}));
    EXPECT_EQ(s.GetLevelFileNames(), (Strings{"level0", "level1"}));
    EXPECT_EQ(s.GetPreloadedPlugins(), (Strings{"NativeA"}));
    EXPECT_FALSE(s.GetHasShadows());
    EXPECT_TRUE(s.GetHasSoftShadows());
    EXPECT_FALSE(s.GetHasLocalLightShadows());
    EXPECT_FALSE(s.GetEnableDynamicBatching());
    EXPECT_FALSE(s.GetIsDebugBuild());
    EXPECT_FALSE(s.GetUsesOnMouseEvents());
    EXPECT_TRUE(s.GetHasClusterRendering());
    EXPECT_EQ(s.GetVersion(), "5.3.1p2");
    EXPECT_EQ(s.GetNumericVersion(), VersionStringToNumber("5.3.1p2"));
    EXPECT_GT(s.GetNumericVersion(), VersionStringToNumber("2.6.1f3"));
    EXPECT_EQ(s.GetRuntimeClassHash(114), HashOfBytes(0x22));
    EXPECT_EQ(s.GetScriptHash(HashOfBytes(0x33)), HashOfBytes(0x44));
    ASSERT_EQ(s.GetGraphicsAPIs().size(), 2u);
    EXPECT_EQ(s.GetGraphicsAPIs()[0], 17);
    EXPECT_EQ(s.GetGraphicsAPIs()[1], 4);
}

TEST_F(BuildSettingsTest, ReadsTheStoredFormAndWritesItBack)
{
    StoredBytes stored = StoredSettings(kToken);
    ReadObjectBytes(stored.data, *m_Settings);
    m_Settings->AwakeFromLoad(kAwakeDefault);
    ExpectStoredSettings(*m_Settings);
    // Written back identically but for the token, which is not kept.
    EXPECT_EQ(WriteObjectBytes(*m_Settings), StoredSettings("").data);

    for (bool swap : {false, true})
    {
        BuildSettings* copy = NewSettings();
        if (swap)
            ReadObjectBytes<true>(WriteObjectBytes<true>(*m_Settings), *copy);
        else
            ReadObjectBytes(WriteObjectBytes(*m_Settings), *copy);
        copy->AwakeFromLoad(kAwakeDefault);
        ExpectStoredSettings(*copy);
    }
}

TEST_F(BuildSettingsTest, TolerantReaderReadsTheCurrentStoredForm)
{
    ReadObjectBytes(StoredSettings(kToken).data, *m_Settings);
    TypeTree tree;
    BuildObjectTypeTree(*m_Settings, tree, 0);
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    BuildSettings* copy = NewSettings();
    MemoryCacheReader backEnd(data);
    SafeBinaryRead safe;
    CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, copy->GetMemoryLabel());
    cache.StartReading(backEnd, 0, data.size());
    copy->VirtualRedirectTransfer(safe);
    EXPECT_EQ(cache.FinishReading(), data.size());
    copy->AwakeFromLoad(kAwakeDefault);
    ExpectStoredSettings(*copy);
}

TEST_F(BuildSettingsTest, TypeTreeIsVersionTwoWithFieldsInStoredOrder)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Settings, tree, 0);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "BuildSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    ASSERT_EQ(fields.size(), 21u);
    EXPECT_EQ(fields[0], "scenes:vector");
    EXPECT_EQ(fields[1], "preloadedPlugins:vector");
    const char* switches[] = {"hasShadows:bool", "hasSoftShadows:bool", "hasLocalLightShadows:bool"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fields[size_t(8 + i)], switches[i]);
    const char* tail[] = {"enableDynamicBatching:bool", "isDebugBuild:bool", "usesOnMouseEvents:bool",
                          "hasClusterRendering:bool",   "m_Version:string",  "m_AuthToken:string",
                          "runtimeClassHashes:map",     "scriptHashes:map",  "m_GraphicsAPIs:vector"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fields[size_t(12 + i)], tail[i]);
    // The class hash pair: "first" int, "second" Hash128 of sixteen UInt8.
    TypeTreeIterator pair = tree.Root().FirstChild();
    for (int i = 0; i < 18; ++i)
        pair = pair.Next();
    pair = pair.FirstChild().FirstChild().Next();
    EXPECT_STREQ(pair.Type(), "pair");
    TypeTreeIterator second = pair.FirstChild().Next();
    EXPECT_STREQ(second.Type(), "Hash128");
    int bytes = 0;
    for (TypeTreeIterator b = second.FirstChild(); b; b = b.Next(), ++bytes)
    {
        EXPECT_EQ(std::string(b.Name()), "bytes[" + std::to_string(bytes) + "]");
        EXPECT_STREQ(b.Type(), "UInt8");
    }
    EXPECT_EQ(bytes, 16);
}

TEST_F(BuildSettingsTest, AuthTokenIsNeitherKeptNorLoggedNorReadable)
{
    LogCapture log;
    StoredBytes stored = StoredSettings(kToken);
    ReadObjectBytes(stored.data, *m_Settings);
    m_Settings->AwakeFromLoad(kAwakeDefault);
    // Everything a script could ask for, as text.
    std::string readable = std::string(m_Settings->GetVersion().c_str()) + "|" + m_Settings->GetName();
    for (int i = -1; i <= m_Settings->GetSceneCount(); ++i)
        readable += "|" + std::string(m_Settings->GetScenePathAt(i).c_str());
    for (const QueltStr& s : m_Settings->GetLevelFileNames())
        readable += "|" + std::string(s.c_str());
    for (const QueltStr& s : m_Settings->GetPreloadedPlugins())
        readable += "|" + std::string(s.c_str());
    EXPECT_EQ(readable.find(kToken), std::string::npos);
    EXPECT_EQ(m_Settings->GetSceneIndexByName(kToken), -1);
    for (const LogCapture::Entry& e : log.Entries())
        EXPECT_EQ(e.text.find(kToken), std::string::npos) << e.text;

    std::vector<uint8_t> written = WriteObjectBytes(*m_Settings);
    const std::string writtenText(written.begin(), written.end());
    EXPECT_EQ(writtenText.find(kToken), std::string::npos);
    // Nor is it left in the object's own memory.
    const char* self = reinterpret_cast<const char*>(m_Settings);
    EXPECT_EQ(std::string(self, self + sizeof(BuildSettings)).find(kToken), std::string::npos);
}

TEST_F(BuildSettingsTest, TruncatedDataIsReportedWithoutCrashing)
{
    StoredBytes stored = StoredSettings(kToken);
    stored.data.resize(stored.data.size() - 30);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(stored.data.begin(), stored.data.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    m_Settings->VirtualRedirectTransfer(reader);
    cache.FinishReading();
    EXPECT_TRUE(cache.IsOutOfBounds());
}

struct RecordingPluginLoader : INativePluginLoader
{
    std::vector<std::string> calls;
    const char* FindAndLoadNativePlugin(const char* name) override
    {
        calls.push_back(std::string("load ") + name);
        return name;
    }
    void NotifyPluginsGraphicsDeviceEvent(void* device, int deviceType, int eventType) override
    {
        calls.push_back("event " + std::to_string(device != nullptr) + " " + std::to_string(deviceType) + " " +
                        std::to_string(eventType));
    }
};

TEST_F(BuildSettingsTest, PreloadedPluginsLoadOnceTheEngineIsInitialised)
{
    m_Settings->SetPreloadedPlugins({"First", "Second"});
    RecordingPluginLoader loader;
    SetNativePluginLoader(&loader);
    Object* previous = GetManagerPtrFromContext(ManagerContext::kBuildSettings);

    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    GlobalCallbacks::Get().initializedEngineNoGraphics.Invoke();
    EXPECT_TRUE(loader.calls.empty());

    SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
    EXPECT_EQ(&GetBuildSettings(), m_Settings);
    GlobalCallbacks::Get().initializedEngineNoGraphics.Invoke();
    EXPECT_EQ(loader.calls, (std::vector<std::string>{"load First", "event 0 4 0", "load Second", "event 0 4 0"}));

    SetManagerInContext(ManagerContext::kBuildSettings, previous);
    SetNativePluginLoader(nullptr);
}
} // namespace
