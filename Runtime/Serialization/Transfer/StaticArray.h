#pragma once
// StaticArray<T, N>: a fixed-capacity array held inline, stored as
// "staticvector" (a count and the elements). Writers store the capacity as
// the count; readers clamp a stored count to the capacity, step over the
// surplus and leave the entries past the stored count as they were. Plain
// value type, any thread.

#include "Runtime/Serialization/Transfer/SerializeTraits.h"

#include <cstddef>

template <class T, size_t N> struct StaticArray
{
    typedef T value_type;
    static constexpr size_t kCapacity = N;

    T m_Data[N];

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + N; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + N; }
    static constexpr size_t size() { return N; }
};

template <class T, size_t N> struct SerializeTraits<StaticArray<T, N>>
{
    typedef StaticArray<T, N> value_type;
    typedef T element_type;
    static const char* GetTypeString(const void* = nullptr) { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(StaticArray<T, N>& data, TransferFunction& transfer)
    {
        transfer.TransferStaticArray(data);
    }
};
