/*
 * Gives serialization tests a temporary project folder, a script manager and shortcuts for moving
 * an instance's fields to bytes and back. A test loads the assemblies, makes an object, sets its
 * fields by name, then writes it and reads the bytes into another instance. Describe records the
 * type tree that both the tolerant read and the byte swapper walk, so it has to come from the
 * class that the bytes were written from. Swapped bytes are meant for the reader instantiated with
 * kSwap true.
 */
#pragma once
// A scripting manager that has loaded the engine and the test assemblies,
// and helpers that move one script instance's managed fields through the
// transfer kinds in memory.

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

typedef std::vector<uint8_t> FieldBytes;

// SetUp only names the assemblies. A test calls LoadAssemblies, or LoadAssembliesWithBindings when
// its objects own native values, before it looks up a class or makes an object.
class ManagedFieldsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        namespace fs = std::filesystem;
        // The process ID and the test name keep apart test processes that run at the same time.
        m_Folder = fs::temp_directory_path() / ("quelt-managedfields-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that ended early may have left under the same name.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Managed");
        // Kept as an own copy of the text, since the current directory changes on the next line
        // and TearDown needs the old one.
        m_Previous = GetFileSystem()->GetCurrentDirectory().c_str();
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
        m_Manager = Make<MonoManager>();
        m_Manager->SetAssemblyNames({"QueltEngine.dll", "", "ScriptingTests.dll"});
    }
    void TearDown() override
    {
        // The native values of the test's objects go with their finalisers,
        // so none is left for the leak checker.
        if (m_LoadedWithBindings)
        {
            // Runs while the manager and its assemblies still exist, before the objects below are
            // destroyed. Without bindings the step is skipped.
            ScriptingMethodInvoker finalize("ScriptingTests", "ScriptingTests.EngineTypes", "Finalization", "Run");
            ScriptingExceptionPtr exception = nullptr;
            finalize.Invoke(&exception);
            EXPECT_EQ(exception, nullptr);
        }
        // Last made goes first, so an object is destroyed before those made ahead of it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        // The process leaves the folder before it is deleted, and later tests start from the
        // directory this one found.
        GetFileSystem()->SetCurrentDirectory(m_Previous.c_str());
        std::filesystem::remove_all(m_Folder);
    }
    // The value classes' script calls come from the core tables, registered
    // when the test runtime was loaded.
    void LoadAssembliesWithBindings()
    {
        LoadAssemblies();
        m_LoadedWithBindings = true;
    }
    // Tells TearDown that managed finalisers have to run before the objects go.
    bool m_LoadedWithBindings = false;

    // Call after QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME.
    void LoadAssemblies()
    {
        namespace fs = std::filesystem;
        for (const char* name : {"QueltEngine.dll", "ScriptingTests.dll"})
            fs::copy_file(fs::path(QUELT_TEST_MANAGED_DIR) / name, m_Folder / "Managed" / name,
                          fs::copy_options::overwrite_existing);
        ASSERT_EQ(m_Manager->ReloadAssembly(), MonoManager::kAssembliesLoaded);
    }

    static ScriptingClassPtr Class(const char* name, const char* nameSpace = "ScriptingTests.Serialization")
    {
        return TestClass(name, nameSpace);
    }
    // A new instance whose constructor ran.
    static ScriptingObjectPtr New(ScriptingClassPtr klass)
    {
        ScriptingObjectPtr object = Scripting::NewManagedObject(klass);
        Scripting::RunDefaultConstructorLogged(object);
        return object;
    }

    // T must have the field's exact size, because the runtime copies the field's bytes into value.
    // For a reference field T is the pointer type. The name must exist on the class, as the lookup
    // result is used unchecked.
    template <class T> static T Get(ScriptingObjectPtr object, const char* field)
    {
        T value{};
        gMono.mono_field_get_value(object, FieldOf(object, field), &value);
        return value;
    }
    // For value-type fields only: the runtime expects the address of such a value, but the
    // reference itself for a reference field.
    template <class T> static void Set(ScriptingObjectPtr object, const char* field, T value)
    {
        gMono.mono_field_set_value(object, FieldOf(object, field), &value);
    }
    static std::string GetString(ScriptingObjectPtr object, const char* field)
    {
        return scripting_cpp_string_for(Get<ScriptingStringPtr>(object, field)).c_str();
    }
    static void SetString(ScriptingObjectPtr object, const char* field, const char* text)
    {
        ScriptingStringPtr string = text ? Scripting::NewManagedString(text) : nullptr;
        // Passes the string reference and not its address, which is why this does not go through
        // Set. A null text stores a null reference.
        gMono.mono_field_set_value(object, FieldOf(object, field), string);
    }
    static MonoClassField* FieldOf(ScriptingObjectPtr object, const char* field)
    {
        return gMono.mono_class_get_field_from_name(gMono.mono_object_get_class(object), field);
    }

    // Builds the commands directly for the one transfer kind, so a test can inspect them without
    // moving any data.
    static SerializationCommandList BuildList(ScriptingClassPtr klass, SerializationTransferKind kind)
    {
        SerializationCommandList list;
        SerializationBuilderState state;
        state.klass = klass;
        state.kind = &GetSerializationKindBuilder(kind);
        BuildSerializationCommands(state, list, false);
        return list;
    }
    static std::vector<std::string> FieldNames(const SerializationCommandList& list)
    {
        std::vector<std::string> names;
        // Commands without a field name are listed as "(callback)", so a test can check where they
        // fall among the fields.
        for (const SerializationCommand& command : list.commands)
            names.push_back(command.fieldName ? command.fieldName : "(callback)");
        return names;
    }

    // Writes in the machine's own byte order; TypeTreeByteSwapper makes the other order from the
    // result.
    static FieldBytes Write(ScriptingObjectPtr instance, MonoScriptCache* cache = nullptr)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter backEnd(data);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        TransferScriptingObject(writer, instance, gMono.mono_object_get_class(instance), cache);
        // Has to precede the copy below, since bytes may still sit in the writer's cache until it
        // finishes.
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        return FieldBytes(data.begin(), data.end());
    }
    // Whether the stream was found corrupted.
    template <bool kSwap>
    static bool Read(const FieldBytes& bytes, ScriptingObjectPtr instance, MonoScriptCache* cache = nullptr,
                     uint64_t* consumed = nullptr)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        StreamedBinaryRead<kSwap> reader;
        CachedReader& cache_ = reader.Init(0);
        cache_.StartReading(backEnd, 0, data.size());
        TransferScriptingObject(reader, instance, gMono.mono_object_get_class(instance), cache);
        // The end position lets a test compare what was consumed with the size of the bytes, which
        // shows a read that stopped short.
        const uint64_t end = cache_.FinishReading();
        if (consumed)
            *consumed = end;
        return cache_.IsOutOfBounds();
    }
    // The type tree of the instance's class under a "Base" root.
    static void Describe(ScriptingObjectPtr instance, TypeTree& tree)
    {
        ScriptingClassPtr klass = gMono.mono_object_get_class(instance);
        // Offsets are recorded only beside an engine object of the transfer's own.
        static char engineObject[16];
        ProxyTransfer proxy(tree, 0, engineObject, int(sizeof(engineObject)));
        // ReadTolerantly opens its transfer with this same root name and class name, so the two
        // have to change together.
        proxy.BeginTransfer("Base", Scripting::GetClassName(klass), nullptr, 0);
        TransferScriptingObject(proxy, instance, klass, nullptr);
        proxy.EndTransfer();
    }
    // Reads bytes stored under tree into the instance, tolerantly.
    static bool ReadTolerantly(const TypeTree& tree, const FieldBytes& bytes, ScriptingObjectPtr instance)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(data.size()), 0, kMemTempAlloc).StartReading(backEnd, 0, data.size());
        ScriptingClassPtr klass = gMono.mono_object_get_class(instance);
        // A result of 0 means the root was not matched: the instance is left as it was, and
        // EndTransfer is not called because nothing was opened.
        if (reader.BeginTransfer("Base", Scripting::GetClassName(klass), nullptr, true) != 0)
        {
            TransferScriptingObject(reader, instance, klass, nullptr);
            reader.EndTransfer();
        }
        reader.GetCachedReader().FinishReading();
        return reader.IsCorrupted();
    }

    MonoManager* m_Manager = nullptr;
    std::filesystem::path m_Folder;
    std::string m_Previous;
};

