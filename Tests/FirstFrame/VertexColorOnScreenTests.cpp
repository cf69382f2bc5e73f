// Strips of the team's vertex-colour shader over an opaque ground on
// screen (Tools/GameBuilder/TestGames/VertexColorPicture): a camera 12
// above a grey ground looks straight down; a red line floats one unit above
// the ground, a green line lies buried half a unit below it, and a blue trail
// is dragged across above the ground by its script. The two strips above
// lie nearer the camera than the ground's centre: drawn among the opaque
// objects without writing depth, the ground would cover them. The test places each
// strip with the camera's pinhole projection (a 60 degree vertical field
// over the 640 x 480 window): the red line and the blue trail show where
// they lie, the buried line nowhere, and the ground everywhere else. The
// strips' ends and a band of two pixels along every edge are not compared.

#include "Tests/FirstFrame/LitScenePictures.h"
#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/Support/Pictures/PictureImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vertex_color_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;

using ray_cast::Byte;
using ray_cast::Radians;

// What a pixel must show; kAny is not compared.
enum Key
{
    kAny,
    kBackground,
    kGround,
    kLine,
    kTrail,
};

// A horizontal strip of the description: x from x0 to x1 around z, of the
// width, at the height y; the part within "ends" of each end is not
// compared (a trail starts where its mover first put it).
struct Strip
{
    double x0, x1, z, width, y, ends;
};

const Strip kLineStrip{-3.0, 3.0, 1.0, 0.5, 1.0, 0.3};
const Strip kTrailStrip{-3.0, 3.0, -1.0, 0.5, 1.0, 0.6};
const double kCameraHeight = 12.0;
const double kGroundHalf = 5.0;

// The point of the plane at height y that the pixel's centre sees: the
// camera looks down -y with +z up the window and +x to the right.
void PlanePoint(int px, int py, double y, double& x, double& z)
{
    const double t = std::tan(Radians(30.0));
    const double nx = (px + 0.5) / kWidth * 2.0 - 1.0;
    const double ny = 1.0 - (py + 0.5) / kHeight * 2.0;
    const double depth = kCameraHeight - y;
    x = nx * t * double(kWidth) / double(kHeight) * depth;
    z = ny * t * depth;
}

// Inside (1), outside (0) or too near the edge or an end to tell (-1).
int InStrip(const Strip& s, double x, double z, double margin)
{
    const double half = s.width * 0.5;
    if (x < s.x0 - margin || x > s.x1 + margin || std::fabs(z - s.z) > half + margin)
        return 0;
    if (x > s.x0 + s.ends && x < s.x1 - s.ends && std::fabs(z - s.z) < half - margin)
        return 1;
    return -1;
}

// The keys of every pixel, the edge margin being two pixels on the ground.
std::vector<Key> ExpectedKeys()
{
    const double margin = 2.0 * 2.0 * std::tan(Radians(30.0)) * kCameraHeight / kHeight;
    std::vector<Key> keys(size_t(kWidth) * kHeight, kAny);
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
        {
            double gx, gz, lx, lz;
            PlanePoint(px, py, 0.0, gx, gz);
            PlanePoint(px, py, kLineStrip.y, lx, lz);
            const int line = InStrip(kLineStrip, lx, lz, margin);
            const int trail = InStrip(kTrailStrip, lx, lz, margin);
            Key key = kAny;
            if (line == 1)
                key = kLine;
            else if (trail == 1)
                key = kTrail;
            else if (line == 0 && trail == 0)
            {
                const double edge = std::max(std::fabs(gx), std::fabs(gz));
                key = edge < kGroundHalf - margin ? kGround : edge > kGroundHalf + margin ? kBackground : kAny;
            }
            keys[size_t(py) * kWidth + px] = key;
        }
    return keys;
}

const uint8_t* KeyColour(Key key)
{
    static const uint8_t kColours[5][3] = {
        {0, 0, 0}, {Byte(0.1), Byte(0.2), Byte(0.3)}, {Byte(0.5), Byte(0.5), Byte(0.5)}, {255, 0, 0}, {0, 0, 255}};
    return kColours[key];
}

