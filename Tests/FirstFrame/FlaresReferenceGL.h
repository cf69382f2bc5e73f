#pragma once
// The glow game's reference picture, drawn with bare OpenGL 3.2 Core off
// screen over Mesa's EGL, none of the engine's rendering code in between:
// triangles in view space under one perspective projection, in four kinds
// of pass, each with the blending and depth state its shader asks for.
// One thread.

#include "Tests/Support/Pictures/PictureImage.h"

#include <cstdint>
#include <string>
#include <vector>

struct FlaresReferenceVertex
{
    float position[3]; // view space, the camera looking along -z
    float color[4];    // 0 to 1
    float uv[2];
};

enum FlaresReferencePass
{
    // The vertex colour, depth tested and written.
    kFlaresOpaque,
    // The cookie multiplied over what is there, depth tested, pulled towards
    // the eye by the polygon offset.
    kFlaresCookie,
    // The colour times 1 - 2 |uv - (0.5, 0.5)|, added, depth tested.
    kFlaresHalo,
    // The flare sprite times the colour, added, over everything.
    kFlaresFlare,
};

struct FlaresReferenceTexture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGBA8, bottom row first; bilinear, repeated
};

struct FlaresReferenceDraw
{
    FlaresReferencePass pass = kFlaresOpaque;
    std::vector<FlaresReferenceVertex> triangles; // three vertices a triangle
};

struct FlaresReferenceScene
{
    int width = 0;
    int height = 0;
    float background[4] = {0, 0, 0, 1};
    float projection[16] = {}; // column-major, view to clip
    FlaresReferenceTexture cookie;
    FlaresReferenceTexture flare;
    std::vector<FlaresReferenceDraw> draws; // in order
};

// The picture, top row first; false with the reason.
bool DrawFlaresReference(const FlaresReferenceScene& scene, PictureImage& image, std::string* error);
