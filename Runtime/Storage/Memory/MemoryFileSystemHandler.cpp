/*
 * Implements a file system held in memory: one ordered table maps normalised path keys to nodes,
 * where a node with data is a file and one without is a directory. Open attaches a
 * MemoryFileStream to the entry, later calls reach that stream through the entry's handler data,
 * and Close deletes it. The table and the node states are guarded by m_Lock, while file bytes are
 * guarded by their own data object. Directories exist only as entries of their own: creating a
 * file does not create its parents, and children are found by key prefix.
 */
#include "Runtime/Storage/Memory/MemoryFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Storage/FileSystem/FileEntryForStream.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Memory/MemoryFileData.h"
#include "Runtime/Storage/Memory/MemoryFileStream.h"

#include <cstring>

namespace
{
inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Open stores the stream here and Close sets it back to null, so callers test for null before use.
// The cast holds only for entries opened by this handler.
MemoryFileStream* StreamOf(FileSystemEntry& entry)
{
    return static_cast<MemoryFileStream*>(entry.GetHandlerData());
}

// Whether the key lies inside the directory whose key followed by "/" is
// the prefix.
inline bool HasPrefix(const QueltStr& key, const QueltStr& prefix)
{
    // An empty prefix matches every key, which lets Enumerate walk the whole table from the root.
    return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

MemoryFileSystemHandler::MemoryFileSystemHandler(const char* root) : m_Root(root ? root : "")
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // The root directory is the node with the empty key. Delete and MoveFile refuse that key, so
    // it stays until the destructor.
    m_Nodes[QueltStr()] = QUELT_NEW(MemoryFileNode, kMemFile)();
}

MemoryFileSystemHandler::~MemoryFileSystemHandler()
{
    for (auto& item : m_Nodes)
        FreeNode(item.second);
}

void MemoryFileSystemHandler::FreeNode(MemoryFileNode* node)
{
    if (node->data)
        node->data->Release();
    QUELT_DELETE(node, kMemFile);
}

// Turns a path into its table key: cuts everything up to and including the root, skips leading
// separators, drops one trailing separator and lowers ASCII letters. With root "mem:",
// "mem:/Data/A.TXT" becomes "data/a.txt". Null and the root itself give the empty key. The root is
// matched before the letters are lowered, so its case must agree.
QueltStr MemoryFileSystemHandler::MakeKey(const char* path) const
{
    if (!path)
        return QueltStr();
    if (!m_Root.empty())
        if (const char* at = std::strstr(path, m_Root.c_str()))
            path = at + m_Root.size();
    while (IsSeparator(*path))
        ++path;
    QueltStr key(path);
    if (!key.empty() && IsSeparator(key.back()))
        key.pop_back();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

MemoryFileNode* MemoryFileSystemHandler::FindNode(const char* path)
{
    NodeTable::iterator it = m_Nodes.find(MakeKey(path));
    return it == m_Nodes.end() ? nullptr : it->second;
}

MemoryFileNode* MemoryFileSystemHandler::GetOrCreateNode(const char* path, bool directory)
{
    // operator[] inserts a null pointer for a new key, which is how a missing node is recognised.
    // An existing node is returned as it is, even when its kind differs from the one asked for, so
    // Open checks data itself. The caller holds m_Lock, as for FindNode.
    MemoryFileNode*& node = m_Nodes[MakeKey(path)];
    if (!node)
    {
        node = QUELT_NEW(MemoryFileNode, kMemFile)();
        if (!directory)
            node->data = QUELT_NEW(BlockMemoryFileData, kMemFile)(kMemFile, BlockMemoryFileData::kDefaultBlockSize);
    }
    return node;
}

bool MemoryFileSystemHandler::IsEmpty()
{
    MutexAutoLock lock(m_Lock);
    // The root node is not counted: it is there from the constructor on.
    return m_Nodes.size() <= 1;
}

// ---- open files ------------------------------------------------------------

bool MemoryFileSystemHandler::Open(FileSystemEntry& entry, FileOpenMode mode, int)
{
    MemoryFileStream* stream = nullptr;
    m_Lock.Lock();
    if (mode == kFileModeRead)
    {
        MemoryFileNode* node = FindNode(entry.GetPath());
        // A file in the writing state cannot be opened for reading. A directory passes, and its
        // null data makes the stream create empty data of its own.
        if (node && (!node->data || node->state != kMemoryFileWriting))
        {
            node->state = kMemoryFileReading;
            stream = QUELT_NEW(MemoryFileStream, kMemFile)(kMemFile, node->data, kFileModeRead);
        }
    }
    else if (mode == kFileModeWrite || mode == kFileModeReadWrite || mode == kFileModeAppend)
    {
        MemoryFileNode* node = GetOrCreateNode(entry.GetPath(), false);
        // A second open for writing is refused while the state is writing. Open readers do not
        // stop a writer, and they see its changes because the data is shared.
        if (node->data && node->state != kMemoryFileWriting)
        {
            node->state = kMemoryFileWriting;
            stream = QUELT_NEW(MemoryFileStream, kMemFile)(kMemFile, node->data, mode);
            // Write mode empties the file, append only starts at its end, and read-write keeps the
            // content and starts at position 0.
            const bool prepared = mode == kFileModeWrite    ? stream->SetLength(0)
                                  : mode == kFileModeAppend ? stream->Seek(0, kSeekEnd)
                                                            : true;
            if (!prepared)
                stream->Close();
        }
    }
    m_Lock.Unlock();

    if (!stream)
        return false;
    if (!stream->IsOpen())
    {
        QUELT_DELETE(stream, kMemFile);
        entry.SetLastError(kFileErrorFailed);
        return false;
    }
    entry.SetHandlers(this, this);
    entry.SetHandlerData(stream);
    return true;
}

bool MemoryFileSystemHandler::Close(FileSystemEntry& entry)
{
    MemoryFileStream* stream = StreamOf(entry);
    if (!stream)
        return false;
    // The stream must go first: its deletion drops a reference, and the test below takes a count
    // of 1 to mean that only the node still holds the data.
    QUELT_DELETE(stream, kMemFile);
    entry.SetLastError(kFileErrorNone);
    entry.SetHandlerData(nullptr);

    MutexAutoLock lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.GetPath());
    // Back to idle only when no other stream still holds the data.
    if (node && (!node->data || node->data->GetRefCount() == 1))
        node->state = kMemoryFileIdle;
    return true;
}

bool MemoryFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* countOut)
{
    // The count is set to 0 here, since the stream leaves it untouched when it refuses the call.
    MemoryFileStream* stream = StreamOf(entry);
    *countOut = 0;
    return stream && stream->Read(size, buffer, countOut);
}

