/*
 * Computes the volumes and matrices that shadow maps are culled and rendered with, for cascades as
 * well as point and spot lights. Cascades need an order: SetupShadowCullData records the camera's
 * matrices, planes and shadow distance, SetupShadowSplits divides that distance into fractions,
 * and FitShadowCascade then reads both to place an orthographic box around one slice. The shadow
 * projection setting picks how the box is fitted: 1 uses a bounding sphere, 0 clips the slice to
 * the casters, and other values take the slice's corners. Point and spot light matrices depend
 * only on their arguments.
 */
#include "Runtime/Rendering/ShadowCascades.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Rendering/Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Near corners come first and far corners second, in the same order, so i and i + 4 are the ends
// of one frustum edge. The face table and the sphere fit rely on this numbering.
const Vector3f kCascadeClipCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

Vector3f CascadeUnproject(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(p, out);
    return out;
}

float CascadeSqrLength(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Vector3f CascadeLerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// False for a box that is inverted on some axis, as EmptyCascadeBox is; a box of zero size still
// counts as valid.
bool IsValidCascadeBox(const MinMaxAABB& box)
{
    return box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z;
}

// Inverted infinities make the first encapsulated point become both minimum and maximum.
MinMaxAABB EmptyCascadeBox()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

// The bits of i choose the maximum per axis: 5 is binary 101, giving maximum x, minimum y and
// maximum z.
void CascadeBoxCorners(const MinMaxAABB& box, Vector3f* out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3f((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y,
                          (i & 4) ? box.m_Max.z : box.m_Min.z);
}

// Leaves a harmless placeholder projection; the other fields of the cascade keep their values.
void DisableCascade(ShadowCascadeInfo& out)
{
    out.m_LightMatrix = Matrix4x4f::identity;
    out.m_ProjectionMatrix.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
}

// Sutherland-Hodgman against one box side: keeps p[axis] * sign <= limit.
int ClipCascadePolygon(const Vector3f* in, int count, int axis, float sign, float limit, Vector3f* out)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = a[axis] * sign - limit, db = b[axis] * sign - limit;
        // A point exactly on the plane is kept here and excluded by the strict tests below, so it
        // is not emitted twice.
        if (da <= 0.0f)
            out[n++] = a;
        // The edge crosses the plane where the signed distance is zero: da = -2 and db = 6 give t
        // = -2 / -8 = 0.25.
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
            out[n++] = CascadeLerp(a, b, da / (da - db));
    }
    return n;
}

// Where the ray first meets the box, when it does.
bool CascadeRayHitsBox(const Vector3f& origin, const Vector3f& dir, const MinMaxAABB& box, Vector3f& hit)
{
    // Slab test: the ray's interval is narrowed axis by axis. Starting at 0 ignores what lies
    // behind the origin, and an origin inside the box is returned as the hit itself.
    float tmin = 0.0f, tmax = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this pair of sides never crosses them, so it only has to start between
        // them; this also avoids dividing by almost zero.
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (origin[i] < box.m_Min[i] || origin[i] > box.m_Max[i])
                return false;
            continue;
        }
        float t0 = (box.m_Min[i] - origin[i]) / dir[i], t1 = (box.m_Max[i] - origin[i]) / dir[i];
        if (t0 > t1)
            std::swap(t0, t1);
        tmin = std::max(tmin, t0);
        tmax = std::min(tmax, t1);
        if (tmin > tmax)
            return false;
    }
    hit = origin + dir * tmin;
    return true;
}

