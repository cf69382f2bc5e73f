/*
 * Runs the web cam texture against fake cameras: class registration, unique device names, the
 * user's right, frame contents, pausing, the case without cameras, and giving the device back on
 * destruction. The fixture swaps in a fresh capture manager over four fake cameras and puts the
 * global state back afterwards. Frames arrive on other threads, so a test that needs a picture
 * polls the player-loop update until one is taken.
 */
#include "Runtime/Audio/Video/WebCamTexture.h"

#include "Runtime/Audio/Video/WebCamCaptureManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/UserAuthorization.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
// The cameras deliver from worker threads while the texture takes frames.
FakeCamera WebCamTestCamera(const char* name)
{
    FakeCamera c = MakeFakeCamera(name, 640, 480);
    // A short frame time lets UntilUpdated find a new frame after a few polls.
    c.frameMilliseconds = 2;
    return c;
}

class WebCamTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Rights = GetUserAuthorization().GetGrantedModes();
        // InitializeClass keeps a manager that already exists, so the old one has to go first; the
        // clean-up also drops the cached device count.
        WebCamTexture::CleanupClass();
        // Three equal names exercise the counters; "Other" is unique and sits at index 3.
        SetFakeCamerasForTests(
            {WebCamTestCamera("Cam"), WebCamTestCamera("Cam"), WebCamTestCamera("Cam"), WebCamTestCamera("Other")});
        WebCamTexture::InitializeClass();
    }
    void TearDown() override
    {
        // Textures go before the manager, because a capturing texture stops its device through the
        // manager.
        for (WebCamTexture* t : m_Made)
            DestroySingleObject(t);
        WebCamTexture::CleanupClass();
        ClearFakeCamerasForTests();
        GetUserAuthorization().SetGrantedModesForTests(m_Rights);
    }
    WebCamTexture& Make(const std::string& device, int w = 0, int h = 0)
    {
        auto* t = static_cast<WebCamTexture*>(
            Object::Produce(ClassID(WebCamTexture), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->SetRequestedWidth(w);
        t->SetRequestedHeight(h);
        t->SetDeviceName(device);
        m_Made.push_back(t);
        return *t;
    }
    // Frames of the player loop until the texture took a new camera frame.
    static bool UntilUpdated(WebCamTexture& t)
    {
        // The pauses alone add up to at least 2 seconds before the wait gives up.
        for (int i = 0; i < 2000; ++i)
        {
            BaseVideoTexture::UpdateVideoTextures();
            if (t.DidUpdateThisFrame())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Destroyed in TearDown; a test that destroys a texture itself must take it out of here first.
    std::vector<WebCamTexture*> m_Made;
    uint32_t m_Rights = 0;
};

TEST_F(WebCamTextureTest, TheRegistryKnowsTheClassAsATexture)
{
    const Object::RTTI* rtti = Object::ClassIDToRTTI(158);
    ASSERT_NE(rtti, nullptr);
    EXPECT_STREQ(rtti->className, "WebCamTexture");
    ASSERT_NE(rtti->base, nullptr);
    EXPECT_EQ(rtti->base->classID, 27);
    EXPECT_FALSE(rtti->isAbstract);
    // Built on the video texture all the same.
    WebCamTexture& t = Make("");
    EXPECT_NE(dynamic_cast<BaseVideoTexture*>(static_cast<Object*>(&t)), nullptr);
    EXPECT_NE(std::find(BaseVideoTexture::GetVideoTextures().begin(), BaseVideoTexture::GetVideoTextures().end(), &t),
              BaseVideoTexture::GetVideoTextures().end());
}

TEST_F(WebCamTextureTest, RepeatedCameraNamesGetCountersAppendedUntilUnique)
{
    EXPECT_EQ(GetWebCamDevices(true), (std::vector<std::string>{"Cam", "Cam 1", "Cam 1 2", "Other"}));
    WebCamTexture& third = Make("Cam 1 2", 320, 240);
    third.Play();
    ASSERT_TRUE(third.IsCaptureStarted());
    // The made-up name leads back to the third camera, since names and devices share one order.
    EXPECT_EQ(third.GetDeviceIndex(), 2);
    EXPECT_EQ(third.GetDataWidth(), 320);
    EXPECT_EQ(third.GetDataHeight(), 240);
    EXPECT_EQ(Make("").GetDeviceName(), "Cam");
}

TEST_F(WebCamTextureTest, TheWebCamRightIsBitValueOneOfTheGrantedModes)
{
    struct Case
    {
        uint32_t rights;
        // Only bit value 1 matters: 2 lacks it and must fail, while 3 is 1 + 2 and must start.
        bool starts;
    } cases[] = {{0, false}, {2, false}, {1, true}, {3, true}};
    for (const Case& c : cases)
    {
        GetUserAuthorization().SetGrantedModesForTests(c.rights);
        WebCamTexture& t = Make("Other", 160, 120);
        LogCapture log;
        t.Play();
        EXPECT_EQ(t.IsCaptureStarted(), c.starts) << c.rights;
        EXPECT_EQ(t.IsPlaying(), c.starts) << c.rights;
        EXPECT_EQ(log.Contains("Cannot use web cam, since the user has not authorized this!"), !c.starts) << c.rights;
        // Gives the camera back, so the next case can set up "Other" with a texture of its own.
        t.Stop();
    }
}

TEST_F(WebCamTextureTest, FramesReachTheImageBufferAsAlphaRedGreenBlueAndPauseKeepsTheCapture)
{
    // An odd request on purpose: the fake camera answers 641 x 479 with 640 x 480, and the texture
    // must take the answer.
    WebCamTexture& t = Make("Other", 641, 479);
    t.Play();
    ASSERT_TRUE(t.IsCaptureStarted());
    ASSERT_EQ(t.GetDataWidth(), 640);
    ASSERT_EQ(t.GetDataHeight(), 480);
    ASSERT_TRUE(UntilUpdated(t));
    const uint8_t* image = reinterpret_cast<const uint8_t*>(t.GetImageBuffer());
    // Which frame: the blue of the bottom-left pixel is 7 x 0 + frame.
    const int frame = image[3];
    int wrong = 0;
    // Steps of 7 rows and 5 columns sample 69 x 128 = 8832 pixels spread over the picture.
    for (int row = 0; row < 480; row += 7)
        for (int x = 0; x < 640; x += 5)
        {
            BYTE bgrx[4];
            // Buffer row 0 is the bottom while the camera counts from the top, so buffer row 0 is
            // compared with camera row 479. The camera's blue, green, red order is reversed in the
            // check below.
            FakeCameraPixel(frame, x, 479 - row, bgrx);
            const uint8_t* p = image + (size_t(row) * 640 + size_t(x)) * 4;
            wrong += p[0] != 255 || p[1] != bgrx[2] || p[2] != bgrx[1] || p[3] != bgrx[0];
        }
    EXPECT_EQ(wrong, 0);
    // Pause: no frames taken, the device stays set up; Play resumes it.
    const WebCamCaptureDevice* device = &WebCamTexture::GetCaptureManager()->GetDevice(t.GetDeviceIndex());
    // The device's address is compared after resuming, to show that Play reuses the running
    // capture and doesn't set it up again.
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(t.DidUpdateThisFrame());
    t.Play();
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_EQ(&WebCamTexture::GetCaptureManager()->GetDevice(t.GetDeviceIndex()), device);
    EXPECT_TRUE(UntilUpdated(t));
    t.Stop();
    EXPECT_FALSE(t.IsCaptureStarted());
    EXPECT_EQ(t.GetImageBuffer(), nullptr);
    EXPECT_EQ(t.GetDeviceIndex(), -1);
}

TEST_F(WebCamTextureTest, WithoutCamerasTheNameSaysSoAndPlayCannotFindIt)
{
    // The manager is rebuilt so that it works with the empty camera list set here instead of the
    // fixture's four.
    WebCamTexture::CleanupClass();
    SetFakeCamerasForTests({});
    WebCamTexture::InitializeClass();
    WebCamTexture& t = Make("");
    EXPECT_EQ(t.GetDeviceName(), "no camera available.");
    // Storing the placeholder makes it a camera name like any other, so Play searches for it and
    // reports it as not found.
    t.SetDeviceName(t.GetDeviceName());
    LogCapture log;
    t.Play();
    // Two full stops: one ends the placeholder and one ends the message.
    EXPECT_TRUE(log.Contains("Cannot find webcam device no camera available.."));
    EXPECT_FALSE(t.IsCaptureStarted());
    WebCamTexture& unnamed = Make("");
    unnamed.Play();
    EXPECT_TRUE(log.Contains("No available webcams are found."));
}

TEST_F(WebCamTextureTest, ADestroyedTextureGivesItsDeviceBack)
{
    WebCamTexture& t = Make("Other", 160, 120);
    t.Play();
    // Saved now, since the texture can't be asked once it is destroyed.
    const int index = t.GetDeviceIndex();
    ASSERT_TRUE(WebCamTexture::GetCaptureManager()->GetDevice(index).setUp);
    // The texture was made last, so this removes exactly it; otherwise TearDown would destroy it a
    // second time.
    m_Made.pop_back();
    DestroySingleObject(&t);
    EXPECT_FALSE(WebCamTexture::GetCaptureManager()->GetDevice(index).setUp);
}
} // namespace
