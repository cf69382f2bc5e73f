#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class MonoScriptTest : public ProducedObjectsTestBase
{
protected:
    MonoScript* NewScript()
    {
        MonoScript* script = Make<MonoScript>();
        script->SetName("Mover");
        script->SetExecutionOrder(-5);
        Hash128 hash;
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = uint8_t(i * 17);
        script->SetPropertiesHash(hash);
        script->SetNames("Mover", "Game.Motion", "Assembly-CSharp.dll");
        return script;
    }
};

// The older layout, whose assembly was named by an identifier.
struct StoredVersion1
{
    static const char* GetTypeString() { return "MonoScript"; }
    QueltStr name = "Old";
    int32_t executionOrder = 3;
    QueltStr className = "Mover";
    QueltStr nameSpace = "Game";
    QueltStr identifier;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.SetVersion(1);
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
    }
};

void ReadTolerantly(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    ReadObjectBytesTolerantly(tree, bytes, object);
}
} // namespace

TEST_F(MonoScriptTest, StoredFormVersion4)
{
    MonoScript* script = NewScript();
    EXPECT_EQ(script->GetScriptClassName(), "Mover");
    EXPECT_EQ(int(script->GetClassID()), 115);
    EXPECT_TRUE(script->IsDerivedFrom(ClassID(TextAsset)));

    StoredBytes expected;
    expected.Str("Mover");
    expected.U32(uint32_t(-5));
    expected.Hash(script->GetPropertiesHash());
    expected.Str("Mover");
    expected.Str("Game.Motion");
    expected.Str("Assembly-CSharp.dll");
    expected.data.push_back(0); // m_IsEditorScript, no padding after it
    EXPECT_EQ(WriteObjectBytes(*script), expected.data);

    TypeTree tree;
    BuildObjectTypeTree(*script, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "MonoScript");
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 4);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type() + ":" + std::to_string(it.GetNode().m_MetaFlag));
    EXPECT_EQ(fields,
              (std::vector<std::string>{"m_Name:string:32768", "m_ExecutionOrder:int:16", "m_PropertiesHash:Hash128:16",
                                        "m_ClassName:string:32784", "m_Namespace:string:32784",
                                        "m_AssemblyName:string:32784", "m_IsEditorScript:bool:1"}));

    for (bool swapped : {false, true})
    {
        MonoScript* copy = Make<MonoScript>();
        if (swapped)
            ReadObjectBytes<true>(WriteObjectBytes<true>(*script), *copy);
        else
            ReadObjectBytes(WriteObjectBytes(*script), *copy);
        EXPECT_EQ(copy->GetExecutionOrder(), -5);
        EXPECT_EQ(copy->GetPropertiesHash(), script->GetPropertiesHash());
        EXPECT_EQ(copy->GetScriptFullClassName(), "Game.Motion.Mover");
        EXPECT_EQ(copy->GetAssemblyName(), "Assembly-CSharp.dll");
        EXPECT_STREQ(copy->GetName(), "Mover");
    }
    MonoScript* tolerant = Make<MonoScript>();
    ReadTolerantly(*tolerant, tree, WriteObjectBytes(*script));
    EXPECT_EQ(tolerant->GetScriptFullClassName(), "Game.Motion.Mover");
    EXPECT_EQ(tolerant->GetAssemblyName(), "Assembly-CSharp.dll");
}

TEST_F(MonoScriptTest, VersionOneIdentifiersBecomeAssemblyNames)
{
    const struct
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } cases[] = {
        {"Quelt Engine Special", "QueltEngine.dll", "QueltEngine"},
        {"Quelt Editor Special", "QueltEditor.dll", "QueltEditor"},
        {"CSharp", "Assembly - CSharp.dll", "Game"},
    };
    for (const auto& c : cases)
    {
        StoredVersion1 stored;
        stored.identifier = c.identifier;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        MonoScript* script = Make<MonoScript>();
        ReadTolerantly(*script, tree, bytes);
        EXPECT_EQ(script->GetAssemblyName(), c.assembly);
        EXPECT_EQ(script->GetNameSpace(), c.nameSpace);
        EXPECT_EQ(script->GetClassNameString(), "Mover");
        EXPECT_EQ(script->GetExecutionOrder(), 3);
    }
}

TEST_F(MonoScriptTest, TruncatedRecordsReadWithoutHarm)
{
    MonoScript* script = NewScript();
    const std::vector<uint8_t> whole = WriteObjectBytes(*script);
    TypeTree tree;
    BuildObjectTypeTree(*script, tree, 0);
    for (size_t length : {size_t(0), size_t(3), size_t(12), size_t(30), whole.size() - 1})
    {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        MonoScript* streamed = Make<MonoScript>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(cut, *streamed)) << length;
        EXPECT_LE(streamed->GetAssemblyName().size(), cut.size());

        MonoScript* tolerant = Make<MonoScript>();
        ReadTolerantly(*tolerant, tree, cut);
        EXPECT_LE(tolerant->GetClassNameString().size(), cut.size());
    }
    // A string length that no remaining byte can back.
    StoredBytes huge;
    huge.Str("Mover");
    huge.U32(0);
    huge.Hash(Hash128());
    huge.U32(0x7FFFFFF0u);
    std::vector<uint8_t> bytes = huge.data;
    MonoScript* refused = Make<MonoScript>();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    refused->VirtualRedirectTransfer(reader);
    cache.FinishReading();
    EXPECT_TRUE(cache.IsOutOfBounds());
    EXPECT_TRUE(refused->GetClassNameString().empty());
}

TEST_F(MonoScriptTest, WithoutAManagerNoCacheIsMade)
{
    ASSERT_EQ(GetMonoManagerPtr(), nullptr);
    MonoScript* script = NewScript();
    script->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(script->GetScriptCache(), nullptr);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeNotInitialized);
    EXPECT_EQ(script->GetScriptClass(), nullptr);
}

TEST_F(MonoScriptTest, WithoutTheRuntimeTheClassIsNotFound)
{
    // The game builder has a manager but no runtime.
    if (IsScriptingRuntimeLoaded())
        GTEST_SKIP() << "the runtime is loaded in this process";
    MonoManager* manager = Make<MonoManager>();
    MonoScript* script = NewScript();
    script->AwakeFromLoadThreaded();
    EXPECT_EQ(script->GetScriptType(), kScriptTypeScriptMissing);
    script->MainThreadCleanup();
    EXPECT_EQ(manager->GetScriptCacheCount(), 0u);
}
