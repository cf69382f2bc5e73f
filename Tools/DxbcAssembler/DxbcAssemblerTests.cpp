/*
 * Assembles small shader programs from text and checks the resulting DXBC containers word by word,
 * the error messages for bad text, and whether outside tools take the output. The token tests
 * share one path: AssembleDxbc fills a byte vector, Chunk finds a chunk by its tag, and Word reads
 * single 32-bit values to compare with tokens written out by hand. Offsets from Chunk belong to
 * the container they were read from. Several tests assemble again into the same vector, so they
 * call Chunk anew after each assembly. The last test writes files to a temporary folder and needs
 * vkd3d-compiler and spirv-val on the path.
 */
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// The position is a byte offset, not a word index, so callers multiply token indices by 4. Nothing
// is checked here: at + 4 must not pass the end of the vector.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    // Copying the bytes avoids a misaligned read through a cast pointer. The value comes out in
    // the host's byte order, so the expected constants hold on a little-endian host.
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The chunk with the tag, as (offset of its data, size); (0, 0) if none.
std::pair<size_t, size_t> Chunk(const std::vector<uint8_t>& bytes, const char* tag)
{
    // The chunk count is at byte 28 and the table of chunk offsets follows at byte 32. With three
    // chunks the table entries are at 32, 36 and 40, and the fixed part ends at 44.
    const uint32_t count = Word(bytes, 28);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Table entries count from the start of the container and point at a chunk's tag, not at
        // its data.
        const uint32_t offset = Word(bytes, 32 + 4 * i);
        // A chunk starts with a 4-byte tag and a 4-byte data size, so its data begins 8 bytes
        // after the table's offset. The first chunk with the tag wins.
        if (std::memcmp(bytes.data() + offset, tag, 4) == 0)
            return {offset + 8, Word(bytes, offset + 4)};
    }
    // A found chunk's data offset is at least 8, so a first value of 0 can only mean that the tag
    // is missing. Callers test for that, or compare the size with a nonzero one, before they trust
    // the offsets.
    return {0, 0};
}

// Covers the whole container for one small vertex program: the header fields, the token stream,
// both signatures and the checksum. The later tests look mostly at the SHEX chunk and rely on the
// layout checked here.
TEST(DxbcAssemblerTest, WritesTheContainerAndTokensOfTheFormatTables)
{
    // The same vector is read by each check below and is changed on purpose at the end, so new
    // checks of its contents belong before the checksum part.
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("vertex colour", kDxbcVertexColorVertexProgram, &bytes, &error)) << error;
    // 44 bytes are the header and a table of three offsets (32 + 3 * 4). Stopping here keeps the
    // reads of the header below inside the vector.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(bytes.data(), "DXBC", 4), 0);
    EXPECT_EQ(Word(bytes, 20), 1u);
    // The container stores its own total size at byte 24, counted with the header.
    EXPECT_EQ(Word(bytes, 24), bytes.size());
    EXPECT_EQ(Word(bytes, 28), 3u);

    // Tokens by hand: version (vertex, 5.0), length, then
    // dcl_input v0.xyzw, v1.xyzw, dcl_output_siv o0.xyzw position,
    // dcl_output o1.xyzw, mov o0.xyzw v0.xyzw, mov o1.xyzw v1.xyzw, ret.
    const uint32_t expected[] = {0x00010050, 26,         0x0300005f, 0x001010f2, 0,          0x0300005f, 0x001010f2,
                                 1,          0x04000067, 0x001020f2, 0,          1,          0x03000065, 0x001020f2,
                                 1,          0x05000036, 0x001020f2, 0,          0x00101e46, 0,          0x05000036,
                                 0x001020f2, 1,          0x00101e46, 1,          0x0100003e};
    // The second expected word, 26, is the token count with the version and length words included:
    // 2 for those two, 3 + 3 + 4 + 3 for the declarations, 5 + 5 for the moves and 1 for ret. In
    // each instruction the top byte carries its length, so 0x05000036 is opcode 0x36 over five
    // words.
    const auto shader = Chunk(bytes, "SHEX");
    ASSERT_EQ(shader.second, sizeof(expected));
    for (size_t i = 0; i < sizeof(expected) / 4; ++i)
        EXPECT_EQ(Word(bytes, shader.first + 4 * i), expected[i]) << i;

    // Input signature: two elements of 24 bytes after the 8-byte header.
    const auto input = Chunk(bytes, "ISGN");
    // A missing chunk would leave an offset of 0, and the reads below would then take header bytes
    // for a signature.
    ASSERT_NE(input.first, 0u);
    EXPECT_EQ(Word(bytes, input.first), 2u);
    // The second header word gives where the elements start, counted from the chunk's data.
    EXPECT_EQ(Word(bytes, input.first + 4), 8u);
    // An element's first word is the offset of its name, again counted from the chunk's data and
    // not from the container. Adding 8 + 24 skips the header and the first element, so this is the
    // second input, COLOR.
    const uint32_t nameOffset = Word(bytes, input.first + 8 + 24);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + input.first + nameOffset), "COLOR");
    EXPECT_EQ(Word(bytes, input.first + 8 + 24 + 16), 1u) << "register";
    const auto output = Chunk(bytes, "OSGN");
    // Within an element the system value is at byte 8 and the register at byte 16. The first 8 in
    // the sum is the signature's header, the second the field.
    EXPECT_EQ(Word(bytes, output.first + 8 + 8), 1u) << "SV_Position is system value 1";

    // The checksum covers all but the first 20 bytes: any change shows.
    uint32_t checksum[4];
    ComputeDxbcChecksum(bytes.data(), bytes.size(), checksum);
    // The four checksum words are stored at bytes 4 to 19, directly after the tag. They lie inside
    // the 20 bytes that the sum leaves out, so storing them does not change the sum.
    EXPECT_EQ(std::memcmp(checksum, bytes.data() + 4, 16), 0);
    // Flipping one bit in the last byte leaves the stored checksum as it was, so a fresh sum has
    // to differ from it. This also shows that the sum reaches the end of the container.
    bytes.back() ^= 1;
    ComputeDxbcChecksum(bytes.data(), bytes.size(), checksum);
    EXPECT_NE(std::memcmp(checksum, bytes.data() + 4, 16), 0);
}

