/*
 * Gives the lit-scene tests the parts to compute a reference picture on the CPU and to hold a
 * running player against it. A test casts a ray per pixel, shades the hit with the falloff here
 * and stores the colour, noting beside it a key for what the pixel shows. The keys then mark the
 * pixels far enough from any edge, and only those are compared, counted per state. PlayUntilMatch
 * builds the game, plays it in a window of the reference's size and hands captures to the caller's
 * own test of a match.
 */
#include "Tests/FirstFrame/LitScenePictures.h"

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>

namespace lit_scene
{
using ray_cast::Byte;
using ray_cast::Dot;
using ray_cast::Normalized;
using ray_cast::Radians;
using ray_cast::Saturate;
using ray_cast::Vec;
using ray_cast::operator+;
using ray_cast::operator*;

// A tilt of 30 degrees gives forward (0, -0.5, 0.866) and up (0, 0.866, 0.5): unit vectors at
// right angles to each other and to the x axis, which Ray relies on.
TiltedCamera::TiltedCamera(double tiltDegrees, int windowWidth, int windowHeight)
    : forward{0, -std::sin(Radians(tiltDegrees)), std::cos(Radians(tiltDegrees))}, up{0, std::cos(Radians(tiltDegrees)),
                                                                                      std::sin(Radians(tiltDegrees))},
      tanHalfField(std::tan(Radians(30.0))), aspect(double(windowWidth) / double(windowHeight)), width(windowWidth),
      height(windowHeight)
{
}

Vec TiltedCamera::Ray(int x, int y) const
{
    // The half moves to the pixel's centre: in a 640 wide window x = 0 gives -0.998 and x = 639
    // gives 0.998. The y term is turned round because rows count downwards while up is positive.
    const double nx = (x + 0.5) / width * 2.0 - 1.0;
    const double ny = 1.0 - (y + 0.5) / height * 2.0;
    return Normalized(right * (nx * tanHalfField * aspect) + up * (ny * tanHalfField) + forward);
}

PictureImage BlankPicture(int width, int height)
{
    PictureImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * height * 4, 0);
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

void SetPixel(PictureImage& image, int x, int y, Vec colour)
{
    // The position is not checked, so x and y must lie inside the picture. Byte clamps each
    // channel to 0..1 before rounding, so a colour brighter than 1 becomes 255 instead of
    // wrapping.
    uint8_t* pixel = &image.pixels[(size_t(y) * image.width + x) * 4];
    pixel[0] = Byte(colour.x);
    pixel[1] = Byte(colour.y);
    pixel[2] = Byte(colour.z);
    pixel[3] = 255;
}

namespace
{
// The default spot cookie's alpha at a texel, as the game builder makes it
// (32 x 32, its disc's alpha (1 - d)^2 to the rim, in 8 bits).
double SoftCookieTexel(int x, int y)
{
    // The bilinear sample asks for texels -1 and 32 at the borders; clamping repeats the edge
    // texel there.
    x = std::clamp(x, 0, 31);
    y = std::clamp(y, 0, 31);
    // The disc's centre lies between texels 15 and 16. Texel (15, 15) is 0.707 / 16 = 0.044 away,
    // so its alpha is 0.956 squared = 0.914, stored as 233 / 255.
    const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
    const double alpha = std::clamp(1.0 - d, 0.0, 1.0);
    return double(std::lround(alpha * alpha * 255.0)) / 255.0;
}

// Its bilinear sample (clamped at the edges) at the coordinates.
double SoftCookie(double u, double v)
{
    // Texel centres sit at half steps, so u = 0.5 gives x = 15.5, an even mix of texels 15 and 16.
    // The floor matters below zero: -0.5 must go to texel -1 with a fraction of 0.5, where a plain
    // cast would give 0.
    const double x = u * 32.0 - 0.5, y = v * 32.0 - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double bottom = SoftCookieTexel(x0, y0) * (1.0 - fx) + SoftCookieTexel(x0 + 1, y0) * fx;
    const double top = SoftCookieTexel(x0, y0 + 1) * (1.0 - fx) + SoftCookieTexel(x0 + 1, y0 + 1) * fx;
    return bottom * (1.0 - fy) + top * fy;
}
} // namespace

double LocalLightFalloff(Vec v, double range, const Vec* spotForward, double cotHalfAngle)
{
    // Working with squared distances needs no root. At half the range q is 0.25 and the light is 1
    // / 7.25 = 0.138; just inside the range it is still 1 / 26, and from the range on it is cut to
    // zero.
    const double q = Dot(v, v) / (range * range);
    double atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;
    if (spotForward != nullptr)
    {
        // The default cookie where the light projects the point (its
        // cone's edge onto the disc's rim), nothing behind the light. The
        // lights have no roll: their right axis is level (the disc is
        // symmetric, so its sign does not matter).
        const Vec forward = *spotForward;
        const double along = Dot(v, forward);
        Vec right = Vec{forward.z, 0.0, -forward.x};
        // A light pointing straight down or up has no level right axis to derive, and normalising
        // the zero vector would divide by zero, so the x axis stands in.
        right = Dot(right, right) > 1e-12 ? Normalized(right) : Vec{1.0, 0.0, 0.0};
        const Vec up = {forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                        forward.x * right.y - forward.y * right.x};
        // On the cone's edge the sideways offset is along * tan(half angle), which this scale
        // turns into 0.5, the rim. With 40 degrees and along = 5: an offset of 4.195 times 0.1192
        // is 0.5. At or behind the light the scale stays zero to avoid the division.
        const double scale = along > 0.0 ? cotHalfAngle / (2.0 * along) : 0.0;
        const double cookie = SoftCookie(0.5 + Dot(v, right) * scale, 0.5 + Dot(v, up) * scale);
        atten *= along > 0.0 ? cookie : 0.0;
    }
    return atten;
}

std::vector<uint8_t> InteriorPixels(const PixelKeys& keys, int width, int height, int band)
{
    // Pixels within the band of the picture's border keep this 0, as their neighbourhood would
    // reach outside it. The others need one key over the whole square: 25 pixels for a band of 2.
    std::vector<uint8_t> interior(keys.size(), 0);
    for (int y = band; y < height - band; ++y)
        for (int x = band; x < width - band; ++x)
        {
            const int key = keys[size_t(y) * width + x];
            bool same = true;
            for (int dy = -band; dy <= band && same; ++dy)
                for (int dx = -band; dx <= band && same; ++dx)
                    same = keys[size_t(y + dy) * width + x + dx] == key;
            interior[size_t(y) * width + x] = same ? 1 : 0;
        }
    return interior;
}

bool InteriorDifference::Clean() const
{
    for (size_t d : differing)
        if (d != 0)
            return false;
    return true;
}

std::string InteriorDifference::Describe(const std::vector<const char*>& names) const
{
    std::string text;
    for (size_t i = 0; i < pixels.size() && i < names.size(); ++i)
        if (pixels[i] != 0)
            text += std::string(text.empty() ? "" : ", ") + names[i] + " " + std::to_string(differing[i]) + " of " +
                    std::to_string(pixels[i]);
    return text;
}

InteriorDifference CompareInteriors(const PictureImage& reference, const PictureImage& captured, const PixelKeys& keys,
                                    const std::vector<uint8_t>& interior, int states, int tolerance)
{
    InteriorDifference result;
    result.differing.assign(size_t(states), 0);
    result.pixels.assign(size_t(states), 0);
    if (captured.width != reference.width || captured.height != reference.height)
    {
        // Pictures of unequal size can't be walked together, so one differing pixel is reported
        // under state 0, which makes Clean() fail. There must be at least one state.
        result.differing[0] = result.pixels[0] = 1;
        return result;
    }
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
        {
            const size_t i = size_t(y) * reference.width + x;
            if (interior[i] == 0)
                continue;
            // The object and face part drops out here: with 4 states, key 14 is object and face 3
            // in state 2.
            const int state = keys[i] % states;
            ++result.pixels[state];
            const uint8_t* a = reference.At(x, y);
            const uint8_t* b = captured.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > tolerance)
                {
                    ++result.differing[state];
                    // One channel is enough, so a pixel is counted once however many of its
                    // channels are off.
                    break;
                }
        }
    return result;
}