// The slice's faces clipped to the casters' box, plus where rays towards
// the light from the kept points meet it, plus the box's corners inside the
// slice.
int CollectCloseFitPoints(const Vector3f* corners, const MinMaxAABB& casters, const Vector3f& towardsLight,
                          Vector3f* points, int capacity)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                     {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    int count = 0;
    for (const auto& face : kFaces)
    {
        // Clipping a convex polygon adds at most one vertex per plane, so a quad cut by six planes
        // has up to 10 and fits in 16.
        Vector3f a[16], b[16];
        int n = 4;
        for (int k = 0; k < 4; ++k)
            a[k] = corners[face[k]];
        for (int axis = 0; axis < 3 && n > 0; ++axis)
        {
            n = ClipCascadePolygon(a, n, axis, 1.0f, casters.m_Max[axis], b);
            // Negating both sides turns the upper limit into a lower one: a minimum of 2 becomes
            // -p <= -2, which keeps p >= 2. The result lands back in a for the next axis.
            n = ClipCascadePolygon(b, n, axis, -1.0f, -casters.m_Min[axis], a);
        }
        for (int k = 0; k < n && count < capacity; ++k)
            points[count++] = a[k];
    }
    // Fixes the count before hits are appended, so that the loop does not cast rays from its own
    // results.
    const int clipped = count;
    for (int k = 0; k < clipped && count < capacity; ++k)
    {
        Vector3f hit;
        if (CascadeRayHitsBox(points[k], towardsLight, casters, hit))
            points[count++] = hit;
    }
    // The box's own corners inside the slice belong to the clipped volume
    // too: without them a caster box that lies within the view (a cube over
    // a ground plane) would shape the fit only where the slice's faces cut
    // it, and its shadow would be cut off at the map's edge.
    Vector3f centre(0, 0, 0);
    // The average of the corners lies inside the convex slice and serves to turn each face normal
    // outwards, whatever the winding in kFaces.
    for (int i = 0; i < 8; ++i)
        centre = centre + corners[i] * 0.125f;
    Vector3f boxCorners[8];
    for (int i = 0; i < 8; ++i)
        boxCorners[i] =
            Vector3f((i & 1) ? casters.m_Max.x : casters.m_Min.x, (i & 2) ? casters.m_Max.y : casters.m_Min.y,
                     (i & 4) ? casters.m_Max.z : casters.m_Min.z);
    for (const Vector3f& corner : boxCorners)
    {
        bool inside = true;
        for (const auto& face : kFaces)
        {
            const Vector3f& a = corners[face[0]];
            Vector3f normal = Cross(corners[face[1]] - a, corners[face[3]] - a);
            if (Dot(normal, centre - a) > 0.0f)
                normal = -normal;
            const float scale = Magnitude(normal);
            // The normal is not unit length, so the tolerance is scaled by it and amounts to a
            // distance: a corner 9 units from a may lie 0.001 outside. A face collapsed to no area
            // has scale 0 and rejects nothing.
            if (scale > 0.0f && Dot(normal, corner - a) > 1e-4f * scale * (1.0f + Magnitude(corner - a)))
            {
                inside = false;
                break;
            }
        }
        if (inside && count < capacity)
            points[count++] = corner;
    }
    return count;
}

// The sphere through four points; falls back to their bounding sphere when
// they are coplanar.
void CascadeCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3,
                         Vector3f& center, float& radius)
{
    const Vector3f a = p1 - p0, b = p2 - p0, c = p3 - p0;
    const float det = 2.0f * Dot(a, Cross(b, c));
    // The determinant is twice the triple product of the edges from p0, which vanishes for
    // coplanar points, where no unique sphere exists.
    if (std::fabs(det) > 1e-12f)
    {
        const Vector3f o = (Cross(b, c) * CascadeSqrLength(a) + Cross(c, a) * CascadeSqrLength(b) +
                            Cross(a, b) * CascadeSqrLength(c)) *
                           (1.0f / det);
        // The solved offset is relative to p0, so its length is also the radius.
        center = p0 + o;
        radius = std::sqrt(CascadeSqrLength(o));
        return;
    }
    MinMaxAABB box = EmptyCascadeBox();
    for (const Vector3f* p : {&p0, &p1, &p2, &p3})
        box.Encapsulate(*p);
    center = box.GetCenter();
    radius = std::sqrt(CascadeSqrLength(box.GetExtent()));
}

bool CascadeSphereContains(const Vector3f& center, float radiusSqr, const Vector3f& p)
{
    return CascadeSqrLength(p - center) <= radiusSqr;
}

// Expects the corner order of kCascadeClipCorners, with 0 and 3 on the near face and 5 and 7
// diagonally opposite on the far face. It first tries the sphere spanning the far diagonal, which
// suffices for a wide, shallow slice whose near corners fall inside it.
void CascadeSliceSphere(const Vector3f* c, Vector3f& center, float& radius)
{
    const Vector3f& p0 = c[0];
    const Vector3f& p3 = c[3];
    const Vector3f& p5 = c[5];
    const Vector3f& p7 = c[7];
    center = (p5 + p7) * 0.5f;
    float r2 = CascadeSqrLength(p5 - center);
    if (CascadeSphereContains(center, r2, p0) && CascadeSphereContains(center, r2, p3))
    {
        radius = std::sqrt(r2);
        return;
    }
    center = (p0 + p3) * 0.5f;
    r2 = CascadeSqrLength(p0 - center);
    if (CascadeSphereContains(center, r2, p5) && CascadeSphereContains(center, r2, p7))
    {
        radius = std::sqrt(r2);
        return;
    }
    // Neither smaller sphere holds all four points, so use the one passing through them.
    CascadeCircumsphere(p0, p3, p5, p7, center, radius);
}
} // namespace

