#pragma once
// The billboard pictures of a tree database's prototypes, side by side in
// one atlas render texture, drawn by a hidden orthographic camera from the
// viewing camera's direction. It keeps two atlas textures and draws a new
// view into the one not in use, so billboards drawn earlier in the frame
// keep their picture; the tree renderer rebinds "_MainTex" when the atlas in
// use switched. Without render texture support nothing is created. Owned by
// a tree renderer; main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <vector>

class Camera;
class RenderTexture;
class TreeDatabase;
struct TreePrototypeData;
namespace Quelt
{
class GameObject;
}

// Atlas widths and rectangles for prototypes of these aspects, 256 texels
// high: the width is the nearer of the power-of-two pair around the wanted
// width, at most 2048.
int CalculateImposterAtlasWidth(const std::vector<float>& aspects);
void CalculateImposterAtlasLayout(const std::vector<float>& aspects, int width, dynamic_array<Vector4f>& rectangles);
// From a pitch in radians: 1 - cos(a) and the smoothed rise from 40 to 90
// degrees (at least 0.1).
void CalculateBillboardFactors(float pitch, float& first, float& second);

class TreeBillboardImposter
{
public:
    static constexpr int kTextureHeight = 256;
    static constexpr int kMaximumTextureWidth = 2048;

    explicit TreeBillboardImposter(TreeDatabase& database);
    ~TreeBillboardImposter();
    TreeBillboardImposter(const TreeBillboardImposter&) = delete;
    TreeBillboardImposter& operator=(const TreeBillboardImposter&) = delete;

    bool IsSupported() const { return m_Supported; }
    // Re-renders when the view turned by 0.1 degree or more (or the atlas
    // lost its contents); true when the atlas in use switched.
    bool UpdateImposters(const Camera& camera);
    // The same from a rotation given in radians (pitch, yaw).
    bool UpdateImposters(float pitch, float yaw);
    void GetBillboardFactors(float& first, float& second) const;

    RenderTexture* GetCurrentTexture() const { return m_Textures[m_UseSecond ? 1 : 0]; }
    bool UsesSecondTexture() const { return m_UseSecond; }
    int GetTextureWidth() const { return m_Width; }
    const dynamic_array<Vector4f>& GetAtlasLayout() const { return m_Rectangles; }
    const Matrix4x4f& GetCameraToWorldMatrix() const { return m_CameraToWorld; }
    Camera* GetCamera() const { return m_Camera; }
    int GetRenderCount() const { return m_RenderCount; }

private:
    void RenderPrototype(const Vector4f& rectangle, const TreePrototypeData& prototype);

    TreeDatabase& m_Database;
    dynamic_array<Vector4f> m_Rectangles;
    Quelt::GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Textures[2] = {nullptr, nullptr};
    bool m_UseSecond = false;
    bool m_Supported = false;
    float m_Pitch;
    float m_Yaw;
    int m_Width = 0;
    int m_RenderCount = 0;
    Matrix4x4f m_CameraToWorld = Matrix4x4f::identity;
};

// The atlas texture: hide flags 61, colour format 0, depth format 1, mip
// bias -1, no sRGB.
RenderTexture* CreateImposterRenderTexture(int width, int height, bool mipMaps);
