// Building the team-made shaders' records, packing sub-program records and
// writing shader assets.
#include "Tools/GameBuilder/ShaderWriter.h"

#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/TeamMadeShaderTables.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"
#include "Tools/GameBuilder/ScriptCompileCache.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include <lz4.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace
{
// One compiled variant: the program's text after the defines of its keywords,
// and the Direct3D pair that runs it, where one is written.
struct TeamMadeVariant
{
    // Index into the source's programs, the number that its @n@ markers in the text carry; 0 for a
    // shader with a single program.
    int program = 0;
    std::vector<std::string> keywords;
    // Holds no #version line: GLSL wants that line ahead of everything else, so
    // AssembleTeamMadeShaderRecords puts it before the defines, once for each GLSL version.
    std::string glsl;
    // Null where no pair was found. A pair that is set takes two records, vertex then pixel, so
    // this pointer and the next one decide how later records are numbered.
    const TeamMadeD3D12Pair* d3d12 = nullptr;
    const TeamMadeD3D9Pair* d3d9 = nullptr;
};

// A team-made shader as stored: its text with the record references filled
// in, and its variants in the order of their records (each one record per
// GLSL version).
struct BuiltTeamMadeShader
{
    // Borrowed, not owned: BuildTeamMadeShader keeps the address of its argument, so the shader
    // tables have to outlive this.
    const TeamMadeShader* source = nullptr;
    std::string text;
    std::vector<TeamMadeVariant> variants;
};

// A variant's sub-programs: each API and the index of its record among the
// variant's kGLSLVersions records.
const std::pair<const char*, int> kGLSLSubPrograms[kGLSLVersionCount] = {
    {"glcore", 0}, {"gles3", 2}, {"gles", 1}, {"opengl", 3}};

// Splits at spaces. The closing zero is handled like a space, so the last word is stored before
// the loop ends. Runs of spaces give no empty words: "A  B" gives A and B, and "" gives an empty
// list. The list must not be null.
std::vector<std::string> SplitKeywords(const char* list)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = list;; ++c)
    {
        if (*c == ' ' || *c == 0)
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*c == 0)
                break;
        }
        else
            word += *c;
    }
    return words;
}

// The Direct3D sub-programs go first in their program block: a renderer that
// keeps every named sub-program takes the first of equal keyword matches,
// and the built-in one follows.
void InsertAtProgramStart(std::string& text, size_t marker, const std::string& vertex, const std::string& fragment)
{
    // Searching backwards from the marker finds the nearest header of each kind; the later of the
    // two opens the block that the marker stands in.
    const size_t vp = text.rfind("program \"vp\" ", marker), fp = text.rfind("program \"fp\" ", marker);
    if (vp == std::string::npos && fp == std::string::npos)
        return;
    // npos is the largest size_t, so a header that was not found would win a plain comparison;
    // both cases are tested before the positions are compared.
    const bool isVertex = fp == std::string::npos || (vp != std::string::npos && vp > fp);
    const size_t program = isVertex ? vp : fp;
    const std::string& insert = isVertex ? vertex : fragment;
    // A brace found only past the marker belongs to something else, so the text is then left as it
    // is.
    const size_t open = text.find("{ ", program);
    if (insert.empty() || open == std::string::npos || open > marker)
        return;
    text.insert(open + 2, insert);
}

