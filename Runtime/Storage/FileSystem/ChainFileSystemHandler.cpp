/*
 * Forwards file system questions to a list of handlers, where a handler nearer the end takes
 * precedence. CHAIN_FIRST_TRUE stops at the first handler that answers true and contains the final
 * return false, so it ends the function it stands in. Size, GetModificationTime and the directory,
 * hidden and symbolic link tests instead pick the handler that has the item through FindExisting
 * and ask that one alone. A false result does not tell whether the handlers refused, failed or
 * were absent.
 */
#include "Runtime/Storage/FileSystem/ChainFileSystemHandler.h"

#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include <algorithm>
#include <cstring>

// Every question goes from the last handler in the list to the first.
#define CHAIN_FIRST_TRUE(call)                                                                                         \
    for (size_t i = m_Handlers.size(); i-- > 0;)                                                                       \
        if (m_Handlers[i]->call)                                                                                       \
            return true;                                                                                               \
    return false;

// Takes out every occurrence of the handler and keeps the order of the others, since that order is
// their precedence. The handler itself is not deleted.
void ChainFileSystemHandler::RemoveHandler(FileSystemHandler* handler)
{
    size_t kept = 0;
    // Compacts in place: removing A from [A, B, A, C] writes B to slot 0 and C to slot 1, leaving
    // kept at 2. kept never passes i, so no unread element is overwritten.
    for (size_t i = 0; i < m_Handlers.size(); ++i)
        if (m_Handlers[i] != handler)
            m_Handlers[kept++] = m_Handlers[i];
    // The new size is at most the old one, so no uninitialized element becomes visible.
    m_Handlers.resize_uninitialized(kept);
}

// Returns the handler of highest precedence that reports the entry as existing, or null when none
// does; callers must handle the null.
FileSystemHandler* ChainFileSystemHandler::FindExisting(FileSystemEntry& entry)
{
    // The decrement sits in the test because size_t cannot go below zero: three handlers give 2,
    // 1, 0, and an empty list never enters the loop.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    return nullptr;
}

// A handler that fails to open does not end the search; the next one towards the front is tried
// with the same entry.
bool ChainFileSystemHandler::Open(FileSystemEntry& entry, FileOpenMode mode,
                                  int flags){// The handler that opens binds the entry to itself.
                                             CHAIN_FIRST_TRUE(Open(entry, mode, flags))}

uint64_t ChainFileSystemHandler::Size(FileSystemEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    // The handler found decides even when its answer is 0, so an empty file near the end of the
    // list hides a longer one of the same name nearer the front. 0 also stands for a missing item.
    return handler ? handler->Size(entry) : 0;
}

bool ChainFileSystemHandler::ServesPath(const char* path){CHAIN_FIRST_TRUE(ServesPath(path))}

QueltStr ChainFileSystemHandler::ToAbsolutePath(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        QueltStr result = m_Handlers[i]->ToAbsolutePath(path);
        // A handler signals that it has no mapping by returning the path unchanged, so only a
        // differing result ends the search. A path that no handler changes comes back as given.
        if (result != path)
            return result;
    }
    return QueltStr(path);
}

bool ChainFileSystemHandler::IsAbsolutePath(const char* path)
{
    CHAIN_FIRST_TRUE(IsAbsolutePath(path))
}

bool ChainFileSystemHandler::GetParentDirectory(const char* path, QueltStr& out)
{
    CHAIN_FIRST_TRUE(GetParentDirectory(path, out))
}

const char* ChainFileSystemHandler::GetFileName(const char* path)
{
    // Null from a handler means it has no answer, and the next one is asked.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (const char* name = m_Handlers[i]->GetFileName(path))
            return name;
    return nullptr;
}

bool ChainFileSystemHandler::IsDirectory(FileSystemEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    // Asking for the first true here would mix handlers: if the last one holds "data" as a file
    // and an earlier one as a directory, the answer must be false.
    return handler && handler->IsDirectory(entry);
}

bool ChainFileSystemHandler::IsHidden(FileSystemEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler && handler->IsHidden(entry);
}

bool ChainFileSystemHandler::IsSymbolicLink(FileSystemEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler && handler->IsSymbolicLink(entry);
}

DateTime ChainFileSystemHandler::GetModificationTime(FileSystemEntry& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler ? handler->GetModificationTime(entry) : DateTime();
}

bool ChainFileSystemHandler::IsLocked(FileSystemEntry& entry)
{
    // Unlike the tests above, this does not look for the owner first: one handler that reports a
    // lock is enough.
    CHAIN_FIRST_TRUE(IsLocked(entry))
}

bool ChainFileSystemHandler::ReservedEntryQuery(FileSystemEntry& entry, int value)
{
    CHAIN_FIRST_TRUE(ReservedEntryQuery(entry, value))
}

bool ChainFileSystemHandler::SetAttributes(FileSystemEntry& entry, uint32_t flagsToClear, uint32_t flagsToSet)
{
    CHAIN_FIRST_TRUE(SetAttributes(entry, flagsToClear, flagsToSet))
}

bool ChainFileSystemHandler::CreateFile(FileSystemEntry& entry)
{
    CHAIN_FIRST_TRUE(CreateFile(entry))
}

bool ChainFileSystemHandler::CreateDirectory(FileSystemEntry& entry)
{
    CHAIN_FIRST_TRUE(CreateDirectory(entry))
}

bool ChainFileSystemHandler::Delete(FileSystemEntry& entry, bool recursive)
{
    // Ends at the first handler that succeeds, so an item of the same name in a handler nearer the
    // front is left alone and can then be the one that Exists finds.
    CHAIN_FIRST_TRUE(Delete(entry, recursive))
}

bool ChainFileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out)
{
    CHAIN_FIRST_TRUE(Canonicalize(entry, out))
}

bool ChainFileSystemHandler::Lock(FileSystemEntry& entry, FileLockOperation operation)
{
    CHAIN_FIRST_TRUE(Lock(entry, operation))
}

bool ChainFileSystemHandler::CopyFile(FileSystemEntry& source, FileSystemEntry& destination)
{
    // Both entries go to the same handler, so a copy succeeds only if a single handler can deal
    // with source and destination together.
    CHAIN_FIRST_TRUE(CopyFile(source, destination))
}

bool ChainFileSystemHandler::MoveFile(FileSystemEntry& source,
                                      FileSystemEntry& destination){CHAIN_FIRST_TRUE(MoveFile(source, destination))}

FileEntryInfo ChainFileSystemHandler::ReservedEntryInfo(FileSystemEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FileEntryInfo info = m_Handlers[i]->ReservedEntryInfo(entry);
        // An all-zero record counts as no answer, so the search goes on.
        if (!info.IsZero())
            return info;
    }
    return FileEntryInfo();
}

bool ChainFileSystemHandler::ReservedExistsQuery(FileSystemEntry& entry, bool flag)
{
    CHAIN_FIRST_TRUE(ReservedExistsQuery(entry, flag))
}

bool ChainFileSystemHandler::Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive,
                                       int filterFlags)
{
    bool any = false;
    // The listing merges all handlers rather than stopping at the first. The |= keeps calling
    // Enumerate after any is true, where a short-circuiting || would skip the rest. Nothing here
    // removes duplicates when two handlers list the same name.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any |= m_Handlers[i]->Enumerate(path, out, recursive, filterFlags);
    return any;
}

bool ChainFileSystemHandler::Exists(FileSystemEntry& entry)
{
    CHAIN_FIRST_TRUE(Exists(entry))
}

#undef CHAIN_FIRST_TRUE
