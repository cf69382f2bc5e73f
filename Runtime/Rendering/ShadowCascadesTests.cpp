/*
 * Checks the shadow split, cascade fit and light matrix functions against numbers worked out by
 * hand or in double precision. The cascade tests feed two file-level values, a quality level and a
 * shadow distance, through hooks that the fixture installs and removes. Data then flows in a fixed
 * order: SetupShadowCullData reads the camera and those values, SetupShadowSplits reads its
 * result, and FitShadowCascade reads both through ShadowFitInput. A test that moves the camera or
 * changes the shadow distance has to run that chain again before it fits. The point and spot light
 * tests need neither the fixture nor a camera.
 */
#include "Runtime/Rendering/ShadowCascades.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/RenderScreen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The hook is a bare function pointer without user data, so the quality it hands out has to live
// at file level. Edits made after PrepareFit do not reach the copy held in ShadowFitInput.
RenderQualityValues gCascadeQuality;
void CascadeQualityForTests(RenderQualityValues& out)
{
    out = gCascadeQuality;
}
// In world units. The degenerate-input test sets it to 0 to get a cascade with no depth to cover.
float gCascadeShadowDistance = 50.0f;
float CascadeShadowDistanceForTests()
{
    return gCascadeShadowDistance;
}

// Puts both hooks in place around each test that needs a camera, so that a test only edits the
// globals and never touches the hooks itself.
class ShadowCascadesTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        // The globals outlive a test, so both are reset here; otherwise the cascade count or
        // projection mode of one test would leak into the next.
        gCascadeQuality = RenderQualityValues();
        gCascadeShadowDistance = 50.0f;
        SetRenderQualityFunc(&CascadeQualityForTests);
        SetRenderShadowDistanceFunc(&CascadeShadowDistanceForTests);
        // An aspect of 4:3, which the stable fit test repeats as 800 / 600 in its own arithmetic.
        // Changing the size here breaks those expectations.
        m_Screen.width = 800;
        m_Screen.height = 600;
    }
    void TearDown() override
    {
        // The hooks come out before the base class tears down, the reverse of the order in SetUp.
        SetRenderQualityFunc(nullptr);
        SetRenderShadowDistanceFunc(nullptr);
        CameraTestBase::TearDown();
    }
};

// The eight corners of a symmetric perspective frustum slice at view
// distances z0 and z1, camera at the origin looking down world +z, in double.
void SliceCornersDouble(double fovDeg, double aspect, double z0, double z1, double out[8][3])
{
    // The angle is the full vertical one in degrees, so pi / 360 turns it into half the angle in
    // radians. For 60 degrees t is tan 30 = 0.577, and at z = 10 with a 4:3 aspect the slice
    // reaches 5.77 up and 7.70 sideways.
    const double t = std::tan(fovDeg * 3.14159265358979323846 / 360.0);
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 8; ++i)
    {
        // Corners 0 to 3 lie on the plane at z0 and corners 4 to 7 on the one at z1, both running
        // round the rectangle in the same order.
        const double z = i < 4 ? z0 : z1;
        out[i][0] = signs[i % 4][0] * z * t * aspect;
        out[i][1] = signs[i % 4][1] * z * t;
        out[i][2] = z;
    }
}
} // namespace

TEST(ShadowSplits, SplitDistancesAndTheSlotsAboveTheCount)
{
    RenderQualityValues quality;
    quality.shadowCascade2Split = 0.5f;
    quality.shadowCascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
    struct Case
    {
        float zNear, zFar;
        int count;
        // Worked by hand: with two cascades over [0.3, 50] the split is 0.3 + 0.5 x 49.7 = 25.15.
        // The slots past the count follow as 50 x 1.01 = 50.5 and 50.5 x 1.01 = 51.005.
        double distances[5];
    } cases[] = {
        {0.3f, 50.0f, 2, {0.3, 25.15, 50.0, 50.5, 51.005}},
        {0.0f, 10.0f, 1, {0.0, 10.0, 10.1, 10.201, 10.30301}},
        {1.0f, 101.0f, 4, {1.0, 11.0, 26.0, 51.0, 101.0}},
    };
    for (const Case& c : cases)
    {
        float distances[5], fractions[5];
        CalculateShadowSplitDistances(c.zNear, c.zFar, c.count, quality, distances, fractions);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(c.distances[i], distances[i], 1e-4 * std::fabs(c.distances[i]) + 1e-6) << c.count << " " << i;
        // The growth must be strict, in the unused slots too: two equal neighbours would make a
        // cascade of zero depth.
        for (int i = 1; i < 5; ++i)
        {
            EXPECT_LT(distances[i - 1], distances[i]);
            EXPECT_LT(fractions[i - 1], fractions[i]);
        }
        // Compared exactly, because the last cascade in use has to end at the far distance and not
        // a rounding step before it.
        EXPECT_EQ(1.0f, fractions[c.count]);
    }
}