bool MemoryFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                     uint64_t* countOut)
{
    MemoryFileStream* stream = StreamOf(entry);
    *countOut = 0;
    return stream && stream->ReadAt(position, size, buffer, countOut);
}

bool MemoryFileSystemHandler::Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* countOut)
{
    MemoryFileStream* stream = StreamOf(entry);
    *countOut = 0;
    return stream && stream->Write(size, buffer, countOut);
}

bool MemoryFileSystemHandler::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                      uint64_t* countOut)
{
    MemoryFileStream* stream = StreamOf(entry);
    *countOut = 0;
    return stream && stream->WriteAt(position, size, buffer, countOut);
}

bool MemoryFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    MemoryFileStream* stream = StreamOf(entry);
    return stream && stream->Seek(offset, origin);
}

uint64_t MemoryFileSystemHandler::GetPosition(FileSystemEntry& entry)
{
    MemoryFileStream* stream = StreamOf(entry);
    return stream ? stream->GetPosition() : 0;
}

bool MemoryFileSystemHandler::SetLength(FileSystemEntry& entry, uint64_t length)
{
    MemoryFileStream* stream = StreamOf(entry);
    return stream && stream->SetLength(length);
}

uint64_t MemoryFileSystemHandler::Size(FileSystemEntry& entry)
{
    if (MemoryFileStream* stream = StreamOf(entry))
        return stream->Size();
    MutexAutoLock lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && node->data ? node->data->Size() : 0;
}

// ---- paths -----------------------------------------------------------------

bool MemoryFileSystemHandler::ServesPath(const char* path)
{
    // The root may stand anywhere in the path, in step with MakeKey, whereas IsAbsolutePath wants
    // it at the start. An empty root serves no path.
    return path && !m_Root.empty() && std::strstr(path, m_Root.c_str()) != nullptr;
}

