#pragma once
// The open-file stream over one node of an archive: the archive handler keeps
// it as an entry's handler data. Holds one reference to its reader for its
// whole life, so an open node stays readable after its archive was removed
// from the handler. One thread at a time; reads go straight to the reader,
// which is safe for concurrent use.
//
// kSeekEnd counts back from the node size (target = size - offset), and a
// target must lie below the size.

#include "Runtime/Storage/FileSystem/FileStream.h"

#include <cstdint>

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveNodeFile : public FileStream
{
public:
    // Takes a reference to the reader; node points into the reader's nodes.
    ArchiveNodeFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveNodeFile() override;
    ArchiveNodeFile(const ArchiveNodeFile&) = delete;
    ArchiveNodeFile& operator=(const ArchiveNodeFile&) = delete;

    bool IsOpen() override { return true; }
    bool Close() override { return true; }
    bool Read(uint64_t size, void* buffer, uint64_t* countOut) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* countOut) override;
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, int origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override;
    bool Flush() override { return true; }

    ArchiveStorageReader* GetReader() const { return m_Reader; }
    const ArchiveNode* GetNode() const { return m_Node; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};
