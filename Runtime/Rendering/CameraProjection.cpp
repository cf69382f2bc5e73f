// The camera's geometry: lazily rebuilt matrices, the skybox projection, near
// and far read back from an explicit projection, the pixel rectangle, the
// conversions between screen, viewport, camera and world space, and the
// frustum planes.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/VRDevice.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Below this a w or a depth span counts as zero and is not divided by.
const float kProjectEpsilon = 0.0000001f;

// Transforms a point and divides by w, taken from the bottom row of the matrix. It fails, with out
// at zero, when w is close to 0, as for a point in the plane through a perspective camera. A
// negative w passes: a point 5 units behind such a camera has w = -5 and still gives a result, so
// callers must look at the depth themselves.
bool ProjectPoint(const Matrix4x4f& m, const Vector3f& p, Vector3f& out)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= kProjectEpsilon)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out = m.MultiplyPoint3(p) / w;
    return true;
}

// Very short vectors give zero instead of a division that would blow up rounding errors.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

Vector3f Camera::GetPosition() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Rebuilt on demand while the matrix follows the transform; an explicitly set matrix is returned
// as it is. The reference is to a cached member, so its contents change with a later rebuild.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        const Transform* transform = QueryComponent<Transform>();
        // Scale on the game object must not stretch the view, so it is left out.
        Matrix4x4f worldToLocal =
            transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        // Transforms look along +z but camera space looks down -z. For a camera at the origin the
        // flip takes the point (0, 0, 20) to (0, 0, -20).
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(&flip, &worldToLocal, &m_WorldToCameraMatrix);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    // Kept against the bits it came from, so that whatever sets the matrix
    // (the transform, an explicit one, a reset) gets a fresh inverse.
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    // The flag is tested first because the source matrix means nothing until an inverse was
    // stored. A bitwise comparison can at worst cause a needless inversion, for example for 0
    // against -0.
    if (!m_HasCameraToWorldMatrix || std::memcmp(&m_CameraToWorldSource, &worldToCamera, sizeof(Matrix4x4f)) != 0)
    {
        Matrix4x4f::Invert_Full(worldToCamera, m_CameraToWorldMatrix);
        m_CameraToWorldSource = worldToCamera;
        m_HasCameraToWorldMatrix = true;
    }
    return m_CameraToWorldMatrix;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_FarClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

// This looks at its own dirty flag alone. Code that changes the view or the projection must set
// this flag too, or the old product is returned.
const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClipMatrix)
    {
        MultiplyMatrices4x4(&GetProjectionMatrix(), &GetWorldToCameraMatrix(), &m_WorldToClipMatrix);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

// Inverted anew on each call; keep the result when it is needed several times.
void Camera::GetClipToWorldMatrix(Matrix4x4f& out) const
{
    Matrix4x4f::Invert_Full(GetWorldToClipMatrix(), out);
}

void Camera::GetImplicitProjectionMatrix(float zNear, Matrix4x4f& out) const
{
    GetImplicitProjectionMatrix(zNear, m_FarClip, out);
}

// The orthographic size is half the height of the view: size 5 with aspect 1.6 spans -8 to 8
// across and -5 to 5 up. The perspective branch asks GetFov and GetAspect, so values from an
// active VR device can enter here.
void Camera::GetImplicitProjectionMatrix(float zNear, float zFar, Matrix4x4f& out) const
{
    if (m_Orthographic)
    {
        const float s = m_OrthographicSize, a = m_Aspect;
        out.SetOrtho(-s * a, s * a, -s, s, zNear, zFar);
    }
    else
        out.SetPerspective(GetFov(), GetAspect(), zNear, zFar);
}

// Gives the skybox projection for a near plane other than the camera's own. Without an explicit
// matrix, out is the ordinary projection at zNear; the stored matrix is merely refreshed on the
// way.
void Camera::GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out) const
{
    if (m_ImplicitSkyboxProjectionMatrix && m_DirtySkyboxProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_FarClip, m_SkyboxProjectionMatrix);
        m_DirtySkyboxProjectionMatrix = false;
    }
    if (!m_ImplicitSkyboxProjectionMatrix)
    {
        const Matrix4x4f& p = m_SkyboxProjectionMatrix;
        // An explicit matrix is taken apart into its near plane window, which is then scaled to
        // zNear so that the angles stay the same. Take near 1 with a window from -1 to 3: entry
        // (0, 0) is 0.5 and (0, 2) is 0.5, so sx = 4 and halfX = 0.75, which gives back right 3
        // and left -1. For zNear 0.01, k shrinks these to 0.03 and -0.01.
        const float k = zNear / m_NearClip;
        const float sx = 2.0f * m_NearClip / p.Get(0, 0);
        const float sy = 2.0f * m_NearClip / p.Get(1, 1);
        const double halfX = (double(p.Get(0, 2)) + 1.0) / 2.0;
        const double halfY = (double(p.Get(1, 2)) + 1.0) / 2.0;
        const float left = float((halfX - 1.0) * sx * k);
        const float right = float(halfX * sx * k);
        const float top = float(halfY * sy * k);
        const float bottom = float((halfY - 1.0) * sy * k);
        out.SetPerspective(left, right, top, bottom, zNear, m_FarClip);
        return;
    }
    GetImplicitProjectionMatrix(zNear, m_FarClip, out);
}