QueltStr MemoryFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Root, QueltStr(path ? path : ""));
}

bool MemoryFileSystemHandler::IsAbsolutePath(const char* path)
{
    return path && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystemHandler::GetParentDirectory(const char* path, QueltStr& out)
{
    out = GetParentPath(QueltStr(path ? path : ""));
    MutexAutoLock lock(m_Lock);
    return FindNode(out.c_str()) != nullptr;
}

const char* MemoryFileSystemHandler::GetFileName(const char* path)
{
    // A forward slash wins over any backslash: "a/b\c" gives "b\c". The result points into path,
    // which must not be null.
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool MemoryFileSystemHandler::IsDirectory(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && !node->data;
}

DateTime MemoryFileSystemHandler::GetModificationTime(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node ? node->modificationTime : DateTime();
}

bool MemoryFileSystemHandler::IsLocked(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.GetPath());
    return node && node->data && node->state == kMemoryFileWriting;
}

bool MemoryFileSystemHandler::Exists(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    return FindNode(entry.GetPath()) != nullptr;
}

bool MemoryFileSystemHandler::IsSameFile(FileSystemEntry& a, FileSystemEntry& b)
{
    return MakeKey(a.GetPath()) == MakeKey(b.GetPath());
}

bool MemoryFileSystemHandler::CreateFile(FileSystemEntry& entry)
{
    MutexAutoLock lock(m_Lock);
    // Test and insertion share one lock, so two threads cannot both create the same key. A
    // directory with this key refuses the file too.
    if (FindNode(entry.GetPath()))
        return false;
    GetOrCreateNode(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystemHandler::CreateDirectory(FileSystemEntry& entry)
{
    const QueltStr path = RemoveLeadingSlash(QueltStr(entry.GetPath()));
    MutexAutoLock lock(m_Lock);
    if (FindNode(path.c_str()))
        return false;
    GetOrCreateNode(path.c_str(), true);
    return true;
}

bool MemoryFileSystemHandler::Delete(FileSystemEntry& entry, bool recursive)
{
    const QueltStr key = MakeKey(entry.GetPath());
    if (key.empty())
        return false;
    MutexAutoLock lock(m_Lock);
    NodeTable::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        const QueltStr prefix = key + "/";
        // Children are not simply the entries after the directory: '-' sorts before '/', so "a-b"
        // lies between "a" and "a/x". Searching for "a/" lands on the first real child, and the
        // other children follow it in one run.
        NodeTable::iterator child = m_Nodes.lower_bound(prefix);
        if (child != m_Nodes.end() && HasPrefix(child->first, prefix) && !recursive)
            return false;
        while (child != m_Nodes.end() && HasPrefix(child->first, prefix))
        {
            // A stream that still reads the file keeps its own reference.
            FreeNode(child->second);
            child = m_Nodes.erase(child);
        }
    }
    FreeNode(it->second);
    m_Nodes.erase(it);
    return true;
}

// Lock and Touch are not supported: both report failure and change nothing.
bool MemoryFileSystemHandler::Lock(FileSystemEntry&, FileLockOperation)
{
    MutexAutoLock lock(m_Lock);
    return false;
}

bool MemoryFileSystemHandler::Touch(FileSystemEntry&)
{
    MutexAutoLock lock(m_Lock);
    return false;
}

bool MemoryFileSystemHandler::MoveFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    const QueltStr sourceKey = MakeKey(source.GetPath());
    bool moved = false;
    if (!sourceKey.empty())
    {
        MutexAutoLock lock(m_Lock);
        NodeTable::iterator from = m_Nodes.find(sourceKey);
        if (from != m_Nodes.end() && from->second->data)
        {
            MemoryFileNode* sourceNode = from->second;
            const QueltStr destinationKey = MakeKey(destination.GetPath());
            NodeTable::iterator to = m_Nodes.find(destinationKey);
            MemoryFileNode* target = to == m_Nodes.end() ? nullptr : to->second;
            // A destination is refused when it is a directory, is in the writing state or is the
            // source itself, where the release below would drop the very data being moved.
            const bool refused =
                target && (!target->data || target->state == kMemoryFileWriting || target == sourceNode);
            if (!refused && !destinationKey.empty())
            {
                // Readers of the replaced file hold their own references, so only the node's is
                // dropped.
                if (target)
                    target->data->Release();
                else
                    target = m_Nodes[destinationKey] = QUELT_NEW(MemoryFileNode, kMemFile)();
                // The destination keeps its own time and state.
                target->data = sourceNode->data;
                // The reference has passed to target, so the source must forget it or FreeNode
                // would release it.
                sourceNode->data = nullptr;
                FreeNode(sourceNode);
                m_Nodes.erase(sourceKey);
                moved = true;
            }
        }
    }
    const int error = moved ? kFileErrorNone : kFileErrorFailed;
    source.SetLastError(error);
    destination.SetLastError(error);
    return moved;
}

bool MemoryFileSystemHandler::Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive,
                                        int filterFlags)
{
    const bool absolute = IsAbsolutePath(path.GetPath());
    QueltStr key = MakeKey(path.GetPath());
    if (!key.empty() && IsSeparator(key.back()))
        key.pop_back();

    MutexAutoLock lock(m_Lock);
    NodeTable::iterator it;
    QueltStr prefix;
    if (key.empty())
    {
        it = m_Nodes.begin();
        ++it; // the root's own key sorts first
    }
    else
    {
        if (m_Nodes.find(key) == m_Nodes.end())
            return false;
        prefix = key + "/";
        it = m_Nodes.lower_bound(prefix);
    }

    for (; it != m_Nodes.end() && HasPrefix(it->first, prefix); ++it)
    {
        const QueltStr& child = it->first;
        // A further slash after the prefix means a deeper level: for "data/", "data/a.txt" is
        // listed, while "data/sub/b.txt" has one at index 8 and needs recursive.
        if (!recursive && child.find('/', prefix.size()) != QueltStr::npos)
            continue;
        const MemoryFileNode* node = it->second;
        const bool isDirectory = node->data == nullptr;
        const QueltStr name = GetLastPathPart(child);
        // Filtering out a directory does not skip its children, which are table entries of their
        // own.
        if (IsFilteredOut(name.c_str(), isDirectory, false, filterFlags))
            continue;
        DirectoryEntry& item = out.emplace_back();
        // Results take the form of the question: with the root when the path began with it,
        // otherwise as bare keys. Both carry the lowered letters.
        if (absolute)
        {
            QueltStr full = m_Root;
            full += '/';
            full += child;
            item.SetPath(full.c_str(), full.size());
        }
        else
            item.SetPath(child.c_str(), child.size());
        item.isDirectory = isDirectory;
        item.isSymbolicLink = false;
        item.isHidden = false;
        item.modificationTime = node->modificationTime;
    }
    return true;
}

