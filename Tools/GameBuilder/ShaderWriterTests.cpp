/*
 * Checks the shader records and shader text that the builder's writer hands out, without starting
 * the builder. A test fetches a shader's records, parses the ones it wants and compares types,
 * parameters, offsets, slots and text references with tables of expected values. One record order
 * underlies the index arithmetic: the GLSL records come first, grouped by variant, then the
 * Direct3D 9 pairs, then the Direct3D 11 pairs, vertex before pixel. Some tests go further and run
 * glslangValidator, vkd3d-compiler and spirv-val, or link the GLSL on a real GL context.
 */
#include "Tools/GameBuilder/ShaderWriter.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"
#include "Compat/D3D9/D3D9ShaderTranslator.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/ScriptCompileCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
// The shaders that the sweeping tests walk. Each name must have text, at least one GLSL program
// and a non-empty record list, or the first test stops. A name may stand here only once: the cache
// test expects as many cache entries as there are names, and a repeated name would share its
// entry. Some shaders, such as "Font.shader", are checked through the tables of single tests and
// are not in this list.
const char* const kTeamMadeShaderFiles[] = {"Internal-ErrorShader.shader",
                                            "Internal-Clear.shader",
                                            "Internal-BlitCopy.shader",
                                            kLitShaderFileName,
                                            kVertexColorShaderFileName,
                                            "Camera-DepthNormalTexture.shader",
                                            "Internal-PrePassCollectShadows.shader",
                                            kCubeBlendShaderFileName,
                                            kCubeCopyShaderFileName,
                                            kCubeBlurShaderFileName,
                                            kSpritesDefaultShaderFileName,
                                            kHaloShaderFileName,
                                            kFlareShaderFileName,
                                            kProjectorShaderFileName,
                                            kInvertShaderFileName,
                                            "Internal-GUITexture.shader",
                                            "Internal-GUITextureClip.shader",
                                            "Internal-GUITextureClipText.shader",
                                            "Internal-GUITextureBlit.shader",
                                            kTintLowerHalfShaderFileName,
                                            kColorShaderFileName,
                                            kBillboardColorShaderFileName,
                                            kWindVectorShaderFileName,
                                            "Internal-CombineDepthNormals.shader",
                                            kLitDeferredShaderFileName,
                                            kDeferredShadingShaderFileName,
                                            kPrePassLightingShaderFileName,
                                            kDeferredReflectionsShaderFileName,
                                            kTerrainStandardShaderFileName,
                                            kTerrainStandardAddPassShaderFileName,
                                            kTerrainDiffuseShaderFileName,
                                            kTerrainDiffuseAddPassShaderFileName,
                                            kTerrainSpecularShaderFileName,
                                            kTerrainSpecularAddPassShaderFileName,
                                            kTerrainSpecularBaseShaderFileName,
                                            kLegacyDiffuseShaderFileName,
                                            kTerrainBillboardTreeShaderFileName,
                                            kUnlitColorShaderFileName,
                                            kGIDebugTextureUVShaderFileName,
                                            kGIDebugUV1sAsPositionsShaderFileName};

// Parses one record and copies its code out as text. A record that does not parse gives a text
// that is not GLSL, so a caller that compiles the result sees a failed program with a message and
// does not dereference a null pointer.
std::string RecordCode(const std::vector<uint8_t>& record)
{
    // The reader takes a begin and an end pointer and returns an object the caller must free, or
    // null on failure. Holding it in a unique_ptr frees it on each way out, also when a failed
    // ASSERT leaves a test early.
    std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
    return sub ? std::string(sub->code.begin(), sub->code.end()) : std::string("<unreadable>");
}

// Looks a value parameter up by its text. The names are compared character by character with
// strcmp, so the caller's pointer need not be the one the parameter holds. The search is linear
// and stops at the first match; an empty list gives false.
bool HasValueParam(const GpuProgramParameters& params, const char* name)
{
    for (const auto& param : params.GetValueParams())
        if (std::strcmp(param.name.GetName(), name) == 0)
            return true;
    return false;
}

// The same search over the texture parameters, which are kept in a list of their own: a texture's
// name is not found by the value search and the other way round.
bool HasTextureParam(const GpuProgramParameters& params, const char* name)
{
    for (const auto& texture : params.GetTextureParams())
        if (std::strcmp(texture.name.GetName(), name) == 0)
            return true;
    return false;
}

// Runs the compiler over the files; its output with the status.
int RunValidator(const std::string& quotedFiles, std::string& output)
{
    // The file list is appended directly to the program name, so it must open with a space, as in
    // " '/tmp/a.vert' '/tmp/a.frag'". The names must arrive quoted because the shell parses this
    // line. Error output is merged into standard output, since popen reads only the latter and the
    // messages would otherwise not reach the caller.
    const std::string command = "glslangValidator" + quotedFiles + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened counts as a failure of the run. The caller expects 0, so -1
    // fails its test with an empty output.
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    // fgets returns at most 511 characters at a time. A longer line simply arrives in several
    // pieces, and appending them restores it whole. The pipe is read to its end before pclose, so
    // the child can write all its messages and does not stop on a closed pipe.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // pclose gives a wait status, not an exit code. The code may be taken out only when the child
    // ended by itself; one ended by a signal has none and yields -1, which the caller cannot
    // mistake for success.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// Walks the GLSL part of each shader's record list and checks it against the list of programs the
// writer reports. The records of one variant lie together, one for each GLSL version in the order
// of kGLSLVersions. Were there four versions, record 6 would be version 2 (6 % 4) of variant 1 (6
// / 4). The tests that pick out a single version rely on the same order.
TEST(ShaderWriter, EveryTeamMadeShaderStoresOneGLSLRecordPerProgramTypeAndVariant)
{
    const std::vector<TeamMadeGLSLProgram> programs = TeamMadeGLSLPrograms();
    for (const char* file : kTeamMadeShaderFiles)
    {
        // Must come before the text is put into a std::string further down, since building a
        // string from a null pointer is undefined. The ASSERT leaves the test at the first shader
        // without text.
        ASSERT_NE(TeamMadeShaderText(file), nullptr) << file;
        std::vector<const TeamMadeGLSLProgram*> variants;
        // Keeps pointers into programs, which stay valid because that vector is const and outlives
        // them. The order of the matches matters: the position in variants is the variant's number
        // in the record list.
        for (const TeamMadeGLSLProgram& program : programs)
            if (std::strcmp(program.fileName, file) == 0)
                variants.push_back(&program);
        ASSERT_FALSE(variants.empty()) << file;
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(file);
        const size_t glslRecords = size_t(kGLSLVersionCount) * variants.size();
        // The total must match exactly: one record per version for each GLSL variant and two,
        // vertex and pixel, for each variant of both Direct3D families. The later tests count
        // backwards from the end of the list to find the Direct3D records, so a stray record would
        // shift all of them.
        ASSERT_EQ(records.size(),
                  glslRecords + 2 * TeamMadeD3D9Variants(file).size() + 2 * TeamMadeD3D12Variants(file).size())
            << file;
        const std::string text = TeamMadeShaderText(file);
        for (size_t r = 0; r < glslRecords; ++r)
        {
            // The remainder picks the GLSL version and the quotient picks the variant, as the
            // versions change fastest along the list.
            const int i = int(r % kGLSLVersionCount);
            const TeamMadeGLSLProgram& variant = *variants[r / kGLSLVersionCount];
            const std::vector<uint8_t>& record = records[r];
            EXPECT_EQ(GetSubProgramRecordType(record.data(), record.data() + record.size()),
                      kGLSLVersions[i].programType)
                << file;
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr) << file << " record " << r;
            const std::string code(sub->code.begin(), sub->code.end());
            // A result of 0 means that the code starts with this line. GLSL lets only comments and
            // white space stand before the version directive, so a define placed above it would
            // make compilers refuse the program.
            EXPECT_EQ(code.find(kGLSLVersions[i].line), 0u) << file << ": the version line comes first";
            EXPECT_NE(code.find("#ifdef VERTEX"), std::string::npos) << file;
            EXPECT_NE(code.find("#ifdef FRAGMENT"), std::string::npos) << file;
            // The record carries its variant's keywords, and the text names
            // them beside the record's index.
            std::string keywordBlock;
            // A keyword is checked in three places that must agree: the set of enabled keywords in
            // the parsed record, the define in the GLSL and the quoted name in the shader text.
            // The quoted names are collected in the variant's own order, because the text lists
            // them in that order.
            for (const std::string& keyword : *variant.keywords)
            {
                EXPECT_TRUE(sub->keywords.IsEnabled(GetOrCreateShaderKeyword(keyword.c_str())))
                    << file << " " << keyword;
                // The line break is part of the search, so a define of a longer name that starts
                // with this keyword does not count as a match.
                EXPECT_NE(code.find("#define " + keyword + "\n"), std::string::npos) << file << " " << keyword;
                keywordBlock += "\"" + keyword + "\" ";
            }
            // Builds the reference as the text must spell it. For the keyword SPOT and record 12
            // it is: keywords { "SPOT" } gpuprogramindex 12 }. A variant without keywords has no
            // keyword block at all. The closing brace after the number keeps record 1 from
            // matching inside the reference to record 12.
            const std::string reference = (keywordBlock.empty() ? "" : "keywords { " + keywordBlock + "} ") +
                                          "gpuprogramindex " + std::to_string(r) + " }";
            // The opening brace is searched for together with the reference. Without it a variant
            // with no keywords could be taken as found inside the entry of a variant that has
            // some.
            EXPECT_NE(text.find("{ " + reference), std::string::npos) << file << ": " << reference;
        }
        // The first index past the end must not be named anywhere, as no record stands behind it.
        // The space after the number matters: with 4 records, the search for 4 must not hit an
        // index such as 40.
        EXPECT_EQ(text.find("gpuprogramindex " + std::to_string(records.size()) + " "), std::string::npos) << file;
        EXPECT_EQ(text.find('@'), std::string::npos) << file << ": every program's place is filled";
    }
    // An unknown file name gives an empty list and does not fail in another way, so a caller can
    // use emptiness as the sign that the team has no such shader.
    EXPECT_TRUE(TeamMadeShaderRecords("No-Such-Team-Shader.shader").empty());
}

// Through the builder's compile cache a team-made shader's records are its
// assembled ones, whether the entry was just written, read back by a later
// process, or damaged; a folder that cannot be made caches nothing.
TEST(ShaderWriter, TeamMadeShaderRecordsThroughTheCacheAreTheAssembledOnes)
{
    ASSERT_FALSE(RunningProgramBuildId().empty()) << "the linker gave the test program no build ID";
    const TestFolder folder;
    const std::string cache = folder / "cache";
    size_t entries = 0;
    for (const char* file : kTeamMadeShaderFiles)
    {
        // The result of this call is the reference for the three calls that follow, which use a
        // real cache folder. The vectors are compared whole, so a record that differs by one byte,
        // or two records in another order, fails the test.
        const std::vector<std::vector<uint8_t>> assembled = TeamMadeShaderRecordsThroughCache(file, "");
        ASSERT_FALSE(assembled.empty()) << file;
        EXPECT_EQ(TeamMadeShaderRecordsThroughCache(file, cache), assembled) << file << ": written";
        EXPECT_EQ(TeamMadeShaderRecordsThroughCache(file, cache), assembled) << file << ": read back";
        // Counted anew for each shader, before the damaged entry is stored, so the value left
        // after the loop is the one seen at the last shader. By then the earlier shaders have had
        // damaged entries stored too. With 40 shaders a damaged entry under a key of its own would
        // bring the count to 79, so the final check also shows that the key used for the damage is
        // the one the writer uses.
        entries = size_t(std::distance(std::filesystem::directory_iterator(cache), {}));
        // An entry intact as a file but not a list of records is a miss.
        StoreCachedScriptCompile(cache, BuiltInCompileKey("team-made shader", {file}), std::string("\x02\0\0\0\x09", 5),
                                 {});
        // The bytes stored above come with an explicit length, because a plain C string would end
        // at its first zero byte. The call must notice that the entry holds no record list and
        // still return the assembled records, not an empty or partial list.
        EXPECT_EQ(TeamMadeShaderRecordsThroughCache(file, cache), assembled) << file << ": damaged";
    }
    EXPECT_EQ(entries, std::size(kTeamMadeShaderFiles)) << "one entry a shader";
    // An ordinary file now stands where the cache folder is asked for, so no entry can be created
    // below it. Both calls must still agree: a cache that cannot be used may cost time but must
    // not change the records.
    TestFolder::WriteText(folder / "file", "not a folder");
    EXPECT_EQ(TeamMadeShaderRecordsThroughCache(kTeamMadeShaderFiles[0], folder / "file"),
              TeamMadeShaderRecordsThroughCache(kTeamMadeShaderFiles[0], ""));
    // An unknown shader stays empty through the cache as well, although the cache folder exists
    // and holds entries of other shaders.
    EXPECT_TRUE(TeamMadeShaderRecordsThroughCache("No-Such-Team-Shader.shader", cache).empty());
}

