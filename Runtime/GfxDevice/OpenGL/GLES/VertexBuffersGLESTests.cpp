/*
 * Runs the vertex, index and uniform buffer code against a real GL device and checks which GL
 * calls result and what lands in the buffers. Some tests swap an entry in the device's function
 * table for a hook that records the call and forwards it to the saved driver function. The hooks
 * share file-level globals, so a test saves the driver pointer before installing its hook and puts
 * it back before it ends. Others turn off a capability to force the path they need.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/VertexBuffersGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferListGLES.h"

#include <cstring>

namespace
{
GLuint gMappedAccess;
PFNGLMAPBUFFERRANGEPROC gDriverMap;
PFNGLMAPNAMEDBUFFERRANGEPROC gDriverMapNamed;
// Keeps just the access flags of the latest map call, so a test must read gMappedAccess before the
// next one.
void* APIENTRY RecordingMap(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    gMappedAccess = access;
    return gDriverMap(target, offset, length, access);
}
void* APIENTRY RecordingMapNamed(GLuint name, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    gMappedAccess = access;
    return gDriverMapNamed(name, offset, length, access);
}

int gSubDataCalls;
PFNGLBUFFERSUBDATAPROC gDriverSubData;
void APIENTRY CountingSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    ++gSubDataCalls;
    gDriverSubData(target, offset, size, data);
}
} // namespace

using VertexBuffersGLESTest = DeviceGLESTest;

TEST_F(VertexBuffersGLESTest, WritesNeverReachABufferTheGPUMayStillRead)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    gDriverMap = gl.glMapBufferRange;
    gDriverMapNamed = gl.glMapNamedBufferRange;
    // Both map entry points are hooked, so the flags are caught whether the device maps by target
    // or by buffer name.
    gl.glMapBufferRange = &RecordingMap;
    gl.glMapNamedBufferRange = &RecordingMapNamed;

    // A dynamic buffer drawn this frame gets a fresh GPU buffer.
    GLBufferGLES* dynamic = static_cast<GLBufferGLES*>(m_Device->CreateVertexBuffer());
    const char bytes[2048] = {};
    m_Device->UpdateBuffer(dynamic, kGfxBufferUsageDynamic, 0, sizeof(bytes), bytes, 0);
    DataBufferGLES* first = dynamic->GetGpuBuffer();
    // Marks the buffer as used by a draw, which is what makes EnsureGpuBuffer treat it as busy.
    first->RecordRender();
    // Offset 0 and size 0 ask for the whole 2048 bytes.
    void* at = m_Device->BeginBufferWrite(dynamic, 0, 0);
    ASSERT_NE(at, nullptr);
    m_Device->EndBufferWrite(dynamic, sizeof(bytes));
    EXPECT_NE(dynamic->GetGpuBuffer(), first);

    // A stream buffer appends unsynchronized into the one it has.
    GLBufferGLES* stream = static_cast<GLBufferGLES*>(m_Device->CreateVertexBuffer());
    m_Device->UpdateBuffer(stream, kGfxBufferUsageStream, 0, sizeof(bytes), bytes, 0);
    DataBufferGLES* streamGpu = stream->GetGpuBuffer();
    streamGpu->RecordRender();
    // Two 1024-byte halves fill the 2048-byte buffer. Both must stay in the same GPU buffer
    // although it was marked as drawn, and only the second, at offset 1024, may skip
    // synchronization.
    for (size_t offset : {size_t(0), size_t(1024)})
    {
        ASSERT_NE(m_Device->BeginBufferWrite(stream, offset, 1024), nullptr);
        m_Device->EndBufferWrite(stream, 1024);
        EXPECT_EQ(stream->GetGpuBuffer(), streamGpu);
        EXPECT_EQ((gMappedAccess & GL_MAP_UNSYNCHRONIZED_BIT) != 0, offset != 0) << offset;
    }
    gl.glMapBufferRange = gDriverMap;
    gl.glMapNamedBufferRange = gDriverMapNamed;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    m_Device->DeleteBuffer(dynamic);
    m_Device->DeleteBuffer(stream);
}

TEST_F(VertexBuffersGLESTest, WithoutMappingStaticStagingIsFreedAfterItsWrite)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    // Sends BeginWrite and EndWrite down the staging path even where the driver can map.
    GetGraphicsCaps().gl.hasMapBufferRange = false;
    for (int usage : {int(kGfxBufferUsageStatic), int(kGfxBufferUsageDynamic)})
    {
        GLBufferGLES* buffer = static_cast<GLBufferGLES*>(m_Device->CreateIndexBuffer());
        const uint16_t indices[4] = {0, 1, 2, 3};
        m_Device->UpdateBuffer(buffer, usage, 0, sizeof(indices), indices, 0);
        // Byte offset 2 and size 4 cover the second and third 16-bit index, so 7 and 8 replace the
        // values 1 and 2.
        uint16_t* write = static_cast<uint16_t*>(m_Device->BeginBufferWrite(buffer, 2, 4));
        ASSERT_NE(write, nullptr);
        write[0] = 7;
        write[1] = 8;
        m_Device->EndBufferWrite(buffer, 4);
        EXPECT_EQ(buffer->HasStaging(), usage != kGfxBufferUsageStatic) << usage;
        uint16_t back[4] = {};
        // Reads the data back from GL, so the check covers the upload and not just the staging
        // copy.
        m_Device->GetFunctions().glGetNamedBufferSubData(buffer->GetGpuBuffer()->GetName(), 0, sizeof(back), back);
        EXPECT_EQ(back[1], 7);
        EXPECT_EQ(back[2], 8);
        // Offset 6 plus 4 bytes is 10, beyond the 8 bytes of the buffer.
        EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 6, 4), nullptr) << "past the end";
        m_Device->DeleteBuffer(buffer);
    }
}

TEST_F(VertexBuffersGLESTest, UniformBuffersUploadOnlyWhatChanged)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GetGraphicsCaps().gl.hasDirectStateAccess = false;
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    UniformBufferListGLES list;
    list.Add(5, 64);
    list.Add(5, 64);
    list.Add(5, 128);
    EXPECT_EQ(list.GetCount(), 2u) << "one buffer per name and size";
    // Find records binding point 2 for the 64-byte buffer; the -1 below leaves the 128-byte one
    // without a binding point.
    const int entry = list.Find(5, 2, 64);
    const int unbound = list.Find(5, -1, 128);
    ASSERT_GE(entry, 0);
    gDriverSubData = gl.glBufferSubData;
    gl.glBufferSubData = &CountingSubData;
    gSubDataCalls = 0;
    list.Upload(gl);
    EXPECT_EQ(gSubDataCalls, 2) << "new buffers start dirty";
    // The 128-byte entry is uploaded last but never bound as a uniform buffer, so the binding of
    // the first entry is still current.
    EXPECT_EQ(gl.GetInteger(GL_UNIFORM_BUFFER_BINDING), GLint(list.GetBufferName(entry)));

    const uint32_t zero = 0, one = 1;
    // The CPU copy starts zero-filled, so writing a zero changes nothing.
    list.SetData(entry, 16, &zero, 4);
    EXPECT_FALSE(list.IsDirty(entry)) << "an equal value leaves it clean";
    list.SetData(unbound, 0, &one, 4);
    gSubDataCalls = 0;
    list.Upload(gl);
    EXPECT_EQ(gSubDataCalls, 1);
    // Offset 60 plus 8 bytes is 68, past the 64-byte copy, so not even the 4 bytes that would fit
    // are written.
    list.SetData(entry, 60, &one, 8);
    EXPECT_FALSE(list.IsDirty(entry)) << "a write past the end is refused";
    gl.glBufferSubData = gDriverSubData;
}
