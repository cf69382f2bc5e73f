/*
 * Checks a handler that makes files inside archives readable under "archive:/" paths, and that is
 * mounted in the file system just while archives are registered with it. The fixture writes small
 * archives into a test folder, opens a reader on each and owns those readers, while the tests
 * register and unregister them on a handler of their own. Results are observed from outside, by
 * counting the handler in the mounted list and by reading paths through the ordinary file
 * accessor. The mounted list belongs to the file system and not to the fixture, so tests that
 * register archives unregister them again before they end.
 */
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveFileSystemHandler.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Archive/ArchiveTestFilesForTests.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
// Failures come back as marker strings, so one EXPECT_EQ on the text covers opening, size and
// content. An empty file gives "", which differs from both markers.
std::string ReadPath(const std::string& path)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileModeRead, 0))
        return "<unopened>";
    std::string text(size_t(file.Size()), '\0');
    uint64_t count = 0;
    if (!text.empty() && (!file.Read(text.size(), &text[0], &count) || count != text.size()))
        return "<short>";
    return text;
}

// The destructor body runs before the members are destroyed, so the readers are released while
// m_Redirect and the folder holding their files still exist.
class ArchiveRedirectTest : public testing::Test
{
protected:
    ~ArchiveRedirectTest() override
    {
        for (ArchiveStorageReader* reader : m_Readers)
            reader->Release();
    }

    // Bundle("CAB-a", "a.txt", "alpha") writes CAB-a.bundle and sets the mount prefix "CAB-a/",
    // which makes the file "archive:/CAB-a/a.txt" once registered. The caller registers the reader
    // but must not release it, as the fixture does that.
    ArchiveStorageReader* Bundle(const std::string& prefix, const std::string& file, const std::string& content)
    {
        const std::string path = m_Folder / (prefix + ".bundle");
        WriteBytesFile(path, AssembleStoredArchive({{file, content}}));
        ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
        // Stored before the open is checked: EXPECT_EQ does not stop the test, and a reader that
        // failed to open must still be released.
        m_Readers.push_back(reader);
        EXPECT_EQ(0, reader->Open(QueltStr(path.c_str())));
        reader->SetMountPrefix(QueltStr((prefix + "/").c_str()));
        return reader;
    }

    // Counts instead of searching, so a handler mounted twice shows up as 2.
    size_t MountCount(FileSystemHandler* handler)
    {
        const dynamic_array<FileSystemHandler*>& mounted = GetFileSystem()->GetMountedHandlers();
        return size_t(std::count(mounted.begin(), mounted.end(), handler));
    }

    TestFolder m_Folder;
    ArchiveRedirectFileSystemHandler m_Redirect{"archive:/"};
    std::vector<ArchiveStorageReader*> m_Readers;
};

TEST_F(ArchiveRedirectTest, MountsWithTheFirstArchiveAndUnmountsWithTheLast)
{
    ArchiveStorageReader* a = Bundle("CAB-a", "a.txt", "alpha");
    ArchiveStorageReader* b = Bundle("CAB-b", "b.txt", "beta");
    ArchiveStorageReader* never = Bundle("CAB-n", "n.txt", "never");
    FileSystem* fileSystem = GetFileSystem();

    // Before any registration the path is the default handler's.
    EXPECT_EQ(fileSystem->GetDefaultHandler(), fileSystem->FindHandler("archive:/CAB-a/a.txt"));
    EXPECT_EQ(nullptr, m_Redirect.GetInnerHandler());
    // Unregistering while nothing is registered must be harmless and must not mount the handler.
    m_Redirect.UnregisterArchive(a);
    EXPECT_FALSE(m_Redirect.IsMountedInFileSystem());

    EXPECT_TRUE(m_Redirect.RegisterArchive(a));
    EXPECT_TRUE(m_Redirect.RegisterArchive(b));
    EXPECT_EQ(1u, MountCount(&m_Redirect));
    EXPECT_EQ(&m_Redirect, fileSystem->FindHandler("archive:/CAB-a/a.txt"));
    EXPECT_EQ("alpha", ReadPath("archive:/CAB-a/a.txt"));
    EXPECT_EQ("beta", ReadPath("archive:/CAB-b/b.txt"));
    // b.txt does exist, but in the other archive: the folder part of the path has to select the
    // archive.
    EXPECT_EQ("<unopened>", ReadPath("archive:/CAB-a/b.txt"));

    // Entries go to the inner handler, which answers with the path unchanged.
    FileSystemEntry entry("archive:/CAB-b/b.txt");
    EXPECT_EQ(m_Redirect.GetInnerHandler(), entry.GetResolvingHandler());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(4u, entry.Size());
    EXPECT_STREQ("archive:/CAB-b/b.txt", entry.GetPath());

    // This reader was never registered, so it must not count against the two that are. If it did,
    // removing a would bring the count from 2 to 0 and unmount the handler while b still needs it.
    m_Redirect.UnregisterArchive(never);
    m_Redirect.UnregisterArchive(a);
    EXPECT_EQ(1u, MountCount(&m_Redirect));
    EXPECT_EQ("<unopened>", ReadPath("archive:/CAB-a/a.txt"));
    EXPECT_EQ("beta", ReadPath("archive:/CAB-b/b.txt"));

    ArchiveFileSystemHandler* inner = m_Redirect.GetInnerHandler();
    m_Redirect.UnregisterArchive(b);
    EXPECT_FALSE(m_Redirect.IsMountedInFileSystem());
    EXPECT_EQ(0u, MountCount(&m_Redirect));
    EXPECT_EQ(inner, m_Redirect.GetInnerHandler());
    EXPECT_NE(&m_Redirect, fileSystem->FindHandler("archive:/CAB-b/b.txt"));
    EXPECT_EQ("<unopened>", ReadPath("archive:/CAB-b/b.txt"));

    // Registering again mounts again, with the same inner handler.
    EXPECT_TRUE(m_Redirect.RegisterArchive(b));
    EXPECT_EQ(1u, MountCount(&m_Redirect));
    EXPECT_EQ(inner, m_Redirect.GetInnerHandler());
    EXPECT_EQ("beta", ReadPath("archive:/CAB-b/b.txt"));
    m_Redirect.UnregisterArchive(b);
    EXPECT_EQ(0u, MountCount(&m_Redirect));
}