// Fixes the record numbers that the text refers to: the GLSL records of every variant, then the
// Direct3D 9 pairs, then the Direct3D 11 ones. AssembleTeamMadeShaderRecords walks the variants in
// this same order, and a change to one without the other makes the text name wrong records.
BuiltTeamMadeShader BuildTeamMadeShader(const TeamMadeShader& shader)
{
    BuiltTeamMadeShader built;
    built.source = &shader;
    built.text = shader.text;
    if (shader.programs == nullptr)
    {
        // The single-program form: its text carries its GLSL references already, so only Direct3D
        // references are added, and the GLSL is stored without defines.
        TeamMadeVariant variant{0,
                                {},
                                shader.glsl,
                                FindSingleProgramD3D12Pair(shader.fileName),
                                FindSingleProgramD3D9Pair(shader.fileName)};
        if (variant.d3d12 != nullptr || variant.d3d9 != nullptr)
        {
            // Its Direct3D records follow the GLSL ones: Direct3D 9's, then
            // the others'. In the text the Direct3D 11 ones come first, for
            // the renderer that keeps every sub-program.
            std::string vertex, pixel;
            // One variant's GLSL takes records 0 to 3, so a Direct3D 9 pair gets 4 and 5 and the
            // Direct3D 11 pair 6 and 7, or 4 and 5 when there is no Direct3D 9 pair.
            const int d3d9Record = kGLSLVersionCount;
            const int d3d12Record = d3d9Record + (variant.d3d9 != nullptr ? 2 : 0);
            if (variant.d3d12 != nullptr)
            {
                vertex += "subprogram \"d3d11\" { gpuprogramindex " + std::to_string(d3d12Record) + " } ";
                pixel += "subprogram \"d3d11\" { gpuprogramindex " + std::to_string(d3d12Record + 1) + " } ";
            }
            if (variant.d3d9 != nullptr)
            {
                vertex += "subprogram \"d3d9\" { gpuprogramindex " + std::to_string(d3d9Record) + " } ";
                pixel += "subprogram \"d3d9\" { gpuprogramindex " + std::to_string(d3d9Record + 1) + " } ";
            }
            for (const char* block : {"program \"vp\" { ", "program \"fp\" { "})
            {
                const std::string open = block;
                // Character 9 is the first letter inside the quotes, after the eight of "program "
                // and the quote itself: v for "vp", f for "fp".
                const std::string& insert = open[9] == 'v' ? vertex : pixel;
                // Every block of this kind in the text gets the same references, so several passes
                // can share the one pair of records.
                for (size_t at = built.text.find(open); at != std::string::npos; at = built.text.find(open, at))
                {
                    built.text.insert(at + open.size(), insert);
                    // Steps over the header and the inserted text; otherwise the next search would
                    // find the same header again and never end.
                    at += open.size() + insert.size();
                }
            }
        }
        built.variants.push_back(std::move(variant));
        return built;
    }
    // The Direct3D 9 pairs are counted ahead of the main loop because the first Direct3D 11 index
    // depends on how many there are. The lookup is the one the main loop repeats, so the two
    // agree.
    size_t variantCount = 0, d3d9Count = 0;
    for (size_t p = 0; p < shader.programCount; ++p)
    {
        variantCount += shader.programs[p].setCount;
        for (size_t k = 0; k < shader.programs[p].setCount; ++k)
            d3d9Count +=
                FindD3D9Pair(shader.programs[p].glsl, SplitKeywords(shader.programs[p].keywordSets[k])) != nullptr ? 1
                                                                                                                   : 0;
    }
    // The Direct3D records follow every GLSL record, two per pair: Direct3D
    // 9's first.
    int record = 0;
    // With 3 variants, 2 of them having a Direct3D 9 pair, the GLSL records are 0 to 11, the
    // Direct3D 9 ones 12 to 15, and the Direct3D 11 ones start at 16.
    int d3d9Record = int(variantCount) * kGLSLVersionCount;
    int d3d12Record = d3d9Record + 2 * int(d3d9Count);
    for (size_t p = 0; p < shader.programCount; ++p)
    {
        const TeamMadeProgram& program = shader.programs[p];
        // Gathers the references of all the program's variants before the text is touched. The
        // Direct3D ones are kept apart by stage, since each stage has its own record, while one
        // GLSL list serves whichever block holds the marker.
        std::string subPrograms, d3d12Vertex, d3d12Pixel, d3d9Vertex, d3d9Pixel;
        for (size_t k = 0; k < program.setCount; ++k)
        {
            TeamMadeVariant variant;
            variant.program = int(p);
            variant.keywords = SplitKeywords(program.keywordSets[k]);
            std::string keywordBlock;
            for (const std::string& keyword : variant.keywords)
            {
                // Each keyword becomes a define ahead of the program text, so one GLSL source
                // yields all its variants through its own conditionals.
                variant.glsl += "#define " + keyword + "\n";
                keywordBlock += "\"" + keyword + "\" ";
            }
            variant.glsl += program.glsl;
            // A variant with keywords A and B gets keywords { "A" "B" } in front of its index; the
            // one without keywords gets no keywords block at all.
            if (!keywordBlock.empty())
                keywordBlock = "keywords { " + keywordBlock + "} ";
            // The records follow kGLSLVersions; the sub-programs name them in
            // the order of QUELT_GLSL_RECORDS (ES 3 before ES 2.0).
            for (const auto& [api, version] : kGLSLSubPrograms)
                subPrograms += std::string("subprogram \"") + api + "\" { " + keywordBlock + "gpuprogramindex " +
                               std::to_string(record + version) + " } ";
            // Moves on by a whole variant: the second one's references are glcore 4, gles3 6, gles
            // 5 and opengl 7.
            record += kGLSLVersionCount;
            variant.d3d9 = FindD3D9Pair(program.glsl, variant.keywords);
            if (variant.d3d9 != nullptr)
            {
                // The vertex reference takes its number first and the pixel one the next, the
                // order in which the records are pushed later. Swapping these statements would
                // exchange the stages.
                d3d9Vertex +=
                    "subprogram \"d3d9\" { " + keywordBlock + "gpuprogramindex " + std::to_string(d3d9Record++) + " } ";
                d3d9Pixel +=
                    "subprogram \"d3d9\" { " + keywordBlock + "gpuprogramindex " + std::to_string(d3d9Record++) + " } ";
            }
            variant.d3d12 = FindD3D12Pair(program.glsl, variant.keywords);
            if (variant.d3d12 != nullptr)
            {
                d3d12Vertex += "subprogram \"d3d11\" { " + keywordBlock + "gpuprogramindex " +
                               std::to_string(d3d12Record++) + " } ";
                d3d12Pixel += "subprogram \"d3d11\" { " + keywordBlock + "gpuprogramindex " +
                              std::to_string(d3d12Record++) + " } ";
            }
            built.variants.push_back(std::move(variant));
        }
        // The closing @ keeps program 1's marker from matching the start of program 11's.
        const std::string marker = "@" + std::to_string(p) + "@";
        for (size_t at = built.text.find(marker); at != std::string::npos; at = built.text.find(marker, at))
        {
            // The insertion lands in front of the marker and pushes it along, so the growth of the
            // text is added to the position before the marker is replaced. It is 0 when nothing
            // was inserted.
            const size_t before = built.text.size();
            // The Direct3D 11 sub-programs first, for the renderer that keeps
            // every one.
            InsertAtProgramStart(built.text, at, d3d12Vertex + d3d9Vertex, d3d12Pixel + d3d9Pixel);
            at += built.text.size() - before;
            // The search goes on behind the replacement, so the inserted references are not
            // scanned again.
            built.text.replace(at, marker.size(), subPrograms);
            at += subPrograms.size();
        }
    }
    return built;
}