// How far ahead of the camera the shadow sphere's centre sits, as a fraction of the shadow
// distance. Narrower views push it further: 60 degrees gives (1 - 60 / 180) * 0.4, about 0.267,
// and 180 degrees gives 0. The culling sphere and the cascade fit must use the same value.
float Camera::GetShadowSphereOffsetFraction() const
{
    if (GetOrthographic())
        return 0.4f;
    return std::clamp(1.0f - GetFov() / 180.0f, 0.0f, 1.0f) * 0.4f;
}

// Returns false and leaves both outputs untouched unless shadow projection is 1.
bool Camera::CalculateShadowCullSphere(Vector3f& center, float& radius) const
{
    if (GetRenderQualityValues().shadowProjection != 1)
        return false;
    const float d = CalculateShadowDistance();
    const float f = GetShadowSphereOffsetFraction();
    const Vector3f forward = NormalizeSafe(-GetCameraToWorldMatrix().GetAxisZ(), Vector3f(0, 0, 0));
    center = GetPosition() + forward * (f * d);
    // Offset and radius add up to the shadow distance, so the sphere reaches exactly that far
    // ahead: with d = 100 and f = 0.267 the centre is 26.7 away and the radius is 73.3.
    radius = (1.0f - f) * d;
    return true;
}

// In a plain perspective view, scaling a near corner away from the camera by far / near lands on
// the matching far corner. A skewed near or far plane breaks that relation.
bool IsStandardPerspectiveFrustum(const Matrix4x4f& clipToWorld, float farNearRatio, const Vector3f& cameraPosition)
{
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f nearCorner = CascadeUnproject(clipToWorld, kCascadeClipCorners[i]);
        const Vector3f farCorner = CascadeUnproject(clipToWorld, kCascadeClipCorners[i + 4]);
        const Vector3f predicted = cameraPosition + (nearCorner - cameraPosition) * farNearRatio;
        // Both sides are squared, so 0.01 allows an error of a tenth of the edge's length.
        if (CascadeSqrLength(predicted - farCorner) > 0.01f * CascadeSqrLength(farCorner - nearCorner))
            return false;
    }
    return true;
}

