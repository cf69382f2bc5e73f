/*
 * Checks the translation of Direct3D 9 shader model 3 token streams into shader model 5 text and
 * DXBC containers. Programs that should translate are written as assembly text and turned into
 * tokens by Assemble, then checked by searching the text, by reading the container's signature
 * chunks, or by running vkd3d-compiler and spirv-val on the result. Streams that should be refused
 * are built word by word with Instruction, Dst and Src and passed to TranslateError, which also
 * checks that no container is left behind. The tests share only constants, so they can run in any
 * order, but the two command line tools must be on the PATH.
 */
#include "Compat/D3D9/D3D9ShaderTranslator.h"
#include "Tools/DxbcAssembler/D3D9ShaderTokens.h"
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// A source the assembler refuses fails the test without stopping it, so the caller goes on with
// whatever tokens were returned and may report further failures. The first failure, with the
// assembler's message, is the one to read.
std::vector<uint32_t> Assemble(const std::string& source)
{
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(AssembleShaderModel3("test", source, &tokens, &error)) << error;
    return tokens;
}

// Translates with the default comparing argument, so no row that asks for depth comparison can be
// checked through this helper; those call the translator directly.
std::string TranslateText(const std::vector<uint32_t>& tokens)
{
    std::string text, error;
    EXPECT_TRUE(D3D9TranslateShaderModel3ToText(tokens.data(), tokens.size(), text, error)) << error;
    return text;
}

// For streams that must be refused. A stream that translates after all fails here, and the
// returned message then won't hold what the caller looks for.
std::string TranslateError(const std::vector<uint32_t>& tokens)
{
    // Starts with one byte in it, so the emptiness check below proves that a refusal clears the
    // caller's vector rather than merely not adding to it.
    std::vector<uint8_t> dxbc = {1};
    std::string error;
    EXPECT_FALSE(D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, error));
    EXPECT_TRUE(dxbc.empty());
    return error;
}

// Copies the four bytes instead of casting the pointer, since a byte offset need not be aligned
// for a 32-bit read. It reads in the host's byte order, which has to be little-endian to match
// DXBC, and checks no bounds: at + 4 must not pass the end.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The signature elements of a chunk ("ISGN", "OSGN") as "NAME index reg".
std::vector<std::string> Signature(const std::vector<uint8_t>& bytes, const char* tag)
{
    std::vector<std::string> elements;
    // The DXBC header holds the chunk count at byte 28 and, from byte 32, one 4-byte offset per
    // chunk, counted from the start of the container. A tag that is not found gives an empty list,
    // which fails the callers' comparisons.
    for (uint32_t i = 0; i < Word(bytes, 28); ++i)
    {
        const uint32_t offset = Word(bytes, 32 + 4 * i);
        if (std::memcmp(bytes.data() + offset, tag, 4) != 0)
            continue;
        // Skips the chunk's tag and its size word. The offsets inside a signature chunk count from
        // here, not from the start of the container.
        const size_t data = offset + 8;
        for (uint32_t e = 0; e < Word(bytes, data); ++e)
        {
            // The element count and one more word come first, then 24 bytes per element: name
            // offset at 0, semantic index at 4, register at 16. The third element of a chunk, for
            // example, starts at data + 8 + 48.
            const size_t element = data + 8 + 24 * e;
            const char* name = reinterpret_cast<const char*>(bytes.data() + data + Word(bytes, element));
            elements.push_back(std::string(name) + " " + std::to_string(Word(bytes, element + 4)) + " " +
                               std::to_string(Word(bytes, element + 16)));
        }
    }
    return elements;
}

