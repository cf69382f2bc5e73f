/*
 * Drives the copy and move branches of FileSystemEntry between a real folder on disk and an
 * in-memory handler that fails on request. The fixture mounts the handler on the global file
 * system, so that file system must exist before a test starts. Paths beginning with "fault:" go to
 * the handler and Disk() paths to the temporary folder, which makes a pair of them a copy between
 * handlers. Tests add nodes, name the operations that should fail, run the entry methods, then
 * check the remaining nodes, the files, the last error and the captured log.
 */
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemHandler.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
// An in-memory handler for paths under "fault:" whose operations fail on
// request, so that every branch of copy and move can be driven.
class FaultHandler : public FileSystemHandler
{
public:
    struct Node
    {
        bool directory = false;
        std::string data;
    };
    // State of one open file, kept as the entry's handler data. Only reading uses the position;
    // writes append to the node.
    struct OpenFile
    {
        std::string path;
        uint64_t position = 0;
    };

    // A flat map from full path to node. Directories do not hold their children; these are found
    // by the path prefix "dir/".
    std::map<std::string, Node> nodes;
    // The text must match exactly, with one space: "Delete fault:d.tmp" fails that delete and no
    // other.
    std::set<std::string> failures; // "Operation path"
    // Reported when a supported rename fails. With moveFileSupported false the error is
    // kFileErrorNotSupported instead, which is what sends Move and MoveByCopy down their fallback
    // paths.
    int moveFileError = kFileErrorFailed;
    bool moveFileSupported = true;
    // When false, "fault:" paths ending in ".bak" are declined, so a backup entry binds to some
    // other handler.
    bool servesBackups = true;
    // Tells a copy made inside the handler from one streamed through accessors.
    int copyFileCalls = 0;

    void AddFile(const std::string& path, const std::string& data) { nodes[path] = Node{false, data}; }
    void AddDirectory(const std::string& path) { nodes[path] = Node{true, ""}; }
    bool Has(const std::string& path) const { return nodes.count(path) != 0; }
    std::string Data(const std::string& path) const
    {
        auto it = nodes.find(path);
        // The marker text lets a comparison fail visibly instead of passing a missing file off as
        // an empty one.
        return it == nodes.end() ? "<missing>" : it->second.data;
    }
    bool Fails(const char* op, const char* path) const { return failures.count(std::string(op) + " " + path) != 0; }

