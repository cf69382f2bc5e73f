/*
 * Gives one open file a position and an access mode over reference-counted data that other streams
 * may share. The plain read and write calls run through ReadAt and WriteAt at m_Position, and both
 * move the position to the end of the bytes transferred. After Close the data pointer is null, and
 * reads, writes, seeks and resizes are refused.
 */
#include "Runtime/Storage/Memory/MemoryFileStream.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/FileSystem/FileSystemConstants.h"
#include "Runtime/Storage/Memory/MemoryFileData.h"

MemoryFileStream::MemoryFileStream(MemLabelIdentifier label, MemoryFileData* data, int mode)
    : m_Data(data), m_Mode(mode), m_Label(label)
{
    // New block data starts with a count of 1, which is already the stream's own reference, so
    // only data passed in is retained.
    if (m_Data)
        m_Data->Retain();
    else
        m_Data = QUELT_NEW(BlockMemoryFileData, label)(label, BlockMemoryFileData::kDefaultBlockSize);
}

MemoryFileStream::~MemoryFileStream()
{
    Close();
}

bool MemoryFileStream::IsOpen()
{
    return m_Data != nullptr;
}

bool MemoryFileStream::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFileStream::Read(uint64_t size, void* buffer, uint64_t* countOut)
{
    return ReadAt(m_Position, size, buffer, countOut);
}

bool MemoryFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut)
{
    // Write and append modes cannot read. A refused call leaves countOut untouched; at the end of
    // the file the call succeeds with a count of 0.
    if (!m_Data || (m_Mode != kFileModeRead && m_Mode != kFileModeReadWrite))
        return false;
    *countOut = 0;
    if (position >= m_Data->Size())
        return true;
    *countOut = m_Data->Read(position, size, buffer);
    m_Position = position + *countOut;
    return true;
}

bool MemoryFileStream::Write(uint64_t size, const void* buffer, uint64_t* countOut)
{
    return WriteAt(m_Position, size, buffer, countOut);
}

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* countOut)
{
    if (!m_Data || m_Mode == kFileModeRead)
        return false;
    *countOut = m_Data->Write(position, size, buffer);
    m_Position = position + *countOut;
    return true;
}

bool MemoryFileStream::Seek(int64_t offset, int origin)
{
    if (!m_Data)
        return false;
    const uint64_t size = m_Data->Size();
    uint64_t target;
    switch (origin)
    {
    case kSeekBegin:
        target = uint64_t(offset);
        break;
    case kSeekCurrent:
        // A negative offset works through modular addition: position 10 and offset -4 give 6.
        target = m_Position + uint64_t(offset);
        break;
    case kSeekEnd:
        target = size - uint64_t(offset);
        break;
    default:
        return false;
    }
    // Unsigned wrap-around turns a target before the start into a huge one,
    // which this test refuses together with targets past the end.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

uint64_t MemoryFileStream::GetPosition()
{
    return m_Position;
}

bool MemoryFileStream::SetLength(uint64_t length)
{
    if (!m_Data || m_Mode == kFileModeRead)
        return false;
    // m_Position stays put, even when it now lies past the end.
    m_Data->Resize(length);
    return true;
}

uint64_t MemoryFileStream::Size()
{
    return m_Data ? m_Data->Size() : 0;
}

bool MemoryFileStream::Flush()
{
    return true;
}
