/*
 * Passes file operations to the handler that serves the accessor's own entry. Open stores the
 * entry and marks the accessor opened, and the destructor relies on that mark to close it. The
 * handler is looked up afresh in each operation, because opening or closing can bind the entry to
 * a different one. With no handler, the operations that return bool fail and the size and position
 * are 0.
 */
#include "Runtime/Storage/FileSystem/FileAccessor.h"

#include "Runtime/Storage/FileSystem/FileSystemHandler.h"

FileAccessor::FileAccessor() : m_Opened(false) {}

FileAccessor::~FileAccessor()
{
    if (m_Opened)
        Close();
}

bool FileAccessor::Open(const FileSystemEntry& entry, FileOpenMode mode, int flags)
{
    m_Entry = entry;
    // Set before the handler is asked, so the mark stays even when opening fails, and the
    // destructor then still calls Close.
    m_Opened = true;
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, FileOpenMode mode, int flags)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Close()
{
    // Nothing was opened, so there is nothing to close and no handler is asked.
    if (!m_Opened)
        return true;
    // The mark is left set, so a second Close gets past the test above and fails if the entry no
    // longer has a serving handler.
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->Close(m_Entry);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* countOut)
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->Read(m_Entry, size, buffer, countOut);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut)
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->ReadAt(m_Entry, position, size, buffer, countOut);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* countOut)
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->Write(m_Entry, size, buffer, countOut);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* countOut)
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->WriteAt(m_Entry, position, size, buffer, countOut);
}

bool FileAccessor::Seek(int64_t offset, int origin)
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::GetPosition()
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    // 0 can mean the start of the file or no handler.
    return handler ? handler->GetPosition(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler && handler->SetLength(m_Entry, length);
}

uint64_t FileAccessor::Size()
{
    FileIOHandler* handler = m_Entry.GetServingHandler();
    return handler ? handler->Size(m_Entry) : 0;
}
