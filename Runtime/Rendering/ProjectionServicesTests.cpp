/*
 * Checks rectangle snapping, frustum planes, the orthographic loaders and the scoped matrix save
 * against a stub device. TargetDevice lets a test choose whether colour target 0 is the back
 * buffer, and HalfTexelScope switches the global half-texel capability for one block. Together
 * they reach each direction of the shift without real hardware. Expected matrices are built
 * through Ortho, so these tests compare the shift and the loading, not SetOrtho itself.
 */
#include "Runtime/Rendering/ProjectionServices.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A stub whose colour target 0 is a surface the test controls.
class TargetDevice : public GfxDeviceStub
{
public:
    RenderSurfaceBase surface{};
    // Answers the same surface for every index. The method is const while the handle takes a
    // mutable pointer, hence the cast.
    RenderSurfaceHandle GetActiveRenderColorSurface(int) const override
    {
        return RenderSurfaceHandle(const_cast<RenderSurfaceBase*>(&surface));
    }
};

// The capabilities are global, so the destructor restores the flag even when a failed ASSERT
// leaves the test early; otherwise later tests would run with the wrong setting.
class HalfTexelScope
{
public:
    explicit HalfTexelScope(bool on) : m_Saved(GetGraphicsCaps().needsHalfTexelOffset)
    {
        GetGraphicsCaps().needsHalfTexelOffset = on;
    }
    ~HalfTexelScope() { GetGraphicsCaps().needsHalfTexelOffset = m_Saved; }

private:
    bool m_Saved;
};

// EXPECT_FLOAT_EQ allows four units in the last place, which absorbs the rounding between two ways
// of computing the same shift.
void ExpectMatrix(const Matrix4x4f& a, const Matrix4x4f& b, const char* what = "")
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]) << what << " entry " << i;
}

Matrix4x4f Ortho(float l, float r, float b, float t, float n, float f)
{
    Matrix4x4f m;
    m.SetOrtho(l, r, b, t, n, f);
    return m;
}
} // namespace

