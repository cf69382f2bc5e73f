#include "Runtime/Storage/Archive/ArchiveNodeFile.h"

#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileSystemConstants.h"

#include <algorithm>

ArchiveNodeFile::ArchiveNodeFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    m_Reader->AddRef();
}

ArchiveNodeFile::~ArchiveNodeFile()
{
    m_Reader->Release();
}

uint64_t ArchiveNodeFile::Size()
{
    return m_Node->size;
}

bool ArchiveNodeFile::Read(uint64_t size, void* buffer, uint64_t* countOut)
{
    return ReadAt(m_Position, size, buffer, countOut);
}

bool ArchiveNodeFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut)
{
    *countOut = 0;
    if (position > m_Node->size)
        return false;
    const uint64_t wanted = std::min(size, m_Node->size - position);
    // The end of a node is a valid place to read nothing, also for the last
    // node, whose end is the end of the archive's data (where the reader
    // itself refuses).
    if (wanted == 0)
    {
        m_Position = position;
        return true;
    }
    uint64_t count = 0;
    if (!m_Reader->ReadAt(m_Node->offset + position, wanted, buffer, &count))
        return false;
    *countOut = count;
    m_Position = position + count;
    return true;
}

bool ArchiveNodeFile::Seek(int64_t offset, int origin)
{
    uint64_t target;
    switch (origin)
    {
    case kSeekBegin:
        target = uint64_t(offset);
        break;
    case kSeekCurrent:
        target = m_Position + uint64_t(offset);
        break;
    case kSeekEnd:
        target = m_Node->size - uint64_t(offset);
        break;
    default:
        return false;
    }
    // Unsigned: a target before the start wraps to a huge value and fails too.
    if (target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}