// The comparison, selection, square root and division instructions: their opcodes
// and lengths (opcode token, then a temp destination and each source as a
// token and an index, a literal as a token and four values).
TEST(DxbcAssemblerTest, WritesTheComparisonSelectionAndSquareRootTokens)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("select",
                             "ps_5_0\noutput SV_Target 0 o0 xyzw\ndcl_output o0.xyzw\ndcl_temps 2\n"
                             "ne r0.x, r1.x, l(0.0, 0.0, 0.0, 0.0)\nmovc r1.x, r0.x, r1.y, r1.z\n"
                             "sqrt r1.y, r1.x\nlt r1.z, r1.x, r1.y\ndiv r1.w, r1.x, r1.y\n"
                             "min r1.w, r1.w, r1.x\nge r1.z, r1.x, r1.y\nexp r1.y, r1.x\nlog r1.x, r1.y\n"
                             "mov o0.xyzw, r1.xyzw\nret\n",
                             &bytes, &error))
        << error;
    // Only opcodes and lengths are compared in this test. A wrong swizzle or register number in
    // these instructions would not show here.
    const auto shader = Chunk(bytes, "SHEX");
    ASSERT_NE(shader.first, 0u);
    std::vector<std::pair<uint32_t, uint32_t>> instructions; // (opcode, length)
    // Starts after the version and length words and hops from instruction to instruction by each
    // one's own length. One wrong length puts all later steps out of place, so the comparison
    // below would fail from there on.
    for (size_t at = shader.first + 8; at < shader.first + shader.second;)
    {
        const uint32_t token = Word(bytes, at);
        // The length sits in bits 24 to 30 and counts words, the opcode word included. For
        // 0x05000036 this gives 5, and the mask 0x7ff below gives opcode 0x36.
        const uint32_t length = (token >> 24) & 0x7f;
        // A length of zero would never move the position on, and the loop would not end.
        ASSERT_GT(length, 0u);
        instructions.push_back({token & 0x7ff, length});
        at += 4 * length;
    }
    ASSERT_GE(instructions.size(), 5u);
    // Compared from the end of the program, so the declarations in front do not matter. The
    // lengths follow from the operands: ne takes 1 + 2 for the destination + 2 for r1.x + 5 for
    // the literal = 10, and movc takes 1 + 4 * 2 = 9.
    const std::pair<uint32_t, uint32_t> expected[] = {{0x39, 10}, {0x37, 9}, {0x4b, 5}, {0x31, 7}, {0x0e, 7}, {0x33, 7},
                                                      {0x1d, 7},  {0x19, 5}, {0x2f, 5}, {0x36, 5}, {0x3e, 1}};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(instructions[instructions.size() - std::size(expected) + i], expected[i]) << i;
}

// Source modifiers as an extended operand token (type 1, modifier 3 for
// -|x|, the operand token's bit 31 set), saturation as bit 13 of the
// operation, if_nz (bit 18 for "not zero"), else and endif, and the loop
// tokens.
TEST(DxbcAssemblerTest, WritesModifierSaturationAndBlockTokens)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("modifiers",
                             "ps_5_0\noutput SV_Target 0 o0 xyzw\ndcl_output o0.xyzw\ndcl_temps 1\n"
                             "mov_sat r0.xyzw, -|r0.yxzw|\nif_nz r0.x\nadd r0.x, -r0.x, |r0.y|\nelse\nendif\n"
                             "mov o0.xyzw, r0.xyzw\nret\n",
                             &bytes, &error))
        << error;
    // In 0x06002036 the 0x2000 is saturation, and the sixth word of the length is the extended
    // operand token. The modifier sits from bit 6 up over the type 1: 0xc1 is 3 for -|x|, 0x41 is
    // 1 for -x and 0x81 is 2 for |x|. The swizzle yxzw packs two bits for each component, 1 + (0
    // << 2) + (2 << 4) + (3 << 6) = 0xe1, which gives 0x80100e16.
    const uint32_t expected[] = {0x06002036, 0x001000f2, 0,          0x80100e16, 0x000000c1, 0,          0x0304001f,
                                 0x0010000a, 0,          0x09000000, 0x00100012, 0,          0x80100006, 0x00000041,
                                 0,          0x80100556, 0x00000081, 0,          0x01000012, 0x01000015};
    const auto shader = Chunk(bytes, "SHEX");
    ASSERT_NE(shader.first, 0u);
    // Looks for the mov_sat word instead of a fixed position, so the declarations in front may
    // change in number. The scan goes word by word and not by instruction, which works as long as
    // no earlier word has the same value.
    size_t at = shader.first;
    while (at < shader.first + shader.second && Word(bytes, at) != expected[0])
        at += 4;
    // If the first token is not found, the scan stops at the end of the chunk and this fails. It
    // also keeps the 20 words compared below inside the chunk.
    ASSERT_LE(at + sizeof(expected), shader.first + shader.second);
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(Word(bytes, at + 4 * i), expected[i]) << i;
    // loop, ige, breakc_nz (bit 18), break and endloop.
    ASSERT_TRUE(AssembleDxbc("loop",
                             "ps_5_0\ndcl_temps 1\nloop\nige r0.y, l(0, 0, 0, 0), r0.xxxx\nbreakc_nz r0.y\nbreak\n"
                             "endloop\nret\n",
                             &bytes, &error))
        << error;
    // The comparison ige spans ten words: the opcode, two for r0.y, five for the four-value
    // literal and two for r0.xxxx. The literal's zeros have no point, so they are stored as
    // integers.
    const uint32_t loop[] = {0x01000030, 0x0a000021, 0x00100022, 0, 0x00004002, 0,          0,         0, 0, 0x00100006,
                             0,          0x03040003, 0x0010001a, 0, 0x01000002, 0x01000016, 0x0100003e};
    // The assembly above replaced the bytes, so the earlier chunk offsets no longer apply and the
    // chunk is looked up again.
    const auto loopShader = Chunk(bytes, "SHEX");
    // The 4 counts the version, the length and the two words of dcl_temps. The loop tokens
    // therefore start at byte 16.
    ASSERT_EQ(loopShader.second, 4 * (4 + std::size(loop)));
    for (size_t i = 0; i < std::size(loop); ++i)
        EXPECT_EQ(Word(bytes, loopShader.first + 16 + 4 * i), loop[i]) << i;
    // The suffix does not make an unknown name valid, and the message quotes the name with its
    // _sat, as it stands in the source.
    EXPECT_FALSE(AssembleDxbc("modifiers", "ps_5_0\nfoo_sat r0.x, r0.x\n", &bytes, &error));
    EXPECT_NE(error.find("unknown instruction \"foo_sat\""), std::string::npos) << error;
}

