#include "Tools/GameBuilder/JsonCommand.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Tools/GameBuilder/InputFile.h"

#include <cinttypes>
#include <cstring>

namespace
{
// A text this long is no hand-made file; parsing it would take several
// times its size in nodes.
constexpr uint64_t kMaxJsonCommandBytes = 16u << 20;

void WriteParsedValue(const JsonNode& value, JsonDocumentWrite& writer);

// The members of a parsed object, in order, into the writer's current node.
void WriteParsedMembers(const JsonNode& object, JsonDocumentWrite& writer)
{
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        writer.TransferMember(it->name.GetString(), 0, [&] { WriteParsedValue(it->value, writer); });
}

// Makes the value node of one member, as the writer's transfers do.
void WriteParsedValue(const JsonNode& value, JsonDocumentWrite& writer)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        writer.SetCurrentNode(writer.NewNode());
        break;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        writer.WriteBool(value.GetBool());
        break;
    case rapidjson::kNumberType:
        // The narrowest kind that holds it, as the reader recorded it.
        if (value.IsInt())
            writer.WriteInt32(value.GetInt());
        else if (value.IsUint())
            writer.WriteUInt32(value.GetUint());
        else if (value.IsInt64())
            writer.WriteInt64(value.GetInt64());
        else if (value.IsUint64())
            writer.WriteUInt64(value.GetUint64());
        else
            writer.WriteDouble(value.GetDouble());
        break;
    case rapidjson::kStringType:
        writer.TransferString(value.GetString(), value.GetStringLength());
        break;
    case rapidjson::kArrayType:
        writer.GetCurrentNode()->SetArray();
        for (auto it = value.Begin(); it != value.End(); ++it)
            writer.TransferMember("data", 0, [&] { WriteParsedValue(*it, writer); });
        break;
    case rapidjson::kObjectType:
        writer.GetCurrentNode();
        WriteParsedMembers(value, writer);
        break;
    }
}

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (no overlong forms, no surrogates, nothing past U+10FFFF), or
// length when there is none.
size_t FirstNonUtf8Offset(const uint8_t* text, size_t length)
{
    size_t at = 0;
    while (at < length)
    {
        const uint8_t lead = text[at];
        size_t count = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (lead < 0x80)
            count = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            count = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            count = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            count = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return at;
        if (count > length - at - 1)
            return at;
        for (size_t i = 1; i <= count; ++i)
        {
            const uint8_t next = text[at + i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return at;
        }
        at += count + 1;
    }
    return length;
}

// Where the root value starts: after the white space that JSON allows.
size_t RootValueOffset(const char* text, size_t length)
{
    size_t at = 0;
    while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}
} // namespace

int RunJsonCommand(const char* path, FILE* out, FILE* err)
{
    dynamic_array<uint8_t> bytes(kMemFile);
    uint64_t size = 0;
    switch (ReadInputFile(path, kMaxJsonCommandBytes, bytes, &size))
    {
    case kInputFileOK:
        break;
    case kInputFileMissing:
        std::fprintf(err, "Can not read '%s': the file does not exist.\n", path);
        return 1;
    case kInputFileNotRegular:
        std::fprintf(err, "Can not read '%s': it is not a regular file.\n", path);
        return 1;
    case kInputFileTooLarge:
        std::fprintf(err,
                     "Can not read '%s': its %" PRIu64 " bytes are more than the %" PRIu64 " a JSON text may have.\n",
                     path, size, kMaxJsonCommandBytes);
        return 1;
    case kInputFileUnreadable:
        std::fprintf(err, "Can not read '%s'.\n", path);
        return 1;
    }

    // The reader ends the text at its first zero byte, which JSON text never
    // holds: refused here, so that no trailing bytes go unseen. An empty file
    // has no storage to search.
    if (const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size()))
    {
        const size_t at = size_t(static_cast<const uint8_t*>(zero) - bytes.data());
        std::fprintf(err, "'%s': a zero byte is no JSON text (byte offset %zu)\n", path, at);
        return 1;
    }
    // JSON text is UTF-8 (RFC 8259); the reader itself does not check it.
    const size_t length = bytes.size();
    const size_t badByte = FirstNonUtf8Offset(bytes.data(), length);
    if (badByte != length)
    {
        std::fprintf(err, "'%s': the text is not UTF-8 (byte offset %zu)\n", path, badByte);
        return 1;
    }
    bytes.push_back(0);
    char* text = reinterpret_cast<char*>(bytes.data());
    const size_t rootOffset = RootValueOffset(text, length);

    QueltStr error;
    size_t errorOffset = 0;
    JsonDocumentReadPtr reader(JsonDocumentRead::ParseJson(text, true, error, &errorOffset));
    if (!reader)
    {
        // A root of another type is refused where it starts.
        const bool otherRoot = error.compare(0, 18, "JSON parse error: ") != 0;
        std::fprintf(err, "'%s': %s (byte offset %zu)\n", path, error.c_str(), otherRoot ? rootOffset : errorOffset);
        return 1;
    }

    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    WriteParsedMembers(reader->GetDocument(), writer);
    QueltStr output;
    writer.OutputToString(output, true);
    output += '\n';
    if (std::fwrite(output.data(), 1, output.size(), out) != output.size() || std::fflush(out) != 0)
    {
        std::fprintf(err, "Can not write the text of '%s'.\n", path);
        return 1;
    }
    return 0;
}