void SetupShadowCullData(const Camera& camera, const Vector3f& cullPosition, Shader* replacementShader,
                         int replacementTag, const RendererScene* scene, ShadowCullData& out)
{
    out = ShadowCullData();
    out.m_Camera = &camera;
    const RectT<float> rect = camera.GetCameraRect(true);
    out.m_ViewWidth = rect.width;
    out.m_ViewHeight = rect.height;
    const float shadowDistance = camera.CalculateShadowDistance();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f back = cameraToWorld.GetAxisZ();
    out.m_ViewDir = Magnitude(back) < 1e-5f ? Vector3f() : -Normalize(back);
    out.m_ProjectionNear = camera.GetProjectionNear();
    out.m_ProjectionFar = camera.GetProjectionFar();

    // The camera's real matrix is kept apart from the one shadows use, because the two can differ
    // below.
    out.m_CameraWorldToClip = camera.GetWorldToClipMatrix();
    out.m_ShadowWorldToClip = out.m_CameraWorldToClip;
    Matrix4x4f::Invert_Full(out.m_CameraWorldToClip, out.m_ClipToWorld);
    const float ratio = out.m_ProjectionNear != 0.0f ? out.m_ProjectionFar / out.m_ProjectionNear : 0.0f;
    if (!IsStandardPerspectiveFrustum(out.m_ClipToWorld, ratio, camera.GetPosition()))
    {
        // Oblique or otherwise bent projections: shadows use the plain one.
        Matrix4x4f implicitProjection;
        camera.GetImplicitProjectionMatrix(camera.GetNear(), camera.GetFar(), implicitProjection);
        out.m_ShadowWorldToClip = implicitProjection * camera.GetWorldToCameraMatrix();
        // The inverse has to follow the replaced matrix; FitShadowCascade unprojects its slices
        // through it.
        Matrix4x4f::Invert_Full(out.m_ShadowWorldToClip, out.m_ClipToWorld);
    }
    // Bounds the planes by the shadow distance rather than the camera's far plane.
    camera.CalculateFrustumPlanes(out.m_ShadowPlanes, out.m_ShadowWorldToClip, shadowDistance, out.m_FarPlaneBase,
                                  true);
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        out.m_ViewPlanes[i] = out.m_ShadowPlanes[i];
    // The view planes differ from the shadow planes only in the far one, which is moved out to the
    // camera's far distance. This needs the base that CalculateFrustumPlanes works with, so it has
    // to come after that call.
    out.m_ViewPlanes[kPlaneFrustumFar].distance = camera.GetFar() + out.m_FarPlaneBase;

    Vector3f center;
    // Stays in place when no sphere is used. Its square, 1e30, still fits in a float.
    float radius = 1e15f;
    out.m_UseShadowCullSphere = camera.CalculateShadowCullSphere(center, radius);
    out.m_ShadowCullSphereCenter = center;
    out.m_ShadowCullSphereRadius = radius;
    out.m_ShadowCullSphereRadiusSqr = radius * radius;

    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.m_LayerCullDistances);
    out.m_LayerCullSpherical = camera.GetLayerCullSpherical();
    out.m_Position = cullPosition;
    out.m_ShadowDistance = shadowDistance;
    out.m_ShadowDistanceRatio = out.m_ProjectionFar != 0.0f ? shadowDistance / out.m_ProjectionFar : 0.0f;
    out.m_Scene = scene;
    out.m_ReplacementShader = replacementShader;
    out.m_ReplacementTag = replacementTag;
}

// Both arrays need kMaxShadowCascades + 1 entries, since entries i and i + 1 bound cascade i.
// Fractions run from 0 to 1 between zNear and zFar; counts without a quality setting are divided
// evenly, so 3 gives 1/3 and 2/3.
void CalculateShadowSplitDistances(float zNear, float zFar, int count, const RenderQualityValues& quality,
                                   float* distances, float* fractions)
{
    count = std::clamp(count, 1, kMaxShadowCascades);
    distances[0] = zNear;
    distances[count] = zFar;
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = quality.shadowCascade2Split;
    else if (count == 4)
        for (int i = 0; i < 3; ++i)
            fractions[i + 1] = quality.shadowCascade4Split[i];
    else
        for (int i = 1; i < count; ++i)
            fractions[i] = float(i) / float(count);
    // With zNear 0.3, zFar 100 and a fraction of 0.25 the split lies at 0.3 + 99.7 * 0.25 =
    // 25.225.
    for (int i = 1; i < count; ++i)
        distances[i] = zNear + (zFar - zNear) * fractions[i];
    // Unused entries continue 1% further each, so positive distances keep rising past the last
    // real split: 100 is followed by 101 and 102.01.
    for (int i = count + 1; i <= kMaxShadowCascades; ++i)
    {
        distances[i] = distances[i - 1] * 1.01f;
        fractions[i] = fractions[i - 1] * 1.01f;
    }
}

void SetupShadowSplits(const ShadowCullData& cull, int lightType, int effectiveResolution,
                       const RenderQualityValues& quality, ShadowSplits& out)
{
    const bool perspective = cull.m_Camera != nullptr && !cull.m_Camera->GetOrthographic();
    const float zNear = cull.m_Camera != nullptr ? cull.m_Camera->GetNear() : 0.0f;
    int count = 1;
    // Everything but a perspective camera with light type 1 and screen-space shadows gets one
    // cascade, as do quality settings other than 2 or 4.
    if (lightType == 1 && perspective && quality.useScreenSpaceShadows)
        count = quality.shadowCascades == 2 || quality.shadowCascades == 4 ? quality.shadowCascades : 1;
    out.m_CascadeCount = count;
    out.m_SizeShift = 3 - effectiveResolution;
    CalculateShadowSplitDistances(zNear, cull.m_ShadowDistance, count, quality, out.m_SplitDistances,
                                  out.m_SplitFractions);
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        // A squared radius of minus infinity can contain no point, so a cascade without a sphere
        // is not selected by a distance test. Cascades past the count also get a zero matrix.
        out.m_SplitSphereCentersAndSquaredRadii[i] = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
        if (i >= count)
            for (int k = 0; k < 16; ++k)
                out.m_WorldToShadow[i].m_Data[k] = 0.0f;
    }
}

