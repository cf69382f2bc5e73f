#pragma once
// What the OpenGL / OpenGL ES device bound on each texture unit, and the
// four sampler objects of its sampler kinds. The device's records sit over
// the function table's cache: other code binds through that cache too, so a
// bind always goes to it and the cache drops the repeats. Device thread.

#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

class GLFunctionsGLES;

enum SamplerKindGLES
{
    kSamplerPointClamp = 0,
    kSamplerBilinearClamp = 1,
    kSamplerPointRepeat = 2,
    kSamplerBilinearRepeat = 3,
    kSamplerNone = 4,
    kSamplerKindCount = 4,
};

const int kTextureUnitCountGLES = 32;

struct TextureUnitGLES
{
    GLuint name = 0;
    int samplerKind = kSamplerNone;
    int dimension = 2;
};

struct TextureUnitsGLES
{
    TextureUnitGLES units[kTextureUnitCountGLES];
    int unitsInUse = 0;
    GLuint samplers[kSamplerKindCount] = {};

    // Forgets the records; the sampler objects stay (they belong to the
    // share group).
    void Reset();
    // Binds the texture and the kind's sampler on the unit.
    void SetTexture(GLFunctionsGLES& gl, GLuint name, int dimension, int unit, int samplerKind);
    // The context is gone: the records and the sampler objects' names are
    // dropped without GL calls; the samplers are made again on use.
    void ForgetNames()
    {
        Reset();
        for (GLuint& sampler : samplers)
            sampler = 0;
    }
    // Deletes the sampler objects.
    void Destroy(GLFunctionsGLES& gl);
};

// A sampler object of the filter (0 point, 1 bilinear) and wrap mode (0
// repeat, 1 clamp), without mip levels.
GLuint CreateSamplerGLES(GLFunctionsGLES& gl, int filter, int wrap, int anisoLevel);
