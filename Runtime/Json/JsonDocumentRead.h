#pragma once
// JsonDocumentRead: the transfer kind that reads values from JSON text.
// ParseJson parses the whole text first (strict JSON, its root an object);
// each transfer call then looks its member up by name in the node of the
// enclosing type and converts whatever it finds there into the field's
// type. A member that the text lacks leaves its field untouched, members no
// field asks for are ignored, and values of another JSON type convert or
// give zero. One reader serves one conversion on one thread; everything it
// allocates is TempAlloc.
//
//     QueltStr error;
//     JsonDocumentRead* reader = JsonDocumentRead::ParseJson(text, true, error);
//     if (reader == nullptr) { /* error holds the message */ }
//     reader->Transfer(value, "name");     // or a type's members at the root
//     bool found = reader->DidReadLastProperty();
//     JsonDocumentRead::Destroy(reader);
//
// Parsing in place decodes the strings where they stand: the text must stay
// alive and unchanged while the reader exists.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Json/JsonAllocator.h"
#include "Runtime/Json/JsonSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

class AllowNameConversions;

class JsonDocumentRead : public TransferBase
{
public:
    // Containers deeper than this fail the parse with the termination
    // error, so that neither parsing nor freeing recurses without bound.
    static const int kMaxNestingDepth = 512;

    // A new reader for the text (which ends at its first zero byte), or null
    // with the message in error: "JSON parse error: %s" or "JSON must
    // represent an object type.". With inSitu the text is modified and must
    // outlive the reader; otherwise strings are copied and the text is only
    // read. errorOffset, when given, receives the byte offset of a parse
    // error (0 otherwise).
    static JsonDocumentRead* ParseJson(char* text, bool inSitu, QueltStr& error, size_t* errorOffset = nullptr);
    static void Destroy(JsonDocumentRead* reader);
    // The English message of a RapidJSON parse error code.
    static const char* GetParseErrorText(int code);

    ~JsonDocumentRead();
    JsonDocumentRead(const JsonDocumentRead&) = delete;
    JsonDocumentRead& operator=(const JsonDocumentRead&) = delete;

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    bool DidReadLastPPtrProperty() const { return m_DidReadLastProperty; }
    BuildTargetSelection GetBuildingTarget() const { return BuildTargetSelection(5, 0); }

    // ---- Nodes ----
    // The node of the type being read (the root at the start).
    const JsonNode* GetCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(const JsonNode* node) { m_CurrentNode = node; }
    // The type name of the value being read, used to find renamed fields
    // (null at the root unless a caller sets one).
    const char* GetTypeName() const { return m_TypeName; }
    void SetTypeName(const char* typeName) { m_TypeName = typeName; }
    const JsonDocument& GetDocument() const { return m_Document; }
    // The rename table; the global one unless a caller sets another (or
    // null for none).
    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }

    // The child a member read uses, or null: in an array node the next
    // element (counted per array from when it became the node being read),
    // in an object node the first member of that name, else the first
    // accepted old name (for the current type name) that the object holds.
    const JsonNode* GetValueForKey(const JsonNode* parent, const char* name);

    // ---- Versions and meta flags ----
    // The version of the node being read: its "serializedVersion" member
    // read as an int, or 1 without one; looked up once per node.
    int GetVersion();
    void SetVersion(int version) { m_Version = version; }
    int GetRecordedVersion() const { return m_Version; }
    bool IsOldVersion(int version) { return GetVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) { return GetVersion() <= version; }
    bool IsCurrentVersion() { return GetVersion() == m_Version; }

    void PushMetaFlag(uint32_t flags);
    void PopMetaFlag() { m_Entries.pop_back(); }
    uint32_t GetMetaFlags() const { return m_Entries.back().metaFlags; }
    void AddMetaFlag(uint32_t) {}

    // ---- Members ----
    // The member pattern: clears the did-read flag; unless metaFlags hold
    // kJsonSkipMemberFlag looks the member up, and when it is there makes it
    // the current node under typeName, pushes the flags, runs body(), sets
    // the did-read flag and restores the node and the type name.
    template <class Body> void TransferMember(const char* name, const char* typeName, uint32_t metaFlags, Body&& body);

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferWithTypeString(data, name, GetJsonTypeString<T>(&data), metaFlags);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0)
    {
        TransferMember(name, typeName, metaFlags, [&] { TransferValue(data); });
    }

    // Reads the current node into a value: a basic value, a string, an array
    // or a type (its members from the node).
    template <class T> void TransferValue(T& data);

    // Conversions of the current node (which must not be null).
    bool ReadBool() const;
    int32_t ReadInt32() const;
    // The 32-bit value, or the number truncated toward zero to 64 bits
    // (saturating), low 32 bits; callers of narrower types keep fewer bits.
    uint32_t ReadUInt32() const;
    // Under kJsonHex64Flag only a string of exactly 16 hex digits is read;
    // false leaves the value unchanged.
    bool ReadInt64(int64_t& value) const;
    bool ReadUInt64(uint64_t& value) const;
    float ReadFloat() const;
    double ReadDouble() const;
    template <class T> void TransferBasicData(T& data) { ReadBasic(data); }

    // The current node as text: a string's text up to its first zero byte,
    // "true"/"false", a number in decimal by its kind ("%f" for a double),
    // anything else empty.
    void TransferString(QueltStr& text);
    template <class Str> void TransferTempString(Str& text)
    {
        const char* chars = nullptr;
        size_t length = 0;
        char buffer[kNumberTextSize];
        GetNodeText(buffer, chars, length);
        text.assign(chars, length);
    }
    // The same text through a caller's buffer of kNumberTextSize bytes:
    // chars and length describe it (chars may point into the document).
    static const size_t kNumberTextSize = 400;
    void GetNodeText(char* buffer, const char*& chars, size_t& length) const;

    // Reads the current node into a container: null empties it, an array
    // resizes it and reads each element in order, anything else logs
    // "Unexpected node type." and leaves it unchanged.
    template <class Container> void TransferArray(Container& elements, uint32_t metaFlags = 0);
    template <class Container> void TransferSTLStyleArray(Container& elements, uint32_t metaFlags = 0)
    {
        TransferArray(elements, metaFlags);
    }
    // Logs "Unexpected node type." as the array reads do.
    static void LogUnexpectedNodeType();

