// Ten thousand writes of 256 bytes into a dynamic buffer through the legacy
// device's mapped, explicitly flushed writes, against the same bytes sent
// with glBufferSubData into a buffer of the same size. Both wait for the
// driver at the end. (No draws: the legacy device has none of its own yet.)
#include <GL/glew.h>

#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/BuffersGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kWrites = 10000;
constexpr size_t kWriteBytes = 256;
constexpr size_t kBufferBytes = 64 * 1024;
} // namespace

static void BM_LegacyBufferWritesVsBufferSubData(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES folder;
    if (!WGLIsAvailableForTests() || CreateMasterGraphicsContext(kGfxLevelLegacyDesktop) != kGfxLevelLegacyDesktop)
    {
        state.SkipWithError("no OpenGL compatibility context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    if (LoadEntryPointsGL(nullptr))
    {
        GraphicsCaps caps;
        FillGraphicsCapsGL(caps, GetCurrentContextQueriesGL());
        std::vector<uint8_t> bytes(kWriteBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7);
        BufferBindingsGL bindings;
        GfxBufferGL buffer(kGfxBufferKindVertex);
        buffer.Update(bindings, 1, 0, kBufferBytes, nullptr);
        GLuint peer = 0;
        glGenBuffers(1, &peer);
        glBindBuffer(GL_ARRAY_BUFFER, peer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kBufferBytes), nullptr, GL_STREAM_DRAW);
        bindings.arrayBuffer = int(peer);
        const size_t slots = kBufferBytes / kWriteBytes;
        const bench::BesideSeconds seconds = bench::TimeBeside(
            state,
            [&]
            {
                for (int i = 0; i < kWrites; ++i)
                {
                    void* write = buffer.BeginWrite(bindings, (size_t(i) % slots) * kWriteBytes, kWriteBytes);
                    if (write != nullptr)
                        std::memcpy(write, bytes.data(), kWriteBytes);
                    buffer.EndWrite(bindings);
                }
                glFinish();
            },
            [&]
            {
                glBindBuffer(GL_ARRAY_BUFFER, peer);
                for (int i = 0; i < kWrites; ++i)
                    glBufferSubData(GL_ARRAY_BUFFER, GLintptr((size_t(i) % slots) * kWriteBytes),
                                    GLsizeiptr(kWriteBytes), bytes.data());
                glFinish();
                bindings.arrayBuffer = int(peer);
            });
        bench::ReportRatio(state, seconds, "glBufferSubData", 1.3);
        buffer.Destroy(bindings);
        glDeleteBuffers(1, &peer);
    }
    else
        state.SkipWithError("GLEW loaded no entry points");
    DestroyMasterGraphicsContext();
}
BENCHMARK(BM_LegacyBufferWritesVsBufferSubData)->Unit(benchmark::kMillisecond);