// Reads the near distance out of an explicit projection. The near plane is the sum of rows 2 and
// 3, and its offset over the length of its normal is the distance. With near 1 and far 3, entries
// (2, 2) and (2, 3) are -2 and -3 and (3, 2) is -1: the normal has length 3 and the result is 3 /
// 3 = 1.
float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjectionMatrix)
        return m_NearClip;
    const Matrix4x4f& p = m_ProjectionMatrix;
    // An off-centre or oblique matrix has entries off the diagonal; the plain near clip value is
    // used for these.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && p.Get(r, c) != 0.0f)
                return m_NearClip;
    const Vector3f normal(p.Get(2, 0) + p.Get(3, 0), p.Get(2, 1) + p.Get(3, 1), p.Get(2, 2) + p.Get(3, 2));
    return -(p.Get(2, 3) + p.Get(3, 3)) / Magnitude(normal);
}

// The counterpart for the far plane, row 3 minus row 2. For the same matrix the normal is -1 + 2 =
// 1 and the offset 0 + 3, so the distance is 3.
float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjectionMatrix)
        return m_FarClip;
    const Matrix4x4f& p = m_ProjectionMatrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && p.Get(r, c) != 0.0f)
                return m_FarClip;
    const Vector3f normal(p.Get(3, 0) - p.Get(2, 0), p.Get(3, 1) - p.Get(2, 1), p.Get(3, 2) - p.Get(2, 2));
    return (p.Get(3, 3) - p.Get(2, 3)) / Magnitude(normal);
}

// A field of view from the VR device is stored in the camera, so it remains as the answer once the
// device no longer overrides it. GetAspect, in contrast, returns the device's value without
// storing it.
float Camera::GetFov() const
{
    const IVRDevice* vr = GetIVRDevice();
    if (m_ImplicitFieldOfView && vr != nullptr && vr->GetActive() && vr->OverridesFieldOfView() && GetStereoEnabled() &&
        m_CameraType == 1)
        m_FieldOfView = vr->GetFieldOfView();
    return m_FieldOfView;
}

float Camera::GetAspect() const
{
    const IVRDevice* vr = GetIVRDevice();
    if (m_ImplicitAspect && vr != nullptr && vr->GetActive() && vr->OverridesAspect() && m_CameraType == 1)
        return vr->GetAspect();
    return m_Aspect;
}

// While the matrices are implicit and a device is active, the stored matrix of this eye is
// refreshed first; otherwise the last stored or explicitly set one is returned. The eye indexes
// the array directly and must be valid.
Matrix4x4f Camera::GetStereoViewMatrix(int eye) const
{
    const IVRDevice* vr = GetIVRDevice();
    if (m_ImplicitStereoViewMatrices && vr != nullptr && vr->GetActive())
        vr->GetStereoViewMatrix(eye, m_StereoViewMatrices[eye]);
    return m_StereoViewMatrices[eye];
}

