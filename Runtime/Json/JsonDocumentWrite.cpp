/*
 * Builds a JSON document out of pool nodes and renders it to text. The Write calls make a new
 * current node and TransferString fills the current one; TransferMember in the header clears the
 * current node, runs the value's code and hands the result to AppendToNode, which moves it into
 * the parent. Pool blocks, the document and the writers' stacks share m_Allocator, which is
 * declared first so that it outlives the document. Rendering walks the document with a RapidJSON
 * writer over a growing byte array, then copies the bytes to the caller's string.
 */
#include "Runtime/Json/JsonDocumentWrite.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <new>

namespace
{
// Room for the base entry and 63 nested members before the flag stack has to grow.
const size_t kReservedMetaFlagEntries = 64;
const size_t kWriterStackCapacity = 1024;

// The rendering target: bytes written into a TempAlloc array used as raw
// storage, with the free room tracked by pointers so that each character is
// one store; the writers reserve before each run, and Finish trims the array
// to what was written.
class JsonByteOutput
{
public:
    typedef char Ch;
    static constexpr size_t kInitialBytes = 4096;
    explicit JsonByteOutput(dynamic_array<char>& bytes) : m_Bytes(bytes) { Grow(kInitialBytes); }
    void Put(char c)
    {
        if (m_Cursor == m_End)
            Grow(1);
        *m_Cursor++ = c;
    }
    void Reserve(size_t count)
    {
        if (size_t(m_End - m_Cursor) < count)
            Grow(count);
    }
    // No room check: a Reserve covering this character must come first, or the store runs past
    // m_End.
    void PutUnsafe(char c) { *m_Cursor++ = c; }
    void Flush() {}
    void Finish() { m_Bytes.resize_uninitialized(size_t(m_Cursor - m_Bytes.data())); }

private:
    // At least `count` more bytes of room, doubling.
    void Grow(size_t count)
    {
        // On the first call the cursor is null and the array's own size counts as used; later the
        // cursor tells how much is written. With 4090 bytes used and 20 wanted, needed is 4110 and
        // the size doubles from 4096 to 8192.
        const size_t used = m_Cursor != nullptr ? size_t(m_Cursor - m_Bytes.data()) : m_Bytes.size();
        const size_t needed = used + count;
        size_t size = m_Bytes.size() < kInitialBytes ? kInitialBytes : m_Bytes.size();
        while (size < needed)
            size *= 2;
        m_Bytes.resize_uninitialized(size);
        // The resize may move the storage, so both pointers are rebuilt from the offset taken
        // before it.
        m_Cursor = m_Bytes.data() + used;
        m_End = m_Bytes.data() + size;
    }

    dynamic_array<char>& m_Bytes;
    char* m_Cursor = nullptr;
    char* m_End = nullptr;
};
} // namespace

namespace rapidjson
{
// The writers reserve before appending a run of characters.
template <> inline void PutReserve(JsonByteOutput& stream, size_t count)
{
    // RapidJSON's general PutReserve does nothing, so without this specialisation the unchecked
    // stores below would have no room set aside.
    stream.Reserve(count);
}
template <> inline void PutUnsafe(JsonByteOutput& stream, char c)
{
    stream.PutUnsafe(c);
}
} // namespace rapidjson

// The pool counter starts at a full block, so the first NewNode allocates one and an unused pool
// costs nothing.
JsonDocumentWrite::JsonDocumentWrite(uint32_t flags, const char* name)
    : m_MetaFlags(kMemTempAlloc), m_CurrentNode(nullptr), m_PoolBlocks(kMemTempAlloc),
      m_PoolUsedInLastBlock(kPoolBlockNodes),
      m_Document(rapidjson::kObjectType, &m_Allocator, kWriterStackCapacity, &m_Allocator)
{
    m_Flags = flags;
    m_UserData = nullptr;
    if (name != nullptr)
        m_Name = name;
    m_MetaFlags.reserve(kReservedMetaFlagEntries);
    // The base entry keeps back() valid for GetMetaFlags and for the OR in PushMetaFlag; pops must
    // match pushes so that it stays.
    m_MetaFlags.push_back(0);
    m_CurrentNode = &m_Document;
}

JsonDocumentWrite::~JsonDocumentWrite()
{
    // Pool nodes are null once appended; a dropped one still frees its
    // contents here.
    for (size_t b = 0; b < m_PoolBlocks.size(); ++b)
    {
        // Blocks before the last are full. After 1001 nodes there are 8 blocks: seven with 128
        // nodes and one with 105.
        const size_t used = b + 1 == m_PoolBlocks.size() ? m_PoolUsedInLastBlock : kPoolBlockNodes;
        for (size_t i = 0; i < used; ++i)
            m_PoolBlocks[b][i].~JsonNode();
        JsonAllocator::Free(m_PoolBlocks[b]);
    }
}

