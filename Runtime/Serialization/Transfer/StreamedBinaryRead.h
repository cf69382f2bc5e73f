#pragma once
// StreamedBinaryRead<kSwap>: the transfer kind that reads an object's fields
// as a plain byte stream (no names, no type information) through a
// CachedReader; kSwap reverses every multi-byte scalar, and a stored bool is
// true for any byte but 0. Counts that would run past the end of the range
// are reported as a corrupted stream and read as empty containers. One
// thread, one object per pass.

#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredBool.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

template <bool kSwap> class StreamedBinaryRead : public TransferBase
{
public:
    StreamedBinaryRead() = default;

    // Stores the flags; the caller binds the returned reader to the data.
    CachedReader& Init(uint32_t flags)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        m_Watcher = nullptr;
        return m_Cache;
    }
    CachedReader& GetCachedReader() { return m_Cache; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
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
        m_Cache.Read(data);
        if constexpr (kSwap)
            SwapEndianBytes(data);
    }

    void ReadDirect(void* data, uint64_t byteCount)
    {
        if (m_Watcher != nullptr)
            m_Cache.Read(data, byteCount, *m_Watcher);
        else
            m_Cache.Read(data, byteCount);
    }
    // Shows the bytes of every block read (ReadDirect) to the watcher until
    // reset with null.
    void SetReadWatcher(ReadWatcher* watcher) { m_Watcher = watcher; }
    void Align() { m_Cache.Align4(); }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef SerializeTraits<Container> Traits;
        typedef typename Traits::element_type Element;
        const int32_t count = ReadElementCount<Element, Traits>();
        if constexpr (requires { Traits::ResizeSTLStyleArray(data, size_t(0), m_MemLabel); })
        {
            if constexpr (Traits::IsContinousMemoryArray() && std::is_trivially_copyable_v<Element> &&
                          (!kSwap || SerializeTraits<Element>::IsBasicType()))
            {
                if (SerializeTraits<Element>::AllowTransferOptimization())
                {
                    // Plain elements: one block copy, reversed in place.
                    if constexpr (requires { Traits::ResizeSTLStyleArrayUninitialized(data, size_t(0), m_MemLabel); })
                        Traits::ResizeSTLStyleArrayUninitialized(data, size_t(count), m_MemLabel);
                    else
                        Traits::ResizeSTLStyleArray(data, size_t(count), m_MemLabel);
                    // A container that could not take the count is empty.
                    const size_t n = size_t(data.size());
                    if (n == 0)
                        return;
                    Element* elements = &data[0];
                    ReadDirect(elements, uint64_t(n) * sizeof(Element));
                    if constexpr (std::is_same_v<Element, bool>)
                        NormalizeStoredBools(elements, n);
                    if constexpr (kSwap)
                        for (size_t i = 0; i < n; ++i)
                            SwapEndianBytes(elements[i]);
                    return;
                }
            }
            Traits::ResizeSTLStyleArray(data, size_t(count), m_MemLabel);
            for (auto& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
        else
        {
            data.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                Element element{};
                SerializeTraits<Element>::Transfer(element, *this);
                data.insert(data.end(), element);
            }
        }
    }

    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Map>::element_type Element;
        const int32_t count = ReadElementCount<Element, SerializeTraits<Map>>();
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Element entry{};
            SerializeTraits<Element>::Transfer(entry, *this);
            data.insert(data.end(), std::move(entry));
        }
    }

    // The byte count of a typeless block; a count past the end of the range
    // reads as 0 and marks the stream corrupted.
    void TransferTypeless(uint32_t* byteCount, const char*, uint32_t = kNoTransferFlags)
    {
        TransferBasicData(*byteCount);
        if (!m_Cache.CheckAvailable(*byteCount))
            *byteCount = 0;
    }
    // Reads the bytes (skips them for a null buffer), then aligns.
    void TransferTypelessData(uint32_t byteCount, void* data, uint32_t = kNoTransferFlags)
    {
        if (byteCount > 0)
        {
            if (data != nullptr)
                ReadDirect(data, byteCount);
            else
                m_Cache.Skip(byteCount);
        }
        Align();
    }

    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo& info, void*, uint32_t)
    {
        TransferBasicData(info.offset);
        TransferBasicData(info.size);
        SerializeTraits<QueltStr>::Transfer(info.path, *this);
        Align();
    }

    // A null pointer first gets a default block from the allocator; the
    // stream holds the target's fields in place.
    template <class T> void TransferOffsetPtr(OffsetPtr<T>& data)
    {
        if (data.IsNull())
        {
            T* target = NewBlobBlock<T>(m_UserData);
            if (target == nullptr)
            {
                MarkBlockUnreadable();
                return;
            }
            data = target;
        }
        SerializeTraits<T>::Transfer(*data, *this);
    }
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>& data, Count& count, const char* = nullptr)
    {
        OffsetPtrArrayRef<T, Count> elements(data, count, m_UserData);
        TransferSTLStyleArray(elements);
        // Elements left in the stream would shift every later field.
        if (elements.Failed())
            MarkBlockUnreadable();
        // A blob's bool array pads the stream to 4 bytes itself.
        if constexpr (std::is_same_v<T, bool>)
            Align();
    }
    // The stored count clamped to the capacity; the surplus is stepped over
    // so that the fields after the array read right.
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>& data)
    {
        int32_t stored = 0;
        TransferBasicData(stored);
        const uint64_t minimum = SerializeTraits<T>::IsBasicType() ? sizeof(T) : 1;
        if (!m_Cache.CheckAvailable(uint64_t(uint32_t(stored)) * minimum) || stored < 0)
            return;
        const size_t count = std::min(size_t(stored), N);
        for (size_t i = 0; i < count; ++i)
            SerializeTraits<T>::Transfer(data[i], *this);
        for (size_t i = count; i < size_t(stored); ++i)
        {
            T surplus{};
            SerializeTraits<T>::Transfer(surplus, *this);
        }
    }

    // Ends the read as corrupted: every further value reads as zero and the
    // caller sees the out-of-bounds flag.
    void MarkBlockUnreadable()
    {
        if (!m_Cache.IsOutOfBounds() && m_Cache.GetCacher() != nullptr)
            m_Cache.SetPosition(m_Cache.GetMaximumPosition() + 1);
    }

private:
    // Reads an element count and checks it against the bytes left: every
    // stored element takes at least one byte (its own size when plain or
    // stored as its memory).
    template <class Element, class Traits> int32_t ReadElementCount()
    {
        int32_t count = 0;
        TransferBasicData(count);
        uint64_t minimumSize = 1;
        if constexpr (std::is_trivially_copyable_v<Element>)
            if (SerializeTraits<Element>::IsBasicType() || SerializeTraits<Element>::AllowTransferOptimization())
                minimumSize = sizeof(Element);
        // Containers that know their elements' stream size (blob arrays).
        if constexpr (requires { Traits::MinimumElementStreamSize(); })
            minimumSize = std::max<uint64_t>(minimumSize, Traits::MinimumElementStreamSize());
        // A negative count is checked as the huge unsigned value it is.
        if (!m_Cache.CheckAvailable(uint64_t(uint32_t(count)) * minimumSize) || count < 0)
            return 0;
        return count;
    }

    CachedReader m_Cache;
    ReadWatcher* m_Watcher = nullptr;
};
