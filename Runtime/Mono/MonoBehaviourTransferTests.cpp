#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class MonoBehaviourTransferTest : public ProducedObjectsTestBase
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        if (!m_Folder.empty())
        {
            GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
            fs::remove_all(m_Folder);
        }
    }
    // Call after QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME.
    void LoadAssemblies()
    {
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Folder = fs::temp_directory_path() / ("quelt-behaviour-transfer-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
        MonoManager* manager = Make<MonoManager>();
        manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    }
    MonoScript* Script(const char* name)
    {
        MonoScript* script = CreateMonoScriptForClass(TestClass(name, "ScriptingTests.Behaviours"));
        m_Objects.push_back(script);
        return script;
    }
    // The stored form of a behaviour without game object, as the format
    // lays it out: m_GameObject, m_Enabled (aligned), m_Script, m_Name.
    static std::vector<uint8_t> StoredRecord(bool enabled, const std::string& name)
    {
        StoredBytes bytes;
        bytes.I32(0);
        bytes.I64(0);
        bytes.Byte(enabled ? 1 : 0);
        bytes.Align();
        bytes.I32(0);
        bytes.I64(0);
        bytes.Str(name);
        return bytes.data;
    }

    fs::path m_Folder;
    std::string m_Previous;
};

TEST_F(MonoBehaviourTransferTest, TheEngineFieldsInTheirStoredLayout)
{
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetName("Settings");
    behaviour->SetEnabled(false);
    EXPECT_EQ(WriteObjectBytes(*behaviour), StoredRecord(false, "Settings"));

    MonoBehaviour* copy = Make<MonoBehaviour>();
    ReadObjectBytes(StoredRecord(true, "Loaded"), *copy);
    EXPECT_STREQ(copy->GetName(), "Loaded");
    EXPECT_TRUE(copy->GetEnabled());
    EXPECT_EQ(copy->GetInstance(), nullptr);
}

TEST_F(MonoBehaviourTransferTest, TheTypeTreeNamesTheClassAndFlagsTheScriptFields)
{
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, behaviour, int(sizeof(MonoBehaviour)));
    behaviour->VirtualRedirectTransfer(proxy);
    ASSERT_FALSE(tree.m_Nodes.empty());
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "MonoBehaviour");
    const struct
    {
        const char* name;
        const char* type;
        uint32_t flags;
    } fields[] = {{"m_Script", "PPtr<MonoScript>", 0}, {"m_Name", "string", 1}};
    for (const auto& f : fields)
    {
        int found = -1;
        for (int i = 0; i < int(tree.m_Nodes.size()); ++i)
            if (std::string(TypeTreeIterator(&tree, i).Name()) == f.name)
                found = i;
        ASSERT_NE(found, -1) << f.name;
        TypeTreeIterator it(&tree, found);
        EXPECT_STREQ(it.Type(), f.type);
        EXPECT_EQ(it.GetNode().m_Level, 1);
        // Without the align bits (the field's own and a child's, 0x8000).
        EXPECT_EQ(it.GetNode().m_MetaFlag & ~uint32_t(kAlignAfterFlag | 0x8000), f.flags) << f.name;
    }
    EXPECT_TRUE(behaviour->GetNeedsPerObjectTypeTree());
}

// Every early end of a record leaves an inert behaviour.
TEST_F(MonoBehaviourTransferTest, TruncatedRecordsEndTheReadWithoutAnInstance)
{
    const std::vector<uint8_t> full = StoredRecord(true, "Truncated");
    for (size_t length = 0; length < full.size(); ++length)
    {
        SCOPED_TRACE(length);
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(std::vector<uint8_t>(full.begin(), full.begin() + length), *behaviour));
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        EXPECT_EQ(behaviour->GetMethodTable(), nullptr);
    }
    // A name length that no record of this size can hold.
    StoredBytes huge;
    huge.data = StoredRecord(true, "");
    huge.data.resize(huge.data.size() - 4);
    huge.U32(0x7FFFFFF0u);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    EXPECT_TRUE(ReadObjectBytesMayEnd(huge.data, *behaviour));
    EXPECT_STREQ(behaviour->GetName(), "");
}