std::string DescribeDifference(const ImageDifference& difference, const std::string& from, int tolerance)
{
    return std::to_string(difference.differing) + " of " + std::to_string(difference.pixels) + " pixels differ " +
           (from.empty() ? "" : from + " ") + "by more than " + std::to_string(tolerance) + "/255 (largest " +
           std::to_string(difference.largest) + ")";
}

// The ASSERT and skip lines return from this function only, so a caller that goes on to use
// captureOut must first check for a failure or skip; on those paths it is left untouched.
void PlayUntilMatch(const WindowedPlay& play, const PictureImage& reference,
                    const std::function<bool(const PictureImage&)>& matches,
                    const std::function<std::string()>& describe, PictureImage* captureOut)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::OwnFolder folder(std::filesystem::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(), play.suite);
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built =
        on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, play.game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    // Asked before the player starts, since afterwards the player's own window would be found.
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";
    const std::string referencePath = FirstFrameArtifactPath((play.artifact + "-reference.png").c_str());
    const std::string capturePath = FirstFrameArtifactPath((play.artifact + "-player.png").c_str());
    EXPECT_TRUE(WriteReferencePng(referencePath, reference));
    ChildProcess child(
        on_screen_game::WindowedPlayerArguments(folder, reference.width, reference.height, {play.device}));
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    PictureImage captured;
    const bool matched = on_screen_game::CaptureUntilMatch(screen, child, play.seconds, captured, matches);
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(capturePath, captured));
    }
    EXPECT_TRUE(matched) << (captured.width == 0 ? std::string("no window was captured") : describe())
                         << "; the capture is " << capturePath << ", the reference " << referencePath << ", the log "
                         << folder.Log().string();
    // Asked before the signal, so that a player that ended by itself is told apart from one that
    // SIGINT stopped.
    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(15.0), 0) << "exit code after SIGINT";
    if (captureOut != nullptr)
        *captureOut = captured;
    // After a failure the folder stays, so that the log named in the message can still be read.
    if (!::testing::Test::HasFailure())
        folder.Remove();
}
} // namespace lit_scene
