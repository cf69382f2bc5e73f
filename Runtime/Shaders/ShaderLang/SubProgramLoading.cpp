/*
 * Builds the runtime programs of a shader from their parsed form. ConvertParsedProgram walks the
 * variants of one stage, leaves out those the device can not use and gets the others from
 * CreateSubProgram, which prefers the asset's binary record and falls back on the parsed
 * sub-program itself. Both ways end in CreateFromParsed, which attaches vertex channels,
 * constants, textures and buffers. Shader and pass names are taken from the current-name getters,
 * so those must be in place before a conversion starts.
 */
#include "Runtime/Shaders/ShaderLang/SubProgramLoading.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace ShaderLang
{
namespace
{
const int kKeywordShadowsNative = 11;
// The render texture format of native shadow maps.
const int kShadowMapRenderTextureFormat = 3;

// Mode 512: the message carries the shader asset's name.
void LogShaderDataError(const char* format, const Shader* asset)
{
    ShaderAssetServices& services = GetShaderAssetServices();
    const QueltStr name = services.GetShaderName(asset);
    DebugStringToFile(Format(format, name.c_str()).c_str(), 0, __FILE__, __LINE__, 512, services.GetInstanceID(asset));
}

bool HasNativeShadowMaps()
{
    // The null renderer counts as having native shadow maps, so their variants are kept there
    // whatever the caps say.
    return GetGfxDevice().GetRenderer() == kGfxRendererNull ||
           GetGraphicsCaps().supportsRenderTextureFormat[kShadowMapRenderTextureFormat];
}

SubProgram* CreateFromParsed(const ParsedSubProgram& parsed, PropertyNamesSet& names)
{
    SubProgram* subProgram =
        QUELT_NEW(SubProgram, kMemShader)(parsed.programType, parsed.code.data(), parsed.code.size(), parsed.keywords,
                                          nullptr, GetCurrentShaderName().c_str());
    subProgram->SetPassName(GetCurrentPassName());
    GfxDevice& device = GetGfxDevice();
    // For this renderer the sub-program is returned without the channels and parameters set up
    // below.
    if (device.GetRenderer() == 15)
        return subProgram;

    ChannelAssigns& channels = subProgram->GetChannels();
    // Bindings the sub-program already has after construction win; the parsed ones only fill an
    // empty set.
    if (channels.IsEmpty())
    {
        for (int input = 0; input < kParsedVertexInputCount; ++input)
        {
            const int channel = parsed.channels.channels[input];
            // A negative entry means the input has no channel, which is normal and not logged.
            if (channel < 0)
                continue;
            if (channel >= kShaderChannelCount)
            {
                ErrorString(Format("Invalid channel binding (%d to %d)", channel, input).c_str());
                continue;
            }
            channels.Bind(ShaderChannel(channel), VertexInputSlot(input));
        }
        // Channels in the used mask are also bound without a vertex input. A mask of 0x19 does
        // this for channels 0, 3 and 4.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if ((parsed.channels.usedChannels >> channel & 1) != 0)
                channels.Bind(ShaderChannel(channel), kVertexInputNone);
        // If nothing above gave a target, channel 0 feeds the vertex input, so the map is not left
        // empty.
        if (channels.GetTargetMap() == 0)
            channels.Bind(ShaderChannel(0), kVertexInputVertex);
    }

    GpuProgramParameters& params = subProgram->GetParameters();
    // The -1 marks parameters that lie outside any constant buffer.
    AddProgramParameters(params, parsed.matrixParams, parsed.vectorParams, -1, names);
    for (size_t i = 0; i < parsed.constantBuffers.size(); ++i)
    {
        const ParsedConstantBuffer& buffer = parsed.constantBuffers[i];
        // Buffers and bind points are matched by name. Without a match the bind point stays -1; if
        // several match, the last one counts.
        int bindPoint = -1;
        for (const ParsedConstantBufferBinding& binding : parsed.constantBufferBindings)
            if (binding.name == buffer.name)
                bindPoint = binding.bindIndex;
        // Rounded up to whole vectors; a size near the int limit stays below it.
        const int size =
            buffer.size <= 0 ? 0 : int(std::min<int64_t>((int64_t(buffer.size) + 15) & ~int64_t(15), INT_MAX & ~15));
        // The returned index ties the parameters added below to this buffer. The parameters and
        // the device get the same rounded size: 20 bytes become 32, while 64 stay 64.
        const int index = params.AddConstantBuffer(buffer.name.c_str(), size, bindPoint);
        device.RegisterConstantBuffer(FastPropertyName::IndexOf(buffer.name.c_str()), size);
        AddProgramParameters(params, buffer.matrixParams, buffer.vectorParams, index, names);
    }
    params.MakeReady();
    for (const ParsedTextureParam& texture : parsed.textureParams)
        params.AddTextureParam(texture.name.c_str(), texture.index, texture.samplerIndex,
                               TextureDimension(texture.dimension), &names);
    // There may be no GPU program here. One that needs more textures than the device has units is
    // marked unsupported, but its sub-program is still returned.
    GpuProgram* program = subProgram->GetGpuProgram();
    if (program != nullptr && int(parsed.textureParams.size()) > GetGraphicsCaps().maxTexUnits)
        program->SetNotSupported(true);
    for (const ParsedBufferParam& buffer : parsed.bufferParams)
        params.AddBufferParam(buffer.index, buffer.name.c_str(), 0, 0, &names);
    return subProgram;
}
} // namespace

bool IsProgramTypeUsable(int programType, const Shader*)
{
    return GpuProgramTypeUnsupported(programType) == 0;
}

void AddProgramParameters(GpuProgramParameters& params, const std::vector<ParsedMatrixParam>& matrices,
                          const std::vector<ParsedVectorParam>& vectors, int constantBuffer, PropertyNamesSet& names)
{
    // The name set is handed on with each parameter. A parsed matrix carries only its row count,
    // so the column count is passed as a fixed 4.
    for (const ParsedVectorParam& v : vectors)
        params.AddVectorParam(v.name.c_str(), v.index, ShaderParamType(v.type), v.dimension, constantBuffer, &names);
    for (const ParsedMatrixParam& m : matrices)
        params.AddMatrixParam(m.name.c_str(), m.index, ShaderParamType(m.type), m.rows, 4, constantBuffer, &names);
}

SubProgram* CreateSubProgram(const ParsedSubProgram& parsed, PropertyNamesSet& names, const Shader* asset)
{
    // An index of -1 means the parsed sub-program carries its own code and no record is looked up.
    if (parsed.gpuProgramIndex != -1)
    {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        if (!GetShaderAssetServices().GetSubProgramData(asset, parsed.gpuProgramIndex, begin, end))
        {
            LogShaderDataError("Failed to find expected binary shader data in '%s'.", asset);
        }
        else
        {
            // Reading the type first avoids parsing a whole record the device can not run. Type 0
            // goes on to the full reader, so a bad header ends in the error below instead of a
            // silent null.
            const int type = GetSubProgramRecordType(begin, end);
            if (type != 0 && !IsProgramTypeUsable(type, asset))
                return nullptr;
            // The reader does not set gpuProgramIndex, so the recursion ends only if a new
            // ParsedSubProgram starts with -1 there. The record is freed as soon as the recursive
            // call returns.
            std::unique_ptr<ParsedSubProgram> record(ReadSubProgramRecord(begin, end));
            if (record)
                return CreateSubProgram(*record, names, asset);
            LogShaderDataError("Failed to load GpuProgram from binary shader data in '%s'.", asset);
        }
    }
    // Reached without a record index, or after a logged failure to find or read the record; in
    // both cases the parsed type and code are used.
    if (!IsProgramTypeUsable(parsed.programType, asset))
        return nullptr;
    return CreateFromParsed(parsed, names);
}

Program* ConvertParsedProgram(int slot, const ParsedProgram& parsed, int gpuProgramID, PropertyNamesSet& names,
                              const Shader* asset)
{
    Program* program = QUELT_NEW(Program, kMemShader)(slot, parsed.subPrograms.size());
    program->SetGpuProgramID(gpuProgramID);
    for (size_t i = 0; i < parsed.subPrograms.size(); ++i)
    {
        const ParsedSubProgram& sub = *parsed.subPrograms[i];
        // Checked before anything is created, so a variant for native shadow maps costs nothing on
        // a device without them.
        if (sub.keywords.IsEnabled(kKeywordShadowsNative) && !HasNativeShadowMaps())
            continue;
        SubProgram* subProgram = CreateSubProgram(sub, names, asset);
        if (subProgram == nullptr)
            continue;
        // Only the first parsed entry has its GPU program created here; later variants are added
        // without that call.
        if (i == 0)
            subProgram->CreateGpuProgram();
        program->AddVariant(subProgram);
    }
    return program;
}
} // namespace ShaderLang
