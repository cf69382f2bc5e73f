/*
 * Presents several file system handlers as one. Questions about paths and items, and Open itself,
 * are passed on to the list, while reading, writing and seeking are not: an entry that was opened
 * is bound to the handler that took it, and those calls belong there. No lock guards the list, so
 * changing it must not overlap with a query.
 */
#pragma once
// "Chain": asks an ordered list of handlers (not owned) from the last to the
// first. The default handler once the player data archive is mounted. Any
// thread; the list is set up at start-up.

#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

class ChainFileSystemHandler : public FileSystemHandler
{
public:
    ChainFileSystemHandler() : m_Handlers(kMemFile) {}

    // The newest handler is asked first: after adding A and then B, B can hide items of A. Neither
    // null nor a duplicate is checked for, and the handler must stay alive for as long as it is
    // listed.
    void AddHandler(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
    void RemoveHandler(FileSystemHandler* handler);
    // Gives the live list in the order of adding, so the handler asked first is at the back.
    const dynamic_array<FileSystemHandler*>& GetHandlers() const { return m_Handlers; }

    bool Open(FileSystemEntry& entry, FileOpenMode mode, int flags) override;
    // Reached only if an entry is still served by the chain itself. The stubs for reading and
    // writing fail without setting the count, so a caller must look at the result first.
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    // Succeeds because the chain keeps no state per open file.
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool ServesPath(const char* path) override;
    QueltStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Chain"; }
    bool GetParentDirectory(const char* path, QueltStr& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool ReservedEntryQuery(FileSystemEntry& entry, int value) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t flagsToClear, uint32_t flagsToSet) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    // Goes to the handlers' Delete with recursion on; their own MoveToTrash is not called.
    bool MoveToTrash(FileSystemEntry& entry) override { return Delete(entry, true); }
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, FileLockOperation operation) override;
    bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool MoveFile(FileSystemEntry& source, FileSystemEntry& destination) override;
    FileEntryInfo ReservedEntryInfo(FileSystemEntry& entry) override;
    bool ReservedExistsQuery(FileSystemEntry& entry, bool flag) override;
    bool Enumerate(FileSystemEntry& path, dynamic_array<DirectoryEntry>& out, bool recursive, int filterFlags) override;
    // Reports failure without asking any handler.
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    FileSystemHandler* FindExisting(FileSystemEntry& entry);

    // Position is precedence: the last element is the strongest.
    dynamic_array<FileSystemHandler*> m_Handlers;
};
