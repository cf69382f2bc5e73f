#include "Tests/FirstFrame/DemoReferenceScene.h"

#include "Runtime/Textures/TextureFormat.h"
#include "Tools/GameBuilder/MeshWriter.h"
#include "Tools/GameBuilder/PngImageFile.h"
#include "Tools/GameBuilder/TextureWriter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The forward axis of a rotation by Euler angles in degrees, applied Z, then
// X, then Y, as the description's "euler" is.
std::array<float, 3> ForwardOfEuler(float x, float y, float z)
{
    (void)z; // a roll about the forward axis leaves it where it is
    const float sx = std::sin(x * kDegrees), cx = std::cos(x * kDegrees);
    const float sy = std::sin(y * kDegrees), cy = std::cos(y * kDegrees);
    // Rx(x) * (0, 0, 1) = (0, -sx, cx), then Ry(y).
    return {sy * cx, -sx, cy * cx};
}

int LevelCount(int width, int height)
{
    int levels = 1;
    while ((width >> levels) > 0 || (height >> levels) > 0)
        ++levels;
    return levels;
}
} // namespace

bool MakeDemoReferenceScene(DemoReferenceScene& scene, std::string* error)
{
    scene = DemoReferenceScene();
    MeshGeometry cube;
    MakeBuiltinMeshGeometry("Cube.fbx", cube);
    for (size_t i = 0; i < cube.positions.size(); ++i)
    {
        const Vector3f& p = cube.positions[i];
        const Vector3f& n = cube.normals[i];
        const Vector2f& t = cube.uvs[i];
        scene.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {t.x, t.y}});
    }
    scene.indices = cube.indices;

    // "Cube Texture": RGB24 with its mip chain.
    RgbaImage image;
    if (!ReadPngImageFile(QUELT_DEMO_DIR "/CubeTexture.png", image, error))
        return false;
    const int levels = LevelCount(image.width, image.height);
    std::vector<uint8_t> chain(size_t(CalculateMipChainSize(image.width, image.height, kTexFormatRGB24, levels)));
    if (!EncodeTextureImageChain(image, kTexFormatRGB24, levels, chain.data(), chain.size(), error))
        return false;
    scene.textureWidth = image.width;
    scene.textureHeight = image.height;
    size_t at = 0;
    for (int level = 0; level < levels; ++level)
    {
        const size_t size = size_t(std::max(image.width >> level, 1)) * size_t(std::max(image.height >> level, 1)) * 3;
        scene.textureLevels.emplace_back(chain.begin() + long(at), chain.begin() + long(at + size));
        at += size;
    }

    // "Main Camera" at (0, 1, -10) with a camera's defaults; it clears to its
    // background colour, as the scene has no skybox material.
    scene.cameraPosition = {0.0f, 1.0f, -10.0f};
    scene.fieldOfViewDegrees = 60.0f;
    scene.nearClip = 0.3f;
    scene.farClip = 1000.0f;
    scene.background = {49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f};

    // "Sun": a directional light at euler (50, -30, 0), white at intensity 1.
    const std::array<float, 3> forward = ForwardOfEuler(50.0f, -30.0f, 0.0f);
    scene.towardsLight = {-forward[0], -forward[1], -forward[2]};
    scene.lightColor = {1.0f, 1.0f, 1.0f};
    // The render settings' default sky colour at half strength, as the
    // forward pass hands the flat ambient to the shader in gamma space.
    scene.ambient = {0.212f * 0.5f, 0.227f * 0.5f, 0.259f * 0.5f};
    scene.tint = {1.0f, 1.0f, 1.0f, 1.0f};
    return true;
}

ReferenceMatrix DemoViewProjection(const DemoReferenceScene& scene, float aspect)
{
    const float f = 1.0f / std::tan(scene.fieldOfViewDegrees * kDegrees * 0.5f);
    const float n = scene.nearClip, fa = scene.farClip;
    // The view looks down -Z: world Z is negated, after moving the camera to
    // the origin. The projection is GL's, depth -1 to 1.
    const float* c = scene.cameraPosition.data();
    const float p00 = f / aspect, p11 = f, p22 = (fa + n) / (n - fa), p23 = 2.0f * fa * n / (n - fa);
    // P * diag(1, 1, -1) * T(-c), column by column.
    ReferenceMatrix m{};
    m[0] = p00;
    m[5] = p11;
    m[10] = -p22;
    m[11] = 1.0f;
    m[12] = -c[0] * p00;
    m[13] = -c[1] * p11;
    m[14] = c[2] * p22 + p23;
    m[15] = -c[2];
    return m;
}

std::array<float, 3> ReferenceLitColor(const DemoReferenceScene& scene, const float normal[3], float u, float v,
                                       int mip)
{
    mip = std::clamp(mip, 0, int(scene.textureLevels.size()) - 1);
    const int w = std::max(scene.textureWidth >> mip, 1), h = std::max(scene.textureHeight >> mip, 1);
    const std::vector<uint8_t>& level = scene.textureLevels[size_t(mip)];
    // Texel centres at (i + 0.5) / size; repeat wrapping on both axes.
    const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto texel = [&](int i, int j, int c)
    {
        const int wi = ((i % w) + w) % w, wj = ((j % h) + h) % h;
        return float(level[(size_t(wj) * size_t(w) + size_t(wi)) * 3 + size_t(c)]) / 255.0f;
    };
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const float* l = scene.towardsLight.data();
    const float diffuse =
        std::max((normal[0] * l[0] + normal[1] * l[1] + normal[2] * l[2]) / (length > 0 ? length : 1.0f), 0.0f);
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c)
    {
        const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        const float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        const float albedo = (top * (1 - fy) + bottom * fy) * scene.tint[size_t(c)];
        out[size_t(c)] = albedo * (scene.ambient[size_t(c)] + scene.lightColor[size_t(c)] * diffuse);
    }
    return out;
}
