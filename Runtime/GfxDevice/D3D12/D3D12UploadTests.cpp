#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D12/D3D12QuadBuffers.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestReadback.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class D3D12UploadTest : public D3D12CoreTest
{
protected:
    std::vector<uint8_t> ReadBack(D3D12Buffer& buffer) { return ReadD3D12BufferBack(*m_Core, buffer); }
};

TEST_F(D3D12UploadTest, UploadSpaceIsAlignedAndPagesAreWholeMegabytes)
{
    D3D12CommandListContext* context = m_Core->CurrentContext();
    D3D12UploadRange first;
    ASSERT_TRUE(context->AcquireUploadSpace(300, 0, false, &first));
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.page->used, 300u);
    EXPECT_EQ(first.page->capacity, 1048576u);
    D3D12UploadRange second;
    ASSERT_TRUE(context->AcquireUploadSpace(16, 256, false, &second));
    EXPECT_EQ(second.page, first.page);
    EXPECT_EQ(second.offset, 512u);
    EXPECT_EQ(second.cpu, first.cpu + 512);
    EXPECT_EQ(second.gpu, first.gpu + 512);
    EXPECT_EQ(first.page->used, 528u);
    // What does not fit the page opens another.
    D3D12UploadRange third;
    ASSERT_TRUE(context->AcquireUploadSpace(1048576, 0, false, &third));
    EXPECT_NE(third.page, first.page);
    EXPECT_EQ(third.offset, 0u);
    EXPECT_EQ(context->UploadPages().size(), 2u);
    // The first page that fits: a small range goes back to the first.
    D3D12UploadRange fourth;
    ASSERT_TRUE(context->AcquireUploadSpace(16, 0, false, &fourth));
    EXPECT_EQ(fourth.page, first.page);
    EXPECT_EQ(fourth.offset, 528u);
    // The second page is exactly full now; an empty range still fits it,
    // the first page being the first that does.
    D3D12UploadRange empty;
    ASSERT_TRUE(context->AcquireUploadSpace(0, 0, false, &empty));
    EXPECT_EQ(empty.page, first.page);
    EXPECT_EQ(context->UploadPages().size(), 2u);

    EXPECT_EQ(D3D12UploadPage::CapacityFor(100), 1048576u);
    EXPECT_EQ(D3D12UploadPage::CapacityFor(1048577), 2097152u);
}

TEST_F(D3D12UploadTest, TheBudgetRefusesNewPagesPastThirtyTwoMegabytesUnlessForced)
{
    std::vector<D3D12UploadPage*> pages;
    for (int i = 0; i < 16; ++i)
    {
        pages.push_back(m_Core->AcquireUploadPage(2 * 1048576, false));
        ASSERT_NE(pages.back(), nullptr) << i;
    }
    EXPECT_EQ(m_Core->UploadPageBytes(), D3D12DeviceCore::kUploadBudgetBytes);
    EXPECT_EQ(m_Core->AcquireUploadPage(100, false), nullptr);
    D3D12UploadPage* forced = m_Core->AcquireUploadPage(100, true);
    ASSERT_NE(forced, nullptr);
    pages.push_back(forced);
    // A free page that fits is taken even past the budget.
    std::vector<D3D12UploadPage*> back(pages.begin(), pages.begin() + 1);
    std::vector<D3D12DescriptorHeapBlock*> none;
    m_Core->FileInFlight(0, back, none, none);
    m_Core->FinishFrame();
    EXPECT_EQ(m_Core->FreeUploadPageCount(), 1u);
    pages[0]->used = 77;
    EXPECT_EQ(m_Core->AcquireUploadPage(2 * 1048576, false), pages[0]);
    EXPECT_EQ(pages[0]->used, 0u);
    for (D3D12UploadPage* page : pages)
        delete page;
}

