/*
 * Checks how SerializedFile opens files and reads objects from them, using small files spelled
 * byte by byte in memory. A test fills a FileSpec, BuildFile turns it into bytes, Write stores
 * them in the test's own folder, Open calls InitializeRead and Read pours one stored object into a
 * fresh OtherTestObject. The returned object, the changed flag, the stored tree and the captured
 * log then show which reader ran and what it reported. The type check, terrain patch and script
 * name hooks are static on SerializedFile, so they outlive a single file and must be cleared
 * before the next test.
 */
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/ScriptReferenceFromBytes.h"
#include "Runtime/Serialization/SerializationTestClasses.h"
#include "Runtime/Serialization/SerializedFileBytesForTests.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Serves as both type ID and class ID in most specs. Opening a file leaves this ID unpatched, and
// it is the one stored class that GetProducibleFileIDs is expected to return.
const uint32_t kOtherTestObjectID = 306;

// Holds a borrowed tree, which must live until BuildFile has run. The tree may be null only when
// the version is 13 or higher and typeTrees is false, since BuildFile dereferences it otherwise.
struct TypeSpec
{
    // A negative ID marks a script type, for which BuildFile writes four more words ahead of the
    // four zero words.
    int32_t classID;
    const TypeTree* tree; // null: none stored
};

// The type ID picks the type record and the class ID says what the object is. They can differ:
// type 1 with class 306 makes a 306 object that is described by the record of type 1.
struct ObjectSpec
{
    int64_t id;
    int32_t typeID;
    int16_t classID;
    std::vector<uint8_t> bytes;
    int16_t scriptTypeIndex = -1;
    uint32_t extraStoredSize = 0; // stored size beyond the bytes
    // Zero or more replaces the computed stored size. The bytes written stay the same, so 6 on a
    // 12-byte object leaves all 12 in the file but declares only 6.
    int32_t storedSizeOverride = -1;
};

// The defaults describe a little-endian file of version 15 with type trees, so a test sets only
// what it is about.
struct FileSpec
{
    uint32_t version = 15;
    bool bigEndian = false;
    bool typeTrees = true;
    // Must be a version the reader accepts: with "4.0.0" the file is refused unless it is opened
    // as a builtin resources file.
    const char* engineVersion = "5.3.1p2";
    std::vector<TypeSpec> types;
    std::vector<ObjectSpec> objects;
    std::vector<LocalSerializedObjectIdentifier> scripts;
    std::vector<FileIdentifier> externals;
};

