/*
 * Keeps one shared handler in the file system for as long as at least one bundle archive is
 * registered. Registering and unregistering change the mount state and the inner handler's
 * archives under one lock. Binding an entry hands it on to the inner handler, so later file
 * operations do not come back here.
 */
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Storage/Archive/ArchiveFileSystemHandler.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include <cstring>

namespace
{
const char* gArchiveRedirectRoot = "archive:/";
ArchiveRedirectFileSystemHandler* gArchiveRedirectHandler = nullptr;
// Bundles may be loaded on several threads; the first of them makes the
// instance.
Mutex gArchiveRedirectCreateLock;

void DestroyArchiveRedirectHandler(void*)
{
    // The same lock as in the getter, so destruction cannot overlap with creation.
    MutexAutoLock lock(gArchiveRedirectCreateLock);
    if (gArchiveRedirectHandler)
        QUELT_DELETE(gArchiveRedirectHandler, kMemFile);
    // Cleared so that a later call of the getter makes a new instance instead of returning the
    // deleted one.
    gArchiveRedirectHandler = nullptr;
}

StaticInitCleanupRegistrar gArchiveRedirectCleanup(nullptr, &DestroyArchiveRedirectHandler, 0);
} // namespace

ArchiveRedirectFileSystemHandler& GetArchiveRedirectHandler()
{
    // Covers both the check and the creation. Without it, two threads could each see null and make
    // an instance.
    MutexAutoLock lock(gArchiveRedirectCreateLock);
    if (!gArchiveRedirectHandler)
        gArchiveRedirectHandler = QUELT_NEW(ArchiveRedirectFileSystemHandler, kMemFile)(gArchiveRedirectRoot);
    return *gArchiveRedirectHandler;
}

ArchiveRedirectFileSystemHandler::ArchiveRedirectFileSystemHandler(const char* root)
    : m_Root(root ? root : ""), m_InnerHandler(nullptr), m_Mounted(false)
{
}

ArchiveRedirectFileSystemHandler::~ArchiveRedirectFileSystemHandler()
{
    MutexAutoLock lock(m_Lock);
    // Bundles still registered at shut-down would otherwise leave the file
    // system holding a destroyed handler.
    if (m_Mounted && IsFileSystemCreated())
        GetFileSystem()->Unmount(this);
    m_Mounted = false;
    if (m_InnerHandler)
        QUELT_DELETE(m_InnerHandler, kMemFile);
    m_InnerHandler = nullptr;
}

bool ArchiveRedirectFileSystemHandler::RegisterArchive(ArchiveStorageReader* reader)
{
    // Held across the whole step so that a concurrent unregistration of the
    // last archive cannot unmount the handler after this one was added.
    MutexAutoLock lock(m_Lock);
    if (!m_Mounted)
    {
        // A thread that binds an entry right now waits in GetInnerHandler for m_Lock, so it finds
        // the inner handler made below and not the default one.
        GetFileSystem()->Mount(this);
        m_Mounted = true;
    }
    if (!m_InnerHandler)
        m_InnerHandler = QUELT_NEW(ArchiveFileSystemHandler, kMemFile)(m_Root.c_str());
    return m_InnerHandler->AddArchive(reader);
}

void ArchiveRedirectFileSystemHandler::UnregisterArchive(ArchiveStorageReader* reader)
{
    MutexAutoLock lock(m_Lock);
    // Nothing was ever registered, so there is nothing to remove or unmount.
    if (!m_InnerHandler)
        return;
    m_InnerHandler->RemoveArchive(reader);
    // The inner handler stays for later registrations.
    if (m_Mounted && !m_InnerHandler->HasArchives())
    {
        GetFileSystem()->Unmount(this);
        m_Mounted = false;
    }
}

bool ArchiveRedirectFileSystemHandler::IsMountedInFileSystem()
{
    MutexAutoLock lock(m_Lock);
    return m_Mounted;
}

ArchiveFileSystemHandler* ArchiveRedirectFileSystemHandler::GetInnerHandler()
{
    MutexAutoLock lock(m_Lock);
    return m_InnerHandler;
}

bool ArchiveRedirectFileSystemHandler::StartsWithRoot(const char* path) const
{
    // Compares only as many characters as the root has, and case counts. With the root
    // "archive:/", "archive:/x" matches and "archive:x" does not. An empty root would match every
    // path.
    return strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool ArchiveRedirectFileSystemHandler::ServesPath(const char* path)
{
    return StartsWithRoot(path);
}

bool ArchiveRedirectFileSystemHandler::IsAbsolutePath(const char* path)
{
    return StartsWithRoot(path);
}

QueltStr ArchiveRedirectFileSystemHandler::ToAbsolutePath(const char* path)
{
    // A path that already has the root is returned unchanged, so the root is not added twice.
    if (StartsWithRoot(path))
        return QueltStr(path);
    return JoinPath(m_Root, QueltStr(path));
}

void ArchiveRedirectFileSystemHandler::BindEntry(FileSystemEntry& entry)
{
    // Once made, the inner handler lives as long as this one.
    ArchiveFileSystemHandler* inner = GetInnerHandler();
    // The lock is no longer held here, only the pointer read under it is used.
    if (inner)
        inner->BindEntry(entry);
    else if (FileSystemHandler* fallback = GetFileSystem()->GetDefaultHandler())
        fallback->BindEntry(entry);
}

bool ArchiveRedirectFileSystemHandler::NotSupported(FileSystemEntry& entry)
{
    entry.SetLastError(kFileErrorNotSupported);
    return false;
}

DateTime ArchiveRedirectFileSystemHandler::GetModificationTime(FileSystemEntry& entry)
{
    entry.SetLastError(kFileErrorNotSupported);
    return DateTime();
}

bool ArchiveRedirectFileSystemHandler::MoveFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    // Both entries get the error, the source through NotSupported, so the caller can ask either of
    // them.
    destination.SetLastError(kFileErrorNotSupported);
    return NotSupported(source);
}