// One request that grows from frame to frame (the chunk of every particle
// of a scene) finds no free page large enough each time: past the budget,
// the free pages smaller than the request are given back rather than kept
// for ever, so the pool stays near the budget plus the page in use.
TEST_F(D3D12UploadTest, AGrowingRequestGivesBackTheSmallerFreePagesPastTheBudget)
{
    const uint32_t megabyte = 1048576;
    std::vector<D3D12DescriptorHeapBlock*> none;
    uint32_t last = 0;
    for (uint32_t frame = 0; frame < 20; ++frame)
    {
        last = (2 + frame) * megabyte;
        std::vector<D3D12UploadPage*> used = {m_Core->AcquireUploadPage(last, true)};
        ASSERT_NE(used[0], nullptr) << frame;
        EXPECT_GE(used[0]->capacity, last);
        m_Core->FileInFlight(0, used, none, none);
        m_Core->FinishFrame();
    }
    EXPECT_LE(m_Core->UploadPageBytes(), D3D12DeviceCore::kUploadBudgetBytes + last);
    // A request that fits a free page still takes it without giving any back.
    const size_t free = m_Core->FreeUploadPageCount();
    ASSERT_GE(free, 1u);
    D3D12UploadPage* page = m_Core->AcquireUploadPage(megabyte, true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(m_Core->FreeUploadPageCount(), free - 1);
    std::vector<D3D12UploadPage*> back = {page};
    m_Core->FileInFlight(0, back, none, none);
}

TEST_F(D3D12UploadTest, TheFrameRingKeepsTwoFramesInFlight)
{
    EXPECT_EQ(m_Core->FreeContextCount(), 7u);
    EXPECT_EQ(m_Core->FrameFence().LastValue(), 3u);
    const uint64_t* ring = m_Core->FrameFenceRing();
    EXPECT_EQ(ring[0], 3u);
    EXPECT_EQ(ring[1], 3u);
    EXPECT_EQ(ring[2], 3u);

    // Each frame uses one page; its page comes back two frames later.
    for (int frame = 0; frame < 3; ++frame)
    {
        D3D12UploadRange range;
        ASSERT_TRUE(m_Core->CurrentContext()->AcquireUploadSpace(64, 0, false, &range));
        m_Core->CurrentContext()->GetCommandList();
        m_Core->PresentFrame(nullptr);
        EXPECT_EQ(m_Core->FrameFence().LastValue(), uint64_t(4 + frame));
        EXPECT_EQ(ring[2], uint64_t(4 + frame));
        if (frame < 2)
        {
            EXPECT_EQ(m_Core->FreeUploadPageCount(), 0u);
        }
    }
    // The third present (signal 6) waited for 4 and recycled frame 4's page.
    EXPECT_EQ(ring[0], 4u);
    EXPECT_EQ(ring[1], 5u);
    EXPECT_GE(m_Core->FrameFence().GetCompletedValue(), 4u);
    EXPECT_EQ(m_Core->FreeUploadPageCount(), 1u);
    EXPECT_EQ(m_Core->InFlightUploadPageCount(), 2u);

    // A present with nothing recorded still signals and recycles.
    m_Core->PresentFrame(nullptr);
    EXPECT_EQ(m_Core->FrameFence().LastValue(), 7u);
    EXPECT_EQ(m_Core->FreeUploadPageCount(), 2u);
}

TEST_F(D3D12UploadTest, ReleaseHappensExactlyWhenTheFenceReachesTheValue)
{
    D3D12Buffer buffer(m_Core.get(), D3D12Buffer::kVertex);
    buffer.Update(1, 0, 64, nullptr);
    ID3D12Resource* resource = buffer.Resource();
    ASSERT_NE(resource, nullptr);
    resource->AddRef();
    D3D12DeferredReleaseQueue& queue = m_Core->ReleaseQueue();
    const size_t before = queue.Size();
    const uint64_t value = m_Core->PendingFenceValue();
    buffer.ReleaseResource();
    ASSERT_EQ(queue.Size(), before + 1);

    D3D12Fence& fence = m_Core->FrameFence();
    const uint64_t earlier = fence.NextValue();
    ASSERT_EQ(earlier, value);
    // Signal one below first, through the queue, and wait for it.
    m_Core->Submission().Signal(value - 1);
    ASSERT_TRUE(fence.Wait(value - 1));
    queue.ProcessCompleted(fence.GetCompletedValue());
    EXPECT_EQ(queue.Size(), before + 1);
    m_Core->Submission().Signal(value);
    ASSERT_TRUE(fence.Wait(value));
    queue.ProcessCompleted(fence.GetCompletedValue());
    EXPECT_EQ(queue.Size(), before);
    EXPECT_EQ(resource->Release(), 0u);
    uint16_t state = 0;
    EXPECT_FALSE(m_Core->GetResourceState(resource, &state));
}

TEST_F(D3D12UploadTest, BuffersKeepOrRemakeTheirResourceByHeapAndSize)
{
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    D3D12Buffer buffer(m_Core.get(), D3D12Buffer::kIndex);
    buffer.Update(0, 0, bytes.size(), bytes.data());
    ID3D12Resource* first = buffer.Resource();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(buffer.InDefaultHeap());
    EXPECT_EQ(ReadBack(buffer), bytes);

    // Same size, same heap (mode 3 is default heap too): kept, copied again.
    bytes[0] = 99;
    buffer.Update(0, 0, bytes.size(), bytes.data());
    EXPECT_EQ(buffer.Resource(), first);
    EXPECT_EQ(ReadBack(buffer), bytes);
    // Another heap at the same size: remade.
    buffer.Update(1, 0, bytes.size(), bytes.data());
    EXPECT_NE(buffer.Resource(), first);
    EXPECT_FALSE(buffer.InDefaultHeap());
    EXPECT_EQ(ReadBack(buffer), bytes);
    // No data: resized, nothing copied.
    buffer.Update(1, 0, 512, nullptr);
    EXPECT_EQ(buffer.Size(), 512u);
}

TEST_F(D3D12UploadTest, BeginWriteMapsTheRangeAndKeepsContentsOfABusyBufferForAPartialWrite)
{
    D3D12Buffer buffer(m_Core.get(), D3D12Buffer::kVertex);
    EXPECT_EQ(buffer.BeginWrite(0, 0), nullptr);
    EXPECT_NE(Printed().find("d3d12: attempting to map a null buffer\n"), std::string::npos);
    std::vector<uint8_t> bytes(128, 5);
    buffer.Update(1, 0, bytes.size(), bytes.data());

    struct Case
    {
        uint64_t offset;
        uint64_t size;
        uint64_t begin;
        uint64_t end;
    };
    const Case cases[] = {{0, 0, 0, 128}, {0, 128, 0, 128}, {0, 64, 0, 64}, {32, 0, 32, 32}, {32, 16, 32, 48}};
    for (const Case& c : cases)
    {
        ASSERT_NE(buffer.BeginWrite(c.offset, c.size), nullptr);
        EXPECT_EQ(buffer.MappedBegin(), c.begin) << c.offset << " " << c.size;
        EXPECT_EQ(buffer.MappedEnd(), c.end) << c.offset << " " << c.size;
        buffer.EndWrite();
        EXPECT_EQ(buffer.MappedBegin(), buffer.MappedEnd());
    }

    // Drawn in a frame the GPU has not finished: a whole write gets a fresh
    // resource at once...
    ID3D12Resource* old = buffer.Resource();
    buffer.MarkUsed(m_Core->PendingFenceValue());
    ASSERT_NE(buffer.BeginWrite(0, 0), nullptr);
    buffer.EndWrite();
    EXPECT_NE(buffer.Resource(), old);

    // ...a partial one waits, so the rest of the contents stays.
    uint8_t* all = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
    ASSERT_NE(all, nullptr);
    std::memset(all, 9, 128);
    buffer.EndWrite();
    old = buffer.Resource();
    buffer.MarkUsed(m_Core->PendingFenceValue());
    uint8_t* part = static_cast<uint8_t*>(buffer.BeginWrite(64, 64));
    ASSERT_NE(part, nullptr);
    std::memset(part, 1, 64);
    buffer.EndWrite();
    EXPECT_EQ(buffer.Resource(), old);
    EXPECT_GE(m_Core->FrameFence().GetCompletedValue(), m_Core->FrameFence().LastValue());
    const std::vector<uint8_t> read = ReadBack(buffer);
    EXPECT_EQ(read[0], 9);
    EXPECT_EQ(read[63], 9);
    EXPECT_EQ(read[64], 1);
    EXPECT_EQ(read[127], 1);
}

TEST_F(D3D12UploadTest, ABufferThatCannotBeMadeIsLeftInvalid)
{
    D3D12Buffer buffer(m_Core.get(), D3D12Buffer::kCompute);
    // Far past what any heap holds.
    buffer.Update(0, 0, uint64_t(1) << 50, nullptr);
    EXPECT_EQ(buffer.Mode(), D3D12Buffer::kInvalidMode);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Resource(), nullptr);
    EXPECT_NE(Printed().find("d3d12: failed to create a buffer of size"), std::string::npos);
}