// One line per node: indentation by level, name, type, byte size, meta flags
// in hex and, when set, the byte offset in hex.
inline std::string DumpTypeTree(const TypeTreeIterator& node)
{
    // A node of level 1, four bytes, no flags and offset 16 gives a line such as "  m_Value int 4
    // 0x0 @0x10".
    std::string text;
    for (int i = 0; i < node.GetNode().m_Level; ++i)
        text += "  ";
    char line[256];
    // A name and type too long for the buffer are cut off, not written past its end.
    std::snprintf(line, sizeof(line), "%s %s %d 0x%x", node.Name(), node.Type(), node.GetNode().m_ByteSize,
                  node.GetNode().m_MetaFlag);
    text += line;
    // An offset of -1 marks a node without a recorded one, and its line then ends after the flags.
    if (node.GetByteOffset() != -1)
    {
        std::snprintf(line, sizeof(line), " @0x%x", uint32_t(node.GetByteOffset()));
        text += line;
    }
    text += "\n";
    // Children follow their parent's finished line, depth first, so the text keeps the order of
    // the tree.
    for (TypeTreeIterator child = node.FirstChild(); child; child = child.Next())
        text += DumpTypeTree(child);
    return text;
}

// The stream of the other byte order, made by walking the type tree the
// bytes were written under: every basic value of 2, 4 or 8 bytes reversed,
// array counts included, alignment as the tree marks it.
class TypeTreeByteSwapper
{
public:
    // Keeps a reference and changes the caller's bytes in place. The position is never reset, so
    // each stream needs a new swapper.
    explicit TypeTreeByteSwapper(FieldBytes& bytes) : m_Bytes(bytes) {}
    // The entry point, called with the root of the tree, and also the step for nested structures.
    // It does not apply the alignment flag of the node itself; Swap does that.
    void SwapChildren(const TypeTreeIterator& node)
    {
        for (TypeTreeIterator child = node.FirstChild(); child; child = child.Next())
            Swap(child);
    }

private:
    void Swap(const TypeTreeIterator& node)
    {
        const TypeTreeNode& n = node.GetNode();
        if (n.m_IsArray)
        {
            // An array node has two children: the count, then one element node that describes
            // every entry.
            TypeTreeIterator size = node.FirstChild();
            TypeTreeIterator element = size.Next();
            int32_t count = 0;
            // The count is read before it is reversed. On a little-endian machine a count of 3,
            // once reversed, would read as 50331648 and the loop would run far past the data.
            std::memcpy(&count, &m_Bytes[m_Position], 4);
            Reverse(4);
            // Walks the same element node once per entry, each time further on in the bytes. An
            // empty array visits none.
            for (int32_t i = 0; i < count; ++i)
                Swap(element);
        }
        else if (node.FirstChild().IsNull())
            Reverse(size_t(n.m_ByteSize));
        else
            SwapChildren(node);
        // Rounds up to the next multiple of 4 from the start of the bytes: 5 becomes 8 and 8 stays
        // 8. Padding is stepped over unchanged, and for an array this comes after its last
        // element.
        if (n.m_MetaFlag & kAlignAfterFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
    }
    // For size 4 it swaps bytes 0 and 3, then 1 and 2. A single byte is only stepped over.
    void Reverse(size_t size)
    {
        if (size > 1)
            for (size_t i = 0; i < size / 2; ++i)
                std::swap(m_Bytes[m_Position + i], m_Bytes[m_Position + size - 1 - i]);
        m_Position += size;
    }

    FieldBytes& m_Bytes;
    // Offset of the first byte not yet handled, shared by all levels of the recursion.
    size_t m_Position = 0;
};
