#pragma once
// What the culling filters read: the planes of one cull stored four at a
// time, the layer mask, the per-layer cull distances and the LOD selection
// of the frame; plus the index lists they write. Filled on the main thread
// before the culling jobs start and left alone until they are joined.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/SceneNode.h"

#include <cstddef>
#include <cstdint>

// The LOD selection of one LOD data set: per LOD group the active LOD
// levels (one bit each) and the cross-fade of the group.
struct LODDataArray
{
    const uint8_t* activeMasks = nullptr;
    const float* fades = nullptr;
    size_t count = 0;
};

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

const int kMaxCullingPlanes = 24;
const int kCullingLayerCount = 32;

// Four planes side by side: the x, y and z of their normals and their
// distances, each four lanes wide.
struct alignas(16) CullingPlaneGroup
{
    float nx[4], ny[4], nz[4], d[4];
};

struct CullingParameters
{
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Vector3f position;
    bool isOrthographic = false;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int pixelHeight = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    int cullingPlaneCount = 0;
    CullingPlaneGroup planeGroups[(kMaxCullingPlanes + 3) / 4];
    uint32_t cullingMask = 0xFFFFFFFFu;
    int layerCull = kLayerCullNone;
    float layerCullDistances[kCullingLayerCount] = {};
    // The normal of the planar layer-cull planes (the far plane's).
    Vector3f layerFarCullPlaneNormal;
    // Indexed by a node's LOD data set.
    const LODDataArray* lodDataArrays = nullptr;
    size_t lodDataArrayCount = 0;

    // Copies the planes (at most kMaxCullingPlanes) and groups them four at
    // a time; lanes beyond the count hold a plane every box passes.
    void SetCullingPlanes(const Plane* planes, int count);
};