// The texture tokens as the format tables give them: declarations of s0
// and a 2D float t0, then sample o0.xyzw, v1.xyyy, t0.xyzw, s0.
TEST(DxbcAssemblerTest, WritesTheSamplerResourceAndSampleTokens)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("blit", kDxbcBlitPixelProgram, &bytes, &error)) << error;
    // In the resource declaration 0x04001858 the dimension sits from bit 11 up, and 3 << 11 =
    // 0x1800 stands for a 2D texture. The word 0x5555 names the float type once for each of four
    // components. The sample instruction takes 1 + 4 * 2 = 9 words, and the swizzle xyyy packs to
    // 0x54, which gives 0x00101546.
    const uint32_t expected[] = {0x00000050, 25,         0x0300005a, 0x00106000, 0,          0x04001858, 0x00107000,
                                 0,          0x00005555, 0x03001062, 0x00101032, 1,          0x03000065, 0x001020f2,
                                 0,          0x09000045, 0x001020f2, 0,          0x00101546, 1,          0x00107e46,
                                 0,          0x00106000, 0,          0x0100003e};
    const auto shader = Chunk(bytes, "SHEX");
    ASSERT_EQ(shader.second, sizeof(expected));
    for (size_t i = 0; i < sizeof(expected) / 4; ++i)
        EXPECT_EQ(Word(bytes, shader.first + 4 * i), expected[i]) << i;

    // The comparison form: s0 declared in mode 1, then
    // sample_c_lz o0.xyzw, v1.xyxx, t0.xxxx, s0, v1.x (the reference one
    // selected component).
    ASSERT_TRUE(AssembleDxbc("shadow", kDxbcShadowComparePixelProgram, &bytes, &error)) << error;
    // A new lookup, because the shadow program has replaced the blit program in the vector.
    const auto compare = Chunk(bytes, "SHEX");
    ASSERT_EQ(compare.second, 27u * 4);
    // Word 2 is the first one after version and length. Mode 1 is added at bit 11: 0x0300005a for
    // the plain sampler becomes 0x0300085a.
    EXPECT_EQ(Word(bytes, compare.first + 4 * 2), 0x0300085au) << "dcl_sampler, comparison mode";
    // The sample instruction starts at word 15: 2 for version and length, then 3 for the sampler,
    // 4 for the resource, 3 for the input and 3 for the output. Its 11 words and the final ret
    // make up the 27 checked above.
    const uint32_t sampleC[] = {0x0b000047, 0x001020f2, 0, 0x00101046, 1, 0x00107006, 0, 0x00106000, 0, 0x0010100a, 1};
    for (size_t i = 0; i < sizeof(sampleC) / 4; ++i)
        EXPECT_EQ(Word(bytes, compare.first + 4 * (15 + i)), sampleC[i]) << i;
    // sample_c (the level from the derivatives): the same operands under
    // opcode 0x46.
    std::string derivatives = kDxbcShadowComparePixelProgram;
    // Replaces the first occurrence only and relies on the program's text containing that name.
    // Without it find returns npos, and replace throws.
    derivatives.replace(derivatives.find("sample_c_lz"), 11, "sample_c");
    ASSERT_TRUE(AssembleDxbc("shadow", derivatives, &bytes, &error)) << error;
    const auto level = Chunk(bytes, "SHEX");
    ASSERT_EQ(level.second, 27u * 4);
    // The opcode word is checked on its own, and the loop below starts at 1, since the remaining
    // ten words must match those of the other form.
    EXPECT_EQ(Word(bytes, level.first + 4 * 15), 0x0b000046u);
    for (size_t i = 1; i < sizeof(sampleC) / 4; ++i)
        EXPECT_EQ(Word(bytes, level.first + 4 * (15 + i)), sampleC[i]) << i;
}

