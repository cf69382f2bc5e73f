/*
 * Holds the single file system object and routes paths to handlers. The constructor makes the
 * local handler, which starts as the default, and the memory handler, which stays unmounted until
 * asked for. Lookups walk the mount table under m_MountLock from the newest entry back, then fall
 * to a default or the local handler. The table only borrows its pointers, while the local, memory,
 * archive and chain handlers are deleted by the destructor. Entries reach this object through
 * GetFileSystem(), so CreateFileSystem must run before paths can be bound.
 */
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Storage/Archive/ArchiveFileSystemHandler.h"
#include "Runtime/Storage/FileSystem/ChainFileSystemHandler.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/FileSystem/LocalFileSystemHandler.h"

#include <algorithm>
#include <cstring>

namespace
{
FileSystem* gFileSystem = nullptr;
// Process-wide, beside the instance: relative paths are joined to it.
char gCurrentDirectory[kFileSystemPathBufferSize] = {0};
} // namespace

FileSystem::FileSystem()
    : m_DefaultHandler(nullptr), m_LocalHandler(nullptr), m_DataArchiveHandler(nullptr), m_DataArchiveChain(nullptr),
      m_MemoryHandler(nullptr), m_Mounted(kMemFile)
{
    m_LocalHandler = QUELT_NEW(LocalFileSystemHandler, kMemFile)();
    m_DefaultHandler = m_LocalHandler;
    m_MemoryHandler = CreateMemoryFileSystemHandler("mem:/");
}

FileSystem::~FileSystem()
{
    // The memory handler leaves the mount table before it is destroyed, so no lookup can meet a
    // dead pointer. The chain is deleted ahead of the archive and local handlers it was given.
    Unmount(GetMemoryHandlerBase());
    if (m_MemoryHandler)
        DestroyMemoryFileSystemHandler(m_MemoryHandler);
    if (m_DataArchiveChain)
        QUELT_DELETE(m_DataArchiveChain, kMemFile);
    if (m_DataArchiveHandler)
        QUELT_DELETE(m_DataArchiveHandler, kMemFile);
    QUELT_DELETE(m_LocalHandler, kMemFile);
}

FileSystemHandler* FileSystem::GetMemoryHandlerBase() const
{
    return m_MemoryHandler ? AsFileSystemHandler(m_MemoryHandler) : nullptr;
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    MutexAutoLock lock(m_MountLock);
    // The decrement sits in the test, so three mounts are visited as 2, 1, 0 and an empty table is
    // skipped without the unsigned index wrapping.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->ServesPath(path))
            return m_Mounted[i];
    return m_DefaultHandler;
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    MutexAutoLock lock(m_MountLock);
    if (handler)
        m_Mounted.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    MutexAutoLock lock(m_MountLock);
    size_t kept = 0;
    // Compacts in place: with M to remove, A M B M becomes A B and kept ends at 2. A handler that
    // is not mounted leaves the table as it was.
    for (size_t i = 0; i < m_Mounted.size(); ++i)
        if (m_Mounted[i] != handler)
            m_Mounted[kept++] = m_Mounted[i];
    m_Mounted.resize_uninitialized(kept);
}

bool FileSystem::IsMounted(const FileSystemHandler* handler) const
{
    MutexAutoLock lock(m_MountLock);
    return std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end();
}

MemoryFileSystemHandler* FileSystem::MountMemoryFileSystem()
{
    // Held across the test and the mount so that two threads cannot both add the handler.
    // IsMounted and Mount lock again on the same thread, so this relies on Mutex being re-entrant.
    MutexAutoLock lock(m_MountLock);
    FileSystemHandler* handler = GetMemoryHandlerBase();
    if (handler && !IsMounted(handler))
        Mount(handler);
    return m_MemoryHandler;
}

