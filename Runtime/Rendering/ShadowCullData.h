#pragma once
// ShadowCullData: what one camera render tells every shadow job about the
// view: its matrices, the shadow volume's planes and culling sphere, its
// per-layer cull distances and the scene being culled. A plain record built
// on the main thread once per camera cull and copied by each shadow job.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Rendering/ProjectionServices.h"

class Camera;
class RendererScene;
class Shader;

struct ShadowCullData
{
    const Camera* m_Camera = nullptr;
    Matrix4x4f m_ClipToWorld = Matrix4x4f::identity;
    Matrix4x4f m_ShadowWorldToClip = Matrix4x4f::identity;
    Matrix4x4f m_CameraWorldToClip = Matrix4x4f::identity;
    Vector3f m_Position;
    Vector3f m_ViewDir;
    float m_ViewWidth = 0.0f;
    float m_ViewHeight = 0.0f;
    float m_LayerCullDistances[32] = {};
    bool m_LayerCullSpherical = false;
    float m_FarPlaneBase = 0.0f;
    Plane m_ViewPlanes[kPlaneFrustumNum];
    Plane m_ShadowPlanes[kPlaneFrustumNum];
    Vector3f m_ShadowCullSphereCenter;
    float m_ShadowCullSphereRadius = 1e15f;
    float m_ShadowCullSphereRadiusSqr = 1e30f;
    bool m_UseShadowCullSphere = false;
    float m_ShadowDistance = 0.0f;
    float m_ProjectionNear = 0.0f;
    float m_ProjectionFar = 0.0f;
    float m_ShadowDistanceRatio = 0.0f;
    const RendererScene* m_Scene = nullptr;
    Shader* m_ReplacementShader = nullptr;
    int m_ReplacementTag = -1;
};
