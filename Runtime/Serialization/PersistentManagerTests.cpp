/*
 * These tests drive PlayerPersistentManager with small serialized files that they write into a
 * temporary folder, then check what it reports about paths, identifiers, streams and availability.
 * MakeSerializedFile lays out the bytes, WriteFile puts them on disk, and a test then asks the
 * manager for the file or for an instance ID. Each test gets a new manager from the fixture, so
 * expected path indexes and instance IDs count from the start and depend on the order of calls
 * inside that test. Objects made with MakeLiveObject belong to the fixture, which destroys them
 * before it deletes the manager.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializationTestClasses.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileBytesForTests.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// One object record for MakeSerializedFile. The class ID is free input: tests also pass IDs that
// no class is registered for.
struct StoredObject
{
    int64_t localIdentifier;
    int16_t classID;
    // Zero-based index into the file's script type list; -1 means the object has no script type.
    int16_t scriptTypeIndex = -1;
};

// A reference to a script in another file. The file index counts the externals from 1, so 1 names
// the first external and 2 the second.
struct StoredScriptType
{
    int32_t fileIndex;
    int64_t localIdentifier;
};

// A version 15 little-endian file without type trees; every object holds 4
// zero bytes (these tests never read object fields).
std::vector<uint8_t> MakeSerializedFile(const std::vector<StoredObject>& objects,
                                        const std::vector<std::string>& externals,
                                        const std::vector<StoredScriptType>& scriptTypes = {}, uint32_t version = 15)
{
    // The metadata is built on its own first, because the header in front of it states its size
    // and the data offset derived from that size.
    SerializedFileBytes meta;
    meta.String("5.3.1p2").U32(19).U8(0);
    // The type table needs each class once, so duplicates are dropped and the order of first use
    // is kept. Two objects of the same class give one entry.
    std::vector<int16_t> classes;
    for (const StoredObject& o : objects)
        if (std::find(classes.begin(), classes.end(), o.classID) == classes.end())
            classes.push_back(o.classID);
    meta.I32(int32_t(classes.size()));
    for (int16_t c : classes)
        meta.I32(c).Words(0, 0, 0, 0);
    meta.I32(int32_t(objects.size()));
    for (size_t k = 0; k < objects.size(); ++k)
    {
        // Padding comes before each record because the record starts with a 64-bit identifier and
        // ends with a single byte, which leaves the next one unaligned. The 20 header bytes are a
        // multiple of 4, so alignment within the metadata also holds in the finished file.
        meta.AlignTo(4);
        // Offsets are relative to the data section. With 4 bytes per object, the third object (k =
        // 2) lies at offset 8.
        meta.I64(objects[k].localIdentifier).U32(uint32_t(4 * k)).U32(4).I32(objects[k].classID);
        meta.I16(objects[k].classID).I16(objects[k].scriptTypeIndex).U8(0);
    }
    meta.I32(int32_t(scriptTypes.size()));
    for (const StoredScriptType& s : scriptTypes)
        meta.I32(s.fileIndex).AlignTo(4).I64(s.localIdentifier);
    meta.I32(int32_t(externals.size()));
    for (const std::string& e : externals)
        meta.String("").Words(0, 0, 0, 0).I32(0).String(e.c_str());
    meta.String("");

    // The data starts at the first multiple of 16 after the 20-byte header and the metadata. With
    // 100 metadata bytes, (20 + 100 + 15) / 16 * 16 gives 128, so 8 padding bytes follow the
    // metadata.
    const uint32_t dataOffset = uint32_t((20 + meta.size() + 15) / 16 * 16);
    const uint32_t fileSize = dataOffset + uint32_t(4 * objects.size());
    SerializedFileBytes file;
    // The four header numbers are big-endian even though the metadata is little-endian. They take
    // 16 bytes, and the endianness byte with its three zeros completes the 20 counted in
    // dataOffset.
    file.BigEndian32(uint32_t(meta.size())).BigEndian32(fileSize).BigEndian32(version).BigEndian32(dataOffset);
    file.U8(0).Zeros(3).Append(meta);
    // The first run of zeros pads up to dataOffset and the second is the object data, so the
    // length comes out equal to the fileSize in the header.
    file.Zeros(dataOffset - file.size()).Zeros(4 * objects.size());
    return file.bytes();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Narrowed to 16 bits because StoredObject and the object record hold the class ID in that width.
const int16_t kTestClass = int16_t(OtherTestObject::GetClassIDStatic());

class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to exist before a test produces objects, and the read manager
        // before the persistent manager opens files.
        EnsureObjectModelForTests();
        CreateAsyncReadManager();
        m_Dir = m_Folder.Path();
        m_Manager = new PlayerPersistentManager();
    }
    void TearDown() override
    {
        // Objects go while the manager still exists. The folder is removed later, when the
        // fixture's members are destroyed, so the manager is already gone by then.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        delete m_Manager;
    }

    // Writes a file of objects 1 and 2 (plus the given externals).
    QueltStr WriteFile(const std::string& name, const std::vector<std::string>& externals = {})
    {
        const std::string path = m_Dir + "/" + name;
        WriteBytes(path, MakeSerializedFile({{1, kTestClass}, {2, kTestClass}}, externals));
        return QueltStr(path.c_str());
    }

    // A live, registered, persistent object under the given instance ID.
    Object* MakeLiveObject(int instanceID)
    {
        Object* object = Object::Produce(kTestClass, instanceID, kMemBaseObject, kCreateObjectDefault);
        // The flag matters to the detach tests: DetachObjectFromFile leaves an object alone when
        // it is not persistent.
        object->SetIsPersistent(true);
        m_Objects.push_back(object);
        return object;
    }

    TestFolder m_Folder; // the file system, and a temporary folder removed after the test
    std::string m_Dir;
    PersistentManager* m_Manager = nullptr;
    // Owning list: TearDown destroys every entry, so a test must not destroy these objects itself.
    std::vector<Object*> m_Objects;
};

TEST_F(PersistentManagerTest, CreateInstallsTheManagerAndReleasePutsTheNullOneBack)
{
    // The fixture's manager makes way for the one that CreatePersistentManager installs. The
    // pointer is cleared so that TearDown cannot delete it twice if the test ends early.
    delete m_Manager;
    m_Manager = nullptr;
    CreatePersistentManager();
    EXPECT_EQ(&GetPersistentManager(), static_cast<IPersistentManager*>(&GetPlayerPersistentManager()));
    ReleasePersistentManager();
    EXPECT_NE(dynamic_cast<NullPersistentManager*>(&GetPersistentManager()), nullptr);
    // Gives the fixture a manager of its own again, which TearDown deletes.
    m_Manager = new PlayerPersistentManager();
}

TEST_F(PersistentManagerTest, PathsFoldAsciiCaseAndKeepTheFirstForm)
{
    // A path seen for the first time gets the next free index, and a path that differs only in
    // ASCII case gets the existing one. The six cases therefore make four entries, 0 to 3.
    struct Case
    {
        const char* path;
        int expectedIndex;
    };
    const Case cases[] = {
        {"Assets/Level.assets", 0},
        {"assets/LEVEL.ASSETS", 0},
        {"Other", 1},
        {"\xC3\x89t\xC3\xA9", 2},
        {"\xC3\xA9t\xC3\xA9", 3}, // only ASCII letters fold
        {"OTHER", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Manager->InsertPathName(c.path, true), c.expectedIndex) << c.path;
    // Looking up the index returns the spelling that was inserted first, not the latest one.
    EXPECT_EQ(m_Manager->PathIDToPathName(0), "Assets/Level.assets");
    EXPECT_EQ(m_Manager->PathIDToPathName(1), "Other");
    // With false the call only searches: it returns -1 and adds nothing, which is why the count
    // after it is still 4.
    EXPECT_EQ(m_Manager->InsertPathName("missing", false), -1);
    EXPECT_EQ(m_Manager->GetStreamCount(), 4);
    EXPECT_EQ(m_Manager->PathIDToFileIdentifier(1).pathName, "Other");
}

TEST_F(PersistentManagerTest, PathRemapRedirectsIgnoringCaseAndEmptyTargetRemovesIt)
{
    const QueltStr real = WriteFile("real.assets");
    m_Manager->SetPathRemap("Virtual/Name", real);
    EXPECT_NE(m_Manager->GetSerializedFile("virtual/NAME"), nullptr);

    // The file is already open under the virtual name. It is unloaded before the remap changes, as
    // otherwise the next access could be answered by the open file instead of by a new path
    // lookup.
    m_Manager->UnloadStream("virtual/name", true);
    m_Manager->SetPathRemap("VIRTUAL/name", "");
    // Without the remap the virtual name is used as a path itself, and no such file exists.
    EXPECT_EQ(m_Manager->GetSerializedFile("Virtual/Name"), nullptr);
}

TEST_F(PersistentManagerTest, BuiltinResourcePathsReadWithTheBuiltinFlag)
{
    const QueltStr real = WriteFile("builtin");
    struct Case
    {
        const char* remapped;
        const char* asked;
        bool builtin;
    };
    // All four names lead to the same file on disk, so the flag can come only from the name that
    // was asked for. The name ending in 2 shows that a matching prefix is not enough; the whole
    // name has to match, in any case.
    const Case cases[] = {
        {"library/quelt default resources", "Library/Quelt Default Resources", true},
        {"library/quelt editor resources", "LIBRARY/quelt editor resources", true},
        {"library/quelt default resources2", "library/quelt default resources2", false},
        {"plain/name", "plain/name", false},
    };
    for (const Case& c : cases)
    {
        m_Manager->SetPathRemap(c.remapped, real);
        SerializedFile* file = m_Manager->GetSerializedFile(c.asked);
        ASSERT_NE(file, nullptr) << c.asked;
        EXPECT_EQ((file->GetOptions() & kBuiltinResourceFileReadFlag) != 0, c.builtin) << c.asked;
    }
}

TEST_F(PersistentManagerTest, OnlyTheGpuAndRegularResourceImagesAreLoaded)
{
    const QueltStr path = WriteFile("images.assets");
    // The suffix is added to the full file name, as in images.assets.resG. All three files exist,
    // so the null streaming image below cannot be blamed on a missing file.
    for (const char* kind : {".resG", ".res", ".resS"})
        WriteBytes(std::string(path.c_str()) + kind, {1, 2, 3, 4});
    SerializedFile* file = m_Manager->GetSerializedFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->GetResourceImage(kGPUResourceImage), nullptr);
    ASSERT_NE(file->GetResourceImage(kResourceImage), nullptr);
    EXPECT_EQ(file->GetResourceImage(kResourceImage)->GetSize(), 4u);
    EXPECT_EQ(file->GetResourceImage(kStreamingResourceImage), nullptr);
}

TEST_F(PersistentManagerTest, LoadErrorMessages)
{
    const std::string newer = m_Dir + "/newer.assets";
    // Well formed apart from its version, 16 instead of the usual 15, so the version alone causes
    // the error.
    WriteBytes(newer, MakeSerializedFile({{1, kTestClass}}, {}, {}, 16));
    const std::string invalid = m_Dir + "/invalid.assets";
    WriteBytes(invalid, std::vector<uint8_t>(19, 0)); // shorter than a header
    const std::string good = std::string(WriteFile("good.assets").c_str());

    struct Case
    {
        std::string path;
        std::string expected;
    };
    // The two broken files get different messages. A file that loads and a path with no file both
    // give an empty string, so an empty result does not prove that the file exists.
    const Case cases[] = {
        {newer, "Failed to load '" + newer +
                    "' because its serialized file version is higher than what this version of Quelt supports."},
        {invalid, "Unknown error occurred while loading '" + invalid + "'."},
        {good, ""},
        {m_Dir + "/missing.assets", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(m_Manager->GetLoadErrorMessage(c.path.c_str()).c_str()), c.expected) << c.path;

    // The file that failed is gone: there is no error left to explain.
    std::filesystem::remove(invalid);
    EXPECT_EQ(m_Manager->GetLoadErrorMessage(invalid.c_str()), "");
}

TEST_F(PersistentManagerTest, MissingFileIsTriedAgainOnTheNextAccess)
{
    const std::string path = m_Dir + "/later.assets";
    // A missing file is an ordinary outcome here: the result is null and nothing is logged.
    LogCapture log;
    EXPECT_EQ(m_Manager->GetSerializedFile(path.c_str()), nullptr);
    EXPECT_FALSE(m_Manager->IsStreamLoaded(path.c_str()));
    EXPECT_EQ(log.Count(), 0u);
    WriteBytes(path, MakeSerializedFile({{1, kTestClass}}, {}));
    // The earlier failure is not remembered. The same manager opens the file as soon as it exists,
    // with no unload or reset in between.
    EXPECT_NE(m_Manager->GetSerializedFile(path.c_str()), nullptr);
    EXPECT_TRUE(m_Manager->IsStreamLoaded(path.c_str()));
}

TEST_F(PersistentManagerTest, InstanceIDsAreEvenAndStartAbove10000AfterTheManagers)
{
    // This counter is static and outlives the manager, so it is saved here and put back at the end
    // to leave other tests unaffected.
    const int32_t runtimeCounter = Object::GetRuntimeInstanceIDCounter();
    // New identifiers take 2, 4, 6 in order of first lookup. The third lookup repeats the first in
    // another case and uses up no number, so level0 gets 6. None of these files has to exist for
    // an ID to be given out.
    EXPECT_EQ(m_Manager->LookupInstanceID("globalgamemanagers", 1), 2);
    EXPECT_EQ(m_Manager->LookupInstanceID("globalgamemanagers", 2), 4);
    EXPECT_EQ(m_Manager->LookupInstanceID("GlobalGameManagers", 1), 2);
    EXPECT_EQ(m_Manager->LookupInstanceID("level0", 1), 6);
    // From here on new IDs continue above 10000, so the next one is 10002. IDs given out earlier
    // keep their values, as the second lookup below shows.
    m_Manager->DoneLoadingManagers();
    EXPECT_EQ(m_Manager->LookupInstanceID("level0", 2), 10002);
    EXPECT_EQ(m_Manager->LookupInstanceID("globalgamemanagers", 2), 4);

    SerializedObjectIdentifier identifier;
    ASSERT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(10002, identifier));
    EXPECT_EQ(identifier, SerializedObjectIdentifier(m_Manager->InsertPathName("level0", false), 2));
    // 10004 would be the next ID but has not been given out yet, so nothing maps back from it.
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(10004, identifier));
    Object::SetRuntimeInstanceIDCounterForTests(runtimeCounter);
}

// A file referencing b, c and b again: local index 1 and 3 both name b.
class PersistentManagerExternalsTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        // The referenced files are written first because their full paths are stored in a.assets.
        // Local file index 0 is a.assets itself, 1 is b, 2 is c and 3 is b again.
        m_B = WriteFile("b.assets");
        m_C = WriteFile("c.assets");
        m_A = WriteFile("a.assets", {m_B.c_str(), m_C.c_str(), m_B.c_str()});
        m_File = m_Manager->GetSerializedFile(m_A);
        // A failure here ends SetUp, and the test body is then skipped, so the tests can use
        // m_File without checking it.
        ASSERT_NE(m_File, nullptr);
        m_IndexA = m_Manager->InsertPathName(m_A, false);
    }

    QueltStr m_A, m_B, m_C;
    SerializedFile* m_File = nullptr;
    // The manager's path index of a.assets, which it also takes as the stream number.
    int m_IndexA = -1;
};

TEST_F(PersistentManagerExternalsTest, FileLocalIdentifiersConvertThroughTheExternalReferences)
{
    struct Case
    {
        LocalSerializedObjectIdentifier local;
        int expected;
    };
    // The expected IDs come from direct lookups by path, and the conversion must arrive at the
    // same ones. Object 5 is not stored in b.assets, which holds only 1 and 2: a conversion does
    // not check whether the object exists.
    const Case cases[] = {
        {{0, 9}, m_Manager->LookupInstanceID(m_A, 9)},
        {{1, 5}, m_Manager->LookupInstanceID(m_B, 5)},
        {{3, 5}, m_Manager->LookupInstanceID(m_B, 5)},
        {{2, 7}, m_Manager->LookupInstanceID(m_C, 7)},
        {{4, 1}, 0}, // no fourth reference
        {{1, 0}, 0}, // local identifier 0 is no object
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Manager->LocalIdentifierToInstanceIDInStream(m_IndexA, c.local), c.expected)
            << c.local.localSerializedFileIndex << "/" << c.local.localIdentifierInFile;

    // Starts at -1 so that the 0 afterwards shows the call wrote a result.
    int instanceID = -1;
    m_Manager->LocalSerializedObjectIdentifierToInstanceID({1, 5}, instanceID);
    EXPECT_EQ(instanceID, 0); // no read in progress
}

TEST_F(PersistentManagerExternalsTest, InstanceIDsConvertToTheLaterReferenceAndAppendNewOnes)
{
    // Starts with values that no conversion here produces, so the zeros below show that both
    // fields were overwritten.
    LocalSerializedObjectIdentifier local{7, 7};
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(m_Manager->LookupInstanceID(m_B, 5), local);
    EXPECT_EQ(local.localSerializedFileIndex, 0); // no write stream: nothing converts
    EXPECT_EQ(local.localIdentifierInFile, 0);

    m_Manager->SetActiveWriteStream(m_IndexA);
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(m_Manager->LookupInstanceID(m_B, 5), local);
    // b.assets is reference 1 and reference 3, and writing picks 3. Reading accepts both, so the
    // object is found again either way.
    EXPECT_EQ(local.localSerializedFileIndex, 3);
    EXPECT_EQ(local.localIdentifierInFile, 5);
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(m_Manager->LookupInstanceID(m_A, 2), local);
    // An object in the file being written needs no reference, hence file index 0.
    EXPECT_EQ(local.localSerializedFileIndex, 0);

    // a.assets does not refer to d.assets yet, so converting this ID has to add a reference. No
    // file of that name is needed.
    const int inD = m_Manager->LookupInstanceID("d.assets", 8);
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(inD, local);
    EXPECT_EQ(local.localSerializedFileIndex, 4);
    EXPECT_EQ(local.localIdentifierInFile, 8);
    ASSERT_EQ(m_File->GetExternals().size(), 4u);
    // The list counts from 0 and local file indexes count from 1, so local index 4 is entry 3.
    // Reading {4, 8} back then gives the ID that was converted.
    EXPECT_EQ(m_File->GetExternals()[3].pathName, "d.assets");
    EXPECT_EQ(m_Manager->LocalIdentifierToInstanceIDInStream(m_IndexA, {4, 8}), inD);

    // A write stream whose file is not open cannot gain a reference.
    m_Manager->SetActiveWriteStream(m_Manager->InsertPathName("not/open", true));
    m_Manager->InstanceIDToLocalSerializedObjectIdentifier(inD, local);
    EXPECT_EQ(local.localSerializedFileIndex, 0);
    EXPECT_EQ(local.localIdentifierInFile, 0);

    m_Manager->SetActiveWriteStream(m_IndexA);
    // Neither value names an object: 0 stands for none, and 999 was not given out, as these IDs
    // are even.
    for (int unknown : {0, 999})
    {
        m_Manager->InstanceIDToLocalSerializedObjectIdentifier(unknown, local);
        EXPECT_EQ(local.localSerializedFileIndex, 0);
        EXPECT_EQ(local.localIdentifierInFile, 0);
    }
    // Leaves the manager with no write in progress, the state in which it started.
    m_Manager->SetActiveWriteStream(-1);
}

TEST_F(PersistentManagerTest, QueriesAnswerForStoredObjects)
{
    const std::string path = m_Dir + "/query.assets";
    // 300 is no registered class; Object (0) is abstract.
    WriteBytes(path, MakeSerializedFile({{1, kTestClass}, {2, 300}, {3, 0}}, {}));
    const QueltStr p(path.c_str());
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(p, 1), kTestClass);
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(p, 9), -1);
    // The class ID is reported as stored, even though no class is registered for 300. Only
    // availability, checked below, depends on whether the object could be produced.
    EXPECT_EQ(m_Manager->GetSerializedClassID(m_Manager->LookupInstanceID(p, 2)), 300);
    EXPECT_EQ(m_Manager->GetSerializedClassID(12345), -1);
    EXPECT_TRUE(m_Manager->IsObjectAvailable(m_Manager->LookupInstanceID(p, 1)));
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->LookupInstanceID(p, 2)));
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->LookupInstanceID(p, 3)));
    // Object 4 is not in the file. LookupInstanceID still gives it an ID, so having an ID says
    // nothing about being available.
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->LookupInstanceID(p, 4)));
    EXPECT_TRUE(m_Manager->IsStoredObjectAvailable(m_Manager->LookupInstanceID(p, 1)));

    dynamic_array<int64_t> ids;
    dynamic_array<int> classIDs;
    // The two arrays run in parallel. Objects 2 and 3 are left out because they cannot be
    // produced, so only one of the three stored objects remains.
    m_Manager->GetAllFileIDsAndClassIDs(p, ids, classIDs);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(classIDs[0], kTestClass);
}

TEST_F(PersistentManagerTest, LoadedInstanceIDsAtPathAreThoseInTheObjectTable)
{
    const QueltStr path = WriteFile("loaded.assets");
    const int live = m_Manager->LookupInstanceID(path, 1);
    // Object 2 gets an ID but no live object, so it must not appear in the result.
    m_Manager->LookupInstanceID(path, 2);
    MakeLiveObject(live);
    std::set<int> ids;
    m_Manager->GetLoadedInstanceIDsAtPath(path, ids);
    EXPECT_EQ(ids, std::set<int>{live});
    m_Manager->GetLoadedInstanceIDsAtPath("never registered", ids);
    // Asking about an unknown path must not register it as a side effect.
    EXPECT_EQ(m_Manager->InsertPathName("never registered", false), -1);
}

TEST_F(PersistentManagerTest, UnloadStreamKeepsInstanceIDs)
{
    const QueltStr path = WriteFile("unload.assets");
    ASSERT_NE(m_Manager->GetSerializedFile(path), nullptr);
    const int id = m_Manager->LookupInstanceID(path, 1);
    // Closing the file leaves the identifier mapping in place. References held as instance IDs
    // stay valid, and the file is opened again on demand.
    m_Manager->UnloadStream(path, false);
    EXPECT_FALSE(m_Manager->IsStreamLoaded(path));
    EXPECT_EQ(m_Manager->LookupInstanceID(path, 1), id);
    EXPECT_TRUE(m_Manager->IsObjectAvailable(id)); // reopens the file
    EXPECT_TRUE(m_Manager->IsStreamLoaded(path));
    // Unloading a path the manager does not know is allowed and has no effect.
    m_Manager->UnloadStream("unknown path", true);
}

TEST_F(PersistentManagerTest, UnloadUnusedKeepsExternalStreamsAndFilesWithDestroyedObjects)
{
    const QueltStr plain = WriteFile("plain.assets");
    const QueltStr destroyed = WriteFile("destroyed.assets");
    const QueltStr archived = WriteFile("archived.bytes");
    ASSERT_NE(m_Manager->GetSerializedFile(plain), nullptr);
    ASSERT_NE(m_Manager->GetSerializedFile(destroyed), nullptr);
    // An external stream is registered under a name that is no path on disk, so it could not be
    // opened again from its name alone.
    ASSERT_TRUE(m_Manager->LoadExternalStream("archive:/cab/file", archived, 0, 0, -1));
    const int plainID = m_Manager->LookupInstanceID(plain, 1);
    MakeLiveObject(plainID);
    const int destroyedID = m_Manager->LookupInstanceID(destroyed, 1);
    // No object lives under this ID. The call still marks the stored object as destroyed, and that
    // mark is what keeps the file loaded.
    m_Manager->DetachObjectFromFile(destroyedID, true);

    // The summary is printed to standard output. Of the three loaded files one is unloaded and two
    // remain, which gives the 1 and the 2 in the expected text.
    testing::internal::CaptureStdout();
    m_Manager->UnloadUnusedSerializedFiles();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"), std::string::npos)
        << console;
    // A live object does not keep its file loaded; plain.assets is closed although object 1
    // exists.
    EXPECT_FALSE(m_Manager->IsStreamLoaded(plain));
    EXPECT_TRUE(m_Manager->IsStreamLoaded(destroyed));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("archive:/cab/file"));
    // The live object of the unloaded file keeps its ID.
    EXPECT_EQ(m_Manager->LookupInstanceID(plain, 1), plainID);
    EXPECT_EQ(Object::IDToPointer(plainID), m_Objects.back());
}

TEST_F(PersistentManagerTest, DestroyedObjectsAreNotAvailableUntilForgotten)
{
    const QueltStr path = WriteFile("destroy.assets");
    const int id = m_Manager->LookupInstanceID(path, 1);
    m_Manager->DetachObjectFromFile(id, true);
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(id, identifier));

    // Detaching dropped the old mapping, so the same stored object now gets a new ID. The
    // destroyed mark belongs to the identifier in the file, not to the instance ID, so the new ID
    // is unavailable too.
    const int again = m_Manager->LookupInstanceID(path, 1);
    EXPECT_NE(again, id);
    EXPECT_FALSE(m_Manager->IsObjectAvailable(again));
    dynamic_array<int64_t> ids;
    m_Manager->GetAllFileIDs(path, ids);
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), std::vector<int64_t>{2});

    m_Manager->UnloadStream(path, false); // keeps the destroyed list
    EXPECT_FALSE(m_Manager->IsObjectAvailable(again));
    // Passing true also clears the destroyed list, and the object counts as stored again.
    m_Manager->UnloadStream(path, true);
    EXPECT_TRUE(m_Manager->IsObjectAvailable(again));
    // The array still holds one entry from the earlier call. A size of 2 shows that the result
    // replaces the contents; appending would give 3.
    m_Manager->GetAllFileIDs(path, ids);
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(PersistentManagerTest, DetachLeavesRuntimeObjectsAloneAndClearsPersistence)
{
    const QueltStr path = WriteFile("detach.assets");
    const int persistentID = m_Manager->LookupInstanceID(path, 1);
    Object* persistent = MakeLiveObject(persistentID);
    const int runtimeID = m_Manager->LookupInstanceID(path, 2);
    Object* runtime = MakeLiveObject(runtimeID);
    // The object keeps its entry in the identifier mapping and is only marked as not persistent,
    // which alone makes the detach below do nothing.
    runtime->SetIsPersistent(false);

    m_Manager->DetachObjectFromFile(runtimeID, true);
    SerializedObjectIdentifier identifier;
    EXPECT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(runtimeID, identifier));

    m_Manager->DetachObjectFromFile(persistentID, false);
    // Detaching does not destroy the object. It lives on without a link to its file, and TearDown
    // destroys it.
    EXPECT_FALSE(persistent->IsPersistent());
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(persistentID, identifier));
    // Not marked destroyed: the file still produces the object.
    EXPECT_TRUE(m_Manager->IsObjectAvailable(m_Manager->LookupInstanceID(path, 1)));
}

TEST_F(PersistentManagerTest, RemoveStreamFromRemapperForgetsEveryIdentifierOfThePath)
{
    const QueltStr path = WriteFile("forget.assets");
    const int id = m_Manager->LookupInstanceID(path, 1);
    EXPECT_FALSE(m_Manager->RemoveStreamFromRemapper("unknown"));
    EXPECT_TRUE(m_Manager->RemoveStreamFromRemapper(path));
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(id, identifier));
}

TEST_F(PersistentManagerTest, ExternalStreamsOpenOnceFromAnOffset)
{
    // The serialized file sits 64 bytes into a larger file, as in an archive.
    std::vector<uint8_t> bytes(64, 0xAB);
    // Holds object 5, an identifier that WriteFile does not use, so HasObject(5) shows the
    // embedded file was read.
    const std::vector<uint8_t> inner = MakeSerializedFile({{5, kTestClass}}, {});
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    bytes.resize(bytes.size() + 32, 0xCD);
    const std::string container = m_Dir + "/container.bin";
    WriteBytes(container, bytes);

    LogCapture log;
    // The fourth argument is the offset of the serialized file within the container, here the 64
    // filler bytes.
    ASSERT_TRUE(m_Manager->LoadExternalStream("archive:/CAB-1/CAB-1", container.c_str(), 0, 64, -1));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(m_Manager->IsExternalStream("archive:/CAB-1/CAB-1"));
    EXPECT_TRUE(m_Manager->IsExternalStream("archive:/cab-1/cab-1"));
    SerializedFile* file = m_Manager->GetSerializedFile("archive:/cab-1/cab-1");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsExternal());
    EXPECT_TRUE(file->HasObject(5));

    // A second load under the same name is refused and logged, and the stream already open stays
    // in use: the lookup below returns the same pointer.
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/CAB-1/CAB-1", container.c_str(), 0, 64, -1));
    EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    EXPECT_EQ(m_Manager->GetSerializedFile("archive:/CAB-1/CAB-1"), file);

    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/CAB-2/CAB-2", (m_Dir + "/none").c_str(), 0, 0, -1));
    // At offset 0 the reader meets the 0xAB filler instead of a header, so the load fails. A
    // failed load must not leave the name registered.
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/CAB-3/CAB-3", container.c_str(), 0, 0, -1));
    EXPECT_FALSE(m_Manager->IsExternalStream("archive:/CAB-3/CAB-3"));

    m_Manager->UnloadStream("ARCHIVE:/cab-1/CAB-1", true);
    EXPECT_FALSE(m_Manager->IsExternalStream("archive:/CAB-1/CAB-1"));
}

TEST_F(PersistentManagerTest, TerrainScriptInTheDefaultResourcesTurnsABehaviourIntoTerrain)
{
    const std::string path = m_Dir + "/terrain.assets";
    // Both objects are stored with class 114 and differ only in script type. Index 0 leads to
    // external 1, the lower-case path, and index 1 to external 2, the same path with capitals;
    // both name identifier 12000.
    WriteBytes(path, MakeSerializedFile({{1, 114, 0}, {2, 114, 1}},
                                        {"library/quelt default resources", "Library/Quelt Default Resources"},
                                        {{1, 12000}, {2, 12000}}));
    const QueltStr p(path.c_str());
    // Script type 0 matches in path and identifier, so 218 is reported in place of the stored 114.
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(p, 1), 218);
    // The path is compared byte for byte.
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(p, 2), 114);
    EXPECT_TRUE(PersistentManager::IsScriptClassID(-3));
    EXPECT_FALSE(PersistentManager::IsScriptClassID(114));
}
TEST_F(PersistentManagerTest, NestedLocksKeepOtherThreadsOutUntilTheOutermostUnlock)
{
    const QueltStr path = WriteFile("locked.assets");
    // Taken twice, so it needs two unlocks. Until the other thread is joined this test must use
    // EXPECT and not ASSERT: an early return would destroy a joinable std::thread, which
    // terminates the program.
    m_Manager->Lock();
    m_Manager->Lock();
    EXPECT_TRUE(m_Manager->IsLockedByCurrentThread());
    std::atomic<bool> entered{false};
    std::atomic<bool> strayUnlockDone{false};
    std::thread other(
        [&]
        {
            // Releasing a lock this thread never took changes nothing.
            m_Manager->Unlock();
            EXPECT_FALSE(m_Manager->IsLockedByCurrentThread());
            // Set before InsertPathName, which blocks until the main thread lets go. Set after it,
            // both threads would wait for each other.
            strayUnlockDone = true;
            m_Manager->InsertPathName(path, true);
            entered = true;
        });
    // Makes sure the stray unlock has happened before the first real one, so that the checks below
    // would notice if it had lowered the count.
    while (!strayUnlockDone)
        std::this_thread::yield();
    m_Manager->Unlock();
    // The calls made under the lock take it no more.
    EXPECT_NE(m_Manager->InsertPathName(path, true), -1);
    EXPECT_NE(m_Manager->GetSerializedFile(path), nullptr);
    // Gives the other thread time to get in if one unlock were enough. A slow machine can only
    // hide such an error, not make the test fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    EXPECT_TRUE(m_Manager->IsLockedByCurrentThread());
    // The count reaches zero, the other thread can enter, and the join makes sure it has finished
    // before entered is read.
    m_Manager->Unlock();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(m_Manager->IsLockedByCurrentThread());
}
} // namespace