// A program in the builder's form that uses every translated operation.
const char* const kEveryOperationVertex = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord1 o2
dcl_color0 o3
dcl_2d s0
def c200, 1.0, 0.5, -2.0, 0.25
defb b1, true
m4x4 o0, v0, c0
m4x3 r0.xyz, v0, c4
m3x3 r1.xyz, v1, c8
m3x4 r2, v1, c8
m3x2 r3.xy, v1, c8
add r0, r0, -r1
sub r1, r2, |r3.x|
mad r2, r0, c200.y, c200.zzzz
mul r3, r2, -|r1.w|
rcp r4.x, c200.w
rsq r4.y, r2.z
dp3 r4.z, r0, r1
dp4 r4.w, r0, r2
min r5, r4, c200
max r5, r5, -c200
slt r6, r5, r4
sge r7, r5, r4
exp r8, r4.x
log r8.y, r4.y
lrp r9, r6, r7, r8
frc r9.x, r9.y
pow r9.y, r9.x, c200.z
abs r9.z, -r9.x
sincos r9.xy, r9.z
nrm r10.xyz, r1
cmp r11, r10, r9, r8
if b1
mov r11.x, c201.x
else
mov r11.x, c202.x
endif
if b2
mov r11.y, r11.x
endif
defi i3, 2, 0, 0, 0
rep i3
rep i4
add r11.y, r11.y, c200.w
break_ge r11.y, c200.x
break_ne r11.y, r11.z
endrep
break
endrep
ifc_gt r11.x, r11.y
mov r11.z, r11.x
endif
ifc_eq r11.x, r11.y
nop
endif
ifc_le r11.x, r11.y
nop
endif
texldl r12, v2, s0
mov_sat o1.xy, v2
add o2, r11, r12
mov o3, r10
)";

const char* const kEveryOperationPixel = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord1_centroid v1
dcl_color0 v2
dcl_2d s0
dcl_cube s3
def c0, 0, 0.5, 1, 2
texld r0, v0, s0
texldp r1, v1, s0
texld_sat r2, v1, s3
texkill r0.xyz
texkill v1.w
mul r0, r0, v2
mad_sat oC0, r1, r2, r0
mov oC1, c0.wzyx
)";

// Programs sampling depth textures: s0 and s1 2D, s2 a cube.
const char* const kDepthSamplingPixel = R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
dcl_2d s1
dcl_cube s2
texld r0, v0, s0
texldp_sat r1.xy, v0.yxzw, s1
texld r2, v0, s2
add r0, r0, r1.x
add oC0, r0, r2
)";
// Declares s1 and no s0, so the sampler masks for this program are 2, not 1: a bit follows the
// sampler's register number, not the order of declaration.
const char* const kDepthSamplingVertex = R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_2d s1
texldl r0, v0, s1
mov o0, r0
)";

