#include "Tools/GameBuilder/SerializedFileWriter.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
uint32_t BigEndian32(const dynamic_array<uint8_t>& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

// Resolves stored (file index, identifier) pairs of the files a test opened
// to the objects it produced for them.
class ReadBackPersistentManager : public NullPersistentManager
{
public:
    void LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& id, int& out) override
    {
        out = 0;
        if (id.localIdentifierInFile == 0 || m_Reading == nullptr)
            return;
        std::string path = m_ReadingPath;
        if (id.localSerializedFileIndex != 0)
        {
            const SerializedFileExternals& externals = m_Reading->GetExternals();
            if (id.localSerializedFileIndex > int(externals.size()))
                return;
            path = externals[id.localSerializedFileIndex - 1].pathName.c_str();
        }
        auto it = m_IDs.find({path, id.localIdentifierInFile});
        if (it != m_IDs.end())
            out = it->second;
    }

    std::map<std::pair<std::string, int64_t>, int> m_IDs;
    SerializedFile* m_Reading = nullptr;
    std::string m_ReadingPath;
};

class SerializedFileWriterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }

    void SetUp() override
    {
        m_Folder = m_TestFolder.Path();
        m_OwnReadManager = GetAsyncReadManager() == nullptr;
        if (m_OwnReadManager)
            CreateAsyncReadManager();
    }
    void TearDown() override
    {
        for (int id : m_Read)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        if (m_OwnReadManager)
            DestroyAsyncReadManager();
    }

    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

    // Opens the files, produces every object of all of them first (so that
    // references across files resolve), then reads each one.
    bool ReadBack(const std::vector<std::string>& names)
    {
        std::vector<SerializedFile*> files;
        bool ok = true;
        for (const std::string& name : names)
        {
            SerializedFile* file = CreateSerializedFile();
            if (file->InitializeRead(PathOf(name.c_str()).c_str(), nullptr, 7168, 0, 0) != 0)
            {
                file->Release();
                ok = false;
                break;
            }
            files.push_back(file);
            for (const ObjectInfo& info : file->GetObjects())
            {
                int classID = 0;
                LocalSerializedObjectIdentifier script;
                MemLabelIdentifier label;
                EXPECT_TRUE(file->GetProduceData(info.localIdentifierInFile, classID, script, label));
                Object* object = Object::Produce(classID, 0, label, kCreateObjectDefault);
                if (object == nullptr)
                    continue;
                m_Manager.m_IDs[{name, info.localIdentifierInFile}] = object->GetInstanceID();
                m_Read.push_back(object->GetInstanceID());
            }
        }
        IPersistentManager& previous = GetPersistentManager();
        SetPersistentManager(&m_Manager);
        for (size_t f = 0; f < files.size(); ++f)
        {
            m_Manager.m_Reading = files[f];
            m_Manager.m_ReadingPath = names[f];
            for (const ObjectInfo& info : files[f]->GetObjects())
            {
                Object* object = Get(names[f].c_str(), info.localIdentifierInFile);
                TypeTree* oldType = nullptr;
                bool changed = false;
                files[f]->ReadObject(info.localIdentifierInFile, kCreateObjectDefault, true, &oldType, &changed,
                                     *object);
                // The stored tree, whichever form it was written in, is the
                // running class's tree: the fast reader takes the object.
                if (m_ExpectFastRead)
                {
                    EXPECT_FALSE(changed) << names[f] << " object " << info.localIdentifierInFile;
                }
            }
        }
        m_Manager.m_Reading = nullptr;
        SetPersistentManager(&previous);
        for (SerializedFile* file : files)
            file->Release();
        return ok;
    }

    Object* Get(const char* name, int64_t localIdentifier)
    {
        auto it = m_Manager.m_IDs.find({name, localIdentifier});
        return it == m_Manager.m_IDs.end() ? nullptr : Object::IDToPointer(it->second);
    }

    bool m_OwnReadManager = false;
    bool m_ExpectFastRead = true;
    TestFolder m_TestFolder; // also brings up the file system
    std::string m_Folder;
    ReadBackPersistentManager m_Manager;
    std::vector<int> m_Read;
};

struct Format
{
    uint32_t version;
    bool bigEndian;
    bool typeTrees;
};

