/*
 * Binds one file system entry to one accessor for as long as a file is open, and keeps the
 * position after the last transfer. Opening first closes what was held, then allocates both
 * objects; a failed open and a later close free them through the same release step, so the two
 * pointers are set and cleared together. Reads and writes go to the accessor, size and lock
 * requests to the entry.
 */
#include "Runtime/Storage/Files/File.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

namespace
{
const int kOpenTries = 5;
const double kOpenRetryDelay = 0.2;
} // namespace

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Tag(0) {}

File::~File()
{
    Close();
}

void File::Release()
{
    // The accessor's destructor closes once more, which handlers ignore.
    QUELT_DELETE(m_Accessor, kMemResource);
    QUELT_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
    m_Tag = 0;
}

bool File::Open(const FileSystemEntry& entry, FileOpenMode mode, int flags)
{
    // The earlier entry and accessor must go before the pointers below are overwritten. A failed
    // close is logged but does not stop the new open.
    Close();
    m_Position = 0;
    m_Entry = QUELT_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = QUELT_NEW(FileAccessor, kMemResource)();

    const int tries = (flags & kFileOpenRetry) ? kOpenTries : 1;
    for (int i = 0; i < tries; ++i)
    {
        // The wait comes before each retry, so five failed tries sleep four times, 0.8 s in all.
        if (i > 0)
            Thread::Sleep(kOpenRetryDelay);
        if (m_Accessor->Open(*m_Entry, mode, 0))
            return true;
    }
    // Nothing was opened, so there is nothing to close: a handler that
    // refuses to close an unopened entry must not log a close failure here.
    Release();
    return false;
}

bool File::OpenPath(const char* path, FileOpenMode mode, int flags)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

bool File::Close()
{
    bool result = true;
    if (m_Accessor && !m_Accessor->Close())
    {
        QueltStr message("Closing file ");
        message += m_Entry ? m_Entry->GetPath() : "";
        DebugStringToFile(message.c_str(), 0, "", 0, kLogModeError);
        result = false;
    }
    if (m_Accessor || m_Entry)
        Release();
    m_Tag = 0;
    return result;
}

void File::CloseAndClearPath()
{
    Close();
    m_Path.clear();
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!m_Accessor)
        return 0;
    uint64_t count = 0;
    m_Accessor->Read(size, buffer, &count);
    m_Position += count;
    return count;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (!m_Accessor)
        return 0;
    uint64_t count = 0;
    m_Accessor->ReadAt(position, size, buffer, &count);
    // The position is replaced, not advanced: 3 bytes read at 7 leave 10, whatever it was before.
    m_Position = position + count;
    return count;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!m_Accessor)
        return false;
    uint64_t count = 0;
    const bool ok = m_Accessor->Write(size, buffer, &count);
    m_Position += count;
    // A partial write has already moved the position, yet still returns false.
    return ok && count == size;
}

uint64_t File::GetSize()
{
    return m_Entry ? m_Entry->Size() : 0;
}

bool File::Lock(FileLockOperation operation)
{
    return m_Entry && m_Entry->Lock(operation, nullptr);
}
