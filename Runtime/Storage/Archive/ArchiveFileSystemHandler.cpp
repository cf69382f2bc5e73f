/*
 * Answers file system calls from the node lists of archive readers. At the centre is an ordered
 * map from mount prefix plus node path to a reader and its node: adding an archive writes into it,
 * and removing one repairs just the keys that archive gave up. Lookups strip the root from a path
 * and search the map under the lock. Opening a path attaches an ArchiveNodeFile to the entry, and
 * later reads and seeks go through that object without touching the map. Map entries point into a
 * reader's own node list, so a reader must outlive its entries.
 */
#include "Runtime/Storage/Archive/ArchiveFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Storage/Archive/ArchiveNodeFile.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
// The cast is unchecked, so the entry's handler data must be what Open stored or null. Close sets
// it back to null, which the callers test for.
ArchiveNodeFile* NodeFileOf(FileSystemEntry& entry)
{
    return static_cast<ArchiveNodeFile*>(entry.GetHandlerData());
}

// The comparison ends at the text's NUL, so a text shorter than the prefix does not match. An
// empty prefix matches everything.
inline bool StartsWith(const char* text, const QueltStr& prefix)
{
    return strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

inline bool StartsWith(const QueltStr& text, const char* prefix, size_t length)
{
    return text.size() >= length && text.compare(0, length, prefix, length) == 0;
}
} // namespace

ArchiveFileSystemHandler::ArchiveFileSystemHandler(const char* root)
    : m_Root(root ? root : ""), m_Archives(kMemDynamicArray)
{
    // Listing puts its own "/" between root and key, so the stored root must not end in that one.
    // A root of just "/" becomes empty.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
}

ArchiveFileSystemHandler::~ArchiveFileSystemHandler()
{
    MutexAutoLock lock(m_Lock);
    // The map entries point at readers and their nodes, so they go before the references are given
    // up. Readers from AddArchive are merely forgotten, since no reference to them was taken.
    m_Nodes.clear();
    for (auto& mounted : m_MountedReaders)
        mounted.second->Release();
    m_MountedReaders.clear();
    m_Archives.clear();
}

// ---- archives ---------------------------------------------------------------

bool ArchiveFileSystemHandler::MountArchive(const QueltStr& path, const QueltStr& mountPrefix)
{
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    // The file is opened before the lock is taken, so lookups do not wait for it. A path that is
    // already mounted is therefore noticed only at the emplace below, and the fresh reader is
    // released again.
    if (reader->Open(path) != 0)
    {
        reader->Release();
        return false;
    }
    // AddNodes builds its keys from the prefix, so it has to be set by then.
    reader->SetMountPrefix(mountPrefix);

    MutexAutoLock lock(m_Lock);
    if (!m_MountedReaders.emplace(path, reader).second)
    {
        reader->Release();
        return false;
    }
    AddNodes(reader);
    return true;
}

bool ArchiveFileSystemHandler::AddArchive(ArchiveStorageReader* reader)
{
    MutexAutoLock lock(m_Lock);
    AddNodes(reader);
    return true;
}

// Runs under the caller's lock. No separator is put in: prefix "data/" and node "a.txt" give
// "data/a.txt", while prefix "data" would give "dataa.txt". The address of each node is stored, so
// the reader's list must stay in place while its entries exist.
void ArchiveFileSystemHandler::AddNodes(ArchiveStorageReader* reader)
{
    m_Archives.push_back(reader);
    const QueltStr& prefix = reader->GetMountPrefix();
    for (const ArchiveNode& node : reader->GetNodes())
        m_Nodes[prefix + node.path] = NodeRef{reader, &node};
}