// Two cascades lie side by side, four form a 2 by 2 grid, and other counts take the whole map.
void GetCascadeGrid(int cascadeCount, int& columns, int& rows)
{
    columns = cascadeCount == 2 || cascadeCount == 4 ? 2 : 1;
    rows = cascadeCount == 4 ? 2 : 1;
}

// Scales and shifts 0..1 map coordinates into the cascade's tile. Cascade 3 of 4 is column 1, row
// 1, so x and y are halved and moved by 0.5; cascade 1 of 2 halves only x.
Matrix4x4f GetCascadeTileMatrix(int cascade, int cascadeCount)
{
    int columns, rows;
    GetCascadeGrid(cascadeCount, columns, rows);
    Matrix4x4f tile = Matrix4x4f::identity;
    tile.Get(0, 0) = 1.0f / float(columns);
    tile.Get(1, 1) = 1.0f / float(rows);
    tile.Get(0, 3) = float(cascade % columns) / float(columns);
    tile.Get(1, 3) = float(cascade / columns) / float(rows);
    return tile;
}

// Maps clip coordinates from -1..1 to 0..1 on all three axes: -1 becomes 0, and 1 becomes 0.5 +
// 0.5 = 1.
Matrix4x4f GetShadowBiasMatrix()
{
    Matrix4x4f bias = Matrix4x4f::identity;
    for (int i = 0; i < 3; ++i)
    {
        bias.Get(i, i) = 0.5f;
        bias.Get(i, 3) = 0.5f;
    }
    return bias;
}

