#pragma once
// The set-up the OpenGL benchmarks share: a runtime folder, a surfaceless
// OpenGL Core 4.5 master context, the texture id map and an activated
// function table with its cache on; all of it goes at the end. Without a
// context the benchmark is skipped with the reason.

#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <benchmark/benchmark.h>

#include <memory>

class BenchmarkContextGLES
{
public:
    explicit BenchmarkContextGLES(benchmark::State& state)
    {
        if (!WGLIsAvailableForTests() || CreateMasterGraphicsContext(kGfxLevelCore45) != kGfxLevelCore45)
        {
            state.SkipWithError("no OpenGL 4.5 context from EGL on this machine (no Mesa llvmpipe?)");
            return;
        }
        CreateTextureIdMap();
        m_GL = std::make_unique<GLFunctionsGLES>();
        m_GL->Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
        m_GL->ResetStateCache(GLContextDefaultsGLES());
    }
    ~BenchmarkContextGLES()
    {
        if (m_GL == nullptr)
            return;
        m_GL.reset();
        DestroyTextureIdMap();
        DestroyMasterGraphicsContext();
    }
    BenchmarkContextGLES(const BenchmarkContextGLES&) = delete;
    BenchmarkContextGLES& operator=(const BenchmarkContextGLES&) = delete;

    bool IsReady() const { return m_GL != nullptr; }
    GLFunctionsGLES& GL() { return *m_GL; }

    // A colour surface over a new RGBA8 texture of the id, unbound after.
    RenderSurfaceGLES MakeTarget(TextureID id, int size)
    {
        GLFunctionsGLES& gl = *m_GL;
        GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, kTexDim2D, id);
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(record->name, kTexDim2D);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
        gl.BindTexture(0, kTexDim2D);
        RenderSurfaceGLES surface = {};
        surface.textureID = id;
        surface.width = surface.height = size;
        surface.samples = 1;
        surface.dim = kTexDim2D;
        surface.colorSurface = 1;
        surface.formatRow = gl.GetEnumMap().renderTextureFormat[0];
        return surface;
    }

private:
    BenchmarkRuntimeFolderGLES m_Folder;
    std::unique_ptr<GLFunctionsGLES> m_GL;
};
