/*
 * Turns JSON text into a RapidJSON document and converts its nodes to the values that transfer
 * calls ask for. ParseJson creates the reader, runs Parse through a depth-counting handler and
 * leaves the root object as the current node; the Read functions and GetNodeText then work on
 * m_CurrentNode. For a member, GetValueForKey finds the child, BeginNode makes it current and
 * PushMetaFlag opens an entry for its flags and version. Both steps must be undone once the value
 * is read, or its siblings would see its flags and array counts.
 */
#include "Runtime/Json/JsonDocumentRead.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <rapidjson/reader.h>

#include <cstdio>
#include <cstring>

namespace
{
// One entry is the base and each nested member or element adds one, so 63 levels fit before the
// array has to grow.
const size_t kReservedReadEntries = 64;
// Starting size in bytes for both the document's stack and the reader's own; RapidJSON grows them
// when needed.
const size_t kReaderStackCapacity = 1024;

// The document's own handler, with a cap on how deep containers nest.
template <class Handler> class JsonDepthLimitedHandler
{
public:
    typedef char Ch;
    explicit JsonDepthLimitedHandler(Handler& handler) : m_Handler(handler) {}

    bool Null() { return m_Handler.Null(); }
    bool Bool(bool b) { return m_Handler.Bool(b); }
    bool Int(int i) { return m_Handler.Int(i); }
    bool Uint(unsigned u) { return m_Handler.Uint(u); }
    bool Int64(int64_t i) { return m_Handler.Int64(i); }
    bool Uint64(uint64_t u) { return m_Handler.Uint64(u); }
    bool Double(double d) { return m_Handler.Double(d); }
    bool RawNumber(const Ch* str, rapidjson::SizeType length, bool copy)
    {
        return m_Handler.RawNumber(str, length, copy);
    }
    bool String(const Ch* str, rapidjson::SizeType length, bool copy) { return m_Handler.String(str, length, copy); }
    bool Key(const Ch* str, rapidjson::SizeType length, bool copy) { return m_Handler.Key(str, length, copy); }
    // When Enter refuses, the document is not told of the container, and the false result makes
    // RapidJSON stop with its termination error.
    bool StartObject() { return Enter() && m_Handler.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        // RapidJSON pairs each accepted start with one end, so the count falls back here and
        // siblings don't add up: [[],[]] reaches depth 2, not 3.
        --m_Depth;
        return m_Handler.EndObject(count);
    }
    bool StartArray() { return Enter() && m_Handler.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --m_Depth;
        return m_Handler.EndArray(count);
    }

private:
    // Counts the container before testing, so the root is depth 1: with a limit of 512, the 512th
    // nested container passes and the 513th fails.
    bool Enter() { return ++m_Depth <= JsonDocumentRead::kMaxNestingDepth; }

    Handler& m_Handler;
    int m_Depth = 0;
};

// Runs the reader into the document (through GenericDocument::Populate,
// which takes the root from the stack and clears it on failure).
template <unsigned kParseFlags, class Stream> class JsonLimitedParse
{
public:
    JsonLimitedParse(Stream& stream, JsonAllocator& allocator) : m_Stream(stream), m_Allocator(allocator) {}
    // Called by Populate with the document as the handler. The return value tells Populate whether
    // a finished root is waiting on the document's stack, so it must be false after any parse
    // error.
    template <class Handler> bool operator()(Handler& handler)
    {
        JsonDepthLimitedHandler<Handler> limited(handler);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> reader(&m_Allocator,
                                                                                             kReaderStackCapacity);
        m_Result = reader.template Parse<kParseFlags>(m_Stream, limited);
        return !m_Result.IsError();
    }
    const rapidjson::ParseResult& GetResult() const { return m_Result; }

private:
    Stream& m_Stream;
    JsonAllocator& m_Allocator;
    rapidjson::ParseResult m_Result;
};

// Indexed by RapidJSON's parse error code, so the order must match that enum. The assertion below
// checks only the number of texts, not their order. Exceeding the depth limit yields code 16, the
// handler error.
const char* const kJsonParseErrorTexts[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};
static_assert(sizeof(kJsonParseErrorTexts) / sizeof(kJsonParseErrorTexts[0]) ==
                  size_t(rapidjson::kParseErrorUnspecificSyntaxError) + 1,
              "one text per parse error code");

// The first member of an object whose name has these bytes, or null.
const JsonNode* FindJsonMember(const JsonNode& object, const char* name, size_t length)
{
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), name, length) == 0)
            return &it->value;
    }
    return nullptr;
}

