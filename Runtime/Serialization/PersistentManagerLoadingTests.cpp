#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Serialization/SerializationTestClasses.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

// Dereferences its target while its fields are read, as a constructor or a
// transfer that loads objects would.
class DereferenceWhileReadingObject : public NamedObject
{
    // The class ID 318 is also written into the file record of the recursive-read test, so the two
    // numbers must stay equal.
    QUELT_DECLARE_OBJECT_CLASS(DereferenceWhileReadingObject, NamedObject, ClassIDType(318),
                               "DereferenceWhileReadingObject")
    DereferenceWhileReadingObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Target, "m_Target");
        // Writing runs through this same method when StoredBytes makes the file's bytes, and then
        // nothing may be dereferenced, so the attempt is limited to reading.
        if (transfer.IsReading())
        {
            // The flag is set before the Get, because a refused dereference leaves m_SeenTarget
            // null, which is also its initial value. Without the flag a test could not tell a
            // refusal from an attempt that was not made.
            m_DereferencedWhileReading = true;
            m_SeenTarget = m_Target.Get();
        }
        // The value follows the dereference in the stream on purpose: if the nested attempt
        // disturbed the read position, this field would come back wrong.
        transfer.Transfer(m_Value, "m_Value");
    }

    PPtr<Object> m_Target;
    int32_t m_Value = 0;
    bool m_DereferencedWhileReading = false;
    Object* m_SeenTarget = nullptr;
};

