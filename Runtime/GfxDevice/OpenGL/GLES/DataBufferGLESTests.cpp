/*
 * Tests the buffers and their pool without a GL context, by pointing a function table at fakes
 * that count calls and record storage sizes. The fixture installs that table as the current one,
 * and buffers made through its own pool then reach the fakes. Time is simulated: EndFrames calls
 * OnFrameEnd, so reuse and deletion depend only on the number of calls. The fakes cover the path
 * that binds a buffer before writing to it.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Buffer objects counted, not made: names from 1 up, their sizes kept.
struct FakeBuffers
{
    // Starts at 1 because DataBufferGLES takes the name 0 to mean that no object exists.
    GLuint next = 1;
    std::map<GLuint, GLsizeiptr> live;
    int dataCalls = 0, subDataCalls = 0, deleted = 0;
};
FakeBuffers* gBuffers = nullptr;
GLuint gBound = 0;

void APIENTRY GenBuffers(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = gBuffers->next++;
}
// The target is ignored: one bound name is enough, as the faked writes all use the vertex-buffer
// target.
void APIENTRY BindBuffer(GLenum, GLuint name)
{
    gBound = name;
}
void APIENTRY BufferData(GLenum, GLsizeiptr size, const void*, GLenum)
{
    ++gBuffers->dataCalls;
    gBuffers->live[gBound] = size;
}
void APIENTRY BufferSubData(GLenum, GLintptr, GLsizeiptr, const void*)
{
    ++gBuffers->subDataCalls;
}
void APIENTRY DeleteBuffers(GLsizei count, const GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        gBuffers->deleted += int(gBuffers->live.erase(names[i]));
}

class DataBufferGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gBuffers = &m_Buffers;
        m_Functions.glGenBuffers = &GenBuffers;
        m_Functions.glBindBuffer = &BindBuffer;
        m_Functions.glBufferData = &BufferData;
        m_Functions.glBufferSubData = &BufferSubData;
        m_Functions.glDeleteBuffers = &DeleteBuffers;
        m_Previous = gCurrentGLFunctions;
        gCurrentGLFunctions = &m_Functions;
        m_SavedCaps = GetGraphicsCaps().gl;
        // Default capabilities keep those of the machine from choosing the path, since only the
        // bind-based entry points are faked.
        GetGraphicsCaps().gl = GraphicsCapsGL();
    }
    void TearDown() override
    {
        // Comes first, because deleting pooled buffers still calls the fake glDeleteBuffers, which
        // needs both the table and gBuffers.
        m_Pool.Destroy();
        GetGraphicsCaps().gl = m_SavedCaps;
        gCurrentGLFunctions = m_Previous;
        gBuffers = nullptr;
    }
    // A buffer of the size made, drawn now and let go.
    DataBufferGLES* Pooled(size_t size, int usage = kDataBufferStaticVertex)
    {
        // The pool owns the returned buffer again, so tests use the pointer only for comparison.
        // The fakes never read the data, which is why one short string serves every size.
        DataBufferGLES* buffer = m_Pool.Acquire(size, usage, false);
        buffer->Upload(0, size, "x");
        buffer->RecordRender();
        m_Pool.Release(buffer);
        return buffer;
    }
    void EndFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Pool.OnFrameEnd();
    }

    FakeBuffers m_Buffers;
    GLFunctionsGLES m_Functions;
    GLFunctionsGLES* m_Previous = nullptr;
    GraphicsCapsGL m_SavedCaps;
    BufferPoolGLES m_Pool;
};
} // namespace

TEST_F(DataBufferGLESTest, AcquireReusesOnlyWithinTwiceTheRequest)
{
    const struct
    {
        size_t sizes[2];
        size_t request;
        // For a request of 1000, 900 is too small and 2000 or more is too large; 1999 is the
        // largest size that still fits.
        int reused; // index into sizes, or -1 for a new buffer
    } cases[] = {
        {{900, 2500}, 1000, -1}, {{900, 1500}, 1000, 1},   {{1000, 4000}, 1000, 0},
        {{1999, 3000}, 1000, 0}, {{2000, 3000}, 1000, -1},
    };
    for (const auto& c : cases)
    {
        DataBufferGLES* pooled[2] = {Pooled(c.sizes[0]), Pooled(c.sizes[1])};
        // Both buffers were drawn in the current frame, so they reach the free list only at the
        // fourth frame end.
        EndFrames(4);
        ASSERT_EQ(m_Pool.GetFreeCount(kDataBufferStaticVertex), 2u);
        DataBufferGLES* got = m_Pool.Acquire(c.request, kDataBufferStaticVertex, false);
        if (c.reused < 0)
        {
            EXPECT_NE(got, pooled[0]);
            EXPECT_NE(got, pooled[1]);
            EXPECT_EQ(got->GetSize(), c.request);
        }
        else
        {
            EXPECT_EQ(got, pooled[c.reused]) << c.sizes[0] << " and " << c.sizes[1];
            EXPECT_EQ(got->GetSize(), c.sizes[c.reused]) << "keeps its larger size";
        }
        // Another kind never takes it.
        DataBufferGLES* index = m_Pool.Acquire(c.request, kDataBufferStaticIndex, false);
        EXPECT_NE(index, pooled[0]);
        // Acquired buffers belong to the test and are deleted here; Destroy then removes whatever
        // the pool still holds, so that the next case starts empty.
        delete index;
        delete got;
        m_Pool.Destroy();
    }
}

TEST_F(DataBufferGLESTest, ABufferDrawnThisFrameWaitsFourFrameEnds)
{
    Pooled(100);
    EXPECT_EQ(m_Pool.GetInFlightCount(), 1u);
    for (int frame = 1; frame <= 4; ++frame)
    {
        // Checked before each frame end, so the buffer is still missing after the third and
        // appears with the fourth.
        EXPECT_EQ(m_Pool.GetFreeCount(kDataBufferStaticVertex), 0u) << frame;
        m_Pool.OnFrameEnd();
    }
    EXPECT_EQ(m_Pool.GetFreeCount(kDataBufferStaticVertex), 1u);
    EXPECT_EQ(m_Pool.GetInFlightCount(), 0u);

    // One drawn four frames ago goes straight to the free list.
    DataBufferGLES* old = m_Pool.Acquire(100, kDataBufferStaticVertex, false);
    old->RecordRender();
    // The age is now exactly 4, the smallest that lets Release skip the in-flight list.
    EndFrames(4);
    m_Pool.Release(old);
    EXPECT_EQ(m_Pool.GetInFlightCount(), 0u);
}

TEST_F(DataBufferGLESTest, IdleBuffersAreDeletedBySize)
{
    const struct
    {
        size_t size;
        int idleFrames; // at the first collection that deletes it
    } cases[] = {
        {6000, 58},
        {100, 59},
        {300000, 9},
        {3000000, 9},
    };
    for (const auto& c : cases)
    {
        // Collections run at frames that are multiples of 10: start there.
        while (m_Pool.GetFrame() % 10 != 0)
            m_Pool.OnFrameEnd();
        const uint32_t drawn = m_Pool.GetFrame();
        Pooled(c.size);
        const int deletedBefore = m_Buffers.deleted;
        int idle = 0;
        // The limit of 200 ends the loop with a failed check if the buffer is never deleted.
        while (m_Buffers.deleted == deletedBefore && idle < 200)
        {
            m_Pool.OnFrameEnd();
            idle = int(m_Pool.GetFrame() - drawn);
        }
        // Rounds up to the next collection, counted from a draw at a multiple of 10: 58 and 59
        // both give 60, and 9 gives 10.
        const int expected = (c.idleFrames + 9) / 10 * 10;
        EXPECT_EQ(idle, expected) << c.size;
        EXPECT_EQ(m_Pool.GetFreeCount(kDataBufferStaticVertex), 0u);
    }
}

TEST_F(DataBufferGLESTest, StorageIsMadeLazilyAndWholeWritesNeedOneCall)
{
    DataBufferGLES* buffer = m_Pool.Acquire(64, kDataBufferDynamicVertex, false);
    EXPECT_FALSE(buffer->IsAllocated());
    EXPECT_EQ(m_Buffers.dataCalls, 0);
    const char data[64] = {};
    buffer->Upload(0, 64, data);
    EXPECT_EQ(m_Buffers.dataCalls, 1);
    EXPECT_EQ(m_Buffers.subDataCalls, 0) << "a whole first write specifies the storage with the data";

    DataBufferGLES* partial = m_Pool.Acquire(64, kDataBufferDynamicVertex, false);
    partial->Upload(16, 8, data);
    // The count includes the first buffer's call: the partial write adds one allocation without
    // data and one sub-range write.
    EXPECT_EQ(m_Buffers.dataCalls, 2);
    EXPECT_EQ(m_Buffers.subDataCalls, 1);
    delete partial;
    delete buffer;
    // Each deleted buffer has to take its GL object with it, or an entry would remain here.
    EXPECT_TRUE(m_Buffers.live.empty());
}

TEST_F(DataBufferGLESTest, UsageKindsGiveTheirHints)
{
    const struct
    {
        int usage;
        uint32_t hint;
    } cases[] = {
        {0, GL_STATIC_DRAW}, {1, GL_DYNAMIC_DRAW}, {2, GL_STREAM_DRAW},  {3, GL_STATIC_COPY},   {4, GL_STATIC_DRAW},
        {6, GL_STREAM_DRAW}, {7, GL_STATIC_DRAW},  {8, GL_DYNAMIC_DRAW}, {10, GL_DYNAMIC_DRAW}, {11, GL_DYNAMIC_DRAW},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetDataBufferGLUsage(c.usage), c.hint) << c.usage;
        const std::string console = testing::internal::GetCapturedStdout();
        // 11 equals kDataBufferUsageCount, the first value out of range, so it alone must print
        // the error; the other rows must stay silent.
        EXPECT_EQ(console.find("ERROR: Invalid DataBufferGLES usage: 11") != std::string::npos, c.usage == 11);
    }
}

TEST_F(DataBufferGLESTest, ALostContextFreesWithoutGLCalls)
{
    Pooled(100);
    EndFrames(4);
    // Leaves one buffer in the free list and one in flight, so that ResetAll has to empty both.
    Pooled(200);
    m_Pool.ResetAll();
    EXPECT_EQ(m_Buffers.deleted, 0);
    EXPECT_EQ(m_Pool.GetFreeCount(kDataBufferStaticVertex) + m_Pool.GetInFlightCount(), 0u);
}