TEST(ProjectionServices, RoundRectToIntSnapsEdges)
{
    // Covers halves and negatives: an origin of 0.5 goes up to 1, 0.49 goes down to 0 and -0.6
    // goes to -1. The empty rectangle stays empty.
    struct Case
    {
        RectT<float> in;
        RectT<int> out;
    } cases[] = {
        {{-0.6f, 0.4f, 2.0f, 1.0f}, {-1, 0, 2, 1}},
        {{0.5f, 0.49f, 10.0f, 10.0f}, {1, 0, 10, 10}},
        {{10.2f, 20.7f, 100.6f, 50.1f}, {10, 21, 101, 50}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(RoundRectToInt(k.in), k.out) << k.in.x;
}

TEST(ProjectionServices, PlanesOfTheIdentityAreTheUnitPlanes)
{
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(Matrix4x4f::identity, planes);
    // Row 3 of the identity is (0, 0, 0, 1), so adding row 0 gives normal (1, 0, 0) and distance
    // 1. The length is exactly 1, which is why exact comparison works here.
    const Vector3f normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        EXPECT_EQ(planes[i].normal, normals[i]) << i;
        EXPECT_EQ(planes[i].distance, 1.0f) << i;
    }
    Plane nearPlane;
    // The view looks down -z, so a near distance of 2 puts the plane through (0, 0, -2).
    ExtractProjectionNearPlane(Ortho(-1, 1, -1, 1, 2, 10), &nearPlane);
    EXPECT_NEAR(nearPlane.GetDistanceToPoint(Vector3f(0, 0, -2)), 0.0f, 1e-6f);
}

TEST(ProjectionServices, PlanesAreEachRowSumDividedComponentByComponentToTheBit)
{
    // Skewed and off-centre matrices give lengths far from 1, where a
    // reciprocal multiply or a lane mix-up would show in the last bits.
    Matrix4x4f skewed;
    skewed.SetPerspective(37.0f, 1.7f, 0.01f, 5000.0f);
    skewed.Get(0, 3) = 0.093f;
    skewed.Get(1, 2) = -0.31f;
    Matrix4x4f wide;
    wide.SetPerspective(151.0f, 0.4f, 3.0f, 30.0f);
    const Matrix4x4f matrices[] = {skewed, wide, Ortho(-7.5f, 3.25f, -0.1f, 19.0f, -4.0f, 1e4f)};
    for (const Matrix4x4f& m : matrices)
    {
        Plane planes[kPlaneFrustumNum];
        ExtractProjectionPlanes(m, planes);
        for (int i = 0; i < kPlaneFrustumNum; ++i)
        {
            // Planes come in pairs per row: i / 2 picks the row and an even i adds it. Plane 3,
            // for example, is row 3 minus row 1, the top.
            const Vector4f r3 = m.GetRow(3), r = m.GetRow(i / 2);
            const float sign = i % 2 == 0 ? 1.0f : -1.0f;
            const float x = r3.x + sign * r.x, y = r3.y + sign * r.y, z = r3.z + sign * r.z, w = r3.w + sign * r.w;
            const float length = std::sqrt(x * x + y * y + z * z);
            // Exact equality is intended: the SSE2 and the scalar branch must both match this
            // plain division, so a faster approximate form would fail here.
            EXPECT_EQ(planes[i].normal, Vector3f(x / length, y / length, z / length)) << "plane " << i;
            EXPECT_EQ(planes[i].distance, w / length) << "plane " << i;
        }
    }
}

TEST(ProjectionServices, UnitOrthoShiftsOnlyOnHalfTexelDevices)
{
    TargetDevice device;
    device.SetViewport(RectT<int>(0, 0, 200, 100));
    {
        HalfTexelScope caps(false);
        LoadUnitOrthoProjection(-1, 1, false, device);
        ExpectMatrix(device.GetProjectionMatrix(), Ortho(0, 1, 0, 1, -1, 1));
    }
    // The inner scope has already restored the flag, so this one governs the rest of the test. The
    // 200 x 100 viewport gives shifts of 0.5 / 200 = 0.0025 and 0.5 / 100 = 0.005, and the back
    // buffer turns only the vertical one negative.
    HalfTexelScope caps(true);
    device.surface.backBuffer = 0;
    LoadUnitOrthoProjection(-1, 1, false, device);
    ExpectMatrix(device.GetProjectionMatrix(), Ortho(0.0025f, 1.0025f, 0.005f, 1.005f, -1, 1));
    device.surface.backBuffer = 1;
    LoadUnitOrthoProjection(-1, 1, false, device);
    ExpectMatrix(device.GetProjectionMatrix(), Ortho(0.0025f, 1.0025f, -0.005f, 0.995f, -1, 1));
    LoadUnitOrthoProjection(-1, 1, true, device);
    ExpectMatrix(device.GetProjectionMatrix(), Ortho(0, 1, 0, 1, -1, 1), "the no-shift flag");
    device.SetViewport(RectT<int>(0, 0, 0, 0));
    LoadUnitOrthoProjection(-1, 1, false, device);
    ExpectMatrix(device.GetProjectionMatrix(), Ortho(0, 1, 0, 1, -1, 1), "no size, no shift");
}

TEST(ProjectionServices, PixelOrthoShiftsByHalfAPixel)
{
    HalfTexelScope caps(true);
    TargetDevice device;
    device.surface.backBuffer = 0;
    LoadPixelOrthoProjection(RectT<float>(0, 0, 100, 50), device, true, false);
    Matrix4x4f expected = Ortho(0, 100, 0, 50, -1, 100);
    expected.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    expected.Get(1, 3) -= 0.5f * expected.Get(1, 1);
    ExpectMatrix(device.GetProjectionMatrix(), expected);
    LoadPixelOrthoProjection(RectT<float>(0, 0, 100, 50), device, true, true);
    // The expected matrix already holds the unflipped shift of -0.5 scale. Flipping needs +0.5, so
    // a whole scale is added: with a scale of 0.04 the entry goes from -1.02 to -0.98.
    expected.Get(1, 3) += 1.0f * expected.Get(1, 1);
    ExpectMatrix(device.GetProjectionMatrix(), expected, "flipped");
}

TEST(ProjectionServices, MatrixStateRestoresAndUpdatesTheClipPlanes)
{
    TargetDevice device;
    const Matrix4x4f projection = Ortho(-2, 2, -1, 1, 0.5f, 10);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -3));
    Matrix4x4f world;
    world.SetScale(Vector3f(2, 2, 2));
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    {
        GfxDeviceMatrixState state(device);
        device.SetProjectionMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
    }
    ExpectMatrix(device.GetProjectionMatrix(), projection);
    ExpectMatrix(device.GetViewMatrix(), view);
    ExpectMatrix(device.GetWorldMatrix(), world);
    int index = -1;
    // The lookup fails while the parameter names are not registered yet; the second operand then
    // registers them and tries again, so the test does not depend on which tests ran before it.
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_CameraWorldClipPlanes4", index) ||
                (InitBuiltinParamNames(), IsBuiltinVectorParam("quelt_CameraWorldClipPlanes4", index)));
    EXPECT_EQ(index, kShaderVecCameraWorldClipPlanes0 + 4);
    // The near plane of the view at z = -3: world z = 2.5 ... the plane faces -z.
    const Vector4f nearPlane = device.GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index));
    // The near distance 0.5 is view z = -0.5, and the view subtracts 3 from world z, so the plane
    // lies at world z = 2.5. Facing -z, it reads (0, 0, -1, 2.5). The identity matrices set inside
    // the scope would give z = +1 and w = 1 instead.
    EXPECT_NEAR(nearPlane.z, -1.0f, 1e-6f);
    EXPECT_NEAR(nearPlane.w, 2.5f, 1e-5f);
}