Matrix4x4f Camera::GetStereoProjectionMatrix(int eye) const
{
    const IVRDevice* vr = GetIVRDevice();
    if (m_ImplicitStereoProjectionMatrices && vr != nullptr && vr->GetActive())
        vr->GetStereoProjectionMatrix(eye, m_StereoProjectionMatrices[eye]);
    return m_StereoProjectionMatrices[eye];
}

CameraRenderingParams Camera::ExtractCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetPosition();
    return params;
}

// The first match wins: the target texture, a colour buffer that is not the back buffer, a display
// other than 0, then the screen. A display whose size cannot be read also ends up with the screen
// size.
RectT<float> Camera::GetTargetRect() const
{
    if (const RenderTexture* texture = GetTargetTexture())
        return RectT<float>(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
    const RenderSurfaceBase* color = m_TargetColorBuffers[0].object;
    if (color != nullptr && color->backBuffer == 0)
        return RectT<float>(0.0f, 0.0f, float(color->width), float(color->height));
    const IRenderScreen& screen = GetRenderScreen();
    int width = 0, height = 0;
    if (m_TargetDisplay != 0 && screen.GetDisplaySize(m_TargetDisplay, width, height))
        return RectT<float>(0.0f, 0.0f, float(width), float(height));
    return RectT<float>(0.0f, 0.0f, float(screen.GetWidth()), float(screen.GetHeight()));
}

// The normalized viewport in pixels, cut to the target. On an 800 by 600 target, x 0.75 with width
// 0.5 starts at 600 and would end at 1000, so it is cut to 200 wide. A viewport wholly outside
// gives size 0, not a negative one. The flag has no effect.
RectT<float> Camera::GetCameraRect(bool) const
{
    const RectT<float> target = GetTargetRect();
    const RectT<float>& v = m_NormalizedViewPortRect;
    const float left = v.x * target.width + target.x;
    const float bottom = v.y * target.height + target.y;
    const float right = std::min(target.x + target.width, left + v.width * target.width);
    const float top = std::min(target.y + target.height, bottom + v.height * target.height);
    RectT<float> out;
    out.x = std::max(left, target.x);
    out.y = std::max(bottom, target.y);
    out.width = std::max(0.0f, right - out.x);
    out.height = std::max(0.0f, top - out.y);
    return out;
}

// An intermediate texture, such as the source of the image effects, is filled completely; the
// viewport applies when drawing to the camera's own target.
RectT<float> Camera::GetRenderRectangle() const
{
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
        return RectT<float>(0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()),
                            float(m_CurrentTargetTexture->GetHeight()));
    return GetCameraRect(false);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const RectT<float> r = GetCameraRect(true);
    return Vector3f((p.x - r.x) / r.width, (p.y - r.y) / r.height, p.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    const RectT<float> r = GetCameraRect(true);
    return Vector3f(r.x + r.width * p.x, r.y + r.height * p.y, p.z);
}

// The z returned is the distance along the view direction, not the clip depth, and
// ScreenToWorldPoint takes the same measure back. A point behind the camera has a negative z and
// still reports ok. Failure gives zero and ok = false.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok) const
{
    const RectT<int> r = GetScreenViewportRectInt();
    Vector3f clip;
    if (!ProjectPoint(GetWorldToClipMatrix(), p, clip))
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    if (ok != nullptr)
        *ok = true;
    // Maps -1..1 to the pixel rectangle: clip x 0 in a rectangle 800 wide at x 0 lands on 400.
    return Vector3f((clip.x + 1.0f) * float(r.width) * 0.5f + float(r.x),
                    (clip.y + 1.0f) * float(r.height) * 0.5f + float(r.y), Dot(forward, p - GetPosition()));
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const
{
    const Vector3f screen = WorldToScreenPoint(p);
    const RectT<float> r = GetCameraRect(true);
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

// Unprojects the pixel at one fixed clip depth, then moves that point to the depth p.z asked for.
// The starting depth therefore does not show in the result.
bool Camera::UnprojectScreenPoint(const Vector3f& p, Vector3f& out) const
{
    const RectT<int> r = GetScreenViewportRectInt();
    const Vector3f ndc((p.x - float(r.x)) * 2.0f / float(r.width) - 1.0f,
                       (p.y - float(r.y)) * 2.0f / float(r.height) - 1.0f, 0.95f);
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    Vector3f q;
    if (!ProjectPoint(clipToWorld, ndc, q))
        return false;
    const Vector3f position = GetPosition();
    const Vector3f forward = -GetCameraToWorldMatrix().GetAxisZ();
    const Vector3f d = q - position;
    const float depth = Dot(forward, d);
    // A point level with the camera gives no ray to scale along.
    if (std::fabs(depth) < 0.000001f)
        return false;
    // A bottom row of 0, 0, 0, 1 means w does not vary, so the projection is parallel. Testing the
    // matrix rather than the camera's flag also covers explicit projections.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                              clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // Parallel rays slide along the view direction, while perspective rays are scaled from the
    // camera position: a point found at depth 6 and wanted at 3 lies at half the offset.
    out = orthographic ? q + forward * (p.z - depth) : position + d * (p.z / depth);
    return true;
}

// Failure returns the world origin, which a caller cannot tell from a real hit there.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& p) const
{
    Vector3f out;
    return UnprojectScreenPoint(p, out) ? out : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(p));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& p) const
{
    // The viewport ray is unprojected between the near and far planes and
    // the point taken at depth p.z along it, so x and y are right at every
    // depth of a perspective camera, not only on the near plane.
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(GetProjectionMatrix(), inverse);
    const float x = 2.0f * p.x - 1.0f, y = 2.0f * p.y - 1.0f;
    Vector3f nearPoint, farPoint;
    // When the matrix cannot unproject the ray, the answer is the view axis at the same depth.
    if (!ProjectPoint(inverse, Vector3f(x, y, -1.0f), nearPoint) ||
        !ProjectPoint(inverse, Vector3f(x, y, 1.0f), farPoint))
        return Vector3f(0.0f, 0.0f, p.z);
    const float span = farPoint.z - nearPoint.z;
    if (std::fabs(span) <= kProjectEpsilon)
        return Vector3f(0.0f, 0.0f, p.z);
    // Camera space looks down -z: depth p.z lies at z = -p.z.
    const float t = (-p.z - nearPoint.z) / span;
    // With near 1 and far 3 the ends lie at z = -1 and -3; depth 2 gives t = (-2 + 1) / -2 = 0.5,
    // halfway between them.
    const Vector3f point = nearPoint + (farPoint - nearPoint) * t;
    return Vector3f(point.x, point.y, p.z);
}

// The ray starts on the near plane, not at the camera position. If a point cannot be unprojected,
// it starts at the camera and points along world +z, whatever way the camera faces.
Ray Camera::ScreenPointToRay(const Vector2f& p) const
{
    Ray ray;
    Vector3f origin, second;
    if (!UnprojectScreenPoint(Vector3f(p.x, p.y, m_NearClip), origin))
    {
        ray.m_Origin = GetPosition();
        ray.m_Direction = Vector3f(0.0f, 0.0f, 1.0f);
        return ray;
    }
    ray.m_Origin = origin;
    // Orthographic rays are parallel: the pixel moves the origin and the direction stays the view
    // direction.
    if (m_Orthographic)
    {
        ray.m_Direction = NormalizeOrZero(-GetCameraToWorldMatrix().GetAxisZ());
        return ray;
    }
    // The second point lies 1000 units deeper on the same line, far enough apart that rounding
    // hardly turns the direction.
    if (!UnprojectScreenPoint(Vector3f(p.x, p.y, m_NearClip + 1000.0f), second))
    {
        ray.m_Origin = GetPosition();
        ray.m_Direction = Vector3f(0.0f, 0.0f, 1.0f);
        return ray;
    }
    ray.m_Direction = NormalizeOrZero(second - origin);
    return ray;
}

Ray Camera::ViewportPointToRay(const Vector2f& p) const
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(p.x, p.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

// The length of the bottom edge of the view at the far plane, from corner to corner. A square view
// with a 90 degree field of view and far 10 gives 20.
float Camera::CalculateFarPlaneWorldSpaceLength() const
{
    const RectT<float> r = GetCameraRect(true);
    return Magnitude(ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip)) -
                     ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip)));
}

