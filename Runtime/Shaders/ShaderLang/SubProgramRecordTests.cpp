/*
 * Tests the record reader on records assembled word by word: one complete record checked field by
 * field, records that are cut or corrupted, and channel bindings out of range. Body supplies the
 * part after the keywords that the first two tests share, so changing its fields means changing
 * the expected values as well. The reader's results are owned by unique_ptr, since the caller has
 * to delete them.
 */
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Shaders/SubProgramRecordWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Takes ownership of the raw pointer; a refused record gives an empty unique_ptr.
std::unique_ptr<ParsedSubProgram> Read(const SubProgramRecordWriter& record)
{
    return std::unique_ptr<ParsedSubProgram>(ReadSubProgramRecord(record.begin(), record.end()));
}

// Everything after the keywords: code, masks, bindings, groups, resources.
SubProgramRecordWriter& Body(SubProgramRecordWriter& w, const std::string& code = "CODE!")
{
    // After the code come the used-channel mask 0x10 and two bindings: channel 0 to input 0 and
    // channel 3 to input 12.
    w.String(code).Word(0x10).Word(2).Word(0).Word(0).Word(3).Word(12);
    w.Word(3);
    // The first group stands for the parameters outside constant buffers, so only CB and CB2 are
    // expected as buffers.
    w.String("$Globals").Word(0).Word(2);
    w.Parameter("_Color", 0, 1, 4, false, 0).Parameter("_World", 3, 4, 4, true, 1);
    w.String("CB").Word(20).Word(1).Parameter("_InCB", 1, 1, 3, false, 2);
    w.String("CB2").Word(64).Word(0);
    w.Word(5);
    // The last word combines sampler and dimension: here all sampler bits are set, for none, and
    // the dimension is 2.
    w.Resource("_MainTex", kRecordResourceTexture, 0, 0xFFFFFF02);
    w.Resource("_Cube", kRecordResourceTexture, 1, 0x00000304);
    w.Resource("CB", kRecordResourceConstantBufferBinding, 4, 0);
    w.Resource("_Buf", kRecordResourceBuffer, 6, 0);
    // Kind 9 is not one the reader knows; it must be passed over without failing the record.
    w.Resource("_Other", 9, 0, 0);
    return w;
}

TEST(SubProgramRecord, AWholeRecordFillsTheSubProgram)
{
    SubProgramRecordWriter w;
    w.Header(7, {"FOG_EXP2", "MY_KEYWORD"});
    Body(w).Word(0xDEADBEEF); // what follows the last resource is ignored
    EXPECT_EQ(GetSubProgramRecordType(w.begin(), w.end()), 7);
    std::unique_ptr<ParsedSubProgram> sub = Read(w);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->programType, 7);
    EXPECT_TRUE(sub->keywords.IsEnabled(kKeywordFogExp2));
    EXPECT_TRUE(sub->keywords.IsEnabled(GetOrCreateShaderKeyword("MY_KEYWORD")));
    EXPECT_EQ(sub->keywords.Count(), 2);
    EXPECT_EQ(std::string(sub->code.begin(), sub->code.end()), "CODE!");
    EXPECT_EQ(sub->channels.channels[0], 0);
    EXPECT_EQ(sub->channels.channels[12], 3);
    // The stored mask plus the bits of the two bound channels, 0 and 3.
    EXPECT_EQ(sub->channels.usedChannels, 0x10u | 1u | 8u);
    ASSERT_EQ(sub->vectorParams.size(), 1u);
    EXPECT_EQ(sub->vectorParams[0].dimension, 4);
    ASSERT_EQ(sub->matrixParams.size(), 1u);
    EXPECT_EQ(sub->matrixParams[0].type, 3);
    EXPECT_EQ(sub->matrixParams[0].rows, 4);
    ASSERT_EQ(sub->constantBuffers.size(), 2u);
    EXPECT_EQ(sub->constantBuffers[0].name, "CB");
    // The size is kept as stored; the reader does no rounding to whole vectors.
    EXPECT_EQ(sub->constantBuffers[0].size, 20);
    ASSERT_EQ(sub->constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(sub->constantBuffers[0].vectorParams[0].dimension, 3);
    ASSERT_EQ(sub->textureParams.size(), 2u);
    EXPECT_EQ(sub->textureParams[0].dimension, 2);
    EXPECT_EQ(sub->textureParams[0].samplerIndex, -1);
    EXPECT_EQ(sub->textureParams[1].dimension, 4);
    EXPECT_EQ(sub->textureParams[1].samplerIndex, 3);
    ASSERT_EQ(sub->constantBufferBindings.size(), 1u);
    EXPECT_EQ(sub->constantBufferBindings[0].bindIndex, 4);
    ASSERT_EQ(sub->bufferParams.size(), 1u);
    EXPECT_EQ(sub->bufferParams[0].index, 6);
}

