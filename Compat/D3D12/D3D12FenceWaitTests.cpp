#include "Compat/D3D12/D3D12FenceWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// What every fake device child answers: nothing to query, name or own.
template <typename Interface> struct FakeChild : Interface
{
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void** device) override
    {
        *device = nullptr;
        return E_NOTIMPL;
    }
};

// A fence moved only by its queue below (or from the processor).
struct FakeFence : FakeChild<ID3D12Fence>
{
    UINT64 completed = 0;

    UINT64 STDMETHODCALLTYPE GetCompletedValue() override { return completed; }
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64, HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override
    {
        completed = value;
        return S_OK;
    }
};

// A queue whose signals land on the fence from the `landsFrom`-th call on
// (0: never, the work behind them not done).
struct FakeQueue : FakeChild<ID3D12CommandQueue>
{
    int landsFrom = 1;
    std::vector<uint64_t> signalled;

    void STDMETHODCALLTYPE UpdateTileMappings(ID3D12Resource*, UINT, const D3D12_TILED_RESOURCE_COORDINATE*,
                                              const D3D12_TILE_REGION_SIZE*, UINT, const D3D12_TILE_RANGE_FLAGS*, UINT*,
                                              UINT*, D3D12_TILE_MAPPING_FLAGS) override
    {
    }
    void STDMETHODCALLTYPE CopyTileMappings(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*, ID3D12Resource*,
                                            const D3D12_TILED_RESOURCE_COORDINATE*, const D3D12_TILE_REGION_SIZE*,
                                            D3D12_TILE_MAPPING_FLAGS) override
    {
    }
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT, ID3D12CommandList* const*) override {}
    void STDMETHODCALLTYPE SetMarker(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override
    {
        signalled.push_back(value);
        if (landsFrom > 0 && int(signalled.size()) >= landsFrom)
            fence->Signal(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence*, UINT64) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64*, UINT64*) override { return E_NOTIMPL; }
#ifdef WIDL_EXPLICIT_AGGREGATE_RETURNS
    D3D12_COMMAND_QUEUE_DESC* STDMETHODCALLTYPE GetDesc(D3D12_COMMAND_QUEUE_DESC* desc) override
    {
        *desc = {};
        return desc;
    }
#else
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() override
    {
        return {};
    }
#endif
};

TEST(D3D12FenceWaitTest, ReachedAtOnceWaitsForNothingAndSignalsNothing)
{
    FakeFence fence;
    fence.completed = 12;
    FakeQueue queue;
    uint64_t completed = 0;
    EXPECT_TRUE(WaitForD3D12Fence(
        &fence, 10, &queue, [] { return uint64_t(12); }, std::chrono::milliseconds(1000), &completed));
    EXPECT_EQ(completed, 12u);
    EXPECT_TRUE(queue.signalled.empty());
}

// The fence stopped short of finished work (the missed submission): the
// wait signals the queue's latest value again and the fence gets there.
TEST(D3D12FenceWaitTest, AFenceLeftShortOfFinishedWorkIsWokenBySignallingTheLatestValueAgain)
{
    FakeFence fence;
    fence.completed = 9;
    FakeQueue queue;
    uint64_t completed = 0;
    EXPECT_TRUE(WaitForD3D12Fence(
        &fence, 10, &queue, [] { return uint64_t(11); }, std::chrono::milliseconds(20000), &completed));
    EXPECT_EQ(completed, 11u);
    EXPECT_EQ(queue.signalled, std::vector<uint64_t>{11});
}

// Work not done: signalling again never moves the fence past it, and the
// wait ends at its time-out with what was completed.
TEST(D3D12FenceWaitTest, UnfinishedWorkTimesOutWithTheFenceWhereItWas)
{
    FakeFence fence;
    fence.completed = 9;
    FakeQueue queue;
    queue.landsFrom = 0;
    uint64_t completed = 0;
    EXPECT_FALSE(WaitForD3D12Fence(
        &fence, 10, &queue, [] { return uint64_t(10); }, std::chrono::milliseconds(700), &completed));
    EXPECT_EQ(completed, 9u);
    ASSERT_FALSE(queue.signalled.empty());
    // One signal per stalled stretch, not one per poll.
    EXPECT_LE(queue.signalled.size(), 2u);
    for (uint64_t value : queue.signalled)
        EXPECT_EQ(value, 10u);
}

// The value waited for is not signalled yet (another thread sends it):
// nothing older is signalled again, which could only move the fence back.
TEST(D3D12FenceWaitTest, AValueNotYetSignalledIsLeftToItsSignaller)
{
    FakeFence fence;
    fence.completed = 9;
    FakeQueue queue;
    EXPECT_FALSE(WaitForD3D12Fence(
        &fence, 10, &queue, [] { return uint64_t(9); }, std::chrono::milliseconds(400)));
    EXPECT_TRUE(queue.signalled.empty());
}
} // namespace
