/*
 * Checks which driver calls the legacy buffers make, and in what order, by swapping five GLEW
 * function pointers for hooks that note a call as text and pass it on. The fixture saves the real
 * pointers once a context is up and puts them back afterwards, so a test clears the list, runs one
 * buffer operation and compares the strings. Contents are then read back from the driver, since a
 * right sequence of calls does not prove the bytes arrived. The memory buffer tests run without a
 * context and look at the bytes, the write range and the console output.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/BuffersGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"

#include <cstring>
#include <string>
#include <vector>

namespace buffers_gl_tests
{
// The calls of interest, recorded on their way to the driver.
struct Recorded
{
    std::vector<std::string> calls;
    PFNGLMAPBUFFERRANGEPROC mapRange = nullptr;
    PFNGLFLUSHMAPPEDBUFFERRANGEPROC flush = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
};
// Global because the hooks are plain C function pointers with no argument to carry a fixture; each
// hook reaches the list and the real entry point through it.
Recorded gRecorded;

void RecordMapRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access, void** result)
{
    (void)result;
    (void)target;
    gRecorded.calls.push_back("map " + std::to_string(offset) + " " + std::to_string(length) + " " +
                              std::to_string(access));
}
// Notes the call before forwarding it, so a map the driver refuses is still listed. The mapping
// returned is the driver's own, so the writes under test reach real storage.
void* GLAPIENTRY MapRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    RecordMapRange(target, offset, length, access, nullptr);
    return gRecorded.mapRange(target, offset, length, access);
}
void GLAPIENTRY Flush(GLenum target, GLintptr offset, GLsizeiptr length)
{
    gRecorded.calls.push_back("flush " + std::to_string(offset) + " " + std::to_string(length));
    gRecorded.flush(target, offset, length);
}
void GLAPIENTRY BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    // Anything other than GL_STREAM_DRAW is written as static, so that word in an expectation
    // means only "not stream".
    gRecorded.calls.push_back("data " + std::to_string(size) + (usage == GL_STREAM_DRAW ? " stream" : " static"));
    gRecorded.bufferData(target, size, data, usage);
}
void GLAPIENTRY GenBuffers(GLsizei count, GLuint* names)
{
    gRecorded.calls.push_back("gen");
    gRecorded.genBuffers(count, names);
}
void GLAPIENTRY BindBuffer(GLenum target, GLuint name)
{
    gRecorded.calls.push_back("bind");
    gRecorded.bindBuffer(target, name);
}

class BuffersGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        GraphicsCaps caps;
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(caps));
        gRecorded = Recorded();
        // The GLEW names expand to the very pointers replaced below, so they must be saved first.
        // Saved after the swap, each hook would forward to itself and recurse without end.
        gRecorded.mapRange = glMapBufferRange;
        gRecorded.flush = glFlushMappedBufferRange;
        gRecorded.bufferData = glBufferData;
        gRecorded.genBuffers = glGenBuffers;
        gRecorded.bindBuffer = glBindBuffer;
        __glewMapBufferRange = &MapRange;
        __glewFlushMappedBufferRange = &Flush;
        __glewBufferData = &BufferData;
        __glewGenBuffers = &GenBuffers;
        __glewBindBuffer = &BindBuffer;
    }
    void TearDown() override
    {
        // Null when SetUp returned before saving anything; writing the saved values back then
        // would clear GLEW's pointers.
        if (gRecorded.mapRange != nullptr)
        {
            __glewMapBufferRange = gRecorded.mapRange;
            __glewFlushMappedBufferRange = gRecorded.flush;
            __glewBufferData = gRecorded.bufferData;
            __glewGenBuffers = gRecorded.genBuffers;
            __glewBindBuffer = gRecorded.bindBuffer;
        }
        ContextGLTest::TearDown();
    }
    // The buffer's bytes as the driver holds them.
    std::vector<uint8_t> ReadBack(GfxBufferGL& buffer)
    {
        std::vector<uint8_t> bytes(buffer.GetBufferSize());
        // Goes through the hook and adds a "bind" to the list, so check the recorded calls before
        // reading back. The cache is set by hand on the next line because this bind bypasses
        // BindBufferGL; otherwise a later bind could be skipped wrongly.
        glBindBuffer(GL_ARRAY_BUFFER, buffer.GetName());
        bindings.arrayBuffer = int(buffer.GetName());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
        return bytes;
    }
    BufferBindingsGL bindings;
};

TEST_F(BuffersGLTest, DynamicBufferWithoutDataFlushesTheMappedRangeFromZero)
{
    SKIP_WITHOUT_GL();
    GfxBufferGL buffer(kGfxBufferKindVertex);
    buffer.Update(bindings, 1, 0, 1024, nullptr);
    EXPECT_TRUE(buffer.IsExplicitFlush());
    gRecorded.calls.clear();
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(bindings, 256, 64));
    ASSERT_NE(write, nullptr);
    std::memset(write, 0xAB, 64);
    buffer.EndWrite(bindings);
    const std::string access = std::to_string(GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
    // Only the map and the flush may show. A "bind" here would mean that the binding cached by
    // Update was not used; the unmap is not hooked and so leaves no entry.
    ASSERT_EQ(gRecorded.calls.size(), 2u);
    EXPECT_EQ(gRecorded.calls[0], "map 256 64 " + access);
    // Flush offsets count from the start of the mapped range, not of the buffer: the write at 256
    // is flushed as 0 to 64, where 256 would lie outside the mapping.
    EXPECT_EQ(gRecorded.calls[1], "flush 0 64");
    const std::vector<uint8_t> bytes = ReadBack(buffer);
    EXPECT_EQ(bytes[256], 0xAB);
    // Last byte of the write: 256 + 64 - 1 = 319.
    EXPECT_EQ(bytes[319], 0xAB);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    buffer.Destroy(bindings);
}

TEST_F(BuffersGLTest, SameModeAndSizeRewritesThroughAWholeBufferMap)
{
    SKIP_WITHOUT_GL();
    GfxBufferGL buffer(kGfxBufferKindVertex);
    const std::vector<uint8_t> first(128, 1), second(128, 2);
    buffer.Update(bindings, 0, 0, first.size(), first.data());
    EXPECT_FALSE(buffer.IsExplicitFlush());
    const unsigned name = buffer.GetName();
    gRecorded.calls.clear();
    buffer.Update(bindings, 0, 0, second.size(), second.data());
    EXPECT_EQ(buffer.GetName(), name);
    // One call in all: the storage is reused, with no new name and no glBufferData, and the whole
    // buffer may be invalidated because all 128 bytes are replaced.
    ASSERT_EQ(gRecorded.calls.size(), 1u);
    EXPECT_EQ(gRecorded.calls[0], "map 0 128 " + std::to_string(GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    EXPECT_EQ(ReadBack(buffer), second);

    // A new size makes a new buffer.
    gRecorded.calls.clear();
    buffer.Update(bindings, 0, 0, 64, second.data());
    // A lower bound, since binds may fall between the first call and the last; only those two are
    // pinned.
    ASSERT_GE(gRecorded.calls.size(), 2u);
    EXPECT_EQ(gRecorded.calls[0], "gen");
    EXPECT_EQ(gRecorded.calls.back(), "data 64 static");
    // A partial write of a buffer made with data invalidates its range.
    gRecorded.calls.clear();
    ASSERT_NE(buffer.BeginWrite(bindings, 16, 8), nullptr);
    buffer.EndWrite(bindings);
    EXPECT_EQ(gRecorded.calls[0], "map 16 8 " + std::to_string(GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT));
    buffer.Destroy(bindings);
}

TEST_F(BuffersGLTest, BindingsAreFiltered)
{
    SKIP_WITHOUT_GL();
    GfxBufferGL buffer(kGfxBufferKindIndex);
    const std::vector<uint8_t> data(32, 7);
    buffer.Update(bindings, 1, 0, data.size(), data.data());
    EXPECT_EQ(bindings.elementArrayBuffer, int(buffer.GetName()));
    gRecorded.calls.clear();
    BindBufferGL(bindings, GL_ELEMENT_ARRAY_BUFFER, buffer.GetName());
    EXPECT_TRUE(gRecorded.calls.empty());
    // Touches the cache alone; the GL buffer still lives. The entry becomes 0 rather than -1, as
    // GL itself falls back to name 0 when a bound buffer is deleted, so the next bind of the same
    // name has to reach the driver.
    ForgetDeletedBufferGL(bindings, buffer);
    EXPECT_EQ(bindings.elementArrayBuffer, 0);
    BindBufferGL(bindings, GL_ELEMENT_ARRAY_BUFFER, buffer.GetName());
    EXPECT_EQ(gRecorded.calls.size(), 1u);
    buffer.Destroy(bindings);
    EXPECT_EQ(bindings.elementArrayBuffer, 0);
}

TEST(BuffersGLMemory, MemoryBuffersKeepTheirBytesAndZeroTheNewTail)
{
    BufferBindingsGL bindings;
    GfxBufferGL buffer(kGfxBufferKindVertex);
    const uint8_t data[4] = {1, 2, 3, 4};
    buffer.Update(bindings, kBufferUsageSystemMemoryGL, 0, 4, data);
    ASSERT_NE(buffer.GetMemory(), nullptr);
    EXPECT_EQ(buffer.GetName(), 0u);
    // Growing from 4 to 8 bytes without data keeps the old bytes and zeroes the rest.
    buffer.Update(bindings, kBufferUsageSystemMemoryGL, 0, 8, nullptr);
    // Same mode, same size, no data: nothing changes.
    buffer.Update(bindings, kBufferUsageSystemMemoryGL, 0, 8, nullptr);
    const uint8_t expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buffer.GetMemory(), expected, 8), 0);
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(bindings, 6, 2));
    // The pointer leads straight into the buffer's own bytes, so the write needs no copy at the
    // end.
    ASSERT_EQ(write, buffer.GetMemory() + 6);
    write[0] = 9;
    buffer.EndWrite(bindings);
    EXPECT_EQ(buffer.GetMemory()[6], 9);
    EXPECT_EQ(buffer.GetWriteSize(), 0u);
}

TEST(BuffersGLMemory, WritesOutsideTheBufferOrWithoutStorageAreRefused)
{
    BufferBindingsGL bindings;
    GfxBufferGL empty(kGfxBufferKindVertex);
    testing::internal::CaptureStdout();
    EXPECT_EQ(empty.BeginWrite(bindings, 0, 4), nullptr);
    empty.EndWrite(bindings);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("GL: attempt to use null buffer\n"), std::string::npos);
    EXPECT_NE(console.find("OPENGL: attempt to use null buffer\n"), std::string::npos);

    GfxBufferGL buffer(kGfxBufferKindVertex);
    buffer.Update(bindings, kBufferUsageSystemMemoryGL, 0, 16, nullptr);
    const struct
    {
        // With 16 bytes of storage: 12 + 8 ends at 20; 17 starts past the end even with size 0; 16
        // + 1 ends at 17. In the last row the sum wraps round to 7, so a check that simply adds
        // offset and size would let it through.
        size_t offset, size;
    } outside[] = {{12, 8}, {17, 0}, {16, 1}, {size_t(1) << 62, 16}, {8, ~size_t(0)}};
    for (const auto& c : outside)
    {
        EXPECT_EQ(buffer.BeginWrite(bindings, c.offset, c.size), nullptr) << c.offset << " " << c.size;
        EXPECT_EQ(buffer.GetWriteSize(), 0u);
    }
    // Size 0 asks for everything from the offset to the end, here all 16 bytes.
    EXPECT_NE(buffer.BeginWrite(bindings, 0, 0), nullptr);
    EXPECT_EQ(buffer.GetWriteSize(), 16u);
    buffer.EndWrite(bindings);
}
} // namespace buffers_gl_tests