// Registration ties the class ID to the class, so that a file record which holds only the number
// can be turned into an object.
QUELT_REGISTER_CORE_CLASS(DereferenceWhileReadingObject, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(DereferenceWhileReadingObject)

namespace
{
// Writing side of stored references: maps the instance IDs the test puts
// into references to the file-local identifiers the file should hold.
class StoredReferenceNames final : public NullPersistentManager
{
public:
    void InstanceIDToLocalIdentifier(int instanceID, LocalSerializedObjectIdentifier& out) override
    {
        // An instance ID without an entry is written as a default identifier instead of failing,
        // so a test has to name just the references it cares about.
        auto it = names.find(instanceID);
        out = it == names.end() ? LocalSerializedObjectIdentifier() : it->second;
    }
    std::map<int, LocalSerializedObjectIdentifier> names;
};

// The bytes of a version 15 little-endian serialized file without type
// trees: header, metadata block, then each object's streamed bytes.
class TestFileWriter
{
public:
    // Objects may be added in any order, since Build sorts them by identifier. Identifiers are not
    // checked for duplicates, and the class ID has to match the class whose bytes are passed.
    void AddObject(int64_t localIdentifier, int classID, std::vector<uint8_t> bytes)
    {
        m_Objects.push_back({localIdentifier, classID, std::move(bytes)});
    }
    // A reference reaches an external by its position here plus one, because file index 0 means
    // the file itself. The first path added is therefore file index 1.
    void AddExternal(const std::string& pathName) { m_Externals.push_back(pathName); }

    std::vector<uint8_t> Build() const
    {
        // A copy is sorted, so Build stays const and can be called again. From here on positions
        // in the sorted copy, not the order of the AddObject calls, link the records, their starts
        // and their bytes.
        std::vector<Record> objects = m_Objects;
        std::sort(objects.begin(), objects.end(),
                  [](const Record& a, const Record& b) { return a.localIdentifier < b.localIdentifier; });
        // The set gives one type entry per class however many objects share it: a file with 3000
        // objects of class 306 gets a single entry.
        std::set<int> classIDs;
        for (const Record& r : objects)
            classIDs.insert(r.classID);

        std::vector<uint8_t> meta;
        PutString(meta, "5.3.1p2");
        Put<uint32_t>(meta, 19);
        meta.push_back(0); // no type trees
        Put<int32_t>(meta, int32_t(classIDs.size()));
        for (int classID : classIDs)
        {
            Put<int32_t>(meta, classID);
            meta.insert(meta.end(), 16, 0); // old type hash
        }
        Put<int32_t>(meta, int32_t(objects.size()));
        std::vector<uint32_t> starts;
        uint32_t dataSize = 0;
        for (const Record& r : objects)
        {
            // Each object record begins on a 4-byte boundary. Padding by the metadata size alone
            // is enough, because the 20-byte header in front of it is itself a multiple of 4.
            while (meta.size() % 4 != 0)
                meta.push_back(0);
            // Starts are relative to the data section, whose own offset is not known until the
            // metadata is complete.
            starts.push_back(dataSize);
            Put<int64_t>(meta, r.localIdentifier);
            Put<uint32_t>(meta, dataSize);
            Put<uint32_t>(meta, uint32_t(r.bytes.size()));
            Put<int32_t>(meta, r.classID);
            Put<int16_t>(meta, int16_t(r.classID));
            Put<int16_t>(meta, -1); // no script type
            meta.push_back(0);      // not stripped
            // The record keeps the exact byte count, while the next object starts at the following
            // multiple of 8. A 12-byte object is recorded as 12 bytes long and moves the next
            // start by (12 + 7) & ~7 = 16.
            dataSize += uint32_t((r.bytes.size() + 7) & ~size_t(7));
        }
        Put<int32_t>(meta, 0); // script types
        Put<int32_t>(meta, int32_t(m_Externals.size()));
        for (const std::string& pathName : m_Externals)
        {
            PutString(meta, "");
            meta.insert(meta.end(), 16, 0); // guid
            Put<int32_t>(meta, 0);
            PutString(meta, pathName);
        }
        PutString(meta, "");

        // The data section starts at the first multiple of 16 after header and metadata. With 100
        // bytes of metadata, 20 + 100 + 15 = 135 is masked down to 128, which leaves 8 bytes of
        // padding.
        const uint32_t dataOffset = uint32_t((20 + meta.size() + 15) & ~size_t(15));
        std::vector<uint8_t> out;
        // The four header numbers are big-endian even though the rest of the file is
        // little-endian: metadata size without the header, total file size, format version and
        // data offset.
        PutBigEndian(out, uint32_t(meta.size()));
        PutBigEndian(out, dataOffset + dataSize);
        PutBigEndian(out, 15);
        PutBigEndian(out, dataOffset);
        out.insert(out.end(), 4, 0); // little-endian, reserved
        out.insert(out.end(), meta.begin(), meta.end());
        // Resizing fills the gap before the data and the padding between objects with zeros. It
        // has to come before the copies, which write into existing bytes and do not grow the
        // vector.
        out.resize(dataOffset + dataSize, 0);
        for (size_t i = 0; i < objects.size(); ++i)
            std::copy(objects[i].bytes.begin(), objects[i].bytes.end(), out.begin() + dataOffset + starts[i]);
        return out;
    }

private:
    struct Record
    {
        int64_t localIdentifier;
        int classID;
        std::vector<uint8_t> bytes;
    };
    template <class T> static void Put(std::vector<uint8_t>& out, T value)
    {
        uint8_t bytes[sizeof(T)];
        // The value is copied in the host's byte order, so the result agrees with the header's
        // little-endian flag on a little-endian host.
        std::memcpy(bytes, &value, sizeof(T));
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
    static void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
    {
        // The highest byte goes first: 15 becomes 0, 0, 0, 15.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(value >> shift));
    }
    static void PutString(std::vector<uint8_t>& out, const std::string& text)
    {
        out.insert(out.end(), text.begin(), text.end());
        // Strings carry no length; the zero byte ends them, so an empty string still takes one
        // byte.
        out.push_back(0);
    }

    std::vector<Record> m_Objects;
    std::vector<std::string> m_Externals;
};

// A fresh manager per test over files in a temporary folder. Every object
// that the manager's IDs name is destroyed before the manager goes.
class PersistentManagerLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Folder = m_TestFolder.Path();
        CreateAsyncReadManager();
        CreatePersistentManager();
        m_Manager = &GetPlayerPersistentManager();
    }

    void TearDown() override
    {
        // Objects that were read but not integrated cannot be found by ID yet. They are moved out
        // of the loading table and registered first, so that the loop below reaches them too; they
        // are not awakened.
        AwakeFromLoadQueue leftovers(kMemTempAlloc);
        m_Manager->MoveAllLoadedObjectsToAwakeQueue(leftovers);
        leftovers.RegisterObjectInstanceIDs();
        const int highest = m_Manager->GetRemapper().GetHighestInstanceID();
        // The remapper's instance IDs are positive and even, so the walk starts at 2 and steps by
        // 2. IDs without a live object are skipped.
        for (int id = 2; id <= highest; id += 2)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        // The manager goes last, because the loop above still needs its remapper and destroys
        // objects that belong to its files.
        ReleasePersistentManager();
    }

    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

    void WriteFile(const std::string& path, const TestFileWriter& writer)
    {
        // The stream is closed when it goes out of scope, so the file is complete on disk by the
        // time the function returns.
        const std::vector<uint8_t> bytes = writer.Build();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The object's stored bytes; references name what m_Names says.
    std::vector<uint8_t> StoredBytes(Object& object)
    {
        // References are translated through the current persistent manager while they are written,
        // so m_Names takes that place for the length of the write. The real manager has to be put
        // back before a test dereferences anything, since m_Names knows no files.
        SetPersistentManager(&m_Names);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter backEnd(data);
        StreamedBinaryWrite<false> writer;
        writer.Init(kReadWriteFromSerializedFile, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        object.VirtualRedirectTransfer(writer);
        // The writer buffers its output, so it must be finished before data is copied into the
        // result.
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        SetPersistentManager(m_Manager);
        return std::vector<uint8_t>(data.begin(), data.end());
    }

    // A stored OtherTestObject with the value.
    std::vector<uint8_t> ValueBytes(int32_t value)
    {
        // The object exists just to be written: it lives on the stack and is gone once its bytes
        // are returned.
        OtherTestObject object(kMemBaseObject, kCreateObjectFromNonMainThread);
        object.m_Value = value;
        return StoredBytes(object);
    }

    // A stored ReferenceTestObject whose plain and strong references name
    // the given (file index, local identifier) pairs.
    std::vector<uint8_t> ReferenceBytes(LocalSerializedObjectIdentifier plain,
                                        LocalSerializedObjectIdentifier strong = LocalSerializedObjectIdentifier())
    {
        ReferenceTestObject object(kMemBaseObject, kCreateObjectFromNonMainThread);
        object.m_Value = 5;
        // Odd keys cannot meet an ID from the remapper, which hands out even ones. The entries are
        // overwritten by the next call, which does no harm because the references are turned into
        // bytes before this call returns.
        m_Names.names[900001] = plain;
        m_Names.names[900003] = strong;
        object.m_Plain = PPtr<Object>(900001);
        object.m_Strong = PPtr<Object>(900003);
        return StoredBytes(object);
    }

    // A file of OtherTestObjects with values 100 + local identifier.
    std::string WriteValueFile(const char* name, int count, int64_t firstIdentifier = 1)
    {
        // The value shows which record was read: identifier 5 holds 105. Tests rely on this sum to
        // prove that an instance ID led to the right object.
        TestFileWriter writer;
        for (int i = 0; i < count; ++i)
            writer.AddObject(firstIdentifier + i, 306, ValueBytes(int32_t(100 + firstIdentifier + i)));
        const std::string path = PathOf(name);
        WriteFile(path, writer);
        return path;
    }

    int IDOf(const std::string& path, int64_t localIdentifier)
    {
        // The lookup gives the pair an instance ID without needing the file, so it also works for
        // a path that does not exist yet.
        return m_Manager->LookupInstanceID(QueltStr(path.c_str()), localIdentifier);
    }

    Object* Integrate(int instanceID)
    {
        // IntegrateLoadedObject expects the loading-table mutex to be held and releases it itself,
        // also when it returns null, so there must be no Unlock here.
        m_Manager->GetLoadingTableMutex().Lock();
        return m_Manager->IntegrateLoadedObject(instanceID);
    }

    TestFolder m_TestFolder; // the file system and a folder removed after the test
    std::string m_Folder;
    PersistentManager* m_Manager = nullptr;
    StoredReferenceNames m_Names;
};

// Covers the plain case from end to end: one Get opens the file, reads the object and integrates
// it, and its references lead on to a second object in the same file and to one in another file.
TEST_F(PersistentManagerLoadingTest, DereferenceReadsTheObjectAndWhatItReferences)
{
    const std::string other = WriteValueFile("other.assets", 1, 5);
    TestFileWriter writer;
    writer.AddExternal(other);
    // The plain reference {0, 2} means identifier 2 in this file, and the strong one {1, 5} means
    // identifier 5 in the first external, other.assets, whose value is 105.
    writer.AddObject(1, 305, ReferenceBytes({0, 2}, {1, 5}));
    writer.AddObject(2, 306, ValueBytes(42));
    const std::string path = PathOf("main.assets");
    WriteFile(path, writer);

    // The capture starts after the files are written, so the count of 0 at the end speaks for the
    // loading alone.
    LogCapture log;
    PPtr<ReferenceTestObject> reference(IDOf(path, 1));
    ReferenceTestObject* object = reference.Get();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Object::IDToPointer(reference.GetInstanceID()), object);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->m_Value, 5);
    EXPECT_EQ(object->m_Plain.GetInstanceID(), IDOf(path, 2));
    EXPECT_EQ(object->m_Strong.GetInstanceID(), IDOf(other, 5));

    OtherTestObject* sameFile = static_cast<OtherTestObject*>(object->m_Plain.Get());
    OtherTestObject* otherFile = static_cast<OtherTestObject*>(object->m_Strong.Get());
    ASSERT_NE(sameFile, nullptr);
    ASSERT_NE(otherFile, nullptr);
    EXPECT_EQ(sameFile->m_Value, 42);
    EXPECT_EQ(otherFile->m_Value, 105);
    // One awake call, in the threaded mode: an on-demand read goes through the same integration as
    // a bulk load and must not awaken the object twice.
    EXPECT_EQ(sameFile->m_AwakeCount, 1);
    EXPECT_EQ(sameFile->m_LastAwakeMode, int(kDidLoadThreaded));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(m_Manager->FindInLoadingTable(reference.GetInstanceID()), nullptr);
}

// The game object's component reference is resolved while it is read: the
// transform is preallocated then, read afterwards, and both are integrated
// by the same on-demand read.
TEST_F(PersistentManagerLoadingTest, GameObjectAndItsTransformLoadTogether)
{
    Quelt::GameObject* storedGO =
        static_cast<Quelt::GameObject*>(Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault));
    Transform* storedTransform = static_cast<Transform*>(Object::Produce(4, 0, kMemBaseObject, kCreateObjectDefault));
    storedGO->SetName("Stored");
    storedGO->GetComponentContainerInternal().push_back({4, ImmediatePtr<Quelt::Component>(storedTransform)});
    storedTransform->SetGameObjectInternal(storedGO);
    storedTransform->SetLocalPositionWithoutNotification(Vector3f(1.0f, 2.0f, 3.0f));
    // These objects get real instance IDs when they are produced, so the names are keyed by those.
    // Game object and transform point at each other, and both entries have to be present before
    // either is written.
    m_Names.names[storedGO->GetInstanceID()] = {0, 1};
    m_Names.names[storedTransform->GetInstanceID()] = {0, 2};
    TestFileWriter writer;
    writer.AddObject(1, 1, StoredBytes(*storedGO));
    writer.AddObject(2, 4, StoredBytes(*storedTransform));
    // The links between the two are cut before they are destroyed, so that destroying one cannot
    // reach the other through them.
    storedGO->GetComponentContainerInternal().clear();
    storedTransform->SetGameObjectInternal(nullptr);
    DestroySingleObject(storedTransform);
    DestroySingleObject(storedGO);
    const std::string path = PathOf("scene.assets");
    WriteFile(path, writer);

    LogCapture log;
    Quelt::GameObject* go = PPtr<Quelt::GameObject>(IDOf(path, 1)).Get();
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Stored");
    ASSERT_EQ(go->GetComponentCount(), 1);
    Transform* transform = static_cast<Transform*>(go->GetComponentPtrAtIndex(0));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetInstanceID(), IDOf(path, 2));
    // The transform was not dereferenced by the test. Finding it by ID shows that the game
    // object's load registered it as well.
    EXPECT_EQ(Object::IDToPointer(transform->GetInstanceID()), transform);
    EXPECT_EQ(transform->GetGameObjectPtr(), go);
    EXPECT_EQ(transform->GetLocalPosition().y, 2.0f);
    EXPECT_TRUE(transform->IsPersistent());
    EXPECT_EQ(m_Manager->FindInLoadingTable(transform->GetInstanceID()), nullptr);
    EXPECT_EQ(log.Count(), 0u);
}