    bool Open(FileSystemEntry& entry, FileOpenMode mode, int) override
    {
        // The comma sets the error and then yields false as the return value.
        if (Fails("Open", entry.GetPath()))
            return entry.SetLastError(kFileErrorAccessDenied), false;
        if (mode == kFileModeRead && (!Has(entry.GetPath()) || nodes[entry.GetPath()].directory))
            return entry.SetLastError(kFileErrorNotFound), false;
        // Writing starts from a fresh empty file node, even where a directory node stood. Its
        // children, if there are any, stay in the map.
        if (mode == kFileModeWrite)
            nodes[entry.GetPath()] = Node();
        // Allocated here and freed in Close, so each successful Open needs its Close.
        entry.SetHandlerData(new OpenFile{entry.GetPath(), 0});
        entry.SetHandlers(this, this);
        return true;
    }
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut) override
    {
        OpenFile* f = static_cast<OpenFile*>(entry.GetHandlerData());
        *countOut = 0;
        if (!f || Fails("Read", f->path.c_str()))
            return false;
        const std::string& data = nodes[f->path].data;
        // Cuts the read to what is left: 7 bytes of data with 5 read leave 2. At the end n is 0
        // and the call returns false.
        const uint64_t n = std::min<uint64_t>(size, data.size() - f->position);
        memcpy(buffer, data.data() + f->position, n);
        f->position += n;
        *countOut = n;
        return n > 0;
    }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut) override
    {
        OpenFile* f = static_cast<OpenFile*>(entry.GetHandlerData());
        if (!f || Fails("Write", f->path.c_str()))
            return false;
        nodes[f->path].data.append(static_cast<const char*>(buffer), size);
        *countOut = size;
        return true;
    }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry& entry) override
    {
        OpenFile* f = static_cast<OpenFile*>(entry.GetHandlerData());
        if (!f)
            return true;
        // The path is checked before the object goes. A close that is told to fail still frees the
        // data, so the failure tests do not leak it.
        const bool ok = !Fails("Close", f->path.c_str());
        delete f;
        entry.SetHandlerData(nullptr);
        return ok;
    }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override { return Has(entry.GetPath()) ? Data(entry.GetPath()).size() : 0; }

    bool ServesPath(const char* path) override
    {
        if (strncmp(path, "fault:", 6) != 0)
            return false;
        const size_t n = strlen(path);
        // Compares the last four characters, so "fault:dst.bak" is declined while "fault:dst" is
        // still served.
        return servesBackups || n < 4 || strcmp(path + n - 4, ".bak") != 0;
    }
    QueltStr ToAbsolutePath(const char* path) override { return QueltStr(path); }
    bool IsAbsolutePath(const char* path) override { return ServesPath(path); }
    const char* GetName() override { return "Fault"; }
    bool GetParentDirectory(const char*, QueltStr&) override { return false; }
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override
    {
        return Has(entry.GetPath()) && nodes[entry.GetPath()].directory;
    }
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetModificationTime(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool SetAttributes(FileSystemEntry& entry, uint32_t, uint32_t) override { return Has(entry.GetPath()); }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry& entry) override
    {
        if (Fails("CreateDirectory", entry.GetPath()))
            return false;
        AddDirectory(entry.GetPath());
        return true;
    }
    bool Delete(FileSystemEntry& entry, bool recursive) override
    {
        const std::string path = entry.GetPath();
        // A node that exists but is told to fail gives access denied; a missing one gives not
        // found. Tests read these codes back through the entry.
        if (Fails("Delete", path.c_str()) || !Has(path))
            return entry.SetLastError(Has(path) ? kFileErrorAccessDenied : kFileErrorNotFound), false;
        // With the slash, deleting "fault:d" takes "fault:d/x" but leaves "fault:d.tmp" alone.
        const std::string prefix = path + "/";
        for (auto it = nodes.begin(); it != nodes.end();)
        {
            if (it->first.compare(0, prefix.size(), prefix) == 0)
            {
                // A non-recursive delete stops at the first child, before anything has been
                // erased.
                if (!recursive)
                    return entry.SetLastError(kFileErrorFailed), false;
                it = nodes.erase(it);
            }
            else
                ++it;
        }
        nodes.erase(path);
        return true;
    }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, FileLockOperation) override { return false; }
    bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) override
    {
        // Counted before the failure test, so a refused call shows up too.
        ++copyFileCalls;
        if (Fails("CopyFile", source.GetPath()) || !Has(source.GetPath()))
            return false;
        nodes[destination.GetPath()] = nodes[source.GetPath()];
        return true;
    }
    bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) override
    {
        const std::string from = source.GetPath(), to = destination.GetPath();
        if (!moveFileSupported || Fails("MoveFile", from.c_str()) || !Has(from))
        {
            // Both entries get the error, because Move and MoveByCopy read it from the source
            // while a caller may look at either.
            const int error = moveFileSupported ? moveFileError : kFileErrorNotSupported;
            source.SetLastError(error);
            destination.SetLastError(error);
            return false;
        }
        // Moved nodes are gathered apart, so the loop cannot meet an item under its new name.
        std::map<std::string, Node> moved;
        const std::string prefix = from + "/";
        for (auto it = nodes.begin(); it != nodes.end();)
        {
            if (it->first == from || it->first.compare(0, prefix.size(), prefix) == 0)
            {
                // Swaps the leading part of the path: moving "fault:d" to "fault:d.tmp" turns
                // "fault:d/x" into "fault:d.tmp/x". For the node itself the remainder is empty.
                moved[to + it->first.substr(from.size())] = it->second;
                it = nodes.erase(it);
            }
            else
                ++it;
        }
        for (auto& m : moved)
            nodes[m.first] = m.second;
        return true;
    }
    bool Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool, int) override
    {
        const std::string prefix = std::string(path.GetPath()) + "/";
        // Lists direct children only. For "fault:dir" the item "fault:dir/sub" is taken, while
        // "fault:dir/sub/b" has a further slash and is left to the recursion in Copy. The
        // recursive and filter arguments are ignored.
        for (auto& n : nodes)
            if (n.first.compare(0, prefix.size(), prefix) == 0 && n.first.find('/', prefix.size()) == std::string::npos)
            {
                DirectoryEntry& e = out.emplace_back();
                e.SetPath(n.first.c_str());
                e.isDirectory = n.second.directory;
            }
        return true;
    }
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override { return Has(entry.GetPath()); }
};

