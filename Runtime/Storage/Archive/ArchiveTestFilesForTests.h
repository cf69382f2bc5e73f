#pragma once
// Small stored archives written into a test folder, for the handler tests:
// one stored block holding every file's bytes back to back, and the node
// table after the block table. Test code only.

#include "Runtime/Storage/Archive/ArchiveBytesForTests.h"

#include <cstdio>
#include <string>
#include <vector>

struct ArchiveTestFile
{
    std::string path;
    std::string content;
    uint32_t flags = 0; // 1: a directory node (no content)
};

inline std::vector<uint8_t> AssembleStoredArchive(const std::vector<ArchiveTestFile>& files)
{
    std::vector<uint8_t> data;
    std::vector<ArchiveTestNode> nodes;
    for (const ArchiveTestFile& file : files)
    {
        nodes.push_back({data.size(), file.content.size(), file.flags, file.path});
        data.insert(data.end(), file.content.begin(), file.content.end());
    }
    std::vector<ArchiveTestBlock> blocks;
    if (!data.empty())
        blocks.push_back({uint32_t(data.size()), data, 0});
    const std::vector<uint8_t> info = AssembleBlocksInfo(blocks, &nodes);
    return AssembleCurrentLayout(blocks, info, uint32_t(info.size()), 0x40);
}

inline void WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
