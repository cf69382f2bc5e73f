/*
 * Finds each requested field in the stored type tree, computes where its bytes lie and reads or
 * converts them. BeginTransfer searches the children of the top entry of m_PositionStack and
 * pushes the match; reads then use that entry's position until EndTransfer pops it, so each
 * nonzero result needs one EndTransfer. Arrays add an entry to m_ArrayPositionStack that counts
 * elements, and Walk measures stored nodes that are passed over. Converters and accepted old names
 * come from two global tables, which must be filled before reading starts. Corruption is
 * remembered until the next Init, while reading goes on with zeros or empty arrays.
 */
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommonStrings.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
bool SameText(const char* a, const char* b)
{
    // Two common strings are equal only when they are the same string.
    if (IsCommonString(a) && IsCommonString(b))
        return a == b;
    // Names kept in a tree's own buffer can have the same text as a common string at another
    // address, so a mixed pair is compared by text.
    return std::strcmp(a, b) == 0;
}

// Orders pairs by text, first name before second, so equal names at different addresses form one
// key. The pointers must stay valid and their text unchanged as long as a table uses them.
struct TypePairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int c = std::strcmp(a.first, b.first);
        return c != 0 ? c < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

typedef std::pair<const char*, const char*> TypePair;
typedef std::map<TypePair, SafeBinaryRead::ConversionFunction*, TypePairLess,
                 stl_allocator<std::pair<const TypePair, SafeBinaryRead::ConversionFunction*>, kMemSerialization>>
    ConverterTable;

// Created at static initialisation, destroyed at static clean-up.
ConverterTable gConverters;
// Made without ownership of its strings, so the pointers given to the global registration must
// outlive it; string literals do.
AllowNameConversions gAllowNameConversions;

// Larger than any element index, as counts are 32-bit signed. The test cachedArrayPosition <=
// index therefore fails until a first walk has stored a real position.
const int64_t kNoCachedElement = 0x7FFFFFFF;
} // namespace

// ---- AllowNameConversions ----

bool AllowNameConversions::Less::operator()(const char* a, const char* b) const
{
    return std::strcmp(a, b) < 0;
}

bool AllowNameConversions::Less::operator()(const std::pair<const char*, const char*>& a,
                                            const std::pair<const char*, const char*>& b) const
{
    return TypePairLess()(a, b);
}

// A deque leaves its existing elements in place when it grows at the end. The pointers returned
// earlier, which serve as keys in the table, therefore stay valid.
const char* AllowNameConversions::Keep(const char* text)
{
    if (!m_OwnsStrings)
        return text;
    m_Strings.emplace_back(text);
    return m_Strings.back().c_str();
}

// The lookup uses the caller's pointers and Keep runs just for new entries, so adding the same
// rename twice stores nothing more. The key is the type with the new name; the old names form the
// set below it.
void AllowNameConversions::Add(const char* typeName, const char* oldName, const char* newName)
{
    auto key = std::make_pair(typeName, newName);
    auto it = m_Table.find(key);
    if (it == m_Table.end())
        it = m_Table.emplace(std::make_pair(Keep(typeName), Keep(newName)), std::set<const char*, Less>()).first;
    if (it->second.count(oldName) == 0)
        it->second.insert(Keep(oldName));
}

// The current name comes before the old one here, the reverse of Add. A type name may be null,
// which a text comparison could not take, so it is turned away first.
bool AllowNameConversions::Accepts(const char* typeName, const char* name, const char* oldName) const
{
    if (!typeName)
        return false;
    auto it = m_Table.find(std::make_pair(typeName, name));
    return it != m_Table.end() && it->second.count(oldName) != 0;
}

// The result points into the table and stays valid while the entry exists; later additions to a
// std::map do not move it.
const AllowNameConversions::OldNameSet* AllowNameConversions::FindOldNames(const char* typeName, const char* name) const
{
    if (!typeName || !name)
        return nullptr;
    auto it = m_Table.find(std::make_pair(typeName, name));
    return it != m_Table.end() ? &it->second : nullptr;
}

AllowNameConversions& GetAllowNameConversions()
{
    return gAllowNameConversions;
}