// A failed open must not be remembered: the same instance ID, taken before the file existed, has
// to load once the file is there.
TEST_F(PersistentManagerLoadingTest, MissingFileLoadsNullSilentlyAndOpensOnceItExists)
{
    const std::string path = PathOf("later.assets");
    const int id = IDOf(path, 3);
    {
        LogCapture log;
        EXPECT_EQ(PPtr<Object>(id).Get(), nullptr);
        EXPECT_EQ(log.Count(), 0u);
    }
    WriteValueFile("later.assets", 3);
    OtherTestObject* object = static_cast<OtherTestObject*>(PPtr<Object>(id).Get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_Value, 103);
}

TEST_F(PersistentManagerLoadingTest, WholeFileLoadOfAFileThatCannotBeOpenedReturnsOne)
{
    const std::string garbage = PathOf("garbage.assets");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load tries to parse it.
    std::ofstream(garbage, std::ios::binary) << "not a serialized file at all";
    for (const std::string& path : {PathOf("missing.assets"), garbage})
    {
        LoadProgress progress;
        // Null arrays with a count of -1 ask for the whole file. The return value is 1 both for a
        // file that is absent and for one that is not in the format, and 0 stands for success
        // elsewhere in these tests.
        EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(QueltStr(path.c_str()), nullptr, nullptr, -1, false, progress),
                  1)
            << path;
        EXPECT_EQ(progress.processed, 0.0f);
        EXPECT_EQ(m_Manager->LoadFileCompletely(QueltStr(path.c_str())), 1);
    }
}