TEST(SubProgramRecord, MalformedRecordsAreRefused)
{
    SubProgramRecordWriter whole;
    Body(whole.Header(5));
    const std::vector<uint8_t>& bytes = whole.Get();

    // Cut anywhere before the last resource's last word, the record is short.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // At length 0 the start equals the end, and reading the magic is what fails. Each longer
        // cut loses at least one byte of a field that is needed.
        std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(bytes.data(), bytes.data() + length));
        EXPECT_FALSE(sub) << length;
    }
    // The type needs the first two words, so 7 bytes give 0 and 8 are enough, although the full
    // reader would refuse such a short record.
    EXPECT_EQ(GetSubProgramRecordType(bytes.data(), bytes.data() + 7), 0);
    EXPECT_EQ(GetSubProgramRecordType(bytes.data(), bytes.data() + 8), 5);

    std::vector<uint8_t> wrongMagic = bytes;
    // One changed bit in the magic is enough for both functions to reject the record.
    wrongMagic[0] ^= 1;
    EXPECT_EQ(GetSubProgramRecordType(wrongMagic.data(), wrongMagic.data() + wrongMagic.size()), 0);
    EXPECT_FALSE(std::unique_ptr<ParsedSubProgram>(
        ReadSubProgramRecord(wrongMagic.data(), wrongMagic.data() + wrongMagic.size())));

    // Each record fails at a different check. The code claims 6 bytes where 5 follow. The 5-byte
    // keyword needs 8 with its padding, which strings must have in full. The count of 0xFFFFFFFF
    // bindings is followed by a single word, so the first binding already lacks its input. The
    // last case gives a group name a length far beyond the end.
    const struct
    {
        const char* what;
        SubProgramRecordWriter record;
    } cases[] = {
        {"code past the end", SubProgramRecordWriter().Header(1).Word(6).Bytes("12345", false)},
        {"a 5-byte keyword name with 5 bytes left", SubProgramRecordWriter()
                                                        .Word(0x0C02C8A6)
                                                        .Word(1)
                                                        .Word(0)
                                                        .Word(0)
                                                        .Word(0)
                                                        .Word(1)
                                                        .Word(5)
                                                        .Bytes("ABCDE", false)},
        {"a count no record can hold", SubProgramRecordWriter().Header(1).String("").Word(0).Word(0xFFFFFFFF).Word(0)},
        {"a string longer than the record",
         SubProgramRecordWriter().Header(1).String("").Word(0).Word(0).Word(1).Word(0xFFFFFFF0)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Read(c.record)) << c.what;

    // The code needs only its own bytes: a record cut right after it fails on
    // the next word, not on the code's padding.
    SubProgramRecordWriter codeThenMask;
    // The code's 5 bytes are followed by four zero words: the channel mask and the counts of
    // bindings, groups and resources. That is the least that can follow the code in a valid
    // record.
    codeThenMask.Header(1).Word(5).Bytes("12345");
    codeThenMask.Word(0).Word(0).Word(0).Word(0);
    EXPECT_TRUE(Read(codeThenMask));
}

TEST(SubProgramRecord, BindingsOutsideTheInputsAreLeftOutWithAnError)
{
    SubProgramRecordWriter w;
    w.Header(1).String("").Word(0);
    // Four bindings as channel and input pairs: (1, 2) is valid, (2, 28) has an input past the
    // last one, (-1, 12) a negative channel and (8, 0) a channel above 7. The two zeros after them
    // are empty groups and resources.
    w.Word(4).Word(1).Word(2).Word(2).Word(28).Word(uint32_t(-1)).Word(12).Word(8).Word(0);
    w.Word(0).Word(0);
    // Has to exist before the record is read, since the errors are logged during reading.
    LogCapture log;
    std::unique_ptr<ParsedSubProgram> sub = Read(w);
    ASSERT_TRUE(sub);
    // Only bit 2 may be set: the bad bindings leave no trace in the mask, and the record as a
    // whole is still accepted.
    EXPECT_EQ(sub->channels.boundInputs, 1u << 2);
    EXPECT_EQ(sub->channels.channels[2], 1);
    EXPECT_TRUE(log.Contains("Invalid channel binding (2 to 28)"));
    EXPECT_TRUE(log.Contains("Invalid channel binding (-1 to 12)"));
    EXPECT_TRUE(log.Contains("Invalid channel binding (8 to 0)"));
}
} // namespace
