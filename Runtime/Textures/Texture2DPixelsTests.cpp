/*
 * Checks Texture2D::ReadPixels through a recording device, which notes the calls made on it and
 * moves no pixels. Except for the flip, which is checked on the texture's bytes, the tests clear
 * the recorded calls, read a rectangle and compare the readbacks asked for and the messages
 * logged. A read outside BeginFrame and EndFrame logs a warning, so tests that expect another
 * outcome open a frame first. Whether the screen may be read is static state of Texture2D, which
 * outlives a single test.
 */
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cstring>

namespace
{
class ReadPixelsTest : public TextureDeviceTest
{
protected:
    // Without the reset, the test that revokes screen reads would make the reads of later tests in
    // the same process fail.
    void TearDown() override
    {
        Texture2D::ResetScreenReadAllowedForTests();
        TextureDeviceTest::TearDown();
    }
    // The rectangle of each readback the device was asked for: source x, y,
    // width, height, destination x, y.
    std::vector<std::vector<std::string>> Readbacks() const
    {
        std::vector<std::vector<std::string>> rectangles;
        // The first argument is skipped because it is not part of the rectangle. The rest stay
        // text, which is why the expected rectangles are written as strings.
        for (const RecordedGfxCall& call : m_Device->GetCalls())
            if (std::strcmp(call.name, "ReadbackImage") == 0)
                rectangles.emplace_back(call.args.begin() + 1, call.args.end());
        return rectangles;
    }
};

struct ReadPixelsCase
{
    const char* what;
    TextureFormat format;
    int image, sourceX, sourceY, width, height, destX, destY;
    const char* error;                  // null: none
    std::vector<std::string> rectangle; // the readback, empty for none
};
} // namespace

TEST_F(ReadPixelsTest, RectanglesAreCheckedAndClippedToTheTexture)
{
    // The texture is 16 x 8. Put at 10, 5, a 16 x 8 read keeps 16 - 10 = 6 columns and 8 - 5 = 3
    // rows. A source of -3, -2 with 10 x 6 loses 3 columns and 2 rows, giving 7 x 4 from 0, 0 with
    // the destination unmoved. From -5 a width of 5 leaves 0: no readback and no error either.
    const ReadPixelsCase cases[] = {
        {"whole", kTexFormatRGB24, 0, 0, 0, 16, 8, 0, 0, nullptr, {"0", "0", "16", "8", "0", "0"}},
        {"ARGB32", kTexFormatARGB32, 0, 2, 1, 4, 4, 3, 2, nullptr, {"2", "1", "4", "4", "3", "2"}},
        {"float", kTexFormatRGBAFloat, 0, 0, 0, 2, 2, 0, 0, nullptr, {"0", "0", "2", "2", "0", "0"}},
        {"cut at the right and top", kTexFormatRGB24, 0, 0, 0, 16, 8, 10, 5, nullptr, {"0", "0", "6", "3", "10", "5"}},
        {"negative source", kTexFormatRGB24, 0, -3, -2, 10, 6, 0, 0, nullptr, {"0", "0", "7", "4", "0", "0"}},
        {"nothing left", kTexFormatRGB24, 0, -5, 0, 5, 4, 0, 0, nullptr, {}},
        {"destination x at the width",
         kTexFormatRGB24,
         0,
         0,
         0,
         4,
         4,
         16,
         0,
         "Trying to read pixels out of bounds",
         {}},
        {"negative destination y", kTexFormatRGB24, 0, 0, 0, 4, 4, 0, -1, "Trying to read pixels out of bounds", {}},
        {"negative width", kTexFormatRGB24, 0, 0, 0, -1, 4, 0, 0, "Negative read pixels rectangle width|height", {}},
        {"second image",
         kTexFormatRGB24,
         1,
         0,
         0,
         4,
         4,
         0,
         0,
         "ReadPixels called on undefined image 1 (valid values are 0 - 0",
         {}},
        {"RGBA32",
         kTexFormatRGBA32,
         0,
         0,
         0,
         4,
         4,
         0,
         0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
         {}},
        {"Alpha8 off the mobile devices",
         kTexFormatAlpha8,
         0,
         0,
         0,
         4,
         4,
         0,
         0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
         {}},
    };
    for (const ReadPixelsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D* texture = MakeTexture(16, 8, c.format);
        // Calls made while the texture was created must not count as readbacks of this case.
        Device().ClearCalls();
        Device().BeginFrame();
        // Opened after the texture is made and the frame begun, so that a count of 0 speaks for
        // ReadPixels alone.
        LogCapture log;
        texture->ReadPixels(c.image, c.sourceX, c.sourceY, c.width, c.height, c.destX, c.destY, false, false);
        Device().EndFrame();
        if (c.error != nullptr)
            EXPECT_TRUE(log.Contains(c.error));
        else
            EXPECT_EQ(log.Count(), 0u);
        const auto readbacks = Readbacks();
        // The error cases come through here too: a refused read must not reach the device.
        if (c.rectangle.empty())
            EXPECT_TRUE(readbacks.empty());
        else
        {
            ASSERT_EQ(readbacks.size(), 1u);
            EXPECT_EQ(readbacks[0], c.rectangle);
        }
    }
}