// Spells a file of version 15 (or 10, the last without script types) from the
// format tables.
std::vector<uint8_t> BuildFile(const FileSpec& spec)
{
    // The metadata follows the byte order of the spec. It is built apart from the header because
    // the header needs its final size.
    SerializedFileBytes meta(spec.bigEndian);
    const bool v15 = spec.version >= 13;
    meta.String(spec.engineVersion).U32(19);
    if (v15)
        meta.U8(spec.typeTrees ? 1 : 0);
    meta.I32(int32_t(spec.types.size()));
    for (const TypeSpec& type : spec.types)
    {
        meta.I32(type.classID);
        if (v15)
        {
            // The extra words belong to script types alone. Writing them for another type would
            // shift every field after them.
            if (type.classID < 0)
                meta.Words(1, 2, 3, 4);
            meta.Words(0, 0, 0, 0);
            if (spec.typeTrees)
                meta.BlobTree(*type.tree);
        }
        else
            meta.BlobTree(*type.tree);
    }
    // A file without script types has this one word between the type records and the object count.
    if (!v15)
        meta.U32(0);

    // Object data: each object 8-aligned after the data offset.
    std::vector<uint32_t> starts;
    uint32_t position = 0;
    for (const ObjectSpec& object : spec.objects)
    {
        starts.push_back(position);
        position += uint32_t(object.bytes.size());
        // Rounds up to the next multiple of 8, so a 12-byte object at 0 puts the next one at 16.
        position = (position + 7) & ~7u;
    }
    meta.I32(int32_t(spec.objects.size()));
    for (size_t i = 0; i < spec.objects.size(); ++i)
    {
        const ObjectSpec& object = spec.objects[i];
        // The override wins when it is not negative; otherwise 12 bytes with an extra 4 are
        // declared as 16.
        const uint32_t stored = object.storedSizeOverride >= 0 ? uint32_t(object.storedSizeOverride)
                                                               : uint32_t(object.bytes.size()) + object.extraStoredSize;
        // The newer record takes 25 bytes (8 + 4 + 4 + 4 + 2 + 2 + 1), so the next one has to be
        // aligned again before its 64-bit identifier. The older record has a 32-bit identifier and
        // needs no padding.
        if (v15)
            meta.AlignTo(4).I64(object.id);
        else
            meta.I32(int32_t(object.id));
        meta.U32(starts[i]).U32(stored).I32(object.typeID).I16(object.classID);
        if (v15)
            meta.I16(object.scriptTypeIndex).U8(0);
        else
            meta.U16(0);
    }
    if (v15)
    {
        // Objects refer to these entries by position through scriptTypeIndex, so their order in
        // the spec matters.
        meta.I32(int32_t(spec.scripts.size()));
        for (const LocalSerializedObjectIdentifier& script : spec.scripts)
            meta.I32(script.localSerializedFileIndex).AlignTo(4).I64(script.localIdentifierInFile);
    }
    meta.I32(int32_t(spec.externals.size()));
    for (const FileIdentifier& external : spec.externals)
        meta.String("")
            .Words(external.guid.data[0], external.guid.data[1], external.guid.data[2], external.guid.data[3])
            .I32(external.type)
            .String(external.pathName.c_str());
    meta.String("");

    // Rounds the end of the metadata up to a multiple of 16: a header of 20 bytes and 85 bytes of
    // metadata end at 105, and the data starts at 112.
    const uint32_t dataOffset = (uint32_t(kSerializedFileHeaderSize + meta.size()) + 15) & ~15u;
    uint32_t dataSize = position;
    // Makes the file long enough for the declared extra bytes, so that a larger stored size still
    // lies inside the file. A 12-byte object with 20 extra bytes needs 32, while the aligned
    // position is only 16. An overridden size is not counted here.
    for (size_t i = 0; i < spec.objects.size(); ++i)
        dataSize =
            std::max(dataSize, starts[i] + uint32_t(spec.objects[i].bytes.size()) + spec.objects[i].extraStoredSize);
    // The header words are big endian whatever the spec says; the byte after them gives the order
    // of the metadata and the objects.
    SerializedFileBytes file(true);
    file.BigEndian32(uint32_t(meta.size()))
        .BigEndian32(dataOffset + dataSize)
        .BigEndian32(spec.version)
        .BigEndian32(dataOffset)
        .U8(spec.bigEndian ? 1 : 0)
        .Zeros(3);
    file.Append(meta);
    file.Zeros(dataOffset - file.size());
    for (size_t i = 0; i < spec.objects.size(); ++i)
    {
        // Pads up to the object's start. The starts only grow and never fall inside the bytes of
        // the object before, so this unsigned difference cannot wrap.
        file.Zeros(dataOffset + starts[i] - file.size());
        file.Raw(spec.objects[i].bytes.data(), spec.objects[i].bytes.size());
    }
    // Fills the tail with zeros, which is also what a reader finds in the extra stored bytes of
    // the last object.
    file.Zeros(dataOffset + dataSize - file.size());
    return file.bytes();
}

// The string is built from a range and not from a C string, so zero bytes in the data do not end
// it early.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    TestFolder::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// Opens and releases the file with the test.
struct OpenedFile
{
    // Releases the file in the destructor, also when an ASSERT leaves the test early. Pass it by
    // reference, as Open and Read do, because a copy would release the same file twice.
    SerializedFile* file = CreateSerializedFile();
    ~OpenedFile() { file->Release(); }
    SerializedFile* operator->() { return file; }
};
} // namespace

class SerializedFileTest : public ProducedObjectsTest
{
protected:
    void SetUp() override
    {
        ProducedObjectsTest::SetUp();
        CreateAsyncReadManager();
        OtherTestObject* prototype = Make<OtherTestObject>();
        // Takes the layout from a live object, so m_Tree follows the class when its fields change
        // and need not be edited by hand.
        BuildObjectTypeTree(*prototype, m_Tree, 0);
        // The same class with one more field, as an older build stored it.
        m_ChangedTree = m_Tree;
        // The field is added as the last child of the root, so the name and value keep their
        // places and a stored object only grows by four bytes at its end.
        TypeTreeIterator extra = m_ChangedTree.AddChildNode(m_ChangedTree.Root());
        m_ChangedTree.SetType(extra, "int");
        m_ChangedTree.SetName(extra, "m_Extra");
        m_ChangedTree.GetNode(extra).m_ByteSize = 4;
    }
    void TearDown() override
    {
        // Both hooks are static and would otherwise act on the next test. The default type check
        // test depends on finding no hook installed.
        SerializedFile::SetStoredTypeCheck(nullptr);
        SerializedFile::SetTerrainPatch(nullptr);
        ProducedObjectsTest::TearDown();
    }