JsonNode* JsonDocumentWrite::NewNode()
{
    if (m_PoolUsedInLastBlock == kPoolBlockNodes)
    {
        void* block = m_Allocator.Malloc(kPoolBlockNodes * sizeof(JsonNode));
        m_PoolBlocks.push_back(static_cast<JsonNode*>(block));
        m_PoolUsedInLastBlock = 0;
    }
    return new (&m_PoolBlocks.back()[m_PoolUsedInLastBlock++]) JsonNode();
}

JsonNode* JsonDocumentWrite::GetCurrentNode()
{
    if (m_CurrentNode == nullptr)
    {
        m_CurrentNode = NewNode();
        m_CurrentNode->SetObject();
    }
    return m_CurrentNode;
}

void JsonDocumentWrite::AppendToNode(JsonNode& parent, const char* name, JsonNode& child)
{
    if (parent.IsObject())
    {
        // AddMember moves the contents of key and child into the parent and leaves both null, so
        // the destructor's pass over the pool does not free them a second time.
        JsonNode* key = NewNode();
        key->SetString(name, rapidjson::SizeType(std::strlen(name)), m_Allocator);
        parent.AddMember(*key, child, m_Allocator);
    }
    else if (parent.IsArray())
        parent.PushBack(child, m_Allocator);
    else
    {
        DebugStringToFile("Unexpected node type.", 0, "", 52, kLogModeError, 0);
        child.SetNull();
    }
}

void JsonDocumentWrite::SetVersion(int version)
{
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 is enough.
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%d", version);
    JsonNode* node = NewNode();
    node->SetString(digits, rapidjson::SizeType(length), m_Allocator);
    AppendToNode(*GetCurrentNode(), "serializedVersion", *node);
}

void JsonDocumentWrite::WriteBool(bool value)
{
    m_CurrentNode = NewNode();
    m_CurrentNode->SetBool(value);
}

void JsonDocumentWrite::WriteInt32(int32_t value)
{
    m_CurrentNode = NewNode();
    m_CurrentNode->SetInt(value);
}

void JsonDocumentWrite::WriteUInt32(uint32_t value)
{
    m_CurrentNode = NewNode();
    m_CurrentNode->SetUint(value);
}

void JsonDocumentWrite::WriteInt64(int64_t value)
{
    m_CurrentNode = NewNode();
    if ((GetMetaFlags() & kJsonHex64Flag) != 0)
    {
        // Two digits for each of the 8 bytes and no terminator, hence the explicit length passed
        // to SetString.
        char hex[16];
        BytesToHex(&value, sizeof(value), hex);
        m_CurrentNode->SetString(hex, sizeof(hex), m_Allocator);
    }
    else
        m_CurrentNode->SetInt64(value);
}

void JsonDocumentWrite::WriteUInt64(uint64_t value)
{
    m_CurrentNode = NewNode();
    if ((GetMetaFlags() & kJsonHex64Flag) != 0)
    {
        char hex[16];
        BytesToHex(&value, sizeof(value), hex);
        m_CurrentNode->SetString(hex, sizeof(hex), m_Allocator);
    }
    else
        m_CurrentNode->SetUint64(value);
}

// -0.0 == 0.0 is true, so both zeros take the second branch and are stored as positive zero.
void JsonDocumentWrite::WriteDouble(double value)
{
    m_CurrentNode = NewNode();
    // RapidJSON renders negative zero "-0.0" and refuses NaN and the
    // infinities, which would stop the rendering half way.
    if (!std::isfinite(value))
        m_CurrentNode->SetNull();
    else if (value == 0.0)
        m_CurrentNode->SetDouble(0.0);
    else
        m_CurrentNode->SetDouble(value);
}

void JsonDocumentWrite::TransferString(const char* text)
{
    TransferString(text, text != nullptr ? std::strlen(text) : 0);
}

void JsonDocumentWrite::TransferString(const char* text, size_t length)
{
    // The text ends at its first zero byte.
    if (text == nullptr)
        length = 0;
    else if (const void* zero = std::memchr(text, 0, length))
        length = size_t(static_cast<const char*>(zero) - text);
    // Unlike the Write calls, this fills the node that is already current and replaces its value.
    // Five bytes "ab", zero, "cd" give length 2; null text gives an empty string.
    GetCurrentNode()->SetString(text != nullptr ? text : "", rapidjson::SizeType(length), m_Allocator);
}

void JsonDocumentWrite::OutputToString(QueltStr& text, bool prettyPrint) const
{
    dynamic_array<char> bytes(kMemTempAlloc);
    JsonByteOutput output(bytes);
    if (prettyPrint)
    {
        rapidjson::PrettyWriter<JsonByteOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> writer(
            output, &m_Allocator);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<JsonByteOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> writer(output,
                                                                                                      &m_Allocator);
        m_Document.Accept(writer);
    }
    // Finish must come before the copy: until then the array's size includes room that was not
    // written.
    output.Finish();
    text.assign(bytes.data(), bytes.size());
}