// The Direct3D 9 records follow the GLSL ones, a vertex and a pixel record
// for each variant with Direct3D 9 programs: shader model 3 token streams
// that the stand-in translates into containers vkd3d's compiler and
// spirv-val accept, with their parameters at their registers and the
// albedo at sampler 0, each named in its program block as a "d3d9"
// sub-program after the Direct3D 11 one.
TEST(ShaderWriter, TheTeamsDirect3D9RecordsHoldShaderModel3ProgramsTheStandInTranslates)
{
    // mkdtemp writes the unique letters over the X characters in place, so the pattern has to be a
    // writable array and not a pointer to a literal. The finished path is copied into a string
    // after the call.
    char pattern[] = "/tmp/d3d9recordXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Each translated program, checked by vkd3d-compiler and spirv-val below.
    struct Checked
    {
        // The path of the file the container was written to, not its bytes. The path ends in
        // ".dxbc", and the script and the failure message cut those five characters off to form
        // the name of the SPIR-V file.
        std::string dxbc;
        // The translation as readable text. It is kept until the end so that a refused program can
        // be shown together with the compiler's messages.
        std::string translated;
    };
    // Filled across all the shaders and checked once after the loop. A program's position here is
    // also the number in its file name and the number the script prints on refusal, so entries may
    // only be appended.
    std::vector<Checked> checked;
    // The number is a count of variants, not of records. The lit shader's 18 + 3 * 15 gives 63
    // variants and therefore 126 records. A shader that gains or loses a Direct3D 9 variant needs
    // its row changed.
    const struct
    {
        const char* file;
        size_t variants;
    } shaders[] = {{kLitShaderFileName, 18 + 3 * 15},
                   {kLegacyDiffuseShaderFileName, 18 + 3 * 15},
                   {"Internal-PrePassCollectShadows.shader", 4},
                   {kLitDeferredShaderFileName, 24 + 3 * 15},
                   {kDeferredShadingShaderFileName, 10},
                   {kPrePassLightingShaderFileName, 18},
                   {kDeferredReflectionsShaderFileName, 2},
                   {"Internal-CombineDepthNormals.shader", 1},
                   {"Camera-DepthNormalTexture.shader", 1},
                   {kCubeCopyShaderFileName, 1},
                   {kCubeBlendShaderFileName, 1},
                   {kCubeBlurShaderFileName, 1},
                   {kBillboardColorShaderFileName, 1},
                   {kTreeSwayShaderFileName, 1},
                   {kTerrainTreeSwayShaderFileName, 1},
                   {"Internal-BlitCopy.shader", 1},
                   {"Internal-Clear.shader", 1},
                   {kVertexColorShaderFileName, 1},
                   {kColorShaderFileName, 1},
                   {kUnlitColorShaderFileName, 1},
                   {kInvertShaderFileName, 1},
                   {kTintLowerHalfShaderFileName, 1},
                   {"Internal-ErrorShader.shader", 1},
                   {"Internal-GUITexture.shader", 1},
                   {"Internal-GUITextureBlit.shader", 1},
                   {"Font.shader", 1},
                   {kFlareShaderFileName, 1},
                   {kProjectorShaderFileName, 1},
                   {kWindVectorShaderFileName, 1},
                   {kGIDebugTextureUVShaderFileName, 1},
                   {kGIDebugUV1sAsPositionsShaderFileName, 1},
                   {kSpritesDefaultShaderFileName, 1},
                   {kHaloShaderFileName, 1},
                   {"Internal-GUITextureClip.shader", 1},
                   {"Internal-GUITextureClipText.shader", 1},
                   {kUIDefaultShaderFileName, 1},
                   {kTerrainDiffuseShaderFileName, 36},
                   {kTerrainDiffuseAddPassShaderFileName, 34},
                   {kTerrainSpecularShaderFileName, 36},
                   {kTerrainSpecularAddPassShaderFileName, 34},
                   {kTerrainSpecularBaseShaderFileName, 6},
                   {kTerrainStandardShaderFileName, 36},
                   {kTerrainStandardAddPassShaderFileName, 34},
                   {kTerrainBillboardTreeShaderFileName, 1},
                   {kTerrainDetailBillboardShaderFileName, 1},
                   {kTerrainDetailVertexLitShaderFileName, 1},
                   {kTerrainDetailWavingShaderFileName, 1}};
    for (const auto& shader : shaders)
    {
        SCOPED_TRACE(shader.file);
        const std::vector<TeamMadeD3D9Variant> variants = TeamMadeD3D9Variants(shader.file);
        ASSERT_EQ(variants.size(), shader.variants);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(shader.file);
        const size_t d3d12Records = 2 * TeamMadeD3D12Variants(shader.file).size();
        // Checked before the subtraction below. The sizes are unsigned, so a list that is too
        // short would wrap round to a huge index and the loop would read outside the records.
        ASSERT_GE(records.size(), 2 * variants.size() + d3d12Records);
        // Finds the Direct3D 9 part by stepping back over the Direct3D 11 part. For the lit shader
        // that is 71 variants with 142 records behind and 63 variants with 126 records here, so
        // the first Direct3D 9 record lies 268 before the end.
        const size_t first = records.size() - d3d12Records - 2 * variants.size();
        const std::string text = TeamMadeShaderText(shader.file);
        for (size_t v = 0; v < variants.size(); ++v)
            for (int stage = 0; stage < 2; ++stage)
            {
                // Two records per variant, the vertex program at the even step and the pixel
                // program right after it. For variant 3 these are first + 6 and first + 7.
                const size_t r = first + 2 * v + size_t(stage);
                const TeamMadeD3D9Stage& expected = stage == 0 ? *variants[v].pair->vertex : *variants[v].pair->pixel;
                SCOPED_TRACE("record " + std::to_string(r));
                const std::vector<uint8_t>& record = records[r];
                EXPECT_EQ(GetSubProgramRecordType(record.data(), record.data() + record.size()),
                          stage == 0 ? kShaderGpuProgramDX9VertexSM30 : kShaderGpuProgramDX9PixelSM30);
                std::unique_ptr<ParsedSubProgram> sub(
                    ReadSubProgramRecord(record.data(), record.data() + record.size()));
                ASSERT_NE(sub, nullptr);
                // Direct3D 9 programs read constant registers and have no constant buffers. Their
                // parameters therefore hang directly on the parsed record, and the checks below
                // read those lists and not those of a buffer.
                EXPECT_TRUE(sub->constantBuffers.empty());
                // Every parameter at its register, matrices of four rows.
                ASSERT_EQ(sub->vectorParams.size() + sub->matrixParams.size(), expected.parameters.size());
                // Looks each expected parameter up in the list of its kind. The index is a
                // register number here, while in the Direct3D 11 records it is a byte offset into
                // the buffer. A vector with the right name and register does not satisfy an
                // expected matrix. Together with the equal totals above, this leaves no place for
                // a parameter the table does not name, as long as the names differ.
                for (const TeamMadeD3D9Parameter& parameter : expected.parameters)
                {
                    bool found = false;
                    for (const ParsedVectorParam& vector : sub->vectorParams)
                        found |= !parameter.matrix && vector.name == parameter.name && vector.index == parameter.reg;
                    for (const ParsedMatrixParam& matrix : sub->matrixParams)
                        found |= parameter.matrix && matrix.name == parameter.name && matrix.index == parameter.reg &&
                                 matrix.rows == 4;
                    EXPECT_TRUE(found) << parameter.name;
                }
                // The pair holds the shader channel first and the vertex input second. The
                // record's array is indexed by input and stores the channel, which is why the two
                // sides look swapped.
                for (const std::pair<int, int>& binding : expected.bindings)
                    EXPECT_EQ(sub->channels.channels[binding.second], binding.first) << binding.second;
                // The first two textures have fields of their own and the rest come in a list. In
                // the record the list follows however many of the two are present, but its
                // registers start at 2 in each case. With only the first texture set, the first
                // listed one is entry 1 of the record and still sits at register 2.
                const size_t named =
                    (expected.texture != nullptr ? 1u : 0u) + (expected.secondTexture != nullptr ? 1u : 0u);
                ASSERT_EQ(sub->textureParams.size(), named + expected.moreTextures.size());
                for (size_t t = 0; t < expected.moreTextures.size(); ++t)
                {
                    EXPECT_EQ(sub->textureParams[named + t].name, expected.moreTextures[t]);
                    EXPECT_EQ(sub->textureParams[named + t].index, int(2 + t));
                    EXPECT_EQ(sub->textureParams[named + t].samplerIndex, int(2 + t));
                    // The list of dimensions may be shorter than the list of textures; a texture
                    // without an entry is expected to have dimension 2.
                    EXPECT_EQ(sub->textureParams[named + t].dimension,
                              t < expected.moreTextureDimensions.size() ? expected.moreTextureDimensions[t] : 2);
                }
                if (expected.texture != nullptr)
                {
                    EXPECT_EQ(sub->textureParams[0].name, expected.texture);
                    EXPECT_EQ(sub->textureParams[0].index, 0);
                    EXPECT_EQ(sub->textureParams[0].samplerIndex, 0);
                    EXPECT_EQ(sub->textureParams[0].dimension, expected.textureDimension);
                }
                // The second texture is looked up as entry 1 of the record, so a stage that names
                // a second texture has to name a first one as well.
                if (expected.secondTexture != nullptr)
                {
                    EXPECT_EQ(sub->textureParams[1].name, expected.secondTexture);
                    EXPECT_EQ(sub->textureParams[1].index, 1);
                    EXPECT_EQ(sub->textureParams[1].samplerIndex, 1);
                    EXPECT_EQ(sub->textureParams[1].dimension, expected.secondTextureDimension);
                }
                // The code must be a whole number of 32-bit tokens. The buffer below is sized by a
                // division that rounds down, so with an odd tail the copy would write past its
                // end.
                ASSERT_EQ(sub->code.size() % 4, 0u);
                std::vector<uint32_t> tokens(sub->code.size() / 4);
                // Copied and not cast, since the bytes in the record need not be aligned for
                // 32-bit reads.
                std::memcpy(tokens.data(), sub->code.data(), sub->code.size());
                ASSERT_FALSE(tokens.empty());
                // A Direct3D 9 token stream opens with a version token, whose upper half tells a
                // vertex program from a pixel program and whose lower half gives the shader model,
                // here 3.0. It closes with the end token checked next. The earlier check that the
                // stream is not empty makes front and back valid.
                EXPECT_EQ(tokens.front(), stage == 0 ? 0xFFFE0300u : 0xFFFF0300u);
                EXPECT_EQ(tokens.back(), 0x0000FFFFu);
                // As the device draws it: a shadow map at s1 is a depth
                // texture it compares; a cube of distances is sampled.
                std::vector<uint32_t> masks = {0};
                // A program whose second texture has dimension 2 is translated twice, once with
                // plain sampling and once with mask 2, which makes sampler s1 a comparison
                // sampler. Both results are stored and validated. A second texture of another
                // dimension, such as a cube, keeps only the plain translation.
                if (expected.secondTexture != nullptr && expected.secondTextureDimension == 2)
                    masks.push_back(2);
                for (uint32_t mask : masks)
                {
                    std::vector<uint8_t> dxbc;
                    std::string error, translated;
                    // The binary goes to the external tools, the text to the check below and to
                    // the failure message. Both are made with the same mask so that they describe
                    // the same program. A refused stream ends the test with the translator's own
                    // message.
                    ASSERT_TRUE(D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, error, mask)) << error;
                    ASSERT_TRUE(D3D9TranslateShaderModel3ToText(tokens.data(), tokens.size(), translated, error, mask));
                    // Works in both directions: the comparison sampler must be declared when the
                    // mask asks for it and must not appear when it does not.
                    EXPECT_EQ(translated.find("dcl_sampler s1, mode_comparison") != std::string::npos, mask != 0)
                        << translated;
                    // The number is taken before the push below, so program7.dxbc belongs to
                    // checked[7]. The stream is a temporary that closes at the end of its
                    // statement, which puts the whole file on disk before the shell reads it.
                    const std::string input = folder + "/program" + std::to_string(checked.size()) + ".dxbc";
                    std::ofstream(input, std::ios::binary)
                        .write(reinterpret_cast<const char*>(dxbc.data()), dxbc.size());
                    checked.push_back({input, translated});
                }
                // Named in the text after the Direct3D 11 one of its block.
                std::string keywordBlock;
                for (const std::string& keyword : *variants[v].keywords)
                    keywordBlock += "\"" + keyword + "\" ";
                if (!keywordBlock.empty())
                    keywordBlock = "keywords { " + keywordBlock + "} ";
                const std::string reference =
                    "subprogram \"d3d9\" { " + keywordBlock + "gpuprogramindex " + std::to_string(r) + " }";
                // Searches for the full reference with its kind, its keywords and its index. The
                // index is unique among the records, so this also shows that the text joins the
                // right keywords to the right record.
                const size_t at = text.find(reference);
                ASSERT_NE(at, std::string::npos) << reference;
                // Searches backwards for the nearest block of the record's own stage that opens
                // before the reference. A vertex record named before any vertex block has opened
                // gives npos and fails.
                const size_t block = text.rfind(stage == 0 ? "program \"vp\"" : "program \"fp\"", at);
                ASSERT_NE(block, std::string::npos);
                // Searches forward from the start of the block, so the first Direct3D 11 entry
                // found must come before the Direct3D 9 one. If the block had none, the search
                // would return a later place or npos, and the comparison would fail. Shaders
                // without Direct3D 11 records skip the comparison.
                const size_t d3d11 = text.find("subprogram \"d3d11\"", block);
                if (d3d12Records > 0)
                {
                    EXPECT_LT(d3d11, at) << "the Direct3D 11 sub-program leads its block";
                }
            }
    }
    // One shell checks every program: a process made per program from this
    // one costs more than the checks themselves under the sanitizers. A
    // refused program is compiled again alone, for its messages.
    std::string script;
    // One script line per program. The shell prints the program's number if either the compile or
    // the validation fails and prints nothing when both succeed. The lines do not depend on each
    // other, so a refused program does not hide the ones after it.
    for (size_t i = 0; i < checked.size(); ++i)
    {
        const std::string& input = checked[i].dxbc;
        // Five characters are the length of ".dxbc", so program3.dxbc becomes program3.spv in the
        // same folder.
        const std::string spirv = input.substr(0, input.size() - 5) + ".spv";
        script += "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o '" + spirv + "' '" + input +
                  "' >/dev/null 2>&1 && spirv-val '" + spirv + "' >/dev/null 2>&1 || echo " + std::to_string(i) + "\n";
    }
    const std::string scriptPath = folder + "/check.sh";
    // The temporary stream is flushed and closed here, before the shell on the next line opens the
    // script.
    std::ofstream(scriptPath) << script;
    FILE* run = popen(("sh '" + scriptPath + "'").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::vector<size_t> refused;
    char line[64];
    // The only output is one number per line, since the tools' own output is thrown away in the
    // script. The conversion stops at the line break.
    while (std::fgets(line, sizeof(line), run) != nullptr)
        refused.push_back(size_t(std::strtoul(line, nullptr, 10)));
    // The shell's exit status is that of its last line. A refusal ends in an echo that succeeds,
    // so refused programs do not show up here. A nonzero status means that the script itself could
    // not be run to its end.
    EXPECT_EQ(pclose(run), 0);
    for (size_t i : refused)
    {
        // The number comes from another process's output, so it is checked before it is used as an
        // index.
        ASSERT_LT(i, checked.size());
        const std::string& input = checked[i].dxbc;
        const std::string spirv = input.substr(0, input.size() - 5) + ".spv";
        const std::string compile = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o '" + spirv + "' '" + input +
                                    "' && spirv-val '" + spirv + "'";
        // Compiles the refused program once more without hiding the output, so that the tools'
        // messages land on the test's console. ADD_FAILURE lets the loop go on, and each refused
        // program is reported with its command line and its translated text.
        ADD_FAILURE() << "refused: " << compile << " (exit code " << std::system(compile.c_str()) << ")\n"
                      << checked[i].translated;
    }
    std::error_code ignored;
    // The overload with an error code does not throw. A folder that cannot be removed therefore
    // does not turn a passed test into a failed one.
    std::filesystem::remove_all(folder, ignored);
}

// The shader fuzz corpus starts from the legacy GLSL records games carry:
// the first variant of each program of the lit shader and the blit copy's,
// kept as "legacy-glsl-<shader>-<program>.bin". They are what the builder
// writes now, so that the fuzzer mutates the records players read.
TEST(ShaderWriter, TheShaderFuzzCorpusHoldsTheLegacyGLSLRecordsTheBuilderWrites)
{
    const std::vector<TeamMadeGLSLProgram> programs = TeamMadeGLSLPrograms();
    // Counts the corpus files compared. Without the final check on it, a lookup that matched no
    // program at all would let the test pass without a single comparison.
    int seeds = 0;
    for (const char* file : {kLitShaderFileName, "Internal-BlitCopy.shader"})
    {
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(file);
        std::vector<int> seen;
        // The variant's number within this shader. It has to grow for each program of the file,
        // also for those that are skipped, or the record index would drift away from the list.
        size_t variant = 0;
        for (const TeamMadeGLSLProgram& program : programs)
        {
            if (std::strcmp(program.fileName, file) != 0)
                continue;
            // Takes the last GLSL version of the variant, which a check below asserts to be the
            // legacy one. Were there four versions, variant 0 would give record 3 and variant 1
            // record 7. The increment stands before the test for programs already seen, so skipped
            // variants are still counted.
            const size_t r = variant++ * kGLSLVersionCount + (kGLSLVersionCount - 1);
            // Only the first variant of each program has a file in the corpus; later variants of
            // the same program are passed over.
            if (std::find(seen.begin(), seen.end(), program.program) != seen.end())
                continue;
            seen.push_back(program.program);
            ASSERT_LT(r, records.size()) << file;
            ASSERT_EQ(kGLSLVersions[kGLSLVersionCount - 1].programType, kShaderGpuProgramGLLegacy);
            std::string stem = file;
            // Cuts the name at its first dot. "Internal-BlitCopy.shader" becomes
            // "Internal-BlitCopy", so program 0 of it is read from
            // legacy-glsl-Internal-BlitCopy-0.bin.
            stem = stem.substr(0, stem.find('.'));
            const std::string path = std::string(QUELT_SOURCE_DIR) + "/Tests/Corpus/ShaderLangFuzz/legacy-glsl-" +
                                     stem + "-" + std::to_string(program.program) + ".bin";
            std::ifstream in(path, std::ios::binary);
            // A file that cannot be opened reads as empty and then fails the comparison, so it
            // needs no check of its own. The extra parentheses round the first argument keep the
            // compiler from reading the line as a function declaration.
            const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The comparison is done inside EXPECT_TRUE, so a failure prints the path and the size
            // and not the bytes of both vectors. When the writer's legacy output changes, the
            // corpus files have to be written anew with the same bytes.
            EXPECT_TRUE(kept == records[r])
                << path << " is not the record the builder writes (" << records[r].size() << " bytes)";
            ++seeds;
        }
    }
    EXPECT_EQ(seeds, 5) << "four lit programs and the blit copy's";
}

