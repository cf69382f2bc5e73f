#pragma once
// The sprites' reference picture: textured, tinted triangles blended by
// their alpha over a clear colour, drawn with bare OpenGL 3.2 Core off
// screen over Mesa's EGL, none of the engine's rendering code in between.
// One thread.

#include "Tests/Support/Pictures/PictureImage.h"

#include <cstdint>
#include <string>
#include <vector>

struct SpriteReferenceVertex
{
    float clip[2]; // clip-space x and y
    float uv[2];
    float color[4]; // the vertex colour, 0 to 1
};

struct SpriteReferenceScene
{
    int width = 0;
    int height = 0;
    float background[4] = {0, 0, 0, 1};
    // RGBA8, bottom row first (as the texture keeps it); sampled nearest,
    // clamped.
    int textureWidth = 0;
    int textureHeight = 0;
    std::vector<uint8_t> texture;
    // Three vertices a triangle, drawn in order, both faces.
    std::vector<SpriteReferenceVertex> triangles;
};

// The picture, top row first; false with the reason.
bool DrawSpriteReference(const SpriteReferenceScene& scene, PictureImage& image, std::string* error);