void FileSystem::MountDataArchive(const QueltStr& mountPoint, const QueltStr& archivePath)
{
    // The entry binds through GetFileSystem(), so without the global instance it has no resolving
    // handler and the call ends here.
    FileSystemEntry entry(archivePath.c_str());
    if (!entry.GetResolvingHandler() || !entry.Exists())
        return;
    if (m_DataArchiveHandler)
    {
        printf_console("Player data archive is already mounted!\n");
        return;
    }
    // No member changes until the archive has mounted, so a failure leaves the default handler as
    // it was and a later call can try again.
    ArchiveFileSystemHandler* archive = QUELT_NEW(ArchiveFileSystemHandler, kMemFile)(mountPoint.c_str());
    if (!archive->MountArchive(archivePath))
    {
        printf_console("Failed to install Player data archive: %s!\n", archivePath.c_str());
        QUELT_DELETE(archive, kMemFile);
        return;
    }
    // The chain asks its last handler first: the archive, then the disk.
    m_DataArchiveChain = QUELT_NEW(ChainFileSystemHandler, kMemFile)();
    m_DataArchiveChain->AddHandler(m_LocalHandler);
    m_DataArchiveChain->AddHandler(archive);
    m_DataArchiveHandler = archive;
    m_DefaultHandler = m_DataArchiveChain;
}

QueltStr FileSystem::ToAbsolutePath(const char* path)
{
    MutexAutoLock lock(m_MountLock);
    // A path that some mounted handler calls absolute is returned unchanged; the rest go to the
    // local handler, even when the default is the chain.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->IsAbsolutePath(path))
            return QueltStr(path);
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    MutexAutoLock lock(m_MountLock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->IsAbsolutePath(path))
            return true;
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, dynamic_array<DirectoryEntry>& out, bool recursive, int filterFlags)
{
    // Bound as given, without the "\" conversion of SetPath.
    FileSystemEntry entry;
    entry.SetPathOnly(path);
    if (FileSystemHandler* handler = FindHandler(path))
        handler->BindEntry(entry);
    FileSystemHandler* resolving = entry.GetResolvingHandler();
    return resolving && resolving->Enumerate(entry, out, recursive, filterFlags);
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    FileSystemHandler* resolving = entry.GetResolvingHandler();
    if (!resolving)
        return false;
    const bool ok = resolving->Delete(entry, recursive);
    // The delete may have emptied the memory file system, so the handler that did the work is
    // passed on for that test.
    CheckMemoryHandlerAfterDelete(resolving);
    return ok;
}

void FileSystem::CheckMemoryHandlerAfterDelete(FileSystemHandler* resolvingHandler)
{
    MutexAutoLock lock(m_MountLock);
    FileSystemHandler* memory = GetMemoryHandlerBase();
    // This only takes the handler out of the table. The object lives on, and MountMemoryFileSystem
    // can add it again.
    if (memory && resolvingHandler == memory && MemoryFileSystemHandlerIsEmpty(m_MemoryHandler))
        Unmount(memory);
}

QueltStr FileSystem::GetCurrentDirectory() const
{
    return QueltStr(gCurrentDirectory);
}

QueltStr FileSystem::SetCurrentDirectory(const char* path)
{
    QueltStr previous(gCurrentDirectory);
    // Null or an empty path clears the directory. A 2000-byte path keeps 1039 bytes, and its zero
    // lands at index 1039, the last of the 1040-byte buffer.
    const size_t length = path ? std::min(strlen(path), kMaxFileSystemPathLength) : 0;
    if (length)
        memcpy(gCurrentDirectory, path, length);
    gCurrentDirectory[length] = 0;
    return previous;
}

QueltStr FileSystem::GetApplicationPath()
{
    return m_LocalHandler->GetApplicationPath();
}

QueltStr FileSystem::GetApplicationFolder()
{
    return m_LocalHandler->GetApplicationFolder();
}

QueltStr FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

void CreateFileSystem()
{
    if (!gFileSystem)
        gFileSystem = QUELT_NEW(FileSystem, kMemFile)();
}

void DestroyFileSystem()
{
    // The pointer is cleared after the destructor has run, so GetFileSystem() still returns the
    // object during tear-down.
    QUELT_DELETE(gFileSystem, kMemFile);
    gFileSystem = nullptr;
}

FileSystem* GetFileSystem()
{
    return gFileSystem;
}

bool IsFileSystemCreated()
{
    return gFileSystem != nullptr;
}