// The lit shader's Direct3D records follow its GLSL ones, a vertex and a
// pixel record for each variant that has Direct3D programs: each the
// assembled container behind the prefix of its resource counts, named first
// in its program block with its keywords (a renderer keeping every named
// sub-program takes the first equal match), with its inputs, constant
// buffer and textures.
TEST(ShaderWriter, TheLitShaderStoresAssembledDirect3DProgramsWithTheirParameters)
{
    // Per variant: the program, its keywords, the vertex buffer's size,
    // parameters and inputs, the pixel buffer's size (0: none), parameters
    // and whether it samples the albedo and the shadow map.
    const struct
    {
        // Number of the program within the shader. The rows stand in the order of the shader's
        // variants once those with fog are left out, because they are compared by position.
        int program;
        // The variant's keywords joined by single spaces. The order counts, since the joined
        // string is compared as a whole.
        const char* keywords;
        // Size in bytes. It is the registers read, at 64 for a matrix and 16 for a vector: two
        // matrices give 128, and one more vector gives 144.
        int vertexSize;
        size_t vertexVectors, vertexMatrices;
        // How many vertex inputs are bound to a shader channel; an input that is not bound holds a
        // negative channel.
        int inputs;
        // Size in bytes without the reflection's 176, which the check adds for program 0. The
        // first row's 192 thus stands for a buffer of 368 bytes. The vector count leaves out the
        // reflection's 11 vectors in the same way.
        int pixelSize;
        size_t pixelVectors, pixelMatrices;
        bool albedo, shadowMap;
        // The base passes' harmonics follow their own registers; with a
        // realtime lightmap its decode values too, the lightmap at t2 and
        // the vertex program handing on the third UV set.
        bool lightmap = false;
    } cases[] = {
        {0, "", 128, 0, 2, 3, 192, 11, 0, true, false},
        {0, "SHADOWS_SCREEN SHADOWS_NATIVE", 128, 0, 2, 3, 288, 13, 1, true, true},
        {0, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", 128, 0, 2, 3, 352, 17, 1, true, true},
        {0, "SHADOWS_SCREEN", 128, 0, 2, 3, 224, 13, 0, true, true},
        {0, "DYNAMICLIGHTMAP_ON", 144, 1, 2, 4, 192, 12, 0, true, false, true},
        {0, "SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON", 144, 1, 2, 4, 288, 14, 1, true, true, true},
        {0, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON", 144, 1, 2, 4, 352, 18, 1, true, true,
         true},
        {0, "SHADOWS_SCREEN DYNAMICLIGHTMAP_ON", 144, 1, 2, 4, 224, 14, 0, true, true, true},
        {1, "", 128, 0, 2, 3, 112, 3, 1, true, false},
        {1, "SPOT", 128, 0, 2, 3, 112, 3, 1, true, false},
        {1, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE", 128, 0, 2, 3, 208, 5, 2, true, true},
        {1, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT", 128, 0, 2, 3, 272, 9, 2, true, true},
        {1, "SPOT SHADOWS_DEPTH", 128, 0, 2, 3, 208, 5, 2, true, true},
        {1, "SPOT SHADOWS_DEPTH SHADOWS_SOFT", 128, 0, 2, 3, 272, 9, 2, true, true},
        {1, "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE", 128, 0, 2, 3, 208, 5, 2, true, true},
        {1, "DIRECTIONAL SHADOWS_SCREEN", 128, 0, 2, 3, 144, 5, 1, true, true},
        {1, "POINT SHADOWS_CUBE", 128, 0, 2, 3, 144, 5, 1, true, true},
        {2, "", 224, 2, 3, 2, 0, 0, 0, false, false},
        {2, "SHADOWS_CUBE", 144, 1, 2, 1, 16, 1, 0, false, false},
        {3, "", 112, 3, 1, 4, 64, 4, 0, true, false},
    };
    const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(kLitShaderFileName);
    // The fog variants (the plain ones with the fog laid on) are checked
    // with the team's tables (TeamMadeShaderTablesTests.cpp).
    std::vector<size_t> plain;
    // Collects the positions of the variants without fog. Searching backwards from position 0 is a
    // test for a prefix, so a keyword that merely contains the letters further in does not count.
    // The list keeps the variants' order, so plain[v] is the variant that belongs to cases[v].
    for (size_t v = 0; v < variants.size(); ++v)
        if (std::none_of(variants[v].keywords->begin(), variants[v].keywords->end(),
                         [](const std::string& keyword) { return keyword.rfind("FOG_", 0) == 0; }))
            plain.push_back(v);
    // An ASSERT, because the loops below index plain and cases with the same number.
    ASSERT_EQ(plain.size(), std::size(cases));
    // The 17 are the eight rows of program 0 and the nine of program 1. With three fog modes each
    // that is 51, and with the 20 plain rows 71 variants in all.
    EXPECT_EQ(variants.size(), std::size(cases) + 3 * 17) << "three fog modes of each base and add variant";
    const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(kLitShaderFileName);
    ASSERT_GE(records.size(), 2 * variants.size());
    // The Direct3D 11 pairs are the last records of the list, so their start is found from the end
    // without knowing how many GLSL and Direct3D 9 records come before.
    const size_t first = records.size() - 2 * variants.size();
    const std::string text = TeamMadeShaderText(kLitShaderFileName);
    // The base and add passes share the base pass's vertex program (the
    // realtime lightmap's variants one of their own); the meta pass reads
    // the position and three texture coordinates.
    for (size_t v = 1; v < 17; ++v)
        EXPECT_EQ(variants[plain[v]].pair->vertex == variants[plain[0]].pair->vertex, !cases[v].lightmap) << v;
    for (size_t v = 0; v < std::size(cases); ++v)
    {
        const auto& c = cases[v];
        SCOPED_TRACE(std::string("variant ") + c.keywords + " of program " + std::to_string(c.program));
        EXPECT_EQ(variants[plain[v]].program, c.program);
        std::string joined, block;
        // Builds two forms of the same keywords: joined by spaces for the comparison with the
        // table, and quoted with a space after each for the search in the shader text.
        for (const std::string& keyword : *variants[plain[v]].keywords)
        {
            joined += (joined.empty() ? "" : " ") + keyword;
            block += "\"" + keyword + "\" ";
        }
        EXPECT_EQ(joined, c.keywords);
        if (!block.empty())
            block = "keywords { " + block + "} ";
        for (int stage = 0; stage < 2; ++stage)
        {
            // Uses plain[v], the place among all the variants, and not v. The fog variants own
            // records too, so counting by the table's rows would land on the wrong pair.
            const size_t index = first + 2 * plain[v] + size_t(stage);
            const std::vector<uint8_t>& record = records[index];
            const bool pixel = stage == 1;
            SCOPED_TRACE(pixel ? "pixel" : "vertex");
            EXPECT_EQ(GetSubProgramRecordType(record.data(), record.data() + record.size()),
                      pixel ? kShaderGpuProgramDX11PixelSM50 : kShaderGpuProgramDX11VertexSM50);
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr);
            // A spot light's add pass reads its cookie at t2; the base pass's
            // reflection has its values after the rest, the two probe cubes
            // after the other textures.
            const bool cookie = pixel && std::string(c.keywords).rfind("SPOT", 0) == 0;
            const bool reflected = pixel && c.program == 0;
            // Counts the textures the record must name, which can be fewer than the slots it
            // spans. The plain base pass has the albedo and two probe cubes, so 3 textures, but
            // the cubes sit at slots 2 and 3 and the prefix says 4. A spot light without shadow
            // has 2 textures and 3 slots in the same way.
            const size_t textures = pixel ? (c.albedo ? 1 : 0) + (c.shadowMap ? 1 : 0) + (c.lightmap ? 1 : 0) +
                                                (cookie ? 1 : 0) + (reflected ? 2 : 0)
                                          : 0;
            const int size = pixel ? c.pixelSize + (reflected ? 176 : 0) : c.vertexSize;
            // Views, constant buffers, samplers, others (the slots up to the
            // last used).
            const size_t slots = reflected ? (c.lightmap ? 5 : 4) : pixel && (c.lightmap || cookie) ? 3 : textures;
            const uint8_t prefix[5] = {1, uint8_t(slots), uint8_t(size > 0 ? 1 : 0), uint8_t(slots), 0};
            // Makes sure that the prefix of 5 bytes and a whole container header of 32 bytes are
            // there before fixed offsets are read below.
            ASSERT_GT(sub->code.size(), 5u + 32u);
            EXPECT_EQ(std::memcmp(sub->code.data(), prefix, 5), 0);
            EXPECT_EQ(std::memcmp(sub->code.data() + 5, "DXBC", 4), 0);
            uint32_t containerSize = 0;
            // A DXBC container keeps its total size as a 32-bit number at byte 24 of its header.
            // It must equal the code without the prefix, which shows that the container is neither
            // cut off nor followed by other bytes. The copy avoids a read from an address that may
            // not be aligned.
            std::memcpy(&containerSize, sub->code.data() + 5 + 24, 4);
            EXPECT_EQ(containerSize, sub->code.size() - 5);
            if (size > 0)
            {
                // Stops the test when the buffer is not there, because the checks below read entry
                // 0, and those for the lightmap, the harmonics and the reflection do so as well.
                ASSERT_EQ(sub->constantBuffers.size(), 1u);
                EXPECT_EQ(sub->constantBuffers[0].name, kTeamMadeD3D12BufferName);
                EXPECT_EQ(sub->constantBuffers[0].size, size);
                EXPECT_EQ(sub->constantBuffers[0].vectorParams.size(),
                          pixel ? c.pixelVectors + (reflected ? 11 : 0) : c.vertexVectors);
                EXPECT_EQ(sub->constantBuffers[0].matrixParams.size(), pixel ? c.pixelMatrices : c.vertexMatrices);
                ASSERT_EQ(sub->constantBufferBindings.size(), 1u);
                EXPECT_EQ(sub->constantBufferBindings[0].bindIndex, 0);
            }
            else
                EXPECT_TRUE(sub->constantBuffers.empty());
            // An ASSERT, so that the lookups by position below, among them back() and the ones
            // counted from the end, stay inside the list.
            ASSERT_EQ(sub->textureParams.size(), textures);
            if (c.albedo && pixel)
            {
                EXPECT_EQ(sub->textureParams[0].name, "_MainTex");
                EXPECT_EQ(sub->textureParams[0].samplerIndex, 0);
                EXPECT_EQ(sub->textureParams[0].dimension, kTexDim2D);
            }
            if (cookie)
            {
                // The cookie is the last texture in the list whether or not a shadow map comes
                // before it, so it is looked up from the end. Its slot stays 2 in both cases.
                EXPECT_EQ(sub->textureParams.back().name, "_LightTexture0");
                EXPECT_EQ(sub->textureParams.back().index, 2);
                EXPECT_EQ(sub->textureParams.back().samplerIndex, 2);
                EXPECT_EQ(sub->textureParams.back().dimension, kTexDim2D);
            }
            if (c.lightmap && pixel)
            {
                // Counted from the end, because a shadow map may or may not stand before the
                // lightmap. In the base pass two probe cubes follow it, which makes it the third
                // from last.
                const auto& lightmap = sub->textureParams[sub->textureParams.size() - (reflected ? 3 : 1)];
                EXPECT_EQ(lightmap.name, "quelt_DynamicLightmap");
                EXPECT_EQ(lightmap.index, 2);
                EXPECT_EQ(lightmap.samplerIndex, 2);
                const auto& vectors = sub->constantBuffers[0].vectorParams;
                // The decode values take the last 16 bytes ahead of the reflection's part. With a
                // table size of 192 they lie at byte 176.
                EXPECT_TRUE(std::any_of(vectors.begin(), vectors.end(),
                                        [&](const auto& p) {
                                            return p.name == "quelt_DynamicLightmap_HDR" && p.index == c.pixelSize - 16;
                                        }));
            }
            if (reflected)
            {
                // The cubes are the last two textures. They take slots 2 and 3, or 3 and 4 when
                // the lightmap holds slot 2.
                const size_t cubes = sub->textureParams.size() - 2;
                const int slot = c.lightmap ? 3 : 2;
                for (int k = 0; k < 2; ++k)
                {
                    EXPECT_EQ(sub->textureParams[cubes + k].name, k == 0 ? "quelt_SpecCube0" : "quelt_SpecCube1");
                    EXPECT_EQ(sub->textureParams[cubes + k].index, slot + k);
                    EXPECT_EQ(sub->textureParams[cubes + k].dimension, kTexDimCube);
                }
                const auto& vectors = sub->constantBuffers[0].vectorParams;
                EXPECT_TRUE(std::any_of(vectors.begin(), vectors.end(),
                                        [&](const auto& p) {
                                            return p.name == "quelt_SpecCube0_ProbePosition" &&
                                                   p.index == c.pixelSize + 96;
                                        }));
            }
            if (pixel && c.program == 0)
            {
                // The harmonics at the end of the buffer (before the decode
                // values).
                const auto& vectors = sub->constantBuffers[0].vectorParams;
                // The harmonics start 128 bytes before the table's size: seven vectors take 112
                // bytes, and the last 16 belong to the lightmap's decode values, which keep their
                // place without a lightmap too. For the first row that is 192 - 128 = 64, with
                // quelt_SHC, the seventh, at 160.
                const int harmonics = c.pixelSize - 128;
                EXPECT_TRUE(std::any_of(vectors.begin(), vectors.end(),
                                        [&](const auto& p) { return p.name == "quelt_SHAr" && p.index == harmonics; }));
                EXPECT_TRUE(std::any_of(vectors.begin(), vectors.end(),
                                        [&](const auto& p)
                                        { return p.name == "quelt_SHC" && p.index == harmonics + 96; }));
            }
            if (!pixel && c.lightmap)
            {
                const auto& vectors = sub->constantBuffers[0].vectorParams;
                // The offset of 128 is the space of the two matrices in front. The ASSERT on the
                // count comes first because entry 0 is read right after it.
                ASSERT_EQ(vectors.size(), 1u);
                EXPECT_EQ(vectors[0].name, "quelt_DynamicLightmapST");
                EXPECT_EQ(vectors[0].index, 128);
            }
            if (c.shadowMap && pixel)
            {
                EXPECT_EQ(sub->textureParams[1].name, "_ShadowMapTexture");
                EXPECT_EQ(sub->textureParams[1].index, 1);
                EXPECT_EQ(sub->textureParams[1].samplerIndex, 1);
                // A point light's map is a cube: the renderer binds only a
                // texture of the dimension the record names.
                const std::string keywords = c.keywords;
                EXPECT_EQ(sub->textureParams[1].dimension,
                          keywords.find("SHADOWS_CUBE") != std::string::npos ? kTexDimCube : kTexDim2D);
                // A map compares through a comparison sampler only where
                // it is native; otherwise the program compares the depth.
                const bool compares = keywords.find("SHADOWS_NATIVE") != std::string::npos;
                // The assembler source is searched as well as the record: the comparing sample
                // instruction and the comparison sampler must both be there for a native map, and
                // neither for another.
                EXPECT_EQ(std::string(variants[plain[v]].pair->pixel->source).find("sample_c_lz") != std::string::npos,
                          compares);
                EXPECT_EQ(std::string(variants[plain[v]].pair->pixel->source).find("mode_comparison") !=
                              std::string::npos,
                          compares);
            }
            if (!pixel)
            {
                int inputs = 0;
                // Goes over all the inputs a record can hold, so an extra binding is counted as
                // well and makes the sum differ from the table.
                for (int input = 0; input < kParsedVertexInputCount; ++input)
                    inputs += sub->channels.channels[input] >= 0 ? 1 : 0;
                EXPECT_EQ(inputs, c.inputs);
                EXPECT_EQ(sub->channels.channels[0], 0);
            }
            // The reference lies in the pass's program block, among the
            // Direct3D ones that open it.
            const std::string reference =
                "subprogram \"d3d11\" { " + block + "gpuprogramindex " + std::to_string(index) + " } ";
            const size_t at = text.find(reference);
            ASSERT_NE(at, std::string::npos) << reference;
            // Looks back from the reference for the nearest block of each kind. The block of the
            // record's own stage must be the later of the two, otherwise the reference lies in the
            // other stage's block. The other kind may not occur at all, as for the vertex program
            // of the first pass.
            const size_t vp = text.rfind("program \"vp\" { ", at), fp = text.rfind("program \"fp\" { ", at);
            const size_t own = pixel ? fp : vp, other = pixel ? vp : fp;
            ASSERT_NE(own, std::string::npos) << reference;
            EXPECT_TRUE(other == std::string::npos || other < own) << reference;
            const size_t open = own;
            // The first core GLSL entry is searched for from the start of the block and again from
            // the reference. Equal results mean that none lies between the two, so the Direct3D
            // entry stands ahead of the GLSL ones in its block.
            EXPECT_EQ(text.find("subprogram \"glcore\"", open), text.find("subprogram \"glcore\"", at)) << reference;
        }
    }
    // The parameters sit where the programs read them: the albedo tint at
    // 0, the shadow's matrix after the pass's own parameters, the harmonics
    // after the shadow's, the reflection's after those.
    const std::vector<uint8_t>& shadowedRecord = records[first + 2 * plain[1] + 1];
    std::unique_ptr<ParsedSubProgram> shadowed(
        ReadSubProgramRecord(shadowedRecord.data(), shadowedRecord.data() + shadowedRecord.size()));
    ASSERT_NE(shadowed, nullptr);
    const std::vector<TeamMadeD3D12Parameter>& parameters = variants[plain[1]].pair->pixel->parameters;
    ASSERT_EQ(shadowed->constantBuffers[0].vectorParams.size(), 13u + 11u);
    EXPECT_EQ(shadowed->constantBuffers[0].vectorParams[0].name, "_Color");
    EXPECT_EQ(shadowed->constantBuffers[0].vectorParams[0].index, 0);
    EXPECT_EQ(shadowed->constantBuffers[0].matrixParams[0].name, "_World2Shadow");
    EXPECT_EQ(shadowed->constantBuffers[0].matrixParams[0].index, 64);
    const auto harmonic =
        std::find_if(parameters.begin(), parameters.end(),
                     [](const TeamMadeD3D12Parameter& p) { return std::string(p.name) == "quelt_SHC"; });
    ASSERT_NE(harmonic, parameters.end());
    // The shadow pushes the harmonics to 160, which is the row's 288 less 128, and quelt_SHC is
    // the seventh of them, 6 * 16 = 96 bytes on. The last reflection vector starts at 288 + 160 =
    // 448 and ends at 464, the full size of the buffer.
    EXPECT_EQ(harmonic->offset, 160 + 96);
    EXPECT_EQ(parameters.back().name, std::string("quelt_SpecCube1_ProbePosition"));
    EXPECT_EQ(parameters.back().offset, 288 + 160);
    // The mask's lookup reads the target's size and orientation after the
    // base and add passes' own parameters.
    for (const auto& [v, offset] : {std::pair<size_t, int>{3, 64}, std::pair<size_t, int>{15, 112}})
    {
        // Row 3 is the base pass and row 15 the directional add pass, both with a screen-space
        // shadow that is not native. The offsets 64 and 112 are the sizes of the passes' own
        // parameters, so the two vectors follow directly behind them.
        const std::vector<TeamMadeD3D12Parameter>& screen = variants[plain[v]].pair->pixel->parameters;
        const auto at =
            std::find_if(screen.begin(), screen.end(),
                         [](const TeamMadeD3D12Parameter& p) { return std::string(p.name) == "_ScreenParams"; });
        ASSERT_NE(at, screen.end());
        // Checked before the next entry is read, as the parameter found could be the last in the
        // list.
        ASSERT_NE(at + 1, screen.end());
        EXPECT_EQ(at->offset, offset);
        EXPECT_EQ((at + 1)->name, std::string("_ProjectionParams"));
        EXPECT_EQ((at + 1)->offset, offset + 16);
    }
}

// The deferred lit shader's Direct3D records after the forward and before
// the caster's: the G-buffer pass writing four targets from the albedo, the
// specular colour and the ambient, the legacy path's base pass (the normal, no buffer) and its
// final pass for 8-bit and HDR light buffers, reading the light buffer at
// slot 1; all over the lit vertex program.
TEST(ShaderWriter, TheDeferredLitShaderStoresDirect3DProgramsOfItsGBufferAndLegacyPasses)
{
    const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(kLitDeferredShaderFileName);
    const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(kLitDeferredShaderFileName);
    ASSERT_GE(records.size(), 2 * variants.size());
    const size_t first = records.size() - 2 * variants.size();
    const struct
    {
        // Rows are found by program and keywords here, not by position, so their order is free and
        // the shader may have more variants than the table.
        int program;
        const char* keywords;
        // The whole size of the buffer in bytes, 0 for a program without one. Program 2 has four
        // vectors of its own, seven harmonics and the decode values: 64 + 112 + 16 = 192. Program
        // 4 has three of its own, which gives 176. The size is the same with and without a
        // lightmap.
        int pixelSize;
        std::vector<std::string> vectors;
        std::vector<std::string> textures;
        int targets;
        // The G-buffer and final passes take the indirect light: the
        // harmonics after their own parameters, with a realtime lightmap its
        // decode values and the lightmap at slot 2.
        bool lightmap = false;
    } cases[] = {
        {2, "", 192, {"_Color", "quelt_Ambient", "_SpecColor", "_Glossiness"}, {"_MainTex"}, 4},
        {2, "DYNAMICLIGHTMAP_ON", 192, {"_Color", "quelt_Ambient", "_SpecColor", "_Glossiness"}, {"_MainTex"}, 4, true},
        {3, "", 0, {}, {}, 1},
        {4, "", 176, {"_Color", "quelt_Ambient", "_ScreenParams"}, {"_MainTex", "_LightBuffer"}, 1},
        {4, "QUELT_HDR_ON", 176, {"_Color", "quelt_Ambient", "_ScreenParams"}, {"_MainTex", "_LightBuffer"}, 1},
        {4,
         "DYNAMICLIGHTMAP_ON",
         176,
         {"_Color", "quelt_Ambient", "_ScreenParams"},
         {"_MainTex", "_LightBuffer"},
         1,
         true},
        {4,
         "QUELT_HDR_ON DYNAMICLIGHTMAP_ON",
         176,
         {"_Color", "quelt_Ambient", "_ScreenParams"},
         {"_MainTex", "_LightBuffer"},
         1,
         true},
    };
    // Takes a copy of the row, since the lists of vectors and textures are extended below and the
    // table is const.
    for (auto c : cases)
    {
        // The harmonics are added in the order of the buffer, because each vector's offset is
        // worked out from its position. A program without a buffer gets none.
        if (c.pixelSize > 0)
            c.vectors.insert(c.vectors.end(), {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr", "quelt_SHBg",
                                               "quelt_SHBb", "quelt_SHC"});
        if (c.lightmap)
            c.vectors.push_back("quelt_DynamicLightmap_HDR");
        std::vector<int> slots;
        for (size_t i = 0; i < c.textures.size(); ++i)
            slots.push_back(int(i));
        if (c.lightmap)
        {
            c.textures.push_back("quelt_DynamicLightmap");
            slots.push_back(2);
        }
        // Counts the slots up to the last one used, not the textures. Program 2 with a lightmap
        // reads slots 0 and 2, so the prefix says 3 while the record names two textures. An empty
        // list gives 0 and avoids back() on an empty vector.
        const size_t views = slots.empty() ? 0 : size_t(slots.back() + 1);
        SCOPED_TRACE(std::string("program ") + std::to_string(c.program) + " " + c.keywords);
        size_t v = 0;
        // The counter is declared outside the loop because it is needed afterwards. If no variant
        // matches, it ends at the size of the list, and the ASSERT behind the loop catches that
        // before it is used as an index.
        for (; v < variants.size(); ++v)
        {
            std::string joined;
            for (const std::string& keyword : *variants[v].keywords)
                joined += (joined.empty() ? "" : " ") + keyword;
            if (variants[v].program == c.program && joined == c.keywords)
                break;
        }
        ASSERT_LT(v, variants.size());
        EXPECT_EQ(variants[v].pair->vertex == variants[0].pair->vertex, !c.lightmap);
        const std::vector<uint8_t>& record = records[first + 2 * v + 1];
        EXPECT_EQ(GetSubProgramRecordType(record.data(), record.data() + record.size()),
                  kShaderGpuProgramDX11PixelSM50);
        std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
        ASSERT_NE(sub, nullptr);
        const uint8_t prefix[5] = {1, uint8_t(views), uint8_t(c.pixelSize > 0 ? 1 : 0), uint8_t(views), 0};
        EXPECT_EQ(std::memcmp(sub->code.data(), prefix, 5), 0);
        if (c.pixelSize > 0)
        {
            ASSERT_EQ(sub->constantBuffers.size(), 1u);
            EXPECT_EQ(sub->constantBuffers[0].size, c.pixelSize);
            ASSERT_EQ(sub->constantBuffers[0].vectorParams.size(), c.vectors.size());
            for (size_t i = 0; i < c.vectors.size(); ++i)
            {
                EXPECT_EQ(sub->constantBuffers[0].vectorParams[i].name.c_str(), c.vectors[i]);
                // The vectors are packed at 16 bytes each with no gaps, so the position gives the
                // offset. In program 2 quelt_SHAr is the fifth vector and lies at 64, and the
                // decode values, the twelfth, at 176.
                EXPECT_EQ(sub->constantBuffers[0].vectorParams[i].index, int(16 * i));
            }
        }
        else
            EXPECT_TRUE(sub->constantBuffers.empty());
        ASSERT_EQ(sub->textureParams.size(), c.textures.size());
        for (size_t i = 0; i < c.textures.size(); ++i)
        {
            EXPECT_EQ(sub->textureParams[i].name.c_str(), c.textures[i]);
            EXPECT_EQ(sub->textureParams[i].index, slots[i]);
            EXPECT_EQ(sub->textureParams[i].samplerIndex, slots[i]);
        }
        // One output signature element per target the pass writes.
        const std::string source = variants[v].pair->pixel->source;
        int targets = 0;
        // Counts the places where the text occurs. Starting the next search one character after
        // the last hit is enough to move on, and the loop ends when nothing more is found.
        for (size_t at = source.find("output SV_Target"); at != std::string::npos;
             at = source.find("output SV_Target", at + 1))
            ++targets;
        EXPECT_EQ(targets, c.targets);
        // The HDR buffer holds the light itself: no decoding.
        EXPECT_EQ(source.find("log r1.xyz") != std::string::npos,
                  c.program == 4 && std::string(c.keywords).find("QUELT_HDR_ON") == std::string::npos);
    }
}

// The deferred paths' light materials: a Direct3D pair for each light and
// shadow set of both light programs, the position alone in, the depth at
// slot 0, a shadow's map at 1 (a point light's a cube), the G-buffer's
// normal and albedo (or the legacy path's normals) from slot 2, a spot
// light's cookie after them; the buffer's size by the shadow. The deferred shading material's last pass
// decodes the lighting buffer.
TEST(ShaderWriter, TheDeferredLightMaterialsStoreDirect3DProgramsForEachLightAndShadow)
{
    for (const char* file : {kDeferredShadingShaderFileName, kPrePassLightingShaderFileName})
    {
        SCOPED_TRACE(file);
        const bool deferred = std::strcmp(file, kDeferredShadingShaderFileName) == 0;
        const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(file);
        // 13 light and shadow sets per light program, the last pass.
        ASSERT_EQ(variants.size(), deferred ? 14u : 26u);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(file);
        // Steps back over the Direct3D 11 pairs: 28 records for the deferred shading material with
        // its 14 variants and 52 for the other with 26.
        const size_t first = records.size() - 2 * variants.size();
        for (size_t v = 0; v < variants.size(); ++v)
        {
            std::string set;
            for (const std::string& keyword : *variants[v].keywords)
                set += (set.empty() ? "" : " ") + keyword;
            SCOPED_TRACE("program " + std::to_string(variants[v].program) + " " + set);
            const std::vector<uint8_t>& vertexRecord = records[first + 2 * v];
            const std::vector<uint8_t>& record = records[first + 2 * v + 1];
            std::unique_ptr<ParsedSubProgram> vertex(
                ReadSubProgramRecord(vertexRecord.data(), vertexRecord.data() + vertexRecord.size()));
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(vertex, nullptr);
            ASSERT_NE(sub, nullptr);
            // This pass is no light: it has no buffer, no keywords to tell apart and a single
            // texture. The rest of the loop would expect a light's parameters, so it is left here.
            if (deferred && variants[v].program == 1)
            {
                EXPECT_TRUE(sub->constantBuffers.empty());
                ASSERT_EQ(sub->textureParams.size(), 1u);
                EXPECT_EQ(std::string(sub->textureParams[0].name.c_str()), "_LightBuffer");
                continue;
            }
            EXPECT_EQ(vertex->channels.channels[0], 0);
            // A negative channel means that the input is not bound. The loop starts at 1 because
            // input 0 is the position, checked just above.
            for (int input = 1; input < kParsedVertexInputCount; ++input)
                EXPECT_LT(vertex->channels.channels[input], 0) << input;
            const bool cube = set.find("SHADOWS_CUBE") != std::string::npos;
            const bool shadowed = set.find("SHADOWS_") != std::string::npos;
            const bool soft = set.find("SHADOWS_SOFT") != std::string::npos;
            // The size follows from the shadow set alone. A set with SHADOWS_DEPTH takes 368
            // bytes, or 432 when it is soft as well; a cube map takes 304. Everything else,
            // screen-space shadows and no shadow included, takes 272.
            const int size = set.find("SHADOWS_DEPTH") != std::string::npos ? (soft ? 432 : 368) : cube ? 304 : 272;
            ASSERT_EQ(sub->constantBuffers.size(), 1u);
            EXPECT_EQ(sub->constantBuffers[0].size, size);
            EXPECT_EQ(sub->constantBuffers[0].matrixParams.size(),
                      set.find("SHADOWS_DEPTH") != std::string::npos ? 4u : 3u);
            // Builds the expected list in rising slot order, because both the record's order and
            // the count for the prefix depend on it. Slot 1 stays empty without a shadow. A
            // deferred spot light without one uses slots 0, 2, 3 and 4, so the record names four
            // textures while the prefix counts five slots.
            std::vector<std::pair<std::string, int>> textures = {{"_CameraDepthTexture", 0}};
            if (shadowed)
                textures.push_back({"_ShadowMapTexture", 1});
            if (deferred)
                textures.insert(textures.end(), {{"_CameraGBufferTexture2", 2}, {"_CameraGBufferTexture0", 3}});
            else
                textures.push_back({"_CameraNormalsTexture", 2});
            if (set.rfind("SPOT", 0) == 0)
                textures.push_back({"_LightTexture0", deferred ? 4 : 3});
            ASSERT_EQ(sub->textureParams.size(), textures.size());
            for (size_t t = 0; t < textures.size(); ++t)
            {
                EXPECT_EQ(std::string(sub->textureParams[t].name.c_str()), textures[t].first);
                EXPECT_EQ(sub->textureParams[t].index, textures[t].second);
                EXPECT_EQ(sub->textureParams[t].samplerIndex, textures[t].second);
                // Entry 1 of the list is the shadow map whenever the set has a cube shadow, so
                // comparing the position is enough here.
                EXPECT_EQ(sub->textureParams[t].dimension, cube && t == 1 ? kTexDimCube : kTexDim2D);
            }
            // The prefix counts the slots up to the last one.
            const uint8_t slots = uint8_t(textures.back().second + 1);
            const uint8_t prefix[5] = {1, slots, 1, slots, 0};
            EXPECT_EQ(std::memcmp(sub->code.data(), prefix, 5), 0);
            // The legacy path's HDR buffer holds the light; the others 2^-light.
            const std::string source = variants[v].pair->pixel->source;
            // The exponential must be absent in exactly one case, the legacy material's second
            // program, and present in the others.
            EXPECT_EQ(source.find("exp ") == std::string::npos, !deferred && variants[v].program == 1);
            const bool compares = set.find("SHADOWS_NATIVE") != std::string::npos;
            EXPECT_EQ(source.find("sample_c_lz") != std::string::npos, compares);
        }
    }
}

// The deferred reflections material: the probe pass reads the depth at
// slot 0, the probe's cube at 1 and the G-buffer's normal and specular
// colour at 2 and 3, the composite pass the reflections at 0; both over the
// position alone, with the target's size and orientation first.
TEST(ShaderWriter, TheDeferredReflectionsStoreDirect3DProgramsOfTheProbeAndCompositePasses)
{
    const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(kDeferredReflectionsShaderFileName);
    ASSERT_EQ(variants.size(), 2u);
    const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(kDeferredReflectionsShaderFileName);
    // Two variants with a vertex and a pixel record each make the last four records of the list.
    // The count of variants is asserted above, so the number can stand here as a constant.
    const size_t first = records.size() - 4;
    const struct
    {
        int size;
        std::vector<std::string> textures;
        // The slot whose texture is a cube, or -1 for none. It is compared with a signed index, so
        // -1 matches no texture.
        int cubeSlot;
    } cases[] = {
        {256, {"_CameraDepthTexture", "quelt_SpecCube0", "_CameraGBufferTexture2", "_CameraGBufferTexture1"}, 1},
        {32, {"_CameraReflectionsTexture"}, -1},
    };
    for (size_t v = 0; v < 2; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(variants[v].program, int(v));
        const std::vector<uint8_t>& record = records[first + 2 * v + 1];
        std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->constantBuffers.size(), 1u);
        EXPECT_EQ(sub->constantBuffers[0].size, cases[v].size);
        ASSERT_GE(sub->constantBuffers[0].vectorParams.size(), 2u);
        EXPECT_EQ(std::string(sub->constantBuffers[0].vectorParams[0].name.c_str()), "_ScreenParams");
        ASSERT_EQ(sub->textureParams.size(), cases[v].textures.size());
        // The position in the list is the slot, as neither pass leaves a slot empty.
        for (size_t t = 0; t < cases[v].textures.size(); ++t)
        {
            EXPECT_EQ(std::string(sub->textureParams[t].name.c_str()), cases[v].textures[t]);
            EXPECT_EQ(sub->textureParams[t].index, int(t));
            EXPECT_EQ(sub->textureParams[t].dimension, int(t) == cases[v].cubeSlot ? kTexDimCube : kTexDim2D);
        }
        const std::vector<uint8_t>& vertexRecord = records[first + 2 * v];
        std::unique_ptr<ParsedSubProgram> vertex(
            ReadSubProgramRecord(vertexRecord.data(), vertexRecord.data() + vertexRecord.size()));
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->channels.channels[0], 0);
    }
}

