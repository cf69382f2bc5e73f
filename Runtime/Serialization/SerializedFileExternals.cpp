/*
 * Appends, shrinks and frees external reference records in raw memory chunks, so record i sits in
 * chunk i / 1024 at slot i % 1024.
 */
#include "Runtime/Serialization/SerializedFileExternals.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

void SerializedFileExternals::push_back(const FileIdentifier& value)
{
    // Shrinking keeps its chunks, so a new one is needed only when every slot is taken.
    if (m_Size == m_Chunks.size() * kChunkSize)
        m_Chunks.push_back(static_cast<FileIdentifier*>(
            QUELT_MALLOC_ALIGNED(kMemSerialization, sizeof(FileIdentifier) * kChunkSize,
                                 alignof(FileIdentifier) < 16 ? 16 : alignof(FileIdentifier))));
    new (&m_Chunks[m_Size / kChunkSize][m_Size % kChunkSize]) FileIdentifier(value);
    ++m_Size;
}

void SerializedFileExternals::resize(size_t count)
{
    while (m_Size > count)
    {
        --m_Size;
        m_Chunks[m_Size / kChunkSize][m_Size % kChunkSize].~FileIdentifier();
    }
    const FileIdentifier empty;
    while (m_Size < count)
        push_back(empty);
}

void SerializedFileExternals::clear()
{
    // Destructors must run while the chunk memory still exists.
    resize(0);
    for (FileIdentifier* chunk : m_Chunks)
        QUELT_FREE(kMemSerialization, chunk);
    m_Chunks.clear_dealloc();
}