    // Gives the bytes of an object as the running class writes them; kSwap gives those for a
    // big-endian file. The name takes a 4-byte length and its characters, padded to a multiple of
    // 4, and the value follows: "inner" gives 4 + 5, padded to 12, then 4, so 16 bytes.
    template <bool kSwap = false> std::vector<uint8_t> Bytes(const char* name, int32_t value)
    {
        OtherTestObject* source = Make<OtherTestObject>();
        source->SetName(name);
        source->m_Value = value;
        return WriteObjectBytes<kSwap>(*source);
    }

    // Writing again under the same name replaces the file, which the tests that loop over byte
    // orders make use of.
    std::string Write(const FileSpec& spec, const char* name = "test.assets")
    {
        const std::string path = m_Folder / name;
        WriteBytes(path, BuildFile(spec));
        return path;
    }

    // Returns the result of InitializeRead: 0 for an opened file, -1 for a refused one and 1 for a
    // version that is too new. The default size of -1 sets no limit.
    int Open(OpenedFile& file, const std::string& path, uint32_t options = 0, int64_t offset = 0, int64_t size = -1)
    {
        return file->InitializeRead(path.c_str(), nullptr, 7168, 2, options, offset, size);
    }

    struct ReadResult
    {
        OtherTestObject* object;
        // Points to the tree held by the file's type record, so it must not be used after the file
        // is released. It stays null when the file stores no trees.
        TypeTree* oldType;
        bool changed;
    };
    // Makes a new object for each call, so values from an earlier read cannot make a later check
    // pass.
    ReadResult Read(OpenedFile& file, int64_t id)
    {
        ReadResult result{Make<OtherTestObject>(), nullptr, false};
        file->ReadObject(id, kCreateObjectDefault, true, &result.oldType, &result.changed, *result.object);
        return result;
    }

    TestFolder m_Folder;
    TypeTree m_Tree{kMemTypeTree};
    TypeTree m_ChangedTree{kMemTypeTree};
};

TEST_F(SerializedFileTest, MatchingStoredTreeReadsStreamedFromTheFirstObjectAndDifferingTreeTolerantly)
{
    std::vector<uint8_t> changed = Bytes("c", 30);
    // These four bytes are the value of m_Extra, which the changed tree expects after the 12 bytes
    // the class itself writes.
    changed.insert(changed.end(), {9, 9, 9, 9});
    FileSpec spec;
    spec.types = {{-1, &m_Tree}, {int32_t(kOtherTestObjectID), &m_Tree}, {1, &m_ChangedTree}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("a", 10)},
                    {2, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("b", 20)},
                    // A stored layout that differs from the running class.
                    {3, 1, int16_t(kOtherTestObjectID), changed},
                    // A script type: never compared, always tolerant.
                    {4, -1, int16_t(kOtherTestObjectID), Bytes("d", 40)}};
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    EXPECT_TRUE(file->GetHasTypeTrees());

    int checks = 0;
    // The lambda captures nothing, so it reaches the local counter through this static pointer. It
    // must be set before the first read, and the hook must be gone once the test ends.
    static int* gChecks;
    gChecks = &checks;
    SerializedFile::SetStoredTypeCheck(
        [](SerializedType& type, const TypeTree& current)
        {
            ++*gChecks;
            // Storing the outcome is what ends the comparing: objects 1 and 2 share a record, and
            // the second read finds the state at 0 and does not call the hook again.
            type.equalState = IsEqual(type.typeTree->Root(), current.Root()) ? 0 : 1;
        });

    struct Case
    {
        int64_t id;
        const char* name;
        int32_t value;
        bool tolerant;
    } cases[] = {{1, "a", 10, false}, {2, "b", 20, false}, {3, "c", 30, true}, {4, "d", 40, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        LogCapture log;
        ReadResult r = Read(file, c.id);
        EXPECT_STREQ(r.object->GetName(), c.name);
        EXPECT_EQ(r.object->m_Value, c.value);
        EXPECT_EQ(r.changed, c.tolerant);
        // A stored tree is handed back on a streamed read too, so a non-null oldType does not mean
        // that the layout differed.
        EXPECT_NE(r.oldType, nullptr);
        EXPECT_TRUE(r.object->IsPersistent());
        EXPECT_EQ(log.Count(), 0u);
    }
    // One comparison for the class, none for the script type, none for the
    // record whose class ID differs from the object's.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(file->GetTypes().at(int32_t(kOtherTestObjectID)).equalState, 0);
    // A state of -1 means the record was never compared. Both this record and the next were still
    // read tolerantly.
    EXPECT_EQ(file->GetTypes().at(-1).equalState, -1);
    EXPECT_EQ(file->GetTypes().at(1).equalState, -1);
}