class CopyMoveTest : public ::testing::Test
{
protected:
    // Mounted last, the handler is asked before those already in the table. The destructor body
    // unmounts it before the member itself is destroyed, so the global table keeps no dangling
    // pointer.
    CopyMoveTest() { GetFileSystem()->Mount(&m_Fault); }
    ~CopyMoveTest() override { GetFileSystem()->Unmount(&m_Fault); }

    std::string Disk(const std::string& name) const { return m_Folder / name; }
    bool Copy(const std::string& from, const std::string& to, int flags)
    {
        // The entries last for this one call, so tests that check GetLastError() make their own.
        FileSystemEntry a(from.c_str()), b(to.c_str());
        return a.Copy(b, flags);
    }
    bool Move(const std::string& from, const std::string& to, int flags)
    {
        FileSystemEntry a(from.c_str()), b(to.c_str());
        return a.Move(b, flags);
    }

    TestFolder m_Folder;
    FaultHandler m_Fault;
    LogCapture m_Log;
};
} // namespace

// ---- Copy ---------------------------------------------------------------------

TEST_F(CopyMoveTest, CopyWithinOneHandlerUsesItsCopyFile)
{
    m_Fault.AddFile("fault:a", "alpha");
    EXPECT_TRUE(Copy("fault:a", "fault:b", 0));
    EXPECT_EQ(m_Fault.copyFileCalls, 1);
    EXPECT_EQ(m_Fault.Data("fault:b"), "alpha");
}

TEST_F(CopyMoveTest, CopyBetweenHandlersStreamsTheBytes)
{
    // More than three 65536-byte chunks, with the odd byte at 123456 inside the second one, so a
    // lost, repeated or swapped chunk changes the result.
    std::string big(200000, 'x');
    big[123456] = 'y';
    TestFolder::WriteText(Disk("big.bin"), big);
    EXPECT_TRUE(Copy(Disk("big.bin"), "fault:big", 0));
    EXPECT_EQ(m_Fault.Data("fault:big"), big);
    EXPECT_EQ(m_Fault.copyFileCalls, 0);

    // An empty file makes an empty destination.
    m_Fault.AddFile("fault:empty", "");
    // A size of 0 takes the early return in Copy, where opening and closing the writer does the
    // whole job.
    EXPECT_TRUE(Copy("fault:empty", Disk("empty.bin"), 0));
    EXPECT_EQ(TestFolder::ReadText(Disk("empty.bin")), "");
}

TEST_F(CopyMoveTest, CopyBetweenHandlersFailsOnEachBrokenStep)
{
    TestFolder::WriteText(Disk("src.bin"), "payload");
    struct Case
    {
        const char* failure;
        const char* target;
    } cases[] = {
        {"Open fault:d1", "fault:d1"},
        {"Write fault:d2", "fault:d2"},
        {"Close fault:d3", "fault:d3"},
    };
    for (const Case& c : cases)
    {
        // Each round breaks one step. In the last, the 7 bytes are written in full, so the false
        // can come only from the result of closing.
        m_Fault.failures = {c.failure};
        EXPECT_FALSE(Copy(Disk("src.bin"), c.target, 0)) << c.failure;
    }
    m_Fault.failures.clear();
    m_Fault.AddFile("fault:unreadable", "data");
    // The file opens and has a size of 4, but the first read fails, so Copy ends with 0 of 4 bytes
    // written.
    m_Fault.failures = {"Read fault:unreadable"};
    EXPECT_FALSE(Copy("fault:unreadable", Disk("out.bin"), 0));
    EXPECT_FALSE(Copy(Disk("missing.bin"), "fault:x", 0));

    // A default-constructed entry has no resolving handler, and Copy refuses it on either side.
    FileSystemEntry unbound, target("fault:y");
    EXPECT_FALSE(unbound.Copy(target, 0));
    EXPECT_FALSE(target.Copy(unbound, 0));
}