void CollectLoaded(Object* object, void* userData)
{
    // The user data must be the vector given when the callback was registered.
    static_cast<std::vector<Object*>*>(userData)->push_back(object);
}

TEST_F(PersistentManagerLoadingTest, ProgressReachesItsScaleAndCallbacksSeeEveryObject)
{
    const std::string path = WriteValueFile("three.assets", 3);
    struct Case
    {
        float total;
        float scale;
        float expected;
    };
    // The file's 3 objects are added to the total given.
    const Case cases[] = {{0.0f, 0.5f, 0.5f}, {3.0f, 1.0f, 0.5f}};
    for (const Case& c : cases)
    {
        // The target starts at -1, a value that progress cannot take, so a load that does not
        // report is noticed.
        float target = -1.0f;
        std::vector<Object*> seen;
        LoadProgress progress;
        // Progress is processed / total * scale. In the first case the file adds 3 to a total of
        // 0, giving 3 / 3 * 0.5 = 0.5; in the second it is 3 / 6 * 1 = 0.5. The second pass reads
        // nothing, yet its 3 objects still count as processed.
        progress.progress = &target;
        progress.total = c.total;
        progress.scale = c.scale;
        progress.loadedCallbacks.push_back({&CollectLoaded, &seen});
        EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(QueltStr(path.c_str()), nullptr, nullptr, -1, false, progress),
                  0);
        EXPECT_FLOAT_EQ(target, c.expected);
        // A second pass finds everything loading already and reads nothing.
        EXPECT_EQ(seen.size(), c.total == 0.0f ? 3u : 0u);
    }
    // Threaded loads leave their objects in the loading table; this integrates them on the calling
    // thread.
    m_Manager->AwakeAllLoadedObjects();

    // A record that expects nothing gets the whole progress.
    float target = -1.0f;
    LoadProgress empty;
    empty.progress = &target;
    const int nothing = 0;
    empty.total = 0.0f;
    // With a total of 0 there is no fraction to form, so the target must jump from -1 to 1. The
    // only ID asked for is 0, which names no object.
    m_Manager->LoadObjectsThreaded(&nothing, 1, empty);
    EXPECT_EQ(target, 1.0f);
}

// An object that a bulk load has read but not integrated must be picked up by a dereference as it
// is, not read a second time. The pointer comparison and the single awake call prove this.
TEST_F(PersistentManagerLoadingTest, DereferenceIntegratesWhatTheLoadingThreadReadAlready)
{
    const std::string path = WriteValueFile("bulk.assets", 2);
    LoadProgress progress;
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(QueltStr(path.c_str()), nullptr, nullptr, -1, false, progress), 0);
    const int first = IDOf(path, 1);
    const int second = IDOf(path, 2);
    Object* loaded = m_Manager->FindLoadedObjectThreadSafe(first);
    ASSERT_NE(loaded, nullptr);

    OtherTestObject* object = static_cast<OtherTestObject*>(PPtr<Object>(first).Get());
    EXPECT_EQ(object, loaded);
    EXPECT_EQ(object->m_AwakeCount, 1);
    EXPECT_EQ(object->m_LastAwakeMode, int(kDidLoadThreaded));
    EXPECT_EQ(m_Manager->FindInLoadingTable(first), nullptr);
    // Only the dereferenced object was integrated.
    EXPECT_NE(m_Manager->FindLoadedObjectThreadSafe(second), nullptr);
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
    dynamic_array<int> queued(kMemTempAlloc);
    // Collects the IDs of objects that were read and still wait for integration. The first one has
    // left the table, so the second alone remains.
    m_Manager->QueueLoadedObjectsForIntegration(queued);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], second);
}

