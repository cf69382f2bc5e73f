#pragma once
// Small services that put the graphics device into a known state: unit,
// pixel and screen orthographic projections with the half-pixel shift some
// devices need, scoped saves of the device matrices, viewports from float
// rectangles, snapping to whole pixels, frustum planes of a matrix and the
// device's built-in world clip planes. Main thread (they drive the device).

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Textures/RenderTargetServices.h"

class GfxDevice;

// Frustum plane order.
enum
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumNum
};

// RoundRectToInt (the render targets' own) snaps a rectangle to pixels.
void SetDeviceViewport(GfxDevice& device, const RectT<float>& rect);

// Six planes (left, right, bottom, top, near, far), each normalized.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane* planes);
void ExtractProjectionNearPlane(const Matrix4x4f& m, Plane* plane);

// ortho(x, x + w, y, y + h, -1, 100).
void PixelRectToOrthoMatrix(const RectT<float>& rect, Matrix4x4f& out);
// Shifts the translation by half a pixel on devices that need it.
void ApplyHalfTexelOffset(bool flipped, Matrix4x4f& m, bool backBuffer);

void LoadUnitOrthoProjection(float zNear, float zFar, bool noShift, GfxDevice& device);
void LoadPixelOrthoProjection(const RectT<float>& rect, GfxDevice& device, bool resetView, bool flipped);
void LoadScreenPixelProjection(GfxDevice& device);

// Writes the planes of (projection x view) into the built-in clip plane vectors.
void UpdateDeviceWorldClipPlanes(GfxDevice& device);

// Scoped: construction saves, destruction restores.
class GfxDeviceMatrixState
{
public:
    explicit GfxDeviceMatrixState(GfxDevice& device);
    ~GfxDeviceMatrixState();
    GfxDeviceMatrixState(const GfxDeviceMatrixState&) = delete;
    GfxDeviceMatrixState& operator=(const GfxDeviceMatrixState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class GfxDeviceViewProjectionState
{
public:
    explicit GfxDeviceViewProjectionState(GfxDevice& device);
    ~GfxDeviceViewProjectionState();
    GfxDeviceViewProjectionState(const GfxDeviceViewProjectionState&) = delete;
    GfxDeviceViewProjectionState& operator=(const GfxDeviceViewProjectionState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
