/*
 * Looks up a built-in GLSL source by asset file name and wraps it in a compute shader object with
 * one variant holding one kernel. Adding a row to the table is enough to offer another shader.
 */
#include "Tools/GameBuilder/ComputeShaderWriter.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cstring>

namespace
{
struct TeamComputeShader
{
    const char* fileName;
    const char* kernel;
    const char* source;
};

// "CSDouble": multiplies the integers of "Values" by "_Factor", 64 to a group.
const char kDoubleSource[] = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Values { int values[]; };
uniform int _Factor;
void main()
{
    values[gl_GlobalInvocationID.x] *= _Factor;
}
)";

const TeamComputeShader kTeamComputeShaders[] = {
    {"Quelt-Double.compute", "CSDouble", kDoubleSource},
};
} // namespace

ComputeShader* CreateTeamMadeComputeShaderAsset(GameBuilder& builder, const char* fileName)
{
    for (const TeamComputeShader& team : kTeamComputeShaders)
    {
        if (std::strcmp(team.fileName, fileName) != 0)
            continue;
        // Created only after a name matched, so a null return leaves no unused object in the
        // builder.
        ComputeShader& shader = builder.CreateObject<ComputeShader>();
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLCore;
        // The lowest Core level: every Core device of a higher one picks it.
        variant.targetLevel = kGfxLevelCore32;
        variant.resourcesResolved = false;
        ComputeShaderKernel kernel;
        kernel.name.name.Init(team.kernel);
        // The extra byte copies the terminating zero, so the stored code can be read as a C
        // string.
        kernel.code.assign(team.source, team.source + std::strlen(team.source) + 1);
        // The kernel goes in before the variant is pushed, so the shader receives it complete.
        variant.kernels.push_back(kernel);
        shader.GetVariants().push_back(variant);
        return &shader;
    }
    return nullptr;
}