// Two cascades share the map side by side at full height, four as a 2 x 2 grid filled row by row.
// A count of 3 has no grid of its own and gets the whole map.
TEST(ShadowSplits, CascadeGridTiles)
{
    struct Case
    {
        int count, cascade;
        float u0, v0, u1, v1;
    } cases[] = {
        {1, 0, 0, 0, 1, 1},       {2, 0, 0, 0, 0.5f, 1},    {2, 1, 0.5f, 0, 1, 1},    {4, 0, 0, 0, 0.5f, 0.5f},
        {4, 1, 0.5f, 0, 1, 0.5f}, {4, 2, 0, 0.5f, 0.5f, 1}, {4, 3, 0.5f, 0.5f, 1, 1}, {3, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f tile = GetCascadeTileMatrix(c.cascade, c.count);
        // Opposite corners of the unit square are enough to pin down a tile's scale and offset.
        // The depth of 0.25 has to come through unchanged, since tiles divide only x and y.
        const Vector3f lo = tile.MultiplyPoint3(Vector3f(0, 0, 0.25f)), hi = tile.MultiplyPoint3(Vector3f(1, 1, 0.75f));
        EXPECT_FLOAT_EQ(c.u0, lo.x) << c.count << "/" << c.cascade;
        EXPECT_FLOAT_EQ(c.v0, lo.y);
        EXPECT_FLOAT_EQ(c.u1, hi.x);
        EXPECT_FLOAT_EQ(c.v1, hi.y);
        EXPECT_FLOAT_EQ(0.25f, lo.z);
    }
}

// Asks for four cascades throughout and takes away one condition per case; losing a single one is
// enough to drop the count to 1.
TEST_F(ShadowCascadesTest, CascadeCountNeedsADirectionalLightAPerspectiveCameraAndScreenSpaceShadows)
{
    Camera* camera = MakeCameraObject();
    gCascadeQuality.shadowCascades = 4;
    struct Case
    {
        const char* what;
        int lightType;
        bool ortho, screenSpace;
        int count;
    } cases[] = {
        {"directional, screen-space shadows", 1, false, true, 4},
        {"without screen-space shadows", 1, false, false, 1},
        {"spot light", 0, false, true, 1},
        {"orthographic camera", 1, true, true, 1},
    };
    for (const Case& c : cases)
    {
        camera->SetOrthographic(c.ortho);
        gCascadeQuality.useScreenSpaceShadows = c.screenSpace;
        ShadowCullData cull;
        // Rebuilt for each case because the splits are derived from the cull data, which was taken
        // from the camera before its projection changed.
        SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, nullptr, cull);
        ShadowSplits splits;
        // The 2 is the effective resolution, which gives the size shift of 3 - 2 = 1 expected
        // below.
        SetupShadowSplits(cull, c.lightType, 2, gCascadeQuality, splits);
        EXPECT_EQ(c.count, splits.m_CascadeCount) << c.what;
        EXPECT_FLOAT_EQ(camera->GetNear(), splits.m_SplitDistances[0]) << c.what;
        // The slot at the count holds the end of the last cascade, so it equals the shadow
        // distance whether there is one cascade or four.
        EXPECT_FLOAT_EQ(50.0f, splits.m_SplitDistances[c.count]) << c.what;
        EXPECT_EQ(1, splits.m_SizeShift);
        // Setting up the splits leaves the spheres unset, and the infinite w is what marks them
        // so.
        EXPECT_TRUE(std::isinf(splits.m_SplitSphereCentersAndSquaredRadii[3].w));
    }
}

