#include "Runtime/GfxDevice/D3D12/D3D12SubmissionQueue.h"

#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestReadback.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Notes what the queue asked for, in order, from whichever thread.
class RecordingTarget : public D3D12SubmissionTarget
{
public:
    void ExecuteCommandListContext(uint64_t fence, D3D12CommandListContext* context, bool recycle) override
    {
        Note("execute " + std::to_string(fence) + " " + std::to_string(uintptr_t(context)) + (recycle ? " r" : ""));
    }
    void PresentSwapChain(void* swapChain, uint32_t, uint32_t) override
    {
        Note("present " + std::to_string(uintptr_t(swapChain)));
    }
    void SignalFrameFence(uint64_t fence) override { Note("signal " + std::to_string(fence)); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Calls;
    }

private:
    void Note(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Calls.push_back(call);
    }
    std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

D3D12CommandListContext* FakeContext(uintptr_t n)
{
    return reinterpret_cast<D3D12CommandListContext*>(n);
}

TEST(D3D12SubmissionQueueTest, InlineRunsEachCallAtOnceWithoutAThread)
{
    RecordingTarget target;
    D3D12SubmissionQueue queue(&target, false);
    EXPECT_FALSE(queue.HasThread());
    EXPECT_EQ(queue.Stream(), nullptr);
    queue.Start();
    queue.Submit(5, FakeContext(64), true);
    EXPECT_EQ(target.Calls().size(), 1u);
    queue.Present(reinterpret_cast<void*>(uintptr_t(8)));
    queue.Signal(5);
    queue.Quit();
    EXPECT_EQ(target.Calls(), (std::vector<std::string>{"execute 5 64 r", "present 8", "signal 5"}));
}

// The "D3D12 Submission Thread" performs the records in order, a present
// posted before quit included; 64-bit fields sit at multiples of 8.
TEST(D3D12SubmissionQueueTest, ThreadedRecordsArePaddedAndPerformedInOrder)
{
    RecordingTarget target;
    {
        D3D12SubmissionQueue queue(&target, true);
        ASSERT_TRUE(queue.HasThread());
        ASSERT_NE(queue.Stream(), nullptr);
        const uint8_t* base = static_cast<const uint8_t*>(queue.Stream()->GetBuffer());
        // Before the thread runs, the first record can be read where it lies.
        queue.Submit(0x1122334455667788ull, FakeContext(0x40), false);
        uint32_t id = 0;
        uint64_t fence = 0;
        uint64_t context = 0;
        std::memcpy(&id, base, 4);
        std::memcpy(&fence, base + 8, 8);
        std::memcpy(&context, base + 16, 8);
        EXPECT_EQ(id, uint32_t(D3D12SubmissionQueue::kExecute));
        EXPECT_EQ(fence, 0x1122334455667788ull);
        EXPECT_EQ(context, 0x40u);
        queue.Start();
        for (uint64_t frame = 1; frame <= 300; ++frame)
        {
            queue.Signal(frame);
            queue.Submit(frame, FakeContext(frame * 16), true);
        }
        queue.Present(reinterpret_cast<void*>(uintptr_t(24)));
        queue.Quit();
    }
    const std::vector<std::string> calls = target.Calls();
    ASSERT_EQ(calls.size(), 602u);
    EXPECT_EQ(calls[0], "execute " + std::to_string(0x1122334455667788ull) + " 64");
    EXPECT_EQ(calls[1], "signal 1");
    EXPECT_EQ(calls[2], "execute 1 16 r");
    EXPECT_EQ(calls[600], "execute 300 4800 r");
    EXPECT_EQ(calls[601], "present 24");
}

class D3D12ThreadedSubmissionTest : public D3D12DeviceTest
{
};

// A thousand frames, each uploading into a buffer and copying it, through
// the submission thread: the pages come back as the ring passes, and the
// last frame's data arrives.
TEST_F(D3D12ThreadedSubmissionTest, AThousandFramesThroughTheSubmissionThread)
{
    std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue, true));
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->Submission().HasThread());
    {
        D3D12Buffer buffer(core.get(), D3D12Buffer::kVertex);
        std::vector<uint8_t> bytes(4096);
        for (int frame = 0; frame < 1000; ++frame)
        {
            std::memset(bytes.data(), frame & 0xFF, bytes.size());
            buffer.Update(0, 0, bytes.size(), bytes.data());
            core->PresentFrame(nullptr);
        }
        EXPECT_EQ(core->FrameFence().LastValue(), 1003u);
        // Two frames in flight and the current one, and one more when the
        // thread files a frame's page after the frame end recycled.
        EXPECT_LE(core->UploadPageBytes(), 4u * 1048576u);
        EXPECT_EQ(ReadD3D12BufferBack(*core, buffer)[4095], uint8_t(999 & 0xFF));
    }
    core.reset();
}
} // namespace
