/*
 * Builds orthographic projections, viewports and frustum planes and writes them straight into the
 * graphics device. The pixel and unit loaders ask the device which colour target is bound, because
 * the half-texel shift changes its vertical direction for the back buffer; the target must
 * therefore be bound before the projection is loaded. The plane helpers take sums and differences
 * of matrix rows, and UpdateDeviceWorldClipPlanes applies them to the device's current projection
 * and view. The two scoped classes put saved matrices back and then refresh those clip planes,
 * while the viewport is left as the caller set it.
 */
#include "Runtime/Rendering/ProjectionServices.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/RenderScreen.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// An invalid surface in colour slot 0 counts as an off-screen target, so the shift keeps its
// texture direction.
bool ActiveColorTargetIsBackBuffer(const GfxDevice& device)
{
    const RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(0);
    return surface.IsValid() && surface.object->backBuffer != 0;
}

// A point is inside when w + x >= 0 and w - x >= 0 in clip space, so a plane is row 3 plus or
// minus another row, with its normal facing inwards. The distance is divided by the length of the
// normal too; otherwise the plane would move when the normal is scaled.
inline Plane NormalizedPlane(const Vector4f& row3, const Vector4f& row, float sign)
{
    Plane plane;
    plane.normal = Vector3f(row3.x + sign * row.x, row3.y + sign * row.y, row3.z + sign * row.z);
    plane.distance = row3.w + sign * row.w;
    const float length = Magnitude(plane.normal);
#if defined(__SSE2__)
    // The four quotients in one division: each lane rounds as the scalar
    // division does, so the plane is the same to the bit.
    alignas(16) float quotients[4];
    _mm_store_ps(quotients, _mm_div_ps(_mm_setr_ps(plane.normal.x, plane.normal.y, plane.normal.z, plane.distance),
                                       _mm_set1_ps(length)));
    plane.normal = Vector3f(quotients[0], quotients[1], quotients[2]);
    plane.distance = quotients[3];
#else
    plane.normal = plane.normal / length;
    plane.distance /= length;
#endif
    return plane;
}
} // namespace

void SetDeviceViewport(GfxDevice& device, const RectT<float>& rect)
{
    device.SetViewport(RoundRectToInt(rect));
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane* planes)
{
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    planes[kPlaneFrustumLeft] = NormalizedPlane(r3, r0, 1.0f);
    planes[kPlaneFrustumRight] = NormalizedPlane(r3, r0, -1.0f);
    planes[kPlaneFrustumBottom] = NormalizedPlane(r3, r1, 1.0f);
    planes[kPlaneFrustumTop] = NormalizedPlane(r3, r1, -1.0f);
    planes[kPlaneFrustumNear] = NormalizedPlane(r3, r2, 1.0f);
    planes[kPlaneFrustumFar] = NormalizedPlane(r3, r2, -1.0f);
}

void ExtractProjectionNearPlane(const Matrix4x4f& m, Plane* plane)
{
    *plane = NormalizedPlane(m.GetRow(3), m.GetRow(2), 1.0f);
}

void PixelRectToOrthoMatrix(const RectT<float>& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

// Works on a finished projection: the shift is half of each scale term. For a 100 x 50 pixel
// rectangle the scales are 0.02 and 0.04, so x moves by -0.01 and y by -0.02 on a texture. The
// back buffer and the flipped flag each reverse y, and together they cancel out.
void ApplyHalfTexelOffset(bool flipped, Matrix4x4f& m, bool backBuffer)
{
    if (!GetGraphicsCaps().needsHalfTexelOffset)
        return;
    float t = backBuffer ? -0.5f : 0.5f;
    if (flipped)
        t = -t;
    m.Get(0, 3) -= 0.5f * m.Get(0, 0);
    m.Get(1, 3) -= t * m.Get(1, 1);
}

void LoadUnitOrthoProjection(float zNear, float zFar, bool noShift, GfxDevice& device)
{
    float ox = 0.0f, oy = 0.0f;
    if (GetGraphicsCaps().needsHalfTexelOffset && !noShift)
    {
        // The shift is in units of the 0..1 range, so it depends on the viewport set at this
        // moment: 200 x 100 gives 0.0025 and 0.005. Set the viewport before calling.
        const RectT<int> viewport = device.GetViewport();
        // A viewport without size gets no shift rather than a division by zero.
        ox = viewport.width != 0 ? 0.5f / float(viewport.width) : 0.0f;
        oy = viewport.height != 0 ? 0.5f / float(viewport.height) : 0.0f;
        if (ActiveColorTargetIsBackBuffer(device))
            oy = -oy;
    }
    Matrix4x4f projection;
    projection.SetOrtho(ox, ox + 1.0f, oy, oy + 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadPixelOrthoProjection(const RectT<float>& rect, GfxDevice& device, bool resetView, bool flipped)
{
    Matrix4x4f projection;
    PixelRectToOrthoMatrix(rect, projection);
    ApplyHalfTexelOffset(flipped, projection, ActiveColorTargetIsBackBuffer(device));
    device.SetProjectionMatrix(projection);
    if (resetView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadScreenPixelProjection(GfxDevice& device)
{
    const IRenderScreen& screen = GetRenderScreen();
    device.SetViewport(RectT<int>(0, 0, screen.GetWidth(), screen.GetHeight()));
    LoadPixelOrthoProjection(RectT<float>(0.0f, 0.0f, float(screen.GetWidth()), float(screen.GetHeight())), device,
                             true, false);
}

// Projection times view maps world space to clip space, so the planes come out in world space.
// They go to consecutive parameters in kPlaneFrustum order, which ties that enum to the order of
// the shader parameters.
void UpdateDeviceWorldClipPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(&device.GetProjectionMatrix(), &device.GetViewMatrix(), &viewProjection);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(viewProjection, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecCameraWorldClipPlanes0 + i)) =
            Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
}

// The matrices are copied by value, so later changes on the device do not alter what will be
// restored.
GfxDeviceMatrixState::GfxDeviceMatrixState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

GfxDeviceMatrixState::~GfxDeviceMatrixState()
{
    // The clip planes are derived from the device's matrices, so projection and view must be back
    // before the update runs.
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateDeviceWorldClipPlanes(m_Device);
}

// The world matrix is not saved here, so a change to it inside the scope outlasts the scope.
GfxDeviceViewProjectionState::GfxDeviceViewProjectionState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

GfxDeviceViewProjectionState::~GfxDeviceViewProjectionState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceWorldClipPlanes(m_Device);
}