// Every team-made shader, the terrain's after the others.
const std::vector<BuiltTeamMadeShader>& AllTeamMadeShaders()
{
    // Built on the first call, under the language's guard for function statics, and const from
    // then on. The pointers into it that this file hands out and uses as map keys rely on the list
    // never changing or moving.
    static const std::vector<BuiltTeamMadeShader> built = []
    {
        std::vector<BuiltTeamMadeShader> all;
        size_t count = 0;
        const TeamMadeShader* shaders = TeamMadeShaders(count);
        for (size_t i = 0; i < count; ++i)
            all.push_back(BuildTeamMadeShader(shaders[i]));
        size_t terrainCount = 0;
        const TeamMadeShader* terrain = TerrainTeamMadeShaders(terrainCount);
        for (size_t i = 0; i < terrainCount; ++i)
            all.push_back(BuildTeamMadeShader(terrain[i]));
        return all;
    }();
    return built;
}

// Exact, case-sensitive match on the file name. The first match wins, so a terrain shader is found
// only if no earlier shader has its name. Null for a null or unknown name.
const BuiltTeamMadeShader* FindTeamMadeShader(const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;
    for (const BuiltTeamMadeShader& shader : AllTeamMadeShaders())
        if (std::strcmp(shader.source->fileName, fileName) == 0)
            return &shader;
    return nullptr;
}

