#pragma once
// Bundle files as bytes for the bundle tests: read and written whole, read
// back through the archive reader, and re-packed as one streamed LZMA block.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bundle's uncompressed data and nodes, read back through the reader.
inline bool ReadBundleData(const std::string& path, std::vector<uint8_t>& data, std::vector<ArchiveTestNode>& nodes)
{
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    bool ok = reader->Open(QueltStr(path.c_str())) == 0;
    if (ok)
    {
        data.resize(reader->GetUncompressedDataSize());
        uint64_t got = 0;
        ok = reader->ReadAt(0, data.size(), data.data(), &got) && got == data.size();
        for (const ArchiveNode& node : reader->GetNodes())
            nodes.push_back({node.offset, node.size, node.flags, node.path.c_str()});
    }
    reader->Release();
    return ok;
}

// The same data and nodes as one streamed LZMA block, its tables after the
// header: what a server sends that cannot be read in place.
inline std::vector<uint8_t> StreamedLZMABundle(const std::vector<uint8_t>& data,
                                               const std::vector<ArchiveTestNode>& nodes)
{
    std::vector<uint8_t> block = LZMAAlone(data.data(), data.size());
    block.erase(block.begin() + 5, block.begin() + 13);
    const std::vector<ArchiveTestBlock> blocks = {{uint32_t(data.size()), block, uint16_t(1 | 0x40)}};
    const std::vector<uint8_t> info = AssembleBlocksInfo(blocks, &nodes);
    return AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
}
