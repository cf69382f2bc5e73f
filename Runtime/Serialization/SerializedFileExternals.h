#pragma once
// The external reference table of a serialized file: FileIdentifier records
// kept in chunks of 1,024 so that appending never moves the records already
// handed out. The chunk table lives under "DynamicArray", the chunks under
// "Serialization". Owned by its SerializedFile; one thread at a time.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/SerializedFileFormat.h"

#include <cstddef>

class SerializedFileExternals
{
public:
    enum
    {
        kChunkSize = 1024
    };

    SerializedFileExternals() : m_Chunks(kMemDynamicArray) {}
    ~SerializedFileExternals() { clear(); }
    SerializedFileExternals(const SerializedFileExternals&) = delete;
    SerializedFileExternals& operator=(const SerializedFileExternals&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    FileIdentifier& operator[](size_t i) { return m_Chunks[i / kChunkSize][i % kChunkSize]; }
    const FileIdentifier& operator[](size_t i) const { return m_Chunks[i / kChunkSize][i % kChunkSize]; }

    void push_back(const FileIdentifier& value);
    // Grows with empty records or shrinks from the end.
    void resize(size_t count);
    void clear();

private:
    dynamic_array<FileIdentifier*> m_Chunks;
    size_t m_Size = 0;
};