// Each program translates into a container that vkd3d's own compiler takes
// to SPIR-V that spirv-val accepts, also with its 2D samplers compared
// with a depth texture's depth.
TEST(D3D9ShaderTranslatorTest, TranslatedProgramsPassVkd3dAndSpirvVal)
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char pattern[] = "/tmp/d3d9smXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const struct
    {
        // Also names the temporary files, and ends up between single quotes in a shell command, so
        // it must not hold a quote or a slash.
        const char* name;
        const char* source;
        // A mask of samplers to compare, bit n for sn. The value 7 asks for s0, s1 and s2, yet s2
        // is a cube and keeps its plain sample; 2 asks for s1 alone.
        uint32_t comparing;
        // The same bit order as comparing: the depth programs' 3 is s0 and s1, without the cube
        // s2. It is the same whether or not comparing is set.
        uint32_t twoD;                  // the 2D samplers reported
        std::vector<const char*> lines; // in the text
    } programs[] = {
        {"every-vertex", kEveryOperationVertex, 0, 1, {}},
        {"every-pixel", kEveryOperationPixel, 0, 1, {}},
        {"constant-pixel", "ps_3_0\nmov oC0, c4\n", 0, 0, {}},
        {"empty-vertex", "vs_3_0\n", 0, 0, {}},
        {"depth-pixel", kDepthSamplingPixel, 0, 3, {"dcl_sampler s0\n", "sample r0.xyzw, v1.xyzw, t0.xyzw, s0"}},
        // The cube sampler stays as it is; texldp's reference is z over w.
        {"compared-pixel",
         kDepthSamplingPixel,
         7,
         3,
         {"dcl_sampler s0, mode_comparison\n", "dcl_sampler s1, mode_comparison\n", "dcl_sampler s2\n",
          "mov r4.xyzw, v1.xyzw\nsample_c r0.xyzw, r4.xyzw, t0.xxxx, s0, r4.z\n",
          "div r4.xyzw, v1.yxzw, v1.wwww\nsample_c r3.xy, r4.xyzw, t1.xxxx, s1, r4.z\nmov_sat r1.xy, r3.xyzw\n",
          "sample r2.xyzw, v1.xyzw, t2.xyzw, s2"}},
        // vPos: the pixel's position less half a pixel, after the scratch
        // registers.
        {"position-pixel",
         "ps_3_0\ndcl vPos.xy\nmul r0.xy, vPos, c0\nmov r0.zw, -vPos.yyyx\nmov oC0, r0\n",
         0,
         0,
         {"dcl_input_ps_siv linear_noperspective v0.xy, position\n",
          "add r3.xy, v0.xyxx, l(-0.5, -0.5, -0.5, -0.5)\nmov r3.zw, l(0.0, 0.0, 0.0, 0.0)\n",
          "mul r0.xy, r3.xyzw, cb0[0].xyzw\n", "mov r0.zw, -r3.yyyx\n", "dcl_temps 4\n"}},
        {"compared-vertex",
         kDepthSamplingVertex,
         2,
         2,
         {"dcl_sampler s1, mode_comparison\n", "sample_c_lz r0.xyzw, r2.xyzw, t1.xxxx, s1, r2.z\n"}},
    };
    // Scratch registers follow the program's own. The depth pixel program uses r0 to r2, so its
    // scratch is r3 and r4: r4 holds the coordinates, with the reference in z, and r3 takes the
    // result of the saturated sample. The position program uses only r0, so scratch is r1 and r2,
    // the adjusted position lands in r3 and four temporaries are declared.
    for (const auto& program : programs)
    {
        SCOPED_TRACE(program.name);
        const std::vector<uint32_t> tokens = Assemble(program.source);
        std::vector<uint8_t> dxbc;
        std::string error, text;
        // A value no row expects, so a translation that succeeds without writing the mask fails
        // the comparison below.
        uint32_t twoD = 99;
        ASSERT_TRUE(D3D9TranslateShaderModel3ToText(tokens.data(), tokens.size(), text, error, program.comparing));
        // An entry that spans several lines also requires them to follow one another directly;
        // separate entries may appear in any order.
        for (const char* line : program.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
        ASSERT_TRUE(D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, error, program.comparing, &twoD))
            << error;
        EXPECT_EQ(twoD, program.twoD);
        // Has to stop the test rather than just record a failure, because the reads of the tag and
        // of the size at byte 24 need the 32 header bytes to exist.
        ASSERT_GE(dxbc.size(), 32u);
        EXPECT_EQ(std::memcmp(dxbc.data(), "DXBC", 4), 0);
        EXPECT_EQ(Word(dxbc, 24), dxbc.size());
        const std::string input = folder + "/" + program.name + ".dxbc";
        const std::string spirv = folder + "/" + program.name + ".spv";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the compiler opens the file. Binary mode keeps the bytes unchanged.
        std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(dxbc.data()), dxbc.size());
        const std::string compile = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o '" + spirv + "' '" + input + "'";
        // A nonzero status also comes from a tool that isn't installed, so a missing
        // vkd3d-compiler fails the test instead of skipping it.
        EXPECT_EQ(std::system(compile.c_str()), 0) << compile << "\n" << TranslateText(tokens);
        const std::string validate = "spirv-val '" + spirv + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0) << validate;
        // Both files have to go before the rmdir at the end, which removes only an empty folder.
        std::remove(input.c_str());
        std::remove(spirv.c_str());
    }
    rmdir(folder.c_str());
}