TEST_F(ReadPixelsTest, ScreenReadsEndForGoodOnceATextureForbidsAccess)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatRGB24);
    Texture2D* other = MakeTexture(8, 8, kTexFormatRGB24);
    other->SetSecurityPolicyAllowAccess(true);
    EXPECT_TRUE(Texture2D::GetScreenReadAllowed());
    // One refusal is enough to end screen reads; allowing access again on the next line does not
    // bring them back.
    other->SetSecurityPolicyAllowAccess(false);
    other->SetSecurityPolicyAllowAccess(true);
    EXPECT_FALSE(Texture2D::GetScreenReadAllowed());
    Device().ClearCalls();
    LogCapture log;
    Device().BeginFrame();
    // This texture's own policy was not touched, so the refusal can come only from the state all
    // textures share.
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    Device().EndFrame();
    EXPECT_TRUE(log.Contains("Reading the screen back into a texture is not allowed."));
    EXPECT_TRUE(Readbacks().empty()) << "nothing read";
}

TEST_F(ReadPixelsTest, TheBackBufferOutsideAFrameWarnsAndStillReads)
{
    Texture2D* texture = MakeTexture(8, 8, kTexFormatRGB24);
    Device().ClearCalls();
    LogCapture log;
    // No BeginFrame here on purpose: the call warns but still asks for its one readback.
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    EXPECT_TRUE(
        log.Contains("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."));
    EXPECT_EQ(Readbacks().size(), 1u);
}

TEST_F(ReadPixelsTest, FlipTurnsTheReadRectangleUpsideDown)
{
    // The recording device reads nothing back: the flip works on what the
    // texture held, rows 2 to 5 of columns 1 to 3.
    Texture2D* texture = MakeTexture(4, 8, kTexFormatRGB24);
    uint8_t* data = texture->GetWritableImageData(0);
    // The 96 bytes get 96 different values, so a pixel from a wrong row or column cannot match by
    // chance.
    for (int i = 0; i < 4 * 8 * 3; ++i)
        data[i] = uint8_t(i);
    std::vector<uint8_t> before(data, data + 4 * 8 * 3);
    Device().BeginFrame();
    texture->ReadPixels(0, 0, 0, 3, 4, 1, 2, true, false);
    Device().EndFrame();
    // The pointer is fetched anew instead of trusting the one taken before the read.
    data = texture->GetWritableImageData(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Columns 1 to 3 reach the right edge of the 4 columns, so x needs no upper bound.
            const bool inside = x >= 1 && y >= 2 && y < 6;
            // Rows mirror within the rectangle: row 2 holds what row 5 held, row 3 what row 4
            // held. Pixels outside keep their own row.
            const int fromY = inside ? 2 + (5 - y) : y;
            EXPECT_EQ(memcmp(data + (y * 4 + x) * 3, before.data() + (fromY * 4 + x) * 3, 3), 0) << x << ", " << y;
        }
}
