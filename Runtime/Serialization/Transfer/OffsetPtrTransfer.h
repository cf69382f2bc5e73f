#pragma once
// How the transfer kinds see relocatable blocks: a single OffsetPtr field is
// an "OffsetPtr" node holding "data" of the target's type (in a stream, the
// target's fields in place); a counted array (a count member and an OffsetPtr
// to the first element) is stored like any "vector". Readers take the storage
// of new targets and elements from the AnimationAllocator that the
// transfer's user data points at, default-constructed before they are read.
// Any thread; a pass uses its allocator alone.

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/StaticArray.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <class T> struct SerializeTraits<OffsetPtr<T>>
{
    typedef OffsetPtr<T> value_type;
    static const char* GetTypeString(const void* = nullptr) { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        transfer.TransferOffsetPtr(data);
    }
};

// Logs why a block could not be made (no allocator, or none left).
void ReportBlobAllocationFailure(size_t size, const void* allocator);

// A default-constructed T from the allocator behind the user data; null
// (after the message) when there is none or it is exhausted.
template <class T> T* NewBlobBlock(void* userData, size_t count = 1)
{
    AnimationAllocator* allocator = static_cast<AnimationAllocator*>(userData);
    if (count > (SIZE_MAX / sizeof(T)))
    {
        ReportBlobAllocationFailure(SIZE_MAX, allocator);
        return nullptr;
    }
    void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T) * count, alignof(T)) : nullptr;
    if (memory == nullptr)
    {
        ReportBlobAllocationFailure(sizeof(T) * count, allocator);
        return nullptr;
    }
    T* elements = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// A counted array seen as a resizable container for the array machinery of
// the kinds. Resizing replaces the storage with count default elements from
// the allocator (the old storage stays with the allocator); a failed resize
// leaves the array empty and is remembered.
template <class T, class Count> class OffsetPtrArrayRef
{
public:
    typedef T value_type;

    OffsetPtrArrayRef(OffsetPtr<T>& data, Count& count, void* userData)
        : m_Data(data), m_Count(count), m_UserData(userData)
    {
    }

    size_t size() const { return m_Data.IsNull() ? 0 : size_t(m_Count); }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + size(); }
    T& operator[](size_t i) const { return m_Data.Get()[i]; }
    bool Failed() const { return m_Failed; }

    void Resize(size_t count)
    {
        m_Data = nullptr;
        m_Count = Count(0);
        if (count == 0 || count != size_t(Count(count)))
        {
            m_Failed = count != 0;
            return;
        }
        T* elements = NewBlobBlock<T>(m_UserData, count);
        if (elements == nullptr)
        {
            m_Failed = true;
            return;
        }
        m_Data = elements;
        m_Count = Count(count);
    }

private:
    OffsetPtr<T>& m_Data;
    Count& m_Count;
    void* m_UserData;
    bool m_Failed = false;
};

// The fewest bytes a value takes in a stream: its basic values, 4 for each
// count, the fields of single sub-blocks in place. Reads of counted arrays
// test a stored count against it before allocating.
class MinimumStreamSize : public TransferBase
{
public:
    template <class T> static uint64_t Of()
    {
        T value{};
        MinimumStreamSize size;
        SerializeTraits<T>::Transfer(value, size);
        return size.m_Size;
    }

    template <class T> void Transfer(T& data, const char* = nullptr, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferBasicData(T&) { m_Size += sizeof(T); }
    template <class C> void TransferSTLStyleArray(C&, uint32_t = kNoTransferFlags) { m_Size += 4; }
    template <class M> void TransferSTLStyleMap(M&, uint32_t = kNoTransferFlags) { m_Size += 4; }
    template <class T> void TransferOffsetPtr(OffsetPtr<T>&) { m_Size += Of<T>(); }
    template <class T, class C> void TransferOffsetPtrArray(OffsetPtr<T>&, C&, const char* = nullptr) { m_Size += 4; }
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>&) { m_Size += 4; }

private:
    uint64_t m_Size = 0;
};

template <class T, class Count>
struct SerializeTraits<OffsetPtrArrayRef<T, Count>> : SerializeTraitsForArray<OffsetPtrArrayRef<T, Count>>
{
    typedef OffsetPtrArrayRef<T, Count> Ref;
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static bool MightContainPPtr() { return false; }
    static constexpr bool IsContinousMemoryArray() { return true; }
    static void ResizeSTLStyleArray(Ref& data, size_t count, MemLabelIdentifier) { data.Resize(count); }
    static uint64_t MinimumElementStreamSize()
    {
        const uint64_t size = MinimumStreamSize::Of<T>();
        return size > 0 ? size : 1;
    }
};

// Whether a kind writes the blob layout, where counts are members of their
// own (in streams and type trees a count is the array's size).
class BlobWrite;
class BlobSize;
template <class TransferFunction>
inline constexpr bool kIsBlobTransfer =
    std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSize>;
