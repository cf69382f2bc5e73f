#pragma once
// BlobWrite: the transfer kind that writes a tree of plain structures into
// one relocatable byte block. Every OffsetPtr becomes a self-relative offset
// of 8 or 4 bytes (chosen by the build target), every value lies at a
// multiple of its width and every structure takes its size on the target, so
// a blob written for the running player (8-byte pointers, native order) is
// read in place through the same structures. Optionally a pointee equal to
// bytes already in the blob is stored once (copy reduction).
//
// A structure written to a blob lists its fields in declaration order in its
// Transfer; a pointer to one value is transferred as a field
// (transfer.Transfer(m_Ptr, "m_Ptr")), a pointer to count elements with
// transfer.TransferOffsetPtrArray(m_Ptr, m_Count, "m_Ptr").
//
// The blob is the caller's; the writer is used on one thread for one tree.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>

// One open region of the blob: where it starts, how far it is written
// (alignment gaps included), what it is written from, and its size.
struct BlobRegion
{
    uint64_t offset;
    uint64_t position;
    const void* source;
    uint64_t size;
};

// Where a pointer went and where its pointee starts, for copy reduction.
struct ReduceCopyData
{
    uint64_t ptrLocation;
    uint64_t target;
    uint64_t previousSize;
};

inline constexpr uint64_t kReduceCopyNull = 0xfffff;

inline constexpr uint64_t AlignAddress(uint64_t value, uint64_t alignment)
{
    return value + ((0 - value) & (alignment - 1));
}

// The size and alignment a structure takes in a blob with the given pointer
// width: its fields one after another, each at a multiple of its alignment,
// the size rounded up to the largest alignment (the C layout rule).
class BlobSize : public TransferBase
{
public:
    explicit BlobSize(bool use64BitOffsetPtr) : m_Use64BitOffsetPtr(use64BitOffsetPtr) {}

    template <class T> static BlobSize Of(T& data, bool use64BitOffsetPtr)
    {
        BlobSize size(use64BitOffsetPtr);
        SerializeTraits<T>::Transfer(data, size);
        // A value may ask for more than its members need (a 16-byte vector).
        if constexpr (requires { T::kBlobAlignment; })
            size.Add(0, T::kBlobAlignment);
        return size;
    }

    uint64_t GetSize() const { return AlignAddress(m_End, m_Alignment); }
    uint64_t GetAlignment() const { return m_Alignment; }

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool Use64BitOffsetPtr() const { return m_Use64BitOffsetPtr; }

    template <class T> void Transfer(T& data, const char* = nullptr, uint32_t = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
            Add(sizeof(T), sizeof(T));
        else
        {
            BlobSize inner = Of(data, m_Use64BitOffsetPtr);
            Add(inner.GetSize(), inner.GetAlignment());
        }
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, uint32_t flags = 0)
    {
        Transfer(data, name, flags);
    }
    template <class T> void TransferBasicData(T&) { Add(sizeof(T), sizeof(T)); }
    template <class T> void TransferOffsetPtr(OffsetPtr<T>&) { Add(PtrWidth(), PtrWidth()); }
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>&, Count&, const char* = nullptr)
    {
        Add(PtrWidth(), PtrWidth());
    }
    // The elements inline, no count.
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>& data)
    {
        for (size_t i = 0; i < N; ++i)
            Transfer(data[i]);
    }

private:
    uint64_t PtrWidth() const { return m_Use64BitOffsetPtr ? 8 : 4; }
    void Add(uint64_t size, uint64_t alignment)
    {
        m_End = AlignAddress(m_End, alignment) + size;
        if (alignment > m_Alignment)
            m_Alignment = alignment;
    }

    bool m_Use64BitOffsetPtr;
    uint64_t m_End = 0;
    uint64_t m_Alignment = 1;
};

class BlobWrite : public TransferBase
{
public:
    typedef dynamic_array<uint8_t, 16> container;

    BlobWrite(container& blob, uint32_t flags, BuildTargetPlatform target);
    // The copy writes into the same blob, over its own copy of the stack.
    BlobWrite(const BlobWrite& other) = default;
    BlobWrite& operator=(const BlobWrite&) = delete;
    ~BlobWrite() = default;

    bool Use64BitOffsetPtr() const { return m_Use64BitOffsetPtr; }
    bool AllowDataLayoutValidation() const { return m_Use64BitOffsetPtr; }
    template <class T> void ValidateSerializedLayout(T&) {}
    void SetReduceCopy(bool reduce) { m_ReduceCopy = reduce; }

