/*
 * Makes compute buffers through the device and checks the records kept under their ids. One test
 * walks a table of flag combinations and compares the size, views and counter of each record; the
 * other tries an id already taken, shapes that are refused, and removal. Both create through the
 * device and look records up through its ComputeBuffers(), so creation and lookup meet in the same
 * map.
 */
#include "Runtime/GfxDevice/D3D12/D3D12ComputeBuffers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestReadback.h"

#include <memory>
#include <vector>

namespace d3d12_compute_buffers_tests
{
class D3D12ComputeBuffersTest : public D3D12GfxDeviceTest
{
};

// Flags: 1 raw, 2 counter, 0x100 no views. A raw buffer gets no counter,
// with flag 2 or without.
TEST_F(D3D12ComputeBuffersTest, StructuredViewsCarryStrideAndCounterRawViewsNeither)
{
    const struct
    {
        ComputeBufferID id;
        size_t count;
        size_t stride;
        uint32_t flags;
        bool views;
        bool counter;
    } cases[] = {
        {1, 16, 12, 0, true, false}, {2, 16, 12, 2, true, true},       {3, 16, 8, 1, true, false},
        {4, 16, 8, 3, true, false},  {5, 16, 12, 0x100, false, false}, {6, 16, 12, 0x102, false, false},
    };
    for (const auto& c : cases)
    {
        m_Gfx->CreateComputeBuffer(c.id, c.count, c.stride, c.flags);
        D3D12ComputeBufferRecord* record = m_Gfx->ComputeBuffers().Find(c.id);
        ASSERT_NE(record, nullptr) << c.id;
        ASSERT_NE(record->buffer, nullptr);
        EXPECT_EQ(record->buffer->Size(), c.count * c.stride) << c.id;
        EXPECT_EQ(record->uav.IsValid(), c.views) << c.id;
        EXPECT_EQ(record->srv.IsValid(), c.views) << c.id;
        // Flags 0x102 ask for a counter but no views and get neither, so in this table a counter
        // exists only beside views.
        EXPECT_EQ(record->counterBuffer != nullptr, c.counter) << c.id;
    }
    // The counter starts at zero.
    D3D12ComputeBufferRecord* counted = m_Gfx->ComputeBuffers().Find(2);
    EXPECT_EQ(ReadD3D12BufferBack(m_Gfx->Core(), *counted->counterBuffer), std::vector<uint8_t>(4, 0));
}

TEST_F(D3D12ComputeBuffersTest, AnExistingIdKeepsItsBufferAndBadShapesMakeNothing)
{
    m_Gfx->CreateComputeBuffer(7, 4, 16, 0);
    D3D12Buffer* first = m_Gfx->ComputeBuffers().Find(7)->buffer;
    m_Gfx->CreateComputeBuffer(7, 64, 16, 0);
    EXPECT_EQ(m_Gfx->ComputeBuffers().Find(7)->buffer, first);
    // The first request made 4 x 16 = 64 bytes; the second asked for 1024 under the same id.
    EXPECT_EQ(first->Size(), 64u);
    EXPECT_EQ(m_Gfx->ComputeBuffers().Size(), 1u);
    // A zero count, a zero stride and a raw stride of 6. The last totals 24 bytes, a multiple of
    // 4, so it is the stride that is judged and not the total.
    for (const auto& bad : {std::pair<size_t, size_t>{0, 4}, {4, 0}, {4, 6}})
        m_Gfx->CreateComputeBuffer(8, bad.first, bad.second, 1);
    EXPECT_EQ(m_Gfx->ComputeBuffers().Find(8), nullptr);
    EXPECT_NE(Printed().find("d3d12: a compute buffer of 4 x 6 bytes (flags 1) cannot be made.\n"), std::string::npos);
    m_Gfx->DestroyComputeBuffer(7);
    // The device call already removed the record, so a second removal finds none.
    EXPECT_EQ(m_Gfx->ComputeBuffers().Destroy(7), 0);
    EXPECT_EQ(m_Gfx->ComputeBuffers().Size(), 0u);
}
} // namespace d3d12_compute_buffers_tests