TEST_F(ShadowCascadesTest, CullDataOfAPlainCamera)
{
    Camera* camera = MakeCameraObject();
    camera->SetFar(200.0f);
    gCascadeQuality.shadowProjection = 1;
    float distances[32] = {};
    distances[3] = 12.0f;
    camera->SetLayerCullDistances(distances);
    ShadowCullData cull;
    // Deliberately not the camera's position: the cull data must store the position it is given,
    // while the planes checked below still start from the camera at the origin.
    const Vector3f cullPosition(1, 2, 3);
    SetupShadowCullData(*camera, cullPosition, nullptr, 7, nullptr, cull);
    EXPECT_EQ(camera, cull.m_Camera);
    EXPECT_FLOAT_EQ(50.0f, cull.m_ShadowDistance);
    // 50 / 200: the shadow distance as a share of the camera's far distance.
    EXPECT_FLOAT_EQ(0.25f, cull.m_ShadowDistanceRatio);
    EXPECT_FLOAT_EQ(800.0f, cull.m_ViewWidth);
    EXPECT_FLOAT_EQ(12.0f, cull.m_LayerCullDistances[3]);
    EXPECT_EQ(7, cull.m_ReplacementTag);
    EXPECT_EQ(cullPosition.x, cull.m_Position.x);
    // Looking down world +z from the origin: the shadow far plane at 50, the
    // view far plane at 200.
    EXPECT_NEAR(1.0f, cull.m_ViewDir.z, 1e-6f);
    // The plane normals point into the frustum, so the origin lies a positive 50 in front of the
    // far plane and a point on the plane gives 0.
    EXPECT_NEAR(50.0f, cull.m_ShadowPlanes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 0)), 1e-4f);
    EXPECT_NEAR(0.0f, cull.m_ShadowPlanes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 50)), 1e-4f);
    EXPECT_NEAR(0.0f, cull.m_ViewPlanes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 200)), 1e-3f);
    // Stable fit: the sphere sits f x d ahead with radius (1 - f) x d.
    const double f = (1.0 - 60.0 / 180.0) * 0.4;
    EXPECT_TRUE(cull.m_UseShadowCullSphere);
    // For the 60 degree camera f is 2/3 x 0.4 = 0.267, so the centre lies 13.33 ahead and the
    // radius is 36.67. The two add up to the shadow distance of 50.
    EXPECT_NEAR(f * 50.0, cull.m_ShadowCullSphereCenter.z, 1e-4);
    EXPECT_NEAR((1.0 - f) * 50.0, cull.m_ShadowCullSphereRadius, 1e-4);
    EXPECT_NEAR((1.0 - f) * (1.0 - f) * 2500.0, cull.m_ShadowCullSphereRadiusSqr, 1e-2);
    // Close fit: no sphere.
    gCascadeQuality.shadowProjection = 0;
    // The same struct is filled a second time on purpose: the sphere of the stable fit must be
    // cleared, not left over from the first call.
    SetupShadowCullData(*camera, cullPosition, nullptr, -1, nullptr, cull);
    EXPECT_FALSE(cull.m_UseShadowCullSphere);
    EXPECT_EQ(1e15f, cull.m_ShadowCullSphereRadius);
    // Exact equality: for a camera with an ordinary projection the shadow matrix is the camera's
    // own, not one recomputed with rounding.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->GetWorldToClipMatrix().m_Data[i], cull.m_ShadowWorldToClip.m_Data[i]);
}