// Installs no hook, so the built-in comparison decides. It has to set the state to 1 and send the
// read to the tolerant reader.
TEST_F(SerializedFileTest, DefaultStoredTypeCheckMarksADifferingTree)
{
    std::vector<uint8_t> changed = Bytes("c", 30);
    changed.insert(changed.end(), {9, 9, 9, 9});
    FileSpec spec;
    spec.types = {{int32_t(kOtherTestObjectID), &m_ChangedTree}};
    spec.objects = {{5, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), changed}};
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    ReadResult r = Read(file, 5);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.object->m_Value, 30);
    EXPECT_EQ(r.oldType, file->GetTypes().at(int32_t(kOtherTestObjectID)).typeTree);
    EXPECT_EQ(file->GetTypes().at(int32_t(kOtherTestObjectID)).equalState, 1);
}

TEST_F(SerializedFileTest, FileWithoutTypeTreesReadsEveryObjectStreamedInEitherByteOrder)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        FileSpec spec;
        spec.bigEndian = bigEndian;
        spec.typeTrees = false;
        spec.types = {{int32_t(kOtherTestObjectID), nullptr}};
        // The value has four different bytes, so a swap left out or done twice would show as
        // 0x04030201.
        spec.objects = {{7, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID),
                         bigEndian ? Bytes<true>("big", 0x01020304) : Bytes("little", 0x01020304)}};
        OpenedFile file;
        ASSERT_EQ(Open(file, Write(spec)), 0);
        EXPECT_EQ(file->ShouldSwapEndian(), bigEndian);
        LogCapture log;
        ReadResult r = Read(file, 7);
        EXPECT_STREQ(r.object->GetName(), bigEndian ? "big" : "little");
        EXPECT_EQ(r.object->m_Value, 0x01020304);
        EXPECT_FALSE(r.changed);
        // There is no stored tree to hand back or to compare with, so the read counts as
        // unchanged.
        EXPECT_EQ(r.oldType, nullptr);
        EXPECT_EQ(log.Count(), 0u);
    }
}

TEST_F(SerializedFileTest, BigEndianFileWithDifferingTreeSwapsInTheTolerantReader)
{
    std::vector<uint8_t> changed = Bytes<true>("e", 0x0A0B0C0D);
    // The extra field in big-endian order as well. The tolerant reader has to swap each field by
    // the stored tree, and without that the value would come out as 0x0D0C0B0A.
    changed.insert(changed.end(), {0, 0, 0, 1});
    FileSpec spec;
    spec.bigEndian = true;
    spec.types = {{int32_t(kOtherTestObjectID), &m_ChangedTree}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), changed}};
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    ReadResult r = Read(file, 1);
    EXPECT_TRUE(r.changed);
    EXPECT_STREQ(r.object->GetName(), "e");
    EXPECT_EQ(r.object->m_Value, 0x0A0B0C0D);
}

TEST_F(SerializedFileTest, ResourceImagesStayWithTheFileAcrossABigEndianRead)
{
    // Resource images handed to InitializeRead stay with the file; the
    // little-endian reader alone is given them.
    const std::string imagePath = m_Folder / "test.assets.res";
    WriteBytes(imagePath, {1, 2, 3, 4});
    FileSpec spec;
    spec.bigEndian = true;
    spec.typeTrees = false;
    spec.types = {{int32_t(kOtherTestObjectID), nullptr}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes<true>("x", 5)}};
    const std::string path = Write(spec);
    OpenedFile file;
    // Only the middle slot is filled, and it has to come back under kResourceImage. The test does
    // not release the image, as it stays with the file.
    ResourceImage* images[3] = {nullptr, CreateResourceImage(imagePath.c_str()), nullptr};
    ASSERT_EQ(file->InitializeRead(path.c_str(), images, 7168, 2, 0, 0, -1), 0);
    EXPECT_EQ(file->GetResourceImage(kResourceImage), images[1]);
    // Zero was passed as the options, so this bit is set by the opening itself.
    EXPECT_EQ(file->GetOptions(), 0x100u);
    EXPECT_EQ(Read(file, 1).object->m_Value, 5);
}

