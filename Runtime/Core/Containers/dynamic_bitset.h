#pragma once
// dynamic_bitset: a growable set of bits stored in 32-bit words on a memory
// label. Word i holds bits 32 i .. 32 i + 31, bit n at position n mod 32; the
// bits of the last word beyond the size are always clear, so that whole-word
// scans and copies see only real bits. Value type; one thread at a time.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class dynamic_bitset
{
public:
    typedef uint32_t block_type;
    static constexpr size_t kBitsPerBlock = 32;

    explicit dynamic_bitset(MemLabelIdentifier label = kMemDefault) : m_Blocks(label), m_BitCount(0) {}

    // All bits clear, on the given label.
    void InitZeroed(size_t bitCount, MemLabelIdentifier label)
    {
        m_Blocks = dynamic_array<block_type>(label);
        m_BitCount = 0;
        Resize(bitCount, false);
    }

    // New bits take the value; bits beyond the new size are cleared.
    void Resize(size_t bitCount, bool value)
    {
        const size_t oldBits = m_BitCount;
        const size_t blocks = BlocksFor(bitCount);
        if (value && oldBits % kBitsPerBlock != 0 && bitCount > oldBits)
            m_Blocks[oldBits / kBitsPerBlock] |= ~block_type(0) << (oldBits % kBitsPerBlock);
        m_Blocks.resize_initialized(blocks, value ? ~block_type(0) : block_type(0));
        m_BitCount = bitCount;
        ClearUnusedBits();
    }

    size_t size() const { return m_BitCount; }
    size_t num_blocks() const { return m_Blocks.size(); }
    block_type* blocks() { return m_Blocks.data(); }
    const block_type* blocks() const { return m_Blocks.data(); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Blocks.get_memory_label(); }

    // Callers keep n below size().
    bool test(size_t n) const { return (m_Blocks[n / kBitsPerBlock] >> (n % kBitsPerBlock)) & 1u; }
    void set(size_t n, bool value = true)
    {
        const block_type mask = block_type(1) << (n % kBitsPerBlock);
        if (value)
            m_Blocks[n / kBitsPerBlock] |= mask;
        else
            m_Blocks[n / kBitsPerBlock] &= ~mask;
    }
    void reset(size_t n) { set(n, false); }

    // Every bit clear, one pass over the words.
    void reset()
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
            m_Blocks[i] = 0;
    }
    bool any() const
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
            if (m_Blocks[i] != 0)
                return true;
        return false;
    }

    // Clears the bits of the last word beyond size(), after the words were
    // written directly.
    void ClearUnusedBits()
    {
        if (m_BitCount % kBitsPerBlock != 0)
            m_Blocks[m_Blocks.size() - 1] &= ~(~block_type(0) << (m_BitCount % kBitsPerBlock));
    }

    static size_t BlocksFor(size_t bitCount) { return (bitCount + kBitsPerBlock - 1) / kBitsPerBlock; }

private:
    dynamic_array<block_type> m_Blocks;
    size_t m_BitCount;
};