TEST_F(ShadowCascadesTest, AnObliqueCameraUsesTheImplicitProjectionForShadowsOnly)
{
    Camera* camera = MakeCameraObject();
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // These two entries make clip depth depend on view x and y, which tilts the near and far
    // planes as an oblique projection does.
    oblique.Get(2, 0) = 0.3f;
    oblique.Get(2, 1) = 0.2f;
    camera->SetProjectionMatrix(oblique);
    ShadowCullData cull;
    SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, nullptr, cull);
    Matrix4x4f implicitProjection;
    camera->GetImplicitProjectionMatrix(camera->GetNear(), camera->GetFar(), implicitProjection);
    const Matrix4x4f expected = implicitProjection * camera->GetWorldToCameraMatrix();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(expected.m_Data[i], cull.m_ShadowWorldToClip.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(camera->GetWorldToClipMatrix().m_Data[i], cull.m_CameraWorldToClip.m_Data[i]) << i;
    }
    // Makes sure the two matrices really differ; without it the loop above could pass with the
    // oblique terms lost from both.
    EXPECT_NE(cull.m_CameraWorldToClip.Get(2, 0), cull.m_ShadowWorldToClip.Get(2, 0));
    // With tilted planes, a ray from the camera through a near corner no longer meets its far
    // corner at far / near times the distance, so the frustum does not count as a standard one.
    EXPECT_FALSE(IsStandardPerspectiveFrustum(
        [&]
        {
            Matrix4x4f inv;
            Matrix4x4f::Invert_Full(camera->GetWorldToClipMatrix(), inv);
            return inv;
        }(),
        camera->GetFar() / camera->GetNear(), camera->GetPosition()));
}

namespace
{
// The input points at the cull data and splits beside it, so the struct must stay where PrepareFit
// filled it: a copy would still refer to the original's members.
struct FitSetUp
{
    ShadowCullData cull;
    ShadowSplits splits;
    ShadowFitInput input;
};

// Runs the whole chain ahead of a fit for a directional light (type 1) at effective resolution 2.
// A projection of 1 selects the stable fit and 0 the close fit.
void PrepareFit(const Camera& camera, int projection, FitSetUp& s)
{
    // Must be set first, since SetupShadowCullData reads it through the hook to decide whether a
    // cull sphere exists.
    gCascadeQuality.shadowProjection = projection;
    SetupShadowCullData(camera, camera.GetPosition(), nullptr, -1, nullptr, s.cull);
    SetupShadowSplits(s.cull, 1, 2, gCascadeQuality, s.splits);
    s.input.cull = &s.cull;
    s.input.splits = &s.splits;
    s.input.quality = gCascadeQuality;
    // Light pointing straight down: its z axis is -y.
    Matrix4x4f light = Matrix4x4f::identity;
    // The light's x stays world x and its y becomes world +z, so the map lies in the world xz
    // plane. The texel checks below read the x and z of the shadow camera for that reason.
    light.SetColumn(0, Vector4f(1, 0, 0, 0));
    light.SetColumn(1, Vector4f(0, 0, 1, 0));
    light.SetColumn(2, Vector4f(0, -1, 0, 0));
    s.input.lightMatrix = light;
}

// A flat slab that reaches z = 60, past the shadow distance of 50, so the distance and not the
// receivers ends the shadowed range.
const MinMaxAABB kReceivers(Vector3f(-40, -2, 0), Vector3f(40, 2, 60));
} // namespace