TEST_F(SerializedFileTest, AbsentIdentifierTouchesNothing)
{
    FileSpec spec;
    spec.types = {{int32_t(kOtherTestObjectID), &m_Tree}};
    spec.objects = {{2, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("a", 1)}};
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    OtherTestObject* object = Make<OtherTestObject>();
    object->m_Value = 77;
    TypeTree sentinel(kMemTypeTree);
    TypeTree* oldType = &sentinel;
    bool changed = true;
    // Identifiers just below and just above the stored 2, and its negative, so a search that
    // settles for a neighbour would be caught.
    for (int64_t id : {1, 3, -2})
    {
        file->ReadObject(id, kCreateObjectDefault, true, &oldType, &changed, *object);
        // The changed flag is the one output that is written for an absent object; it starts as
        // true to show this. The tree pointer and the object keep their values.
        EXPECT_FALSE(changed);
    }
    EXPECT_EQ(oldType, &sentinel);
    EXPECT_EQ(object->m_Value, 77);
    EXPECT_FALSE(object->IsPersistent());
    // Looking up an absent object must not add a type record as a side effect.
    EXPECT_EQ(file->GetTypes().size(), 1u);
    EXPECT_FALSE(file->HasObject(1));
    EXPECT_EQ(file->GetTypeTreeOfObject(1), nullptr);
}

TEST_F(SerializedFileTest, StreamedReadShorterThanStoredReportsTheMismatch)
{
    FileSpec spec;
    spec.typeTrees = false;
    spec.types = {{int32_t(kOtherTestObjectID), nullptr}};
    std::vector<uint8_t> bytes = Bytes("ab", 3); // 4 + 2, aligned to 8, then 4
    ASSERT_EQ(bytes.size(), 12u);
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), bytes}};
    // Declares 16 bytes while the class reads 12. The value is still read correctly, so the
    // mismatch is reported without undoing the read.
    spec.objects[0].extraStoredSize = 4;
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    LogCapture log;
    ReadResult r = Read(file, 1);
    EXPECT_TRUE(log.Contains(
        "Mismatched serialization in the builtin class 'OtherTestObject'. (Read 12 bytes but expected 16 bytes)"));
    EXPECT_EQ(r.object->m_Value, 3);
}

// A script behaviour's mismatch names the script when the scripting runtime
// can tell it, and says it cannot otherwise.
TEST_F(SerializedFileTest, AScriptBehavioursMismatchNamesItsProbableScript)
{
    FileSpec spec;
    spec.typeTrees = false;
    // Read still fills an OtherTestObject here, so it is the class ID 114 in the file, not the C++
    // type, that selects the script wording of the message.
    spec.types = {{114, nullptr}};
    spec.objects = {{1, 114, 114, Bytes("ab", 3)}};
    spec.objects[0].extraStoredSize = 4;
    const std::string path = Write(spec);
    const struct
    {
        SerializedFileScriptClassName* lookup;
        const char* description;
    } cases[] = {
        {nullptr, "script unknown or not yet loaded"},
        {[](Object&, QueltStr& name)
         {
             name = "Game.Mover";
             return true;
         },
         "probably Game.Mover?"},
        {[](Object&, QueltStr&) { return false; }, "script unknown or not yet loaded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        SerializedFile::SetScriptClassNameLookup(c.lookup);
        OpenedFile file;
        ASSERT_EQ(Open(file, path), 0);
        LogCapture log;
        Read(file, 1);
        EXPECT_TRUE(log.Contains(std::string("A script behaviour (") + c.description +
                                 ") has a different serialization layout when loading. (Read 12 bytes but expected 16 "
                                 "bytes)"));
    }
    // TearDown does not clear this hook, so the test has to do it itself.
    SerializedFile::SetScriptClassNameLookup(nullptr);
}

TEST_F(SerializedFileTest, TolerantReadOfLargerStoredObjectGivesNoMessage)
{
    FileSpec spec;
    spec.types = {{int32_t(kOtherTestObjectID), &m_ChangedTree}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("ab", 3)}};
    // The object is stored as 32 bytes, of which the changed tree covers 16. The streamed reader
    // would report the rest, but the tolerant one works from the stored tree and stays silent.
    spec.objects[0].extraStoredSize = 20;
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    LogCapture log;
    EXPECT_EQ(Read(file, 1).object->m_Value, 3);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(SerializedFileTest, TruncatedObjectReportsCorruptionAndKeepsWhatWasRead)
{
    FileSpec spec;
    spec.typeTrees = false;
    spec.types = {{int32_t(kOtherTestObjectID), nullptr}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("ab", 3)}};
    // All 12 bytes are still in the file, so the reader has to stop at the declared size and not
    // at the file's end.
    spec.objects[0].storedSizeOverride = 6; // the name, but not its padding or the value
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    LogCapture log;
    ReadResult r = Read(file, 1);
    EXPECT_TRUE(log.Contains("is corrupted!"));
    EXPECT_STREQ(r.object->GetName(), "ab");
    EXPECT_EQ(r.object->m_Value, 0);
}