void RegisterAllowNameConversion(const char* className, const char* oldName, const char* newName)
{
    gAllowNameConversions.Add(className, oldName, newName);
}

void RegisterAllowNameConversion(AllowNameConversions& table, const char* className, const char* oldName,
                                 const char* newName)
{
    table.Add(className, oldName, newName);
}

// ---- Converter table ----

void SafeBinaryRead::RegisterConverter(const char* storedType, const char* wantedType, ConversionFunction* converter)
{
    // A second registration for the same pair replaces the first.
    gConverters[TypePair(storedType, wantedType)] = converter;
}

void SafeBinaryRead::CleanupConverterTable()
{
    gConverters.clear();
}

SafeBinaryRead::ConversionFunction* SafeBinaryRead::FindConverter(const char* storedType, const char* wantedType)
{
    // The pair has a direction: a converter from "int" to "float" says nothing about "float" to
    // "int".
    auto it = gConverters.find(TypePair(storedType, wantedType));
    return it != gConverters.end() ? it->second : nullptr;
}

size_t SafeBinaryRead::GetConverterCount()
{
    return gConverters.size();
}

// ---- Reader ----

SafeBinaryRead::SafeBinaryRead() : m_PositionStack(kMemTempAlloc), m_ArrayPositionStack(kMemTempAlloc)
{
    m_PositionStack.reserve(64);
    m_ArrayPositionStack.reserve(64);
}

// The returned cache has not been started on the data here; unlike the overload below, that is
// left to the caller. The reader's own rename table is reset too, so SetAllowNameConversions has
// to come after this call.
CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& root, int64_t basePosition, int64_t byteSize, uint32_t flags,
                                   MemLabelIdentifier label)
{
    m_OldBaseType = root;
    m_BaseBytePosition = basePosition;
    m_BaseByteSize = byteSize;
    m_Flags = flags;
    m_MemLabel = label;
    m_AllowNameConversions = nullptr;
    m_PositionStack.clear();
    m_ArrayPositionStack.clear();
    m_DidReadLastProperty = false;
    m_Corrupted = false;
    return m_Cache;
}

// Starts a second reader at the field the other one has open, sharing its source, flags and rename
// table. The other reader must therefore be between BeginTransfer and EndTransfer.
CachedReader& SafeBinaryRead::Init(SafeBinaryRead& other)
{
    const StackedInfo& field = other.m_PositionStack.back();
    m_OldBaseType = field.type;
    m_BaseBytePosition = field.bytePosition;
    // The limit is what remains of the enclosing object, not the field's own size: a field at 140
    // in data ending at 200 gets 60 bytes. A field at or past the end gets 0.
    m_BaseByteSize = other.DataEnd() > field.bytePosition ? other.DataEnd() - field.bytePosition : 0;
    m_Flags = other.m_Flags;
    m_MemLabel = other.m_MemLabel;
    m_AllowNameConversions = other.m_AllowNameConversions;
    m_PositionStack.clear();
    m_ArrayPositionStack.clear();
    m_DidReadLastProperty = false;
    m_Corrupted = false;
    m_Cache.StartReading(*other.m_Cache.GetCacher(), uint64_t(m_BaseBytePosition), uint64_t(m_BaseByteSize));
    return m_Cache;
}

bool SafeBinaryRead::MatchesName(const TypeTreeIterator& child, const char* name, bool allowRenames) const
{
    const char* stored = child.Name();
    if (SameText(stored, name))
        return true;
    if (!allowRenames)
        return false;
    // Renames are keyed by the type name the running code asked for, not by the stored one, so
    // they still apply when the enclosing type was itself stored under another name.
    const char* parentType = m_PositionStack.back().expectedTypeName;
    return (m_AllowNameConversions && m_AllowNameConversions->Accepts(parentType, name, stored)) ||
           gAllowNameConversions.Accepts(parentType, name, stored);
}

