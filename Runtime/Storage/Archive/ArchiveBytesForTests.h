#pragma once
// Assembles archive bytes for tests straight from the format tables, so that
// readers are checked against the layout rather than against a writer.
// Every integer is written big-endian. Test-only; one thread at a time.
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Compressible but not trivial: runs of repeated bytes with noise between
// them, the same for the same seed.
inline std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size;)
    {
        const uint32_t r = rng();
        const size_t run = std::min<size_t>(size - i, 1 + (r & 63));
        for (size_t j = 0; j < run; ++j)
            out[i + j] = (r & 0x100) ? uint8_t(r >> 16) : uint8_t(rng());
        i += run;
    }
    return out;
}

class ArchiveBytes
{
public:
    ArchiveBytes& U8(uint8_t v)
    {
        m_Bytes.push_back(v);
        return *this;
    }
    ArchiveBytes& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
    ArchiveBytes& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    ArchiveBytes& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    // The text and its NUL.
    ArchiveBytes& String(const std::string& text)
    {
        Raw(text.data(), text.size());
        return U8(0);
    }
    ArchiveBytes& Raw(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
        return *this;
    }
    ArchiveBytes& Raw(const std::vector<uint8_t>& bytes) { return Raw(bytes.data(), bytes.size()); }
    ArchiveBytes& Zeros(size_t count)
    {
        m_Bytes.resize(m_Bytes.size() + count, 0);
        return *this;
    }
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
    void PatchU64(size_t at, uint64_t v)
    {
        PatchU32(at, uint32_t(v >> 32));
        PatchU32(at + 4, uint32_t(v));
    }
    size_t Size() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

struct ArchiveTestBlock
{
    uint32_t uncompressedSize;
    std::vector<uint8_t> stored; // the block's bytes as stored
    uint16_t flags;              // compression type and kBlockFlagStreamed (0x40)
};

struct ArchiveTestNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

// The decoded blocks-info section of the current layout.
inline std::vector<uint8_t> AssembleBlocksInfo(const std::vector<ArchiveTestBlock>& blocks,
                                               const std::vector<ArchiveTestNode>* nodes)
{
    ArchiveBytes b;
    b.Zeros(16).U32(uint32_t(blocks.size()));
    for (const ArchiveTestBlock& block : blocks)
        b.U32(block.uncompressedSize).U32(uint32_t(block.stored.size())).U16(block.flags);
    if (nodes)
    {
        b.U32(uint32_t(nodes->size()));
        for (const ArchiveTestNode& node : *nodes)
            b.U64(node.offset).U64(node.size).U32(node.flags).String(node.path);
    }
    return b.Bytes();
}

// A whole current-layout archive. storedInfo is the blocks-info section as
// stored (compressed with the type in the flags' low 6 bits, or not),
// infoSize its decoded size. With 0x100 in the flags the signature field is
// "QueltWeb", its NUL and one zero byte after the header fields.
inline std::vector<uint8_t> AssembleCurrentLayout(const std::vector<ArchiveTestBlock>& blocks,
                                                  const std::vector<uint8_t>& storedInfo, uint32_t infoSize,
                                                  uint32_t flags, uint32_t version = 6,
                                                  const std::string& engineVersion = "5.x.x",
                                                  const std::string& engineRevision = "5.3.1p2")
{
    const bool legacySignature = (flags & 0x100) != 0;
    const bool atEnd = (flags & 0x80) != 0;
    ArchiveBytes b;
    b.String(legacySignature ? "QueltWeb" : "QueltFS").U32(version).String(engineVersion).String(engineRevision);
    const size_t sizeAt = b.Size();
    b.U64(0).U32(uint32_t(storedInfo.size())).U32(infoSize).U32(flags);
    if (legacySignature)
        b.U8(0);
    if (!atEnd)
        b.Raw(storedInfo);
    for (const ArchiveTestBlock& block : blocks)
        b.Raw(block.stored);
    if (atEnd)
        b.Raw(storedInfo);
    b.PatchU64(sizeAt, b.Size());
    return b.Bytes();
}

// A legacy stream ("QueltWeb" LZMA in the 13-byte header form, or "QueltRaw"
// stored) whose data starts right after the header.
inline std::vector<uint8_t> AssembleLegacyStream(const std::string& signature, uint32_t version,
                                                 const std::vector<uint8_t>& stream, uint32_t uncompressedSize,
                                                 uint32_t levelsBeforeStreaming = 1, uint32_t levelCount = 1)
{
    ArchiveBytes b;
    b.String(signature).U32(version).String("5.x.x").String("5.3.1p2");
    if (version >= 4)
        b.Zeros(20);
    b.U32(0);
    const size_t headerSizeAt = b.Size();
    b.U32(0).U32(levelsBeforeStreaming).U32(levelCount);
    for (uint32_t i = 0; i < levelCount; ++i)
        b.U32(uint32_t(stream.size())).U32(uncompressedSize);
    const size_t completeSizeAt = b.Size();
    if (version >= 2)
        b.U32(0);
    if (version >= 3)
        b.U32(0);
    b.PatchU32(headerSizeAt, uint32_t(b.Size()));
    b.Raw(stream);
    if (version >= 2)
        b.PatchU32(completeSizeAt, uint32_t(b.Size()));
    return b.Bytes();
}

// LZMA in the 13-byte header form: 5 property bytes, the 8-byte size, then
// the coded data; empty when the encoder fails.
inline std::vector<uint8_t> LZMAAlone(const uint8_t* data, size_t size)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return {};
    std::vector<uint8_t> out(size + size / 2 + 1024);
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const bool done = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END;
    out.resize(done ? out.size() - stream.avail_out : 0);
    lzma_end(&stream);
    return out;
}

