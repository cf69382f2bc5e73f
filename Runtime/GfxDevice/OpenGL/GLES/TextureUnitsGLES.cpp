/*
 * Binds textures and shared sampler objects on numbered units and records what was requested
 * there. SetTexture makes a kind's sampler through CreateSamplerGLES on first use and reuses it on
 * other units. The records decide whether a sampler is bound again, while the texture goes to the
 * function table on each accepted call. Destroy needs a live context, since it deletes the
 * samplers before Reset clears the records.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUnitsGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <algorithm>

GLuint CreateSamplerGLES(GLFunctionsGLES& gl, int filter, int wrap, int anisoLevel)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    const GLint wrapMode = GLint(kWrapModeGLES[wrap == 0 ? 0 : 1]);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode);
    // Keeps the index inside the filter tables: -1 becomes 0 and 5 becomes 2.
    filter = std::max(0, std::min(filter, 2));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(kMagFilterGLES[filter]));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(kMinFilterGLES[0][filter]));
    if (caps.hasAnisoFilter && anisoLevel > 0)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, caps.maxAnisoLevel));
    return sampler;
}

void TextureUnitsGLES::Reset()
{
    // Records fall back to kSamplerNone, so a later request for that kind skips BindSampler; GL's
    // samplers must be unbound separately.
    for (TextureUnitGLES& unit : units)
        unit = TextureUnitGLES();
    unitsInUse = 0;
}

void TextureUnitsGLES::SetTexture(GLFunctionsGLES& gl, GLuint name, int dimension, int unit, int samplerKind)
{
    if (unit < 0 || unit >= kTextureUnitCountGLES)
        return;
    TextureUnitGLES& record = units[unit];
    gl.SetActiveTextureUnit(unit);
    if (GetGraphicsCaps().hasComputeShaders && record.samplerKind != samplerKind)
    {
        GLuint sampler = 0;
        if (samplerKind >= 0 && samplerKind < kSamplerKindCount)
        {
            // Kinds 0 and 1 clamp, 2 and 3 repeat; even kinds point, odd bilinear.
            if (samplers[samplerKind] == 0)
                samplers[samplerKind] = CreateSamplerGLES(gl, samplerKind & 1, samplerKind < 2 ? 1 : 0, 0);
            sampler = samplers[samplerKind];
        }
        gl.BindSampler(unit, sampler);
        record.samplerKind = samplerKind;
    }
    // A high-water mark, not a count: binding unit 20 alone gives 21.
    unitsInUse = std::max(unitsInUse, unit + 1);
    gl.BindTexture(name, TextureDimension(dimension));
    record.name = name;
    record.dimension = dimension;
}

void TextureUnitsGLES::Destroy(GLFunctionsGLES& gl)
{
    for (GLuint& sampler : samplers)
        if (sampler != 0)
        {
            gl.glDeleteSamplers(1, &sampler);
            sampler = 0;
        }
    Reset();
}
