#pragma once
// Tests: spells serialized file bytes by hand, field by field, so that a
// reader is checked against the format tables and not against a writer.
// Integers go in the chosen byte order (BigEndian32 always big-endian, for
// the header); strings get their NUL. Value type, one test at a time.

#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class SerializedFileBytes
{
public:
    explicit SerializedFileBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }
    bool IsBigEndian() const { return m_BigEndian; }

    SerializedFileBytes& U8(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    SerializedFileBytes& U16(uint16_t value) { return Integer(value, 2, m_BigEndian); }
    SerializedFileBytes& U32(uint32_t value) { return Integer(value, 4, m_BigEndian); }
    SerializedFileBytes& U64(uint64_t value) { return Integer(value, 8, m_BigEndian); }
    SerializedFileBytes& I16(int16_t value) { return U16(uint16_t(value)); }
    SerializedFileBytes& I32(int32_t value) { return U32(uint32_t(value)); }
    SerializedFileBytes& I64(int64_t value) { return U64(uint64_t(value)); }
    SerializedFileBytes& BigEndian32(uint32_t value) { return Integer(value, 4, true); }
    // A GUID or hash: four 32-bit words, each in the chosen order.
    SerializedFileBytes& Words(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return U32(a).U32(b).U32(c).U32(d); }

    // The text and its NUL.
    SerializedFileBytes& String(const char* text) { return Raw(text, std::strlen(text) + 1); }
    // The text without a NUL.
    SerializedFileBytes& Text(const char* text) { return Raw(text, std::strlen(text)); }
    SerializedFileBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
        return *this;
    }
    SerializedFileBytes& Zeros(size_t count)
    {
        m_Bytes.insert(m_Bytes.end(), count, 0);
        return *this;
    }
    // Zero bytes until (size - from) is a multiple of alignment.
    SerializedFileBytes& AlignTo(size_t alignment, size_t from = 0)
    {
        while ((m_Bytes.size() - from) % alignment != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // A type tree in the blob form: node and string-buffer counts, the
    // 24-byte nodes, the string buffer.
    SerializedFileBytes& BlobTree(const TypeTree& tree)
    {
        U32(uint32_t(tree.m_Nodes.size())).U32(uint32_t(tree.m_StringBuffer.size()));
        for (const TypeTreeNode& node : tree.m_Nodes)
            I16(node.m_Version)
                .U8(node.m_Level)
                .U8(node.m_IsArray)
                .U32(node.m_TypeStrOffset)
                .U32(node.m_NameStrOffset)
                .I32(node.m_ByteSize)
                .I32(node.m_Index)
                .U32(node.m_MetaFlag);
        return Raw(tree.m_StringBuffer.data(), tree.m_StringBuffer.size());
    }
    SerializedFileBytes& Append(const SerializedFileBytes& other)
    {
        return Raw(other.m_Bytes.data(), other.m_Bytes.size());
    }

    // Overwrites 4 bytes at offset, big-endian (header fields known late).
    void PatchBigEndian32(size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
    }

    size_t size() const { return m_Bytes.size(); }
    const uint8_t* data() const { return m_Bytes.data(); }
    const std::vector<uint8_t>& bytes() const { return m_Bytes; }
    std::vector<uint8_t>& bytes() { return m_Bytes; }

private:
    SerializedFileBytes& Integer(uint64_t value, int size, bool bigEndian)
    {
        for (int i = 0; i < size; ++i)
        {
            const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
            m_Bytes.push_back(uint8_t(value >> shift));
        }
        return *this;
    }

    std::vector<uint8_t> m_Bytes;
    bool m_BigEndian;
};