float Camera::CalculateNearPlaneWorldSpaceLength() const
{
    const RectT<float> r = GetCameraRect(true);
    return Magnitude(ScreenToWorldPoint(Vector3f(r.x, r.y, m_NearClip)) -
                     ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_NearClip)));
}

// Takes the side planes from the matrix but normally rebuilds near and far from the camera's pose,
// so the far plane can sit at farDistance instead of the projection's own far. Points inside have
// a positive distance to every plane. baseFar is the far plane's offset without the distance,
// which CalculateFarCullDistances needs.
void Camera::CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float farDistance, float& baseFar,
                                    bool useTransform) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    // With an explicit view matrix the extracted planes stay, and baseFar is worked backwards so
    // that adding farDistance gives the extracted far offset again.
    if (!m_ImplicitWorldToCameraMatrix && !useTransform)
    {
        baseFar = planes[kPlaneFrustumFar].distance - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f back = NormalizeOrZero(cameraToWorld.GetAxisZ());
    const Vector3f forward = -back;
    const Vector3f position = cameraToWorld.GetPosition();
    planes[kPlaneFrustumNear].normal = forward;
    // A camera at z = 10 looking along +z with near 0.3 and farDistance 100 gets a near offset of
    // -10.3, baseFar 10 and a far offset of 110.
    planes[kPlaneFrustumNear].distance = -Dot(forward, position) - m_NearClip;
    baseFar = Dot(forward, position);
    planes[kPlaneFrustumFar].normal = back;
    planes[kPlaneFrustumFar].distance = baseFar + farDistance;
}