TEST_F(CopyMoveTest, CopyOfADirectoryCopiesEachItemAndStopsAtTheFirstFailure)
{
    m_Fault.AddDirectory("fault:dir");
    m_Fault.AddFile("fault:dir/a", "A");
    m_Fault.AddDirectory("fault:dir/sub");
    m_Fault.AddFile("fault:dir/sub/b", "B");
    // The two sides have different handlers, so the directory is walked and each file is streamed.
    // The nested "sub/b" checks that the recursion builds its target from the new parent.
    EXPECT_TRUE(Copy("fault:dir", Disk("copy"), 0));
    EXPECT_EQ(TestFolder::ReadText(Disk("copy/a")), "A");
    EXPECT_EQ(TestFolder::ReadText(Disk("copy/sub/b")), "B");

    // The failing file is one level down, so its false has to pass up through two Copy calls.
    m_Fault.failures = {"Read fault:dir/sub/b"};
    EXPECT_FALSE(Copy("fault:dir", Disk("copy2"), 0));
}

TEST_F(CopyMoveTest, CopyWithReplaceDeletesTheOldDestinationFirst)
{
    TestFolder::WriteText(Disk("new.txt"), "new");
    m_Fault.AddDirectory("fault:old");
    m_Fault.AddFile("fault:old/stale", "stale");
    // The old destination is a directory with a child. Opening "fault:old" for writing would
    // replace only that node, so the stale child goes only if the recursive delete ran first.
    EXPECT_TRUE(Copy(Disk("new.txt"), "fault:old", kCopyReplace));
    EXPECT_EQ(m_Fault.Data("fault:old"), "new");
    EXPECT_FALSE(m_Fault.Has("fault:old/stale"));
}

// Replacing deletes the destination first; were it the source, the data
// would be gone. Every spelling of the same file is refused.
TEST_F(CopyMoveTest, CopyOntoTheSameFileIsRefusedAndKeepsTheSource)
{
    TestFolder::WriteText(Disk("keep.txt"), "precious");
    // A hard link is a second name for the same file with an unrelated path, so it is caught only
    // by IsSameFile and not by comparing texts.
    ASSERT_EQ(link(Disk("keep.txt").c_str(), Disk("hardlink.txt").c_str()), 0);
    ASSERT_EQ(mkdir(Disk("sub").c_str(), 0777), 0);
    // The bare "keep.txt" is the same file only while relative paths resolve to the test folder.
    const std::string spellings[] = {Disk("keep.txt"), "keep.txt", Disk("sub/../keep.txt"), Disk("hardlink.txt")};
    for (const std::string& to : spellings)
    {
        EXPECT_FALSE(Copy(Disk("keep.txt"), to, kCopyReplace)) << to;
        EXPECT_EQ(TestFolder::ReadText(Disk("keep.txt")), "precious") << to;
        FileSystemEntry a(Disk("keep.txt").c_str()), b(to.c_str());
        // Called directly because Move would try a rename first. A refusal that came after the
        // copy attempt would let the clean-up delete the file.
        EXPECT_FALSE(a.MoveByCopy(b, kCopyReplace)) << to;
        EXPECT_EQ(TestFolder::ReadText(Disk("keep.txt")), "precious") << to;
    }
    m_Fault.AddFile("fault:same", "x");
    EXPECT_FALSE(Copy("fault:same", "fault:same", kCopyReplace));
    EXPECT_EQ(m_Fault.Data("fault:same"), "x");
}

TEST_F(CopyMoveTest, CopyOfADirectoryIntoItselfIsRefused)
{
    ASSERT_EQ(mkdir(Disk("tree").c_str(), 0777), 0);
    TestFolder::WriteText(Disk("tree/f"), "f");
    // IsSameFile does not apply here, as the target does not exist. The refusal comes from the
    // prefix test, where the absolute path of "tree/" begins that of "tree/inner".
    EXPECT_FALSE(Copy(Disk("tree"), Disk("tree/inner"), 0));
    // The target was not even created, which shows that the refusal comes before CreateDirectory.
    EXPECT_FALSE(TestFolder::Present(Disk("tree/inner")));
}

// ---- MoveByCopy and Move --------------------------------------------------------

