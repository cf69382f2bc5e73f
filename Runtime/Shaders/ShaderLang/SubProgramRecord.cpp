/*
 * Decodes a binary sub-program record into a ParsedSubProgram. A cursor class does the bounds
 * checks, and the reading functions call it in the order the fields are stored: header, keywords,
 * code, channels, parameter groups, resources. There are no offsets or tags to resynchronise on,
 * so a field must be consumed even when its value is not used. The first read that does not fit
 * makes each function return false, and the partly filled result is discarded.
 */
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>
#include <memory>

namespace
{
// A cursor over bytes it does not own, which must outlive it. The position never passes the end,
// since Remaining() turns the difference into an unsigned size.
class RecordReader
{
public:
    RecordReader(const uint8_t* start, const uint8_t* end) : m_Start(start), m_End(end), m_Position(start) {}

    bool Word(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        // Built byte by byte, so neither the host's byte order nor the alignment of the position
        // matters.
        value = uint32_t(m_Position[0]) | uint32_t(m_Position[1]) << 8 | uint32_t(m_Position[2]) << 16 |
                uint32_t(m_Position[3]) << 24;
        m_Position += 4;
        return true;
    }
    bool Int(int& value)
    {
        uint32_t word;
        if (!Word(word))
            return false;
        value = int(word);
        return true;
    }
    bool Skip(size_t words)
    {
        // Dividing what remains, rather than multiplying the count, keeps a huge count from
        // overflowing.
        if (Remaining() / 4 < words)
            return false;
        m_Position += words * 4;
        return true;
    }
    // A string needs its padded length to fit.
    bool String(QueltStr& text)
    {
        uint32_t length;
        if (!Word(length) || Padded(length) > Remaining())
            return false;
        text.assign(reinterpret_cast<const char*>(m_Position), length);
        m_Position += Padded(length);
        return true;
    }
    // The code needs only its own bytes; the padding after it may be cut.
    bool Code(std::vector<uint8_t>& code)
    {
        uint32_t length;
        if (!Word(length) || length > Remaining())
            return false;
        code.assign(m_Position, m_Position + length);
        // With a length of 5 and 6 bytes left, the code is accepted and the position stops at the
        // end instead of moving 8.
        m_Position += Padded(length) <= Remaining() ? Padded(length) : Remaining();
        return true;
    }

private:
    size_t Remaining() const { return size_t(m_End - m_Position); }
    // Worked out in 64 bits: 5 gives 8, and 0xFFFFFFFF gives 0x100000000 where 32 bits would wrap
    // to 0 and pass the length check.
    static uint64_t Padded(uint32_t length) { return (uint64_t(length) + 3) & ~uint64_t(3); }

