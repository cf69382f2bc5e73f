/*
 * Checks how the process-wide file system picks a handler for a path, and how entries, accessors
 * and a chain then work through that choice. The tests mount handlers into one shared array, so
 * they depend on it being empty at the start and have to leave it that way. Paths no mounted
 * handler claims fall through to the local handler, which works on real files in a temporary
 * folder.
 */
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include "Runtime/Storage/FileSystem/ChainFileSystemHandler.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/LocalFileSystemHandler.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Serves paths that begin with its prefix and answers nothing else.
class PrefixHandler : public LocalFileSystemHandler
{
public:
    explicit PrefixHandler(const char* prefix) : m_Prefix(prefix) {}
    // Compares just the prefix's own length, so "pak:late/x" matches both "pak:" and "pak:late".
    bool ServesPath(const char* path) override { return strncmp(path, m_Prefix, strlen(m_Prefix)) == 0; }
    bool IsAbsolutePath(const char* path) override { return ServesPath(path); }

private:
    // The pointer is kept, not the text; the string must outlive the handler, as the literals
    // below do.
    const char* m_Prefix;
};

class FileSystemMountTest : public ::testing::Test
{
protected:
    // The file system outlives the fixture, so a handler left mounted would dangle once the
    // members are destroyed. Tests that mounted neither come through here too.
    void TearDown() override
    {
        GetFileSystem()->Unmount(&m_A);
        GetFileSystem()->Unmount(&m_B);
    }
    TestFolder m_Folder;
    PrefixHandler m_A{"pak:"};
    // Extends the prefix of m_A, so m_A also serves whatever m_B serves and only the mount order
    // decides between them.
    PrefixHandler m_B{"pak:late"};
};
} // namespace

TEST_F(FileSystemMountTest, NoMountedHandlerResolvesEveryPathToTheLocalHandler)
{
    FileSystem& fs = *GetFileSystem();
    EXPECT_EQ(fs.FindHandler("pak:late/x"), fs.GetLocalHandler());
    EXPECT_EQ(fs.FindHandler("mem:/x"), fs.GetDefaultHandler());
    EXPECT_STREQ(fs.FindHandler("anything")->GetName(), "Local");
}

TEST_F(FileSystemMountTest, TheHandlerMountedLastIsAskedFirst)
{
    FileSystem& fs = *GetFileSystem();
    fs.Mount(&m_A);
    fs.Mount(&m_B);
    EXPECT_EQ(fs.FindHandler("pak:late/x"), &m_B);
    EXPECT_EQ(fs.FindHandler("pak:early/x"), &m_A);
    EXPECT_EQ(fs.FindHandler("disk/x"), fs.GetLocalHandler());

    // Mounting the first again puts it on top; unmounting removes every copy.
    fs.Mount(&m_A);
    EXPECT_EQ(fs.FindHandler("pak:late/x"), &m_A);
    fs.Unmount(&m_A);
    EXPECT_EQ(fs.FindHandler("pak:late/x"), &m_B);
    // The array held m_A, m_B, m_A; with both copies of m_A gone, m_B remains, and it does not
    // match "pak:early".
    EXPECT_EQ(fs.FindHandler("pak:early/x"), fs.GetLocalHandler());
    fs.Mount(nullptr);
    // The one left is m_B: mounting null added nothing.
    EXPECT_EQ(fs.GetMountedHandlers().size(), 1u);
}

TEST_F(FileSystemMountTest, EntryBindsToTheChosenHandlerAndStoresForwardSlashes)
{
    GetFileSystem()->Mount(&m_A);
    FileSystemEntry entry("pak:dir\\sub\\file.txt");
    EXPECT_STREQ(entry.GetPath(), "pak:dir/sub/file.txt");
    EXPECT_EQ(entry.GetResolvingHandler(), &m_A);
    EXPECT_EQ(entry.GetServingHandler(), &m_A);

    FileSystemEntry copy(entry);
    EXPECT_EQ(copy.GetResolvingHandler(), &m_A);
    EXPECT_STREQ(copy.GetPath(), entry.GetPath());
}

TEST_F(FileSystemMountTest, LongPathsAreCutTo1039Bytes)
{
    const std::string longPath(2000, 'a');
    FileSystemEntry entry(longPath.c_str());
    EXPECT_EQ(strlen(entry.GetPath()), 1039u);
    FileSystem& fs = *GetFileSystem();
    // The current directory is shared by the whole process, so the old one is kept and put back
    // below.
    const QueltStr previous = fs.SetCurrentDirectory(longPath.c_str());
    EXPECT_EQ(fs.GetCurrentDirectory().size(), 1039u);
    fs.SetCurrentDirectory(previous.c_str());
}