TEST_F(SerializedFileTest, ClassIDsArePatchedAndProduceDataAnswers)
{
    FileSpec spec;
    spec.typeTrees = false;
    // Each stored ID is paired with the one expected after opening: the first four are replaced,
    // for example 243 by 273, and the last two stay as they are.
    const int16_t stored[] = {241, 243, 245, 1012, 306, 999};
    const int expected[] = {240, 273, 272, 1011, 306, 999};
    for (int i = 0; i < 6; ++i)
    {
        spec.types.push_back({stored[i], nullptr});
        // The identifiers run from -20 to 30 in steps of 10, which covers negative ones and zero
        // and leaves id + 1 absent each time.
        spec.objects.push_back({int64_t(i) * 10 - 20, stored[i], stored[i], Bytes("p", i)});
    }
    spec.scripts = {{0, 55}};
    spec.objects[4].scriptTypeIndex = 0;
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    for (int i = 0; i < 6; ++i)
    {
        const int64_t id = int64_t(i) * 10 - 20;
        int classID = 0;
        LocalSerializedObjectIdentifier script;
        // Starts with another label, so the check below proves that GetProduceData wrote it.
        MemLabelIdentifier label = kMemTempAlloc;
        ASSERT_TRUE(file->GetProduceData(id, classID, script, label));
        EXPECT_EQ(classID, expected[i]);
        EXPECT_EQ(file->GetClassID(id), expected[i]);
        EXPECT_EQ(label, kMemBaseObject);
        // Only the fifth object refers to a script. The others have index -1 and must get the
        // empty reference, file index -1 and identifier 0.
        EXPECT_EQ(script.localSerializedFileIndex, i == 4 ? 0 : -1);
        EXPECT_EQ(script.localIdentifierInFile, i == 4 ? 55 : 0);
        EXPECT_FALSE(file->GetProduceData(id + 1, classID, script, label));
    }
    EXPECT_EQ(file->GetHighestID(), 30);
    dynamic_array<int64_t> producible;
    file->GetProducibleFileIDs(producible);
    // Only the registered test class has a factory here.
    ASSERT_EQ(producible.size(), 1u);
    EXPECT_EQ(producible[0], 20);
}

TEST_F(SerializedFileTest, TerrainPatchHookSeesTheScriptsExternal)
{
    FileSpec spec;
    spec.typeTrees = false;
    spec.types = {{114, nullptr}};
    spec.objects = {{1, 114, 114, {0, 0, 0, 0}}, {2, 114, 114, {0, 0, 0, 0}}};
    spec.objects[0].scriptTypeIndex = 0;
    spec.objects[1].scriptTypeIndex = 1;
    // File index 0 means the file itself and 1 means the first external. The two entries share an
    // identifier, so only the index tells them apart.
    spec.scripts = {{1, 12000}, {0, 12000}};
    FileIdentifier external;
    external.pathName = "library/quelt default resources";
    external.guid.data[2] = 14;
    spec.externals = {external};
    // Has to be installed before Open, because the patch is applied while the object records are
    // read.
    SerializedFile::SetTerrainPatch(
        [](ObjectInfo& object, const FileIdentifier& ext, int64_t id)
        {
            if (id == 12000 && ext.pathName == "library/quelt default resources" && ext.guid.data[2] == 14)
            {
                object.classID = 218;
                object.scriptTypeIndex = -1;
            }
        });
    OpenedFile file;
    ASSERT_EQ(Open(file, Write(spec)), 0);
    EXPECT_EQ(file->GetClassID(1), 218);
    EXPECT_EQ(file->GetObjects()[0].scriptTypeIndex, -1);
    // A script of the file itself is not handed over.
    EXPECT_EQ(file->GetClassID(2), 114);
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_EQ(file->GetExternals()[0].pathName, "library/quelt default resources");
}

TEST_F(SerializedFileTest, BuiltinResourceFileSetsHideFlagsAndSkipsTheVersionCheck)
{
    FileSpec spec;
    spec.typeTrees = false;
    spec.engineVersion = "4.0.0";
    spec.types = {{int32_t(kOtherTestObjectID), nullptr}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("h", 8)}};
    const std::string path = Write(spec);
    {
        LogCapture log;
        OpenedFile plain;
        EXPECT_EQ(Open(plain, path), -1);
        EXPECT_TRUE(log.Contains("Invalid serialized file version."));
    }
    // The same file is refused above and accepted here, so the option alone makes the difference.
    // It also puts the hide flags on the objects read.
    OpenedFile file;
    ASSERT_EQ(Open(file, path, kIsBuiltinResourcesFile), 0);
    ReadResult r = Read(file, 1);
    EXPECT_EQ(r.object->GetHideFlags(), int(kHideFlagsMask));
    EXPECT_EQ(r.object->m_Value, 8);
}