// Writes the low byte first whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The length written is the text's own, without the padding. Zeros then fill up to a multiple of
// four counted from the start of the buffer, so a record has to begin at offset 0 of its vector.
// "abcde" in an empty buffer takes 4 + 5 + 3 = 12 bytes; an empty string is just the zero length.
void AppendString(std::vector<uint8_t>& out, const std::string& text)
{
    AppendU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}
} // namespace

// The pointer stays valid for the life of the process's shader list; null for an unknown name.
const char* TeamMadeShaderText(const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    return shader != nullptr ? shader->text.c_str() : nullptr;
}

// The order of these rows is the order of a variant's GLSL records, and kGLSLSubPrograms names
// them by position (ES 2.0 is 1, ES 3 is 2). Moving a row means changing the indices there as
// well.
const GLSLVersionLine kGLSLVersions[kGLSLVersionCount] = {
    {kShaderGpuProgramGLCore32, "#version 150\n"},
    {kShaderGpuProgramGLES, "#version 100\n"},
    {kShaderGpuProgramGLES3, "#version 300 es\n"},
    // The legacy device binds a vertex input by the channel its name
    // spells.
    {kShaderGpuProgramGLLegacy, "#version 120\n"
                                "#define _glesVertex Vertex\n#define _glesColor Color\n#define _glesNormal Normal\n"
                                "#define _glesMultiTexCoord0 TexCoord\n#define _glesMultiTexCoord1 TexCoord1\n"
                                "#define _glesMultiTexCoord2 TexCoord2\n#define _glesMultiTexCoord3 TexCoord3\n"
                                "#define _glesTANGENT Tangent\n"},
};

// The entries point into the shader list's own strings and keyword lists, and the GLSL comes
// without a #version line, so a caller that compiles it has to put one of kGLSLVersions in front.
std::vector<TeamMadeGLSLProgram> TeamMadeGLSLPrograms()
{
    std::vector<TeamMadeGLSLProgram> programs;
    for (const BuiltTeamMadeShader& shader : AllTeamMadeShaders())
        for (const TeamMadeVariant& variant : shader.variants)
            programs.push_back({shader.source->fileName, variant.glsl.c_str(), variant.program, &variant.keywords});
    return programs;
}

// Writes a header of five words, the keywords, the code with its length, and four closing zero
// words. Without keywords, 10 bytes of code give 20 + 4 + 4 + 10 = 38, padded to 40, then 16 more:
// 56 bytes.
std::vector<uint8_t> WriteGLSLSubProgramRecord(int programType, const std::string& code,
                                               const std::vector<std::string>& keywords)
{
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        AppendString(record, keyword);
    // The length is that of the code alone; a reader has to skip the padding to the next multiple
    // of four by itself.
    AppendU32(record, uint32_t(code.size()));
    record.insert(record.end(), code.begin(), code.end());
    while (record.size() % 4 != 0)
        record.push_back(0);
    // The device binds the vertex inputs and reflects the parameters from
    // the text itself: no channels, groups or resources here.
    for (int i = 0; i < 4; ++i)
        AppendU32(record, 0);
    return record;
}

