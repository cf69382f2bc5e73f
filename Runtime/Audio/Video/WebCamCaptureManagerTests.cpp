#include "Runtime/Audio/Video/WebCamCaptureManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Each running camera delivers from a worker thread of its own.
// A camera offering `caps` (RGB32), whose current format is 320 x 240.
FakeCamera Camera(const char* name, std::vector<FakeCameraCapability> caps)
{
    FakeCamera c;
    c.name = name;
    c.path = std::string("\\\\?\\usb#") + name;
    c.capabilities = std::move(caps);
    c.width = 320;
    c.height = 240;
    c.frameMilliseconds = 2;
    return c;
}

FakeCameraCapability Steps(LONG minW, LONG minH, LONG maxW, LONG maxH, int stepX, int stepY)
{
    return FakeCameraCapability{MEDIASUBTYPE_RGB32, minW, minH, maxW, maxH, stepX, stepY, 166666, 10000000};
}

class WebCamCaptureTest : public ::testing::Test
{
protected:
    void TearDown() override { ClearFakeCamerasForTests(); }
    // Polls until a frame is there (at most two seconds).
    static int WaitForFrame(WebCamCaptureManager& m, int index)
    {
        for (int i = 0; i < 2000; ++i)
        {
            const int state = m.IsFrameNew(index);
            if (state != 0)
                return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
};

TEST_F(WebCamCaptureTest, TheFormatChoiceTakesTheExactOrClosestSizeOnTheCapabilitySteps)
{
    struct Case
    {
        int w, h;
        std::vector<FakeCameraCapability> caps;
        int expectW, expectH;
    } cases[] = {
        // 0 x 0: the first capability's largest size.
        {0, 0, {Steps(160, 120, 1280, 720, 160, 120), Steps(160, 120, 1920, 1080, 160, 120)}, 1280, 720},
        {641, 479, {Steps(160, 120, 1280, 720, 160, 120)}, 640, 480},
        {640, 480, {Steps(160, 120, 1280, 720, 160, 120)}, 640, 480},
        // Above the largest: the largest; the first of equals wins.
        {5000, 5000, {Steps(160, 120, 1280, 720, 160, 120), Steps(160, 120, 1280, 720, 160, 120)}, 1280, 720},
        // A capability without steps is passed over.
        {640, 480, {Steps(320, 240, 320, 240, 0, 0), Steps(176, 144, 352, 288, 176, 144)}, 352, 288},
        // The exact size in the second capability beats a close one in the first.
        {800, 600, {Steps(160, 120, 960, 720, 160, 120), Steps(200, 150, 800, 600, 200, 150)}, 800, 600},
    };
    for (const Case& c : cases)
    {
        SetFakeCamerasForTests({Camera("Cam", c.caps)});
        WebCamCaptureManager m;
        ASSERT_EQ(m.ListDevices(), 1);
        ASSERT_TRUE(m.SetupDevice(0, c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(m.GetWidth(0), c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(m.GetHeight(0), c.expectH) << c.w << "x" << c.h;
        EXPECT_EQ(m.GetDevice(0).frameBytes, c.expectW * c.expectH * 4);
        m.StopDevice(0);
        EXPECT_EQ(m.GetWidth(0), 0);
    }
}

TEST_F(WebCamCaptureTest, AFrameRateGivesItsIntervalAndARefusedFormatKeepsTheCurrentSize)
{
    FakeCamera refusing = Camera("Stubborn", {Steps(160, 120, 1280, 720, 160, 120)});
    refusing.refusesFormats = true;
    SetFakeCamerasForTests({Camera("Cam", {Steps(160, 120, 1280, 720, 160, 120)}), refusing});
    WebCamCaptureManager m;
    ASSERT_EQ(m.ListDevices(), 2);
    m.SetIdealFramerate(0, 30);
    EXPECT_EQ(m.GetDevice(0).timePerFrame, 333333);
    ASSERT_TRUE(m.SetupDevice(0, 640, 480));
    // A set-up device keeps its interval.
    m.SetIdealFramerate(0, 60);
    EXPECT_EQ(m.GetDevice(0).timePerFrame, 333333);
    ASSERT_TRUE(m.SetupDevice(1, 640, 480));
    EXPECT_EQ(m.GetWidth(1), 320);
    EXPECT_EQ(m.GetHeight(1), 240);
    {
        LogCapture log;
        EXPECT_FALSE(m.SetupDevice(0, 640, 480));
        EXPECT_TRUE(log.Contains("Can't setup, device 0 is currently being used"));
        EXPECT_FALSE(m.SetupDevice(2, 640, 480));
        EXPECT_TRUE(log.Contains("Device 2 not found - you have 2 devices available"));
    }
    EXPECT_STREQ(m.GetDeviceName(1), "Stubborn");
    EXPECT_EQ(m.GetDeviceName(20), nullptr);
}

TEST_F(WebCamCaptureTest, FramesFromTheDeviceThreadArriveAsRedGreenBlueWithAlphaUntouched)
{
    SetFakeCamerasForTests({Camera("Cam", {Steps(160, 120, 640, 480, 160, 120)})});
    WebCamCaptureManager m;
    ASSERT_EQ(m.ListDevices(), 1);
    ASSERT_TRUE(m.SetupDevice(0, 160, 120));
    ASSERT_EQ(WaitForFrame(m, 0), 1);
    const int w = 160, h = 120, rowBytes = w * 4 + 12;
    std::vector<uint8_t> image(size_t(rowBytes) * h, 0xC3);
    ASSERT_TRUE(m.GetPixels(0, image.data(), rowBytes));
    // The frame was taken: no new one until the thread delivers again.
    // Which frame it was: the blue of pixel (0, top row) is 7 x 0 + frame.
    // The device's rows come bottom first; so does the image.
    const int frame = image[size_t(h - 1) * rowBytes + 3];
    int wrong = 0;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
        {
            BYTE bgrx[4];
            FakeCameraPixel(frame, x, h - 1 - row, bgrx);
            const uint8_t* p = &image[size_t(row) * rowBytes + size_t(x) * 4];
            wrong += p[0] != 0xC3 || p[1] != bgrx[2] || p[2] != bgrx[1] || p[3] != bgrx[0];
        }
    EXPECT_EQ(wrong, 0);
    // The row padding stays as it was.
    EXPECT_EQ(image[size_t(w) * 4], 0xC3);
    ASSERT_EQ(WaitForFrame(m, 0), 1);
    ASSERT_TRUE(m.GetPixels(0, image.data(), rowBytes));
    EXPECT_NE(image[size_t(h - 1) * rowBytes + 3], frame);
}

TEST_F(WebCamCaptureTest, AFrozenCameraIsRestartedWithItsSizeAndDeliversAgain)
{
    SetFakeCamerasForTests({Camera("Cam", {Steps(160, 120, 640, 480, 160, 120)})});
    WebCamCaptureManager m;
    ASSERT_EQ(m.ListDevices(), 1);
    m.SetIdealFramerate(0, 30);
    ASSERT_TRUE(m.SetupDevice(0, 320, 240));
    ASSERT_EQ(WaitForFrame(m, 0), 1);
    std::vector<uint8_t> image(320 * 240 * 4);
    ASSERT_TRUE(m.GetPixels(0, image.data(), 320 * 4));
    SetFakeCameraDeliversForTests(0, false);
    // Let a frame in flight land, then count checks without frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (m.IsFrameNew(0) == 1)
    {
        ASSERT_TRUE(m.GetPixels(0, image.data(), 320 * 4));
    }
    int checks = m.GetDevice(0).checks;
    while (m.GetDevice(0).checks > 0 && checks < 1000)
    {
        EXPECT_EQ(m.IsFrameNew(0), 0);
        ++checks;
    }
    // Restarted after more than 400 checks in all and more than 60 without a frame.
    EXPECT_GT(checks, 400);
    EXPECT_LT(checks, 1000);
    const WebCamCaptureDevice& d = m.GetDevice(0);
    EXPECT_TRUE(d.setUp);
    EXPECT_EQ(m.GetWidth(0), 320);
    EXPECT_EQ(m.GetHeight(0), 240);
    EXPECT_EQ(d.timePerFrame, 333333);
    EXPECT_EQ(d.frozenThreshold, 60);
    SetFakeCameraDeliversForTests(0, true);
    EXPECT_EQ(WaitForFrame(m, 0), 1);
}

TEST_F(WebCamCaptureTest, AFrozenCameraThatCannotBeSetUpAgainFails)
{
    SetFakeCamerasForTests({Camera("Cam", {Steps(160, 120, 640, 480, 160, 120)})});
    WebCamCaptureManager m;
    ASSERT_EQ(m.ListDevices(), 1);
    ASSERT_TRUE(m.SetupDevice(0, 320, 240));
    SetFakeCameraDeliversForTests(0, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The camera goes away: the restart finds no device.
    SetFakeCamerasForTests({});
    int state = 0;
    LogCapture log;
    // A frame still in flight on a busy machine may land first (1): the
    // checks go on until the restart fails.
    for (int i = 0; i < 1000 && state != -1; ++i)
        state = m.IsFrameNew(0);
    EXPECT_EQ(state, -1);
    EXPECT_TRUE(log.Contains("Device 0 not found - you have 0 devices available"));
}

TEST_F(WebCamCaptureTest, FramesOfTheWrongSizeAreDroppedWithTheirMessage)
{
    for (LONG side : {159, 161, 1})
    {
        FakeCamera faulty = Camera("Faulty", {Steps(160, 120, 640, 480, 160, 120)});
        faulty.frameWidth = side;
        faulty.frameHeight = 120;
        SetFakeCamerasForTests({faulty});
        WebCamCaptureManager m;
        ASSERT_EQ(m.ListDevices(), 1);
        LogCapture log;
        ASSERT_TRUE(m.SetupDevice(0, 160, 120));
        for (int i = 0; i < 2000 && GetFakeCameraFramesForTests(0) < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(GetFakeCameraFramesForTests(0), 3);
        EXPECT_EQ(m.IsFrameNew(0), 0) << side;
        EXPECT_TRUE(log.Contains("SampleCB() - buffer sizes do not match")) << side;
        m.StopDevice(0);
    }
}

TEST_F(WebCamCaptureTest, NoCamerasAndUnusableOnesListAndSetUpNothing)
{
    SetFakeCamerasForTests({});
    {
        WebCamCaptureManager m;
        EXPECT_EQ(m.ListDevices(), 0);
        EXPECT_EQ(m.IsFrameNew(0), 0);
        std::vector<uint8_t> image(16);
        EXPECT_FALSE(m.GetPixels(0, image.data(), 4));
    }
    // A camera that claims an absurd size is refused before any buffer.
    FakeCamera huge = Camera("Huge", {Steps(160, 120, 1 << 20, 1 << 20, 160, 120)});
    huge.width = 1 << 20;
    huge.height = 1 << 20;
    huge.delivers = false;
    std::vector<FakeCamera> many(25, Camera("Many", {Steps(160, 120, 640, 480, 160, 120)}));
    many[0] = huge;
    SetFakeCamerasForTests(many);
    WebCamCaptureManager m;
    // At most 20 are listed.
    EXPECT_EQ(m.ListDevices(), 20);
    LogCapture log;
    EXPECT_FALSE(m.SetupDevice(0, 0, 0));
    EXPECT_TRUE(log.Contains("is not usable"));
    EXPECT_FALSE(m.GetDevice(0).setUp);
    EXPECT_EQ(m.GetDevice(0).pixels, nullptr);
}
} // namespace
