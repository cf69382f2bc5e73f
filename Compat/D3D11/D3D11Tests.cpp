#include "Compat/D3D11/D3D11.h"

#include <gtest/gtest.h>

namespace
{
TEST(CompatD3D11Test, MakesADevice)
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                &level, &context),
              S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    context->Release();
    EXPECT_EQ(device->Release(), 0u);
}
} // namespace
