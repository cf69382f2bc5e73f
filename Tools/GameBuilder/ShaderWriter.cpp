#include "Tools/GameBuilder/ShaderWriter.h"

#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <lz4.h>

#include <cstring>

namespace
{
// Passes any renderer runs: a vertex program that takes the position and
// the first texture coordinate, and a fragment program.
#define QUELT_BUILTIN_PROGRAMS                                                                                         \
    "program \"vp\" { subprogram { \"builtin vertex\" bind \"vertex\" vertex bind \"texcoord\" texcoord0 } } "        \
    "program \"fp\" { subprogram { \"builtin fragment\" } } "

// Shader language keywords match in any case: the team writes them in lower
// case, so the built-in shaders exercise that too.
const char kErrorShader[] = "shader \"Hidden/InternalErrorShader\" {\n"
                            "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                            "  pass { " QUELT_BUILTIN_PROGRAMS "}\n"
                            "}\n"
                            "}\n";

// Pass i clears what the bits of i ask: 1 colour, 2 depth, 4 stencil.
#define QUELT_CLEAR_STATE "ztest always cull off "
#define QUELT_CLEAR_STENCIL "stencil { ref 0 comp always pass replace } "
const char kClearShader[] =
    "shader \"Hidden/Internal-Clear\" {\n"
    "subshader { tags { \"Queue\" = \"Overlay\" }\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite off " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite off " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite on " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite on " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite off " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite off " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite on " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite on " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "}\n"
    "}\n";

const char kBlitCopyShader[] = "shader \"Hidden/BlitCopy\" {\n"
                               "properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
                               "subshader {\n"
                               "  pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                               "}\n"
                               "fallback off\n"
                               "}\n";

struct TeamMadeShader
{
    const char* fileName;
    const char* text;
};
const TeamMadeShader kTeamMadeShaders[] = {
    {"Internal-ErrorShader.shader", kErrorShader},
    {"Internal-Clear.shader", kClearShader},
    {"Internal-BlitCopy.shader", kBlitCopyShader},
};

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

const char* TeamMadeShaderText(const char* fileName)
{
    for (const TeamMadeShader& shader : kTeamMadeShaders)
        if (std::strcmp(shader.fileName, fileName) == 0)
            return shader.text;
    return nullptr;
}

std::vector<uint8_t> PackSubProgramRecords(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> blob;
    AppendU32(blob, uint32_t(records.size()));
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

Shader& CreateShaderAsset(GameBuilder& builder, const QueltStr& text, const std::vector<std::vector<uint8_t>>& records)
{
    Shader& shader = builder.CreateObject<Shader>();
    if (!records.empty())
    {
        const std::vector<uint8_t> blob = PackSubProgramRecords(records);
        std::vector<uint8_t> packed(size_t(LZ4_compressBound(int(blob.size()))));
        const int packedSize = LZ4_compress_default(reinterpret_cast<const char*>(blob.data()),
                                                    reinterpret_cast<char*>(packed.data()), int(blob.size()),
                                                    int(packed.size()));
        packed.resize(size_t(packedSize > 0 ? packedSize : 0));
        shader.SetStoredSubProgramBlob(uint32_t(blob.size()), packed);
    }
    shader.SetScriptForStorage(text);
    return shader;
}

void AddShadersToNameMap(ScriptMapper& mapper, const std::vector<Object*>& objects)
{
    for (Object* object : objects)
        if (Shader* shader = dynamic_cast<Shader*>(object))
            mapper.AddShader(*shader);
}
