// Reading a 256 x 256 render texture back into an RGBA32 image: the device's
// read-back (bindings kept, format checks, error test) against one bare
// glReadPixels into the same bytes, on a surfaceless context.
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkContextGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/Textures/Image.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kSize = 256;
constexpr int kReads = 200;
} // namespace

static void BM_ReadbackImageVsRawGL(benchmark::State& state)
{
    BenchmarkContextGLES context(state);
    if (!context.IsReady())
        return;
    {
        GLFunctionsGLES& gl = context.GL();
        RenderSurfaceGLES surface = context.MakeTarget(201, kSize);
        const GLuint texture = FindTextureRecordGLES(201)->name;
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(0, framebuffer);
        gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        gl.Clear(GL_COLOR_BUFFER_BIT, color, 1.0f, 0);

        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        const ReadSourceGLES source{framebuffer, &surface};
        bool ok = true;
        const bench::BesideSeconds seconds = bench::TimeBeside(
            state,
            [&]
            {
                for (int i = 0; i < kReads; ++i)
                    ok = ReadbackImageGLES(gl, source, image, 0, 0, kSize, kSize, 0, 0) && ok;
            },
            [&]
            {
                for (int i = 0; i < kReads; ++i)
                {
                    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
                    gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                }
            });
        if (!ok || pixels[1] != 128)
            state.SkipWithError("the read-back failed");
        gl.BindFramebuffer(0, 0);
        gl.BindFramebuffer(1, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        DeleteTextureGLES(gl, 201);
        // The copy of the pixels dominates; the checks and bindings around it
        // cost little beside it.
        bench::ReportRatio(state, seconds, "glReadPixels", 1.2);
    }
}
BENCHMARK(BM_ReadbackImageVsRawGL)->Unit(benchmark::kMillisecond);
