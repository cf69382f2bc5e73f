#pragma once
// JsonDocumentWrite: the transfer kind that turns transfer calls into JSON
// text. The calls build a document in memory whose root is an object; each
// named member becomes a member of the node of its enclosing type, in call
// order (names need not be unique). OutputToString renders the document as
// compact or 4-space indented UTF-8 text. One writer serves one conversion
// on one thread; everything it allocates is TempAlloc.
//
//     JsonDocumentWrite writer(kJsonTransferInstructionFlags);
//     writer.Transfer(value, "name");      // or a type's members at the root
//     QueltStr text;
//     writer.OutputToString(text, prettyPrint);
//
// Member pattern (TransferMember): a member whose meta flags hold
// kJsonSkipMemberFlag is not written; otherwise its flags are pushed, the
// enclosing node is remembered, the value builds a detached node that is
// appended to the enclosing node under the member's name, and the flags are
// popped. Value nodes come from a pool whose nodes never move until the
// writer is destroyed, so converters may hold node pointers across further
// transfers.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Json/JsonAllocator.h"
#include "Runtime/Json/JsonSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class JsonDocumentWrite : public TransferBase
{
public:
    explicit JsonDocumentWrite(uint32_t flags, const char* name = nullptr);
    ~JsonDocumentWrite();
    JsonDocumentWrite(const JsonDocumentWrite&) = delete;
    JsonDocumentWrite& operator=(const JsonDocumentWrite&) = delete;

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    BuildTargetSelection GetBuildingTarget() const { return BuildTargetSelection(0, 0); }

    // ---- Nodes ----
    // The node the next member is added to; when there is none, a new pool
    // node made an empty object becomes current first.
    JsonNode* GetCurrentNode();
    // The current node without making one (null when there is none).
    JsonNode* PeekCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(JsonNode* node) { m_CurrentNode = node; }
    // A new null node from the pool; its address stays valid until the
    // writer is destroyed.
    JsonNode* NewNode();
    // Objects get a member (a copy of name) holding the child's contents,
    // arrays an element; anything else logs "Unexpected node type." and the
    // child is dropped. The child is left null.
    void AppendToNode(JsonNode& parent, const char* name, JsonNode& child);

    JsonDocument& GetDocument() { return m_Document; }
    const JsonDocument& GetDocument() const { return m_Document; }
    JsonAllocator& GetAllocator() { return m_Allocator; }
    const QueltStr& GetName() const { return m_Name; }

    // ---- Meta flags ----
    // The top entry holds the pushed flags ORed with every enclosing entry.
    void PushMetaFlag(uint32_t flags) { m_MetaFlags.push_back(flags | m_MetaFlags.back()); }
    void PopMetaFlag() { m_MetaFlags.pop_back(); }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }
    void AddMetaFlag(uint32_t flags) { m_MetaFlags.back() |= flags; }

    // Adds "serializedVersion" (the version as decimal text) to the current
    // node; called first in a type's transfer, so the member comes first.
    void SetVersion(int version);

    // ---- Members ----
    // The member pattern around body(), which makes the value node: either
    // a primitive node made current (WriteInt32 and the like) or an object
    // through GetCurrentNode(). Nothing is added when body() makes none.
    template <class Body> void TransferMember(const char* name, uint32_t metaFlags, Body&& body);

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferMember(name, metaFlags, [&] { TransferValue(data); });
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }

    // The value of one member, for the body of TransferMember: a basic
    // value, a string, an array or a type (an object of its members).
    template <class T> void TransferValue(T& data);

    // Primitive value nodes: each makes a new pool node current.
    void WriteBool(bool value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    // 16 hex digits when the top meta flags hold kJsonHex64Flag.
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    // Negative zero is written as 0; NaN and the infinities as null, so the
    // text stays JSON.
    void WriteDouble(double value);
    template <class T> void TransferBasicData(T& data) { WriteBasic(data); }

    // Makes the current node (an empty object made first when there is
    // none) a string holding a copy of the text up to its first zero byte.
    void TransferString(const char* text);
    void TransferString(const char* text, size_t length);

    // Makes the current node an array; unless metaFlags hold
    // kJsonSkipMemberFlag each element follows as a member named "data".
    template <class Container> void TransferArray(Container& elements, uint32_t metaFlags = 0);
    template <class Container> void TransferSTLStyleArray(Container& elements, uint32_t metaFlags = 0)
    {
        TransferArray(elements, metaFlags);
    }

    // Renders the document into text, replacing its contents: compact, or
    // with prettyPrint indented by 4 spaces a level with "\n" line breaks.
    // The document is unchanged, so rendering twice gives the same text.
    void OutputToString(QueltStr& text, bool prettyPrint = false) const;

private:
    template <class T> void WriteBasic(const T& data);

    // Pool storage: fixed blocks that never move, listed in m_PoolBlocks.
    static const size_t kPoolBlockNodes = 128;

    mutable JsonAllocator m_Allocator;
    dynamic_array<uint32_t> m_MetaFlags;
    JsonNode* m_CurrentNode;
    QueltStr m_Name;
    dynamic_array<JsonNode*> m_PoolBlocks;
    size_t m_PoolUsedInLastBlock;
    JsonDocument m_Document;
};

template <class Body> void JsonDocumentWrite::TransferMember(const char* name, uint32_t metaFlags, Body&& body)
{
    if ((metaFlags & kJsonSkipMemberFlag) != 0)
        return;
    PushMetaFlag(metaFlags);
    JsonNode* parent = GetCurrentNode();
    m_CurrentNode = nullptr;
    body();
    if (m_CurrentNode != nullptr)
        AppendToNode(*parent, name, *m_CurrentNode);
    PopMetaFlag();
    m_CurrentNode = parent;
}

template <class T> void JsonDocumentWrite::WriteBasic(const T& data)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        // Any non-zero byte is true, whatever the byte holds.
        unsigned char byte;
        std::memcpy(&byte, &data, 1);
        WriteBool(byte != 0);
    }
    else if constexpr (std::is_floating_point_v<T>)
        WriteDouble(double(data));
    else if constexpr (sizeof(T) == 8)
    {
        if constexpr (std::is_signed_v<T>)
            WriteInt64(int64_t(data));
        else
            WriteUInt64(uint64_t(data));
    }
    else if constexpr (std::is_signed_v<T>)
        WriteInt32(int32_t(data));
    else
        WriteUInt32(uint32_t(data));
}

template <class T> void JsonDocumentWrite::TransferValue(T& data)
{
    if constexpr (kIsJsonBasicType<T>)
        WriteBasic(data);
    else if constexpr (kIsJsonString<T>)
        TransferString(data.c_str());
    else if constexpr (kIsJsonArray<T>)
        TransferArray(data);
    else
    {
        // A type is an object even when it moves no member.
        GetCurrentNode();
        JsonSerializeTraits<T>::Transfer(data, *this);
    }
}

template <class Container> void JsonDocumentWrite::TransferArray(Container& elements, uint32_t metaFlags)
{
    JsonNode* node = GetCurrentNode();
    node->SetArray();
    if ((metaFlags & kJsonSkipMemberFlag) != 0)
        return;
    node->Reserve(rapidjson::SizeType(elements.size()), m_Allocator);
    for (auto it = elements.begin(); it != elements.end(); ++it)
    {
        decltype(auto) element = *it;
        if constexpr (std::is_reference_v<decltype(element)>)
            Transfer(element, "data");
        else
        {
            // Proxy elements (std::vector<bool>) go through a copy.
            typename Container::value_type copy = element;
            Transfer(copy, "data");
        }
    }
}
