#pragma once
// Tests: a recording device installed as the current device for one scope,
// with the texture capabilities a test asks for, and the objects the test
// made destroyed before it goes. Main thread.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <memory>

struct TextureCaps
{
    int npot = 2;
    bool compressedNeedPOT = false;
    int maxSize = 16384;
    bool dxt = false;
};

class TextureDeviceTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        UseDevice(TextureCaps());
    }
    void TearDown() override
    {
        ProducedObjectsTestBase::TearDown();
        m_Objects.clear();
        SetGfxDevice(m_Previous);
        m_Device.reset();
    }
    void UseDevice(const TextureCaps& caps)
    {
        if (m_Device)
            SetGfxDevice(m_Previous);
        m_Device.reset();
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull,
                                                        [caps](GraphicsCaps& c)
                                                        {
                                                            c.npotTextures = caps.npot;
                                                            c.compressedTexturesNeedPOT = caps.compressedNeedPOT;
                                                            c.maxTextureSize = caps.maxSize;
                                                            c.hasDXTCompression = caps.dxt;
                                                        });
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(m_Device.get());
    }
    // A readable texture of that size and format with the given init flags.
    Texture2D* MakeTexture(int width, int height, TextureFormat format, int flags = 0)
    {
        Texture2D* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1));
        return texture;
    }
    RecordingGfxDevice& Device() { return *m_Device; }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    GfxDevice* m_Previous = nullptr;
};