// Leaves a new entry on the stack for every result but 0, including -1 without a converter.
// Callers must call EndTransfer in exactly those cases.
int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                                  bool structured)
{
    if (converter)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    // The first call opens the root. A different name is reported but the root is opened all the
    // same, and its type name is not compared.
    if (m_PositionStack.empty())
    {
        if (!SameText(name, m_OldBaseType.Name()))
            ErrorString("name != m_OldBaseType.Name ()");
        m_PositionStack.push_back(StackedInfo{m_OldBaseType, typeName, m_BaseBytePosition, 1,
                                              m_OldBaseType.FirstChild(), m_BaseBytePosition});
        return 1;
    }

    // This reference must not be used after the push_back further down, which may move the
    // entries.
    StackedInfo& parent = m_PositionStack.back();
    TypeTreeIterator found;
    // The search includes the last match itself. That is how repeated requests for an array's
    // "data" find the same node each time.
    int64_t position = parent.cachedBytePosition;
    // Fields usually come in stored order: continue from the last match.
    for (TypeTreeIterator child = parent.cachedIterator; child; child = child.Next())
    {
        if (MatchesName(child, name, false))
        {
            found = child;
            break;
        }
        Walk(child, &position);
    }
    // Second pass over all children from the start. It catches fields asked for out of stored
    // order and, since renames are allowed here, those stored under an old name.
    if (found.IsNull())
    {
        position = parent.bytePosition;
        for (TypeTreeIterator child = parent.type.FirstChild(); child; child = child.Next())
        {
            if (MatchesName(child, name, true))
            {
                found = child;
                break;
            }
            Walk(child, &position);
        }
    }
    // Nothing is pushed and the parent's cached place is unchanged, so the next request continues
    // as if this one had not been made.
    if (found.IsNull())
        return 0;
    // Saved before an element offset is added below. For an array the cached position thus stays
    // at the first element, and offsets do not pile up from one request to the next.
    parent.cachedIterator = found;
    parent.cachedBytePosition = position;

    const TypeTreeNode& parentNode = parent.type.GetNode();
    // The first child of an array node is its size; the other one is the element, whose position
    // depends on the running index.
    if (parentNode.m_IsArray && found != parent.type.FirstChild() && !m_ArrayPositionStack.empty())
    {
        ArrayPositionInfo& array = m_ArrayPositionStack.back();
        const int64_t index = array.arrayPosition;
        const TypeTreeNode& element = found.GetNode();
        // Elements without padding lie at equal distances: element 3 of a 12-byte type starts 36
        // bytes after the first.
        if (element.m_ByteSize != -1 && (element.m_MetaFlag & (kAlignAfterFlag | kChildAlignsFlag)) == 0)
            position += index * int64_t(element.m_ByteSize);
        else
        {
            int64_t start = 0;
            // Padding or variable size means each earlier element has to be walked. Going forward
            // resumes at the last element found, so moving from 4 to 5 takes one Walk instead of
            // five; going back starts over at element 0.
            if (array.cachedArrayPosition <= index)
            {
                start = array.cachedArrayPosition;
                position = array.cachedBytePosition;
            }
            for (int64_t k = start; k < index && position <= DataEnd(); ++k)
                Walk(found, &position);
            array.cachedArrayPosition = index;
            array.cachedBytePosition = position;
        }
        // The next request for "data" gets the following element. Code that opens an element just
        // to look at it must set the index back.
        array.arrayPosition = index + 1;
    }

    m_PositionStack.push_back(StackedInfo{found, typeName, position, 1, found.FirstChild(), position});

    const TypeTreeNode& node = found.GetNode();
    // A structured type is accepted under any stored type name, as its fields are matched one by
    // one. Result 2 promises a fixed size and no padding after or inside, which lets array code
    // compute element positions by multiplying.
    if (structured || SameText(found.Type(), typeName))
        return (node.m_ByteSize != -1 && (node.m_MetaFlag & (kAlignAfterFlag | kChildAlignsFlag)) == 0) ? 2 : 1;
    if (converter)
        *converter = FindConverter(found.Type(), typeName);
    return -1;
}

void SafeBinaryRead::EndTransfer()
{
    m_PositionStack.pop_back();
    // Set after the inner fields are done, so a structure whose last inner field was not stored
    // still counts as read itself.
    m_DidReadLastProperty = true;
}