// A number truncated toward zero into the 32-bit signed range, saturating.
int32_t JsonNumberToInt32(const JsonNode& node)
{
    if (node.IsInt())
        return node.GetInt();
    // IsInt has already failed, so a value here lies outside 32 bits and only its sign matters:
    // 3000000000 gives INT32_MAX.
    if (node.IsInt64())
        return node.GetInt64() < 0 ? INT32_MIN : INT32_MAX;
    if (node.IsUint64())
        return INT32_MAX;
    const double d = node.GetDouble();
    // The bound is one below INT32_MIN because truncation brings the values between back into
    // range: -2147483648.5 becomes -2147483648. The negated comparison would also catch a NaN, for
    // which the cast is undefined.
    if (!(d > -2147483649.0))
        return INT32_MIN;
    if (!(d < 2147483648.0))
        return INT32_MAX;
    return int32_t(d);
}

// A number truncated toward zero to 64 bits (negative values as their
// two's complement), saturating; the unsigned kinds keep its low bits.
uint64_t JsonNumberTo64Bits(const JsonNode& node)
{
    if (node.IsUint64())
        return node.GetUint64();
    if (node.IsInt64())
        return uint64_t(node.GetInt64());
    const double d = node.GetDouble();
    // Negative doubles go through the signed type, since casting -1.0 or less straight to an
    // unsigned type is undefined. For example, -1.5 becomes -1 and then a value with all 64 bits
    // set.
    if (d < 0.0)
    {
        if (!(d > -9223372036854775808.0))
            return uint64_t(INT64_MIN);
        return uint64_t(int64_t(d));
    }
    // The bound is 2^64, which a double holds exactly; UINT64_MAX itself would round up to it.
    if (!(d < 18446744073709551616.0))
        return UINT64_MAX;
    return uint64_t(d);
}

// A signed 64-bit value from a number, saturating.
int64_t JsonNumberToInt64(const JsonNode& node)
{
    if (node.IsInt64())
        return node.GetInt64();
    // Not an int64 but a uint64 means the value is above INT64_MAX.
    if (node.IsUint64())
        return INT64_MAX;
    const double d = node.GetDouble();
    // Unlike the 32-bit case, the bound is the minimum itself: no double lies between -2^63 and
    // -2^63 - 1, and -2^63 gives INT64_MIN either way.
    if (!(d > -9223372036854775808.0))
        return INT64_MIN;
    if (!(d < 9223372036854775808.0))
        return INT64_MAX;
    return int64_t(d);
}

// 16 hex digits into the 8 bytes of a value in memory order.
bool JsonHexTo64Bits(const JsonNode& node, void* value)
{
    if (!node.IsString() || node.GetStringLength() != 16)
        return false;
    const char* digits = node.GetString();
    // All digits are checked before anything is written, so a bad digit leaves the caller's value
    // as it was.
    for (int i = 0; i < 16; ++i)
    {
        if (HexDigitValue(digits[i]) < 0)
            return false;
    }
    HexToBytes(digits, 8, value);
    return true;
}
} // namespace