// A class ID nobody registered must give null and one message, and must leave no entry in the
// loading table that a later load would wait for.
TEST_F(PersistentManagerLoadingTest, ObjectOfAClassThatCannotBeProducedIsAbsent)
{
    TestFileWriter writer;
    writer.AddObject(1, 1000, ValueBytes(1));
    const std::string path = PathOf("unknown.assets");
    WriteFile(path, writer);
    LogCapture log;
    EXPECT_EQ(PPtr<Object>(IDOf(path, 1)).Get(), nullptr);
    EXPECT_TRUE(log.Contains("Could not produce class with ID 1000."));
    EXPECT_EQ(m_Manager->FindInLoadingTable(IDOf(path, 1)), nullptr);
}

// Loads chosen objects as scene objects: their IDs come from a block reserved for this load and
// are not recorded in the maps, so they cannot be traced back to the file and are not persistent.
TEST_F(PersistentManagerLoadingTest, ReservedRangeLoadMakesSceneObjectsOutsideTheMaps)
{
    const std::string path = WriteValueFile("level0", 4);
    const int64_t identifiers[] = {1, 2, 4};
    int instanceIDs[3] = {};
    LoadProgress progress;
    progress.total = 3;
    ASSERT_EQ(
        m_Manager->LoadFileCompletelyThreaded(QueltStr(path.c_str()), identifiers, instanceIDs, 3, true, progress), 0);
    // The reservation must have ended by the time the load returns, or later lookups would still
    // be tied to this file's block.
    EXPECT_FALSE(m_Manager->GetRemapper().HasReservedRange());
    // Inside the block identifier n gets start + 2 * n. Identifiers 1, 2 and 4 get start + 2, + 4
    // and + 8, and the slot for identifier 3 stays empty. The first identifier is 1, so start is
    // its ID minus 2.
    const int start = instanceIDs[0] - 2;
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(instanceIDs[i], start + 2 * identifiers[i]);
        SerializedObjectIdentifier identifier;
        EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(instanceIDs[i], identifier));
        OtherTestObject* object = static_cast<OtherTestObject*>(m_Manager->FindLoadedObjectThreadSafe(instanceIDs[i]));
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsPersistent());
        EXPECT_EQ(object->m_Value, 100 + identifiers[i]);
        EXPECT_EQ(Object::IDToPointer(instanceIDs[i]), nullptr);
    }
    // Reading alone does not make the IDs resolvable. The objects move to the queue, are
    // registered, and are awakened after that, so each can be found by ID when the awake calls
    // run.
    m_Manager->MoveLoadedObjectsToAwakeQueue(instanceIDs, 3, queue);
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
    for (int id : instanceIDs)
    {
        ASSERT_NE(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(static_cast<OtherTestObject*>(Object::IDToPointer(id))->m_AwakeCount, 1);
    }
    // The released range stays used: later IDs come above it.
    EXPECT_GT(IDOf(path, 3), instanceIDs[2]);
    for (int id : instanceIDs)
        DestroySingleObject(Object::IDToPointer(id));
}

// Identifiers are signed in the file: negative ones (and ones a range could
// not hold) take IDs from the maps, every ID even, positive and unique, and
// only objects read into a reserved range are scene objects.
TEST_F(PersistentManagerLoadingTest, ReservedRangeLoadGivesEveryIdentifierItsOwnID)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> identifiers;
        bool rangeUsed;
    };
    // With a range in use, -3 and -1 lie outside it and get IDs from the maps, but still load as
    // scene objects. Twice 2^40 does not fit into an int, so the second case gets no range and its
    // objects stay persistent.
    const Case cases[] = {
        {"negatives", {-3, -1, 1, 2, 3}, true},
        {"toolarge", {1, int64_t(1) << 40}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFileWriter writer;
        // The same narrowing is applied here and in the check below: -3 gives 97, while 100 + 2^40
        // keeps its low 32 bits, which are 100.
        for (int64_t id : c.identifiers)
            writer.AddObject(id, 306, ValueBytes(int32_t(100 + id)));
        const std::string path = PathOf(c.name);
        WriteFile(path, writer);
        const int count = int(c.identifiers.size());
        std::vector<int> instanceIDs(c.identifiers.size(), 0);
        LoadProgress progress;
        progress.total = float(count);
        LogCapture log;
        ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(QueltStr(path.c_str()), c.identifiers.data(),
                                                        instanceIDs.data(), count, true, progress),
                  0);
        EXPECT_FALSE(log.Contains("already held"));
        // Two identifiers with one ID would shrink the set, so equal sizes mean that no ID was
        // given out twice.
        std::set<int> distinct(instanceIDs.begin(), instanceIDs.end());
        EXPECT_EQ(distinct.size(), instanceIDs.size());
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_GT(instanceIDs[i], 0);
            EXPECT_EQ(instanceIDs[i] % 2, 0);
            OtherTestObject* object =
                static_cast<OtherTestObject*>(m_Manager->FindLoadedObjectThreadSafe(instanceIDs[i]));
            ASSERT_NE(object, nullptr) << c.identifiers[size_t(i)];
            EXPECT_EQ(object->m_Value, int32_t(100 + c.identifiers[size_t(i)]));
            EXPECT_EQ(object->IsPersistent(), !c.rangeUsed);
        }
        m_Manager->MoveLoadedObjectsToAwakeQueue(instanceIDs.data(), count, queue);
        queue.RegisterObjectInstanceIDs();
        queue.PersistentManagerAwakeFromLoad();
        for (int id : instanceIDs)
        {
            ASSERT_NE(Object::IDToPointer(id), nullptr);
            DestroySingleObject(Object::IDToPointer(id));
        }
    }
}