bool ArchiveFileSystemHandler::RemoveArchive(ArchiveStorageReader* reader)
{
    MutexAutoLock lock(m_Lock);
    ArchiveStorageReader** found = std::find(m_Archives.begin(), m_Archives.end(), reader);
    // A reader that is not in the list is no error; there is nothing to undo.
    if (found == m_Archives.end())
        return true;
    // Taken out first, so that the replay below cannot bring this reader's nodes back.
    m_Archives.erase(found);

    // Only the keys that answer from this reader go; a key another archive
    // answers for stays as it is.
    std::set<QueltStr, std::less<QueltStr>, stl_allocator<QueltStr, kMemFile>> erased;
    const QueltStr& prefix = reader->GetMountPrefix();
    for (const ArchiveNode& node : reader->GetNodes())
    {
        QueltStr key = prefix + node.path;
        NodeTable::iterator it = m_Nodes.find(key);
        if (it != m_Nodes.end() && it->second.reader == reader)
        {
            m_Nodes.erase(it);
            erased.insert(std::move(key));
        }
    }
    if (erased.empty())
        return true;

    // What the removed nodes shadowed answers again: replaying the remaining
    // archives in the order they were added leaves the last one's node.
    for (ArchiveStorageReader* remaining : m_Archives)
    {
        const QueltStr& remainingPrefix = remaining->GetMountPrefix();
        for (const ArchiveNode& node : remaining->GetNodes())
        {
            QueltStr key = remainingPrefix + node.path;
            // With A, B and C added in that order and all holding "x", removing C erases "x", A
            // writes it and B overwrites it, so B answers. Keys outside the set already have the
            // right answer and are left alone.
            if (erased.count(key))
                m_Nodes[key] = NodeRef{remaining, &node};
        }
    }
    return true;
}

bool ArchiveFileSystemHandler::HasArchives()
{
    MutexAutoLock lock(m_Lock);
    return !m_Archives.empty();
}

// ---- lookup -----------------------------------------------------------------

const char* ArchiveFileSystemHandler::LookupKey(const char* path) const
{
    // With root "archive:", both "archive:/a/b" and "a/b" give "a/b". The result points into the
    // caller's text and lives only as long as that does.
    if (StartsWith(path, m_Root))
        path += m_Root.size();
    if (*path == '/')
        ++path;
    return path;
}

// The pointer leads into the map, so it may be used only while the lock is held; a removal could
// erase the entry afterwards.
const ArchiveFileSystemHandler::NodeRef* ArchiveFileSystemHandler::FindNode(const char* path) const
{
    NodeTable::const_iterator it = m_Nodes.find(QueltStr(LookupKey(path)));
    return it == m_Nodes.end() ? nullptr : &it->second;
}

bool ArchiveFileSystemHandler::Exists(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    return FindNode(entry.GetPath()) != nullptr;
}

bool ArchiveFileSystemHandler::IsDirectory(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    const NodeRef* found = FindNode(entry.GetPath());
    return found && (found->node->flags & kNodeFlagDirectory) != 0;
}

bool ArchiveFileSystemHandler::GetParentDirectory(const char* path, QueltStr& out)
{
    // The parent's text is written to out even when no node is found for it and the result is
    // false.
    out = GetParentPath(QueltStr(path));
    MutexAutoLock lock(m_Lock);
    return FindNode(out.c_str()) != nullptr;
}

bool ArchiveFileSystemHandler::ServesPath(const char* path)
{
    return strstr(path, m_Root.c_str()) != nullptr;
}

QueltStr ArchiveFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Root, QueltStr(path));
}

bool ArchiveFileSystemHandler::IsAbsolutePath(const char* path)
{
    return StartsWith(path, m_Root);
}

bool ArchiveFileSystemHandler::MoveFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    // Both entries get the error, so the refusal can be read from either one.
    source.SetLastError(kFileErrorNotSupported);
    destination.SetLastError(kFileErrorNotSupported);
    return false;
}

// ---- open files ---------------------------------------------------------------

bool ArchiveFileSystemHandler::Open(FileSystemEntry& entry, FileOpenMode mode, int)
{
    if (mode != kFileModeRead)
        return false;
    ArchiveNodeFile* file = nullptr;
    {
        // The reference is taken under the lock, so a concurrent RemoveArchive
        // cannot let the caller release the reader in between.
        MutexAutoLock lock(m_Lock);
        const NodeRef* found = FindNode(entry.GetPath());
        if (!found)
            return false;
        file = QUELT_NEW(ArchiveNodeFile, kMemFile)(found->reader, found->node);
    }
    // The entry is filled only once a node was found, so a failed open leaves it as it was. Naming
    // this object in both handler slots routes the entry's later calls back here.
    entry.SetHandlerData(file);
    entry.SetHandlers(this, this);
    return true;
}