bool FitShadowCascade(const ShadowFitInput& input, int cascade, int tileWidth, int tileHeight,
                      const MinMaxAABB& receivers, const MinMaxAABB& casters, ShadowCascadeInfo& out)
{
    // The input must carry cull data with a camera; these are dereferenced before the checks
    // below.
    const ShadowCullData& cull = *input.cull;
    const ShadowSplits& splits = *input.splits;
    const Camera& camera = *cull.m_Camera;
    if (!IsValidCascadeBox(receivers) || cascade < 0 || cascade >= kMaxShadowCascades || tileWidth <= 0 ||
        tileHeight <= 0)
    {
        DisableCascade(out);
        return false;
    }
    const bool stable = input.quality.shadowProjection == 1;
    const bool closeFit = input.quality.shadowProjection == 0;
    const float n = camera.GetNear(), farClip = camera.GetFar(), d = cull.m_ShadowDistance;

    Matrix4x4f inverseImplicit;
    {
        Matrix4x4f implicitProjection;
        camera.GetImplicitProjectionMatrix(n, farClip, implicitProjection);
        Matrix4x4f::Invert_Full(implicitProjection, inverseImplicit);
    }
    // Factor on the shadow distance giving the depth at which slicing ends; 1 unless spheres are
    // fitted.
    float h = 1.0f;
    if (stable)
    {
        Vector4f corner;
        inverseImplicit.MultiplyVector4(Vector4f(1, 1, 1, 1), corner);
        if (std::fabs(corner.w) > 1e-7f)
        {
            const Vector3f p(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
            const float k = Magnitude(p) / farClip;
            const float b = camera.GetShadowSphereOffsetFraction();
            // For a perspective view, h * d is the depth where the frustum's corner edges leave
            // the shadow sphere. With k the corner's distance per unit of depth, this is the
            // larger root of k*k*h*h - 2*b*h + b*b = (1 - b)*(1 - b). A square 60 degree view has
            // k*k = 1.667 and b = 0.267, so h is about 0.713; k = 1 gives h = 1.
            h = (std::sqrt(k * k * (1 - b) * (1 - b) - k * k * b * b + b * b) + b) / (k * k);
        }
    }
    // Converts the end depth to a fraction of the near to far range, as the split fractions have
    // to be applied along full frustum edges.
    const float u = (h * d - n) / (farClip - n);
    // Written as a negated comparison so that NaN is rejected too, along with a shadow range that
    // ends at or before the near plane.
    if (!(u > 1e-5f))
        return false;
    const float t0 = u * splits.m_SplitFractions[cascade], t1 = u * splits.m_SplitFractions[cascade + 1];
    out.m_NearDistance = n + (farClip - n) * t0;
    out.m_FarDistance = n + (farClip - n) * t1;

    // The sphere is fitted in view space, where the slice does not change as the camera moves or
    // turns, so its radius and the texel size stay steady. The other fits need world-space
    // corners.
    const Matrix4x4f& unproject = stable ? inverseImplicit : cull.m_ClipToWorld;
    Vector3f slice[8];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f nearCorner = CascadeUnproject(unproject, kCascadeClipCorners[i]);
        const Vector3f farCorner = CascadeUnproject(unproject, kCascadeClipCorners[i + 4]);
        slice[i] = CascadeLerp(nearCorner, farCorner, t0);
        slice[i + 4] = CascadeLerp(nearCorner, farCorner, t1);
    }

    const Vector3f X = input.lightMatrix.GetAxisX(), Y = input.lightMatrix.GetAxisY(), Z = input.lightMatrix.GetAxisZ();
    // Large enough for the worst case: six faces of 10 points, as many ray hits, and 8 box corners
    // make 128 of 192.
    Vector3f clipped[6 * 16 * 2];
    int clippedCount = 0;
    if (closeFit)
    {
        clippedCount = CollectCloseFitPoints(slice, casters, -Z, clipped, int(sizeof(clipped) / sizeof(clipped[0])));
        if (clippedCount == 0)
        {
            DisableCascade(out);
            return false;
        }
    }

    const Vector3f receiverCenter = receivers.GetCenter();
    // A provisional origin, pulled back against the light's direction by 0.6 of the receivers'
    // diagonal. The bounds below are measured from it, and the final origin replaces it.
    Vector3f origin = receiverCenter - Z * (Magnitude(receivers.m_Max - receivers.m_Min) * 0.5f * 1.2f);
    auto toLight = [&](const Vector3f& p)
    {
        const Vector3f r = p - origin;
        return Vector3f(Dot(r, X), Dot(r, Y), Dot(r, Z));
    };

    // Depth must span the casters as well as the receivers, or objects between the light and the
    // view would be cut from the map.
    MinMaxAABB depthBox = receivers;
    if (IsValidCascadeBox(casters))
    {
        depthBox.Encapsulate(casters.m_Min);
        depthBox.Encapsulate(casters.m_Max);
    }
    Vector3f boxCorners[8];
    CascadeBoxCorners(depthBox, boxCorners);
    float zmin = std::numeric_limits<float>::infinity(), zmax = -zmin;
    for (const Vector3f& c : boxCorners)
    {
        const float z = toLight(c).z;
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
    const float mid = (zmin + zmax) * 0.5f, K = (zmax - zmin) * 0.5f;

    float minX, maxX, minY, maxY;
    auto boundsOf = [&](const Vector3f* points, int count)
    {
        minX = minY = std::numeric_limits<float>::infinity();
        maxX = maxY = -minX;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f l = toLight(points[i]);
            minX = std::min(minX, l.x);
            maxX = std::max(maxX, l.x);
            minY = std::min(minY, l.y);
            maxY = std::max(maxY, l.y);
        }
    };
    if (stable)
    {
        Vector3f center;
        float radius;
        CascadeSliceSphere(slice, center, radius);
        // The centre is still in view space, where z ahead of the camera is negative, hence the
        // absolute value. The sphere's end is capped at the shadow distance.
        out.m_FarDistance = std::min(std::fabs(center.z) + radius, d);
        const Vector3f world = camera.GetCameraToWorldMatrix().MultiplyPoint3(center);
        out.m_SphereCenter = world;
        out.m_SphereRadius = radius;
        const Vector3f l = toLight(world);
        minX = l.x - radius;
        maxX = l.x + radius;
        minY = l.y - radius;
        maxY = l.y + radius;
    }
    else if (closeFit)
        boundsOf(clipped, clippedCount);
    else
        boundsOf(slice, 8);

    float width = maxX - minX, height = maxY - minY;
    if (splits.m_CascadeCount > 1)
    {
        // Adds a margin of 10 texels, 5 on each side, when several cascades share the map. A width
        // of 100 over 1024 texels becomes about 100.98.
        width += width / float(tileWidth) * 10.0f;
        height += height / float(tileHeight) * 10.0f;
    }
    out.m_TexelSize[0] = width / float(tileWidth);
    out.m_TexelSize[1] = height / float(tileHeight);

    // Whole texels only, so that the map does not shimmer as the camera moves.
    const Vector3f p = origin + X * ((minX + maxX) * 0.5f) + Y * ((minY + maxY) * 0.5f) + Z * mid;
    // Removes the part of the position that is no whole multiple of a texel: 10.37 with texels of
    // 0.1 moves back by 0.07 to 10.3. This must use the widened texel size computed above.
    const double sx = std::fmod(double(Dot(p, X)), double(out.m_TexelSize[0]));
    const double sy = std::fmod(double(Dot(p, Y)), double(out.m_TexelSize[1]));
    origin = p - X * float(sx) - Y * float(sy) - Z * (K * 1.1f);

    out.m_LightMatrix = Matrix4x4f::identity;
    out.m_LightMatrix.SetColumn(0, Vector4f(X.x, X.y, X.z, 0));
    out.m_LightMatrix.SetColumn(1, Vector4f(Y.x, Y.y, Y.z, 0));
    out.m_LightMatrix.SetColumn(2, Vector4f(Z.x, Z.y, Z.z, 0));
    out.m_LightMatrix.SetColumn(3, Vector4f(origin.x, origin.y, origin.z, 1));

    out.m_FarPlane = K * 2.2f;
    // The origin sits 1.1 K before the middle, so the contents span 0.1 K to 2.1 K and the far
    // plane leaves 0.1 K spare. With K = 50 that is 5 to 105 and a far plane at 110. An offset of
    // 10 moves the near plane to -5, which an orthographic projection accepts.
    out.m_NearPlane = K * 0.1f - std::max(input.quality.shadowNearPlaneOffset, 0.0f);
    out.m_ProjectionMatrix.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, out.m_NearPlane,
                                    out.m_FarPlane);
    // The view looks down its negative z axis, so the light's z is negated before inverting;
    // m_LightMatrix itself keeps the light's own direction.
    Matrix4x4f flipped = out.m_LightMatrix;
    flipped.SetColumn(2, Vector4f(-Z.x, -Z.y, -Z.z, 0));
    Matrix4x4f::Invert_Full(flipped, out.m_ViewMatrix);
    out.m_ViewProjMatrix = out.m_ProjectionMatrix * out.m_ViewMatrix;
    // Yields 0..1 over the cascade alone; the tile's place in the map is not included.
    out.m_WorldToShadow = GetShadowBiasMatrix() * out.m_ViewProjMatrix;
    return true;
}

