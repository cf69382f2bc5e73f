#pragma once
// StreamedBinaryWrite<kSwap>: the transfer kind that writes an object's
// fields as a plain byte stream through a CachedWriter; kSwap reverses every
// multi-byte scalar. One thread, one object per pass.

#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstdint>
#include <type_traits>

template <bool kSwap> class StreamedBinaryWrite : public TransferBase
{
public:
    StreamedBinaryWrite() = default;

    // Stores flags and target; the caller binds the returned writer.
    CachedWriter& Init(uint32_t flags, BuildTargetSelection target)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        m_Target = target;
        return m_Cache;
    }
    // Takes over an already bound writer; the last two arguments are unused.
    CachedWriter& Init(const CachedWriter& cachedWriter, uint32_t flags, BuildTargetSelection target,
                       const void* buildUsage = nullptr, const void* globalBuildData = nullptr)
    {
        (void)buildUsage;
        (void)globalBuildData;
        m_Cache = cachedWriter;
        return Init(flags, target);
    }
    CachedWriter& GetCachedWriter() { return m_Cache; }
    const BuildTargetSelection& GetInitTarget() const { return m_Target; }

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool ConvertEndianess() const { return kSwap; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }

    template <class T> void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (kSwap && sizeof(T) > 1)
        {
            T swapped = data;
            SwapEndianBytes(swapped);
            m_Cache.Write(swapped);
        }
        else
            m_Cache.Write(data);
    }

    void WriteDirect(const void* data, uint64_t byteCount) { m_Cache.Write(data, byteCount); }
    void Align() { m_Cache.Align4(); }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef SerializeTraits<Container> Traits;
        typedef typename Traits::element_type Element;
        int32_t count = int32_t(data.size());
        TransferBasicData(count);
        if (count == 0)
            return;
        if constexpr (Traits::IsContinousMemoryArray() && std::is_trivially_copyable_v<Element> && !kSwap)
        {
            if (SerializeTraits<Element>::AllowTransferOptimization())
            {
                WriteDirect(&data[0], uint64_t(count) * sizeof(Element));
                return;
            }
        }
        for (auto& element : data)
            SerializeTraits<Element>::Transfer(const_cast<Element&>(element), *this);
    }

    // Entries in key order, each key then value.
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t = kNoTransferFlags)
    {
        int32_t count = int32_t(data.size());
        TransferBasicData(count);
        for (auto& entry : data)
        {
            typedef std::remove_const_t<typename Map::key_type> Key;
            Transfer(const_cast<Key&>(entry.first), "first");
            Transfer(entry.second, "second");
        }
    }

    void TransferTypeless(uint32_t* byteCount, const char*, uint32_t = kNoTransferFlags)
    {
        TransferBasicData(*byteCount);
    }
    // Writes the bytes, then aligns.
    void TransferTypelessData(uint32_t byteCount, void* data, uint32_t = kNoTransferFlags)
    {
        if (byteCount > 0)
            WriteDirect(data, byteCount);
        Align();
    }

    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo& info, void*, uint32_t)
    {
        TransferBasicData(info.offset);
        TransferBasicData(info.size);
        SerializeTraits<QueltStr>::Transfer(info.path, *this);
        Align();
    }

    // A null pointer stores a default block, attached to the pointer when the
    // pass has an allocator.
    template <class T> void TransferOffsetPtr(OffsetPtr<T>& data)
    {
        if (data.IsNull() && m_UserData != nullptr)
            data = NewBlobBlock<T>(m_UserData);
        if (data.IsNull())
        {
            T value{};
            SerializeTraits<T>::Transfer(value, *this);
            return;
        }
        SerializeTraits<T>::Transfer(*data, *this);
    }
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>& data, Count& count, const char* = nullptr)
    {
        OffsetPtrArrayRef<T, Count> elements(data, count, m_UserData);
        TransferSTLStyleArray(elements);
        // A blob's bool array pads the stream to 4 bytes itself.
        if constexpr (std::is_same_v<T, bool>)
            Align();
    }
    // The capacity as the count, then every element.
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>& data)
    {
        int32_t count = int32_t(N);
        TransferBasicData(count);
        for (size_t i = 0; i < N; ++i)
            SerializeTraits<T>::Transfer(data[i], *this);
    }

private:
    CachedWriter m_Cache;
    BuildTargetSelection m_Target = BuildTargetSelection::NoTarget();
};