// A legacy "QueltWeb" stream (format version 3) whose LZMA stream holds the
// bytes given.
inline std::vector<uint8_t> AssembleLegacyWebStream(const std::vector<uint8_t>& uncompressed)
{
    return AssembleLegacyStream("QueltWeb", 3, LZMAAlone(uncompressed.data(), uncompressed.size()),
                                uint32_t(uncompressed.size()));
}

// The directory at the start of a legacy stream's uncompressed bytes.
inline std::vector<uint8_t> AssembleLegacyDirectory(const std::vector<ArchiveTestNode>& nodes)
{
    ArchiveBytes b;
    b.U32(uint32_t(nodes.size()));
    for (const ArchiveTestNode& node : nodes)
        b.String(node.path).U32(uint32_t(node.offset)).U32(uint32_t(node.size));
    return b.Bytes();
}

// The older block archive: information right after the signature field.
inline std::vector<uint8_t> AssembleOlderBlockArchive(const std::vector<ArchiveTestBlock>& blocks,
                                                      const std::vector<ArchiveTestNode>& nodes, uint32_t version = 5)
{
    ArchiveBytes b;
    b.String("QueltArchive").U64(21);
    const uint64_t t = b.Size();
    b.U32(version).String("5.x.x").String("5.3.1p2").Zeros(16).U32(0).U32(0);
    const size_t directoryAt = b.Size();
    b.U32(0);
    b.PatchU32(directoryAt, uint32_t(b.Size() - t));
    const size_t dataOffsetAt = b.Size();
    b.U32(0).U32(uint32_t(nodes.size()));
    for (const ArchiveTestNode& node : nodes)
        b.U64(node.offset).U64(node.size).U32(node.flags).String(node.path);
    b.U32(uint32_t(blocks.size()));
    if (!blocks.empty())
    {
        uint64_t u = 0, s = 1000; // stored positions count only by their differences
        for (const ArchiveTestBlock& block : blocks)
        {
            b.U64(u);
            u += block.uncompressedSize;
        }
        b.U64(u);
        for (const ArchiveTestBlock& block : blocks)
        {
            b.U64(s).U32(block.flags & 0x3F).U32(block.flags & 0x40);
            s += block.stored.size();
        }
        b.U64(s).U32(0).U32(0);
    }
    b.PatchU32(dataOffsetAt, uint32_t(b.Size()));
    for (const ArchiveTestBlock& block : blocks)
        b.Raw(block.stored);
    return b.Bytes();
}