bool ArchiveFileSystemHandler::Close(FileSystemEntry& entry)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    if (!file)
        return false;
    QUELT_DELETE(file, kMemFile);
    // Clearing the pointer makes a second Close return false instead of deleting the file twice.
    entry.SetHandlerData(nullptr);
    entry.SetLastError(kFileErrorNone);
    return true;
}

bool ArchiveFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    // Without an open file the result is false and countOut is not written; the other transfer
    // calls below behave alike.
    return file && file->Read(size, buffer, countOut);
}

bool ArchiveFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                      uint64_t* countOut)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    return file && file->ReadAt(position, size, buffer, countOut);
}

bool ArchiveFileSystemHandler::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    return file && file->Write(size, buffer, countOut);
}

bool ArchiveFileSystemHandler::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                       uint64_t* countOut)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    return file && file->WriteAt(position, size, buffer, countOut);
}

bool ArchiveFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    return file && file->Seek(offset, origin);
}

uint64_t ArchiveFileSystemHandler::GetPosition(FileSystemEntry& entry)
{
    ArchiveNodeFile* file = NodeFileOf(entry);
    // Without an open file this gives 0, the same as a file at its start.
    return file ? file->GetPosition() : 0;
}

uint64_t ArchiveFileSystemHandler::Size(FileSystemEntry& entry)
{
    // An open file answers by itself, without the lock. For a closed entry a path that is not
    // found gives 0, just like an empty node, so Exists is needed to tell them apart.
    if (ArchiveNodeFile* file = NodeFileOf(entry))
        return file->Size();
    // The node table changes under this lock; the lookup must not race it.
    MutexAutoLock lock(m_Lock);
    const NodeRef* found = FindNode(entry.GetPath());
    return found ? found->node->size : 0;
}

// ---- listing ------------------------------------------------------------------

bool ArchiveFileSystemHandler::Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive,
                                         int filterFlags)
{
    const char* given = path.GetPath();
    // Items are returned in the form the caller used: with the root in front if the given path had
    // it, as bare keys otherwise.
    const bool withRoot = StartsWith(given, m_Root);
    QueltStr directory(LookupKey(given));
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();

    MutexAutoLock lock(m_Lock);
    NodeTable::const_iterator it;
    if (directory.empty())
        it = m_Nodes.begin();
    else
    {
        // A directory needs a node of its own to be listed. The walk starts just after that node,
        // so the directory does not list itself.
        it = m_Nodes.find(directory);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }

    // Items of a directory are the keys that begin with its text and a "/".
    // Keys that merely begin with its text ("ab" after "a") sort among them
    // and are stepped over, not listed.
    const QueltStr inside = directory.empty() ? QueltStr() : directory + "/";
    const size_t n = inside.size();
    bool any = false;
    // Keys that begin with the same text lie together in the map, so the first one that does not
    // ends the walk. For "a" with keys "a", "a-b", "a/x", "ab" and "b", it steps over "a-b", takes
    // "a/x", steps over "ab" and stops at "b".
    for (; it != m_Nodes.end() && StartsWith(it->first, directory.c_str(), directory.size()); ++it)
    {
        const QueltStr& key = it->first;
        if (!StartsWith(key, inside.c_str(), n))
            continue;
        // Set before the depth and filter tests, so the result is true even when everything inside
        // was filtered out, and false for a directory with nothing in it.
        any = true;
        // Another "/" past the directory's own text means a deeper level: listing "a" takes "a/x"
        // but not "a/x/y".
        if (!recursive && key.find('/', n) != QueltStr::npos)
            continue;

        DirectoryEntry item;
        if (withRoot)
            item.SetPath((m_Root + "/" + key).c_str());
        else
            item.SetPath(key.c_str());
        item.isDirectory = (it->second.node->flags & kNodeFlagDirectory) != 0;
        const char* name = FindLastPathPart(key.c_str(), key.size());
        if (!IsFilteredOut(name, item.isDirectory, false, filterFlags))
            out.push_back(item);
    }
    return any;
}
