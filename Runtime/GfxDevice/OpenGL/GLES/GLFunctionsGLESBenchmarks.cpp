// Redundant texture binds and enables through the state cache against the
// same calls made straight to the driver, on a surfaceless context. Every
// call repeats the state already set, which is what the cache exists for.
#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
// Two calls per pass, so each side of the timing makes 2,000,000 calls.
constexpr int kRedundantCalls = 1000000;
} // namespace

// Times one loop through GLFunctionsGLES and one through its raw entry points, both on the same
// context and the same texture. The setup binds the texture and enables the depth test once before
// the clock starts, so even the first timed call on either side repeats existing state.
static void BM_RedundantBindsAndEnablesVsRawGL(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES folder;
    if (!WGLIsAvailableForTests() || CreateMasterGraphicsContext(kGfxLevelCore45) != kGfxLevelCore45)
    {
        state.SkipWithError("no OpenGL 4.5 context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    {
        // This inner scope ends the function table's life before the context is destroyed at the
        // bottom.
        GLFunctionsGLES functions;
        functions.Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
        // Activate alone does not make the cache valid. Without this reset the wrappers would
        // forward repeated calls and the two loops would measure nearly the same work.
        functions.ResetStateCache(GLContextDefaultsGLES());
        GLuint texture = 0;
        functions.glGenTextures(1, &texture);
        functions.SetActiveTextureUnit(0);
        functions.BindTexture(texture, kTexDim2D);
        functions.Enable(kGLCapDepthTest);

        const bench::BesideSeconds seconds = bench::TimeBeside(
            state,
            [&]
            {
                for (int i = 0; i < kRedundantCalls; ++i)
                {
                    functions.BindTexture(texture, kTexDim2D);
                    functions.Enable(kGLCapDepthTest);
                }
            },
            [&]
            {
                for (int i = 0; i < kRedundantCalls; ++i)
                {
                    functions.glBindTexture(GL_TEXTURE_2D, texture);
                    functions.glEnable(GL_DEPTH_TEST);
                }
            });
        functions.glDeleteTextures(1, &texture);
        bench::ReportRatio(state, seconds, "glBindTexture + glEnable", 0.25);
    }
    DestroyMasterGraphicsContext();
}
BENCHMARK(BM_RedundantBindsAndEnablesVsRawGL)->Unit(benchmark::kMillisecond);