// A Get made from inside a read is refused: it returns null and logs one message, and the outer
// read must still finish with its later fields intact.
TEST_F(PersistentManagerLoadingTest, DereferenceDuringAReadYieldsNullAndTheReadCompletes)
{
    DereferenceWhileReadingObject stored(kMemBaseObject, kCreateObjectFromNonMainThread);
    stored.m_Value = 77;
    m_Names.names[900005] = {0, 2};
    stored.m_Target = PPtr<Object>(900005);
    TestFileWriter writer;
    writer.AddObject(1, 318, StoredBytes(stored));
    writer.AddObject(2, 306, ValueBytes(9));
    const std::string path = PathOf("recursive.assets");
    WriteFile(path, writer);

    LogCapture log;
    DereferenceWhileReadingObject* object =
        static_cast<DereferenceWhileReadingObject*>(PPtr<Object>(IDOf(path, 1)).Get());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->m_DereferencedWhileReading);
    EXPECT_EQ(object->m_SeenTarget, nullptr);
    EXPECT_EQ(object->m_Value, 77);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                             "(Constructors of C# classes may not load objects either eg. "
                             "EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)"));
    // No read may be left marked as active after the refusal, or the Get below would be refused
    // too.
    EXPECT_EQ(m_Manager->GetActiveReadStream(), -1);
    // Outside a read the same reference loads.
    OtherTestObject* target = static_cast<OtherTestObject*>(object->m_Target.Get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 9);
}

// A reload overwrites the existing object in place and awakens it again. The two ways it can fail,
// an object without a file and a file that is gone, give different messages and must leave the
// object alone.
TEST_F(PersistentManagerLoadingTest, ReloadObjectFromFileRereadsOrSaysWhyNot)
{
    const std::string path = WriteValueFile("reload.assets", 2);
    OtherTestObject* object = static_cast<OtherTestObject*>(PPtr<Object>(IDOf(path, 1)).Get());
    ASSERT_NE(object, nullptr);
    object->m_Value = -5;
    EXPECT_TRUE(m_Manager->ReloadObjectFromFile(object));
    EXPECT_EQ(object->m_Value, 101);
    // One awake call comes from the first load and one from the reload.
    EXPECT_EQ(object->m_AwakeCount, 2);

    OtherTestObject* runtime =
        static_cast<OtherTestObject*>(Object::Produce(306, 0, kMemBaseObject, kCreateObjectDefault));
    {
        LogCapture log;
        EXPECT_FALSE(m_Manager->ReloadObjectFromFile(runtime));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
    }
    DestroySingleObject(runtime);

    // The manager has to let go of its open stream before the file is removed; otherwise the
    // reload could still read through it.
    m_Manager->UnloadStream(QueltStr(path.c_str()), true);
    std::filesystem::remove(path);
    object->m_Value = -6;
    LogCapture log;
    EXPECT_FALSE(m_Manager->ReloadObjectFromFile(object));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Trying to reload asset but can't find object on disk"));
    // The value set just before the call is still there, so the failed reload did not touch the
    // object.
    EXPECT_EQ(object->m_Value, -6);
}

// Follows the states of a preallocated object: in the loading table but not read, then read, then
// integrated. The pointer stays the same throughout, because references may already hold it.
TEST_F(PersistentManagerLoadingTest, PreallocatedObjectsAreReadByTheNextBulkLoad)
{
    const std::string path = WriteValueFile("prealloc.assets", 2);
    const int id = IDOf(path, 2);
    OtherTestObject* object = static_cast<OtherTestObject*>(m_Manager->PreallocateObject(id));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(m_Manager->PreallocateObject(id), object);
    EXPECT_EQ(object->m_Value, 0);
    EXPECT_EQ(m_Manager->FindInLoadingTable(id), object);
    EXPECT_EQ(m_Manager->FindLoadedObjectThreadSafe(id), nullptr);
    EXPECT_EQ(Integrate(id), nullptr); // not read yet

    LoadProgress progress;
    // No IDs are passed. The load still picks up objects that were preallocated earlier and not
    // read yet.
    m_Manager->LoadObjectsThreaded(nullptr, 0, progress);
    EXPECT_EQ(m_Manager->FindLoadedObjectThreadSafe(id), object);
    EXPECT_EQ(object->m_Value, 102);
    EXPECT_EQ(Integrate(id), object);
    EXPECT_EQ(Object::IDToPointer(id), object);
    EXPECT_EQ(object->m_AwakeCount, 1);
}

// The load must give up on a preallocated object it cannot read instead of trying it again without
// end. The object stays in the loading table, unread.
TEST_F(PersistentManagerLoadingTest, PreallocatedObjectWhoseFileVanishedDoesNotStallTheLoad)
{
    const std::string path = WriteValueFile("vanish.assets", 1);
    const int id = IDOf(path, 1);
    Object* object = m_Manager->PreallocateObject(id);
    ASSERT_NE(object, nullptr);
    m_Manager->UnloadStream(QueltStr(path.c_str()), true);
    std::filesystem::remove(path);

    LoadProgress progress;
    m_Manager->LoadObjectsThreaded(nullptr, 0, progress); // returns
    EXPECT_EQ(m_Manager->FindLoadedObjectThreadSafe(id), nullptr);
    EXPECT_EQ(m_Manager->FindInLoadingTable(id), object);
}

