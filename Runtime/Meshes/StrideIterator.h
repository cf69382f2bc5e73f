#pragma once
// A pointer that steps by a byte stride: one vertex channel inside an
// interleaved stream. An empty range is two iterators with null pointers.
// A plain value; it does not own what it points at.

#include <cstddef>
#include <cstdint>

template <class T> class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* pointer, size_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(m_Pointer + i * m_Stride); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    StrideIterator operator++(int)
    {
        StrideIterator old = *this;
        m_Pointer += m_Stride;
        return old;
    }
    StrideIterator operator+(size_t n) const { return StrideIterator(m_Pointer + n * m_Stride, m_Stride); }
    bool operator==(const StrideIterator& other) const { return m_Pointer == other.m_Pointer; }
    bool operator!=(const StrideIterator& other) const { return m_Pointer != other.m_Pointer; }

    T* GetPointer() const { return reinterpret_cast<T*>(m_Pointer); }
    size_t GetStride() const { return m_Stride; }
    bool IsNull() const { return m_Pointer == nullptr; }

private:
    uint8_t* m_Pointer = nullptr;
    size_t m_Stride = 0;
};