// The compute and structured-buffer tokens as the format tables give
// them, for the scale-and-offset compute program.
TEST(DxbcAssemblerTest, WritesTheComputeDeclarationsAndStructuredBufferTokens)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("compute", kDxbcScaleOffsetComputeProgram, &bytes, &error)) << error;
    const auto shader = Chunk(bytes, "SHEX");
    ASSERT_NE(shader.first, 0u);
    // Holds the vector by reference but uses this program's chunk offset. It is only good until
    // the vector is filled again, so the later parts of the test use Word with offsets of their
    // own.
    auto word = [&](size_t i) { return Word(bytes, shader.first + 4 * i); };
    EXPECT_EQ(word(0), 0x00050050u) << "compute, 5.0";
    // The length word counts the whole chunk in words, itself and the version included.
    EXPECT_EQ(word(1), shader.second / 4);
    // The thread id operand has no register index, so its declaration takes two words where
    // v0.xyzw took three. A constant buffer operand has two indices, the buffer and the element,
    // which makes mad 1 + 2 + 2 + 3 + 2 = 10 words long.
    const uint32_t declarations[] = {0x04000059, 0x00208e46, 0, 1, // dcl_constantbuffer cb0[1], immediate indices
                                     0x040000a2, 0x00107000, 0, 4, // dcl_resource_structured t0, 4
                                     0x0400009e, 0x0011e000, 0, 4, // dcl_uav_structured u0, 4
                                     0x0200005f, 0x00020012,       // dcl_input vThreadID.x
                                     0x02000068, 2,                // dcl_temps 2
                                     0x0400009b, 4, 1, 1,          // dcl_thread_group 4, 1, 1
                                     // ld_structured r0.x, vThreadID.x (selected), l(0) (one value),
                                     // t0.xxxx
                                     0x080000a7, 0x00100012, 0, 0x0002000a, 0x00004001, 0, 0x00107006, 0,
                                     // utof r1.x, vThreadID.x (swizzled)
                                     0x04000056, 0x00100012, 1, 0x00020006,
                                     // mad r0.x, r1.x, cb0[0].x (two indices), r0.x
                                     0x0a000032, 0x00100012, 0, 0x00100006, 1, 0x00208006, 0, 0, 0x00100006, 0};
    for (size_t i = 0; i < sizeof(declarations) / 4; ++i)
        EXPECT_EQ(word(2 + i), declarations[i]) << i;
    // store_structured u0.x, vThreadID.x, l(0), r0.xxxx, then ret.
    const uint32_t store[] = {0x080000a8, 0x0011e012, 0, 0x0002000a, 0x00004001, 0, 0x00100006, 0, 0x0100003e};
    // Addressed from the end: eight words for the store and one for ret, so the code between mad
    // and the store is left unchecked.
    const size_t end = shader.second / 4;
    for (size_t i = 0; i < sizeof(store) / 4; ++i)
        EXPECT_EQ(word(end - 9 + i), store[i]) << i;

    // The vertex id: system value 6 in the signature, an unsigned integer,
    // declared with its name; bone indices signed integers.
    ASSERT_TRUE(AssembleDxbc("skinning", DxbcSkinningProgram(3, 2), &bytes, &error)) << error;
    // From here on the vector holds the skinning program. Its input signature has five elements,
    // of which the fourth and fifth are the bone indices and the vertex id.
    const auto input = Chunk(bytes, "ISGN");
    ASSERT_EQ(Word(bytes, input.first), 5u);
    const size_t blendIndices = input.first + 8 + 24 * 3;
    const size_t vertexId = input.first + 8 + 24 * 4;
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + input.first + Word(bytes, vertexId)), "SV_VertexID");
    // Byte 8 of an element is the system value and byte 12 the component type, where 1 is an
    // unsigned integer, 2 a signed one and 3 a float.
    EXPECT_EQ(Word(bytes, vertexId + 8), 6u);
    EXPECT_EQ(Word(bytes, vertexId + 12), 1u) << "uint";
    EXPECT_EQ(Word(bytes, blendIndices + 12), 2u) << "int";
    EXPECT_EQ(Word(bytes, input.first + 8 + 12), 3u) << "float";
    const auto skinning = Chunk(bytes, "SHEX");
    // The words are the opcode with length 4, the operand v5.x, its register 5 and the system
    // value 6. The register is 5 although the element is at index 4 in the signature, so the two
    // numbers must not be mixed up.
    const std::vector<uint32_t> sgv = {0x04000060, 0x00101012, 5, 6};
    bool found = false;
    // The declaration may stand anywhere after the version and length words, so all positions are
    // tried until one matches. The bound i + 4 keeps the fourth word of each try inside the chunk.
    for (size_t i = 2; i + 4 <= skinning.second / 4 && !found; ++i)
        found = Word(bytes, skinning.first + 4 * i) == sgv[0] && Word(bytes, skinning.first + 4 * i + 4) == sgv[1] &&
                Word(bytes, skinning.first + 4 * i + 8) == sgv[2] && Word(bytes, skinning.first + 4 * i + 12) == sgv[3];
    EXPECT_TRUE(found) << "dcl_input_sgv v5.x, vertex_id";

    // A typed 2D random-write view of floats and a store into it.
    ASSERT_TRUE(AssembleDxbc("gradient", kDxbcTexelGradientComputeProgram, &bytes, &error)) << error;
    const auto typed = Chunk(bytes, "SHEX");
    // Dimension 3 for 2D sits at bit 11 as in the texture declaration, which turns opcode 0x9c
    // into 0x189c. The last word is the float type for four components.
    const uint32_t typedDeclaration[] = {0x0400189c, 0x0011e000, 0, 0x00005555};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Word(bytes, typed.first + 4 * (2 + i)), typedDeclaration[i]) << i;
    // store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw before ret.
    const uint32_t typedStore[] = {0x060000a4, 0x0011e0f2, 0, 0x00020546, 0x00100e46, 0, 0x0100003e};
    // The last seven words are the six of the store and ret.
    const size_t typedEnd = typed.second / 4;
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(Word(bytes, typed.first + 4 * (typedEnd - 7 + i)), typedStore[i]) << i;

    // A typed buffer of floats (dimension 1) and a load from it.
    ASSERT_TRUE(AssembleDxbc("buffer load",
                             "vs_5_0\ndcl_resource_buffer t0, float\ndcl_temps 1\nld r0.xyzw, r0.xxxx, t0.xyzw\nret\n",
                             &bytes, &error))
        << error;
    const auto load = Chunk(bytes, "SHEX");
    // Dimension 1 at bit 11 gives 0x858 where the 2D texture had 0x1858. The load takes 1 + 3 * 2
    // = 7 words: destination, address and resource.
    const uint32_t loadTokens[] = {0x04000858, 0x00107000, 0,          0x00005555, 0x02000068, 1, 0x0700002d,
                                   0x001000f2, 0,          0x00100006, 0,          0x00107e46, 0, 0x0100003e};
    // The 8 bytes are the version and length words, so the comparison below covers the entire
    // program.
    ASSERT_EQ(load.second, 8 + sizeof(loadTokens));
    for (size_t i = 0; i < sizeof(loadTokens) / 4; ++i)
        EXPECT_EQ(Word(bytes, load.first + 4 * (2 + i)), loadTokens[i]) << i;

    // Literals with a point are floats, others integers.
    ASSERT_TRUE(AssembleDxbc("literals", "vs_5_0\nmov r0.xyzw, l(1.0, 1, -2, 0x10)\nret\n", &bytes, &error)) << error;
    const auto literals = Chunk(bytes, "SHEX");
    // The program has no declarations, so mov starts at word 2 and its literal's values at word 6,
    // after the opcode, two destination words and the literal's token. The integer -2 is stored in
    // two's complement as 0xfffffffe, and 0x10 is read as hexadecimal, 16.
    const uint32_t values[] = {0x3f800000, 1, 0xfffffffe, 16};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Word(bytes, literals.first + 4 * (6 + i)), values[i]) << i;
}