// The terrain's Direct3D records, in each material type's first-pass and
// add-pass shaders: a pair for each shadow set of the first pass and each
// added light, with and without the layers' normal maps, the lit vertex
// program, the control map at t0 and s0, a shadow's map at t1 and s1 (a
// cube for a point light's), the four layers at t2..t5 and s2..s5 and their
// normal maps at t6..t9 and s6..s9, the prefix counting the slots up to the
// last; the buffer holds the pass's own parameters, the material's (the
// eye's position, the highlight's or each layer's metallic and smoothness)
// and the shadow's.
TEST(ShaderWriter, TheTerrainStoresDirect3DSplatProgramsForEachTypeLightAndShadow)
{
    const char* const kBase[] = {"", "SHADOWS_SCREEN SHADOWS_NATIVE", "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT",
                                 "SHADOWS_SCREEN"};
    const char* const kAdded[] = {"",
                                  "SPOT",
                                  "SPOT SHADOWS_DEPTH SHADOWS_NATIVE",
                                  "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
                                  "SPOT SHADOWS_DEPTH",
                                  "SPOT SHADOWS_DEPTH SHADOWS_SOFT",
                                  "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE",
                                  "DIRECTIONAL SHADOWS_SCREEN",
                                  "POINT SHADOWS_CUBE"};
    struct Expected
    {
        // The pass the set belongs to, 0 or 1. The loop that fills the list counts 0 to 2, because
        // the first pass appears twice, first without and then with a realtime lightmap.
        int program;
        std::string keywords;
        bool normalMaps;
        bool realtime;
    };
    std::vector<Expected> expected;
    // The first pass's sets, then the same with a realtime lightmap; the
    // add passes'.
    for (int program = 0; program < 3; ++program)
        for (bool normalMaps : {false, true})
            for (const char* set : program < 2 ? std::vector<const char*>(std::begin(kBase), std::end(kBase))
                                               : std::vector<const char*>(std::begin(kAdded), std::end(kAdded)))
            {
                // The keyword for the normal maps comes first and the lightmap's last, the order
                // in which the variants list them. The space is added only where a word follows,
                // since the strings are compared whole: a plain set with normal maps is
                // "_TERRAIN_NORMAL_MAP" with nothing behind it.
                std::string keywords =
                    normalMaps ? (*set ? std::string("_TERRAIN_NORMAL_MAP ") + set : std::string("_TERRAIN_NORMAL_MAP"))
                               : std::string(set);
                if (program == 1)
                    keywords += keywords.empty() ? "DYNAMICLIGHTMAP_ON" : " DYNAMICLIGHTMAP_ON";
                // The first pass gives 2 * 2 * 4 = 16 entries and the add pass 2 * 9 = 18, so 34
                // sets in all. They are compared with the variants by position, so the nesting of
                // the loops has to follow the order in which the shader lists them.
                expected.push_back({program == 2 ? 1 : 0, keywords, normalMaps, program == 1});
            }
    const struct
    {
        const char* file;
        // Bytes the material's own parameters take between the pass's and the shadow's: none for
        // the diffuse type, three vectors for the specular one and nine for the standard one.
        int materialBytes;
        const char* materialFirst; // the material's first parameter, if any
    } shaders[] = {
        {kTerrainDiffuseShaderFileName, 0, nullptr},
        {kTerrainDiffuseAddPassShaderFileName, 0, nullptr},
        {kTerrainSpecularShaderFileName, 48, "_WorldSpaceCameraPos"},
        {kTerrainSpecularAddPassShaderFileName, 48, "_WorldSpaceCameraPos"},
        {kTerrainStandardShaderFileName, 144, "_WorldSpaceCameraPos"},
        {kTerrainStandardAddPassShaderFileName, 144, "_WorldSpaceCameraPos"},
    };
    const std::vector<TeamMadeD3D12Variant> lit = TeamMadeD3D12Variants(kLitShaderFileName);
    ASSERT_FALSE(lit.empty());
    for (const auto& shader : shaders)
    {
        SCOPED_TRACE(shader.file);
        // The first-pass shaders' caster pass (program 2) follows, with the
        // lit shader's caster programs.
        const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(shader.file);
        ASSERT_GE(variants.size(), expected.size());
        // Variants behind the expected ones are allowed only for program 2. An extra light set of
        // the first two programs would fail here and not go by unchecked.
        for (size_t v = expected.size(); v < variants.size(); ++v)
            EXPECT_EQ(variants[v].program, 2);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(shader.file);
        ASSERT_GE(records.size(), 2 * variants.size());
        const size_t first = records.size() - 2 * variants.size();
        for (size_t v = 0; v < expected.size(); ++v)
        {
            const Expected& c = expected[v];
            SCOPED_TRACE(c.keywords + " of program " + std::to_string(c.program));
            EXPECT_EQ(variants[v].program, c.program);
            std::string joined;
            for (const std::string& keyword : *variants[v].keywords)
                joined += (joined.empty() ? "" : " ") + keyword;
            EXPECT_EQ(joined, c.keywords);
            // Compares pointers: the terrain must use the very same vertex program object as the
            // lit shader, not one with equal content.
            EXPECT_EQ(variants[v].pair->vertex, lit[0].pair->vertex);
            const std::vector<uint8_t>& record = records[first + 2 * v + 1];
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr);
            // Six slots are the control map, the shadow map and four layers. The shadow's slot
            // counts even when the set has no shadow, because the layers stay at slots 2 to 5.
            // Normal maps add four and the realtime lightmap one, so the largest count is 11.
            const uint8_t slots = uint8_t((c.normalMaps ? 10 : 6) + (c.realtime ? 1 : 0));
            const uint8_t prefix[5] = {1, slots, 1, slots, 0};
            EXPECT_EQ(std::memcmp(sub->code.data(), prefix, 5), 0);
            const std::string& keywords = c.keywords;
            // Looks for the word anywhere in the joined keywords. It captures a reference to the
            // current row, so it may only be used within this turn of the loop.
            auto has = [&keywords](const char* word) { return keywords.find(word) != std::string::npos; };
            // The order of the tests matters, because one set can hold several of the words. "SPOT
            // SHADOWS_DEPTH SHADOWS_SOFT" must give 160 by its soft shadow, although SHADOWS_DEPTH
            // alone would give 96.
            const int shadowBytes = has("SHADOWS_SOFT")                             ? 160
                                    : has("SHADOWS_NATIVE") || has("SHADOWS_DEPTH") ? 96
                                    : has("SHADOWS_SCREEN") || has("SHADOWS_CUBE")  ? 32
                                                                                    : 0;
            const int own = c.program == 1 ? 176 : 128;
            ASSERT_EQ(sub->constantBuffers.size(), 1u);
            // One of the vertex buffer's size (128) grows by a register; the
            // first pass's indirect light (the harmonics, the lightmap's
            // decode values and scale-offset) follows the shadow's.
            const int indirect = own + shader.materialBytes + shadowBytes;
            // The parts follow one another, so each offset is the sum of the sizes before it. For
            // the specular first pass with a native soft shadow the indirect light starts at 128 +
            // 48 + 160 = 336. Its nine vectors take 144 bytes, so the buffer has 480.
            const int bytes = indirect + (c.program == 0 ? 144 : 0);
            EXPECT_EQ(sub->constantBuffers[0].size, bytes == 128 ? 144 : bytes);
            std::vector<std::pair<std::string, int>> textures = {{"_Control", 0}};
            if (shadowBytes != 0)
                textures.push_back({"_ShadowMapTexture", 1});
            for (int layer = 0; layer < 4; ++layer)
                textures.push_back({"_Splat" + std::to_string(layer), 2 + layer});
            if (c.normalMaps)
                for (int layer = 0; layer < 4; ++layer)
                    textures.push_back({"_Normal" + std::to_string(layer), 6 + layer});
            if (c.realtime)
                textures.push_back({"quelt_DynamicLightmap", c.normalMaps ? 10 : 6});
            ASSERT_EQ(sub->textureParams.size(), textures.size());
            for (size_t t = 0; t < textures.size(); ++t)
            {
                EXPECT_EQ(sub->textureParams[t].name, textures[t].first.c_str());
                EXPECT_EQ(sub->textureParams[t].index, textures[t].second);
                EXPECT_EQ(sub->textureParams[t].samplerIndex, textures[t].second);
                // Tests the slot and not the position in the list. Without a shadow the second
                // texture of the list is the first layer, at slot 2.
                const bool cube = textures[t].second == 1 && has("SHADOWS_CUBE");
                EXPECT_EQ(sub->textureParams[t].dimension, cube ? kTexDimCube : kTexDim2D);
            }
            // The light's matrix only in the add passes, the ambient colour
            // only in the first; the material's parameters after the pass's.
            const auto& matrices = sub->constantBuffers[0].matrixParams;
            const bool lightMatrix =
                std::any_of(matrices.begin(), matrices.end(), [](const auto& m) { return m.name == "_LightMatrix0"; });
            EXPECT_EQ(lightMatrix, c.program == 1);
            const auto& vectors = sub->constantBuffers[0].vectorParams;
            const auto material = std::find_if(
                vectors.begin(), vectors.end(),
                [&](const auto& p) { return shader.materialFirst != nullptr && p.name == shader.materialFirst; });
            // The diffuse type has no parameters of its own, so there is nothing to find for it.
            // For the other two the first material vector must start exactly where the pass's own
            // parameters end.
            if (shader.materialFirst != nullptr)
            {
                ASSERT_NE(material, vectors.end());
                EXPECT_EQ(material->index, own);
            }
            // Gives a vector's byte offset, or -1 when the buffer has none of that name. One
            // comparison can then check both where a vector lies and that it is absent.
            const auto named = [&](const char* name)
            {
                const auto at =
                    std::find_if(vectors.begin(), vectors.end(), [&](const auto& p) { return p.name == name; });
                return at == vectors.end() ? -1 : at->index;
            };
            // The harmonics open the indirect part and the lightmap's scale-offset closes it:
            // seven harmonics and the decode values make 8 * 16 = 128 bytes between them. In the
            // add passes neither may be present.
            EXPECT_EQ(named("quelt_SHAr"), c.program == 0 ? indirect : -1);
            EXPECT_EQ(named("quelt_DynamicLightmapST"), c.program == 0 ? indirect + 128 : -1);
        }
    }
}