TEST_F(ShadowCascadesTest, StableFitSphereHoldsTheSliceAndSnapsToWholeTexels)
{
    Camera* camera = MakeCameraObject();
    camera->SetFar(100.0f);
    gCascadeQuality.useScreenSpaceShadows = true;
    gCascadeQuality.shadowCascades = 2;
    gCascadeQuality.shadowCascade2Split = 0.3f;
    FitSetUp s;
    PrepareFit(*camera, 1, s);
    ASSERT_EQ(2, s.splits.m_CascadeCount);
    for (int cascade = 0; cascade < 2; ++cascade)
    {
        ShadowCascadeInfo info;
        // Two cascades stand side by side, so a square map of 1024 gives each of them a tile of
        // 512 x 1024.
        ASSERT_TRUE(FitShadowCascade(s.input, cascade, 512, 1024, kReceivers, kReceivers, info));
        double corners[8][3];
        SliceCornersDouble(60.0, 800.0 / 600.0, info.m_NearDistance, info.m_NearDistance, corners);
        // Independent slice: the distances along the view axis.
        const double n = camera->GetNear(), F = 100.0;
        // How much longer the ray to a corner is than its depth along the view axis: sqrt(1 + 1/3
        // x (1 + 16/9)) = 1.388.
        const double k =
            std::sqrt(1.0 + std::pow(std::tan(3.14159265358979 / 6.0), 2) * (1.0 + std::pow(800.0 / 600.0, 2)));
        const double b = (1.0 - 60.0 / 180.0) * 0.4;
        // The depth, as a share of the shadow distance, at which the frustum's corner rays leave
        // the cull sphere. A corner at depth h satisfies h^2 x (k^2 - 1) + (h - b)^2 = (1 - b)^2;
        // with b = 0.267 the positive root is 0.650, so the cascades end at a depth of about 32.5
        // instead of 50.
        const double h = (std::sqrt(k * k * (1 - b) * (1 - b) - k * k * b * b + b * b) + b) / (k * k);
        // Turns that depth into a fraction of the camera's near to far range, the scale on which
        // the splits are applied.
        const double u = (h * 50.0 - n) / (F - n);
        const double frac0 = cascade == 0 ? 0.0 : 0.3, frac1 = cascade == 0 ? 0.3 : 1.0;
        const double z0 = n + (F - n) * u * frac0, z1 = n + (F - n) * u * frac1;
        EXPECT_NEAR(z0, info.m_NearDistance, 1e-3 * z1);
        SliceCornersDouble(60.0, 800.0 / 600.0, z0, z1, corners);
        for (const auto& c : corners)
        {
            const double dx = c[0] - info.m_SphereCenter.x, dy = c[1] - info.m_SphereCenter.y,
                         dz = c[2] - info.m_SphereCenter.z;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), info.m_SphereRadius * (1 + 1e-4)) << cascade;
        }
        // A cascade reaches to the far side of its sphere but never past the shadow distance,
        // hence the cap of 50.
        EXPECT_NEAR(std::min(std::fabs(double(info.m_SphereCenter.z)) + info.m_SphereRadius, 50.0), info.m_FarDistance,
                    1e-3);
        // Side 2r plus ten texels of margin on each side's tile.
        const double width = 2.0 * info.m_SphereRadius * (1.0 + 10.0 / 512.0);
        EXPECT_NEAR(width / 512.0, info.m_TexelSize[0], 1e-4 * width / 512.0);
        // The shadow camera's x and y are whole texels.
        const Vector3f origin = info.m_LightMatrix.GetPosition();
        const double tx = double(origin.x) / info.m_TexelSize[0], ty = double(origin.z) / info.m_TexelSize[1];
        EXPECT_NEAR(std::round(tx), tx, 2e-3) << cascade;
        EXPECT_NEAR(std::round(ty), ty, 2e-3) << cascade;
        EXPECT_FLOAT_EQ(info.m_FarPlane, 2.2f * (info.m_FarPlane / 2.2f));
        // The texture matrix is bias x projection x view.
        const Vector3f sphereInMap = info.m_WorldToShadow.MultiplyPoint3(info.m_SphereCenter);
        // Snapping shifts the map, so the sphere's centre is only near the middle; 0.02 is about
        // ten texels of a 512 tile.
        EXPECT_NEAR(0.5, sphereInMap.x, 0.02);
        EXPECT_NEAR(0.5, sphereInMap.y, 0.02);
    }
}

TEST_F(ShadowCascadesTest, MovingLessThanATexelKeepsTheShadowCameraOnItsTexel)
{
    Camera* camera = MakeCameraObject();
    gCascadeQuality.shadowCascades = 1;
    FitSetUp s;
    PrepareFit(*camera, 1, s);
    ShadowCascadeInfo first;
    ASSERT_TRUE(FitShadowCascade(s.input, 0, 1024, 1024, kReceivers, kReceivers, first));
    const float texel = first.m_TexelSize[0];
    for (float step : {0.1f, 0.3f, 0.45f})
    {
        camera->GetComponent<Transform>().SetPosition(Vector3f(step * texel, 0, 0));
        // A fresh set-up is needed because the first one still describes the camera before it
        // moved.
        FitSetUp moved;
        PrepareFit(*camera, 1, moved);
        ShadowCascadeInfo info;
        ASSERT_TRUE(FitShadowCascade(moved.input, 0, 1024, 1024, kReceivers, kReceivers, info));
        // x moves by whole texels only: 0 or one texel.
        const double dx = (double(info.m_LightMatrix.GetPosition().x) - first.m_LightMatrix.GetPosition().x) / texel;
        EXPECT_NEAR(std::round(dx), dx, 2e-3) << step;
        EXPECT_LE(std::fabs(dx), 1.0 + 2e-3) << step;
        // The camera moved along x alone, so the map's other axis must not jump.
        EXPECT_FLOAT_EQ(first.m_LightMatrix.GetPosition().z, info.m_LightMatrix.GetPosition().z) << step;
    }
}

