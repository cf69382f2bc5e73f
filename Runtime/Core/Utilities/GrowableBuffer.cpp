/*
 * Allocates, copies and enlarges a byte block whose used size is kept apart from its capacity.
 * Grow may move the block, so a pointer taken from GetData before it must be fetched again
 * afterwards.
 */
#include "Runtime/Core/Utilities/GrowableBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>

GrowableBuffer::GrowableBuffer(size_t capacity, size_t growStep)
    : m_Data(static_cast<uint8_t*>(malloc_internal(capacity, 64, kMemUtility, 0, __FILE__, __LINE__))),
      m_Capacity(capacity), m_Size(0), m_GrowStep(growStep)
{
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Data(static_cast<uint8_t*>(malloc_internal(other.m_Capacity, 64, kMemUtility, 0, __FILE__, __LINE__))),
      m_Capacity(other.m_Capacity), m_Size(other.m_Size), m_GrowStep(other.m_GrowStep)
{
    // The copy gets the full capacity of the other buffer but only its used bytes.
    if (m_Size)
        std::memcpy(m_Data, other.m_Data, m_Size);
}

GrowableBuffer::~GrowableBuffer()
{
    free_alloc_internal(m_Data, kMemUtility);
}

void GrowableBuffer::Grow(size_t position, size_t end)
{
    // An end at or before position counts as 0, since the unsigned subtraction would wrap. With
    // capacity 100 and step 64, Grow(90, 120) needs 30, so the step wins and the capacity becomes
    // 164.
    const size_t needed = end > position ? end - position : 0;
    m_Capacity += needed > m_GrowStep ? needed : m_GrowStep;
    m_Data = static_cast<uint8_t*>(realloc_internal(m_Data, m_Capacity, 64, kMemUtility, 0, __FILE__, __LINE__));
}