// When this returns false, count is unchanged and nothing is left open. When it returns true,
// EndArrayTransfer must follow, even if the count came out as 0.
bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr, false) == 0)
        return false;
    int32_t stored = count;
    Transfer(stored, "size");
    const TypeTreeIterator array = m_PositionStack.back().type;
    const TypeTreeIterator element = array.FirstChild() ? array.FirstChild().Next() : TypeTreeIterator();
    // The elements follow the 4-byte count: an array at 100 has its first element at 104.
    const int64_t dataPosition = m_PositionStack.back().bytePosition + 4;
    if (!CheckElementCount(stored, element, dataPosition, array.Name()))
        stored = 0;
    count = stored;
    m_ArrayPositionStack.push_back(ArrayPositionInfo{0, dataPosition, kNoCachedElement});
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    m_ArrayPositionStack.pop_back();
    m_PositionStack.pop_back();
    m_DidReadLastProperty = true;
}

// Moves the open entry instead of closing and reopening it for each element. The cached child must
// be reset as well, or nested fields would be looked up at the previous element's positions. With
// data at 104 and 12-byte elements, element 2 lies at 128.
void SafeBinaryRead::SetFixedElementPosition(int64_t dataPosition, int32_t byteSize, int64_t k)
{
    StackedInfo& entry = m_PositionStack.back();
    entry.bytePosition = dataPosition + k * int64_t(byteSize);
    entry.cachedIterator = entry.type.FirstChild();
    entry.cachedBytePosition = entry.bytePosition;
}

void SafeBinaryRead::ReadAt(int64_t position, void* data, size_t size)
{
    CacheReaderBase* cacher = m_Cache.GetCacher();
    int64_t end = DataEnd();
    if (cacher)
    {
        // The nearest of three ends counts: the object's, the cache's and the file's.
        end = std::min<int64_t>(end, int64_t(m_Cache.GetMaximumPosition()));
        end = std::min<int64_t>(end, int64_t(cacher->GetFileLength()));
    }
    // Compares the size with the space left instead of adding it to the position, which could
    // overflow. A read that crosses the end is not split: 4 bytes at 98 with the end at 100 give
    // four zeros.
    if (!cacher || position < m_BaseBytePosition || position > end || int64_t(size) > end - position)
    {
        // Outside the object: zeros, and the stream counts as corrupted.
        std::memset(data, 0, size);
        if (cacher && !m_Cache.IsOutOfBounds())
            m_Cache.SetPosition(m_Cache.GetMaximumPosition() + 1);
        m_Corrupted = true;
        return;
    }
    if (m_Cache.IsOutOfBounds())
    {
        // The cursor stays put once the stream is marked corrupted; fields
        // inside the data are still read where they lie.
        if (!cacher->DirectRead(data, uint64_t(position), size))
            std::memset(data, 0, size);
        return;
    }
    // The position is set for every read, so wherever an earlier read left the cursor has no
    // effect.
    m_Cache.SetPosition(uint64_t(position));
    m_Cache.Read(data, size);
}

void SafeBinaryRead::ReadActiveBytes(void* data, size_t size)
{
    ReadAt(m_PositionStack.back().bytePosition, data, size);
    // Reverses the whole buffer, so size must be the width of one value: 01 02 03 04 becomes 04 03
    // 02 01. Several values read together would also change places.
    if (ConvertEndianess() && size > 1)
    {
        uint8_t* bytes = static_cast<uint8_t*>(data);
        for (size_t i = 0; i < size / 2; ++i)
            std::swap(bytes[i], bytes[size - 1 - i]);
    }
}

namespace
{
// The fewest bytes one stored instance of the node can take.
int64_t MinimumStoredSize(const TypeTreeIterator& node)
{
    // A lower bound that leaves padding out. An array counts as its 4-byte count alone, so an int
    // followed by a string needs at least 4 + 4 = 8 bytes.
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize != -1 && (n.m_MetaFlag & kChildAlignsFlag) == 0)
        return n.m_ByteSize;
    if (n.m_IsArray)
        return 4;
    int64_t sum = 0;
    for (TypeTreeIterator child = node.FirstChild(); child; child = child.Next())
        sum += MinimumStoredSize(child);
    return sum;
}
} // namespace

