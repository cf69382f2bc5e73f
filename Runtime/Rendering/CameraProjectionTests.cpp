/*
 * Checks the camera's projection, view and clipping arithmetic against values worked out
 * separately in the tests. Most cases build a fresh camera through the fixture, set a few
 * properties and compare matrices, rectangles, rays or planes with closed formulas or
 * hand-computed numbers. The expected values lean on the fixture's 800 by 600 screen and on the
 * camera's defaults: 60 degrees, near 0.3, far 1000 and orthographic size 5. Some tests install a
 * process-wide hook or device and take it out again before they end, so that later tests see the
 * normal state.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/VRDeviceForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
const double kPi = 3.14159265358979323846;

// Adds nothing to the base; it gives these tests their own suite name while Make, MakeCameraObject
// and m_Screen are inherited.
class CameraProjectionTest : public CameraTestBase
{
};

// The tolerance applies to each component separately, not to the distance between the points, and
// a failure does not stop the test.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Independent formulas, in double precision.
double PerspectiveElement(int r, int c, double fov, double aspect, double n, double f)
{
    // Dividing by 360 halves the angle and converts it to radians in one step: 90 degrees becomes
    // pi/4, whose cotangent is 1.
    const double cot = 1.0 / std::tan(fov * kPi / 360.0);
    if (r == 0 && c == 0)
        return cot / aspect;
    if (r == 1 && c == 1)
        return cot;
    // Together with the (2, 3) element this maps view depth -n to -1 and -f to 1. For n = 1 and f
    // = 10 the two are -11/9 and -20/9, so z = -10 gives (110/9 - 20/9) / 10 = 1.
    if (r == 2 && c == 2)
        return -(f + n) / (f - n);
    if (r == 2 && c == 3)
        return -2.0 * f * n / (f - n);
    // Clip w becomes -z, because the camera looks down the negative z axis in view space.
    if (r == 3 && c == 2)
        return -1.0;
    return 0.0;
}

// The right edge is called ri because r is already the row. Unlike the perspective case, w stays
// 1, so the offsets sit in the last column and nothing is divided by depth.
double OrthoElement(int r, int c, double l, double ri, double b, double t, double n, double f)
{
    if (r == 0 && c == 0)
        return 2.0 / (ri - l);
    if (r == 1 && c == 1)
        return 2.0 / (t - b);
    if (r == 2 && c == 2)
        return -2.0 / (f - n);
    if (r == 0 && c == 3)
        return -(ri + l) / (ri - l);
    if (r == 1 && c == 3)
        return -(t + b) / (t - b);
    if (r == 2 && c == 3)
        return -(f + n) / (f - n);
    if (r == 3 && c == 3)
        return 1.0;
    return 0.0;
}

// An active stereo device whose 110 degrees and 0.9 differ from the camera's 60 and 4/3, so a test
// can tell which of the two supplied a value.
class FakeVR : public VRDeviceForTests
{
public:
    float GetFieldOfView() const override { return 110.0f; }
    float GetAspect() const override { return 0.9f; }
    bool IsStereoRenderingActive() const override { return true; }
    bool GetActive() const override { return true; }
    bool OverridesFieldOfView() const override { return true; }
    bool OverridesAspect() const override { return true; }
};
} // namespace

TEST_F(CameraProjectionTest, ImplicitProjectionsMatchTheFormulas)
{
    struct Case
    {
        // The last row has a negative near plane, which an orthographic camera must accept: with
        // -5 and 5 the depth scale is -2/10 and the depth offset is 0.
        bool ortho;
        float fov, aspect, size, n, f;
    } cases[] = {{false, 60, 4.0f / 3.0f, 5, 0.3f, 1000},
                 {false, 90, 1, 5, 1, 10},
                 {true, 60, 2, 5, 0.3f, 1000},
                 {true, 60, 0.5f, 2, -5, 5}};
    for (const Case& k : cases)
    {
        Camera* c = Make<Camera>();
        c->Reset();
        c->SetOrthographic(k.ortho);
        c->SetFov(k.fov);
        c->SetAspect(k.aspect);
        c->SetOrthographicSize(k.size);
        c->SetNear(k.n);
        c->SetFar(k.f);
        const Matrix4x4f& p = c->GetProjectionMatrix();
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
            {
                // The orthographic size is half the height, and the aspect widens it. Size 5 with
                // aspect 2 spans -10 to 10 across, so element (0, 0) is 0.1.
                const double s = k.size, a = k.aspect;
                const double expected = k.ortho ? OrthoElement(r, col, -s * a, s * a, -s, s, k.n, k.f)
                                                : PerspectiveElement(r, col, k.fov, k.aspect, k.n, k.f);
                // The tolerance is relative for large elements, and the added 1 keeps it from
                // shrinking to nothing where the expected element is 0.
                EXPECT_NEAR(p.Get(r, col), expected, 1e-5 * (1.0 + std::fabs(expected))) << r << "," << col;
            }
    }
}

TEST_F(CameraProjectionTest, NearAndFarOfExplicitMatrices)
{
    Camera* c = Make<Camera>();
    c->Reset();
    Matrix4x4f p;
    p.SetPerspective(40.0f, 1.2f, 2.0f, 50.0f);
    c->SetProjectionMatrix(p);
    // Both distances can be recovered from the depth row. Here it holds -52/48 and -200/48:
    // dividing the second by the first minus 1 gives 2, and by the first plus 1 gives 50. That
    // last divisor is a small difference of close numbers, hence the looser tolerance for far.
    EXPECT_NEAR(c->GetProjectionNear(), 2.0, 1e-4);
    EXPECT_NEAR(c->GetProjectionFar(), 50.0, 1e-2);
    Matrix4x4f o;
    o.SetOrtho(-3, 3, -2, 2, 1.5f, 20.0f);
    c->SetProjectionMatrix(o);
    EXPECT_NEAR(c->GetProjectionNear(), 1.5, 1e-4);
    EXPECT_NEAR(c->GetProjectionFar(), 20.0, 1e-3);
    // An oblique near plane: the fields answer.
    Matrix4x4f oblique = p;
    // A non-zero element here makes depth depend on x, so no single near or far distance describes
    // the matrix. The answers are then the camera's own 0.3 and 1000, not the 2 and 50 that went
    // into p.
    oblique.Get(2, 0) = 0.3f;
    c->SetProjectionMatrix(oblique);
    EXPECT_FLOAT_EQ(c->GetProjectionNear(), 0.3f);
    EXPECT_EQ(c->GetProjectionFar(), 1000.0f);
}

TEST_F(CameraProjectionTest, SkyboxProjectionOfAnExplicitOffCentreMatrix)
{
    Camera* c = Make<Camera>();
    c->Reset();
    const double l = -0.1, r = 0.3, b = -0.2, t = 0.1, n = 0.3;
    Matrix4x4f p;
    // The top edge is passed before the bottom one. Swapping them would flip the sign of elements
    // (1, 1) and (1, 2).
    p.SetPerspective(float(l), float(r), float(t), float(b), float(n), 1000.0f);
    c->SetProjectionMatrix(p);
    Matrix4x4f sky;
    const double wanted = 0.003;
    c->GetSkyboxProjectionMatrix(float(wanted), sky);
    // The same frustum scaled to the wanted near plane.
    const double k = wanted / n, L = l * k, R = r * k, B = b * k, T = t * k;
    EXPECT_NEAR(sky.Get(0, 0), 2 * wanted / (R - L), 1e-4);
    EXPECT_NEAR(sky.Get(1, 1), 2 * wanted / (T - B), 1e-4);
    EXPECT_NEAR(sky.Get(0, 2), (R + L) / (R - L), 1e-5);
    EXPECT_NEAR(sky.Get(1, 2), (T + B) / (T - B), 1e-5);
    EXPECT_NEAR(sky.Get(2, 3), -2.0 * 1000.0 * wanted / (1000.0 - wanted), 1e-5);
}

TEST_F(CameraProjectionTest, CameraRectOfViewportsOnTheScreen)
{
    struct Case
    {
        // The normalized rectangle is cut to the 0 to 1 range before it is scaled to pixels.
        // Starting at -0.5 with width 1 leaves 0 to 0.5, so 400 pixels; starting at 1.5 keeps its
        // x of 1200 but gets width 0 rather than a negative one.
        RectT<float> viewport, pixels;
    } cases[] = {
        {{0.5f, 0.5f, 1, 1}, {400, 300, 400, 300}}, {{-0.5f, 0, 1, 1}, {0, 0, 400, 600}},
        {{0, 0, 1, 1}, {0, 0, 800, 600}},           {{0.25f, 0.25f, 0.5f, 0.5f}, {200, 150, 400, 300}},
        {{1.5f, 0, 1, 1}, {1200, 0, 0, 600}},
    };
    for (const Case& k : cases)
    {
        Camera* c = Make<Camera>();
        c->Reset();
        c->SetNormalizedViewportRect(k.viewport);
        EXPECT_EQ(c->GetCameraRect(true), k.pixels) << k.viewport.x;
    }
}

TEST_F(CameraProjectionTest, ADisplayTargetUsesThatDisplaysSize)
{
    // The second display differs from the 800 by 600 screen in both size and shape at first glance
    // only: both are 4:3, so the rectangle is what tells them apart, not the aspect.
    m_Screen.displays = {{800, 600}, {1024, 768}};
    Camera* c = Make<Camera>();
    c->Reset();
    c->SetTargetDisplay(1);
    EXPECT_EQ(c->GetCameraRect(true), RectT<float>(0, 0, 1024, 768));
    EXPECT_FLOAT_EQ(c->GetAspect(), 1024.0f / 768.0f);
    c->SetTargetDisplay(5);
    EXPECT_EQ(c->GetCameraRect(true), RectT<float>(0, 0, 800, 600)) << "past the last display: the screen";
}

TEST_F(CameraProjectionTest, RoundTripsAndRaysInBothProjections)
{
    for (bool ortho : {false, true})
    {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        Camera* c = MakeCameraObject();
        c->SetOrthographic(ortho);
        c->ResetAspect();
        Transform& t = c->GetComponent<Transform>();
        t.SetPosition(Vector3f(2, 1, -4));
        // A quaternion holds half the angle, so this turns the camera by 0.4 radians about y. The
        // point, 10 units ahead along world z, stays in front of the camera.
        t.SetRotation(Quaternionf(0.0f, std::sin(0.2f), 0.0f, std::cos(0.2f)));
        const Vector3f world(3.0f, 1.5f, 6.0f);
        // Starts as the opposite of the expected answer, so the check also proves that the call
        // wrote it.
        bool ok = false;
        const Vector3f screen = c->WorldToScreenPoint(world, &ok);
        EXPECT_TRUE(ok);
        ExpectNear(c->ScreenToWorldPoint(screen), world, 2e-3f);
        const Vector3f viewport = c->WorldToViewportPoint(world);
        ExpectNear(c->ViewportToWorldPoint(viewport), world, 2e-3f);

        const Ray ray = c->ScreenPointToRay(Vector2f(screen.x, screen.y));
        // The ray passes through the world point.
        const Vector3f toPoint = world - ray.m_Origin;
        // The dot product is the distance along the ray only because the direction has unit
        // length, which the last check confirms. The ray's origin need not be the camera's
        // position.
        const Vector3f along = ray.m_Direction * Dot(toPoint, ray.m_Direction);
        ExpectNear(ray.m_Origin + along, world, 2e-3f);
        EXPECT_NEAR(Magnitude(ray.m_Direction), 1.0f, 1e-5f);
    }
}

// With parallel rays the origin carries the position in the view, so at the centre it is the
// camera's position moved forward by the default near distance of 0.3.
TEST_F(CameraProjectionTest, AnOrthographicRayThroughTheCentreStartsOnTheNearPlane)
{
    Camera* c = MakeCameraObject();
    c->SetOrthographic(true);
    const Ray ray = c->ViewportPointToRay(Vector2f(0.5f, 0.5f));
    ExpectNear(ray.m_Direction, Vector3f(0, 0, 1), 1e-6f);
    ExpectNear(ray.m_Origin, Vector3f(0, 0, 0.3f), 1e-4f);
}

// At z = 0 the perspective divisor is zero. The call reports failure and returns a zero vector
// instead of dividing; ok starts true so that the failure has to be written.
TEST_F(CameraProjectionTest, APointOnTheCameraPlaneDoesNotProject)
{
    Camera* c = MakeCameraObject();
    bool ok = true;
    EXPECT_EQ(c->WorldToScreenPoint(Vector3f(1, 1, 0), &ok), Vector3f(0, 0, 0));
    EXPECT_FALSE(ok);
}

TEST_F(CameraProjectionTest, ViewportToCameraPointIsRightAtEveryDepth)
{
    for (bool ortho : {false, true})
        for (float depth : {0.3f, 1.0f, 10.0f, 500.0f})
        {
            Camera* c = Make<Camera>();
            c->Reset();
            c->SetOrthographic(ortho);
            c->SetAspect(1.5f);
            const Vector3f p(0.8f, 0.25f, depth);
            const Vector3f out = c->ViewportToCameraPoint(p);
            // Half of 60 degrees is 30, so at depth 10 the perspective half height is 5.77 and x
            // is 0.6 * 5.77 * 1.5 = 5.2. The orthographic half height stays 5 at each depth,
            // giving x = 4.5.
            const double halfHeight = ortho ? 5.0 : std::tan(60.0 * kPi / 360.0) * depth;
            EXPECT_NEAR(out.x, (2.0 * p.x - 1.0) * halfHeight * 1.5, 1e-3 * (1 + depth)) << depth;
            EXPECT_NEAR(out.y, (2.0 * p.y - 1.0) * halfHeight, 1e-3 * (1 + depth)) << depth;
            EXPECT_EQ(out.z, depth);
        }
}

TEST_F(CameraProjectionTest, FrustumPlanesAndLayerDistances)
{
    Camera* c = MakeCameraObject();
    c->GetComponent<Transform>().SetPosition(Vector3f(0, 0, 5));
    Plane planes[kPlaneFrustumNum];
    float baseFar = 0.0f;
    // The base far value comes back through the reference: it is the camera's position measured
    // along its forward axis, 5 here. The far plane and the layer distances are offset by it.
    c->CalculateFrustumPlanes(planes, c->GetWorldToClipMatrix(), c->GetFar(), baseFar, true);
    ExpectNear(planes[kPlaneFrustumNear].normal, Vector3f(0, 0, 1), 1e-6f);
    // The near plane lies at z = 5 + 0.3, and its normal points forward, so its distance is -5.3.
    // The far normal points back, which makes its distance +1005.
    EXPECT_NEAR(planes[kPlaneFrustumNear].distance, -5.3f, 1e-5f);
    EXPECT_NEAR(baseFar, 5.0f, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumFar].distance, 1005.0f, 1e-3f);
    // A point at 60 degrees vertical field of view: the top plane passes
    // through (0, tan 30, 1) relative to the camera.
    const Vector3f edge(0.0f, float(std::tan(kPi / 6.0)) * 10.0f, 15.0f);
    EXPECT_NEAR(planes[kPlaneFrustumTop].GetDistanceToPoint(edge), 0.0f, 1e-4f);
    // The plane normals point into the frustum, so a point straight ahead is on the positive side.
    EXPECT_GT(planes[kPlaneFrustumLeft].GetDistanceToPoint(Vector3f(0, 0, 15)), 0.0f);

    // A layer left at zero falls back to the camera's far distance: 5 + 1000 = 1005. Layer 3 gets
    // 5 + 50 = 55.
    float distances[kLayerCount] = {};
    distances[3] = 50.0f;
    c->SetLayerCullDistances(distances);
    float out[kLayerCount];
    c->CalculateFarCullDistances(out, baseFar);
    EXPECT_NEAR(out[0], 1005.0f, 1e-3f);
    EXPECT_NEAR(out[3], 55.0f, 1e-4f);
}

TEST_F(CameraProjectionTest, AVRDeviceOverridesFieldOfViewAndAspect)
{
    FakeVR vr;
    SetIVRDevice(&vr);
    Camera* c = MakeCameraObject();
    EXPECT_EQ(c->GetFov(), 110.0f) << "stored from the device";
    EXPECT_FLOAT_EQ(c->GetAspect(), 0.9f);
    c->SetFov(45.0f);
    EXPECT_EQ(c->GetFov(), 45.0f) << "the camera's own value until reset";
    c->SetAspect(2.0f);
    EXPECT_EQ(c->GetAspect(), 2.0f);
    // The device lives on this test's stack, so it has to be unregistered before the test returns.
    // With it gone, the reset aspect comes from the screen again.
    SetIVRDevice(nullptr);
    c->ResetAspect();
    EXPECT_FLOAT_EQ(c->GetAspect(), 800.0f / 600.0f);
}

TEST_F(CameraProjectionTest, SkyboxMatricesPinTheSkyToTheFarPlane)
{
    struct Case
    {
        bool ortho;
        bool stereo;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& k : cases)
    {
        RecordingGfxDevice device;
        // A recognisable projection is placed on the device first, so that the stereo case can
        // prove it was not overwritten.
        Matrix4x4f previous;
        previous.SetTranslate(Vector3f(9, 9, 9));
        device.SetProjectionMatrix(previous);
        Camera* c = MakeCameraObject();
        c->SetOrthographic(k.ortho);
        c->SetNear(0.5f);
        c->SetFar(200.0f);
        c->GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
        if (k.stereo)
            c->SetupStereoSkyboxMatrices(device);
        else
            c->SetupSkyboxMatrices(device);
        // For stereo, a corner at (1, 1, 1) scaled by 114.3 lies 198 units from the centre, just
        // inside the far distance of 200. The mono scale of 2000 goes far beyond it and relies on
        // the special projection below.
        const double scale = k.stereo ? 0.99 * 200.0 / std::sqrt(3.0) : 10.0 * 200.0;
        const Matrix4x4f& world = device.GetWorldMatrix();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(world.Get(i, i), scale, scale * 1e-6) << k.ortho << k.stereo;
        EXPECT_EQ(world.GetPosition(), Vector3f(1, 2, 3));
        const Matrix4x4f& p = device.GetProjectionMatrix();
        if (k.stereo)
        {
            EXPECT_EQ(p.Get(0, 3), 9.0f) << "the projection is left alone";
            continue;
        }
        const double n = 0.01 * 0.5;
        // At distance d the perspective depth is 0.999999 - 1.999999 * n / d, which stays just
        // under 1 however far away the sky is, so the far plane does not clip it.
        EXPECT_FLOAT_EQ(p.Get(2, 2), -0.999999f);
        EXPECT_FLOAT_EQ(p.Get(3, 2), -1.0f);
        EXPECT_NEAR(p.Get(2, 3), -1.999999 * n, 1e-9);
        // The orthographic sky keeps the identity's scale of 1 but still gets -1 in (3, 2), so its
        // w is 1 plus the distance.
        const double m00 = k.ortho ? 1.0 : PerspectiveElement(0, 0, 60.0, 800.0 / 600.0, n, 200.0);
        EXPECT_NEAR(p.Get(0, 0), m00, 1e-5) << k.ortho;
        EXPECT_EQ(p.Get(3, 3), k.ortho ? 1.0f : 0.0f) << "orthographic starts from the identity";
    }
}

namespace
{
// The hooks are plain functions without captures, so each case passes its inputs through these
// globals.
bool gShadowsPossible = false;
bool ShadowsPossibleForTests(bool)
{
    return gShadowsPossible;
}
float gShadowDistance = 0.0f;
float ShadowDistanceForTests()
{
    return gShadowDistance;
}
} // namespace

TEST_F(CameraProjectionTest, ShadowDistanceAndWhetherShadowsCanBeDrawn)
{
    SetShadowsPossibleFunc(&ShadowsPossibleForTests);
    SetRenderShadowDistanceFunc(&ShadowDistanceForTests);
    struct Case
    {
        // The distance is the smaller of the far clip and the quality setting: 50 against 150
        // gives 50. Shadows also need the hook's consent and a projection that is not oblique,
        // though neither affects the distance.
        float farClip, qualityDistance, distance;
        bool possible, oblique, canDo;
    } cases[] = {
        {1000, 150, 150, true, false, true},
        {50, 150, 50, true, false, true},
        {1000, 150, 150, false, false, false},
        {1000, 150, 150, true, true, false},
    };
    for (const Case& k : cases)
    {
        Camera* c = MakeCameraObject();
        c->SetFar(k.farClip);
        gShadowDistance = k.qualityDistance;
        gShadowsPossible = k.possible;
        if (k.oblique)
        {
            // Starts from a copy of the camera's own projection, so that the single changed
            // element is the only reason for refusing shadows.
            Matrix4x4f p = c->GetProjectionMatrix();
            p.Get(2, 0) = 0.1f;
            c->SetProjectionMatrix(p);
        }
        EXPECT_EQ(c->CalculateShadowDistance(), k.distance);
        EXPECT_EQ(c->CalculateCanDoShadows(), k.canDo) << k.possible << k.oblique;
    }
    // Both hooks are removed before the last check, which then asks the built-in default and
    // leaves later tests unaffected.
    SetShadowsPossibleFunc(nullptr);
    SetRenderShadowDistanceFunc(nullptr);
    EXPECT_FALSE(AreShadowsPossible(true)) << "the default quality level has no shadows";
}

namespace
{
// Comparing bytes is stricter than comparing floats with a tolerance: even 0 and -0 count as
// different.
bool SameBits(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof a.m_Data) == 0;
}

// Inverts the current view anew on each call, so comparing with it exposes an inverse the camera
// kept from an earlier view. The bitwise match also requires the camera's result to equal that of
// Invert_Full exactly.
Matrix4x4f FreshInverse(const Camera& camera)
{
    Matrix4x4f out;
    Matrix4x4f::Invert_Full(camera.GetWorldToCameraMatrix(), out);
    return out;
}
} // namespace

TEST_F(CameraProjectionTest, CameraToWorldFollowsEveryChangeOfTheView)
{
    Matrix4x4f explicitView;
    explicitView.SetTranslate(Vector3f(4.0f, -2.0f, 7.0f));
    Matrix4x4f otherView;
    otherView.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    otherView.Get(0, 3) = 3.0f;
    struct Change
    {
        const char* what;
        std::function<void(Camera&)> apply;
        // Whether the result should differ from the one before the change. It is false for the
        // reset, which ends at the transform's view where the camera started.
        bool changesView;
    };
    const Change changes[] = {
        {"nothing", [](Camera&) {}, false},
        // The transform's change message marks the view dirty.
        {"moved",
         [](Camera& c)
         {
             c.GetComponent<Transform>().SetPosition(Vector3f(-1, 5, 2));
             c.TransformChanged();
         },
         true},
        {"turned",
         [](Camera& c)
         {
             c.GetComponent<Transform>().SetRotation(Quaternionf(std::sin(0.4f), 0, 0, std::cos(0.4f)));
             c.TransformChanged();
         },
         true},
        {"given a view matrix", [&](Camera& c) { c.SetWorldToCameraMatrix(explicitView); }, true},
        {"given another view matrix",
         [&](Camera& c)
         {
             c.SetWorldToCameraMatrix(explicitView);
             // The result is dropped on purpose: asking here makes the camera work out the inverse
             // of the first view, so a stale one would show after the next set.
             c.GetCameraToWorldMatrix();
             c.SetWorldToCameraMatrix(otherView);
         },
         true},
        {"reset to the transform's view",
         [&](Camera& c)
         {
             c.SetWorldToCameraMatrix(explicitView);
             c.GetCameraToWorldMatrix();
             c.ResetWorldToCameraMatrix();
         },
         false},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        Camera* c = MakeCameraObject();
        Transform& t = c->GetComponent<Transform>();
        t.SetPosition(Vector3f(2, 1, -4));
        t.SetRotation(Quaternionf(0.0f, std::sin(0.2f), 0.0f, std::cos(0.2f)));
        // Held by value, so that the later change cannot alter what it is compared with.
        const Matrix4x4f before = c->GetCameraToWorldMatrix();
        EXPECT_TRUE(SameBits(before, FreshInverse(*c)));
        change.apply(*c);
        const Matrix4x4f after = c->GetCameraToWorldMatrix();
        EXPECT_TRUE(SameBits(after, FreshInverse(*c)));
        EXPECT_EQ(!SameBits(after, before), change.changesView);
        // Asked again without a change: the same matrix.
        EXPECT_TRUE(SameBits(c->GetCameraToWorldMatrix(), after));
    }
}