// ---- the file system's hooks -------------------------------------------------

MemoryFileSystemHandler* CreateMemoryFileSystemHandler(const char* root)
{
    return QUELT_NEW(MemoryFileSystemHandler, kMemFile)(root);
}

void DestroyMemoryFileSystemHandler(MemoryFileSystemHandler* handler)
{
    QUELT_DELETE(handler, kMemFile);
}

// The conversion to the base class needs the full class definition, which callers of this function
// can do without.
FileSystemHandler* AsFileSystemHandler(MemoryFileSystemHandler* handler)
{
    return handler;
}

// A null handler counts as not empty.
bool MemoryFileSystemHandlerIsEmpty(MemoryFileSystemHandler* handler)
{
    return handler && handler->IsEmpty();
}

void MakeMemoryFileEntry(FileSystemEntry& entryOut, MemLabelIdentifier label, FileOpenMode mode, void* bytes,
                         uint64_t size, bool takeOwnership)
{
    // The count is 1 for the new data, 2 once the stream retains it and 1 after the release below,
    // so closing the stream destroys the data. Bytes not taken over must outlive the stream.
    MemoryFileData* data = QUELT_NEW(ContiguousMemoryFileData, label)(label, bytes, size, takeOwnership);
    MemoryFileStream* stream = QUELT_NEW(MemoryFileStream, label)(label, data, mode);
    // Only the stream's reference is kept.
    data->Release();
    MakeFileEntryForFile(entryOut, label, stream, true);
}