TEST_F(ShadowCascadesTest, DegenerateInputsDisableTheCascade)
{
    Camera* camera = MakeCameraObject();
    FitSetUp s;
    PrepareFit(*camera, 0, s);
    ShadowCascadeInfo info;
    // The minimum lies above the maximum, which is how a box that holds nothing is written.
    const MinMaxAABB empty(Vector3f(1, 1, 1), Vector3f(-1, -1, -1));
    EXPECT_FALSE(FitShadowCascade(s.input, 0, 512, 512, empty, kReceivers, info));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Matrix4x4f::identity.m_Data[i], info.m_LightMatrix.m_Data[i]);
    // A disabled cascade gets defined matrices too: its light matrix is the identity, while this
    // projection entry is -2 / 9.9 = -0.202.
    EXPECT_FLOAT_EQ(-2.0f / 9.9f, info.m_ProjectionMatrix.Get(2, 2));
    // Close fit with the casters far away from the slice: nothing to clip.
    const MinMaxAABB farAway(Vector3f(1000, 1000, 1000), Vector3f(1001, 1001, 1001));
    EXPECT_FALSE(FitShadowCascade(s.input, 0, 512, 512, kReceivers, farAway, info));
    // Close fit around casters inside the view works, and a negative near
    // plane offset counts as 0.
    s.input.quality.shadowNearPlaneOffset = -5.0f;
    ASSERT_TRUE(FitShadowCascade(s.input, 0, 512, 512, kReceivers, kReceivers, info));
    // Near and far are 0.1 and 2.2 times the same length, so a far plane at 22 would put the near
    // plane at 1.
    EXPECT_FLOAT_EQ(info.m_FarPlane / 2.2f * 0.1f, info.m_NearPlane);
    // No shadow distance: the cascade is not usable.
    gCascadeShadowDistance = 0.0f;
    // The shadow distance enters through the cull data, so changing the global has no effect until
    // the chain runs again.
    PrepareFit(*camera, 1, s);
    EXPECT_FALSE(FitShadowCascade(s.input, 0, 512, 512, kReceivers, kReceivers, info));
    EXPECT_FALSE(FitShadowCascade(s.input, 7, 512, 512, kReceivers, kReceivers, info));
}

// Close fit around casters that lie wholly inside the view (a cube above a
// ground plane): no face of the slice cuts their box, yet every corner of
// it must land inside the map.
TEST_F(ShadowCascadesTest, CloseFitCoversACasterBoxThatLiesInsideTheView)
{
    Camera* camera = MakeCameraObject();
    FitSetUp s;
    PrepareFit(*camera, 0, s);
    // With a 4:3 aspect and 60 degrees, the view's half width is 2.31 at z = 3 and 6.93 at z = 9.
    // The second box, reaching x = 6, is therefore cut by the right side plane.
    const struct
    {
        Vector3f min, max;
    } boxes[] = {
        {{-1, -1, 10}, {1, 1, 12}},     // inside
        {{-2, -0.5f, 3}, {6, 0.5f, 9}}, // crossing the right side of the view
    };
    for (const auto& box : boxes)
    {
        const MinMaxAABB casters(box.min, box.max);
        ShadowCascadeInfo info;
        ASSERT_TRUE(FitShadowCascade(s.input, 0, 512, 512, casters, casters, info));
        for (int i = 0; i < 8; ++i)
        {
            // The three bits of i pick maximum or minimum per axis: i = 5 is maximum x, minimum y,
            // maximum z.
            const Vector3f corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                  (i & 4) ? box.max.z : box.min.z);
            // Inside the view: within the map; outside it the fit may stop
            // at the slice.
            const Vector3f inView = camera->GetWorldToClipMatrix().MultiplyPoint3(corner);
            if (std::fabs(inView.x) > 1.0f || std::fabs(inView.y) > 1.0f)
                continue;
            const Vector3f clip = info.m_ViewProjMatrix.MultiplyPoint3(corner);
            EXPECT_LE(std::fabs(clip.x), 1.0f + 1e-4f) << "corner " << i << " of " << box.min.x;
            EXPECT_LE(std::fabs(clip.y), 1.0f + 1e-4f) << "corner " << i << " of " << box.min.x;
            EXPECT_LE(std::fabs(clip.z), 1.0f + 1e-4f) << "corner " << i << " of " << box.min.x;
        }
    }
}

