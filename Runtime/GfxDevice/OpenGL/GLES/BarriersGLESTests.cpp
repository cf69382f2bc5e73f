/*
 * Checks the barrier tracker without a GL context, by putting a recording function in the table's
 * glMemoryBarrier slot and comparing the bits it receives. The tests cover barriers issued at
 * once, barriers collected for the next operation, and the two used together.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/BarriersGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The GL entry point is a plain function without user data, so the recorder reaches the running
// test's vector through this global. It is set in SetUp and must be valid before the tracker
// issues anything.
std::vector<GLbitfield>* gIssued = nullptr;

void APIENTRY RecordBarrier(GLbitfield bits)
{
    gIssued->push_back(bits);
}

class BarriersGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gIssued = &m_Issued;
        m_GL.glMemoryBarrier = &RecordBarrier;
    }
    void TearDown() override { gIssued = nullptr; }

    GLFunctionsGLES m_GL;
    BarrierTrackerGLES m_Tracker;
    std::vector<GLbitfield> m_Issued;
};
} // namespace

TEST_F(BarriersGLESTest, AWriteNeedsOneBarrierOfEachKindAndANewerWriteAnother)
{
    // The stamp is 1. The framebuffer barrier raises its kind to 1 and the pixel buffer barrier
    // raises that kind to 2, so the write stamped 3 further down is newer than the framebuffer's 1
    // and needs a third call.
    const uint64_t written = m_Tracker.GetWriteStamp();
    m_Tracker.RequireBarrier(m_GL, written, kBarrierFramebuffer);
    m_Tracker.RequireBarrier(m_GL, written, kBarrierFramebuffer);
    EXPECT_EQ(m_Issued, std::vector<GLbitfield>{GL_FRAMEBUFFER_BARRIER_BIT}) << "the second use is covered";

    m_Tracker.RequireBarrier(m_GL, written, kBarrierPixelBuffer);
    EXPECT_EQ(m_Issued.back(), GLbitfield(GL_PIXEL_BUFFER_BARRIER_BIT)) << "each kind keeps its own stamp";

    m_Tracker.RequireBarrier(m_GL, m_Tracker.GetWriteStamp(), kBarrierFramebuffer);
    EXPECT_EQ(m_Issued.size(), 3u) << "a write after the barrier needs a new one";
    m_Tracker.RequireBarrier(m_GL, 0, kBarrierTextureUpdate);
    EXPECT_EQ(m_Issued.size(), 3u) << "a resource no shader wrote needs none";
    EXPECT_EQ(m_Tracker.GetIssuedCount(), 3u);
}

TEST_F(BarriersGLESTest, PendingBarriersGoOutTogetherWhenTheNextOperationHonoursThem)
{
    struct Case
    {
        const char* label;
        std::vector<int> kinds;
        uint32_t mask;
        std::vector<GLbitfield> issued;
        uint32_t pendingAfter;
    };
    // In the second row the pending bits are 0x420 and the dispatch mask is 0x382C: 0x20 goes out
    // and 0x400, the framebuffer bit, stays.
    const Case cases[] = {
        {"texture fetch and storage before a draw: one call",
         {kBarrierTextureFetch, kBarrierShaderStorage},
         kBarrierMaskDraw,
         {GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT},
         0},
        {"a framebuffer barrier waits out a dispatch",
         {kBarrierFramebuffer, kBarrierImageAccess},
         kBarrierMaskDispatch,
         {GL_SHADER_IMAGE_ACCESS_BARRIER_BIT},
         GL_FRAMEBUFFER_BARRIER_BIT},
        {"commands only before an indirect draw",
         {kBarrierCommand},
         kBarrierMaskIndirectDraw,
         {GL_COMMAND_BARRIER_BIT},
         0},
        {"commands are not a plain draw's", {kBarrierCommand}, kBarrierMaskDraw, {}, GL_COMMAND_BARRIER_BIT},
    };
    for (const Case& c : cases)
    {
        // A tracker of its own for each row, so counters and pending bits start at zero.
        BarrierTrackerGLES tracker;
        m_Issued.clear();
        const uint64_t written = tracker.GetWriteStamp();
        for (int kind : c.kinds)
            tracker.MarkPending(written, kind);
        tracker.SetNextOperationMask(c.mask);
        tracker.IssuePendingBarriers(m_GL);
        EXPECT_EQ(m_Issued, c.issued) << c.label;
        EXPECT_EQ(tracker.GetPendingBarriers(), c.pendingAfter) << c.label;
        EXPECT_EQ(tracker.GetNextOperationMask(), kBarrierMaskDraw) << c.label;

        // What went out is covered: marking the same write again adds nothing.
        for (int kind : c.kinds)
            tracker.MarkPending(written, kind);
        EXPECT_EQ(tracker.GetPendingBarriers(), c.pendingAfter) << c.label;
    }
}

// Stamp 0 isn't newer than the initial barrier stamp 0, so nothing becomes pending. The early
// return then leaves both the mask and the counter alone, unlike a call with pending bits.
TEST_F(BarriersGLESTest, NothingPendingIssuesNothingAndKeepsTheMask)
{
    m_Tracker.MarkPending(0, kBarrierTextureFetch);
    m_Tracker.SetNextOperationMask(kBarrierMaskDispatch);
    m_Tracker.IssuePendingBarriers(m_GL);
    EXPECT_TRUE(m_Issued.empty());
    EXPECT_EQ(m_Tracker.GetNextOperationMask(), kBarrierMaskDispatch);
    EXPECT_EQ(m_Tracker.GetCounter(), 0u);
}

TEST_F(BarriersGLESTest, AnImmediateBarrierClearsItsPendingBit)
{
    const uint64_t written = m_Tracker.GetWriteStamp();
    m_Tracker.MarkPending(written, kBarrierBufferUpdate);
    m_Tracker.MarkPending(written, kBarrierTextureFetch);
    // Takes its own kind out of the pending bits, so that the later call sends the texture fetch
    // bit alone and not the buffer update again.
    m_Tracker.RequireBarrier(m_GL, written, kBarrierBufferUpdate);
    EXPECT_EQ(m_Tracker.GetPendingBarriers(), uint32_t(GL_TEXTURE_FETCH_BARRIER_BIT));
    m_Tracker.IssuePendingBarriers(m_GL);
    EXPECT_EQ(m_Issued, (std::vector<GLbitfield>{GL_BUFFER_UPDATE_BARRIER_BIT, GL_TEXTURE_FETCH_BARRIER_BIT}));
}