bool SafeBinaryRead::CheckElementCount(int64_t count, const TypeTreeIterator& element, int64_t position,
                                       const char* what)
{
    const int64_t remaining = DataEnd() > position ? DataEnd() - position : 0;
    int64_t minimum = element ? MinimumStoredSize(element) : 1;
    // Keeps the division below valid for elements without stored bytes, and still limits their
    // count to the bytes that remain.
    if (minimum < 1)
        minimum = 1;
    // Dividing avoids the overflow that count times size could give. With 100 bytes left and at
    // least 8 per element, 12 passes and 13 is refused.
    if (count >= 0 && count <= remaining / minimum)
        return true;
    MarkCorrupted(what, count);
    return false;
}

void SafeBinaryRead::MarkCorrupted(const char* what, int64_t count)
{
    ErrorString(Format("The stored count %lld of '%s' runs past the end of the object's data; it is read as empty.",
                       (long long)count, what)
                    .c_str());
    m_Corrupted = true;
    // Let the reader's own corruption flag tell the caller too.
    if (!m_Cache.IsOutOfBounds() && m_Cache.GetCacher())
        m_Cache.SetPosition(m_Cache.GetMaximumPosition() + 1);
}

// Moves the position past one stored node, reading nothing but array counts. A node of fixed size
// is skipped in one step unless something inside it aligns; then its real length depends on where
// it starts and its children are walked.
void SafeBinaryRead::Walk(const TypeTreeIterator& node, int64_t* position)
{
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize != -1 && (n.m_MetaFlag & kChildAlignsFlag) == 0)
        *position += n.m_ByteSize;
    else if (n.m_IsArray)
    {
        int32_t count = 0;
        // Outside the data this yields a count of 0, so the walk goes on with an empty array.
        ReadAt(*position, &count, 4);
        if (ConvertEndianess())
            SwapEndianBytes(count);
        *position += 4;
        const TypeTreeIterator element = node.FirstChild() ? node.FirstChild().Next() : TypeTreeIterator();
        if (element && count != 0)
        {
            // A count past the data ends the walk beyond the end: later fields
            // then read as corrupted instead of looping over garbage.
            if (!CheckElementCount(count, element, *position, node.Name()))
                *position = DataEnd() + 1;
            else
            {
                // Unpadded elements of fixed size are skipped by multiplying; others are walked
                // singly, because padding changes with the position.
                const TypeTreeNode& e = element.GetNode();
                if (e.m_ByteSize != -1 && (e.m_MetaFlag & (kAlignAfterFlag | kChildAlignsFlag)) == 0)
                    *position += int64_t(count) * e.m_ByteSize;
                else
                    for (int32_t k = 0; k < count && *position <= DataEnd(); ++k)
                        Walk(element, position);
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); child; child = child.Next())
            Walk(child, position);
    }
    // Rounds the stream position up to a multiple of 4: 5 becomes 8, while 8 stays. It comes last
    // so that it applies to all three kinds of node above.
    if (n.m_MetaFlag & kAlignAfterFlag)
        *position = (*position + 3) & ~int64_t(3);
}

// Reads the byte count and remembers where the bytes begin; TransferTypelessData fetches them
// later and relies on that position, so no other blob may be opened in between.
void SafeBinaryRead::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t)
{
    if (BeginTransfer(name, "TypelessData", nullptr, true) == 0)
    {
        *byteCount = 0;
        return;
    }
    int32_t size = 0;
    Transfer(size, "size");
    const int64_t dataPosition = m_PositionStack.back().bytePosition + 4;
    if (!CheckElementCount(size, TypeTreeIterator(), dataPosition, name))
        size = 0;
    m_ArrayPositionStack.push_back(ArrayPositionInfo{0, dataPosition, kNoCachedElement});
    m_ArrayPositionStack.pop_back();
    EndTransfer();
    *byteCount = uint32_t(size);
    m_TypelessDataPosition = dataPosition;
    // Puts the cursor on the first byte of the blob, for callers that read it straight from the
    // cache.
    if (!m_Cache.IsOutOfBounds())
        m_Cache.SetPosition(uint64_t(dataPosition));
}

