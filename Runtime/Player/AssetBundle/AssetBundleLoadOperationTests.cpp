/*
 * Writes small serialized files with chosen type hashes and checks which message
 * CheckSerializedFileCompatibility gives for them. MakeFileOfTypes lays out the bytes; the
 * fixture's Check saves them, loads them as a stream, runs the check and unloads them again. The
 * fixture takes the build settings away for the length of a test, so a stored hash word of 0
 * matches and any other value differs.
 */
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileBytesForTests.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
struct CompatibilityStoredType
{
    int32_t classID;
    uint32_t hashWord; // the first word of the type hash; the rest are 0
};

// A version 15 little-endian file without type trees that stores the types
// in the given order and no object.
std::vector<uint8_t> MakeFileOfTypes(const std::vector<CompatibilityStoredType>& types)
{
    SerializedFileBytes meta;
    meta.String("5.3.1p2").U32(19).U8(0);
    meta.I32(int32_t(types.size()));
    for (const CompatibilityStoredType& type : types)
    {
        // A negative class ID stands for a script type, which carries four more words ahead of its
        // hash; without them the fields that follow would be read from the wrong place.
        meta.I32(type.classID);
        if (type.classID < 0)
            meta.Words(0x1234, 0, 0, 0); // the script identity
        meta.Words(type.hashWord, 0, 0, 0);
    }
    meta.I32(0);            // objects
    meta.I32(0);            // script types
    meta.I32(0).String(""); // externals, user information
    // The header takes 20 bytes (four words, one byte, three zeros) and the offset is rounded up
    // to 16: 50 bytes of metadata give (20 + 50 + 15) / 16 * 16 = 80.
    const uint32_t dataOffset = uint32_t((20 + meta.size() + 15) / 16 * 16);
    SerializedFileBytes file;
    // The second and fourth fields hold the same value because there is no object data: the file
    // ends where that data would start.
    file.BigEndian32(uint32_t(meta.size())).BigEndian32(dataOffset).BigEndian32(15).BigEndian32(dataOffset);
    file.U8(0).Zeros(3).Append(meta);
    file.Zeros(dataOffset - file.size());
    return file.bytes();
}

const char kIncompatibleScriptsMessage[] =
    "The AssetBundle 'bundle' could not be loaded because it references scripts that are "
    "not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this "
    "error.";
const char kIncompatibleClassesMessage[] =
    "The AssetBundle 'bundle' could not be loaded because it contains run-time classes of "
    "incompatible version. Rebuild the AssetBundle to fix this error.";

class SerializedFileCompatibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        if (GetAsyncReadManager() == nullptr)
            CreateAsyncReadManager();
        m_Manager = new PlayerPersistentManager();
        // No build settings: every expected hash is the zero hash.
        m_SavedBuildSettings = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    }
    void TearDown() override
    {
        // The saved settings go back so that later tests in the process find the context as it
        // was.
        SetManagerInContext(ManagerContext::kBuildSettings, m_SavedBuildSettings);
        delete m_Manager;
    }

    QueltStr Check(const std::string& name, const std::vector<CompatibilityStoredType>& types, bool& passed)
    {
        const std::string path = m_Folder / name;
        const std::vector<uint8_t> bytes = MakeFileOfTypes(types);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const QueltStr file(path.c_str());
        // The fatal ASSERT macros need a void function, so a failed load is reported here and the
        // check still runs.
        EXPECT_TRUE(GetPlayerPersistentManager().LoadExternalStream(file, file, 0, 0, -1)) << name;
        QueltStr message;
        passed = CheckSerializedFileCompatibility(file, "bundle", message);
        GetPlayerPersistentManager().UnloadStream(file, true);
        return message;
    }

    TestFolder m_Folder;
    PersistentManager* m_Manager = nullptr;
    Object* m_SavedBuildSettings = nullptr;
};
} // namespace

// The stored types are walked in the file's order, so the first stored type
// that differs names the message, whatever the class IDs sort to.
TEST_F(SerializedFileCompatibilityTest, FirstStoredTypeThatDiffersNamesTheMessage)
{
    struct Case
    {
        const char* name;
        std::vector<CompatibilityStoredType> types;
        bool passes;
        const char* message;
    };
    // In the first case an order by class ID would visit -1 before 1 and give the script message,
    // so it tells the file's order from a sorted one.
    const Case cases[] = {
        {"class before script", {{1, 7}, {-1, 9}}, false, kIncompatibleClassesMessage},
        {"script before class", {{-1, 9}, {1, 7}}, false, kIncompatibleScriptsMessage},
        {"matching class, then a script", {{114, 0}, {1, 0}, {-2, 5}}, false, kIncompatibleScriptsMessage},
        {"every hash matches", {{114, 0}, {-1, 0}, {1, 0}}, true, ""},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool passed = false;
        const QueltStr message = Check("types" + std::to_string(index++) + ".assets", c.types, passed);
        EXPECT_EQ(passed, c.passes);
        EXPECT_STREQ(message.c_str(), c.message);
    }
}