TEST(DxbcAssemblerTest, WritesTheRawBufferAndCounterTokens)
{
    // Every program's words after the version and length tokens.
    auto words = [](const char* source)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot
        // be used in a lambda that returns a vector.
        EXPECT_TRUE(AssembleDxbc("compute", source, &bytes, &error)) << error;
        const auto shader = Chunk(bytes, "SHEX");
        std::vector<uint32_t> out;
        for (size_t i = 2; i < shader.second / 4; ++i)
            out.push_back(Word(bytes, shader.first + 4 * i));
        return out;
    };
    const std::vector<uint32_t> raw = words(kDxbcRawTripleComputeProgram);
    // The slice of ten words below needs at least that many, or its end iterator would lie past
    // the vector's.
    ASSERT_GE(raw.size(), 10u);
    // The raw views have no stride, so they take three words where the structured ones took four.
    const std::vector<uint32_t> rawDeclarations = {0x04000059, 0x00208e46, 0, 1, // dcl_constantbuffer cb0[1]
                                                   0x030000a1, 0x00107000, 0,    // dcl_resource_raw t0
                                                   0x0300009d, 0x0011e000, 0};   // dcl_uav_raw u0
    EXPECT_EQ(std::vector<uint32_t>(raw.begin(), raw.begin() + 10), rawDeclarations);
    // ld_raw r1.x, r0.x (selected), t0.xxxx, then ... store_raw u0.x, r0.x,
    // r1.xxxx and ret.
    const std::vector<uint32_t> load = {0x070000a5, 0x00100012, 1, 0x0010000a, 0, 0x00107006, 0};
    // Searched for as a run of words, because other instructions may stand before and after the
    // load.
    EXPECT_NE(std::search(raw.begin(), raw.end(), load.begin(), load.end()), raw.end());
    // Seven words for the store and one for ret, compared as the last eight words of the program.
    const std::vector<uint32_t> store = {0x070000a6, 0x0011e012, 0, 0x0010000a, 0, 0x00100006, 1, 0x0100003e};
    EXPECT_EQ(std::vector<uint32_t>(raw.end() - 8, raw.end()), store);

    const std::vector<uint32_t> append = words(kDxbcAppendThreadIdComputeProgram);
    // Guards the slice of the first four words.
    ASSERT_GE(append.size(), 4u);
    // dcl_uav_structured u0, 4 with bit 23, the hidden counter.
    EXPECT_EQ(std::vector<uint32_t>(append.begin(), append.begin() + 4),
              (std::vector<uint32_t>{0x0480009e, 0x0011e000, 0, 4}));
    // imm_atomic_alloc r0.x, u0 (no components).
    const std::vector<uint32_t> alloc = {0x050000b2, 0x00100012, 0, 0x0011e000, 0};
    EXPECT_NE(std::search(append.begin(), append.end(), alloc.begin(), alloc.end()), append.end());
}