// Values between the stages sit at their usage's place whatever the
// Direct3D 9 registers, so a vertex and a pixel program written apart agree;
// vertex inputs keep their registers and are named by their usage.
TEST(D3D9ShaderTranslatorTest, SignaturesPlaceValuesByUsage)
{
    std::vector<uint8_t> vertex, pixel;
    std::string error;
    const std::vector<uint32_t> vs = Assemble("vs_3_0\ndcl_position v3\ndcl_color0 v1\ndcl_texcoord2 o0\n"
                                              "dcl_color1 o5\ndcl_position o7\n"
                                              "mov o7, v3\nmov o0, v1\nmov o5, v1\n");
    ASSERT_TRUE(D3D9TranslateShaderModel3(vs.data(), vs.size(), vertex, error)) << error;
    // Listed by register, not by declaration: v1 comes before v3 although v3 is declared first.
    EXPECT_EQ(Signature(vertex, "ISGN"), (std::vector<std::string>{"COLOR 0 1", "POSITION 0 3"}));
    // The o0, o5 and o7 of the source are gone: position sits at 0, texcoord2 at 3 and color1 at
    // 10. The pixel program below declares v0 and v9 for the same two usages and must arrive at
    // the same 3 and 10.
    EXPECT_EQ(Signature(vertex, "OSGN"), (std::vector<std::string>{"SV_Position 0 0", "TEXCOORD 2 3", "COLOR 1 10"}));
    const std::vector<uint32_t> ps =
        Assemble("ps_3_0\ndcl_color1 v0\ndcl_texcoord2 v9\nadd oC0, v0, v9\nmov oC2, v0\n");
    ASSERT_TRUE(D3D9TranslateShaderModel3(ps.data(), ps.size(), pixel, error)) << error;
    // Position is listed though the pixel program never declares it, which makes this list equal
    // to the vertex program's outputs.
    EXPECT_EQ(Signature(pixel, "ISGN"), (std::vector<std::string>{"SV_Position 0 0", "TEXCOORD 2 3", "COLOR 1 10"}));
    // Targets keep their own numbers, so writing oC0 and oC2 leaves a gap at 1 instead of closing
    // up.
    EXPECT_EQ(Signature(pixel, "OSGN"), (std::vector<std::string>{"SV_Target 0 0", "SV_Target 2 2"}));
    // The body must use the moved registers as well as the signature: v0 is read as v10 and v9 as
    // v3.
    EXPECT_NE(TranslateText(ps).find("add o0.xyzw, v10.xyzw, v3.xyzw"), std::string::npos) << TranslateText(ps);
}

// How single instructions come out: constants from the register-file
// buffer, definitions as exact immediates, the operations Direct3D 9 has
// and shader model 5 lacks spelled out.
TEST(D3D9ShaderTranslatorTest, InstructionsBecomeTheirShaderModel5Forms)
{
    // The expected cb0 indices show how the register files share one buffer: c0 to c255 come
    // first, integers start at 256 and booleans at 272. So i3 is cb0[259], b0 is cb0[272] and b15
    // is cb0[287], which makes the declared size 288. A constant set by def, defi or defb becomes
    // an immediate instead, as b2 does in the row where it is defined false.
    const struct
    {
        // A scalar operation reads the last component of its operand, and a short swizzle repeats
        // its last letter: r1.yz means yzzz, so rcp divides by z, while a bare r1 gives w. For
        // -c7.yxzw, with c7 as 1.5, -2, 0, 1, the immediate is 2, -1.5, -0, -1; the zero keeps its
        // sign bit, hence 0x80000000.
        const char* program;
        // Results built in several steps go through scratch registers first. The four dp4 of m4x4
        // write r2, and o0 is written once at the end; slt's lt leaves bit masks in r2, which movc
        // turns into 1.0 or 0.0, and the saturation belongs on that last step.
        std::vector<const char*> lines;
    } cases[] = {
        {"vs_3_0\ndcl_position o0\nm4x4 o0, r1, c252",
         {"dp4 r2.x, r1.xyzw, cb0[252].xyzw", "dp4 r2.y, r1.xyzw, cb0[253].xyzw", "dp4 r2.w, r1.xyzw, cb0[255].xyzw",
          "mov o0.xyzw, r2.xyzw", "dcl_constantbuffer cb0[256]", "dcl_temps 4"}},
        {"ps_3_0\nsub oC0, r1.x, -|r2.yzwx|", {"add o0.xyzw, r1.xxxx, |r2.yzwx|"}},
        {"ps_3_0\nsub oC0, r1, r2.y", {"add o0.xyzw, r1.xyzw, -r2.yyyy"}},
        {"ps_3_0\ndef c7, 1.5, -2, 0, 1\nmov oC0, -c7.yxzw",
         {"mov o0.xyzw, l(0x40000000, 0xBFC00000, 0x80000000, 0xBF800000)"}},
        {"ps_3_0\nrcp r0.x, r1.yz\nrsq r0.y, -r1.x\nlog r0.z, r1\nexp oC0, r0.x",
         {"div r0.x, l(1.0, 1.0, 1.0, 1.0), r1.zzzz", "rsq r0.y, |r1.xxxx|", "log r0.z, |r1.wwww|",
          "exp o0.xyzw, r0.xxxx"}},
        {"ps_3_0\nslt_sat r0.xy, r1, c3",
         {"lt r2.xyzw, r1.xyzw, cb0[3].xyzw", "movc_sat r0.xy, r2.xyzw, l(1.0, 1.0, 1.0, 1.0), l(0.0, 0.0, 0.0, 0.0)"}},
        {"ps_3_0\nsincos r0.y, r1.z\nmov oC0, r0", {"sincos r2.y, r2.x, r1.zzzz", "mov r0.y, r2.xyzw"}},
        {"ps_3_0\ndefb b2, false\nif b2\nendif\nif b15\nendif",
         {"if_nz l(0x00000000)", "if_nz cb0[287].x", "dcl_constantbuffer cb0[288]"}},
        {"ps_3_0\ndcl_cube s9\ntexld r0, r1, s9",
         {"dcl_sampler s9", "dcl_resource_texturecube t9", "sample r0.xyzw, r1.xyzw, t9.xyzw, s9"}},
        {"ps_3_0\ndcl_texcoord0_centroid v0.xy\nmov oC0, v0.xyxy", {"dcl_input_ps linear_centroid v1.xy"}},
        {"ps_3_0\ndefi i1, 7, 0, 0, 0\nrep i3\nrep i1\nbreak_lt r0.x, c2.y\nendrep\nendrep",
         {"mov r3.x, cb0[259].xxxx", "loop", "ige r3.y, l(0, 0, 0, 0), r3.xxxx", "breakc_nz r3.y",
          "mov r4.x, l(0x00000007, 0x00000007, 0x00000007, 0x00000007)", "lt r1.x, r0.xxxx, cb0[2].yyyy",
          "breakc_nz r1.x", "iadd r4.x, r4.xxxx, l(-1, -1, -1, -1)", "endloop", "dcl_temps 5"}},
        // After a break, nothing up to the end of its block.
        {"ps_3_0\nrep i0\nif b0\nbreak\nmov r0, c0\nelse\nmov r0, c1\nendif\nbreak\nmov r0, c2\nendrep\n"
         "mov oC0, r0",
         {"if_nz cb0[272].x\nbreakc_nz l(0xFFFFFFFF)\nelse\nmov r0.xyzw, cb0[1].xyzw\nendif\n"
          "breakc_nz l(0xFFFFFFFF)\nendloop\nmov o0.xyzw, r0.xyzw"}},
    };
    // In the nested rep row the program uses only r0, so r1 and r2 are scratch and the loops count
    // in r3 and r4, five temporaries in all. Each loop copies its count before it starts, leaves
    // when 0 >= count, so a count of zero or less runs no pass, and subtracts one before endloop.
    // An inner loop needs its own counter, or it would use up the outer one's.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        const std::string text = TranslateText(Assemble(c.program));
        // The added newline makes the match run to the end of a line, so "dcl_temps 5" can't be
        // satisfied by "dcl_temps 50". The start of the line is left open.
        for (const char* line : c.lines)
            EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << text;
    }
}