// Destroying a persistent object is remembered: neither a direct read, a whole-file load nor a
// load by ID may bring it back, and none of them logs anything. Its neighbours are unaffected.
TEST_F(PersistentManagerLoadingTest, DestroyedPersistentObjectsAreNotLoadedAgain)
{
    const std::string path = WriteValueFile("destroy.assets", 3);
    const QueltStr name(path.c_str());
    ASSERT_EQ(m_Manager->LoadFileCompletely(name), 0);
    Object* second = Object::IDToPointer(IDOf(path, 2));
    ASSERT_NE(second, nullptr);
    DestroySingleObject(second);

    LogCapture log;
    // The pair is looked up again after the destruction, here and below, instead of reusing the ID
    // that the destroyed object had.
    const int newID = IDOf(path, 2);
    EXPECT_EQ(m_Manager->ReadObject(newID), nullptr);
    ASSERT_EQ(m_Manager->LoadFileCompletely(name), 0);
    EXPECT_EQ(Object::IDToPointer(IDOf(path, 2)), nullptr);
    const int ids[] = {IDOf(path, 2)};
    LoadProgress progress;
    m_Manager->LoadObjectsThreaded(ids, 1, progress);
    EXPECT_EQ(m_Manager->FindInLoadingTable(ids[0]), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_NE(Object::IDToPointer(IDOf(path, 3)), nullptr);
}

struct LoadingThreadWork
{
    PersistentManager* manager;
    QueltStr path;
    // -100 means the load is still running, since the load itself returns 0 or 1 in these tests.
    // The value is atomic because the main thread polls it while the loading thread stores it. The
    // other fields are set before the thread starts and are not changed after that.
    std::atomic<int> result{-100};
};

void* LoadWholeFileOnThread(void* userData)
{
    LoadingThreadWork& work = *static_cast<LoadingThreadWork*>(userData);
    LoadProgress progress;
    // Storing the result is the last step, so whoever sees something other than -100 knows that
    // the load has returned.
    work.result.store(work.manager->LoadFileCompletelyThreaded(work.path, nullptr, nullptr, -1, false, progress));
    return nullptr;
}

// The same through a reserved instance-ID range, for the identifiers 1 to
// work.count.
struct RangeLoadWork : LoadingThreadWork
{
    int count = 0;
};

void* LoadRangeOnThread(void* userData)
{
    RangeLoadWork& work = *static_cast<RangeLoadWork*>(userData);
    std::vector<int64_t> identifiers;
    for (int i = 1; i <= work.count; ++i)
        identifiers.push_back(i);
    // The load fills in these IDs, but they are dropped with the thread's stack; the test works
    // out the same IDs itself.
    std::vector<int> instanceIDs(identifiers.size(), 0);
    LoadProgress progress;
    work.result.store(work.manager->LoadFileCompletelyThreaded(work.path, identifiers.data(), instanceIDs.data(),
                                                               work.count, true, progress));
    return nullptr;
}

// The loading thread reads a large file while the main thread integrates
// what is ready in small steps, never waiting on the loading-table lock.
TEST_F(PersistentManagerLoadingTest, MainThreadIntegratesWhileTheLoadingThreadReads)
{
    const int kCount = 3000;
    const std::string path = WriteValueFile("big.assets", kCount);
    std::vector<int> pending;
    // The IDs are taken before the thread starts, so the load has to use the ones already in the
    // maps.
    for (int i = 1; i <= kCount; ++i)
        pending.push_back(IDOf(path, i));
    const std::vector<int> all = pending;

    LoadingThreadWork work;
    work.manager = m_Manager;
    work.path = QueltStr(path.c_str());
    Thread thread;
    thread.Run(&LoadWholeFileOnThread, &work);

    int round = 0;
    while (!pending.empty())
    {
        // The flag must be read before the scan. Read afterwards, it could turn true once an
        // object had arrived behind the scan, and the loop would stop with that object still
        // pending.
        const bool finished = work.result.load() != -100;
        Mutex& tableLock = m_Manager->GetLoadingTableMutex();
        if (!tableLock.TryLock())
            continue;
        std::vector<int> ready;
        std::vector<int> rest;
        for (int id : pending)
            (m_Manager->FindLoadedObjectThreadSafe(id) != nullptr ? ready : rest).push_back(id);
        // Rounds that got the lock alternate between the two ways of integrating, so both run
        // against a busy loading thread.
        if ((round++ & 1) == 0)
        {
            // One at a time: each integration releases the lock.
            tableLock.Unlock();
            for (int id : ready)
            {
                tableLock.Lock();
                ASSERT_NE(m_Manager->IntegrateLoadedObject(id), nullptr);
            }
        }
        else
        {
            // Just the move out of the table needs the lock. Registering and awakening come after
            // the unlock, so the loading thread can go on meanwhile.
            AwakeFromLoadQueue queue(kMemTempAlloc);
            m_Manager->MoveLoadedObjectsToAwakeQueue(ready.data(), int(ready.size()), queue);
            tableLock.Unlock();
            queue.RegisterObjectInstanceIDs();
            queue.PersistentManagerAwakeFromLoad();
        }
        pending.swap(rest);
        // Seen finished before the scan and nothing was ready: no more will come.
        if (finished && ready.empty())
            break;
    }
    thread.WaitForExit();
    EXPECT_EQ(work.result.load(), 0);
    EXPECT_TRUE(pending.empty());
    for (int i = 0; i < kCount; ++i)
    {
        // Position i holds identifier i + 1, whose value is 100 + i + 1; the last one, i = 2999,
        // holds 3100.
        OtherTestObject* object = static_cast<OtherTestObject*>(Object::IDToPointer(all[size_t(i)]));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_Value, 101 + i);
        EXPECT_EQ(object->m_AwakeCount, 1);
        EXPECT_EQ(m_Manager->FindInLoadingTable(all[size_t(i)]), nullptr);
    }
}
// Objects read early are integrated by the main thread while later ones,
// which hold immediate references to them, are still being read: each
// reference must reach the integrated object, never a second one made for the
// same instance ID. The load's IDs are fresh (nothing asked for them before),
// whole file or reserved range.
TEST_F(PersistentManagerLoadingTest, ReferencesToObjectsIntegratedDuringTheLoadReachThem)
{
    const int kCount = 3000;
    // Each object refers to the one 150 places before it, far enough back that it may be
    // integrated already. Identifiers 1 to 151 refer to 1, so the first refers to itself, and 3000
    // refers to 2850.
    const int kBack = 150;
    TestFileWriter writer;
    OtherTestObject target(kMemBaseObject, kCreateObjectFromNonMainThread);
    // One stack object serves as the target of every reference. Its ID stays the same while the
    // name behind that ID changes on each turn, so each stored reference gets a different
    // identifier.
    target.SetInstanceID(900005);
    for (int i = 1; i <= kCount; ++i)
    {
        ReferenceTestObject object(kMemBaseObject, kCreateObjectFromNonMainThread);
        object.m_Value = i;
        m_Names.names[900005] = LocalSerializedObjectIdentifier{0, std::max(1, i - kBack)};
        object.m_Immediate = &target;
        writer.AddObject(i, 305, StoredBytes(object));
        object.m_Immediate = nullptr;
    }
    // The made-up ID is taken off once the bytes are written, before the loads begin.
    target.SetInstanceID(0);
    const std::string path = PathOf("chain.assets");
    WriteFile(path, writer);

    for (bool reserveRange : {false, true})
    {
        SCOPED_TRACE(reserveRange ? "reserved range" : "whole file");
        // Identifier l gets the remapper's next IDs in order, in both ways.
        const int first = m_Manager->GetRemapper().GetHighestInstanceID() + (reserveRange ? 2 : 0);
        // The IDs are worked out, not looked up, because a lookup would enter them in the maps
        // before the load. If the highest ID is 100, identifier 1 gets 102 in the whole-file load
        // and 104 in the reserved one, whose block starts one step higher.
        auto idOf = [&](int l) { return first + 2 * l; };
        RangeLoadWork work;
        work.manager = m_Manager;
        work.path = QueltStr(path.c_str());
        work.count = kCount;
        Thread thread;
        // Both thread functions receive this object as a void pointer, and the whole-file one
        // casts it to LoadingThreadWork, so that must remain the first base of RangeLoadWork.
        thread.Run(reserveRange ? &LoadRangeOnThread : &LoadWholeFileOnThread, &work);

        std::vector<int> pending;
        for (int l = 1; l <= kCount; ++l)
            pending.push_back(idOf(l));
        Mutex& tableLock = m_Manager->GetLoadingTableMutex();
        while (!pending.empty())
        {
            const bool finished = work.result.load() != -100;
            std::vector<int> rest;
            for (int id : pending)
            {
                // The check and the integration must happen under one lock. Integrating releases
                // it, so the other branch has to unlock by itself.
                tableLock.Lock();
                if (m_Manager->FindLoadedObjectThreadSafe(id) != nullptr)
                    ASSERT_NE(m_Manager->IntegrateLoadedObject(id), nullptr);
                else
                {
                    tableLock.Unlock();
                    rest.push_back(id);
                }
            }
            // Ending needs both signs: the load had returned before this pass began, and the pass
            // integrated nothing.
            const bool progressed = rest.size() != pending.size();
            pending.swap(rest);
            if (finished && !progressed)
                break;
        }
        thread.WaitForExit();
        ASSERT_EQ(work.result.load(), 0);
        EXPECT_TRUE(pending.empty());
        for (int l = 1; l <= kCount; ++l)
        {
            ReferenceTestObject* object = static_cast<ReferenceTestObject*>(Object::IDToPointer(idOf(l)));
            ASSERT_NE(object, nullptr) << l;
            EXPECT_EQ(object->m_Value, l);
            EXPECT_EQ(object->m_Immediate.Get(), Object::IDToPointer(idOf(std::max(1, l - kBack)))) << l;
        }
        EXPECT_EQ(m_Manager->FindInLoadingTable(idOf(1)), nullptr);
        if (!reserveRange)
        {
            // A whole-file load enters its IDs in the maps, so a lookup now confirms the
            // prediction. After the reserved load there is no such entry to compare with.
            EXPECT_EQ(IDOf(path, 1), idOf(1));
            EXPECT_EQ(IDOf(path, kCount), idOf(kCount));
            // Closing the stream makes the second pass open the file anew instead of going on with
            // the state of the first.
            m_Manager->UnloadStream(QueltStr(path.c_str()), true);
        }
    }
}
} // namespace