// Puts five header bytes before the assembled container, or returns nothing when assembly fails.
// The texture count serves for views and samplers alike, as each texture uses the sampler of its
// own slot. Two entries in moreTextures make 4, since slots 0 and 1 stay reserved for the first
// two textures. A buffer slot of -1 gives 0 constant buffers, slot 0 gives 1.
static std::vector<uint8_t> D3D12ProgramBlob(const TeamMadeD3D12Stage& stage)
{
    std::vector<uint8_t> container;
    std::string error;
    if (!AssembleDxbc("team-made", stage.source, &container, &error))
        return {};
    // The slots run to the last texture's.
    const uint8_t textures = uint8_t(!stage.moreTextures.empty()      ? 2 + stage.moreTextures.size()
                                     : stage.secondTexture != nullptr ? 2
                                     : stage.texture != nullptr       ? 1
                                                                      : 0);
    // The resource counts: views, constant buffers, samplers, others.
    std::vector<uint8_t> blob = {1, textures, uint8_t(stage.bufferSlot + 1), textures, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}

// Shares its opening layout with the GLSL record, but goes on to describe bindings, parameters and
// resources, which the GLSL record leaves at zero. A stage that does not assemble gives an empty
// record.
std::vector<uint8_t> WriteD3D12SubProgramRecord(const TeamMadeD3D12Stage& stage,
                                                const std::vector<std::string>& keywords)
{
    const std::vector<uint8_t> blob = D3D12ProgramBlob(stage);
    if (blob.empty())
        return {};
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(stage.programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        AppendString(record, keyword);
    AppendU32(record, uint32_t(blob.size()));
    record.insert(record.end(), blob.begin(), blob.end());
    while (record.size() % 4 != 0)
        record.push_back(0);
    AppendU32(record, 0);
    AppendU32(record, uint32_t(stage.bindings.size()));
    for (const std::pair<int, int>& binding : stage.bindings)
    {
        AppendU32(record, uint32_t(binding.first));
        AppendU32(record, uint32_t(binding.second));
    }
    // Group 0 (nothing outside constant buffers), then the one buffer.
    const bool buffer = stage.bufferSlot >= 0;
    // Group 0 is written even when it holds nothing, so a stage without a buffer counts 1 group,
    // not 0.
    AppendU32(record, buffer ? 2 : 1);
    AppendString(record, "");
    AppendU32(record, 0);
    AppendU32(record, 0);
    if (buffer)
    {
        AppendString(record, kTeamMadeD3D12BufferName);
        AppendU32(record, uint32_t(stage.bufferSize));
        AppendU32(record, uint32_t(stage.parameters.size()));
        for (const TeamMadeD3D12Parameter& parameter : stage.parameters)
        {
            AppendString(record, parameter.name);
            AppendU32(record, 0); // float
            // Rows and columns: a float is one of each.
            AppendU32(record, parameter.scalar ? 1 : 4);
            AppendU32(record, parameter.scalar ? 1 : 4);
            AppendU32(record, parameter.matrix ? 1 : 0);
            AppendU32(record, 0);
            AppendU32(record, uint32_t(parameter.offset));
        }
    }
    // Has to equal the number of entries the blocks below write, so each of their conditions
    // appears here again: a buffer, two textures and one more texture make 4. A new kind of entry
    // needs its term in this sum.
    AppendU32(record, uint32_t((buffer ? 1 : 0) + (stage.texture != nullptr ? 1 : 0) +
                               (stage.secondTexture != nullptr ? 1 : 0) + stage.moreTextures.size()));
    if (buffer)
    {
        AppendString(record, kTeamMadeD3D12BufferName);
        AppendU32(record, kRecordResourceConstantBufferBinding);
        AppendU32(record, uint32_t(stage.bufferSlot));
        AppendU32(record, 0);
    }
    if (stage.texture != nullptr)
    {
        AppendString(record, stage.texture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 0);
        // The sampler sits above the low eight bits and the dimension within them, so a dimension
        // must stay below 256. Sampler 1 with dimension 2 would be 0x102.
        AppendU32(record, (0u << 8) | uint32_t(stage.textureDimension)); // sampler 0
    }
    if (stage.secondTexture != nullptr)
    {
        AppendString(record, stage.secondTexture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 1);
        AppendU32(record, (1u << 8) | uint32_t(stage.secondTextureDimension)); // sampler 1
    }
    for (size_t i = 0; i < stage.moreTextures.size(); ++i)
    {
        // Slots 0 and 1 belong to the two named textures, so the list starts at 2 even if one of
        // those is null.
        const uint32_t slot = uint32_t(2 + i);
        AppendString(record, stage.moreTextures[i]);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, slot);
        // The list of dimensions may be shorter than the list of textures; entries past its end
        // take 2.
        const uint32_t dimension =
            i < stage.moreTextureDimensions.size() ? uint32_t(stage.moreTextureDimensions[i]) : 2u;
        AppendU32(record, (slot << 8) | dimension); // its own sampler
    }
    return record;
}

namespace
{
// A team-made shader's records, assembled from its fixed sources.
std::vector<std::vector<uint8_t>> AssembleTeamMadeShaderRecords(const BuiltTeamMadeShader* shader)
{
    // Three separate walks over the variants, not one, because the text numbers all GLSL records
    // before any Direct3D one. A record that failed to assemble is still pushed, empty, so the
    // ones after it keep their numbers.
    std::vector<std::vector<uint8_t>> records;
    for (const TeamMadeVariant& variant : shader->variants)
        for (const GLSLVersionLine& version : kGLSLVersions)
            records.push_back(WriteGLSLSubProgramRecord(version.programType, std::string(version.line) + variant.glsl,
                                                        variant.keywords));
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d9 != nullptr)
        {
            records.push_back(WriteD3D9SubProgramRecord(*variant.d3d9->vertex, variant.keywords));
            records.push_back(WriteD3D9SubProgramRecord(*variant.d3d9->pixel, variant.keywords));
        }
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d12 != nullptr)
        {
            records.push_back(WriteD3D12SubProgramRecord(*variant.d3d12->vertex, variant.keywords));
            records.push_back(WriteD3D12SubProgramRecord(*variant.d3d12->pixel, variant.keywords));
        }
    return records;
}