// The length counts the parameter tokens after this word, not the word itself: 2 for mov with one
// destination and one source. Passing a wrong length on purpose is how the token count check is
// reached.
uint32_t Instruction(uint32_t opcode, uint32_t length, uint32_t controls = 0)
{
    return opcode | (controls << kD3D9ControlShift) | (length << kD3D9LengthShift);
}

// The number is or-ed in without a mask, so it has to stay below the register type's bits; 2047 is
// the largest used here. Also serves for the register a dcl names.
uint32_t Dst(uint32_t type, uint32_t number, uint32_t mask = 0xF)
{
    return kD3D9ParamBit | D3D9RegisterTypeBits(type) | number | (mask << kD3D9WriteMaskShift);
}

// Reads all four components in order with no modifier. Cases that need relative addressing or a
// missing parameter bit change the returned word themselves.
uint32_t Src(uint32_t type, uint32_t number)
{
    return kD3D9ParamBit | D3D9RegisterTypeBits(type) | number | (kD3D9SwizzleIdentity << kD3D9SwizzleShift);
}

constexpr uint32_t kPs3 = kD3D9PixelShaderVersionPrefix | kD3D9ShaderModel3;
constexpr uint32_t kVs3 = kD3D9VertexShaderVersionPrefix | kD3D9ShaderModel3;