private:
    struct Entry
    {
        int32_t version; // -1 until looked up
        uint32_t metaFlags;
    };
    struct ArrayPosition
    {
        const JsonNode* array;
        uint32_t next;
    };

    JsonDocumentRead();
    bool Parse(char* text, bool inSitu);

    // Makes node the current node for a read; an array starts counting its
    // elements. Returns what EndNode needs to drop those counts.
    size_t BeginNode(const JsonNode* node);
    void EndNode(size_t positionCount) { m_ArrayPositions.resize_uninitialized(positionCount); }

    template <class T> void ReadBasic(T& data);

    mutable JsonAllocator m_Allocator;
    int m_Version;
    const char* m_TypeName;
    bool m_DidReadLastProperty;
    const JsonNode* m_CurrentNode;
    dynamic_array<Entry> m_Entries;
    JsonDocument m_Document;
    dynamic_array<ArrayPosition> m_ArrayPositions;
    const AllowNameConversions* m_AllowNameConversions;
    int m_ParseErrorCode;
    size_t m_ParseErrorOffset;
    // The copy a parse that is not in place reads from.
    char* m_OwnText;
};

struct JsonDocumentReadDeleter
{
    void operator()(JsonDocumentRead* reader) const { JsonDocumentRead::Destroy(reader); }
};
typedef std::unique_ptr<JsonDocumentRead, JsonDocumentReadDeleter> JsonDocumentReadPtr;

template <class Body>
void JsonDocumentRead::TransferMember(const char* name, const char* typeName, uint32_t metaFlags, Body&& body)
{
    m_DidReadLastProperty = false;
    if ((metaFlags & kJsonSkipMemberFlag) != 0)
        return;
    const JsonNode* parent = m_CurrentNode;
    const char* parentTypeName = m_TypeName;
    const JsonNode* child = GetValueForKey(parent, name);
    if (child != nullptr)
    {
        m_TypeName = typeName;
        const size_t positions = BeginNode(child);
        PushMetaFlag(metaFlags);
        body();
        PopMetaFlag();
        EndNode(positions);
        m_DidReadLastProperty = true;
    }
    m_CurrentNode = parent;
    m_TypeName = parentTypeName;
}

template <class T> void JsonDocumentRead::ReadBasic(T& data)
{
    if constexpr (std::is_same_v<T, bool>)
        data = ReadBool();
    else if constexpr (std::is_same_v<T, float>)
        data = ReadFloat();
    else if constexpr (std::is_same_v<T, double>)
        data = ReadDouble();
    else if constexpr (sizeof(T) == 8)
    {
        if constexpr (std::is_signed_v<T>)
        {
            int64_t value = int64_t(data);
            if (ReadInt64(value))
                data = T(value);
        }
        else
        {
            uint64_t value = uint64_t(data);
            if (ReadUInt64(value))
                data = T(value);
        }
    }
    else if constexpr (std::is_signed_v<T>)
        data = T(ReadInt32()); // low bits for the narrower types
    else
        data = T(ReadUInt32());
}

template <class T> void JsonDocumentRead::TransferValue(T& data)
{
    if constexpr (kIsJsonBasicType<T>)
        ReadBasic(data);
    else if constexpr (kIsJsonString<T>)
        TransferTempString(data);
    else if constexpr (kIsJsonArray<T>)
        TransferArray(data);
    else
        JsonSerializeTraits<T>::Transfer(data, *this);
}

template <class Container> void JsonDocumentRead::TransferArray(Container& elements, uint32_t)
{
    typedef typename Container::value_type Element;
    const JsonNode* node = m_CurrentNode;
    if (node == nullptr)
        return;
    if (node->IsNull())
    {
        elements.clear();
        return;
    }
    if (!node->IsArray())
    {
        LogUnexpectedNodeType();
        return;
    }
    const char* typeName = m_TypeName;
    const rapidjson::SizeType count = node->Size();
    elements.resize(count);
    size_t i = 0;
    for (auto it = elements.begin(); it != elements.end() && i < count; ++it, ++i)
    {
        const size_t positions = BeginNode(&(*node)[rapidjson::SizeType(i)]);
        m_TypeName = GetJsonTypeString<Element>();
        // Each element is a node of its own: its version is its own.
        PushMetaFlag(0);
        decltype(auto) element = *it;
        if constexpr (std::is_reference_v<decltype(element)>)
            TransferValue(element);
        else
        {
            // Proxy elements (std::vector<bool>) go through a copy.
            Element copy = element;
            TransferValue(copy);
            *it = copy;
        }
        PopMetaFlag();
        EndNode(positions);
    }
    m_CurrentNode = node;
    m_TypeName = typeName;
}