TEST_F(SerializedFileTest, ReadsAtAnOffsetInsideALargerFile)
{
    FileSpec spec;
    spec.types = {{int32_t(kOtherTestObjectID), &m_Tree}};
    spec.objects = {{3, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("inner", 99)}};
    // Surrounds the file with 0xEE bytes on both sides, so an offset counted from the wrong place
    // would read something that is plainly not a header.
    std::vector<uint8_t> bytes(100, 0xEE);
    const std::vector<uint8_t> inner = BuildFile(spec);
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    bytes.insert(bytes.end(), 50, 0xEE);
    const std::string path = m_Folder / "outer.bin";
    WriteBytes(path, bytes);

    OpenedFile file;
    ASSERT_EQ(Open(file, path, 0, 100, -1), 0);
    EXPECT_EQ(file->GetReadSize(), int64_t(bytes.size()));
    ReadResult r = Read(file, 3);
    EXPECT_STREQ(r.object->GetName(), "inner");
    EXPECT_EQ(r.object->m_Value, 99);
    // The available size counts from the start of the file.
    OpenedFile tooShort;
    // The limit covers the 100 leading bytes as well, so it falls 100 bytes short of the inner
    // file's end. A limit that fits would be 100 plus the inner size.
    EXPECT_EQ(Open(tooShort, path, 0, 100, int64_t(inner.size())), -1);
}

TEST_F(SerializedFileTest, VersionTenBehaviourWithoutTreeFailsScriptExtraction)
{
    FileSpec spec;
    spec.version = 10;
    // No type record is given, so there is no tree to find the script field with, and the whole
    // file is refused instead of the one object.
    spec.objects = {{1, 114, 114, {0, 0, 0, 0}}};
    LogCapture log;
    OpenedFile file;
    EXPECT_EQ(Open(file, Write(spec)), -1);
    EXPECT_TRUE(log.Contains("Script extraction failure"));
}

TEST_F(SerializedFileTest, VersionTenRebuildsScriptTypesFromTheRawBytes)
{
    TypeTree tree(kMemTypeTree);
    tree.SetType(tree.Root(), "MonoBehaviour");
    tree.SetName(tree.Root(), "Base");
    struct Field
    {
        const char* type;
        const char* name;
        int32_t size;
        // The flag on m_Enabled pads its single byte to four, which puts m_Script at 8 + 4 = 12.
        // The variable-size name comes after it and so does not get in the way.
        uint32_t flags;
    } fields[] = {{"PPtr<GameObject>", "m_GameObject", 8, 0},
                  {"UInt8", "m_Enabled", 1, kAlignAfterFlag},
                  {"PPtr<MonoScript>", "m_Script", 8, 0},
                  {"string", "m_Name", -1, 0}};
    for (const Field& f : fields)
    {
        TypeTreeIterator it = tree.AddChildNode(tree.Root());
        tree.SetType(it, f.type);
        tree.SetName(it, f.name);
        tree.GetNode(it).m_ByteSize = f.size;
        tree.GetNode(it).m_MetaFlag = f.flags;
    }
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        SerializedFileBytes data(bigEndian);
        SerializedFileBytes other(bigEndian);
        // Eight bytes for the game object, one for the enabled byte with three of padding, then
        // the script reference as file 2 and identifier 700, and last an empty name.
        data.I32(0).I32(0).U8(1).Zeros(3).I32(2).I32(700).I32(0);
        other.I32(0).I32(0).U8(1).Zeros(3).I32(0).I32(701).I32(0);
        FileSpec spec;
        spec.version = 10;
        spec.bigEndian = bigEndian;
        spec.types = {{114, &tree}};
        spec.objects = {{1, 114, 114, data.bytes()}, {2, 114, 114, other.bytes()}, {3, 114, 114, data.bytes()}};
        spec.externals = {FileIdentifier(), FileIdentifier()};
        OpenedFile file;
        ASSERT_EQ(Open(file, Write(spec)), 0);
        // Three objects give two script types, because the first and third hold the same reference
        // and must share one entry. Entries are numbered in the order they are first met, hence
        // the indices 0, 1, 0.
        ASSERT_EQ(file->GetScriptTypes().size(), 2u);
        EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 2);
        EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 700);
        EXPECT_EQ(file->GetScriptTypes()[1].localIdentifierInFile, 701);
        const int16_t expected[] = {0, 1, 0};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(file->GetObjects()[i].scriptTypeIndex, expected[i]);
    }
}