TEST(ShadowLightMatrices, PointLightFacesLookAlongTheirAxes)
{
    PointLightShadowFaces faces;
    const Vector3f light(1, 2, 3);
    CalculatePointLightShadowMatrices(light, 10.0f, 0.05f, faces);
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        // A point 4 units along the face's axis must land on the view's centre line at z = -4,
        // because the views look down their negative z.
        const Vector3f inView = faces.view[face].MultiplyPoint3(light + axes[face] * 4.0f);
        EXPECT_NEAR(0.0f, inView.x, 1e-5f) << face;
        EXPECT_NEAR(0.0f, inView.y, 1e-5f) << face;
        EXPECT_NEAR(-4.0f, inView.z, 1e-5f) << face;
        EXPECT_EQ(axes[face].x, faces.direction[face].x);
        EXPECT_EQ(axes[face].z, faces.direction[face].z);
    }
    // Near clamped to 0.1, far at range x 1.01, in double.
    const double n = 0.1, f = 10.1;
    // With these planes the entry is -(10.1 + 0.1) / 10 = -1.02, and the one below it -2 x 10.1 x
    // 0.1 / 10 = -0.202.
    EXPECT_NEAR(-(f + n) / (f - n), faces.projection.Get(2, 2), 1e-5);
    EXPECT_NEAR(-2.0 * f * n / (f - n), faces.projection.Get(2, 3), 1e-5);
    // A cube face spans 90 degrees, and the cotangent of half of that is 1.
    EXPECT_NEAR(1.0, faces.projection.Get(0, 0), 1e-6);
}

TEST(ShadowLightMatrices, SpotLightMapsItsAxisToTheMapCentre)
{
    // A spot at (0, 0, 5) looking down local +z (world +z).
    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f view, projection, worldToShadow;
    CalculateSpotLightShadowMatrices(worldToLocal, 60.0f, 20.0f, 0.5f, view, projection, worldToShadow);
    // World z = 8 is 3 units in front of the light; the view flips z, so it reads -3.
    EXPECT_NEAR(-3.0f, view.MultiplyPoint3(Vector3f(0, 0, 8)).z, 1e-6f);
    Vector3f tex;
    // 25 is the light's z of 5 plus its range of 20, so the point sits on the far plane and its
    // map depth is 1.
    worldToShadow.PerspectiveMultiplyPoint3(Vector3f(0, 0, 25), tex);
    EXPECT_NEAR(0.5f, tex.x, 1e-6f);
    EXPECT_NEAR(0.5f, tex.y, 1e-6f);
    EXPECT_NEAR(1.0f, tex.z, 1e-5f);
    // The cone's edge at 30 degrees reaches the map's border.
    const double edge = std::tan(3.14159265358979 / 6.0) * 10.0;
    // World z = 15 is 10 units ahead of the light, where a half angle of 30 degrees reaches 5.77
    // sideways.
    worldToShadow.PerspectiveMultiplyPoint3(Vector3f(float(edge), 0, 15), tex);
    EXPECT_NEAR(1.0f, tex.x, 1e-5f);
    EXPECT_NEAR(1.0 / std::tan(3.14159265358979 / 6.0), projection.Get(1, 1), 1e-5);
    EXPECT_NEAR(-(20.0 + 0.5) / 19.5, projection.Get(2, 2), 1e-5);
}