// Reads the pixel record of each splat variant of the Direct3D 9 terrain shaders and compares
// register numbers with fixed places. The same lookups return -1 for a name that is not there, so
// the passes that must not read the indirect light are checked by the same lines as those that
// must.
TEST(ShaderWriter, TheTerrainsDirect3D9FirstSplatPassesReadTheIndirectLight)
{
    // Every first splat pass (program 0) reads the harmonics after its own
    // registers; with DYNAMICLIGHTMAP_ON the lightmap's decode values and
    // scale-offset too and the lightmap at the sampler after its layers.
    // The add passes (program 1) read neither.
    const struct
    {
        const char* file;
        // How many variants of program 0 the shader must have: four shadow sets, with and without
        // normal maps, with and without a realtime lightmap, which makes 16. Half of them are the
        // realtime ones, as the last check says.
        size_t firstPasses;
    } shaders[] = {{kTerrainDiffuseShaderFileName, 16},  {kTerrainDiffuseAddPassShaderFileName, 16},
                   {kTerrainSpecularShaderFileName, 16}, {kTerrainSpecularAddPassShaderFileName, 16},
                   {kTerrainStandardShaderFileName, 16}, {kTerrainStandardAddPassShaderFileName, 16}};
    for (const auto& shader : shaders)
    {
        SCOPED_TRACE(shader.file);
        const std::vector<TeamMadeD3D9Variant> variants = TeamMadeD3D9Variants(shader.file);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(shader.file);
        const size_t d3d12Records = 2 * TeamMadeD3D12Variants(shader.file).size();
        ASSERT_GE(records.size(), 2 * variants.size() + d3d12Records);
        // The Direct3D 9 pairs end where the Direct3D 11 pairs begin, so both counts are taken off
        // the end. The check above keeps the unsigned subtraction from wrapping.
        const size_t first = records.size() - d3d12Records - 2 * variants.size();
        size_t firstPasses = 0, realtimePasses = 0;
        for (size_t v = 0; v < variants.size(); ++v)
        {
            // Programs after the two splat passes are left out. The loop still counts over all the
            // variants, so v stays the right number for the record index.
            if (variants[v].program > 1)
                continue;
            std::string joined;
            for (const std::string& keyword : *variants[v].keywords)
                joined += (joined.empty() ? "" : " ") + keyword;
            SCOPED_TRACE(joined + " of program " + std::to_string(variants[v].program));
            const bool base = variants[v].program == 0;
            const bool realtime = joined.find("DYNAMICLIGHTMAP_ON") != std::string::npos;
            const bool normalMaps = joined.find("_TERRAIN_NORMAL_MAP") != std::string::npos;
            firstPasses += base ? 1 : 0;
            realtimePasses += realtime ? 1 : 0;
            // A realtime lightmap belongs to the first pass only; an add pass that carries the
            // keyword fails here.
            EXPECT_TRUE(base || !realtime);
            const std::vector<uint8_t>& record = records[first + 2 * v + 1];
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr);
            // Returns the register of a vector parameter or -1. It searches the record's own list,
            // as a Direct3D 9 record has no buffers.
            const auto reg = [&](const char* name)
            {
                for (const ParsedVectorParam& vector : sub->vectorParams)
                    if (vector.name == name)
                        return vector.index;
                return -1;
            };
            const char* const harmonics[7] = {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr",
                                              "quelt_SHBg", "quelt_SHBb", "quelt_SHC"};
            // The seven harmonics take registers 43 to 49 in this order, which leaves 50 for the
            // decode values and 51 for the scale-offset checked below. The places do not depend on
            // the shadow set or on the normal maps.
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(reg(harmonics[k]), base ? 43 + k : -1) << harmonics[k];
            EXPECT_EQ(reg("quelt_DynamicLightmap_HDR"), realtime ? 50 : -1);
            EXPECT_EQ(reg("quelt_DynamicLightmapST"), realtime ? 51 : -1);
            // The layers (and their normal maps) from s2 on, then the lightmap.
            int lightmap = -1;
            std::vector<std::string> names;
            // Collects the names in the record's order and remembers the sampler of the lightmap,
            // with -1 if there is none. The order is needed because the check on the last name
            // shows that nothing follows the lightmap or, without one, the last layer.
            for (const auto& texture : sub->textureParams)
            {
                names.push_back(texture.name.c_str());
                if (texture.name == "quelt_DynamicLightmap")
                    lightmap = texture.samplerIndex;
            }
            // The layers take samplers 2 to 5 and their normal maps 6 to 9, so the lightmap comes
            // at 6 without normal maps and at 10 with them.
            EXPECT_EQ(lightmap, realtime ? (normalMaps ? 10 : 6) : -1);
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names.back(), realtime ? "quelt_DynamicLightmap" : normalMaps ? "_Normal3" : "_Splat3");
            // The vertex program is the lit one: the lightmap's coordinates
            // are the first UV set, mapped in the pixel program.
            std::unique_ptr<ParsedSubProgram> vertex(ReadSubProgramRecord(
                records[first + 2 * v].data(), records[first + 2 * v].data() + records[first + 2 * v].size()));
            ASSERT_NE(vertex, nullptr);
            // The scale-offset must not appear among the vertex program's parameters, since the
            // pixel program is the one that applies it.
            for (const ParsedVectorParam& vector : vertex->vectorParams)
                EXPECT_FALSE(vector.name == "quelt_DynamicLightmapST");
        }
        // Without these counts a shader whose variants had lost their first passes or their
        // lightmap sets would pass, because the loop checks only what it finds.
        EXPECT_EQ(firstPasses, shader.firstPasses);
        EXPECT_EQ(realtimePasses, shader.firstPasses / 2);
    }
}