void CalculatePointLightShadowMatrices(const Vector3f& lightPosition, float range, float shadowNearPlane,
                                       PointLightShadowFaces& out)
{
    // One rotation per cube face, in the order +X, -X, +Y, -Y, +Z, -Z. Each third row is the
    // opposite of the direction the face looks in.
    static const float kRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    Matrix4x4f translate;
    translate.SetTranslate(-lightPosition);
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f rotation = Matrix4x4f::identity;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rotation.Get(r, c) = kRows[face][r][c];
        // Translation applies first, so the rotation turns around the light.
        out.view[face] = rotation * translate;
        out.direction[face] = -Vector3f(kRows[face][2][0], kRows[face][2][1], kRows[face][2][2]);
    }
    // A square 90 degree view per face lets the six meet without gaps. The near plane is at least
    // 0.1, and the far plane lies 1% past the range.
    out.projection.SetPerspective(90.0f, 1.0f, std::max(0.1f, shadowNearPlane), range * 1.01f);
}

void CalculateSpotLightShadowMatrices(const Matrix4x4f& worldToLocalNoScale, float spotAngle, float range,
                                      float shadowNearPlane, Matrix4x4f& view, Matrix4x4f& projection,
                                      Matrix4x4f& worldToShadow)
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    view = flip * worldToLocalNoScale;
    const float halfAngle = spotAngle * 0.5f * kPI / 180.0f;
    // The scale is the cotangent of half the cone: 90 degrees gives 1 and 60 degrees about 1.732.
    // The angle must be above 0, because the sine of its half is the divisor.
    projection.SetPerspectiveCotan(std::cos(halfAngle) / std::sin(halfAngle), std::max(0.1f, shadowNearPlane), range);
    worldToShadow = GetShadowBiasMatrix() * projection * view;
}