// m_Allocator is declared ahead of m_Document, so it is built before the document that takes its
// address and destroyed after it. Keep that order in the class.
JsonDocumentRead::JsonDocumentRead()
    : m_Version(0), m_TypeName(nullptr), m_DidReadLastProperty(false), m_CurrentNode(nullptr), m_Entries(kMemTempAlloc),
      m_Document(rapidjson::kNullType, &m_Allocator, kReaderStackCapacity, &m_Allocator),
      m_ArrayPositions(kMemTempAlloc), m_AllowNameConversions(&GetAllowNameConversions()), m_ParseErrorCode(0),
      m_ParseErrorOffset(0), m_OwnText(nullptr)
{
    m_Flags = kJsonTransferInstructionFlags;
    m_UserData = nullptr;
    m_Entries.reserve(kReservedReadEntries);
    // The base entry stands for the root: no flags, version not looked up yet. GetMetaFlags,
    // GetVersion and PushMetaFlag read back() without a check, so it must stay until the reader is
    // destroyed.
    m_Entries.push_back(Entry{-1, 0});
}

JsonDocumentRead::~JsonDocumentRead()
{
    // The document's strings may point into the copy: free it last.
    m_Document.SetNull();
    JsonAllocator::Free(m_OwnText);
}

const char* JsonDocumentRead::GetParseErrorText(int code)
{
    // The sign is tested first, since a negative code cast to size_t would become huge. Codes 0 to
    // 17 have a text.
    if (code < 0 || size_t(code) >= sizeof(kJsonParseErrorTexts) / sizeof(kJsonParseErrorTexts[0]))
        return "Unknown error.";
    return kJsonParseErrorTexts[code];
}

bool JsonDocumentRead::Parse(char* text, bool inSitu)
{
    rapidjson::ParseResult result;
    if (inSitu)
    {
        // The in-situ stream and kParseInsituFlag belong together: strings are decoded over the
        // text and the nodes point into it.
        rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(text);
        JsonLimitedParse<rapidjson::kParseInsituFlag, decltype(stream)> parse(stream, m_Allocator);
        m_Document.Populate(parse);
        result = parse.GetResult();
    }
    else
    {
        rapidjson::GenericStringStream<rapidjson::UTF8<>> stream(text);
        // Without the in-situ flag the document copies strings into its allocator, so its nodes
        // don't refer to the text afterwards.
        JsonLimitedParse<rapidjson::kParseNoFlags, decltype(stream)> parse(stream, m_Allocator);
        m_Document.Populate(parse);
        result = parse.GetResult();
    }
    m_ParseErrorCode = int(result.Code());
    m_ParseErrorOffset = result.Offset();
    return !result.IsError();
}

JsonDocumentRead* JsonDocumentRead::ParseJson(char* text, bool inSitu, QueltStr& error, size_t* errorOffset)
{
    // Set up front, so that success and the failure for a root that is not an object both report
    // 0.
    if (errorOffset != nullptr)
        *errorOffset = 0;
    JsonDocumentRead* reader = QUELT_NEW_ALIGNED(JsonDocumentRead, kMemTempAlloc, 16)();
    // Stands in for a null text, which then fails as an empty document. No reader outlives this
    // buffer, because that parse cannot succeed.
    char empty[1] = {0};
    if (!reader->Parse(text != nullptr ? text : empty, inSitu))
    {
        // The code and offset live in the reader, so both are taken out before it is destroyed.
        error = Format("JSON parse error: %s", GetParseErrorText(reader->m_ParseErrorCode));
        if (errorOffset != nullptr)
            *errorOffset = reader->m_ParseErrorOffset;
        Destroy(reader);
        return nullptr;
    }
    if (!reader->m_Document.IsObject())
    {
        error = "JSON must represent an object type.";
        Destroy(reader);
        return nullptr;
    }
    reader->m_CurrentNode = &reader->m_Document;
    return reader;
}

void JsonDocumentRead::Destroy(JsonDocumentRead* reader)
{
    QUELT_DELETE(reader, kMemTempAlloc);
}

void JsonDocumentRead::LogUnexpectedNodeType()
{
    DebugStringToFile("Unexpected node type.", 0, "", 273, kLogModeError, 0);
}

// Flags are inherited: pushing 2 inside an entry holding 1 gives 3, so a flag on an array also
// reaches its elements. The version starts at -1 so that GetVersion looks it up for the new node.
void JsonDocumentRead::PushMetaFlag(uint32_t flags)
{
    const uint32_t combined = flags | m_Entries.back().metaFlags;
    m_Entries.push_back(Entry{-1, combined});
}

