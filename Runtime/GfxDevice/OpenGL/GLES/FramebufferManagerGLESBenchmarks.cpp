// Switching between two render targets whose framebuffers are cached: the
// manager builds each set-up's key, finds its framebuffer and binds it with
// its viewport, against binding the two framebuffers and viewports straight
// on the driver, on a surfaceless context.
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkContextGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kSwitches = 200000;
} // namespace

static void BM_CachedRenderTargetSwitchVsRawGL(benchmark::State& state)
{
    BenchmarkContextGLES context(state);
    if (!context.IsReady())
        return;
    {
        GLFunctionsGLES& gl = context.GL();
        RenderSurfaceGLES a = context.MakeTarget(101, 32), b = context.MakeTarget(102, 16);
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
            [&]
            {
                for (int i = 0; i < kSwitches; ++i)
                {
                    manager.SetRenderTargets(setups[i & 1]);
                    manager.BindPending();
                }
            },
            [&]
            {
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
}
BENCHMARK(BM_CachedRenderTargetSwitchVsRawGL)->Unit(benchmark::kMillisecond);