void SafeBinaryRead::TransferTypelessData(uint32_t byteCount, void* data, uint32_t)
{
    // Without a buffer the bytes need no skipping, as the next field's position is worked out from
    // the tree.
    if (data && byteCount > 0)
    {
        ReadAt(m_TypelessDataPosition, data, byteCount);
    }
}

void SafeBinaryRead::TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, uint32_t)
{
    // Reads just the description of where the data lies. When it is not stored, info keeps its
    // values.
    if (BeginTransfer(name, "StreamingInfo", nullptr, true) == 0)
        return;
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}

// ---- Basic-type converters ----

namespace
{
// The stored value read at its own width, as the type it was stored as.
template <class From> From ReadStored(SafeBinaryRead& transfer)
{
    From value{};
    transfer.ReadActiveBytes(&value, sizeof(From));
    return value;
}

// Integers: low bits kept when narrowing, sign- or zero-extended by the
// stored type when widening (the C++ conversions do exactly this). A stored
// "bool" is its byte.
template <class From, class To> bool ConvertInteger(void* data, SafeBinaryRead& transfer)
{
    // A bool is fetched as a byte because a bool object must not hold anything but 0 or 1.
    typedef typename std::conditional<std::is_same<From, bool>::value, uint8_t, From>::type Stored;
    // A stored int of 300 becomes 44 in a UInt8, and a stored SInt8 of -1 becomes 65535 in a
    // UInt16. For a bool the full value is tested, so 256 gives true although its low byte is 0.
    const Stored value = ReadStored<Stored>(transfer);
    if constexpr (std::is_same<To, bool>::value)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<To*>(data) = static_cast<To>(value);
    return true;
}

// Also serves int to float, where large values lose their low digits: 16777217 becomes 16777216.
template <class From, class To> bool ConvertFloat(void* data, SafeBinaryRead& transfer)
{
    *static_cast<To*>(data) = static_cast<To>(ReadStored<From>(transfer));
    return true;
}

template <class From> void RegisterIntegerConvertersFrom()
{
    // The key is the type's name as SerializeTraits gives it, so it has to match the text found in
    // stored trees.
    const char* from = SerializeTraits<From>::GetTypeString();
    SafeBinaryRead::RegisterConverter(from, "UInt64", &ConvertInteger<From, uint64_t>);
    SafeBinaryRead::RegisterConverter(from, "SInt64", &ConvertInteger<From, int64_t>);
    SafeBinaryRead::RegisterConverter(from, "int", &ConvertInteger<From, int32_t>);
    SafeBinaryRead::RegisterConverter(from, "unsigned int", &ConvertInteger<From, uint32_t>);
    SafeBinaryRead::RegisterConverter(from, "UInt16", &ConvertInteger<From, uint16_t>);
    SafeBinaryRead::RegisterConverter(from, "SInt16", &ConvertInteger<From, int16_t>);
    SafeBinaryRead::RegisterConverter(from, "UInt8", &ConvertInteger<From, uint8_t>);
    SafeBinaryRead::RegisterConverter(from, "SInt8", &ConvertInteger<From, int8_t>);
    SafeBinaryRead::RegisterConverter(from, "bool", &ConvertInteger<From, bool>);
}
} // namespace

// Eight integer source types with nine targets each make 72 entries, and the three here bring them
// to 75. Calling it again just writes the same entries once more.
void RegisterBasicTypeConverters()
{
    SafeBinaryRead::RegisterConverter("float", "double", &ConvertFloat<float, double>);
    SafeBinaryRead::RegisterConverter("double", "float", &ConvertFloat<double, float>);
    SafeBinaryRead::RegisterConverter("int", "float", &ConvertFloat<int32_t, float>);
    RegisterIntegerConvertersFrom<uint64_t>();
    RegisterIntegerConvertersFrom<int32_t>();
    RegisterIntegerConvertersFrom<uint32_t>();
    RegisterIntegerConvertersFrom<uint16_t>();
    RegisterIntegerConvertersFrom<int16_t>();
    RegisterIntegerConvertersFrom<uint8_t>();
    RegisterIntegerConvertersFrom<int8_t>();
    RegisterIntegerConvertersFrom<bool>();
}