TEST_F(MonoBehaviourTransferTest, TheTolerantReaderSkipsFieldsItDoesNotKnow)
{
    MonoBehaviour* source = Make<MonoBehaviour>();
    source->SetName("Tolerant");
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, source, int(sizeof(MonoBehaviour)));
    source->VirtualRedirectTransfer(proxy);
    MonoBehaviour* copy = Make<MonoBehaviour>();
    const TolerantReadResult result = ReadObjectBytesTolerantly(tree, WriteObjectBytes(*source), *copy);
    EXPECT_FALSE(result.corrupted);
    EXPECT_STREQ(copy->GetName(), "Tolerant");
}

// The managed-field serialization plugs in after the engine fields.
TEST_F(MonoBehaviourTransferTest, TheScriptFieldHookSeesTheInstanceOnly)
{
    static int calls;
    calls = 0;
    typedef MonoBehaviour::ScriptFieldsTransfer<StreamedBinaryWrite<false>> Hook;
    Hook::hook = [](StreamedBinaryWrite<false>&, MonoBehaviour&, ScriptingObjectPtr instance, ScriptingClassPtr,
                    MonoScriptCache*) { calls += instance != nullptr; };
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    WriteObjectBytes(*behaviour);
    EXPECT_EQ(calls, 0) << "no instance, no script fields";
    Hook::hook = nullptr;
}

TEST_F(MonoBehaviourTransferTest, TheRemapperRebindsTheScript)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    MonoScript* first = Script("LifeCycle");
    MonoScript* second = Script("StartOnly");
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>(first));
    ASSERT_EQ(behaviour->GetScriptClass(), first->GetScriptClass());

    struct ToSecond : GenerateIDFunctor
    {
        int from, to;
        int32_t MapInstanceID(int32_t id, uint32_t) override { return id == from ? to : id; }
    } functor;
    functor.from = first->GetInstanceID();
    functor.to = second->GetInstanceID();
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    behaviour->VirtualRedirectTransfer(remap);
    EXPECT_EQ(behaviour->GetScript().GetInstanceID(), second->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptClass(), second->GetScriptClass());
    EXPECT_TRUE(behaviour->IsInstanceAlive());
}

TEST_F(MonoBehaviourTransferTest, ScriptReferencesToNothingOrToATextAssetLeaveTheBehaviourInert)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    TextAsset* text = Make<TextAsset>();
    const struct
    {
        const char* what;
        int scriptID;
    } cases[] = {{"nothing", 0}, {"a text asset", text->GetInstanceID()}, {"an unknown ID", 987654}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        behaviour->BindScriptWhileProducing(c.scriptID, ToMonoScript(Object::IDToPointer(c.scriptID)));
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        EXPECT_EQ(behaviour->GetMethodTable(), nullptr);
        EXPECT_TRUE(log.Contains("The referenced script on this Behaviour is missing!"));
        behaviour->AwakeFromLoad(kAwakeDefault);
        EXPECT_FALSE(behaviour->DidAwake());
    }
}

TEST_F(MonoBehaviourTransferTest, AScriptOfAnUnknownClassOrAssemblyLeavesTheBehaviourInert)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    LoadAssemblies();
    const struct
    {
        const char* className;
        const char* assembly;
    } cases[] = {{"NoSuchClass", "ScriptingTests.dll"}, {"LifeCycle", "NoSuchAssembly.dll"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        MonoScript* script =
            static_cast<MonoScript*>(Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(script);
        script->SetNames(c.className, "ScriptingTests.Behaviours", c.assembly);
        script->AwakeFromLoad(kAwakeDefault);
        LogCapture log;
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        behaviour->BindScriptWhileProducing(script->GetInstanceID(), script);
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        EXPECT_TRUE(log.Contains("The referenced script on this Behaviour is missing!")) << c.assembly;
        EXPECT_EQ(behaviour->GetScriptType(), kScriptTypeScriptMissing);
    }
}
} // namespace
