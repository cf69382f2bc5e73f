// Ten thousand draws of a small lit, textured quad through the device
// (program, value stream, vertex inputs, per-draw matrices, draw) against a
// bare GL loop that sets the same program, uniforms, texture, attributes
// and index buffer before every draw. Both wait for the driver at the end.
#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/LitQuadGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexBuffersGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

namespace
{
// Shared by both loops, so that the two times cover the same number of draws.
constexpr int kDraws = 10000;
} // namespace

// Times quad.Draw() against hand-written GL on the same context and the same GL objects, so that
// the ratio shows the cost of the device layer alone.
static void BM_DrawsThroughTheDeviceVsBareGL(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES folder;
    if (!WGLIsAvailableForTests())
    {
        state.SkipWithError("no OpenGL context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    // The map exists before the device and is destroyed after it, on the failure path too.
    CreateTextureIdMap();
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45));
    if (device == nullptr)
    {
        DestroyTextureIdMap();
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    {
        // The inner block ends the quad's life before the device is deleted below, as the quad is
        // built on that device.
        LitQuadGLES quad(*device, 0.05f);
        if (!quad.IsReady())
            state.SkipWithError("the quad's program did not build");
        // The bare loop borrows the GL names and uniform locations the quad already has instead of
        // building its own objects.
        GLFunctionsGLES& gl = device->GetFunctions();
        const GLuint program = static_cast<GLShaderProgram*>(quad.program)->program;
        const GLint mvp = quad.output.parameters->GetPerDrawMatrix(kShaderPerDrawMatrixMVP).index;
        const GLint light = quad.output.parameters->GetValueParams()[size_t(quad.lightIndex)].index;
        const GLuint vertices = static_cast<GLBufferGLES*>(quad.vertexBuffer)->GetGpuBuffer()->GetName();
        const GLuint indices = static_cast<GLBufferGLES*>(quad.indexBuffer)->GetGpuBuffer()->GetName();
        const GLuint texture = FindTextureRecordGLES(LitQuadGLES::kTexture)->name;
        const float lightValue[4] = {0.0f, 0.0f, 0.5f, 0.0f};
        const GLsizei stride = sizeof(LitQuadGLES::Vertex);

        {
            const bench::BesideSeconds seconds = bench::TimeBeside(
                state,
                [&]
                {
                    for (int i = 0; i < kDraws; ++i)
                        quad.Draw();
                    // GL queues its work. Without a finish inside each timed part, one side's
                    // rendering could be charged to the other.
                    gl.glFinish();
                },
                [&]
                {
                    for (int i = 0; i < kDraws; ++i)
                    {
                        gl.glUseProgram(program);
                        // The program, uniforms and attributes are set again on each pass although
                        // they do not change, because the comparison is with a loop that caches
                        // nothing.
                        gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, Matrix4x4f::identity.GetPtr());
                        gl.glUniform4fv(light, 1, lightValue);
                        gl.glActiveTexture(GL_TEXTURE0);
                        gl.glBindTexture(GL_TEXTURE_2D, texture);
                        gl.glBindBuffer(GL_ARRAY_BUFFER, vertices);
                        // Locations 0, 2 and 3 are the ones BindVertexInputs gives to position,
                        // normal and first texcoord. The byte offsets follow from the floats
                        // before them: 3 x 4 = 12 for the normal, 6 x 4 = 24 for the texcoord.
                        gl.glEnableVertexAttribArray(0);
                        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
                        gl.glEnableVertexAttribArray(2);
                        gl.glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
                        gl.glEnableVertexAttribArray(3);
                        gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
                        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
                        // Six 16-bit indices make the quad's two triangles. The null pointer is
                        // offset 0 in the bound index buffer.
                        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
                    }
                    gl.glFinish();
                    // The device's caches must not believe what the loop changed.
                    device->InvalidateState();
                });
            bench::ReportRatio(state, seconds, "glUseProgram + glUniform + glDrawElements", 1.5);
        }
    }
    QUELT_DELETE(device, kMemGfxDevice);
    DestroyTextureIdMap();
}
BENCHMARK(BM_DrawsThroughTheDeviceVsBareGL)->Unit(benchmark::kMillisecond);