// A list of records as one entry's bytes: the count, then each record's
// size and bytes.
std::string PackRecordList(const std::vector<std::vector<uint8_t>>& records)
{
    // One record of 8 bytes packs to 4 + 4 + 8 = 16 bytes. UnpackRecordList reads exactly this
    // form, so the two change together.
    std::vector<uint8_t> bytes;
    AppendU32(bytes, uint32_t(records.size()));
    for (const std::vector<uint8_t>& record : records)
    {
        AppendU32(bytes, uint32_t(record.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return std::string(bytes.begin(), bytes.end());
}

// Succeeds only when the bytes are used up exactly. On failure the output may hold some of the
// records already read, so the caller must not use it.
bool UnpackRecordList(const std::string& bytes, std::vector<std::vector<uint8_t>>* records)
{
    size_t at = 0;
    // Reads one low-byte-first number and moves on. The position never passes the end, so the
    // subtraction cannot wrap.
    auto next = [&](uint32_t* value)
    {
        if (bytes.size() - at < 4)
            return false;
        *value = 0;
        // Going through uint8_t stops a byte of 0x80 or more from being sign-extended over the
        // higher bytes where char is signed.
        for (int i = 0; i < 4; ++i)
            *value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        at += 4;
        return true;
    };
    uint32_t count = 0;
    if (!next(&count))
        return false;
    records->clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t size = 0;
        // Compares the size with the bytes that remain rather than adding it to the position, so a
        // huge size in a damaged entry cannot overflow the test.
        if (!next(&size) || bytes.size() - at < size)
            return false;
        records->emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
        at += size;
    }
    return at == bytes.size();
}
} // namespace

// An empty folder turns the cache off: the key stays empty, and both the load and the store are
// skipped.
std::vector<std::vector<uint8_t>> TeamMadeShaderRecordsThroughCache(const char* fileName,
                                                                    const std::string& cacheFolder)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return {};
    const std::string key = cacheFolder.empty() ? std::string() : BuiltInCompileKey("team-made shader", {fileName});
    CachedScriptCompile entry;
    std::vector<std::vector<uint8_t>> records;
    // An entry that loads but does not unpack counts as a miss; the assignment below replaces
    // whatever was partly read.
    if (!key.empty() && LoadCachedScriptCompile(cacheFolder, key, &entry) && UnpackRecordList(entry.assembly, &records))
        return records;
    records = AssembleTeamMadeShaderRecords(shader);
    if (!key.empty())
        StoreCachedScriptCompile(cacheFolder, key, PackRecordList(records), {});
    return records;
}

