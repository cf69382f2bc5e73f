// Switching between two render targets whose framebuffers are cached: the
// manager builds each set-up's key, finds its framebuffer and binds it with
// its viewport, against binding the two framebuffers and viewports straight
// on the driver, on a surfaceless context.
#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kSwitches = 200000;

RenderSurfaceGLES MakeTarget(GLFunctionsGLES& gl, TextureID id, int size)
{
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, kTexDim2D, id);
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(record->name, kTexDim2D);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
    RenderSurfaceGLES surface = {};
    surface.textureID = id;
    surface.width = surface.height = size;
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = 1;
    surface.formatRow = gl.GetEnumMap().renderTextureFormat[0];
    return surface;
}
} // namespace

static void BM_CachedRenderTargetSwitchVsRawGL(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES folder;
    if (!WGLIsAvailableForTests() || CreateMasterGraphicsContext(kGfxLevelCore45) != kGfxLevelCore45)
    {
        state.SkipWithError("no OpenGL 4.5 context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    CreateTextureIdMap();
    {
        GLFunctionsGLES gl;
        gl.Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
        gl.ResetStateCache(GLContextDefaultsGLES());
        RenderSurfaceGLES a = MakeTarget(gl, 101, 32), b = MakeTarget(gl, 102, 16);
        FramebufferManagerGLES manager(gl, nullptr);
        GfxRenderTargetSetup setups[2];
        setups[0].color[0] = RenderSurfaceHandle(&a);
        setups[1].color[0] = RenderSurfaceHandle(&b);
        for (GfxRenderTargetSetup& setup : setups)
        {
            setup.colorCount = 1;
            setup.cubemapFace = -1;
        }
        const GLuint framebuffers[2] = {manager.GetFramebuffer(setups[0]), manager.GetFramebuffer(setups[1])};
        const int sizes[2] = {32, 16};

        const bench::BesideSeconds seconds = bench::TimeBeside(
            state,
            [&] {
                for (int i = 0; i < kSwitches; ++i)
                {
                    manager.SetRenderTargets(setups[i & 1]);
                    manager.BindPending();
                }
            },
            [&] {
                for (int i = 0; i < kSwitches; ++i)
                {
                    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[i & 1]);
                    gl.glViewport(0, 0, sizes[i & 1], sizes[i & 1]);
                    gl.glScissor(0, 0, sizes[i & 1], sizes[i & 1]);
                }
            });
        manager.SetRenderTargets(manager.GetBackBufferSetup());
        manager.BindPending();
        for (TextureID id : {TextureID(101), TextureID(102)})
            DeleteTextureGLES(gl, id);
        // The key, its lookup and the bookkeeping of lazy binding on each switch
        // cost less than the three driver calls themselves.
        bench::ReportRatio(state, seconds, "glBindFramebuffer + glViewport + glScissor", 2.0);
    }
    DestroyTextureIdMap();
    DestroyMasterGraphicsContext();
}
BENCHMARK(BM_CachedRenderTargetSwitchVsRawGL)->Unit(benchmark::kMillisecond);