// The specular terrain's base map shader: a pair for each shadow set, the
// lit vertex program, the base map at t0 and s0, the shadow's map at t1 and
// s1, the shadow's parameters after the pass's own.
TEST(ShaderWriter, TheSpecularTerrainsBaseMapStoresDirect3DProgramsForEachShadow)
{
    const struct
    {
        const char* keywords;
        int pixelSize;
        // The last parameter in the pixel program's table. As the shadow's parameters come after
        // the pass's own, it shows which shadow set was added.
        const char* last;
    } cases[] = {
        {"", 144, "glstate_lightmodel_ambient"},
        {"SHADOWS_SCREEN SHADOWS_NATIVE", 224, "quelt_ShadowFadeCenterAndType"},
        {"SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", 288, "_ShadowOffsets3"},
        {"SHADOWS_SCREEN", 160, "_ProjectionParams"},
    };
    const std::vector<TeamMadeD3D12Variant> lit = TeamMadeD3D12Variants(kLitShaderFileName);
    const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(kTerrainSpecularBaseShaderFileName);
    ASSERT_FALSE(lit.empty());
    // The table covers only the leading variants and the shader may have more behind them, so this
    // asks for at least as many and not for equality.
    ASSERT_GE(variants.size(), std::size(cases));
    const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(kTerrainSpecularBaseShaderFileName);
    const size_t first = records.size() - 2 * variants.size();
    for (size_t v = 0; v < std::size(cases); ++v)
    {
        const auto& c = cases[v];
        SCOPED_TRACE(c.keywords);
        std::string joined;
        for (const std::string& keyword : *variants[v].keywords)
            joined += (joined.empty() ? "" : " ") + keyword;
        EXPECT_EQ(joined, c.keywords);
        EXPECT_EQ(variants[v].pair->vertex, lit[0].pair->vertex);
        EXPECT_EQ(variants[v].pair->pixel->parameters.back().name, std::string(c.last));
        const std::vector<uint8_t>& record = records[first + 2 * v + 1];
        std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->constantBuffers.size(), 1u);
        EXPECT_EQ(sub->constantBuffers[0].size, c.pixelSize);
        // Only the first row has no shadow, so it alone has one texture; the others add the shadow
        // map at slot 1.
        const size_t textures = v == 0 ? 1 : 2;
        ASSERT_EQ(sub->textureParams.size(), textures);
        EXPECT_EQ(sub->textureParams[0].name, "_MainTex");
        if (textures == 2)
        {
            EXPECT_EQ(sub->textureParams[1].name, "_ShadowMapTexture");
            EXPECT_EQ(sub->textureParams[1].index, 1);
            EXPECT_EQ(sub->textureParams[1].samplerIndex, 1);
        }
    }
}

// The screen-space shadow collector's Direct3D records, one pair per
// keyword set, named in both sub-shaders (hard and soft take the same
// programs): the camera's depth at t0 and s0, the map at t1 and s1 (compared
// through a comparison sampler where the maps are native, else read and
// compared by the program), the cascades' matrices and splits after the one
// map's parameters.
TEST(ShaderWriter, TheShadowCollectorStoresDirect3DProgramsForEachCascadeSet)
{
    const char* const file = "Internal-PrePassCollectShadows.shader";
    const struct
    {
        const char* keywords;
        // The size is the last parameter's offset plus its 16 bytes, as in 144 + 16 = 160. It also
        // follows from the counts: seven vectors and five matrices make 112 + 320 = 432.
        int pixelSize;
        size_t pixelVectors, pixelMatrices;
        const char* last;
        int lastOffset;
    } cases[] = {
        {"SHADOWS_SINGLE_CASCADE", 160, 2, 2, "_LightShadowData", 144},
        {"SHADOWS_SINGLE_CASCADE SHADOWS_NATIVE", 160, 2, 2, "_LightShadowData", 144},
        {"SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES", 160, 2, 2, "_LightShadowData", 144},
        {"SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE", 160, 2, 2, "_LightShadowData", 144},
        {"SHADOWS_SPLIT_SPHERES", 432, 7, 5, "quelt_ShadowSplitSqRadii", 416},
        {"SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE", 432, 7, 5, "quelt_ShadowSplitSqRadii", 416},
        {"", 384, 4, 5, "_LightSplitsFar", 368},
        {"SHADOWS_NATIVE", 384, 4, 5, "_LightSplitsFar", 368},
    };
    const std::vector<TeamMadeD3D12Variant> variants = TeamMadeD3D12Variants(file);
    // The ASSERT lets the code below use the table's size for the number of variants, both for
    // finding the first record and for the loop.
    ASSERT_EQ(variants.size(), std::size(cases));
    const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(file);
    const size_t first = records.size() - 2 * std::size(cases);
    const std::string text = TeamMadeShaderText(file);
    for (size_t v = 0; v < std::size(cases); ++v)
    {
        const auto& c = cases[v];
        SCOPED_TRACE(c.keywords);
        std::string joined, block;
        for (const std::string& keyword : *variants[v].keywords)
        {
            joined += (joined.empty() ? "" : " ") + keyword;
            block += "\"" + keyword + "\" ";
        }
        EXPECT_EQ(joined, c.keywords);
        EXPECT_EQ(variants[v].pair->pixel->parameters.back().name, std::string(c.last));
        EXPECT_EQ(variants[v].pair->pixel->parameters.back().offset, c.lastOffset);
        // Native maps show up in the program's text and nowhere else in the table: the rows with
        // and without the keyword have the same size, counts and last parameter.
        const bool native = std::string(c.keywords).find("SHADOWS_NATIVE") != std::string::npos;
        EXPECT_EQ(std::string(variants[v].pair->pixel->source).find("sample_c_lz") != std::string::npos, native);
        EXPECT_EQ(std::string(variants[v].pair->pixel->source).find("mode_comparison") != std::string::npos, native);
        for (int stage = 0; stage < 2; ++stage)
        {
            const size_t index = first + 2 * v + size_t(stage);
            std::unique_ptr<ParsedSubProgram> sub(
                ReadSubProgramRecord(records[index].data(), records[index].data() + records[index].size()));
            ASSERT_NE(sub, nullptr);
            ASSERT_EQ(sub->constantBuffers.size(), 1u);
            // No keywords: no keyword block.
            const std::string keywords = block.empty() ? "" : "keywords { " + block + "} ";
            const std::string reference =
                "subprogram \"d3d11\" { " + keywords + "gpuprogramindex " + std::to_string(index) + " } ";
            const size_t at = text.find(reference);
            ASSERT_NE(at, std::string::npos) << reference;
            // A second hit after the first is required, because both sub-shaders name the same
            // record. If only one of them did, the other would have no Direct3D 11 program for
            // this keyword set.
            EXPECT_NE(text.find(reference, at + 1), std::string::npos) << reference;
            if (stage == 0)
            {
                // One matrix makes the 64 bytes. The vertex record is the same in shape for all
                // the rows, so it is checked with constants, and the continue skips the checks
                // that read the row's pixel values.
                EXPECT_EQ(sub->constantBuffers[0].size, 64);
                int inputs = 0;
                for (int input = 0; input < kParsedVertexInputCount; ++input)
                    inputs += sub->channels.channels[input] >= 0 ? 1 : 0;
                EXPECT_EQ(inputs, 3);
                continue;
            }
            EXPECT_EQ(sub->constantBuffers[0].size, c.pixelSize);
            EXPECT_EQ(sub->constantBuffers[0].vectorParams.size(), c.pixelVectors);
            EXPECT_EQ(sub->constantBuffers[0].matrixParams.size(), c.pixelMatrices);
            ASSERT_EQ(sub->textureParams.size(), 2u);
            EXPECT_EQ(sub->textureParams[0].name, "_CameraDepthTexture");
            EXPECT_EQ(sub->textureParams[0].samplerIndex, 0);
            EXPECT_EQ(sub->textureParams[1].name, "_ShadowMapTexture");
            EXPECT_EQ(sub->textureParams[1].index, 1);
            EXPECT_EQ(sub->textureParams[1].samplerIndex, 1);
        }
    }
}