size_t JsonDocumentRead::BeginNode(const JsonNode* node)
{
    // The size before the push is what EndNode cuts back to. That drops this array's position
    // together with any that were added while its contents were read.
    const size_t count = m_ArrayPositions.size();
    m_CurrentNode = node;
    if (node->IsArray())
        m_ArrayPositions.push_back(ArrayPosition{node, 0});
    return count;
}

const JsonNode* JsonDocumentRead::GetValueForKey(const JsonNode* parent, const char* name)
{
    if (parent == nullptr)
        return nullptr;
    if (parent->IsArray())
    {
        ArrayPosition* position = nullptr;
        // Searched from the newest entry, so the innermost read of this array supplies the count.
        for (size_t i = m_ArrayPositions.size(); i-- > 0;)
        {
            if (m_ArrayPositions[i].array == parent)
            {
                position = &m_ArrayPositions[i];
                break;
            }
        }
        // Reached when the array became current without BeginNode, for example through
        // SetCurrentNode; counting then starts at its first element.
        if (position == nullptr)
            position = &m_ArrayPositions.emplace_back(ArrayPosition{parent, 0});
        if (position->next >= parent->Size())
            return nullptr;
        // The name plays no part for arrays. With [7, 8], the first two lookups give 7 and 8 and
        // the third gives null, which leaves that field untouched.
        return &(*parent)[position->next++];
    }
    if (!parent->IsObject())
        return nullptr;
    if (const JsonNode* found = FindJsonMember(*parent, name, std::strlen(name)))
        return found;
    if (m_TypeName == nullptr || m_AllowNameConversions == nullptr)
        return nullptr;
    // Old names are tried only once the current name has failed, in the table's order, so a member
    // under the current name takes precedence.
    if (const auto* oldNames = m_AllowNameConversions->FindOldNames(m_TypeName, name))
    {
        for (const char* oldName : *oldNames)
        {
            if (const JsonNode* found = FindJsonMember(*parent, oldName, std::strlen(oldName)))
                return found;
        }
    }
    return nullptr;
}

int JsonDocumentRead::GetVersion()
{
    // The result is cached in the top entry, not per node: moving to another node with
    // SetCurrentNode after the lookup keeps the earlier answer.
    Entry& top = m_Entries.back();
    if (top.version == -1)
    {
        top.version = 1;
        if (m_CurrentNode != nullptr && m_CurrentNode->IsObject())
        {
            static const char kVersionName[] = "serializedVersion";
            if (const JsonNode* stored = FindJsonMember(*m_CurrentNode, kVersionName, sizeof(kVersionName) - 1))
            {
                // ReadInt32 works on the current node, so the version member takes its place for
                // the call and the object is put back afterwards. ReadInt32 pushes no entry, so
                // the reference to the top one stays valid.
                const JsonNode* node = m_CurrentNode;
                m_CurrentNode = stored;
                top.version = ReadInt32();
                m_CurrentNode = node;
            }
        }
    }
    return top.version;
}

bool JsonDocumentRead::ReadBool() const
{
    const JsonNode& node = *m_CurrentNode;
    if (node.IsBool())
        return node.GetBool();
    if (node.IsNumber())
    {
        // Doubles are compared as they are, not truncated, so 0.5 counts as true.
        if (node.IsDouble())
            return node.GetDouble() != 0.0;
        return node.IsInt64() ? node.GetInt64() != 0 : node.GetUint64() != 0;
    }
    // Other strings, "1" included, give false.
    if (node.IsString())
        return StrICmp(node.GetString(), "true") == 0;
    return false;
}

// Numbers saturate, so 3.9 gives 3 and 1e20 gives INT32_MAX. Null, booleans, arrays and objects
// give 0.
int32_t JsonDocumentRead::ReadInt32() const
{
    const JsonNode& node = *m_CurrentNode;
    if (node.IsNumber())
        return JsonNumberToInt32(node);
    if (node.IsString())
        return StringToInt(node.GetString());
    return 0;
}

