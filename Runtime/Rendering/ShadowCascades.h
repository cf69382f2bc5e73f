#pragma once
// Which part of the world a light's shadow map covers: the per-camera
// shadow culling data, the split of the shadow distance into cascades, the
// cascade fits of directional lights (close and stable fit, snapped to
// whole texels) and the matrices of spot and point lights. The culling data
// is built on the main thread; the fits and matrices are pure functions that
// shadow jobs call on any thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowCullData.h"

class Camera;

const int kMaxShadowCascades = 4;

// The cascade split of one shadow map.
struct ShadowSplits
{
    int m_CascadeCount = 1;
    float m_SplitDistances[kMaxShadowCascades + 1] = {};
    float m_SplitFractions[kMaxShadowCascades + 1] = {};
    // Centre and squared radius per cascade; w -infinity while unset.
    Vector4f m_SplitSphereCentersAndSquaredRadii[kMaxShadowCascades];
    Matrix4x4f m_WorldToShadow[kMaxShadowCascades];
    // 3 - the light's effective shadow resolution.
    int m_SizeShift = 0;
};

struct ShadowCascadeInfo
{
    bool m_Enabled = false;
    Matrix4x4f m_LightMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ViewProjMatrix = Matrix4x4f::identity;
    Matrix4x4f m_WorldToShadow = Matrix4x4f::identity;
    Vector3f m_SphereCenter;
    float m_SphereRadius = -1e9f;
    float m_TexelSize[2] = {};
    float m_NearDistance = 0.0f;
    float m_FarDistance = 0.0f;
    float m_NearPlane = 0.0f;
    float m_FarPlane = 0.0f;
};

// The camera's view as every shadow job sees it.
void SetupShadowCullData(const Camera& camera, const Vector3f& cullPosition, Shader* replacementShader,
                         int replacementTag, const RendererScene* scene, ShadowCullData& out);
// Rays from the position through the near corners reach the far corners
// (within a tenth of each edge's length) when the ratio is far / near.
bool IsStandardPerspectiveFrustum(const Matrix4x4f& clipToWorld, float farNearRatio, const Vector3f& cameraPosition);

// Splits [near, far] by the quality level's fractions; slots above the
// count keep growing by 1.01 so that both arrays stay increasing.
void CalculateShadowSplitDistances(float zNear, float zFar, int count, const RenderQualityValues& quality,
                                   float* distances, float* fractions);
// The cascade count and split arrays of one light; lightType as lights
// store it (1 directional).
void SetupShadowSplits(const ShadowCullData& cull, int lightType, int effectiveResolution,
                       const RenderQualityValues& quality, ShadowSplits& out);

// The grid the cascades share the map by.
void GetCascadeGrid(int cascadeCount, int& columns, int& rows);
// Maps a cascade's [0, 1] texture space into its tile.
Matrix4x4f GetCascadeTileMatrix(int cascade, int cascadeCount);

struct ShadowFitInput
{
    const ShadowCullData* cull = nullptr;
    const ShadowSplits* splits = nullptr;
    // The light's local-to-world matrix without scale.
    Matrix4x4f lightMatrix = Matrix4x4f::identity;
    RenderQualityValues quality;
};

// Fits one directional cascade around the receivers (R, in the view) and
// the casters (Q); false leaves a disabled cascade.
bool FitShadowCascade(const ShadowFitInput& input, int cascade, int tileWidth, int tileHeight,
                      const MinMaxAABB& receivers, const MinMaxAABB& casters, ShadowCascadeInfo& out);

// The bias x projection x view that maps world space to [0, 1]^3.
Matrix4x4f GetShadowBiasMatrix();

// The six cube faces (+X, -X, +Y, -Y, +Z, -Z) of a point light.
struct PointLightShadowFaces
{
    Matrix4x4f view[6];
    Matrix4x4f projection;
    Vector3f direction[6];
};
void CalculatePointLightShadowMatrices(const Vector3f& lightPosition, float range, float shadowNearPlane,
                                       PointLightShadowFaces& out);
void CalculateSpotLightShadowMatrices(const Matrix4x4f& worldToLocalNoScale, float spotAngle, float range,
                                      float shadowNearPlane, Matrix4x4f& view, Matrix4x4f& projection,
                                      Matrix4x4f& worldToShadow);