TEST_F(ArchiveRedirectTest, ServesOnlyPathsThatBeginWithItsRoot)
{
    // The root must stand at the very start, slash included. Other paths get it put in front with
    // a single slash between, so "/CAB-a/a.txt" becomes "archive:/CAB-a/a.txt".
    struct Case
    {
        const char* path;
        bool served;
        const char* absolute;
    } cases[] = {
        {"archive:/CAB-a/a.txt", true, "archive:/CAB-a/a.txt"},
        {"data/archive:/CAB-a/a.txt", false, "archive:/data/archive:/CAB-a/a.txt"},
        {"archive:CAB-a", false, "archive:/archive:CAB-a"},
        {"/CAB-a/a.txt", false, "archive:/CAB-a/a.txt"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.served, m_Redirect.ServesPath(c.path)) << c.path;
        EXPECT_EQ(c.served, m_Redirect.IsAbsolutePath(c.path)) << c.path;
        EXPECT_EQ(c.absolute, m_Redirect.ToAbsolutePath(c.path)) << c.path;
    }
    EXPECT_STREQ("ArchiveRedirect", m_Redirect.GetName());

    FileSystemEntry entry;
    entry.SetPathOnly("archive:/x");
    EXPECT_FALSE(m_Redirect.IsLocked(entry));
    EXPECT_EQ(kFileErrorNotSupported, entry.GetLastError());
    // Cleared so that the next check sees an error set by GetModificationTime and not the one left
    // by IsLocked.
    entry.SetLastError(0);
    EXPECT_TRUE(m_Redirect.GetModificationTime(entry) == DateTime());
    EXPECT_EQ(kFileErrorNotSupported, entry.GetLastError());
    EXPECT_FALSE(m_Redirect.Exists(entry));
    EXPECT_FALSE(m_Redirect.Open(entry, kFileModeRead, 0));
}

// Bundles load and unload on several threads. Each thread's registration
// must leave the handler mounted exactly once while any archive remains, and
// an unregistration racing a registration must not unmount it under the
// other's feet.
TEST_F(ArchiveRedirectTest, ConcurrentRegistrationsKeepOneMountWhileArchivesRemain)
{
    const int kThreads = 4;
    std::vector<ArchiveStorageReader*> readers;
    // The bundles are made before any thread starts, because Bundle appends to m_Readers without a
    // lock.
    for (int i = 0; i < kThreads; ++i)
        readers.push_back(Bundle("CAB-" + std::to_string(i), "f.txt", std::to_string(i)));

    std::vector<std::thread> threads;
    // The index is captured by value, since the loop changes i while earlier threads are still
    // running.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int round = 0; round < 200; ++round)
                {
                    m_Redirect.RegisterArchive(readers[size_t(i)]);
                    m_Redirect.UnregisterArchive(readers[size_t(i)]);
                }
                // Each thread ends with its archive registered, so four remain after the joins
                // whatever the interleaving was.
                m_Redirect.RegisterArchive(readers[size_t(i)]);
            });
    for (std::thread& t : threads)
        t.join();

    EXPECT_TRUE(m_Redirect.IsMountedInFileSystem());
    EXPECT_EQ(1u, MountCount(&m_Redirect));
    // Every bundle names its file f.txt and holds its own index, so a path served from the wrong
    // archive gives the wrong digit.
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(std::to_string(i), ReadPath("archive:/CAB-" + std::to_string(i) + "/f.txt"));
    for (ArchiveStorageReader* reader : readers)
        m_Redirect.UnregisterArchive(reader);
    EXPECT_EQ(0u, MountCount(&m_Redirect));
}

TEST(ArchiveRedirectInstanceTest, IsOneInstanceWithTheArchiveRoot)
{
    ArchiveRedirectFileSystemHandler& handler = GetArchiveRedirectHandler();
    EXPECT_EQ(&handler, &GetArchiveRedirectHandler());
    EXPECT_EQ("archive:/", handler.GetRoot());
    // Holds as long as nothing else in the same process has left an archive registered with this
    // shared handler; the fixture's tests use their own m_Redirect.
    EXPECT_FALSE(handler.IsMountedInFileSystem());
}
} // namespace