    bool ConvertEndianess() const { return m_SwapEndianess; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    BuildTargetPlatform GetBuildingTargetPlatform() const { return m_Target; }
    bool IsBuildingTargetPlatform(BuildTargetPlatform platform) const
    {
        return platform == -1 ? m_Target >= 1 : m_Target == platform;
    }
    bool IsWriting() const { return true; }
    bool IsWritingGameReleaseData() const { return true; }
    bool IsSerializingForGameRelease() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool HasOffsetPtrWithDebugPtr() const { return false; }

    // Both need an open region; the pointer is valid until the blob grows.
    uint64_t GetActiveOffset() const;
    uint8_t* GetActiveBlobPtr();

    void Push(uint64_t size, const void* source, uint64_t alignment);
    void TransferPtrImpl(bool isNotNull, ReduceCopyData* copyData, uint64_t alignment);
    void ReduceCopyImpl(const ReduceCopyData& copyData, uint64_t alignment);
    void WritePtrValueAtLocation(uint64_t blobOffset, int64_t value);

    const std::deque<BlobRegion>& GetRegions() const { return m_Regions; }
    container& GetBlob() { return m_Blob; }

    template <class T> void Transfer(T& data, const char* = nullptr, uint32_t = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
            TransferBasicData(data);
        else
        {
            const BlobSize layout = BlobSize::Of(data, m_Use64BitOffsetPtr);
            QUELT_ASSERT(!AllowDataLayoutValidation() ||
                         (layout.GetSize() == sizeof(T) && layout.GetAlignment() == alignof(T)));
            const bool pushed = m_BeginsRegion;
            if (pushed)
                Push(layout.GetSize(), &data, layout.GetAlignment());
            AlignPosition(layout.GetAlignment());
            const uint64_t start = m_Regions.back().position;
            SerializeTraits<T>::Transfer(data, *this);
            // Trailing padding belongs to the structure.
            m_Regions.back().position = start + layout.GetSize();
            if (pushed)
                Pop();
        }
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, uint32_t flags = 0)
    {
        Transfer(data, name, flags);
    }

    template <class T> void TransferBasicData(T& data)
    {
        static_assert(std::is_trivially_copyable_v<T>, "blob values are plain bytes");
        const bool pushed = m_BeginsRegion;
        if (pushed)
            Push(sizeof(T), &data, sizeof(T));
        AlignPosition(sizeof(T));
        T value = data;
        if (m_SwapEndianess)
            SwapEndianBytes(value);
        WriteAtActive(&value, sizeof(T));
        if (pushed)
            Pop();
    }

    template <class T> void TransferOffsetPtr(OffsetPtr<T>& data)
    {
        uint32_t count = data.IsNull() ? 0 : 1;
        TransferOffsetPtrArray(data, count);
    }

    // A pointer to count elements, the elements in a region of their own.
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>& data, Count& count, const char* = nullptr)
    {
        const bool pushed = m_BeginsRegion;
        if (pushed)
            Push(PtrWidth(), &data, PtrWidth());
        AlignPosition(PtrWidth());

        T* elements = data.Get();
        const uint64_t n = elements == nullptr ? 0 : uint64_t(count);
        uint64_t elementSize = sizeof(T), elementAlignment = alignof(T);
        if constexpr (!SerializeTraits<T>::IsBasicType())
        {
            if (n > 0)
            {
                const BlobSize layout = BlobSize::Of(elements[0], m_Use64BitOffsetPtr);
                elementSize = layout.GetSize();
                elementAlignment = layout.GetAlignment();
            }
        }
        ReduceCopyData copyData;
        TransferPtrImpl(elements != nullptr, &copyData, elementAlignment);
        if (elements != nullptr)
        {
            Push(n * elementSize, elements, elementAlignment);
            if constexpr (SerializeTraits<T>::IsBasicType() && std::is_trivially_copyable_v<T>)
            {
                if (!m_SwapEndianess || sizeof(T) == 1)
                    WriteAtActive(elements, n * sizeof(T));
                else
                    for (uint64_t i = 0; i < n; ++i)
                        TransferBasicData(elements[i]);
            }
            else
            {
                for (uint64_t i = 0; i < n; ++i)
                    Transfer(elements[i]);
            }
            Pop();
        }
        ReduceCopyImpl(copyData, elementAlignment);
        if (pushed)
            Pop();
    }

    // The elements inline, no count.
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>& data)
    {
        for (size_t i = 0; i < N; ++i)
            Transfer(data[i]);
    }

    // Blob layouts follow the structures, not the stream's 4-byte rule.
    void Align() {}

private:
    uint64_t PtrWidth() const { return m_Use64BitOffsetPtr ? 8 : 4; }
    void AlignPosition(uint64_t alignment);
    void WriteAtActive(const void* bytes, uint64_t size);
    void Pop();
    bool OverlapsUnwritten(uint64_t begin, uint64_t end) const;

    container& m_Blob;
    BuildTargetPlatform m_Target;
    bool m_BeginsRegion;
    bool m_ReduceCopy;
    bool m_Use64BitOffsetPtr;
    bool m_SwapEndianess;
    std::deque<BlobRegion> m_Regions;
};
