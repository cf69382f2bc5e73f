#pragma once
// SafeBinaryRead: the tolerant reader. Reads an object whose stored layout
// (given by its stored type tree) may differ from the running code: each
// field the code asks for is looked up by name (or an accepted old name),
// read directly, converted from its stored basic type, or left untouched
// when it is not stored. Positions are computed from the tree for every
// field, never from the previous read. A stored bool is true for any byte
// but 0. Counts that claim more than the rest of the object's bytes are
// reported as corruption and read as empty.
// One reader per object and thread; the converter and rename tables are
// filled during start-up and only read afterwards.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredBool.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

// Accepted old field names, keyed by (enclosing type name, current field
// name). Compared by text. The global table keeps the caller's pointers; a
// table made to own its strings keeps copies.
class AllowNameConversions
{
public:
    explicit AllowNameConversions(bool ownsStrings = false) : m_OwnsStrings(ownsStrings) {}
    AllowNameConversions(const AllowNameConversions&) = delete;
    AllowNameConversions& operator=(const AllowNameConversions&) = delete;

    void Add(const char* typeName, const char* oldName, const char* newName);
    // Whether oldName is an accepted old name of (typeName, name).
    bool Accepts(const char* typeName, const char* name, const char* oldName) const;
    bool Empty() const { return m_Table.empty(); }

private:
    struct Less
    {
        bool operator()(const char* a, const char* b) const;
        bool operator()(const std::pair<const char*, const char*>& a,
                        const std::pair<const char*, const char*>& b) const;
    };
    const char* Keep(const char* text);

public:
    typedef std::set<const char*, Less> OldNameSet;
    // The accepted old names of (typeName, name) in the table's order, or
    // null when there are none.
    const OldNameSet* FindOldNames(const char* typeName, const char* name) const;

private:
    bool m_OwnsStrings;
    std::map<std::pair<const char*, const char*>, std::set<const char*, Less>, Less> m_Table;
    std::deque<QueltStr> m_Strings;
};

class SafeBinaryRead : public TransferBase
{
public:
    typedef bool ConversionFunction(void* data, SafeBinaryRead& transfer);

    SafeBinaryRead();

    CachedReader& Init(const TypeTreeIterator& root, int64_t basePosition, int64_t byteSize, uint32_t flags,
                       MemLabelIdentifier label);
    CachedReader& Init(SafeBinaryRead& other);
    CachedReader& GetCachedReader() { return m_Cache; }
    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool IsReadingBackwardsCompatible() const { return true; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    bool DidReadLastPPtrProperty() const { return m_DidReadLastProperty; }

    void SetVersion(int version) { m_PositionStack.back().version = version; }
    bool IsCurrentVersion() const { return StoredVersion() == m_PositionStack.back().version; }
    bool IsOldVersion(int version) const { return StoredVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) const { return StoredVersion() <= version; }

    TypeTreeIterator GetActiveOldTypeTreeIterator() const { return m_PositionStack.back().type; }
    void OverrideRootTypeName(const char* typeName) { m_PositionStack.back().expectedTypeName = typeName; }

    // 0 not stored, 1 stored (variable size), 2 stored with fixed size, -1
    // stored under another type (the converter slot then holds the table's
    // converter or null).
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool structured);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    void Walk(const TypeTreeIterator& node, int64_t* position);

    // Reads size bytes at a stream position inside the object; zeros (and
    // corruption) outside it.
    void ReadAt(int64_t position, void* data, size_t size);
    // Reads size bytes at the current field's position (byte-reversed under
    // instruction flag 0x200); for converters.
    void ReadActiveBytes(void* data, size_t size);

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t = 0)
    {
        ConversionFunction* converter = nullptr;
        const int r = BeginTransfer(name, typeName, &converter, IsStructured<T>());
        if (r == 0)
            return;
        if (r < 0)
        {
            if (converter)
                converter(&data, *this);
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte = 0;
            ReadActiveBytes(&byte, 1);
            data = StoredByteToBool(byte);
        }
        else
            ReadActiveBytes(&data, sizeof(T));
    }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = 0);
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t = 0);

    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t byteCount, void* data, uint32_t metaFlags = 0);
    void TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void* data,
                               uint32_t dataSize);

    // A null pointer first gets a default block from the allocator, then
    // the target is read from the field's "data".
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
        Transfer(*data, "data");
    }
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>& data, Count& count, const char* name)
    {
        OffsetPtrArrayRef<T, Count> elements(data, count, m_UserData);
        TransferWithTypeString(elements, name, "vector");
        if (elements.Failed())
            MarkBlockUnreadable();
    }
    // The first stored elements up to the capacity; the others keep their values.
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>& data)
    {
        std::vector<T> stored(data.begin(), data.end());
        TransferSTLStyleArray(stored);
        std::copy_n(stored.begin(), std::min(stored.size(), N), data.begin());
    }

    // Whether a count in the data claimed more than the object's bytes, or a
    // block could not be made.
    bool IsCorrupted() const { return m_Corrupted; }
    void MarkBlockUnreadable() { m_Corrupted = true; }

    static void RegisterConverter(const char* storedType, const char* wantedType, ConversionFunction* converter);
    static void CleanupConverterTable();
    static ConversionFunction* FindConverter(const char* storedType, const char* wantedType);
    static size_t GetConverterCount();

private:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* expectedTypeName;
        int64_t bytePosition;
        int version;
        TypeTreeIterator cachedIterator;
        int64_t cachedBytePosition;
    };
    struct ArrayPositionInfo
    {
        int64_t arrayPosition;
        int64_t cachedBytePosition;
        int64_t cachedArrayPosition;
    };

    template <class T> static constexpr bool IsStructured()
    {
        return !SerializeTraits<T>::IsBasicType() && !std::is_same<T, QueltStr>::value;
    }
    int StoredVersion() const { return m_PositionStack.back().type.GetNode().m_Version; }
    int64_t DataEnd() const { return m_BaseBytePosition + m_BaseByteSize; }
    // Accepts a count of elements of the node only when they can fit in the
    // rest of the object's bytes; otherwise reports corruption.
    bool CheckElementCount(int64_t count, const TypeTreeIterator& element, int64_t position, const char* what);
    void MarkCorrupted(const char* what, int64_t count);
    bool MatchesName(const TypeTreeIterator& child, const char* name, bool allowRenames) const;
    // Positions the top "data" entry on element k of a fixed-size array.
    void SetFixedElementPosition(int64_t dataPosition, int32_t byteSize, int64_t k);

    CachedReader m_Cache;
    int64_t m_BaseBytePosition = 0;
    int64_t m_BaseByteSize = 0;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<StackedInfo> m_PositionStack;
    dynamic_array<ArrayPositionInfo> m_ArrayPositionStack;
    bool m_DidReadLastProperty = false;
    bool m_Corrupted = false;
    const AllowNameConversions* m_AllowNameConversions = nullptr;
    int64_t m_TypelessDataPosition = 0;
};

// The global rename table and its registrations (made while classes register).
AllowNameConversions& GetAllowNameConversions();
void RegisterAllowNameConversion(const char* className, const char* oldName, const char* newName);
void RegisterAllowNameConversion(AllowNameConversions& table, const char* className, const char* oldName,
                                 const char* newName);
// The 75 conversions between basic types.
void RegisterBasicTypeConverters();

template <class Container> void SafeBinaryRead::TransferSTLStyleArray(Container& data, uint32_t)
{
    typedef SerializeTraits<Container> Traits;
    typedef typename std::remove_const<typename Traits::element_type>::type Element;
    constexpr bool kResizable = requires(Container & c)
    {
        Traits::ResizeSTLStyleArray(c, size_t(0), MemLabelIdentifier(0));
    };

    int32_t count = int32_t(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    if constexpr (kResizable)
    {
        Traits::ResizeSTLStyleArray(data, size_t(count), m_MemLabel);
        // A container that could not take the count is empty.
        count = int32_t(data.size());
    }
    else
        data.clear();

    if (count > 0)
    {
        Element probe{};
        const int r =
            BeginTransfer("data", SerializeTraits<Element>::GetTypeString(&probe), nullptr, IsStructured<Element>());
        const int32_t byteSize = r != 0 ? m_PositionStack.back().type.GetNode().m_ByteSize : -1;
        m_ArrayPositionStack.back().arrayPosition = 0;
        if (r == 2)
        {
            const int64_t dataPosition = m_PositionStack.back().bytePosition;
            if constexpr (kResizable && SerializeTraits<Element>::IsBasicType())
            {
                // Same type and width: one block copy, then reversal if asked.
                ReadAt(dataPosition, &*data.begin(), size_t(count) * sizeof(Element));
                if constexpr (std::is_same_v<Element, bool>)
                    NormalizeStoredBools(&*data.begin(), size_t(count));
                if (ConvertEndianess())
                    for (Element& e : data)
                        SwapEndianBytes(e);
            }
            else
            {
                int64_t k = 0;
                for (auto it = data.begin(); kResizable ? it != data.end() : k < count; ++k)
                {
                    SetFixedElementPosition(dataPosition, byteSize, k);
                    if constexpr (kResizable)
                    {
                        SerializeTraits<Element>::Transfer(*it, *this);
                        ++it;
                    }
                    else
                    {
                        Element element{};
                        SerializeTraits<Element>::Transfer(element, *this);
                        data.insert(data.end(), element);
                    }
                    ++m_ArrayPositionStack.back().arrayPosition;
                }
            }
            EndTransfer();
        }
        else
        {
            if (r != 0)
                EndTransfer();
            if constexpr (kResizable)
            {
                for (Element& element : data)
                    Transfer(element, "data");
            }
            else
            {
                for (int32_t k = 0; k < count; ++k)
                {
                    Element element{};
                    Transfer(element, "data");
                    data.insert(data.end(), element);
                }
            }
        }
    }
    EndArrayTransfer();
}

template <class Map> void SafeBinaryRead::TransferSTLStyleMap(Map& data, uint32_t)
{
    typedef typename SerializeTraits<Map>::element_type Element;
    int32_t count = int32_t(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    data.clear();
    for (int32_t k = 0; k < count; ++k)
    {
        Element element{};
        Transfer(element, "data");
        data.insert(std::move(element));
    }
    EndArrayTransfer();
}

// The redirect slot of an object class. A negative result runs the
// converter when one was found (there is none for a class).
template <class T> void TransferObjectRoot(SafeBinaryRead& transfer, T& object)
{
    SafeBinaryRead::ConversionFunction* converter = nullptr;
    const int r = transfer.BeginTransfer("Base", T::GetClassStringStatic(), &converter, true);
    if (r == 0)
        return;
    if (r < 0)
    {
        if (converter)
            converter(&object, transfer);
    }
    else
        object.Transfer(transfer);
    transfer.EndTransfer();
}