std::string Describe(const Format& f)
{
    return "version " + std::to_string(f.version) + (f.bigEndian ? " big" : " little") +
           (f.typeTrees ? " with type trees" : " without type trees");
}

// A scene with a two-level hierarchy and a shared assets file whose preload
// list points into the scene, both written in one format.
TEST_F(SerializedFileWriterTest, EveryFormatReadsBackThroughTheReader)
{
    std::vector<Format> formats;
    for (uint32_t version = 2; version <= 15; ++version)
        for (bool big : {false, true})
            for (bool trees : {true, false})
                formats.push_back({version, big, trees});

    for (const Format& format : formats)
    {
        SCOPED_TRACE(Describe(format));
        const std::string folder = m_Folder + "/v" + std::to_string(format.version) + (format.bigEndian ? "b" : "l") +
                                   (format.typeTrees ? "t" : "n");
        {
            GameBuilder builder;
            SerializedFileWriteOptions options;
            options.version = format.version;
            options.bigEndian = format.bigEndian;
            options.typeTrees = format.typeTrees;
            builder.SetFileOptions("level0", options);
            builder.SetFileOptions("sharedassets0.assets", options);
            Quelt::GameObject& root = builder.CreateGameObject("Root");
            root.SetLayer(5);
            Quelt::GameObject& child = builder.CreateGameObject("Child", &root);
            child.QueryComponentTransform()->SetLocalPosition(Vector3f(1.5f, -2.0f, 3.25f));
            builder.PlaceHierarchy("level0", root);
            PreloadData& preload = builder.GetPreloadData("sharedassets0.assets");
            preload.m_Assets.push_back(PPtr<Object>(&child));
            preload.m_Assets.push_back(PPtr<Object>(&preload));
            preload.m_Dependencies.push_back("bundle-a");
            QueltStr error;
            ASSERT_TRUE(builder.WriteDataFolder(folder.c_str(), &error)) << error.c_str();
        }

        const std::string saved = m_Folder;
        m_Folder = folder;
        // Old files without type trees carry no engine version, which the
        // reader requires of files that store no type trees.
        const bool readable = format.typeTrees || format.version >= 7;
        // Version 3 trees keep no meta flags, so classes that align after a
        // field differ from the running tree and take the tolerant reader.
        m_ExpectFastRead = format.version != 3;
        LogCapture log;
        const bool opened = ReadBack({"level0", "sharedassets0.assets"});
        m_Folder = saved;
        ASSERT_EQ(opened, readable);
        if (!readable)
        {
            EXPECT_TRUE(log.Contains("Invalid serialized file version."));
            continue;
        }
        EXPECT_EQ(log.Count(), 0u) << log.Entries()[0].text;

        auto* root = dynamic_cast<Quelt::GameObject*>(Get("level0", 1));
        auto* rootTransform = dynamic_cast<Transform*>(Get("level0", 2));
        auto* child = dynamic_cast<Quelt::GameObject*>(Get("level0", 3));
        auto* childTransform = dynamic_cast<Transform*>(Get("level0", 4));
        auto* preload = dynamic_cast<PreloadData*>(Get("sharedassets0.assets", 1));
        ASSERT_TRUE(root && rootTransform && child && childTransform && preload);
        EXPECT_STREQ(root->GetName(), "Root");
        EXPECT_EQ(root->GetLayer(), 5u);
        EXPECT_STREQ(child->GetName(), "Child");
        EXPECT_EQ(root->QueryComponentTransform(), rootTransform);
        EXPECT_EQ(&childTransform->GetGameObject(), child);
        EXPECT_EQ(childTransform->GetParent(), rootTransform);
        ASSERT_EQ(rootTransform->GetChildrenCount(), 1);
        EXPECT_EQ(&rootTransform->GetChild(0), childTransform);
        EXPECT_EQ(childTransform->GetLocalPosition(), Vector3f(1.5f, -2.0f, 3.25f));
        ASSERT_EQ(preload->m_Assets.size(), 2u);
        EXPECT_EQ(preload->m_Assets[0].GetInstanceID(), child->GetInstanceID());
        EXPECT_EQ(preload->m_Assets[1].GetInstanceID(), preload->GetInstanceID());
        ASSERT_EQ(preload->m_Dependencies.size(), 1u);
        EXPECT_EQ(preload->m_Dependencies[0], "bundle-a");

        for (int id : m_Read)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        m_Read.clear();
        m_Manager.m_IDs.clear();
    }
}