    const uint8_t* m_Start;
    const uint8_t* m_End;
    const uint8_t* m_Position;
};

bool ReadGroups(RecordReader& in, ParsedSubProgram& sub)
{
    uint32_t groups;
    if (!in.Word(groups))
        return false;
    // The count is not used to reserve memory. A group takes at least 12 bytes, so a false count
    // soon runs into the end of the record.
    for (uint32_t g = 0; g < groups; ++g)
    {
        QueltStr name;
        int size;
        uint32_t params;
        if (!in.String(name) || !in.Int(size) || !in.Word(params))
            return false;
        // Group 0 holds the parameters outside constant buffers.
        if (g > 0)
        {
            // The buffer must be added before its parameters are read: the Add calls below name no
            // buffer, and the parameters land in the newest one, or in the sub-program itself
            // during group 0.
            sub.constantBuffers.emplace_back();
            sub.constantBuffers.back().name = name;
            sub.constantBuffers.back().size = size;
        }
        for (uint32_t p = 0; p < params; ++p)
        {
            QueltStr paramName;
            int type, rows, columns, isMatrix, index;
            if (!in.String(paramName) || !in.Int(type) || !in.Int(rows) || !in.Int(columns) || !in.Int(isMatrix) ||
                !in.Skip(1) || !in.Int(index))
                return false;
            // A vector's dimension is the column count, while a matrix keeps its row count.
            if (isMatrix == 0)
                sub.AddVectorParam({paramName, type, index, columns});
            else
                sub.AddMatrixParam({paramName, type, index, rows});
        }
    }
    return true;
}

bool ReadResources(RecordReader& in, ParsedSubProgram& sub)
{
    uint32_t resources;
    if (!in.Word(resources))
        return false;
    for (uint32_t r = 0; r < resources; ++r)
    {
        QueltStr name;
        int kind, index;
        uint32_t extra;
        if (!in.String(name) || !in.Int(kind) || !in.Int(index) || !in.Word(extra))
            return false;
        switch (kind)
        {
        case kRecordResourceTexture:
        {
            // The extra word packs the sampler in the upper 24 bits and the dimension in the low
            // 8. 0x00000304 is sampler 3, dimension 4; 0xFFFFFF02 is no sampler (-1), dimension 2.
            uint32_t sampler = extra >> 8;
            sub.textureParams.push_back({name, index, sampler == 0xFFFFFF ? -1 : int(sampler), int(extra & 0xFF)});
            break;
        }
        case kRecordResourceConstantBufferBinding:
            sub.constantBufferBindings.push_back({name, index});
            break;
        case kRecordResourceBuffer:
            sub.bufferParams.push_back({name, index});
            break;
        // An unknown kind has had all its fields read by now, so it can be ignored and the next
        // resource still starts in the right place.
        default:
            break;
        }
    }
    return true;
}

bool ReadRecord(RecordReader& in, ParsedSubProgram& sub)
{
    uint32_t magic, keywords;
    // The order of these conditions is the order of the words in the record; the three skipped
    // words are not used.
    if (!in.Word(magic) || magic != kSubProgramRecordMagic || !in.Int(sub.programType) || !in.Skip(3) ||
        !in.Word(keywords))
        return false;
    for (uint32_t k = 0; k < keywords; ++k)
    {
        QueltStr keyword;
        if (!in.String(keyword))
            return false;
        // This may create the keyword globally, and that stays so even if the record is refused
        // further on.
        sub.keywords.Enable(GetOrCreateShaderKeyword(keyword.c_str()));
    }
    uint32_t usedChannels, bindings;
    if (!in.Code(sub.code) || !in.Word(usedChannels) || !in.Word(bindings))
        return false;
    for (uint32_t b = 0; b < bindings; ++b)
    {
        int channel, input;
        if (!in.Int(channel) || !in.Int(input))
            return false;
        // Outside these ranges a binding would write past the inputs or
        // shift by a negative count.
        if (channel < 0 || channel >= 8 || input < 0 || input >= kParsedVertexInputCount)
        {
            ErrorString(Format("Invalid channel binding (%d to %d)", channel, input).c_str());
            continue;
        }
        sub.channels.Bind(channel, input);
    }
    // Merged, not assigned, because Bind has already marked the bound channels: a mask of 0x10
    // with channels 0 and 3 bound gives 0x19.
    sub.channels.usedChannels |= usedChannels;
    return ReadGroups(in, sub) && ReadResources(in, sub);
}
} // namespace

int GetSubProgramRecordType(const uint8_t* start, const uint8_t* end)
{
    // Eight bytes are the magic and the type, so the two reads below can not fail and their
    // results need no check.
    if (start == nullptr || end - start < 8)
        return 0;
    RecordReader in(start, end);
    uint32_t magic = 0, type = 0;
    in.Word(magic);
    in.Word(type);
    return magic == kSubProgramRecordMagic ? int(type) : 0;
}

ParsedSubProgram* ReadSubProgramRecord(const uint8_t* start, const uint8_t* end)
{
    // An end before the start would turn into a huge remaining size. An empty range passes here
    // and fails on the magic.
    if (start == nullptr || end < start)
        return nullptr;
    std::unique_ptr<ParsedSubProgram> sub(new ParsedSubProgram);
    RecordReader in(start, end);
    if (!ReadRecord(in, *sub))
        return nullptr;
    return sub.release();
}
