#pragma once
// What the lit-scene picture tests share around their own scenes: the
// camera's ray through a pixel, a local light's falloff, the pixels away
// from every edge of a picture of keys and their comparison, and one play of
// a windowed game, captured until it matches.

#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace lit_scene
{
// What the lit-scene games share: the camera 6 up and 9 back, tilted 30
// degrees down about x, over the background; the ambient sky colour 0.4,
// which the lit passes take at half strength; the "Sun" of euler (50, 150,
// 0), white at 0.6; the "Lamp", a spot light at (-1.5, 5, -1.5) pointing
// down, 80 degrees wide, range 12; and the 10 x 10 ground at y = 0.
struct Stage
{
    ray_cast::Vec camera{0, 6, -9};
    double cameraTilt = 30.0;
    ray_cast::Vec background{0.1, 0.2, 0.3};
    double ambient = 0.4 * 0.5;
    ray_cast::Vec sunToLight = ray_cast::Forward(50, 150) * -1.0;
    ray_cast::Vec sunColour = ray_cast::Vec{1, 1, 1} * 0.6;
    ray_cast::Vec spot{-1.5, 5, -1.5};
    ray_cast::Vec spotForward{0, -1, 0};
    double spotCotHalfAngle = 1.0 / std::tan(ray_cast::Radians(40.0));
    double spotRange = 12.0;
    double groundHalf = 5.0;
    ray_cast::Vec groundAlbedo{0.8, 0.8, 0.8};
};

struct Box
{
    ray_cast::Vec min, max, albedo;
};

// The deferred games' stage: a "Bulb" point light at (2.5, 2, -1), a cube
// floating at (0, 1.5, 0) and one on the ground at (2.5, 0.5, 1.5).
struct TwoCubes : Stage
{
    ray_cast::Vec bulb{2.5, 2, -1};
    Box boxes[2] = {{{-0.5, 1.0, -0.5}, {0.5, 2.0, 0.5}, {0.9, 0.45, 0.3}},
                    {{2.0, 0.0, 1.0}, {3.0, 1.0, 2.0}, {0.3, 0.6, 0.4}}};
};

// A camera tilted down about x by the given degrees, 60 degrees of vertical
// field of view over a window of the given size.
struct TiltedCamera
{
    ray_cast::Vec forward, up, right{1, 0, 0};
    double tanHalfField = 0.0;
    double aspect = 1.0;
    int width = 0, height = 0;

    TiltedCamera(double tiltDegrees, int windowWidth, int windowHeight);
    // The unit ray through the centre of the pixel, row 0 at the top.
    ray_cast::Vec Ray(int x, int y) const;
};

// An opaque picture of the size, all black.
PictureImage BlankPicture(int width, int height);
void SetPixel(PictureImage& image, int x, int y, ray_cast::Vec colour);

// A local light's attenuation at the offset from it: 1 / (1 + 25 d^2 /
// range^2) within the range, a spot's (when given its forward axis, the
// light without roll) times the default cookie's soft disc sampled where
// the light projects the point, its rim on the cone's edge.
double LocalLightFalloff(ray_cast::Vec fromLight, double range, const ray_cast::Vec* spotForward, double cotHalfAngle);

// What each pixel shows, as a number: the object and face, times a count of
// states plus the state (which lights' shadows fall there).
using PixelKeys = std::vector<int>;

// Pixels more than the band from a change of key: no shadow-map texel edge
// and no silhouette reaches them.
std::vector<uint8_t> InteriorPixels(const PixelKeys& keys, int width, int height, int band);

// Interior pixels beyond the tolerance, per state (a key modulo the count).
struct InteriorDifference
{
    std::vector<size_t> differing, pixels;

    bool Clean() const;
    // "<name> <differing> of <pixels>" for each state that has pixels.
    std::string Describe(const std::vector<const char*>& names) const;
};

InteriorDifference CompareInteriors(const PictureImage& reference, const PictureImage& captured, const PixelKeys& keys,
                                    const std::vector<uint8_t>& interior, int states, int tolerance);

// "<n> of <m> pixels differ <from> by more than <t>/255 (largest <l>)".
std::string DescribeDifference(const ImageDifference& difference, const std::string& from, int tolerance);

// One play of a described game in a window of the reference's size: built
// in a folder of its own named after the suite, captured until matches()
// holds (at most the seconds), then ended with SIGINT. The reference and the
// last capture are kept as "<artifact>-reference.png" and
// "<artifact>-player.png" beside the other artefacts; a failure says
// describe() of the last capture. Skips without an X server. The player
// runs on the device the option forces (OpenGL Core unless said).
struct WindowedPlay
{
    const char* suite = "";
    const char* game = "";
    std::string artifact;
    double seconds = 20.0;
    const char* device = "-force-glcore";
};

void PlayUntilMatch(const WindowedPlay& play, const PictureImage& reference,
                    const std::function<bool(const PictureImage&)>& matches,
                    const std::function<std::string()>& describe, PictureImage* captureOut = nullptr);
} // namespace lit_scene
