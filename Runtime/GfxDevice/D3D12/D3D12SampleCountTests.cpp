#include "Runtime/GfxDevice/D3D12/D3D12SampleCount.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

namespace d3d12_sample_count_tests
{
TEST(D3D12SampleCount, LoweredToACountTheBackBufferFormatHas)
{
    // Without quality settings (-1 reads the current level) the request is 1.
    GraphicsCaps caps;
    for (int& mask : caps.supportedMSAASampleCounts)
        mask = 0;
    // Plain format: 1, 2 and 4 samples; the sRGB form: 1 and 2.
    caps.supportedMSAASampleCounts[0] = (1 << 1) | (1 << 2) | (1 << 4);
    caps.supportedMSAASampleCounts[kGraphicsCapsRenderTextureFormatCount] = (1 << 1) | (1 << 2);
    const struct
    {
        int requested;
        bool linear;
        int samples;
    } cases[] = {{8, false, 4}, {4, false, 4}, {3, false, 2},    {0, false, 1}, {-5, false, 1},
                 {8, true, 2},  {1, true, 1},  {1000, false, 4}, {-1, false, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ChooseD3D12SampleCount(c.requested, c.linear, caps), c.samples) << c.requested << " " << c.linear;
}
} // namespace d3d12_sample_count_tests