// The Direct3D pairs of the one-program shaders follow their GLSL records:
// each vertex record binds its channels and takes glstate_matrix_mvp from its
// one buffer, each pixel record has a buffer only for _Color and samples
// _MainTex through s0 where it reads a texture; both are named first in
// their program blocks (every pass's, for the clear shader's eight).
TEST(ShaderWriter, TheOneProgramShadersStoreAssembledDirect3DProgramsWithTheirInputs)
{
    const struct
    {
        const char* file;
        std::vector<int> channels; // the shader channel of inputs 0 to 4
        // Whether the pixel program samples a texture. The halo shader takes texture coordinates
        // and still has none, so the bound channels do not answer this.
        bool textured;
        // The pixel buffer's vectors at 0, 16, ... (none: no buffer).
        std::vector<std::string> pixelVectors;
        // _Color at 64 in the vertex buffer, after the matrix.
        bool tint;
        // The texture at slot 1, whose matrix follows the vertex buffer's.
        const char* second = nullptr;
    } shaders[] = {
        {kVertexColorShaderFileName, {0, 2, -1, -1, -1}, false, {}, false},
        {"Internal-Clear.shader", {0, 2, -1, -1, -1}, false, {}, false},
        {"Internal-BlitCopy.shader", {0, -1, -1, -1, 3}, true, {}, false},
        {"Internal-ErrorShader.shader", {0, -1, -1, -1, -1}, false, {}, false},
        {kColorShaderFileName, {0, -1, -1, -1, -1}, false, {"_Color"}, false},
        {kUnlitColorShaderFileName, {0, -1, -1, -1, -1}, false, {"_Color"}, false},
        {kInvertShaderFileName, {0, -1, -1, -1, 3}, true, {}, false},
        {"Internal-GUITexture.shader", {0, 2, -1, -1, 3}, true, {}, false},
        {"Internal-GUITextureBlit.shader", {0, 2, -1, -1, 3}, true, {}, false},
        {"Font.shader", {0, 2, -1, -1, 3}, true, {}, false},
        {kSpritesDefaultShaderFileName, {0, 2, -1, -1, 3}, true, {}, true},
        {kUIDefaultShaderFileName, {0, 2, -1, -1, 3}, true, {"_TextureSampleAdd", "_ClipRect"}, true},
        {kHaloShaderFileName, {0, 2, -1, -1, 3}, false, {}, false},
        {kFlareShaderFileName, {0, 2, -1, -1, 3}, true, {}, false},
        {"Internal-GUITextureClip.shader", {0, 2, -1, -1, 3}, true, {}, false, "_GUIClipTexture"},
        {"Internal-GUITextureClipText.shader", {0, 2, -1, -1, 3}, true, {}, false, "_GUIClipTexture"},
    };
    for (const auto& shader : shaders)
    {
        SCOPED_TRACE(shader.file);
        ASSERT_EQ(TeamMadeD3D12Variants(shader.file).size(), 1u);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(shader.file);
        // After the GLSL records and those of Direct3D 9, where it has them.
        const size_t first = size_t(kGLSLVersionCount) + 2 * TeamMadeD3D9Variants(shader.file).size();
        ASSERT_EQ(records.size(), first + 2);
        const std::string text = TeamMadeShaderText(shader.file);
        for (int stage = 0; stage < 2; ++stage)
        {
            const bool vertex = stage == 0;
            SCOPED_TRACE(vertex ? "vertex" : "pixel");
            const std::vector<uint8_t>& record = records[first + size_t(stage)];
            EXPECT_EQ(GetSubProgramRecordType(record.data(), record.data() + record.size()),
                      vertex ? kShaderGpuProgramDX11VertexSM50 : kShaderGpuProgramDX11PixelSM50);
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr);
            ASSERT_GT(sub->code.size(), 5u + 32u);
            const bool texture = !vertex && shader.textured;
            // The vertex program has a buffer in each row, for its matrix. The pixel program has
            // one only if the table gives it vectors; otherwise the prefix must say 0 and the list
            // of buffers must be empty.
            const bool buffer = vertex || !shader.pixelVectors.empty();
            const uint8_t textures = uint8_t(texture ? (shader.second != nullptr ? 2 : 1) : 0);
            const uint8_t prefix[5] = {1, textures, uint8_t(buffer ? 1 : 0), textures, 0};
            EXPECT_EQ(std::memcmp(sub->code.data(), prefix, 5), 0);
            EXPECT_EQ(std::memcmp(sub->code.data() + 5, "DXBC", 4), 0);
            ASSERT_EQ(sub->constantBuffers.size(), buffer ? 1u : 0u);
            ASSERT_EQ(sub->constantBufferBindings.size(), buffer ? 1u : 0u);
            if (vertex)
            {
                const bool tint = shader.tint;
                const bool clip = shader.second != nullptr;
                ASSERT_EQ(sub->constantBuffers[0].matrixParams.size(), clip ? 3u : 1u);
                EXPECT_EQ(sub->constantBuffers[0].matrixParams[0].name, "glstate_matrix_mvp");
                // Three matrices make 192 bytes for the shaders that clip, one matrix and the tint
                // make 64 + 16 = 80, and the matrix alone makes 64. No row has both a second
                // texture and a tint.
                EXPECT_EQ(sub->constantBuffers[0].size, clip ? 192 : tint ? 80 : 64);
                ASSERT_EQ(sub->constantBuffers[0].vectorParams.size(), tint ? 1u : 0u);
                if (tint)
                {
                    EXPECT_EQ(sub->constantBuffers[0].vectorParams[0].name, "_Color");
                    EXPECT_EQ(sub->constantBuffers[0].vectorParams[0].index, 64);
                }
            }
            else if (buffer)
            {
                ASSERT_EQ(sub->constantBuffers[0].vectorParams.size(), shader.pixelVectors.size());
                for (size_t p = 0; p < shader.pixelVectors.size(); ++p)
                {
                    // The vectors lie 16 bytes apart in the table's order, so for the UI shader
                    // _TextureSampleAdd is at 0 and _ClipRect at 16, in a buffer of 32 bytes.
                    EXPECT_EQ(sub->constantBuffers[0].vectorParams[p].name, shader.pixelVectors[p].c_str());
                    EXPECT_EQ(sub->constantBuffers[0].vectorParams[p].index, int(16 * p));
                }
                EXPECT_EQ(sub->constantBuffers[0].size, int(16 * shader.pixelVectors.size()));
            }
            ASSERT_EQ(sub->textureParams.size(), size_t(textures));
            if (texture)
            {
                EXPECT_EQ(sub->textureParams[0].name,
                          std::string(shader.file) == kFlareShaderFileName ? "_FlareTexture" : "_MainTex");
                EXPECT_EQ(sub->textureParams[0].samplerIndex, 0);
            }
            if (textures == 2)
            {
                EXPECT_EQ(sub->textureParams[1].name, shader.second);
                EXPECT_EQ(sub->textureParams[1].index, 1);
                EXPECT_EQ(sub->textureParams[1].samplerIndex, 1);
            }
            // A pixel record must leave these inputs unbound. Only the vertex record carries the
            // channels, and there -1 in the table stands for an input the program does not read.
            for (int input = 0; input < int(shader.channels.size()); ++input)
                EXPECT_EQ(sub->channels.channels[input], vertex ? shader.channels[input] : -1) << input;
            // The reference starts at the opening of the program block, so it matches only if the
            // Direct3D 11 entry is the first thing inside. There is no keyword block, as these
            // shaders have one variant without keywords.
            const std::string reference = std::string(vertex ? "program \"vp\" { " : "program \"fp\" { ") +
                                          "subprogram \"d3d11\" { gpuprogramindex " +
                                          std::to_string(first + size_t(stage)) + " } ";
            size_t blocks = 0, named = 0;
            // Visits each program block of this stage and compares the text at that place with the
            // reference. Equal counts mean that each pass names the record and names it first. The
            // check for at least one block keeps a text without blocks from passing as 0 equal to
            // 0.
            for (size_t at = text.find(vertex ? "program \"vp\" { " : "program \"fp\" { "); at != std::string::npos;
                 at = text.find(vertex ? "program \"vp\" { " : "program \"fp\" { ", at + 1))
            {
                ++blocks;
                named += text.compare(at, reference.size(), reference) == 0 ? 1 : 0;
            }
            EXPECT_GE(blocks, 1u);
            EXPECT_EQ(named, blocks) << reference;
        }
    }
}

// The one-program shaders whose Direct3D programs read more than the
// matrix: each buffer's matrices and vectors at their byte offsets, the
// texture the pixel program samples and the channel of each vertex input.
TEST(ShaderWriter, TheOneProgramShadersWithOwnParametersBindThemInTheirDirect3DBuffers)
{
    using Params = std::vector<std::pair<std::string, int>>;
    const struct
    {
        // The two size rules for the rows: a matrix takes 64 bytes and a vector 16, and a
        // parameter's offset is the sum of what comes before it. In the depth-normal shader three
        // matrices fill 192 bytes, so _ProjectionParams lies at 192 and the buffer ends at 208.
        const char* file;
        std::vector<int> channels; // the shader channel of inputs 0 to 5
        Params vertexMatrices, vertexVectors;
        int vertexSize;
        Params pixelVectors; // empty: no pixel buffer
        const char* texture;
        // Checked only when the row has pixel vectors too, because the vectors decide whether a
        // pixel buffer is expected at all.
        Params pixelMatrices = {};
        const char* second = nullptr; // at t1 and s1
    } shaders[] = {
        {kCubeCopyShaderFileName,
         {0, -1, -1, -1, 3, -1},
         {{"glstate_matrix_mvp", 0}},
         {},
         64,
         {{"_Level", 0}},
         "_MainTex"},
        {kCubeBlendShaderFileName,
         {0, -1, -1, -1, 3, -1},
         {{"glstate_matrix_mvp", 0}},
         {},
         64,
         {{"_Level", 0}, {"_value", 16}},
         "_TexA",
         {},
         "_TexB"},
        {kCubeBlurShaderFileName,
         {0, -1, -1, -1, 3, -1},
         {{"glstate_matrix_mvp", 0}},
         {},
         64,
         {{"_Level", 0}, {"_Texel", 16}, {"_Scale", 32}, {"_Radius", 48}},
         "_MainTex"},
        {"Camera-DepthNormalTexture.shader",
         {0, -1, 1, -1, -1, -1},
         {{"glstate_matrix_mvp", 0}, {"glstate_matrix_modelview0", 64}, {"glstate_matrix_invtrans_modelview0", 128}},
         {{"_ProjectionParams", 192}},
         208,
         {},
         nullptr},
        {"Internal-CombineDepthNormals.shader",
         {0, -1, -1, -1, 3, -1},
         {{"glstate_matrix_mvp", 0}},
         {},
         64,
         {{"_ZBufferParams", 0}},
         "_CameraDepthTexture",
         {{"_WorldToCamera", 16}},
         "_CameraNormalsTexture"},
        {kBillboardColorShaderFileName,
         {0, -1, -1, -1, 3, 4},
         {{"glstate_matrix_mvp", 0}},
         {{"quelt_BillboardTangent", 64}, {"quelt_BillboardSize", 80}},
         96,
         {},
         nullptr},
        {kWindVectorShaderFileName,
         {0, -1, -1, -1, -1, -1},
         {{"glstate_matrix_mvp", 0}},
         {},
         64,
         {{"_ST_WindVector", 0}},
         nullptr},
        {kTreeSwayShaderFileName,
         {0, -1, -1, -1, -1, -1},
         {{"glstate_matrix_mvp", 0}, {"_World2Object", 64}},
         {{"_ST_WindVector", 128}, {"_ST_WindGlobal", 144}, {"_ST_WindBranch", 160}},
         176,
         {{"_Color", 0}},
         nullptr},
        {kTerrainTreeSwayShaderFileName,
         {0, -1, -1, -1, -1, -1},
         {{"glstate_matrix_mvp", 0}, {"_TerrainEngineBendTree", 64}},
         {{"_TreeInstanceScale", 128}},
         144,
         {{"_Color", 0}},
         nullptr},
        {kGIDebugTextureUVShaderFileName,
         {0, -1, -1, -1, 3, -1},
         {{"glstate_matrix_mvp", 0}},
         {{"quelt_LightmapST", 64}, {"quelt_DynamicLightmapST", 80}, {"_StaticUV1", 96}},
         112,
         {{"_Decode_HDR", 0}, {"_ConvertToLinearSpace", 16}},
         "_MainTex"},
        {kGIDebugUV1sAsPositionsShaderFileName,
         {-1, -1, -1, -1, -1, 4},
         {{"glstate_matrix_mvp", 0}},
         {{"quelt_LightmapST", 64}, {"quelt_DynamicLightmapST", 80}, {"_StaticUV1", 96}},
         112,
         {{"_Color", 0}},
         nullptr},
        {kProjectorShaderFileName,
         {0, -1, -1, -1, -1, -1},
         {{"glstate_matrix_mvp", 0}, {"_Projector", 64}, {"_ProjectorClip", 128}},
         {},
         192,
         {},
         "_ShadowTex"},
        // The source's texel height tells which way its rows run.
        {kTintLowerHalfShaderFileName,
         {0, -1, -1, -1, 3, -1},
         {{"glstate_matrix_mvp", 0}},
         {},
         64,
         {{"_Tint", 0}, {"_MainTex_TexelSize", 16}},
         "_MainTex"},
    };
    // Compares a list of parameters with name and offset pairs in order. An ASSERT in a lambda
    // leaves only the lambda, so a wrong count is reported, the entries are not read past the end,
    // and the calling test goes on.
    const auto expectParams = [](const auto& got, const Params& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t p = 0; p < want.size(); ++p)
        {
            EXPECT_EQ(got[p].name, want[p].first.c_str());
            EXPECT_EQ(got[p].index, want[p].second);
        }
    };
    for (const auto& shader : shaders)
    {
        SCOPED_TRACE(shader.file);
        ASSERT_EQ(TeamMadeD3D12Variants(shader.file).size(), 1u);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(shader.file);
        // The Direct3D 12 pair after the Direct3D 9 one, where there is one.
        const size_t d3d9Records = 2 * TeamMadeD3D9Variants(shader.file).size();
        ASSERT_EQ(records.size(), size_t(kGLSLVersionCount) + d3d9Records + 2);
        for (int stage = 0; stage < 2; ++stage)
        {
            const bool vertex = stage == 0;
            SCOPED_TRACE(vertex ? "vertex" : "pixel");
            // The pair lies behind the one group of GLSL records and the Direct3D 9 pair, if the
            // shader has one. The total is asserted above, so both indexes exist.
            const std::vector<uint8_t>& record = records[kGLSLVersionCount + d3d9Records + size_t(stage)];
            EXPECT_EQ(GetSubProgramRecordType(record.data(), record.data() + record.size()),
                      vertex ? kShaderGpuProgramDX11VertexSM50 : kShaderGpuProgramDX11PixelSM50);
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr);
            ASSERT_GT(sub->code.size(), 5u + 32u);
            const bool buffer = vertex || !shader.pixelVectors.empty();
            // A vertex program samples nothing in these shaders. For the pixel program the count
            // is 2 with a second texture and 1 with only a first, and the prefix repeats it for
            // both views and samplers.
            const uint8_t textures = uint8_t(vertex || shader.texture == nullptr ? 0
                                             : shader.second != nullptr          ? 2
                                                                                 : 1);
            const uint8_t prefix[5] = {1, textures, uint8_t(buffer ? 1 : 0), textures, 0};
            EXPECT_EQ(std::memcmp(sub->code.data(), prefix, 5), 0);
            EXPECT_EQ(std::memcmp(sub->code.data() + 5, "DXBC", 4), 0);
            ASSERT_EQ(sub->constantBuffers.size(), buffer ? 1u : 0u);
            if (vertex)
            {
                expectParams(sub->constantBuffers[0].matrixParams, shader.vertexMatrices);
                expectParams(sub->constantBuffers[0].vectorParams, shader.vertexVectors);
                EXPECT_EQ(sub->constantBuffers[0].size, shader.vertexSize);
            }
            else if (buffer)
            {
                expectParams(sub->constantBuffers[0].matrixParams, shader.pixelMatrices);
                expectParams(sub->constantBuffers[0].vectorParams, shader.pixelVectors);
                // One of the vertex buffer's size grows by a register.
                const int bytes = int(16 * shader.pixelVectors.size() + 64 * shader.pixelMatrices.size());
                // The vertex and pixel buffers share a name, so their sizes must differ for the
                // renderer to keep them apart. The cube blur has four vectors, 64 bytes, the same
                // as its vertex buffer, and so its record has 80. The combine shader's 16 + 64 =
                // 80 differs already and stays.
                EXPECT_EQ(sub->constantBuffers[0].size, bytes == shader.vertexSize ? bytes + 16 : bytes);
            }
            ASSERT_EQ(sub->textureParams.size(), size_t(textures));
            // The cube shaders' textures are cubes: the renderer binds only
            // a texture of the dimension the record names.
            const bool cube = std::string(shader.file).find("Cube") != std::string::npos;
            for (uint8_t t = 0; t < textures; ++t)
                EXPECT_EQ(sub->textureParams[t].dimension, cube ? kTexDimCube : kTexDim2D) << int(t);
            if (textures >= 1)
            {
                EXPECT_EQ(sub->textureParams[0].name, shader.texture);
                EXPECT_EQ(sub->textureParams[0].samplerIndex, 0);
            }
            if (textures == 2)
            {
                EXPECT_EQ(sub->textureParams[1].name, shader.second);
                EXPECT_EQ(sub->textureParams[1].index, 1);
                EXPECT_EQ(sub->textureParams[1].samplerIndex, 1);
            }
            for (int input = 0; input < int(shader.channels.size()); ++input)
                EXPECT_EQ(sub->channels.channels[input], vertex ? shader.channels[input] : -1) << input;
        }
    }
}

// Every Direct3D parameter takes the property of the type its GLSL
// declares: one column for a "uniform float" (filled from the float
// property), four for a vector; a float written as a vector finds no
// property and reads 0.
TEST(ShaderWriter, EveryDirect3DParameterHasTheColumnsOfItsGLSLUniform)
{
    for (const char* file : kTeamMadeShaderFiles)
    {
        SCOPED_TRACE(file);
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(file);
        // The code of the records that are not Direct3D 11 ones is joined into a single text for
        // the whole shader. A uniform may be declared in only some of the variants, so looking
        // into one record would not be enough.
        std::string glsl;
        std::vector<std::unique_ptr<ParsedSubProgram>> direct3D;
        for (const std::vector<uint8_t>& record : records)
        {
            std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(record.data(), record.data() + record.size()));
            ASSERT_NE(sub, nullptr);
            // Sorts by the record's type and not by its place in the list. The Direct3D 11 records
            // are kept parsed until the loop is over, because the text they are compared with must
            // be complete first.
            const int type = GetSubProgramRecordType(record.data(), record.data() + record.size());
            if (type == kShaderGpuProgramDX11VertexSM50 || type == kShaderGpuProgramDX11PixelSM50)
                direct3D.push_back(std::move(sub));
            else
                glsl.append(sub->code.begin(), sub->code.end());
        }
        for (const auto& sub : direct3D)
            for (const auto& buffer : sub->constantBuffers)
                for (const auto& param : buffer.vectorParams)
                {
                    // The semicolon directly after the name keeps a longer name that starts the
                    // same way from matching. The declaration must be spelled exactly so: with a
                    // precision word between "uniform" and "float" the parameter would count as a
                    // vector and be expected to have four columns.
                    const bool scalar =
                        glsl.find("uniform float " + std::string(param.name.c_str()) + ";") != std::string::npos;
                    EXPECT_EQ(param.dimension, scalar ? 1 : 4) << param.name.c_str();
                }
    }
}

