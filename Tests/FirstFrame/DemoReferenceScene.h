#pragma once
// The demo scene's first frame as plain numbers: the cube's mesh and texture
// as the game builder writes them, and the camera, light and ambient the
// demo's description and the engine's defaults give. The reference program
// draws from these, and the lighting formula of the lit shader's forward
// base pass is computed from them on the CPU. Any thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ReferenceVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// The least anisotropy of the default quality level ("anisotropicTextures"
// 2, forced on).
constexpr int kPlayerDefaultForcedAnisotropy = 9;

struct DemoReferenceScene
{
    std::vector<ReferenceVertex> vertices;
    std::vector<uint32_t> indices; // a triangle list

    // RGB24 levels from the top of the chain, each bottom row first.
    int textureWidth = 0;
    int textureHeight = 0;
    std::vector<std::vector<uint8_t>> textureLevels;
    // The texture's maximum anisotropy (1: none): the player's default
    // quality level forces kPlayerDefaultForcedAnisotropy on textures that
    // ask for 1, which the frame of RenderDemoReferenceImage samples with.
    int textureAnisotropy = 1;

    // The camera: no rotation, looking along +Z.
    std::array<float, 3> cameraPosition{};
    float fieldOfViewDegrees = 0;
    float nearClip = 0;
    float farClip = 0;
    std::array<float, 4> background{};

    // Towards the light, unit length (the negated forward axis).
    std::array<float, 3> towardsLight{};
    std::array<float, 3> lightColor{};
    std::array<float, 3> ambient{};
    std::array<float, 4> tint{};
};

// Reads the cube's geometry and texture through the game builder's own
// writers; false with the reason when the texture can not be read.
bool MakeDemoReferenceScene(DemoReferenceScene& scene, std::string* error);

// A column-major 4 x 4 matrix, as GL takes it.
using ReferenceMatrix = std::array<float, 16>;
// Clip space from world space for a target of that aspect.
ReferenceMatrix DemoViewProjection(const DemoReferenceScene& scene, float aspect);

// The colour the forward base pass gives a surface point: the texture's
// mip level sampled bilinearly with repeat wrapping, tinted, times the
// ambient plus the light's colour times the clamped cosine. Channels 0 to 1.
std::array<float, 3> ReferenceLitColor(const DemoReferenceScene& scene, const float normal[3], float u, float v,
                                       int level = 0);
