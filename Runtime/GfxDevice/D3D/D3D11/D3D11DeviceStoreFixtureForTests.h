#pragma once
// The texture store over a device of the Direct3D 11 layer (vkd3d on the
// machine's Vulkan device) as the back-end's factory makes it: created, then
// the capabilities filled from it, the store's limits from those; the
// texture ID map made when there is none. Skipped where there is no Vulkan
// device; at the end the device is taken down and no object of the layer may
// be alive.

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <memory>

class D3D11DeviceStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!InitializeD3D11())
            GTEST_SKIP() << "no Direct3D 11 device (no Vulkan device here)";
        device = GetD3D11Device();
        context = GetD3D11Context();
        if (!GetTextureIdMap())
        {
            CreateTextureIdMap();
            madeMap = true;
        }
        d3d11::FillGraphicsCapsD3D11(GetGraphicsCaps());
        ASSERT_EQ(caps->d3d11FeatureLevel, 5);
        api = CreateD3D11ResourceApi(device, context);
        store = std::make_unique<TextureStoreD3D11>(*api, MakeTextureLimitsD3D11(GetGraphicsCaps()));
        TakeD3D11DebugLogForTests();
    }
    void TearDown() override
    {
        store.reset();
        api.reset();
        if (device)
        {
            CleanupD3D11();
            EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
        }
        if (madeMap)
            DestroyTextureIdMap();
    }

    ScopedGraphicsCaps caps;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    std::unique_ptr<D3D11ResourceApi> api;
    std::unique_ptr<TextureStoreD3D11> store;
    bool madeMap = false;
};
