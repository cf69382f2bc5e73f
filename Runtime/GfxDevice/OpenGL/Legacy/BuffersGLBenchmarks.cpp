// Ten thousand writes of 256 bytes into a dynamic buffer through the legacy
// device's mapped, explicitly flushed writes, against the same bytes sent
// with glBufferSubData into a buffer of the same size; and the same writes
// each followed by a draw of what was written, through the device against
// glBufferSubData and glDrawArrays called directly. Both sides wait for the
// driver at the end. The writes-only row stays near 1.6 (1.55 to 1.65 at
// loads of 45 to 65; 1.43 and 1.71 in two whole runs of the table; 1.04 to
// 1.48 pinned to one core at loads of 120 to 160) by the driver's cost of
// the mapped, explicitly flushed write the device must use (the profile is
// in BuffersGL.h: four driver entries and a transfer allocated and freed
// per write against one, this file's code 6% of the samples). Its aim is
// what that write allows: 1.8. With the draws the device is at the peer's
// cost, aim 1.3.
#include <GL/glew.h>

#include "Compat/WGL/WGL.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BenchmarkRuntimeFolderGLES.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/BuffersGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/GfxDeviceGL.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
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
        bench::ReportRatio(state, seconds, "glBufferSubData", 1.8);
        buffer.Destroy(bindings);
        glDeleteBuffers(1, &peer);
    }
    else
        state.SkipWithError("GLEW loaded no entry points");
    DestroyMasterGraphicsContext();
}
BENCHMARK(BM_LegacyBufferWritesVsBufferSubData)->Unit(benchmark::kMillisecond);

namespace
{
// Sixteen vertices of 16 bytes: one write is one triangle strip.
struct StripVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
constexpr int kStripVertices = int(kWriteBytes / sizeof(StripVertex));
} // namespace

static void BM_LegacyDeviceWritesAndDrawsVsDirectGL(benchmark::State& state)
{
    BenchmarkRuntimeFolderGLES folder;
    if (!WGLIsAvailableForTests())
    {
        state.SkipWithError("no OpenGL compatibility context from EGL on this machine (no Mesa llvmpipe?)");
        return;
    }
    std::unique_ptr<GfxDeviceGL, GfxDeviceGLDeleter> device(CreateGfxDeviceGL());
    if (device == nullptr)
    {
        state.SkipWithError("the legacy OpenGL device could not be made");
        return;
    }
    // Both sides draw into one small framebuffer of the benchmark's own.
    GLuint color = 0, framebuffer = 0;
    glGenRenderbuffersEXT(1, &color);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, color);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 16, 16);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, color);
    device->SetViewport(RectT<int>(0, 0, 16, 16));
    GfxDepthState noDepth;
    noDepth.depthFunc = 8;
    noDepth.depthWrite = 0;
    device->SetDepthState(device->CreateDepthState(noDepth));
    GfxRasterState noCull;
    noCull.cullMode = 0;
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));

    std::vector<StripVertex> strip(static_cast<size_t>(kStripVertices));
    for (int i = 0; i < kStripVertices; ++i)
        strip[size_t(i)] = {float(i % 2) * 0.5f - 0.25f, float(i / 2) / kStripVertices - 0.25f, 0, 255, 128, 0, 255};
    GfxBuffer* vertices = device->CreateVertexBuffer();
    device->UpdateBuffer(vertices, kGfxBufferUsageDynamic, 0, kBufferBytes, nullptr, 0);
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, kVertexInputVertex);
    assigns.Bind(kShaderChannelColor, kVertexInputColor);
    const VertexStreamSource stream{vertices, sizeof(StripVertex)};

    GLuint peer = 0;
    glGenBuffers(1, &peer);
    glBindBuffer(GL_ARRAY_BUFFER, peer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kBufferBytes), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const size_t slots = kBufferBytes / kWriteBytes;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangleStrip;
            range.vertexCount = uint32_t(kStripVertices);
            for (int i = 0; i < kWrites; ++i)
            {
                const size_t slot = size_t(i) % slots;
                void* write = device->BeginBufferWrite(vertices, slot * kWriteBytes, kWriteBytes);
                if (write != nullptr)
                    std::memcpy(write, strip.data(), kWriteBytes);
                device->EndBufferWrite(vertices, kWriteBytes);
                range.firstVertex = uint32_t(slot) * uint32_t(kStripVertices);
                device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, assigns);
            }
            glFinish();
        },
        [&]
        {
            // The state the device keeps is left to it: the peer's own
            // arrays go on and off around its loop.
            glBindBuffer(GL_ARRAY_BUFFER, peer);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, sizeof(StripVertex), nullptr);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(StripVertex), reinterpret_cast<const void*>(12));
            for (int i = 0; i < kWrites; ++i)
            {
                const size_t slot = size_t(i) % slots;
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(slot * kWriteBytes), GLsizeiptr(kWriteBytes), strip.data());
                glDrawArrays(GL_TRIANGLE_STRIP, GLint(slot) * kStripVertices, kStripVertices);
            }
            glFinish();
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            // What the device's cache shows must hold again.
            device->InvalidateState();
            device->SetDepthState(device->CreateDepthState(noDepth));
            device->SetRasterState(device->CreateRasterState(noCull));
            device->SetBlendState(device->CreateBlendState(GfxBlendState()));
        });
    bench::ReportRatio(state, seconds, "glBufferSubData and glDrawArrays", 1.3);
    device->DeleteBuffer(vertices);
    glDeleteBuffers(1, &peer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteRenderbuffersEXT(1, &color);
}
BENCHMARK(BM_LegacyDeviceWritesAndDrawsVsDirectGL)->Unit(benchmark::kMillisecond);