// Bad programs from game files: each is refused with a message saying what,
// never read past its end.
TEST(D3D9ShaderTranslatorTest, BadStreamsAreRefusedWithWhatIsWrong)
{
    // Built from words because several of these streams, such as one cut off inside an instruction
    // or one with words after its end token, can't be written as assembly text.
    const uint32_t mov = Instruction(kD3DSIO_MOV, 2);
    const uint32_t oC0 = Dst(kD3DSPR_COLOROUT, 0);
    const struct
    {
        // Apart from the empty, truncated and wrong version rows, a stream is meant to be whole
        // except for the one thing its message names, so that an earlier check doesn't refuse it
        // first. Limits are tried one step past the last valid value: c256, r32, oC4, i16. For
        // m4x4 the first row is in range, but c253 plus three more rows reaches c256, whereas c252
        // is accepted in the test above.
        std::vector<uint32_t> tokens;
        // Only a part of the expected error, so the translator may put other text, such as a
        // position, around it.
        const char* message;
    } cases[] = {
        {{}, "empty token stream"},
        {{0x12345678u, kD3D9EndToken}, "not a version token: 0x12345678"},
        {{kD3D9VertexShaderVersionPrefix | 0x0200u, kD3D9EndToken}, "version vs_2_0 is not translated"},
        {{kD3D9PixelShaderVersionPrefix | 0x0101u, kD3D9EndToken}, "version ps_1_1 is not translated"},
        {{kPs3}, "truncated: the stream ends before its end token"},
        {{kPs3, mov, oC0}, "truncated instruction"},
        {{kPs3, mov, oC0, Src(kD3DSPR_CONST, 0)}, "truncated: the stream ends before its end token"},
        {{kPs3, 0xFFFEu | (5u << 16), 0, kD3D9EndToken}, "truncated comment"},
        {{kPs3, mov, oC0, Src(kD3DSPR_CONST, 256), kD3D9EndToken}, "register c256 past c255"},
        {{kPs3, mov, oC0, Src(kD3DSPR_CONST, 2047), kD3D9EndToken}, "register c2047 past c255"},
        {{kPs3, mov, Dst(kD3DSPR_TEMP, 32), Src(kD3DSPR_CONST, 0), kD3D9EndToken}, "register r32 past r31"},
        {{kPs3, mov, Dst(kD3DSPR_COLOROUT, 4), Src(kD3DSPR_CONST, 0), kD3D9EndToken}, "register oC4 past oC3"},
        {{kVs3, Instruction(kD3DSIO_M4x4, 3), Dst(kD3DSPR_TEMP, 0), Src(kD3DSPR_TEMP, 1), Src(kD3DSPR_CONST, 253),
          kD3D9EndToken},
         "m4x4 rows c253 to c256 pass the register file"},
        {{kPs3, Instruction(kD3DSIO_LIT, 2), Dst(kD3DSPR_TEMP, 0), Src(kD3DSPR_TEMP, 1), kD3D9EndToken},
         "instruction \"lit\" is not translated"},
        {{kPs3, Instruction(kD3DSIO_DSX, 2), Dst(kD3DSPR_TEMP, 0), Src(kD3DSPR_TEMP, 1), kD3D9EndToken},
         "instruction \"dsx\" is not translated"},
        {{kPs3, Instruction(kD3DSIO_LOOP, 2), Src(kD3DSPR_LOOP, 0), Src(kD3DSPR_CONSTINT, 0), kD3D9EndToken},
         "instruction \"loop\" is not translated"},
        {{kPs3, Instruction(kD3DSIO_REP, 1), Src(kD3DSPR_CONSTINT, 0), kD3D9EndToken}, "a rep block is not closed"},
        {{kPs3, Instruction(kD3DSIO_REP, 1), Src(kD3DSPR_CONSTINT, 16), kD3D9EndToken}, "register i16 past i15"},
        {{kPs3, Instruction(kD3DSIO_REP, 1), Src(kD3DSPR_CONSTBOOL, 0), kD3D9EndToken}, "b0 read by \"rep\""},
        {{kPs3, Instruction(kD3DSIO_ENDREP, 0), kD3D9EndToken}, "endrep without its rep"},
        {{kPs3, Instruction(kD3DSIO_BREAK, 0), kD3D9EndToken}, "break outside a rep block"},
        {{kPs3, Instruction(kD3DSIO_IF, 1), Src(kD3DSPR_CONSTBOOL, 0), Instruction(kD3DSIO_ENDREP, 0), kD3D9EndToken},
         "endrep without its rep"},
        {{kPs3, Instruction(kD3DSIO_REP, 1), Src(kD3DSPR_CONSTINT, 0), Instruction(kD3DSIO_ENDIF, 0), kD3D9EndToken},
         "endif without its if"},
        {{kPs3, mov, oC0, Src(kD3DSPR_CONSTINT, 0), kD3D9EndToken}, "i0 read by \"mov\""},
        {{kPs3, Instruction(kD3DSIO_DCL, 2), kD3D9ParamBit | (kD3DSTT_2D << kD3D9SamplerTypeShift),
          Dst(kD3DSPR_SAMPLER, 0), Instruction(kD3DSIO_TEX, 3, kD3D9TexBias), oC0, Src(kD3DSPR_TEMP, 0),
          Src(kD3DSPR_SAMPLER, 0), kD3D9EndToken},
         "instruction \"texldb\" is not translated"},
        {{kPs3, Instruction(200, 0), kD3D9EndToken}, "unknown instruction 200"},
        {{kPs3, mov, oC0, Src(kD3DSPR_CONST, 0) | kD3D9RelativeBit, kD3D9EndToken},
         "relative addressing is not translated"},
        {{kPs3, mov | kD3D9PredicatedBit, oC0, Src(kD3DSPR_CONST, 0), kD3D9EndToken},
         "predicated \"mov\" is not translated"},
        {{kPs3, mov, oC0, Src(kD3DSPR_CONST, 0) & ~kD3D9ParamBit, kD3D9EndToken}, "malformed parameter token"},
        {{kPs3, Instruction(kD3DSIO_MOV, 3), oC0, Src(kD3DSPR_CONST, 0), Src(kD3DSPR_CONST, 0), kD3D9EndToken},
         "\"mov\" has 3 tokens, expected 2"},
        {{kPs3, mov, oC0, Src(kD3DSPR_INPUT, 2), kD3D9EndToken}, "v2 read but not declared"},
        {{kVs3, mov, Dst(kD3DSPR_OUTPUT, 1), Src(kD3DSPR_CONST, 0), kD3D9EndToken}, "o1 written but not declared"},
        {{kPs3, mov, Dst(kD3DSPR_CONST, 0), Src(kD3DSPR_TEMP, 0), kD3D9EndToken}, "c0 cannot be written"},
        {{kPs3, Instruction(kD3DSIO_TEX, 3), oC0, Src(kD3DSPR_TEMP, 0), Src(kD3DSPR_SAMPLER, 1), kD3D9EndToken},
         "s1 sampled but not declared"},
        {{kPs3, Instruction(kD3DSIO_IF, 1), Src(kD3DSPR_CONSTBOOL, 0), kD3D9EndToken}, "an if block is not closed"},
        {{kPs3, Instruction(kD3DSIO_ENDIF, 0), kD3D9EndToken}, "endif without its if"},
        {{kPs3, Instruction(kD3DSIO_ELSE, 0), kD3D9EndToken}, "else without its if"},
        {{kPs3, kD3D9EndToken, 0}, "1 tokens after the end token"},
        {{kPs3, Instruction(kD3DSIO_DCL, 2), kD3D9ParamBit | (kD3DSTT_VOLUME << kD3D9SamplerTypeShift),
          Dst(kD3DSPR_SAMPLER, 0), kD3D9EndToken},
         "sampler type 4 of s0 is not translated"},
        {{kVs3, Instruction(kD3DSIO_DCL, 2), kD3D9ParamBit | kD3DDECLUSAGE_DEPTH, Dst(kD3DSPR_OUTPUT, 0),
          kD3D9EndToken},
         "vertex output DEPTH0 is not translated"},
        {{kPs3, mov, Dst(kD3DSPR_DEPTHOUT, 0), Src(kD3DSPR_TEMP, 0), kD3D9EndToken}, "oDepth0 is not translated"},
        {{kPs3, mov, oC0, Src(kD3DSPR_MISCTYPE, 0), kD3D9EndToken}, "vPos read but not declared"},
        {{kPs3, Instruction(kD3DSIO_DCL, 2), kD3D9ParamBit, Dst(kD3DSPR_MISCTYPE, 1), kD3D9EndToken},
         "vFace is not translated"},
        {{kVs3, Instruction(kD3DSIO_DCL, 2), kD3D9ParamBit, Dst(kD3DSPR_MISCTYPE, 0), kD3D9EndToken},
         "a vertex program's vPos is not translated"},
    };
    // Each row runs even if an earlier one fails, since only EXPECT checks are used, and the trace
    // names the row by its message.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const std::string error = TranslateError(c.tokens);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
} // namespace