TEST(DxbcAssemblerTest, AnUnknownOrMalformedLineIsAnErrorNamingTheProgramAndLine)
{
    struct Case
    {
        const char* source;
        // The entire message, starting with the program name "quad" that the loop below passes in.
        const char* error;
    };
    // The cases also mark the limits of what is accepted. A literal of three values is refused,
    // although one and four assemble elsewhere in these tests. A register count too large for 32
    // bits is an error and does not wrap round, and a group size of 0 is refused. A mov with an
    // unknown mask letter gets the same message as one with an operand missing.
    const Case cases[] = {
        {"vs_5_0\nmov o0.xyzw, v0\nfrobnicate r0\n", "quad(3): unknown instruction \"frobnicate\""},
        {"// nothing but a comment\n", "quad: no profile"},
        {"gs_4_0\n", "quad(1): expected the profile vs_5_0, ps_5_0 or cs_5_0, got \"gs_4_0\""},
        {"ps_5_0\n\nmov o0.xyzw\n", "quad(3): expected a destination and 1 source(s) in \"mov o0.xyzw\""},
        {"ps_5_0\nmov o0.xyzq, v0\n", "quad(2): expected a destination and 1 source(s) in \"mov o0.xyzq, v0\""},
        {"ps_5_0\nmov o0, l(1, 2, 3)\n", "quad(2): bad source operand \"l(1, 2, 3)\" in \"mov o0, l(1, 2, 3)\""},
        {"ps_5_0\ninput COLOR x v1 xyzw\n", "quad(2): bad signature element \"COLOR x v1 xyzw\""},
        {"ps_5_0\ndcl_input_ps smooth v1\n", "quad(2): expected an interpolation mode in \"dcl_input_ps smooth v1\""},
        {"vs_5_0\ndcl_temps 99999999999\n", "quad(2): expected a register count in \"dcl_temps 99999999999\""},
        {"ps_5_0\ndcl_sampler t0\n", "quad(2): expected a sampler register in \"dcl_sampler t0\""},
        {"ps_5_0\ndcl_resource_texture2d t0.xy\n",
         "quad(2): expected a resource register in \"dcl_resource_texture2d t0.xy\""},
        {"ps_5_0\nsample o0, v1.xy, r0, s0\n", "quad(2): bad resource operand \"r0\" in \"sample o0, v1.xy, r0, s0\""},
        {"ps_5_0\nsample o0, v1.xy, t0, t1\n", "quad(2): bad sampler operand \"t1\" in \"sample o0, v1.xy, t0, t1\""},
        {"ps_5_0\ndcl_sampler s0, mode_mono\n",
         "quad(2): expected a sampler register in \"dcl_sampler s0, mode_mono\""},
        {"ps_5_0\nsample_c_lz o0, v1.xy, t0, s0, v1.xy\n",
         "quad(2): bad reference operand \"v1.xy\" in \"sample_c_lz o0, v1.xy, t0, s0, v1.xy\""},
        {"ps_5_0\nsample_l o0, v1.xyz, t0, s0, v1.xy\n",
         "quad(2): bad level operand \"v1.xy\" in \"sample_l o0, v1.xyz, t0, s0, v1.xy\""},
        {"vs_5_0\ndiscard_nz r0.x\n", "quad(2): expected one component of a pixel program in \"discard_nz r0.x\""},
        {"ps_5_0\ndiscard_z r0.xy\n", "quad(2): expected one component of a pixel program in \"discard_z r0.xy\""},
        {"vs_5_0\ninput BLENDINDICES 0 v4 xy half\n", "quad(2): bad signature element \"BLENDINDICES 0 v4 xy half\""},
        {"cs_5_0\ndcl_uav_structured u0, 6\n",
         "quad(2): expected a register and a stride of a multiple of 4 up to 2048 in \"dcl_uav_structured u0, 6\""},
        {"vs_5_0\ndcl_thread_group 4, 1, 1\n",
         "quad(2): expected the three sizes of a compute program's group in \"dcl_thread_group 4, 1, 1\""},
        {"cs_5_0\ndcl_thread_group 4, 0, 1\n",
         "quad(2): expected the three sizes of a compute program's group in \"dcl_thread_group 4, 0, 1\""},
        {"cs_5_0\ndcl_constantbuffer cb0\n",
         "quad(2): expected a constant buffer and its size in \"dcl_constantbuffer cb0\""},
        {"cs_5_0\nld_structured r0, v0.xy, l(0), t0\n",
         "quad(2): expected a destination, an element, a byte offset and a resource in \"ld_structured r0, v0.xy, "
         "l(0), t0\""},
        {"cs_5_0\nld_structured r0, v0.x, l(0, 0), t0\n",
         "quad(2): expected a destination, an element, a byte offset and a resource in \"ld_structured r0, v0.x, "
         "l(0, 0), t0\""},
        {"cs_5_0\nstore_structured r0.x, v0.x, l(0), r1\n",
         "quad(2): expected a random-write view, an element, a byte offset and a value in \"store_structured r0.x, "
         "v0.x, l(0), r1\""},
        {"cs_5_0\ndcl_uav_typed_texture2d u0, sint\n",
         "quad(2): expected a random-write view and the type float in \"dcl_uav_typed_texture2d u0, sint\""},
        {"ps_5_0\nmov r0, l(1.5x)\n", "quad(2): bad source operand \"l(1.5x)\" in \"mov r0, l(1.5x)\""},
        {"vs_5_0\ndcl_resource_buffer t0, uint\n",
         "quad(2): expected a resource register and the type float in \"dcl_resource_buffer t0, uint\""},
        {"vs_5_0\nld r0, r1.xxxx, u0\n", "quad(2): bad resource operand \"u0\" in \"ld r0, r1.xxxx, u0\""},
        {"vs_5_0\nld r0, t0\n", "quad(2): expected a destination, an address and a resource in \"ld r0, t0\""},
        {"cs_5_0\ndcl_uav_structured u0, 4, counting\n",
         "quad(2): expected a register and a stride of a multiple of 4 up to 2048 in \"dcl_uav_structured u0, 4, "
         "counting\""},
        {"cs_5_0\ndcl_resource_raw t0.x\n",
         "quad(2): expected a resource or random-write register in \"dcl_resource_raw t0.x\""},
        {"cs_5_0\nimm_atomic_alloc r0.xy, u0\n",
         "quad(2): expected one component of a destination and a random-write view in \"imm_atomic_alloc r0.xy, "
         "u0\""},
        {"cs_5_0\nstore_raw r0.x, l(0), r1\n",
         "quad(2): expected a random-write view, a byte offset and a value in \"store_raw r0.x, l(0), r1\""},
        {"cs_5_0\nld_raw r0.x, l(0), s0\n", "quad(2): bad resource operand \"s0\" in \"ld_raw r0.x, l(0), s0\""},
    };
    for (const Case& c : cases)
    {
        // Fresh for each case, so a message left by one case cannot make the next one pass.
        std::vector<uint8_t> bytes;
        std::string error;
        // Failures here are not fatal, so one run reports all the cases that differ, each labelled
        // with its source.
        EXPECT_FALSE(AssembleDxbc("quad", c.source, &bytes, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

// vkd3d's own compiler takes each program to SPIR-V that spirv-val accepts.
TEST(DxbcAssemblerTest, VkdCompilerAndSpirvValAcceptTheAssembledPrograms)
{
    // mkdtemp writes the unique name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/dxbcXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const struct
    {
        // Used as a file name inside single quotes in a shell command, so it may contain spaces
        // but no slash or single quote.
        const char* name;
        const char* source;
    } programs[] = {
        {"vertex", kDxbcVertexColorVertexProgram},
        {"pixel", kDxbcVertexColorPixelProgram},
        {"blit vertex", kDxbcBlitVertexProgram},
        {"blit pixel", kDxbcBlitPixelProgram},
        {"blit array pixel", kDxbcBlitArrayPixelProgram},
        {"shadow compare pixel", kDxbcShadowComparePixelProgram},
        {"scale offset compute", kDxbcScaleOffsetComputeProgram},
        {"texel gradient compute", kDxbcTexelGradientComputeProgram},
        {"raw triple compute", kDxbcRawTripleComputeProgram},
        {"append thread id compute", kDxbcAppendThreadIdComputeProgram},
        {"random-write pixel", kDxbcRandomWritePixelProgram},
        {"full-screen vertex id", kDxbcFullScreenVertexIdProgram},
        {"lit vertex", kDxbcLitVertexProgram},
        {"lit base pixel", kDxbcLitBasePixelProgram},
        {"vertex-colour vertex", kDxbcVertexColorMvpVertexProgram},
        {"blit copy vertex", kDxbcMvpTexcoordVertexProgram},
        {"error vertex", kDxbcMvpVertexProgram},
        {"error pixel", kDxbcMagentaPixelProgram},
        {"lit caster vertex", kDxbcLitCasterVertexProgram},
        {"lit caster pixel", kDxbcZeroPixelProgram},
        {"lit add pixel", kDxbcLitAddPixelProgram},
        {"colour pixel", kDxbcColorPixelProgram},
        {"halo pixel", kDxbcHaloPixelProgram},
        {"billboard colour vertex", kDxbcBillboardColorVertexProgram},
        {"orange pixel", kDxbcOrangePixelProgram},
        {"GI debug texture vertex", kDxbcGIDebugTextureUVVertexProgram},
        {"GI debug texture pixel", kDxbcGIDebugTextureUVPixelProgram},
        {"GI debug layout vertex", kDxbcGIDebugUV1sVertexProgram},
        {"projector vertex", kDxbcProjectorVertexProgram},
        {"projector pixel", kDxbcProjectorPixelProgram},
        {"tint lower half pixel", kDxbcTintLowerHalfPixelProgram},
        {"depth normals vertex", kDxbcDepthNormalsVertexProgram},
        {"cube face vertex", kDxbcCubeFaceVertexProgram},
        {"tree sway vertex", kDxbcTreeSwayVertexProgram},
        {"terrain tree sway vertex", kDxbcTerrainTreeSwayVertexProgram},
        {"cube copy pixel", kDxbcCubeCopyPixelProgram},
        {"cube blend pixel", kDxbcCubeBlendPixelProgram},
        {"lit meta vertex", kDxbcLitMetaVertexProgram},
        {"lit meta pixel", kDxbcLitMetaPixelProgram},
        {"ui default vertex", kDxbcUIDefaultVertexProgram},
        {"ui default pixel", kDxbcUIDefaultPixelProgram},
        {"invert pixel", kDxbcInvertPixelProgram},
        {"lit cube caster vertex", kDxbcLitCubeCasterVertexProgram},
        {"lit cube caster pixel", kDxbcLitCubeCasterPixelProgram},
        {"arithmetic", "ps_5_0\noutput SV_Target 0 o0 xyzw\ndcl_output o0.xyzw\ndcl_temps 1\n"
                       "mov r0.xyzw, l(0.5, 0.25, 1.0, 1.0)\nmad r0.xy, r0.xyxx, r0.zzzz, l(0, 0, 0, 0)\n"
                       "add r0.z, r0.x, r0.y\nmul o0.xyzw, r0.xyzw, l(1.0, 1.0, 1.0, 1.0)\nret\n"},
    };
    // Pairs of a name and a program text, held as strings so that the results of the generator
    // functions stay alive until the loop at the end. Fixed and generated programs go through the
    // same checks; adding a program means adding a pair here or a row above.
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto& program : programs)
        sources.push_back({program.name, program.source});
    // The lit shader's shadowed base and spot, shadowed add programs.
    for (bool soft : {false, true})
        sources.push_back(
            {std::string("lit base shadow pixel") + (soft ? " soft" : ""), DxbcLitBaseShadowPixelProgram(soft)});
    sources.push_back({"lit base screen shadow pixel", DxbcLitBaseScreenShadowPixelProgram()});
    // Their indirect light: the harmonics, and the realtime lightmap at the
    // third UV set the realtime vertex program hands on.
    sources.push_back({"lit realtime vertex", DxbcLitRealtimeVertexProgram()});
    // Each round adds four programs: the base pixel, the shadowed one hard and soft, and the
    // screen shadow one. The suffix keeps the names of the two rounds apart in failure messages.
    for (bool realtime : {false, true})
    {
        const std::string suffix = realtime ? " realtime" : " harmonics";
        sources.push_back({"lit base pixel" + suffix, DxbcLitWithIndirect(kDxbcLitBasePixelProgram, realtime)});
        for (bool soft : {false, true})
            sources.push_back({std::string("lit base shadow pixel") + (soft ? " soft" : "") + suffix,
                               DxbcLitWithIndirect(DxbcLitBaseShadowPixelProgram(soft), realtime)});
        sources.push_back({"lit base screen shadow pixel" + suffix,
                           DxbcLitWithIndirect(DxbcLitBaseScreenShadowPixelProgram(), realtime)});
    }
    for (bool spot : {false, true})
        for (int shadow : {0, 1, 2, 3, 4, 5, 6})
            sources.push_back({"lit add pixel " + std::to_string(spot) + " " + std::to_string(shadow),
                               DxbcLitAddPixelProgram(spot, shadow)});
    // The textured, vertex-coloured programs.
    for (bool variant : {false, true})
    {
        sources.push_back(
            {"colour texcoord vertex " + std::to_string(variant), DxbcColorTexcoordVertexProgram(variant)});
        sources.push_back({"colour texture pixel " + std::to_string(variant), DxbcColorTexturePixelProgram(variant)});
    }
    sources.push_back({"depth normals pixel", DxbcDepthNormalsPixelProgram()});
    sources.push_back({"cube blur pixel", DxbcCubeBlurPixelProgram()});
    sources.push_back({"collect shadows vertex", kDxbcCollectShadowsVertexProgram});
    for (DxbcShadowCascades cascades :
         {DxbcShadowCascades::kSingle, DxbcShadowCascades::kSplitSpheres, DxbcShadowCascades::kSplitPlanes})
        for (bool native : {true, false})
            sources.push_back({"collect shadows pixel " + std::to_string(int(cascades)) + (native ? "" : " depth"),
                               DxbcCollectShadowsPixelProgram(cascades, native)});
    sources.push_back({"combine depth normals pixel", DxbcCombineDepthNormalsPixelProgram()});
    for (int shadow = 0; shadow <= 3; ++shadow)
        sources.push_back(
            {"terrain specular base " + std::to_string(shadow), DxbcTerrainSpecularBasePixelProgram(shadow)});
    sources.push_back({"terrain tree billboard vertex", kDxbcTerrainBillboardTreeVertexProgram});
    sources.push_back({"terrain tree billboard pixel", kDxbcTerrainBillboardTreePixelProgram});
    sources.push_back({"terrain detail mesh vertex", DxbcTerrainDetailVertexProgram(false)});
    sources.push_back({"terrain detail billboard vertex", DxbcTerrainDetailVertexProgram(true)});
    sources.push_back({"terrain detail pixel", kDxbcTerrainDetailPixelProgram});
    sources.push_back({"lit g-buffer pixel", kDxbcLitGBufferPixelProgram});
    sources.push_back({"lit pre-pass base pixel", kDxbcLitPrePassBasePixelProgram});
    sources.push_back({"lit pre-pass final pixel", DxbcLitPrePassFinalPixelProgram(false)});
    sources.push_back({"lit pre-pass final hdr pixel", DxbcLitPrePassFinalPixelProgram(true)});
    for (bool realtime : {false, true})
    {
        const std::string suffix = realtime ? " realtime" : " harmonics";
        // One g-buffer program and two final ones for each kind of indirect light, six in all.
        sources.push_back({"lit g-buffer pixel" + suffix, DxbcLitGBufferWithIndirect(realtime)});
        for (bool hdr : {false, true})
            sources.push_back({std::string("lit pre-pass final pixel") + (hdr ? " hdr" : "") + suffix,
                               DxbcLitPrePassFinalWithIndirect(hdr, realtime)});
    }
    // The deferred paths' light passes: each light type with each shadow
    // the renderer gives it, for the deferred path and the legacy one's 8-bit
    // and HDR light buffers.
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& [light, shadow] : std::vector<std::pair<int, int>>{{0, 0},
                                                                            {0, 1},
                                                                            {0, 2},
                                                                            {0, 3},
                                                                            {0, 4},
                                                                            {0, 5},
                                                                            {1, 0},
                                                                            {1, 2},
                                                                            {1, 3},
                                                                            {1, 4},
                                                                            {1, 5},
                                                                            {2, 0},
                                                                            {2, 6}})
            sources.push_back(
                {"deferred light " + std::to_string(kind) + " " + std::to_string(light) + " " + std::to_string(shadow),
                 DxbcDeferredLightPixelProgram(light, shadow, kind)});
    sources.push_back({"deferred final pixel", kDxbcDeferredFinalPixelProgram});
    sources.push_back({"deferred reflection pixel", DxbcDeferredReflectionPixelProgram()});
    sources.push_back({"deferred reflection composite pixel", kDxbcDeferredReflectionCompositePixelProgram});
    // The terrain's splat passes of each material type, with and without
    // normal maps, each shadow in the first pass and the add passes (the
    // cone with the spot light's shadows).
    for (DxbcTerrainType type : {DxbcTerrainType::kDiffuse, DxbcTerrainType::kSpecular, DxbcTerrainType::kStandard})
        for (bool normalMaps : {false, true})
            for (bool added : {false, true})
                for (int shadow = 0; shadow <= 6; ++shadow)
                {
                    // Two types of flag and two numbers make a name such as "terrain splat 1 0 1
                    // 5", in the order type, normal maps, added, shadow. The loops run through 3 *
                    // 2 * 2 * 7 = 84 combinations.
                    const std::string name = "terrain splat " + std::to_string(int(type)) + " " +
                                             std::to_string(normalMaps) + " " + std::to_string(added) + " " +
                                             std::to_string(shadow);
                    // The flag is set for shadow values 1 and 5 in the add passes only. The first
                    // pass gets false for the same values.
                    const bool spot = added && (shadow == 1 || shadow == 5);
                    sources.push_back({name, DxbcTerrainSplatPixelProgram(type, added, normalMaps, spot, shadow)});
                    // The realtime form is assembled only for the first pass with shadow values 0
                    // to 3, which adds 3 * 2 * 4 = 24 programs to the 84.
                    if (!added && shadow <= 3)
                        sources.push_back({name + " realtime",
                                           DxbcTerrainSplatPixelProgram(type, added, normalMaps, spot, shadow, true)});
                }
    // The GUI's clipped programs.
    sources.push_back({"gui clip vertex", kDxbcGUIClipVertexProgram});
    for (bool text : {false, true})
        sources.push_back({"gui clip pixel " + std::to_string(text), DxbcGUIClipPixelProgram(text)});
    // The twelve skinning programs of each kind.
    for (uint32_t mask : {1u, 3u, 131u, 129u})
        for (int bones : {1, 2, 4})
        {
            // Four masks with three bone counts give twelve programs, and the stream-out form
            // below is built from the same pairs.
            sources.push_back(
                {"skinning " + std::to_string(mask) + " " + std::to_string(bones), DxbcSkinningProgram(mask, bones)});
            sources.push_back({"stream-out skinning " + std::to_string(mask) + " " + std::to_string(bones),
                               DxbcStreamOutSkinningProgram(mask, bones)});
        }
    for (const auto& program : sources)
    {
        // Adds the program's name to any failure in this round, since the checks are the same for
        // all programs.
        SCOPED_TRACE(program.first);
        std::vector<uint8_t> bytes;
        std::string error;
        // This failure is fatal and ends the test at the first program that does not assemble,
        // while a refusal by the tools below is recorded and the loop goes on.
        ASSERT_TRUE(AssembleDxbc(program.first, program.second, &bytes, &error)) << error;
        const std::string dxbc = folder + "/" + program.first + ".dxbc";
        const std::string spirv = folder + "/" + program.first + ".spv";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the compiler opens it. Binary mode keeps the bytes unchanged.
        std::ofstream(dxbc, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The single quotes are needed because most of the names contain spaces.
        const std::string compile = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o '" + spirv + "' '" + dxbc + "'";
        // A result of 0 means that the shell ran the tool and the tool reported success. A tool
        // that is not installed gives a nonzero result, so the test then fails and is not skipped.
        EXPECT_EQ(std::system(compile.c_str()), 0) << compile;
        const std::string validate = "spirv-val '" + spirv + "'";
        // Runs even when the compiler has failed. Without an output file the validator fails as
        // well, so one bad program can show as two failures.
        EXPECT_EQ(std::system(validate.c_str()), 0) << validate;
        // Both files go before the next round. This keeps the folder small and leaves it empty at
        // the end.
        std::remove(dxbc.c_str());
        std::remove(spirv.c_str());
    }
    // rmdir removes only an empty folder, so it depends on the removals in the loop.
    rmdir(folder.c_str());
}
} // namespace