// One far plane offset per layer, so out needs room for kLayerCount values. A layer distance of 0
// means the camera's far clip: with baseFar 10 and far 1000, a layer set to 50 gets 60 and an
// unset one 1010.
void Camera::CalculateFarCullDistances(float* out, float baseFar) const
{
    for (int i = 0; i < kLayerCount; ++i)
        out[i] = baseFar + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
}

// Shadows past the far plane would not be seen, so the smaller distance counts.
float Camera::CalculateShadowDistance() const
{
    return std::min(m_FarClip, GetRenderShadowDistance());
}

bool Camera::CalculateCanDoShadows() const
{
    // An oblique near plane would cut the shadow cascades off at the wrong depth.
    const Matrix4x4f& p = GetProjectionMatrix();
    return AreShadowsPossible(true) && p.Get(2, 0) == 0.0f && p.Get(2, 1) == 0.0f;
}

// Centres the skybox on the camera so that it does not shift as the camera moves. Its scale
// reaches well beyond the far plane, which works because the depth rows are replaced below.
void Camera::SetupSkyboxMatrices(GfxDevice& device) const
{
    Matrix4x4f world;
    world.SetTranslate(GetPosition());
    const float scale = 10.0f * m_FarClip;
    world.Scale(Vector3f(scale, scale, scale));
    device.SetWorldMatrix(world);

    // The skybox is drawn on the far plane: depth pinned just inside it.
    const float zNear = 0.01f * m_NearClip;
    // An orthographic camera starts from the identity, yet row 3 below still divides by depth, so
    // its sky is not drawn flat.
    Matrix4x4f projection = Matrix4x4f::identity;
    if (!m_Orthographic)
        GetSkyboxProjectionMatrix(zNear, projection);
    // At distance d these rows give a depth of 0.999999 - 1.999999 * zNear / d: -1 on the near
    // plane, rising towards but never reaching 1. The sky is thus not clipped, however large it
    // is.
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = -1.999999f * zNear;
    device.SetProjectionMatrix(projection);
}

// Keeps the device's current projection, so the box itself must fit in front of the far plane. The
// corner of a cube with half size 1 is sqrt(3) from its centre: at far 1000 the scale is about
// 571.6 and the corners lie at 990.
void Camera::SetupStereoSkyboxMatrices(GfxDevice& device) const
{
    Matrix4x4f world;
    world.SetTranslate(GetPosition());
    const float scale = 0.99f * m_FarClip / std::sqrt(3.0f);
    world.Scale(Vector3f(scale, scale, scale));
    device.SetWorldMatrix(world);
}