TEST_F(FileSystemMountTest, AbsolutePathsAskMountedHandlersThenJoinTheCurrentDirectory)
{
    FileSystem& fs = *GetFileSystem();
    fs.Mount(&m_A);
    // A mounted handler calls this path absolute, so it comes back unchanged instead of being
    // joined to the current directory.
    EXPECT_EQ(fs.ToAbsolutePath("pak:x"), "pak:x");
    EXPECT_TRUE(fs.IsAbsolutePath("pak:x"));
    EXPECT_EQ(fs.ToAbsolutePath("rel/file"), (m_Folder.Path() + "/rel/file").c_str());
    EXPECT_EQ(fs.ToAbsolutePath("/abs/file"), "/abs/file");
    EXPECT_FALSE(fs.IsAbsolutePath("rel"));
}

TEST_F(FileSystemMountTest, ChainOpensFromTheLastHandlerThatHasTheFileElseFromDisk)
{
    // Two local folders stand for the archive and the disk.
    TestFolder::WriteText(m_Folder / "both.txt", "disk");
    TestFolder::WriteText(m_Folder / "only.txt", "disk only");
    ChainFileSystemHandler chain;
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    chain.AddHandler(&local);
    FileSystemEntry entry;
    entry.SetPathOnly((m_Folder / "only.txt").c_str());
    // Bound by hand, since the chain is not mounted and path lookup would not find it.
    entry.SetHandlers(&chain, &chain);
    EXPECT_TRUE(chain.Exists(entry));
    // "disk only" is 9 bytes long.
    EXPECT_EQ(chain.Size(entry), 9u);
    ASSERT_TRUE(chain.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(entry.GetServingHandler(), &local); // the opener serves the open file
    // Opening rebound the entry to the local handler, whose descriptor it now holds, so that
    // handler closes it.
    EXPECT_TRUE(local.Close(entry));

    FileSystemEntry missing;
    missing.SetPathOnly((m_Folder / "none.txt").c_str());
    EXPECT_FALSE(chain.Exists(missing));
    EXPECT_EQ(chain.Size(missing), 0u);
    EXPECT_FALSE(chain.IsDirectory(missing));
    EXPECT_TRUE(chain.Close(missing));
    // With nothing open, the read has to fail before it touches the null buffer or count.
    EXPECT_FALSE(chain.Read(missing, 1, nullptr, nullptr));
    EXPECT_STREQ(chain.GetName(), "Chain");
}

TEST_F(FileSystemMountTest, MemoryRootResolvesToTheMemoryHandlerOnlyWhileMounted)
{
    FileSystem& fs = *GetFileSystem();
    FileSystemHandler* memory = fs.GetMemoryHandlerBase();
    ASSERT_NE(memory, nullptr);
    EXPECT_NE(fs.FindHandler("mem:/a.bin"), memory);
    fs.MountMemoryFileSystem();
    fs.MountMemoryFileSystem(); // only once in the array
    EXPECT_EQ(fs.FindHandler("mem:/a.bin"), memory);
    EXPECT_EQ(fs.GetMountedHandlers().size(), 1u);

    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/a.bin", kFileModeWrite, 0));
    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(3, "abc", &count));
    EXPECT_TRUE(writer.Close());

    // Deleting its last file unmounts it.
    EXPECT_TRUE(fs.DeletePath("mem:/a.bin", false));
    // This is also the test's cleanup: TearDown does not unmount the memory handler.
    EXPECT_FALSE(fs.IsMounted(memory));
    EXPECT_NE(fs.FindHandler("mem:/a.bin"), memory);
}

TEST_F(FileSystemMountTest, AccessorCloseIsHarmlessWhenNeverOpenedOrTwice)
{
    FileAccessor never;
    EXPECT_TRUE(never.Close());
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath((m_Folder / "new.txt").c_str(), kFileModeWrite, 0));
    EXPECT_TRUE(accessor.Close());
    EXPECT_TRUE(accessor.Close());
    // Still true after closing, so IsOpened cannot tell whether a handle is held now.
    EXPECT_TRUE(accessor.IsOpened());
}