TEST_F(D3D12UploadTest, AnInlineQueueHasNoThreadOrStream)
{
    EXPECT_FALSE(m_Core->Submission().IsThreaded());
    EXPECT_FALSE(m_Core->Submission().HasThread());
    EXPECT_EQ(m_Core->Submission().Stream(), nullptr);
}

} // namespace

namespace
{
TEST_F(D3D12UploadTest, TheBuiltInQuadIsMadeOnceAndHoldsItsVerticesAndIndices)
{
    D3D12QuadBuffers* quad = m_Core->GetQuadBuffers();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(m_Core->GetQuadBuffers(), quad);
    EXPECT_EQ(quad->VertexView().SizeInBytes, 80u);
    EXPECT_EQ(quad->VertexView().StrideInBytes, 20u);
    EXPECT_EQ(quad->IndexView().SizeInBytes, 12u);
    EXPECT_EQ(quad->IndexView().Format, DXGI_FORMAT_R16_UINT);
    EXPECT_TRUE(quad->Vertices().InDefaultHeap());
    const std::vector<uint8_t> vertices = ReadBack(quad->Vertices());
    const float expected[4][5] = {{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    ASSERT_EQ(vertices.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(vertices.data(), expected, sizeof(expected)), 0);
    const std::vector<uint8_t> indices = ReadBack(quad->Indices());
    const uint16_t expectedIndices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(indices.size(), sizeof(expectedIndices));
    EXPECT_EQ(std::memcmp(indices.data(), expectedIndices, sizeof(expectedIndices)), 0);
}
} // namespace