TEST_F(CopyMoveTest, MoveWithinOneHandlerRenames)
{
    m_Fault.AddFile("fault:a", "A");
    EXPECT_TRUE(Move("fault:a", "fault:b", 0));
    EXPECT_FALSE(m_Fault.Has("fault:a"));
    EXPECT_EQ(m_Fault.Data("fault:b"), "A");
    // No copy call means the rename alone did the work.
    EXPECT_EQ(m_Fault.copyFileCalls, 0);
}

TEST_F(CopyMoveTest, MoveFailingWithAnotherErrorDoesNotCopy)
{
    m_Fault.AddFile("fault:a", "A");
    // Access denied is neither of the two errors that lead to copying, so Move returns false at
    // once and "fault:b" is not made.
    m_Fault.moveFileError = kFileErrorAccessDenied;
    m_Fault.failures = {"MoveFile fault:a"};
    FileSystemEntry a("fault:a"), b("fault:b");
    EXPECT_FALSE(a.Move(b, 0));
    EXPECT_EQ(a.GetLastError(), kFileErrorAccessDenied);
    EXPECT_FALSE(m_Fault.Has("fault:b"));
}

TEST_F(CopyMoveTest, MoveOfAFileBetweenHandlersCopiesThenDeletesTheSource)
{
    TestFolder::WriteText(Disk("f.txt"), "file");
    FileSystemEntry a(Disk("f.txt").c_str()), b("fault:f");
    EXPECT_TRUE(a.Move(b, 0));
    // Move marks the source with kFileErrorNotSameDevice before it falls back to copying; after a
    // success that mark must be gone.
    EXPECT_EQ(a.GetLastError(), kFileErrorNone);
    EXPECT_FALSE(TestFolder::Present(Disk("f.txt")));
    EXPECT_EQ(m_Fault.Data("fault:f"), "file");
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(CopyMoveTest, MoveByCopyOfAFileWhoseSourceCannotBeDeletedRemovesTheCopy)
{
    m_Fault.AddFile("fault:stuck", "S");
    // The copy succeeds and then the source refuses to go, so MoveByCopy deletes the copy again.
    // That clean-up works, and so nothing is logged.
    m_Fault.failures = {"Delete fault:stuck"};
    EXPECT_FALSE(Move("fault:stuck", Disk("out.txt"), 0));
    EXPECT_TRUE(m_Fault.Has("fault:stuck"));
    EXPECT_FALSE(TestFolder::Present(Disk("out.txt")));
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(CopyMoveTest, FailedCleanupIsLoggedWithBothPaths)
{
    // The copy fails at close and the half-written destination cannot go.
    TestFolder::WriteText(Disk("f.txt"), "file");
    // The close makes Copy return false after the bytes were written; the failing delete then
    // leads to the clean-up message. The source was not touched.
    m_Fault.failures = {"Close fault:dst", "Delete fault:dst"};
    EXPECT_FALSE(Move(Disk("f.txt"), "fault:dst", 0));
    EXPECT_TRUE(TestFolder::Present(Disk("f.txt")));
    EXPECT_TRUE(m_Log.Contains("Unable to cleanup copied data after failed file move operation from '" + Disk("f.txt") +
                               "' to 'fault:dst'."));

    // The source cannot be deleted and neither can the copy.
    m_Log.Clear();
    m_Fault.AddFile("fault:stuck", "S");
    m_Fault.failures = {"Delete fault:stuck", "Delete fault:copy"};
    FileSystemEntry a("fault:stuck"), b("fault:copy");
    // Called directly, since Move would simply rename within the one handler. Here CopyFile makes
    // "fault:copy", then both deletes fail in turn.
    EXPECT_FALSE(a.MoveByCopy(b, 0));
    EXPECT_TRUE(m_Log.Contains(
        "Unable to cleanup copied data after failed file move operation from 'fault:stuck' to 'fault:copy'."));
    EXPECT_EQ(m_Log.Entries()[0].type, kLogTypeError);
}

TEST_F(CopyMoveTest, DirectoryMoveRenamesTheSourceAsideThenDeletesIt)
{
    ASSERT_EQ(mkdir(Disk("d").c_str(), 0777), 0);
    TestFolder::WriteText(Disk("d/x"), "X");
    m_Fault.failures.clear();
    // The files are streamed to the handler, then "d" is renamed to "d.tmp" on disk and deleted
    // there. Checking both names shows that neither step was left half done.
    EXPECT_TRUE(Move(Disk("d"), "fault:d", 0));
    EXPECT_FALSE(TestFolder::Present(Disk("d")));
    EXPECT_FALSE(TestFolder::Present(Disk("d.tmp")));
    EXPECT_EQ(m_Fault.Data("fault:d/x"), "X");
}

TEST_F(CopyMoveTest, DirectoryMoveDeletesTheSourceWhenRenamingIsNotSupported)
{
    m_Fault.AddDirectory("fault:d");
    m_Fault.AddFile("fault:d/x", "X");
    // The refused rename gives kFileErrorNotSupported, so MoveByCopy deletes "fault:d" under its
    // own name and "fault:d.tmp" never appears.
    m_Fault.moveFileSupported = false;
    FileSystemEntry a("fault:d"), b(Disk("d").c_str());
    EXPECT_TRUE(a.Move(b, 0));
    EXPECT_FALSE(m_Fault.Has("fault:d"));
    EXPECT_FALSE(m_Fault.Has("fault:d.tmp"));
    EXPECT_EQ(TestFolder::ReadText(Disk("d/x")), "X");
}

TEST_F(CopyMoveTest, DirectoryMoveWhoseRenameFailsOtherwiseUndoesTheCopy)
{
    m_Fault.AddDirectory("fault:d");
    m_Fault.AddFile("fault:d/x", "X");
    // The handlers differ, so Move copies; renaming the source aside then
    // fails with access denied, so the copy is removed again.
    m_Fault.moveFileError = kFileErrorAccessDenied;
    m_Fault.failures = {"MoveFile fault:d"};
    FileSystemEntry a("fault:d"), b(Disk("d").c_str());
    EXPECT_FALSE(a.Move(b, 0));
    // The rename failed before anything was deleted, so the source still has its child.
    EXPECT_TRUE(m_Fault.Has("fault:d/x"));
    EXPECT_FALSE(TestFolder::Present(Disk("d")));
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(CopyMoveTest, DirectoryMoveRollsBackWhenTheSourceCannotBeDeleted)
{
    m_Fault.AddDirectory("fault:d");
    m_Fault.AddFile("fault:d/x", "X");
    // The rename to "fault:d.tmp" works but deleting it fails. By then "fault:d" no longer exists,
    // so finding its file afterwards proves that it was copied back from the disk.
    m_Fault.failures = {"Delete fault:d.tmp"};
    FileSystemEntry a("fault:d"), b(Disk("d").c_str());
    EXPECT_FALSE(a.Move(b, 0));
    EXPECT_EQ(a.GetLastError(), kFileErrorAccessDenied); // taken from the renamed folder
    // The copy went back onto the source path.
    EXPECT_EQ(m_Fault.Data("fault:d/x"), "X");
    EXPECT_EQ(m_Log.Count(), 0u);

    // When copying back fails too, the rollback message names the backup.
    m_Fault.nodes.clear();
    // A new name is used because the disk folder "d" from the first half is still there.
    m_Fault.AddDirectory("fault:e");
    m_Fault.AddFile("fault:e/x", "X");
    // On the way out "fault:e/x" is only read, so the write failure strikes when the data is
    // copied back.
    m_Fault.failures = {"Delete fault:e.tmp", "Write fault:e/x"};
    FileSystemEntry c("fault:e"), d(Disk("e").c_str());
    EXPECT_FALSE(c.Move(d, 0));
    const std::string e = Disk("e");
    // The destination and the backup are the same path here, because the only complete copy under
    // a plain name is the one on disk.
    EXPECT_TRUE(m_Log.Contains("Error while rolling data back after failed file move operation from 'fault:e' to '" +
                               e + "'. Backup is located at '" + e + "'"));
    EXPECT_EQ(TestFolder::ReadText(e + "/x"), "X");
}

TEST_F(CopyMoveTest, MoveKeepingABackupLeavesNoneOnSuccess)
{
    TestFolder::WriteText(Disk("new.txt"), "new");
    m_Fault.AddFile("fault:dst", "old");
    // "fault:dst" is renamed to "fault:dst.bak", the new file is copied in, and the backup is
    // deleted at the end.
    EXPECT_TRUE(Move(Disk("new.txt"), "fault:dst", kMoveKeepBackup));
    EXPECT_EQ(m_Fault.Data("fault:dst"), "new");
    EXPECT_FALSE(m_Fault.Has("fault:dst.bak"));
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(CopyMoveTest, MoveKeepingABackupRestoresTheDestinationOnFailure)
{
    TestFolder::WriteText(Disk("new.txt"), "new");
    m_Fault.AddFile("fault:dst", "old");
    // The failed write leaves an empty "fault:dst". MoveByCopy deletes it, and the backup is then
    // renamed back over the free path.
    m_Fault.failures = {"Write fault:dst"};
    EXPECT_FALSE(Move(Disk("new.txt"), "fault:dst", kMoveKeepBackup));
    EXPECT_EQ(m_Fault.Data("fault:dst"), "old");
    EXPECT_FALSE(m_Fault.Has("fault:dst.bak"));
    EXPECT_TRUE(TestFolder::Present(Disk("new.txt")));
}

TEST_F(CopyMoveTest, BackupBranchesThatFailAreReportedOrLogged)
{
    TestFolder::WriteText(Disk("new.txt"), "new");

    // The backup path belongs to another handler: no move at all.
    m_Fault.AddFile("fault:dst", "old");
    // "fault:dst.bak" now binds to another handler, so SharesHandlers fails and the error is set
    // on the destination, not on the source.
    m_Fault.servesBackups = false;
    FileSystemEntry a(Disk("new.txt").c_str()), b("fault:dst");
    EXPECT_FALSE(a.Move(b, kMoveKeepBackup));
    EXPECT_EQ(b.GetLastError(), kFileErrorNotSameDevice);
    EXPECT_EQ(m_Fault.Data("fault:dst"), "old");
    m_Fault.servesBackups = true;

    // The destination cannot be renamed to its backup.
    m_Fault.failures = {"MoveFile fault:dst"};
    // The error is the default kFileErrorFailed, and Move returns before copying anything.
    EXPECT_FALSE(Move(Disk("new.txt"), "fault:dst", kMoveKeepBackup));
    EXPECT_EQ(m_Fault.Data("fault:dst"), "old");

    // Success, but the backup cannot be deleted.
    m_Fault.failures = {"Delete fault:dst.bak"};
    // The move succeeds in spite of the backup that stays behind, so "new.txt" is gone from here
    // on.
    EXPECT_TRUE(Move(Disk("new.txt"), "fault:dst", kMoveKeepBackup));
    EXPECT_TRUE(m_Log.Contains("Unable to delete backup after file move operation from '" + Disk("new.txt") +
                               "' to 'fault:dst'."));

    // Failure, and the backup cannot be moved back.
    m_Log.Clear();
    // A second source file is needed because the move above used up the first. Clearing the nodes
    // drops the backup it left.
    TestFolder::WriteText(Disk("new2.txt"), "new2");
    m_Fault.nodes.clear();
    m_Fault.AddFile("fault:dst", "old");
    // The write failure starts the roll-back, and the rename failure stops it, so the old content
    // stays under the ".bak" name that the message gives.
    m_Fault.failures = {"Write fault:dst", "MoveFile fault:dst.bak"};
    EXPECT_FALSE(Move(Disk("new2.txt"), "fault:dst", kMoveKeepBackup));
    EXPECT_EQ(m_Fault.Data("fault:dst.bak"), "old");
    EXPECT_TRUE(m_Log.Contains("Error while rolling data back after failed file move operation from '" +
                               Disk("new2.txt") + "' to 'fault:dst'. Backup is located at 'fault:dst.bak'"));

    // With kMoveReplace no backup is made.
    m_Fault.nodes.clear();
    m_Fault.failures.clear();
    m_Fault.AddFile("fault:dst", "old");
    // kMoveReplace outweighs kMoveKeepBackup. The flag reaches Copy as kCopyReplace, so the old
    // destination is deleted before the new data is written.
    EXPECT_TRUE(Move(Disk("new2.txt"), "fault:dst", kMoveKeepBackup | kMoveReplace));
    EXPECT_EQ(m_Fault.Data("fault:dst"), "new2");
}