// The picture the keys ask for (not-compared pixels black), for the
// artefacts.
PictureImage ExpectedPicture(const std::vector<Key>& keys)
{
    PictureImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(size_t(kWidth) * kHeight * 4, 255);
    for (size_t i = 0; i < keys.size(); ++i)
        for (int c = 0; c < 3; ++c)
            image.pixels[i * 4 + c] = KeyColour(keys[i])[c];
    return image;
}

struct KeyDifference
{
    size_t differing[5] = {};
    size_t pixels[5] = {};
    bool Clean() const
    {
        for (int k = kBackground; k <= kTrail; ++k)
            if (differing[k] != 0 || pixels[k] == 0)
                return false;
        return true;
    }
};

KeyDifference Compare(const std::vector<Key>& keys, const PictureImage& captured)
{
    KeyDifference result;
    if (captured.width != kWidth || captured.height != kHeight)
        return result;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const Key key = keys[size_t(y) * kWidth + x];
            if (key == kAny)
                continue;
            ++result.pixels[key];
            const uint8_t* want = KeyColour(key);
            const uint8_t* got = captured.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(want[c]) - int(got[c])) > kTolerance)
                {
                    ++result.differing[key];
                    break;
                }
        }
    return result;
}

// The projection itself: the strips cover pixels, the line lies in the
// window's upper half (+z is up) and the trail in its lower half, and both
// lie nearer the camera than the ground's centre, so that an opaque queue
// would draw them before the ground.
TEST(VertexColorReference, TheCameraPlacesEachStrip)
{
    const std::vector<Key> keys = ExpectedKeys();
    size_t counts[5] = {};
    for (Key key : keys)
        ++counts[key];
    EXPECT_GT(counts[kLine], 2500u);
    EXPECT_GT(counts[kTrail], 2000u);
    EXPECT_GT(counts[kGround], 100000u);
    EXPECT_GT(counts[kBackground], 10000u);
    EXPECT_EQ(keys[size_t(kHeight / 2) * kWidth + kWidth / 2], kGround);
    const double rowsPerUnit = kHeight / 2.0 / (std::tan(Radians(30.0)) * (kCameraHeight - kLineStrip.y));
    EXPECT_EQ(keys[size_t(kHeight / 2 - rowsPerUnit * kLineStrip.z) * kWidth + kWidth / 2], kLine);
    EXPECT_EQ(keys[size_t(kHeight / 2 - rowsPerUnit * kTrailStrip.z) * kWidth + kWidth / 2], kTrail);
    // The opaque order's coarse distance bands split at a squared distance
    // of 128: the strips' centres fall in the nearer band, the ground's not.
    EXPECT_GE(kCameraHeight * kCameraHeight, 128.0);
    for (const Strip* strip : {&kLineStrip, &kTrailStrip})
        EXPECT_LT(std::pow(kCameraHeight - strip->y, 2) + strip->z * strip->z, 128.0);
}

TEST(VertexColorOnScreen, ALineAndATrailShowOverTheGroundWhereTheCameraPutsThem)
{
    const std::vector<Key> keys = ExpectedKeys();
    KeyDifference difference;
    lit_scene::PlayUntilMatch(
        {"VertexColorOnScreen", QUELT_VERTEX_COLOR_GAME, "vertex-color", 20.0}, ExpectedPicture(keys),
        [&](const PictureImage& image)
        {
            difference = Compare(keys, image);
            return difference.Clean();
        },
        [&]
        {
            return "off: background " + std::to_string(difference.differing[kBackground]) + " of " +
                   std::to_string(difference.pixels[kBackground]) + ", ground " +
                   std::to_string(difference.differing[kGround]) + " of " + std::to_string(difference.pixels[kGround]) +
                   ", line " + std::to_string(difference.differing[kLine]) + " of " +
                   std::to_string(difference.pixels[kLine]) + ", trail " +
                   std::to_string(difference.differing[kTrail]) + " of " + std::to_string(difference.pixels[kTrail]);
        });
}
} // namespace vertex_color_on_screen