// Returns a copy of the kept records, or an empty list for an unknown name.
std::vector<std::vector<uint8_t>> TeamMadeShaderRecords(const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return {};
    // The sources are fixed: each shader is assembled once a process, not
    // for every game a process builds, and with the builder's compile cache
    // once a build of the builder, not for every game the tests build.
    static std::mutex mutex;
    static std::map<const BuiltTeamMadeShader*, std::vector<std::vector<uint8_t>>> assembled;
    // Held while assembling too, so threads asking for the same shader at once wait for one
    // assembly instead of each doing their own. Requests for other shaders wait as well.
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = assembled.find(shader);
    if (found == assembled.end())
    {
        // Read only when a shader is not in the map yet, so changing the variable later has no
        // effect on shaders already assembled. When it is unset, the empty string turns the cache
        // off.
        const char* cacheFolder = std::getenv("QUELT_SCRIPT_COMPILE_CACHE");
        found = assembled.emplace(shader, TeamMadeShaderRecordsThroughCache(fileName, cacheFolder ? cacheFolder : ""))
                    .first;
    }
    return found->second;
}

// Keeps the order of the Direct3D 11 records: entry i belongs to records 2i and 2i + 1 counted
// from the first of them. The keywords and the pair are borrowed from the shader list.
std::vector<TeamMadeD3D12Variant> TeamMadeD3D12Variants(const char* fileName)
{
    std::vector<TeamMadeD3D12Variant> variants;
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return variants;
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d12 != nullptr)
            variants.push_back({variant.program, &variant.keywords, variant.d3d12});
    return variants;
}

// The same for Direct3D 9, whose records come right after the GLSL ones.
std::vector<TeamMadeD3D9Variant> TeamMadeD3D9Variants(const char* fileName)
{
    std::vector<TeamMadeD3D9Variant> variants;
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return variants;
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d9 != nullptr)
            variants.push_back({variant.program, &variant.keywords, variant.d3d9});
    return variants;
}

// Differs from the Direct3D 11 record in that the code is the bare token stream with no header
// bytes, and the parameters stand in group 0 with registers instead of in a buffer with offsets.
// Empty when the stage does not assemble.
std::vector<uint8_t> WriteD3D9SubProgramRecord(const TeamMadeD3D9Stage& stage, const std::vector<std::string>& keywords)
{
    std::vector<uint32_t> tokens;
    std::string error;
    if (!AssembleShaderModel3("team-made", stage.source, &tokens, &error))
        return {};
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(stage.programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        AppendString(record, keyword);
    // The code: the token stream as the device takes it.
    AppendU32(record, uint32_t(tokens.size() * 4));
    // Tokens are whole words, so this code needs no padding: 50 tokens are 200 bytes.
    for (uint32_t token : tokens)
        AppendU32(record, token);
    AppendU32(record, 0);
    AppendU32(record, uint32_t(stage.bindings.size()));
    for (const std::pair<int, int>& binding : stage.bindings)
    {
        AppendU32(record, uint32_t(binding.first));
        AppendU32(record, uint32_t(binding.second));
    }
    // Group 0 alone: the parameters by register, no constant buffers.
    AppendU32(record, 1);
    AppendString(record, "");
    AppendU32(record, 0);
    AppendU32(record, uint32_t(stage.parameters.size()));
    for (const TeamMadeD3D9Parameter& parameter : stage.parameters)
    {
        AppendString(record, parameter.name);
        AppendU32(record, 0); // float
        // Rows and columns: a float is one of each.
        AppendU32(record, parameter.matrix ? 4 : 1);
        // A float comes out as 1 by 1, a vector as 1 by 4 and a matrix as 4 by 4, the last also
        // flagged as a matrix by the next word.
        AppendU32(record, parameter.scalar ? 1 : 4);
        AppendU32(record, parameter.matrix ? 1 : 0);
        AppendU32(record, 0);
        AppendU32(record, uint32_t(parameter.reg));
    }
    // Must match the entries written below, as in the Direct3D 11 record, but with no term for a
    // buffer.
    AppendU32(record, uint32_t((stage.texture != nullptr ? 1 : 0) + (stage.secondTexture != nullptr ? 1 : 0) +
                               stage.moreTextures.size()));
    if (stage.texture != nullptr)
    {
        AppendString(record, stage.texture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 0);
        AppendU32(record, (0u << 8) | uint32_t(stage.textureDimension)); // sampler 0
    }
    if (stage.secondTexture != nullptr)
    {
        AppendString(record, stage.secondTexture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 1);
        AppendU32(record, (1u << 8) | uint32_t(stage.secondTextureDimension)); // sampler 1
    }
    for (size_t t = 0; t < stage.moreTextures.size(); ++t)
    {
        const uint32_t sampler = uint32_t(2 + t);
        AppendString(record, stage.moreTextures[t]);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, sampler);
        const uint32_t dimension =
            t < stage.moreTextureDimensions.size() ? uint32_t(stage.moreTextureDimensions[t]) : 2u;
        AppendU32(record, (sampler << 8) | dimension);
    }
    return record;
}