// The renderer keeps one constant buffer per name and size, filled by every
// stage that binds it: a pass's vertex and pixel programs, whose buffers
// differ in layout, never share a size.
TEST(ShaderWriter, EveryDirect3DPairsVertexAndPixelBuffersDifferInSize)
{
    for (const char* file : kTeamMadeShaderFiles)
    {
        SCOPED_TRACE(file);
        for (const TeamMadeD3D12Variant& variant : TeamMadeD3D12Variants(file))
        {
            const TeamMadeD3D12Stage& vertex = *variant.pair->vertex;
            const TeamMadeD3D12Stage& pixel = *variant.pair->pixel;
            // A negative slot means that the stage has no buffer, so there is nothing to share.
            // Only pairs in which both stages have one are compared.
            if (vertex.bufferSlot < 0 || pixel.bufferSlot < 0)
                continue;
            std::string keywords;
            for (const std::string& keyword : *variant.keywords)
                keywords += keyword + " ";
            // If this fails for a new program, its pixel buffer has to grow by a register, as the
            // expected sizes of the cube blur and others in the tests above show.
            EXPECT_NE(vertex.bufferSize, pixel.bufferSize) << "program " << variant.program << " " << keywords;
        }
    }
}

// Writes each GLSL program out eight times, for four versions and two stages, and lets the
// reference compiler judge the files. The version line and the stage define are put in front here,
// because the programs' text comes without them.
TEST(ShaderWriter, EveryGLSLProgramPassesTheReferenceCompilerAtEachVersion)
{
    // The shell reports a program it cannot find with a nonzero status, so this call tells whether
    // the tool is there. The test is skipped then, not failed.
    if (std::system("glslangValidator --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools; "
                        "Tools/install-dependencies.sh installs it)";
    char pattern[] = "/tmp/qglsl-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::vector<TeamMadeGLSLProgram> programs = TeamMadeGLSLPrograms();
    ASSERT_GE(programs.size(), std::size(kTeamMadeShaderFiles));
    // Runs over a few hundred files at a time (one shell command line holds
    // at most 128 KiB): the compiler names each file it rejects.
    std::vector<std::string> batches(1);
    // Runs over all the files and makes each name unique. Variants of one shader share the file
    // name, the version and the stage, and would otherwise overwrite one another.
    int count = 0;
    for (const TeamMadeGLSLProgram& program : programs)
        for (const char* version : {"150", "330", "300 es", "100"})
            for (const char* stage : {"VERTEX", "FRAGMENT"})
            {
                // The stage's define right after the version line, as the
                // device's split leaves only that block.
                const std::string file = folder + "/" + std::to_string(count++) + "-" + program.fileName + "-" +
                                         (std::strcmp(version, "300 es") == 0 ? "300es" : version) +
                                         (std::strcmp(stage, "VERTEX") == 0 ? ".vert" : ".frag");
                // The version line has to come first in GLSL, then the define that opens the block
                // of this stage. The temporary stream closes the file at the end of the statement,
                // before the compiler runs.
                std::ofstream(file) << "#version " << version << "\n#define " << stage << "\n" << program.text;
                // The size is looked at before the name is added, so a batch can pass 64 KiB by
                // one name. That leaves plenty of room below the limit of 128 KiB for one command
                // line.
                if (batches.back().size() > 64 * 1024)
                    batches.emplace_back();
                batches.back() += " '" + file + "'";
            }
    for (const std::string& files : batches)
    {
        std::string output;
        // A single refused file makes the run's exit code nonzero. The collected output is shown
        // with the failure and tells which file of the batch it was.
        EXPECT_EQ(RunValidator(files, output), 0) << output;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

using ShaderWriterGLESTest = DeviceGLESTest;

// Creates a device for each listed level and links through it the stored records of the matching
// type, one per variant. For a shader's first variant it also compares what the linked program
// exposes with the table: its channels, its values and its texture.
TEST_F(ShaderWriterGLESTest, EveryStoredGLSLRecordLinksOnMesaAtItsLevel)
{
    SKIP_WITHOUT_GL();
    const struct
    {
        // The device level and the record type are separate, since one does not fix the other: the
        // core record runs at the lowest and at a higher core level, and the ES 3 device takes
        // both the ES 3 record and the ES 2 one.
        GfxDeviceLevelGL level;
        int programType;
    } levels[] = {
        {kGfxLevelCore32, kShaderGpuProgramGLCore32}, {kGfxLevelCore45, kShaderGpuProgramGLCore32},
        {kGfxLevelES2, kShaderGpuProgramGLES},        {kGfxLevelES3, kShaderGpuProgramGLES3},
        {kGfxLevelES3, kShaderGpuProgramGLES},
    };
    // What each program must expose to the renderer (every one also reads
    // the per-draw model-view-projection matrix); the lit passes read the
    // realtime lightmap's coordinates from the third UV set.
    const struct
    {
        const char* file;
        // The mask is compared for equality, so a channel too many fails just like one too few.
        uint32_t channels; // bit per shader channel bound to an input
        // Up to four names; the entries a row leaves out are null and skipped. Only names whose
        // uniforms survive linking at each level can stand here, because a compiler may drop a
        // uniform that does not affect the result.
        const char* values[4];
        const char* texture;
    } expected[] = {
        {"Internal-ErrorShader.shader", 1u << kShaderChannelVertex, {}, nullptr},
        {"Internal-Clear.shader", 1u << kShaderChannelVertex | 1u << kShaderChannelColor, {}, nullptr},
        {"Internal-BlitCopy.shader", 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0, {}, "_MainTex"},
        {kLitShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0 |
             1u << kShaderChannelTexCoord2,
         {"_WorldSpaceLightPos0", "_LightColor0", "_Color"},
         "_MainTex"},
        {"Camera-DepthNormalTexture.shader",
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal,
         {"_ProjectionParams"},
         nullptr},
        {kCubeBlendShaderFileName, 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0, {"_value"}, "_TexA"},
        // "_Level" drops out at ES 2.0, which reads the level the hardware picks.
        {kCubeCopyShaderFileName, 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0, {}, "_MainTex"},
        {kCubeBlurShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0,
         {"_Texel", "_Radius"},
         "_MainTex"},
        {kInvertShaderFileName, 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0, {}, "_MainTex"},
        {kTintLowerHalfShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0,
         {"_Tint"},
         "_MainTex"},
        {kColorShaderFileName, 1u << kShaderChannelVertex, {"_Color"}, nullptr},
        {kWindVectorShaderFileName, 1u << kShaderChannelVertex, {"_ST_WindVector"}, nullptr},
        // The swaying trees read the wind in their vertex stage.
        {kTreeSwayShaderFileName,
         1u << kShaderChannelVertex,
         {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_Color"},
         nullptr},
        {kTerrainTreeSwayShaderFileName, 1u << kShaderChannelVertex, {"_Color"}, nullptr},
        // The terrain's splat passes read the control map, the layers'
        // tiling and what their material type reflects.
        {kTerrainDiffuseShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0,
         {"_Control_ST", "_Splat0_ST", "_Splat3_ST", "_LightColor0"},
         "_Control"},
        {kTerrainDiffuseAddPassShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0,
         {"_Splat1_ST", "_WorldSpaceLightPos0"},
         "_Splat2"},
        {kTerrainSpecularShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0,
         {"_SpecColor", "_Shininess", "_WorldSpaceCameraPos"},
         "_Splat3"},
        {kTerrainSpecularAddPassShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0,
         {"_SpecColor", "_Shininess"},
         "_Control"},
        {kTerrainStandardShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0,
         {"_Metallic0", "_Metallic3", "_Smoothness0", "_Smoothness3"},
         "_Splat0"},
        {kTerrainStandardAddPassShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0,
         {"_Metallic1", "_Smoothness2"},
         "_Splat1"},
        {kTerrainSpecularBaseShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0 |
             1u << kShaderChannelTexCoord2,
         {"_SpecColor", "_Shininess", "_MainTex_ST"},
         "_MainTex"},
        {kLegacyDiffuseShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0 |
             1u << kShaderChannelTexCoord2,
         {"_Color", "_LightColor0"},
         "_MainTex"},
        {kTerrainBillboardTreeShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0 |
             1u << kShaderChannelTexCoord1,
         {"_TreeBillboardCameraRight", "_TreeBillboardCameraUp", "_TreeBillboardCameraPos", "_TreeBillboardDistances"},
         "_MainTex"},
        // The GI debug view's: the frame's colour, the corner texture with
        // its decoding, and the layout placed by the second UV set alone.
        {kUnlitColorShaderFileName, 1u << kShaderChannelVertex, {"_Color"}, nullptr},
        {kGIDebugTextureUVShaderFileName,
         1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0,
         {"_StaticUV1", "_Decode_HDR", "_ConvertToLinearSpace"},
         "_MainTex"},
        {kGIDebugUV1sAsPositionsShaderFileName, 1u << kShaderChannelTexCoord1, {"_Color", "_StaticUV1"}, nullptr},
    };
    for (const auto& level : levels)
    {
        ASSERT_NE(MakeDevice(level.level), nullptr) << level.level;
        int index = -1;
        // Finds the place of the record type within a variant's group of records. The value stays
        // -1 if the type is not among the versions, and the ASSERT stops the test before it
        // becomes a record index.
        for (int i = 0; i < kGLSLVersionCount; ++i)
            if (kGLSLVersions[i].programType == level.programType)
                index = i;
        ASSERT_GE(index, 0);
        for (const auto& e : expected)
        {
            // Every variant links; the first (the first pass without
            // keywords) exposes what the table names.
            const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(e.file);
            // The end of the GLSL part. Without it the steps of the loop below would run on into
            // the Direct3D records and hand their bytes to the GL compiler as text.
            const size_t glslRecords =
                records.size() - 2 * TeamMadeD3D9Variants(e.file).size() - 2 * TeamMadeD3D12Variants(e.file).size();
            // Starts at the wanted version and steps over a whole group each time, so it meets
            // each variant once. Were there four versions and the index 1, it would read records
            // 1, 5, 9 and so on.
            for (size_t r = size_t(index); r < glslRecords; r += kGLSLVersionCount)
            {
                const bool first = r == size_t(index);
                const std::string code = RecordCode(records[r]);
                CreateGpuProgramOutput output;
                output.name = e.file;
                // Whatever the device prints while it compiles is held back and shown only if the
                // program fails. The capture has to be ended before the next one begins, so it
                // encloses just this one call.
                testing::internal::CaptureStdout();
                GpuProgram* program = m_Device->CreateGpuProgram(level.programType, code.c_str(), output);
                const std::string console = testing::internal::GetCapturedStdout();
                // A program object comes back even when linking fails, so null and not supported
                // are two different outcomes, checked one after the other.
                ASSERT_NE(program, nullptr) << e.file;
                EXPECT_TRUE(program->IsSupported()) << e.file << " record " << r << " at level " << level.level << ":\n"
                                                    << console;
                ASSERT_NE(output.channelAssigns, nullptr);
                if (first)
                {
                    EXPECT_EQ(output.channelAssigns->GetSourceMap(), e.channels)
                        << e.file << " at level " << level.level;
                }
                ASSERT_NE(output.parameters, nullptr);
                // Checked for each variant and not only for the first: without this matrix the
                // renderer could not place the mesh. A negative index means that the program does
                // not have it.
                EXPECT_GE(output.parameters->GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index, 0) << e.file;
                for (const char* value : e.values)
                {
                    if (first && value != nullptr)
                    {
                        EXPECT_TRUE(HasValueParam(*output.parameters, value)) << e.file << ": " << value;
                    }
                }
                if (first && e.texture != nullptr)
                {
                    EXPECT_TRUE(HasTextureParam(*output.parameters, e.texture)) << e.file;
                }
                m_Device->DestroyGpuProgram(program);
                // The parameters and the channel assignments come back through the output
                // structure and belong to the caller. They are deleted here with the memory label
                // kMemShader, while the program goes back to the device that made it.
                QUELT_DELETE(output.parameters, kMemShader);
                QUELT_DELETE(output.channelAssigns, kMemShader);
            }
        }
        // Ends this level's device before the next turn makes one for another level.
        DestroyDevice();
    }
}

// The legacy device's record of every variant of every team-made shader
// links on Mesa's compatibility context, binds the vertex position by the
// name its text gives it, and reads the per-draw transform.
TEST_F(ContextGLTest, EveryStoredLegacyGLSLRecordLinksOnTheLegacyDevice)
{
    SKIP_WITHOUT_GL();
    int index = -1;
    // The same lookup as in the test above, for the legacy type. The place of the type in the
    // table is the offset of its record in each variant's group.
    for (int i = 0; i < kGLSLVersionCount; ++i)
        if (kGLSLVersions[i].programType == kShaderGpuProgramGLLegacy)
            index = i;
    ASSERT_GE(index, 0);
    // The device's start-up output is captured and dropped, so it does not mix with the test's own
    // messages.
    testing::internal::CaptureStdout();
    // The custom deleter is needed because the device comes from a factory function. The programs
    // made below are destroyed one by one in the loop, before the device goes away.
    std::unique_ptr<GfxDeviceGL, GfxDeviceGLDeleter> device(CreateGfxDeviceGL());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    for (const char* file : kTeamMadeShaderFiles)
    {
        const std::vector<std::vector<uint8_t>> records = TeamMadeShaderRecords(file);
        ASSERT_GT(records.size(), size_t(index)) << file;
        // The Direct3D records follow the GLSL ones.
        const size_t glslRecords =
            records.size() - 2 * TeamMadeD3D9Variants(file).size() - 2 * TeamMadeD3D12Variants(file).size();
        // Visits one record per variant, the legacy one, and stops before the Direct3D records at
        // the end of the list.
        for (size_t r = size_t(index); r < glslRecords; r += kGLSLVersionCount)
        {
            const std::string code = RecordCode(records[r]);
            CreateGpuProgramOutput output;
            testing::internal::CaptureStdout();
            GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramGLLegacy, code.c_str(), output);
            const std::string console = testing::internal::GetCapturedStdout();
            ASSERT_NE(program, nullptr) << file;
            EXPECT_TRUE(program->IsSupported()) << file << " record " << r << ":\n" << console;
            ASSERT_NE(output.channelAssigns, nullptr);
            ASSERT_NE(output.parameters, nullptr);
            // A program that did not link has no bindings worth reading. Its failure is already
            // reported above, so the checks are passed over and do not add messages that follow
            // from the first.
            if (program->IsSupported())
            {
                // The UV layout view places its vertices by their second UV
                // set; every other shader reads the position.
                const bool byUV1 = std::strcmp(file, "GIDebug-UV1sAsPositions.shader") == 0;
                // Only the one needed channel is tested, not the whole mask, as the variants of a
                // shader may bind different sets of the others.
                EXPECT_NE(output.channelAssigns->GetSourceMap() &
                              (1u << (byUV1 ? kShaderChannelTexCoord1 : kShaderChannelVertex)),
                          0u)
                    << file;
                EXPECT_GE(output.parameters->GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index, 0) << file;
            }
            // Cleans up in each turn, whether the program linked or not, since the loop makes one
            // program per variant of each shader.
            device->DestroyGpuProgram(program);
            QUELT_DELETE(output.parameters, kMemShader);
            QUELT_DELETE(output.channelAssigns, kMemShader);
        }
    }
}