uint32_t JsonDocumentRead::ReadUInt32() const
{
    const JsonNode& node = *m_CurrentNode;
    if (node.IsUint())
        return node.GetUint();
    // Keeps the low 32 bits, not the nearest value: -1 gives 4294967295 and 4294967297 gives 1.
    if (node.IsNumber())
        return uint32_t(JsonNumberTo64Bits(node));
    if (node.IsString())
        return uint32_t(StringToInt(node.GetString()));
    return 0;
}

bool JsonDocumentRead::ReadInt64(int64_t& value) const
{
    const JsonNode& node = *m_CurrentNode;
    if ((GetMetaFlags() & kJsonHex64Flag) != 0)
        return JsonHexTo64Bits(node, &value);
    // Without the hex flag a string is not parsed here, unlike in ReadInt32: it gives 0 and still
    // counts as read.
    value = node.IsNumber() ? JsonNumberToInt64(node) : 0;
    return true;
}

bool JsonDocumentRead::ReadUInt64(uint64_t& value) const
{
    const JsonNode& node = *m_CurrentNode;
    if ((GetMetaFlags() & kJsonHex64Flag) != 0)
        return JsonHexTo64Bits(node, &value);
    value = node.IsNumber() ? JsonNumberTo64Bits(node) : 0;
    return true;
}

float JsonDocumentRead::ReadFloat() const
{
    const JsonNode& node = *m_CurrentNode;
    if (node.IsNumber())
    {
        // Integers are cast straight to float, which rounds once; going through double could round
        // large values twice.
        if (node.IsInt64())
            return float(node.GetInt64());
        if (node.IsUint64())
            return float(node.GetUint64());
        return float(node.GetDouble());
    }
    if (node.IsString())
        return SimpleStringToFloat(node.GetString());
    return 0.0f;
}

double JsonDocumentRead::ReadDouble() const
{
    const JsonNode& node = *m_CurrentNode;
    if (node.IsNumber())
        return node.GetDouble();
    // The text is converted through float, so a string brings float precision only, while a JSON
    // number keeps its double value.
    if (node.IsString())
        return double(SimpleStringToFloat(node.GetString()));
    return 0.0;
}

void JsonDocumentRead::GetNodeText(char* buffer, const char*& chars, size_t& length) const
{
    // These defaults are the answer for a missing node, null, an array or an object: an empty,
    // terminated text in the caller's buffer.
    chars = buffer;
    length = 0;
    buffer[0] = 0;
    const JsonNode* node = m_CurrentNode;
    if (node == nullptr)
        return;
    int written = -1;
    if (node->IsString())
    {
        // The text ends at its first zero byte.
        chars = node->GetString();
        length = std::strlen(chars);
        return;
    }
    if (node->IsBool())
    {
        chars = node->GetBool() ? "true" : "false";
        length = std::strlen(chars);
        return;
    }
    // A small positive number satisfies several of these tests; the first match picks the format,
    // and the later ones serve values that do not fit the earlier types.
    if (node->IsInt())
        written = std::snprintf(buffer, kNumberTextSize, "%i", node->GetInt());
    else if (node->IsUint())
        written = std::snprintf(buffer, kNumberTextSize, "%u", node->GetUint());
    else if (node->IsInt64())
        written = std::snprintf(buffer, kNumberTextSize, "%lli", static_cast<long long>(node->GetInt64()));
    else if (node->IsUint64())
        written = std::snprintf(buffer, kNumberTextSize, "%llu", static_cast<unsigned long long>(node->GetUint64()));
    else if (node->IsDouble())
        written = std::snprintf(buffer, kNumberTextSize, "%f", node->GetDouble());
    // snprintf returns the length it wanted, which may exceed what it stored, so the length is
    // capped at the 399 characters the buffer can hold before its zero byte.
    if (written > 0)
        length = size_t(written) < kNumberTextSize ? size_t(written) : kNumberTextSize - 1;
}

void JsonDocumentRead::TransferString(QueltStr& text)
{
    TransferTempString(text);
}