// Copies the pointers, not the names, which stay in the shader tables. Empty both for an unknown
// shader and for one without dependencies.
std::vector<const char*> TeamMadeShaderDependencies(const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr || shader->source->dependencyFiles == nullptr)
        return {};
    return std::vector<const char*>(shader->source->dependencyFiles,
                                    shader->source->dependencyFiles + shader->source->dependencyCount);
}

// The text and the records come from the same built shader, which is what makes the indices in the
// text fit. Null for an unknown name, before any object is created.
Shader* CreateTeamMadeShaderAsset(GameBuilder& builder, const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return nullptr;
    return &CreateShaderAsset(builder, shader->text.c_str(), TeamMadeShaderRecords(fileName));
}

// A count, then an offset and size for each record, then the records' bytes. An empty record keeps
// its place in the table with size 0, so indices still hold.
std::vector<uint8_t> PackSubProgramRecords(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> blob;
    AppendU32(blob, uint32_t(records.size()));
    // Offsets count from the start of the blob, so the first one skips the count and the table.
    // Records of 56 and 40 bytes start at 20 and 76, and the blob is 116 bytes long.
    uint32_t offset = uint32_t(4 + 8 * records.size());
    for (const std::vector<uint8_t>& record : records)
    {
        AppendU32(blob, offset);
        AppendU32(blob, uint32_t(record.size()));
        offset += uint32_t(record.size());
    }
    for (const std::vector<uint8_t>& record : records)
        blob.insert(blob.end(), record.begin(), record.end());
    return blob;
}

// With no records the shader gets its text alone and no blob is set.
Shader& CreateShaderAsset(GameBuilder& builder, const QueltStr& text, const std::vector<std::vector<uint8_t>>& records)
{
    Shader& shader = builder.CreateObject<Shader>();
    if (!records.empty())
    {
        const std::vector<uint8_t> blob = PackSubProgramRecords(records);
        // LZ4_compressBound gives the worst-case size, so even data that does not compress fits in
        // the buffer.
        std::vector<uint8_t> packed(size_t(LZ4_compressBound(int(blob.size()))));
        const int packedSize =
            LZ4_compress_default(reinterpret_cast<const char*>(blob.data()), reinterpret_cast<char*>(packed.data()),
                                 int(blob.size()), int(packed.size()));
        // Cuts the buffer to the bytes really written. An LZ4 block does not carry its unpacked
        // size, which is why the blob's size is passed along with it below.
        packed.resize(size_t(packedSize > 0 ? packedSize : 0));
        shader.SetStoredSubProgramBlob(uint32_t(blob.size()), packed);
    }
    shader.SetScriptForStorage(text);
    return shader;
}

// Objects of other types, and null pointers, fail the cast and are skipped, so the whole object
// list can be passed in. The shaders are added in the list's order.
void AddShadersToNameMap(ScriptMapper& mapper, const std::vector<Object*>& objects)
{
    for (Object* object : objects)
        if (Shader* shader = dynamic_cast<Shader*>(object))
            mapper.AddShader(*shader);
}
