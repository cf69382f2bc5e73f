/*
 * Puts a render texture test on a device it can inspect and reshape. SetUp lets the base fixture
 * install its own device, then swaps in one with wider capabilities. A test that needs other
 * capabilities calls UseRenderTextureDevice again before it makes textures. The camera and screen
 * queries answer from static members, which a test sets to steer the back buffer's viewport.
 */
#pragma once
// Tests: a recording device whose capabilities allow render textures up to
// 256 pixels, non-power-of-two sizes, cube maps, native depth and up to 4
// samples, with the surface map made and freed around each test, and the
// camera and screen seams set from the fixture. Main thread.

#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <functional>

class RenderTextureDeviceTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        UseRenderTextureDevice();
        s_Camera = nullptr;
        SetCurrentCameraQuery(&CameraQuery);
        SetScreenSizeQuery(&ScreenQuery);
        RenderTexture::CreateSurfaceMap();
    }
    void TearDown() override
    {
        TextureDeviceTest::TearDown();
        // The map goes after the base tear-down, so it is still there for whatever that call
        // destroys.
        RenderTexture::DestroySurfaceMap();
        SetCurrentCameraQuery(nullptr);
        SetScreenSizeQuery(nullptr);
        s_Camera = nullptr;
    }
    // The callback runs after the defaults below, so it can override them as well as add to them;
    // an empty one is skipped.
    void UseRenderTextureDevice(const std::function<void(GraphicsCaps&)>& more = {})
    {
        // The global device is moved off the old object before reset destroys it, and the old one
        // is gone before the new one is constructed.
        if (m_Device)
            SetGfxDevice(m_Previous);
        m_Device.reset();
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull,
                                                        [more](GraphicsCaps& c)
                                                        {
                                                            c.hasRenderToTexture = true;
                                                            c.hasRenderToCubemap = true;
                                                            c.maxRenderTextureSize = 256;
                                                            c.npotRenderTextures = 1;
                                                            for (bool& f : c.supportsRenderTextureFormat)
                                                                f = true;
                                                            c.hasMultiSample = true;
                                                            // Bit n stands for n samples: the mask is 2 + 4 + 16
                                                            // = 22, so a request for 8 ends at 4.
                                                            for (int& mask : c.supportedMSAASampleCounts)
                                                                mask = (1 << 1) | (1 << 2) | (1 << 4);
                                                            c.hasNativeDepthTexture = true;
                                                            c.hasMipMappedRenderTextures = true;
                                                            // Without automatic resolve a multisampled texture
                                                            // gets a separate resolve surface, which the resolve
                                                            // tests count on.
                                                            c.hasMultiSampleAutoResolve = false;
                                                            if (more)
                                                                more(c);
                                                        });
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(m_Device.get());
    }
    RenderTexture* MakeRenderTexture(int width, int height)
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        // Awake runs after the size is set because it clamps the stored values; the surfaces are
        // not made here.
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        return texture;
    }

    // Not owned: a test may point it at a local, and SetUp and TearDown clear it.
    static const CurrentCameraInfo* s_Camera;
    static int s_ScreenWidth;
    static int s_ScreenHeight;

private:
    static bool CameraQuery(CurrentCameraInfo& out)
    {
        if (s_Camera == nullptr)
            return false;
        out = *s_Camera;
        return true;
    }
    static void ScreenQuery(int& width, int& height)
    {
        width = s_ScreenWidth;
        height = s_ScreenHeight;
    }
};

inline const CurrentCameraInfo* RenderTextureDeviceTest::s_Camera = nullptr;
inline int RenderTextureDeviceTest::s_ScreenWidth = 800;
inline int RenderTextureDeviceTest::s_ScreenHeight = 600;