// Does not use the fixture, so it has to set up the object model and the read manager itself.
TEST(ScriptReferenceFromBytes, StopsAtAVariableSizeFieldOrTheObjectsEnd)
{
    EnsureObjectModelForTests();
    CreateAsyncReadManager();
    TestFolder folder;
    const std::string path = folder / "raw.bin";
    SerializedFileBytes bytes;
    bytes.I32(3).I32(4).I32(5);
    WriteBytes(path, bytes.bytes());
    FileCacheReader reader(path.c_str(), 256);

    TypeTree tree(kMemTypeTree);
    TypeTreeIterator first = tree.AddChildNode(tree.Root());
    tree.SetName(first, "m_First");
    tree.GetNode(first).m_ByteSize = 4;
    TypeTreeIterator script = tree.AddChildNode(tree.Root());
    tree.SetName(script, "m_Script");
    tree.GetNode(script).m_ByteSize = 8;

    LocalSerializedObjectIdentifier out;
    ASSERT_TRUE(ReadScriptReferenceFromRawBytes(tree, reader, 0, 12, false, out));
    // The first field takes bytes 0 to 3, so the reference starts at 4 with the file index, and
    // the identifier follows at 8.
    EXPECT_EQ(out.localSerializedFileIndex, 4);
    EXPECT_EQ(out.localIdentifierInFile, 5);
    // The reference ends at byte 12, so an object of 11 bytes cuts off its last byte and the call
    // has to fail.
    EXPECT_FALSE(ReadScriptReferenceFromRawBytes(tree, reader, 0, 11, false, out));
    // With a variable size in front, the offset of m_Script can no longer be added up from the
    // tree, so the call must refuse rather than guess.
    tree.GetNode(first).m_ByteSize = -1;
    EXPECT_FALSE(ReadScriptReferenceFromRawBytes(tree, reader, 0, 12, false, out));
}

TEST_F(SerializedFileTest, ExternalsGrowInChunksWithoutMovingRecords)
{
    SerializedFile* file = CreateSerializedFile();
    FileIdentifier external;
    external.pathName = "first";
    file->AddExternal(external);
    // Kept across the whole loop and compared by address below. A container that moved its records
    // while growing would leave such pointers dangling.
    const FileIdentifier* first = &file->GetExternals()[0];
    for (int i = 1; i < 2100; ++i)
    {
        // The same local is changed and added again, so the list must hold its own copy of each
        // record; the check on "first" would fail otherwise.
        external.pathName = Format("file%d", i);
        external.type = i;
        file->AddExternal(external);
    }
    EXPECT_EQ(file->GetExternals().size(), 2100u);
    EXPECT_EQ(&file->GetExternals()[0], first);
    EXPECT_EQ(file->GetExternals()[0].pathName, "first");
    EXPECT_EQ(file->GetExternals()[2099].pathName, "file2099");
    EXPECT_EQ(file->GetExternals()[1500].type, 1500);
    file->Release();
}

TEST_F(SerializedFileTest, CutFilesAreRefusedCleanly)
{
    FileSpec spec;
    spec.types = {{int32_t(kOtherTestObjectID), &m_Tree}};
    spec.objects = {{1, int32_t(kOtherTestObjectID), int16_t(kOtherTestObjectID), Bytes("a", 1)}};
    spec.scripts = {{0, 4}};
    const std::vector<uint8_t> whole = BuildFile(spec);
    const std::string path = m_Folder / "cut.assets";
    LogCapture log;
    // Tries every length from empty to one byte short, so the cut falls in the header, the
    // metadata, the padding and the object data in turn.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        OpenedFile file;
        EXPECT_EQ(Open(file, path), -1) << length;
    }
    // A metadata size far beyond the file is refused before it is allocated.
    std::vector<uint8_t> huge = whole;
    // The first header word is the metadata size in big-endian order, so changing its top byte
    // raises the size to at least 0x7F000000.
    huge[0] = 0x7F;
    WriteBytes(path, huge);
    OpenedFile file;
    EXPECT_EQ(Open(file, path), -1);
}

TEST_F(SerializedFileTest, MissingFileAndNewerVersionResults)
{
    {
        OpenedFile file;
        EXPECT_EQ(Open(file, m_Folder / "absent"), -1);
    }
    SerializedFileBytes newer(true);
    // Metadata size, file size, version and data offset. The stated size of 36 matches the 16
    // bytes of words and the 20 that follow, and the version is 16, one above the newest used
    // here.
    newer.BigEndian32(4).BigEndian32(36).BigEndian32(16).BigEndian32(24).Zeros(20);
    const std::string path = m_Folder / "newer.assets";
    WriteBytes(path, newer.bytes());
    OpenedFile file;
    // A newer version has its own result, so a caller can tell it from a missing or damaged file,
    // which gives -1.
    EXPECT_EQ(Open(file, path), 1);
}