// The header fields checked against the bytes, not through the reader.
TEST_F(SerializedFileWriterTest, HeaderPlacesMetadataAndDataByVersion)
{
    GameBuilder builder;
    PreloadData& preload = builder.CreateObject<PreloadData>();
    for (uint32_t version : {8u, 9u, 15u})
        for (bool big : {false, true})
        {
            SCOPED_TRACE(std::to_string(version) + (big ? " big" : " little"));
            SerializedFileWriteOptions options;
            options.version = version;
            options.bigEndian = big;
            SerializedFileWriter writer("file", options);
            writer.AddObject(1, preload);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ASSERT_TRUE(writer.WriteToBuffer(bytes));
            const uint32_t metadataSize = BigEndian32(bytes, 0);
            EXPECT_EQ(BigEndian32(bytes, 4), bytes.size());
            EXPECT_EQ(BigEndian32(bytes, 8), version);
            if (version >= 9)
            {
                const uint32_t dataOffset = BigEndian32(bytes, 12);
                EXPECT_EQ(bytes[16], big ? 1 : 0);
                EXPECT_GE(dataOffset, 20 + metadataSize);
                EXPECT_EQ(dataOffset % 8, 0u);
                // Engine version first in the block.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[20])), "5.3.1p2");
            }
            else
            {
                EXPECT_EQ(BigEndian32(bytes, 12), 0u);
                const size_t metadataStart = bytes.size() - metadataSize;
                EXPECT_EQ(bytes[metadataStart], big ? 1 : 0);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[metadataStart + 1])), "5.3.1p2");
            }
        }
}

TEST_F(SerializedFileWriterTest, RefusesUnwritableVersionsAndIdentifierClashes)
{
    GameBuilder builder;
    PreloadData& a = builder.CreateObject<PreloadData>();
    PreloadData& b = builder.CreateObject<PreloadData>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint32_t version : {0u, 1u, 16u})
    {
        SerializedFileWriteOptions options;
        options.version = version;
        SerializedFileWriter writer("file", options);
        writer.AddObject(1, a);
        EXPECT_FALSE(writer.WriteToBuffer(bytes)) << version;
    }
    SerializedFileWriter clash("file");
    clash.AddObject(7, a);
    clash.AddObject(7, b);
    EXPECT_FALSE(clash.WriteToBuffer(bytes));

    SerializedFileWriteOptions old;
    old.version = 13;
    SerializedFileWriter wide("file", old);
    wide.AddObject(int64_t(1) << 40, a);
    EXPECT_FALSE(wide.WriteToBuffer(bytes));
}

// References name their file through the externals, first use first, and
// the persistent manager in place before the write is back afterwards.
TEST_F(SerializedFileWriterTest, ReferencesCollectExternalsAndRestoreTheManager)
{
    GameBuilder builder;
    PreloadData& preload = builder.CreateObject<PreloadData>();
    PreloadData& inB = builder.CreateObject<PreloadData>();
    PreloadData& inA = builder.CreateObject<PreloadData>();
    builder.Place("main.assets", preload, 1);
    builder.Place("b.assets", inB, 4);
    builder.Place("a.assets", inA, 9);
    preload.m_Assets = {PPtr<Object>(&inB), PPtr<Object>(&inA), PPtr<Object>(&inB), PPtr<Object>(&preload)};

    IPersistentManager& before = GetPersistentManager();
    SerializedFileWriter writer("main.assets");
    writer.AddObject(1, preload);
    writer.SetReferenceResolver([&](int id, QueltStr& path, int64_t& local)
                                { return builder.FindPlacement(id, path, local); });
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    EXPECT_EQ(&GetPersistentManager(), &before);
    ASSERT_EQ(writer.GetExternals().size(), 2u);
    EXPECT_EQ(writer.GetExternals()[0].pathName, "b.assets");
    EXPECT_EQ(writer.GetExternals()[1].pathName, "a.assets");
}
} // namespace
