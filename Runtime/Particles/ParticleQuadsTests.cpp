// The quad kernels and the camera frame on plain particle columns: corners
// of every render mode against corners worked out here from the camera's
// axes, texture sheet coordinates, normals, size clamps, rotation senses,
// the shared quad indices and the particle sort.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using ParticleTesting::ExpectVec;

Vector3f Cross3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot3(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Len(const Vector3f& a)
{
    return std::sqrt(Dot3(a, a));
}
// The axis must have unit length and the angle is in radians.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// A camera by its world axes (it looks along -back) and position.
struct TestCamera
{
    // By default the camera stands at z = 10 and looks down -z at the origin, with its axes equal
    // to the world's.
    Vector3f right{1, 0, 0}, up{0, 1, 0}, back{0, 0, 1}, position{0, 0, 10};
    bool orthographic = false;
    float far = 1000.0f;
    float farPlaneLength = 100.0f;

    // The axes become the rows of the rotation, which is its inverse only while they are at right
    // angles and of unit length. The translation sends the camera's own position to zero; the
    // default camera sees the origin at (0, 0, -10).
    Matrix4x4f WorldToCamera() const
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.SetBasisTransposed(right, up, back);
        m.SetPosition(Vector3f(-Dot3(right, position), -Dot3(up, position), -Dot3(back, position)));
        return m;
    }
    // Turned about the world y axis by a (the camera still sees the origin
    // from distance d).
    static TestCamera Turned(float a, float d)
    {
        TestCamera c;
        // An angle of 0 gives the default axes back. Up stays the world's y, and right remains up
        // x back at any angle.
        c.right = Vector3f(std::cos(a), 0, -std::sin(a));
        c.back = Vector3f(std::sin(a), 0, std::cos(a));
        c.position = c.back * d;
        return c;
    }
};

// One system with its settings and its camera. A test changes the settings, calls Add for each
// particle, then Build, and reads the corners through V. The render arrays are allocated in Build
// and released by the destructor.
struct QuadRun
{
    ParticleArrays particles;
    ParticleRenderSettings settings;
    ParticleRenderModules modules;
    ParticleCameraFrame frame;
    ParticleRenderArrays arrays;
    std::vector<ParticleQuadVertex> v;
    TestCamera camera;
    Matrix4x4f systemRotation = Matrix4x4f::identity;
    int tilesX = 1, tilesY = 1;

    QuadRun()
    {
        // High enough that the upper screen limit stays out of the way in tests that don't set
        // one.
        settings.maxParticleSize = 100.0f;
        modules.initialEnabled = false;
    }
    ~QuadRun() { arrays.Free(); }

    // Appends a particle at rest and returns its index. Tests that need a velocity or a rotation
    // about x or y write those columns afterwards, before Build.
    size_t Add(const Vector3f& p, float size = 1.0f, float rotation = 0.0f)
    {
        const size_t i = particles.array_size();
        particles.Resize(i + 1);
        particles.position[i] = p;
        particles.velocity[i] = Vector3f(0, 0, 0);
        particles.animatedVelocity[i] = Vector3f(0, 0, 0);
        particles.rotationZ[i] = rotation;
        particles.size[i] = size;
        particles.color[i] = ColorRGBA32(10, 20, 30, 40);
        particles.seed[i] = uint32_t(7 + i);
        particles.agePercent[i] = 0.0f;
        particles.invStartLifetime[i] = 1.0f;
        return i;
    }
    // Frame, preparation and quads; sheetFrame < 0 keeps the frames filled.
    void Build(float sheetFrame = -1.0f)
    {
        const size_t n = particles.array_size();
        // The steps build on each other: the frame values come first, then arrays for n particles,
        // then the preparation that fills them, and the quads last.
        FillCameraFrameValues(settings, camera.WorldToCamera(), camera.orthographic, camera.far, camera.farPlaneLength,
                              Vector3f(0, 0, 0), nullptr, systemRotation, Vector3f(1, 1, 1), tilesX, tilesY, frame);
        arrays.Allocate(uint32_t(n), modules.uvEnabled);
        PrepareCameraFrame(modules, particles, frame, settings, arrays);
        // Has to come after PrepareCameraFrame, which fills the sheet frames itself, and before
        // the quads read them.
        if (sheetFrame >= 0.0f && arrays.sheetFrames != nullptr)
            for (size_t i = 0; i < n; ++i)
                arrays.sheetFrames[i] = sheetFrame;
        v.assign(4 * n, ParticleQuadVertex());
        BuildParticleQuads(frame, settings, particles, arrays, v.data(), 0, n);
    }
    // Four vertices belong to each particle. For an unrotated billboard the corners 0 to 3 are top
    // left, top right, bottom right and bottom left.
    const ParticleQuadVertex& V(size_t particle, int corner) const { return v[4 * particle + size_t(corner)]; }
};

// V0..V3 about the centre for a quad of half size h with axes x and y.
void ExpectSquare(const QuadRun& run, size_t i, const Vector3f& centre, const Vector3f& x, const Vector3f& y, float h)
{
    // The axes must be unit vectors and h is half the side, so a particle of size 2 is checked
    // with h = 1.
    ExpectVec(run.V(i, 0).position, centre + (y - x) * h);
    ExpectVec(run.V(i, 1).position, centre + (x + y) * h);
    ExpectVec(run.V(i, 2).position, centre + (x - y) * h);
    ExpectVec(run.V(i, 3).position, centre - (x + y) * h);
}

// All three cases use the same turned camera, but only the view case may follow it. World and
// local alignment have to give the same axes wherever the camera stands.
TEST(ParticleQuadsTest, BillboardsFaceTheCameraOrTheirAlignmentsAxes)
{
    const float turn = 0.6f;
    Matrix4x4f local;
    local.SetIdentity();
    // A quarter turn about y: the system's x axis points along -z and its z axis along x, so local
    // axes can be mistaken neither for the world's nor for the camera's.
    local.SetBasis(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    struct Case
    {
        const char* name;
        int alignment;
        Vector3f x, y;
    } cases[] = {
        {"view", 0, TestCamera::Turned(turn, 10).right, TestCamera::Turned(turn, 10).up},
        {"world", 1, Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {"local", 2, Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadRun run;
        run.camera = TestCamera::Turned(turn, 10);
        run.systemRotation = local;
        run.settings.renderAlignment = c.alignment;
        run.Add(Vector3f(0.5f, -1, 2), 2.0f);
        // A second particle with another place and size shows that each quad uses its own values;
        // its half size is 0.25.
        run.Add(Vector3f(-3, 0, 0), 0.5f);
        run.Build();
        ExpectSquare(run, 0, Vector3f(0.5f, -1, 2), c.x, c.y, 1.0f);
        ExpectSquare(run, 1, Vector3f(-3, 0, 0), c.x, c.y, 0.25f);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(run.V(0, k).color.GetUInt32(), ColorRGBA32(10, 20, 30, 40).GetUInt32());
    }
    // A device that reads colours as b, g, r, a gets them in that order.
    QuadRun reversed;
    reversed.modules.reversedColorBytes = true;
    reversed.Add(Vector3f(0, 0, 0));
    reversed.Build();
    // Red and blue change places while green and alpha stay where they are.
    EXPECT_EQ(reversed.V(0, 2).color.GetUInt32(), ColorRGBA32(30, 20, 10, 40).GetUInt32());
}

TEST(ParticleQuadsTest, CornersCarryTheirTextureCoordinatesAndTheSheetsTiles)
{
    // Without a sheet.
    {
        QuadRun run;
        run.Add(Vector3f(0, 0, 0));
        run.Build();
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; ++k)
        {
            // Compared exactly, because without a sheet the coordinates are stored constants and
            // no arithmetic is involved.
            EXPECT_EQ(run.V(0, k).uv[0], uv[k][0]);
            EXPECT_EQ(run.V(0, k).uv[1], uv[k][1]);
            EXPECT_EQ(run.V(0, k).tangent[0], uv[k][0]);
            EXPECT_EQ(run.V(0, k).tangent[1], uv[k][1]);
            EXPECT_EQ(run.V(0, k).tangent[2], 0.0f);
            EXPECT_EQ(run.V(0, k).tangent[3], 0.0f);
        }
    }
    // A 4 x 2 sheet: frame 0 is tile 0 (top left), its tangents tile 1; the
    // last frame blends towards tile 8, below the sheet.
    struct Case
    {
        // The frame is a fraction of the sheet: 0.99 x 8 = 7.92 selects tile 7, in row 1 and
        // column 3, with u from 0.75 to 1 and v from 0 to 0.5. Tile 8 would open row 2, so its top
        // left corner is (0, 0).
        float frame;
        float uv0[2], uv2[2], tangent0[3];
    } cases[] = {
        {0.0f, {0.0f, 1.0f}, {0.25f, 0.5f}, {0.25f, 1.0f, 0.0f}},
        {0.99f, {0.75f, 0.5f}, {1.0f, 0.0f}, {0.0f, 0.0f, 7.92f - 7.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        QuadRun run;
        run.modules.uvEnabled = true;
        run.tilesX = 4;
        run.tilesY = 2;
        run.Add(Vector3f(0, 0, 0));
        run.Build(c.frame);
        EXPECT_TRUE(run.frame.SheetActive());
        EXPECT_FLOAT_EQ(run.V(0, 0).uv[0], c.uv0[0]);
        EXPECT_FLOAT_EQ(run.V(0, 0).uv[1], c.uv0[1]);
        EXPECT_FLOAT_EQ(run.V(0, 2).uv[0], c.uv2[0]);
        EXPECT_FLOAT_EQ(run.V(0, 2).uv[1], c.uv2[1]);
        EXPECT_FLOAT_EQ(run.V(0, 0).tangent[0], c.tangent0[0]);
        EXPECT_FLOAT_EQ(run.V(0, 0).tangent[1], c.tangent0[1]);
        // The blend is what remains after the whole tiles are subtracted, so it carries rounding
        // error and is compared with a tolerance.
        EXPECT_NEAR(run.V(0, 0).tangent[2], c.tangent0[2], 1e-5f);
        EXPECT_EQ(run.V(0, 0).tangent[3], 0.0f);
    }
    QuadRun last;
    last.modules.uvEnabled = true;
    last.tilesX = 4;
    last.tilesY = 2;
    last.Add(Vector3f(0, 0, 0));
    last.Build(0.99f);
    // Corner 3 is the bottom left. In row 2 its v is (1 - 0.5) - 2 x 0.5 = -0.5.
    EXPECT_FLOAT_EQ(last.V(0, 3).tangent[1], -0.5f) << "tile 8 lies below the sheet";
}

// The texture sheet module's positions and the size modules' factors reach
// the quads: 4 x 4 at 0.5 is frame 8 (column 0, third row from the top,
// v from 0.25 to 0.5); size 3 times 2 (over lifetime) times 0.5 (by speed).
TEST(ParticleQuadsTest, TheSheetAndSizeModulesFeedTheQuads)
{
    QuadRun run;
    // This flag makes Build allocate the sheet frames, while the module's own switch on the next
    // line lets it fill them. The run called off below sets the flag alone.
    run.modules.uvEnabled = true;
    run.modules.uv.SetEnabled(true);
    run.modules.uv.tilesX = run.modules.uv.tilesY = 4;
    run.modules.uv.frameOverTime.SetScalar(0.5f);
    run.tilesX = run.tilesY = 4;
    run.modules.size.SetEnabled(true);
    run.modules.size.curve.SetScalar(2.0f);
    run.modules.sizeBySpeed.SetEnabled(true);
    run.modules.sizeBySpeed.curve.SetScalar(0.5f);
    run.Add(Vector3f(0, 0, 0), 3.0f);
    run.Build();
    EXPECT_EQ(run.arrays.sheetFrames[0], 0.5f);
    EXPECT_EQ(run.arrays.sizes[0], 3.0f);
    EXPECT_EQ(run.particles.size[0], 3.0f);
    // 0.5 x 16 = 8 and 8 / 4 gives row 2, column 0. The bottom edge is (1 - 0.25) - 2 x 0.25 =
    // 0.25 and the top edge one tile higher.
    EXPECT_FLOAT_EQ(run.V(0, 0).uv[0], 0.0f);
    EXPECT_FLOAT_EQ(run.V(0, 0).uv[1], 0.5f);
    EXPECT_FLOAT_EQ(run.V(0, 2).uv[0], 0.25f);
    EXPECT_FLOAT_EQ(run.V(0, 2).uv[1], 0.25f);
    // Without the module the sheet stays on the first frame.
    QuadRun off;
    off.modules.uvEnabled = true;
    off.tilesX = off.tilesY = 4;
    off.Add(Vector3f(0, 0, 0));
    off.Build();
    EXPECT_EQ(off.arrays.sheetFrames[0], 0.0f);
}

// The same turned camera serves both ends of the range, so a normal expressed in world axes by
// mistake would not match.
TEST(ParticleQuadsTest, NormalsBendFromFlatToSpherical)
{
    const TestCamera camera = TestCamera::Turned(0.3f, 10);
    // Direction 1: flat normals facing the camera.
    {
        QuadRun run;
        run.camera = camera;
        run.settings.normalDirection = 1.0f;
        run.Add(Vector3f(0, 0, 0));
        run.Build();
        for (int k = 0; k < 4; ++k)
            ExpectVec(run.V(0, k).normal, camera.back);
    }
    // Direction 0: out of the centre through the corner, 0.7071 long for
    // billboards (the corner direction is itself a diagonal).
    {
        QuadRun run;
        run.camera = camera;
        run.settings.normalDirection = 0.0f;
        run.Add(Vector3f(1, 2, 3), 2.0f);
        run.Build();
        // up - right is 1.4142 long. Dividing by that makes it a unit vector, and the other factor
        // is the length the bent normal should have. The particle's size of 2 and its position do
        // not enter.
        const Vector3f diagonal0 = (camera.up - camera.right) * (0.70710677f / std::sqrt(2.0f));
        const Vector3f diagonal1 = (camera.up + camera.right) * (0.70710677f / std::sqrt(2.0f));
        ExpectVec(run.V(0, 0).normal, diagonal0);
        ExpectVec(run.V(0, 1).normal, diagonal1);
        ExpectVec(run.V(0, 2).normal, diagonal0 * -1.0f);
        ExpectVec(run.V(0, 3).normal, diagonal1 * -1.0f);
    }
}

// The world size that covers the given fraction of the view's width at a
// distance, for a perspective camera of the test's far plane.
float CoveredSize(const TestCamera& c, float fraction, float distance)
{
    // Grows in proportion to the distance: with a far plane at 1000 and a length of 100 there, a
    // fraction of 0.02 at distance 20 covers 0.04.
    return c.farPlaneLength * fraction * distance / c.far;
}

// Each case places one particle straight ahead of the camera and reads half the quad's side from
// its top right corner.
TEST(ParticleQuadsTest, ScreenSizeLimitsClampTheHalfSize)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        float minSize, maxSize, particleSize, distance;
        // With -1 the size is clamped between the two covered sizes; with -2 the upper limit alone
        // decides. In that last case the minimum covers 0.08 and the maximum 0.02, so h is 0.01.
        float expectedHalf; // < 0: worked out from the covered sizes
    } cases[] = {
        {"small particle grows to the minimum", false, 0.02f, 0.5f, 0.01f, 20.0f, -1},
        {"large particle shrinks to the maximum", false, 0.0f, 0.01f, 5.0f, 20.0f, -1},
        {"within the limits", false, 0.0f, 0.5f, 1.0f, 20.0f, 0.5f},
        {"orthographic minimum is the same at any depth", true, 0.02f, 0.5f, 0.01f, 20.0f, 100.0f * 0.02f * 0.5f},
        {"orthographic minimum far away", true, 0.02f, 0.5f, 0.01f, 200.0f, 100.0f * 0.02f * 0.5f},
        {"the maximum wins over a larger minimum", false, 0.04f, 0.01f, 1.0f, 20.0f, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadRun run;
        run.camera.orthographic = c.orthographic;
        run.settings.minParticleSize = c.minSize;
        run.settings.maxParticleSize = c.maxSize;
        // The camera keeps the world's axes and moves along z only, so c.distance is the
        // particle's depth and corner 1 lies at (h, h).
        run.camera.position = Vector3f(0, 0, c.distance);
        run.Add(Vector3f(0, 0, 0), c.particleSize);
        run.Build();
        float h = c.expectedHalf;
        if (h == -1)
            h = 0.5f * std::min(std::max(c.particleSize, CoveredSize(run.camera, c.minSize, c.distance)),
                                CoveredSize(run.camera, c.maxSize, c.distance));
        else if (h == -2)
            h = 0.5f * CoveredSize(run.camera, c.maxSize, c.distance);
        EXPECT_NEAR(run.V(0, 1).position.x, h, 1e-5f);
        EXPECT_NEAR(run.V(0, 1).position.y, h, 1e-5f);
    }
    // Behind a perspective camera with a minimum size: a point.
    QuadRun behind;
    behind.settings.minParticleSize = 0.01f;
    // The camera stands at z = 10 and looks down -z, so z = 20 is 10 units behind it. The lower
    // limit turns negative there and h stays zero.
    behind.Add(Vector3f(0, 0, 20), 1.0f);
    behind.Build();
    for (int k = 0; k < 4; ++k)
        ExpectVec(behind.V(0, k).position, Vector3f(0, 0, 20));
}

// The corner (-h, h) turned counter-clockwise by r about the view axis.
Vector3f TurnedCorner0(const TestCamera& c, const Vector3f& p, float h, float r)
{
    // At r = 0 this is the top left corner (-h, h); after a quarter turn it is (-h, -h), the
    // bottom left.
    const float x = -h * std::cos(r) - h * std::sin(r), y = -h * std::sin(r) + h * std::cos(r);
    return p + c.right * x + c.up * y;
}

// Runs the same particle through the uniform and the per-particle kernel and compares the corners,
// then checks both against a corner worked out by hand.
TEST(ParticleQuadsTest, TwoDimensionalRotationTurnsTheSameWayUniformOrPerParticle)
{
    const float r = 0.5f;
    QuadRun uniform;
    uniform.Add(Vector3f(1, 0, 0), 2.0f, r);
    uniform.Add(Vector3f(-1, 0, 0), 2.0f, r);
    uniform.Build();
    // Guards the comparison: if both runs took the same kernel, equal corners would prove nothing.
    ASSERT_TRUE(uniform.frame.uniformRotation);
    QuadRun perParticle;
    perParticle.Add(Vector3f(1, 0, 0), 2.0f, r);
    // The differing angle pushes the run onto the per-particle kernel, while particle 0 keeps the
    // values it has in the uniform run.
    perParticle.Add(Vector3f(-1, 0, 0), 2.0f, 0.1f);
    perParticle.Build();
    ASSERT_FALSE(perParticle.frame.uniformRotation);
    for (int k = 0; k < 4; ++k)
        ExpectVec(perParticle.V(0, k).position, uniform.V(0, k).position);
    ExpectVec(uniform.V(0, 0).position, TurnedCorner0(uniform.camera, Vector3f(1, 0, 0), 1.0f, r));
    ExpectVec(perParticle.V(1, 0).position, TurnedCorner0(uniform.camera, Vector3f(-1, 0, 0), 1.0f, 0.1f));
}

TEST(ParticleQuadsTest, ThreeDimensionalRotationIsTheSameUniformOrPerParticle)
{
    auto make = [](QuadRun& run, float secondZ)
    {
        // The rotation x and y columns are needed before the loop below writes to them.
        run.particles.Enable3DRotation();
        run.Add(Vector3f(0, 0, 0), 2.0f, 0.4f);
        run.Add(Vector3f(3, 0, 0), 2.0f, secondZ);
        for (size_t i = 0; i < 2; ++i)
        {
            run.particles.rotationX[i] = 0.3f;
            run.particles.rotationY[i] = -0.7f;
        }
        run.Build();
    };
    QuadRun uniform, perParticle;
    // A second z angle of 0.4 equals the first and gives one rotation for all; 0.9 in the next
    // call breaks that and selects the other kernel.
    make(uniform, 0.4f);
    make(perParticle, 0.9f);
    ASSERT_TRUE(uniform.frame.uniformRotation);
    ASSERT_FALSE(perParticle.frame.uniformRotation);
    for (int k = 0; k < 4; ++k)
        ExpectVec(perParticle.V(0, k).position, uniform.V(0, k).position);
    // About z by 0.4 first, then x by 0.3, then y by -0.7: the quad's x axis.
    Quaternionf qz = AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.4f);
    Quaternionf qx = AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.3f);
    Quaternionf qy = AxisAngleToQuaternion(Vector3f(0, 1, 0), -0.7f);
    // The innermost call acts first, so the nesting reads z, x, y from the inside out. The camera
    // has the world's axes here, so the turned unit vectors are directly the quad's axes.
    const Vector3f x = RotateVectorByQuat(qy, RotateVectorByQuat(qx, RotateVectorByQuat(qz, Vector3f(1, 0, 0))));
    const Vector3f y = RotateVectorByQuat(qy, RotateVectorByQuat(qx, RotateVectorByQuat(qz, Vector3f(0, 1, 0))));
    ExpectSquare(uniform, 0, Vector3f(0, 0, 0), x, y, 1.0f);
}

TEST(ParticleQuadsTest, APivotMovesTheQuadInItsOwnAxes)
{
    const TestCamera camera = TestCamera::Turned(0.8f, 10);
    struct Case
    {
        Vector3f pivot;
        // A pivot's y moves the quad downwards, so its sign is reversed against the pivot, while x
        // and z keep theirs.
        Vector3f shift; // in units of size, along (right, up, back)
    } cases[] = {
        {Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 0)},
        {Vector3f(0, 1, 0), Vector3f(0, -1, 0)},
        {Vector3f(0, 0, 2), Vector3f(0, 0, 2)},
        {Vector3f(0.002f, 0, 0), Vector3f(0, 0, 0)}, // below the threshold: no pivot
    };
    for (const Case& c : cases)
    {
        QuadRun run;
        run.camera = camera;
        run.settings.pivot = c.pivot;
        run.Add(Vector3f(1, 1, 1), 2.0f);
        run.Build();
        // The factor 2 is the particle's size, since the shift is given in units of it.
        const Vector3f centre =
            Vector3f(1, 1, 1) + (camera.right * c.shift.x + camera.up * c.shift.y + camera.back * c.shift.z) * 2.0f;
        ExpectSquare(run, 0, centre, camera.right, camera.up, 1.0f);
    }
}

TEST(ParticleQuadsTest, StretchedParticlesAreStreaksBehindTheirHead)
{
    const TestCamera camera = TestCamera::Turned(0.4f, 10);
    QuadRun run;
    run.camera = camera;
    run.settings.renderMode = kParticleRenderStretched;
    run.settings.lengthScale = 2.0f;
    run.settings.velocityScale = 0.5f;
    const Vector3f p(1, 0.5f, 0);
    const Vector3f u(2, 1, -1);
    run.Add(p, 1.0f);
    run.particles.velocity[0] = u;
    // At rest: only the velocity term remains.
    run.Add(Vector3f(-2, 0, 0), 1.0f);
    run.particles.velocity[1] = Vector3f(0, 0, 0);
    run.Build();
    // The velocity is 2.449 long, so the factor is 2 / 2.449 + 0.5 = 1.316 and the streak measures
    // 2 + 1.225 = 3.225.
    const float length = 1.0f * 2.0f / Len(u) + 0.5f;
    const Vector3f tail = p - u * length;
    // Corners 0 and 3 lie on either side of the head and 1 and 2 on either side of the tail. Their
    // half widths cancel in the mean, which leaves the centre line.
    ExpectVec((run.V(0, 0).position + run.V(0, 3).position) * 0.5f, p);
    ExpectVec((run.V(0, 1).position + run.V(0, 2).position) * 0.5f, tail);
    // The half width: across the streak as the screen shows it, the screen
    // plane's part of (tail - eye) x (head - eye).
    const Vector3f across = Cross3(tail - camera.position, p - camera.position);
    // Takes away the part that points along the view axis. The kernel gets the same result by
    // using just the x and y of its cross product in camera space.
    const Vector3f inPlane = across - camera.back * Dot3(across, camera.back);
    // Size 1 gives a half width of 0.5, and the division removes the length of inPlane.
    ExpectVec(run.V(0, 0).position - p, inPlane * (0.5f / Len(inPlane)), 1e-4f);
    ExpectVec(run.V(0, 1).position - tail, inPlane * (0.5f / Len(inPlane)), 1e-4f);
    EXPECT_EQ(run.V(0, 1).uv[0], 1.0f);
    EXPECT_EQ(run.V(0, 1).uv[1], 1.0f);
    // Zero velocity: a streak of length 0, a point.
    ExpectVec(run.V(1, 1).position, run.V(1, 0).position);
}

// Checks the properties a turned square must have in its plane, then pins down the angle for the
// vertical mode.
TEST(ParticleQuadsTest, HorizontalAndVerticalBillboardsLieInTheirPlanes)
{
    const TestCamera camera = TestCamera::Turned(0.5f, 10);
    const float h = 1.5f;
    for (int mode : {kParticleRenderHorizontal, kParticleRenderVertical})
    {
        SCOPED_TRACE(mode);
        QuadRun run;
        run.camera = camera;
        run.settings.renderMode = mode;
        const Vector3f p(1, 2, 3);
        // The size is 3, so h is 1.5, and the checks below expect the corners at that distance
        // from the centre, not 1.4142 times as far as on a billboard.
        run.Add(p, 2.0f * h, 0.3f);
        run.Build();
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f e = run.V(0, k).position - p;
            EXPECT_NEAR(Len(e), h, 1e-5f);
            // A horizontal quad keeps the particle's height. A vertical one may leave it but has
            // no part along the camera's horizontal view direction.
            if (mode == kParticleRenderHorizontal)
                EXPECT_NEAR(e.y, 0.0f, 1e-5f);
            else
                EXPECT_NEAR(Dot3(e, Vector3f(camera.back.x, 0, camera.back.z)), 0.0f, 1e-5f);
        }
        // A square: neighbouring corners at right angles about the centre.
        EXPECT_NEAR(Dot3(run.V(0, 0).position - p, run.V(0, 1).position - p), 0.0f, 1e-5f);
        // Opposite corners mirror each other about the centre; together with the right angle and
        // the equal lengths this makes the quad a square.
        ExpectVec(run.V(0, 2).position - p, (run.V(0, 0).position - p) * -1.0f);
        if (mode == kParticleRenderVertical)
        {
            // Both axes of the vertical quad: world up and the camera's
            // horizontal right; with rotation 0.3 + 45 degrees the corners
            // are turned within that plane.
            const float a = 0.3f + 0.78539813f;
            // For a camera that is level, up x back is the camera's own right axis.
            const Vector3f right = Cross3(Vector3f(0, 1, 0), camera.back);
            const Vector3f expected0 = (right * std::cos(a) + Vector3f(0, 1, 0) * std::sin(a)) * h;
            ExpectVec(run.V(0, 0).position - p, expected0 * (1.0f / Len(right)));
        }
    }
}

TEST(ParticleQuadsTest, SharedQuadIndicesRepeatTwoTrianglesPerQuad)
{
    // The fill value differs from every index expected here, so one that was left unwritten would
    // show.
    std::vector<uint16_t> indices(60, 0xFFFF);
    WriteQuadIndices(indices.data(), 60);
    for (uint32_t q = 0; q < 10; ++q)
    {
        const uint16_t b = uint16_t(4 * q);
        const uint16_t expected[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(indices[6 * q + k], expected[k]) << q;
    }
    // The full block of 16384 quads ends at vertex 65535.
    std::vector<uint16_t> block(6 * kParticleMaxQuadsPerDraw);
    WriteQuadIndices(block.data(), uint32_t(block.size()));
    // Quad 16383 starts at vertex 65532, and its last index is 3 more, the largest value 16 bits
    // can hold.
    EXPECT_EQ(block[block.size() - 1], 65535);
    EXPECT_EQ(block[block.size() - 6], 65532);
}

// ---- sort

struct SortRun
{
    ParticleArrays p;
    // Seed and size both record the particle's original index, so that after sorting one tells the
    // new order and the other shows whether the columns stayed together.
    void Add(const Vector3f& position, float age)
    {
        const size_t i = p.array_size();
        p.Resize(i + 1);
        p.position[i] = position;
        p.agePercent[i] = age;
        p.seed[i] = uint32_t(i);
        p.size[i] = float(i);
    }
    void Sort(int mode, const TestCamera& camera)
    {
        const Matrix4x4f w = camera.WorldToCamera();
        Matrix4x4f inverse;
        // SortParticles takes the camera matrix and its inverse, so both are made from the same
        // camera.
        Matrix4x4f::Invert_Full(w, inverse);
        SortParticles(p, w, inverse, mode);
    }
    // Lists the original indices in their sorted order and checks on the way that size moved with
    // seed.
    std::vector<uint32_t> Order() const
    {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            out.push_back(p.seed[i]);
            EXPECT_EQ(p.size[i], float(p.seed[i])) << "columns moved together";
        }
        return out;
    }
};

TEST(ParticleSortTest, OrdersByDistanceOrAge)
{
    // The camera sits 10 units along its back axis, so a particle at back * d has depth 10 - d:
    // -10 gives 20, and 15 gives -5, which is behind the eye.
    TestCamera camera = TestCamera::Turned(0.2f, 10);
    // Depths 10 (0), 20 (1), 5 (2) in front, and one behind (3).
    SortRun distance;
    distance.Add(Vector3f(0, 0, 0), 0);
    distance.Add(camera.back * -10.0f, 0);
    distance.Add(camera.back * 5.0f, 0);
    distance.Add(camera.back * 15.0f, 0);
    distance.Sort(kParticleSortByDistance, camera);
    // From far to near by signed depth: 20, 10, 5, -5. The particle behind the camera therefore
    // comes last.
    EXPECT_EQ(distance.Order(), (std::vector<uint32_t>{1, 0, 2, 3}));

    SortRun oldest, youngest, none;
    for (SortRun* r : {&oldest, &youngest, &none})
        for (float age : {10.0f, 90.0f, 50.0f})
            r->Add(Vector3f(0, 0, 0), age);
    oldest.Sort(kParticleSortOldestInFront, camera);
    youngest.Sort(kParticleSortYoungestInFront, camera);
    none.Sort(kParticleSortNone, camera);
    // Later particles are drawn over earlier ones, so having the oldest in front means ages that
    // rise through the array: 10, 50, 90.
    EXPECT_EQ(oldest.Order(), (std::vector<uint32_t>{0, 2, 1})) << "the oldest drawn last";
    EXPECT_EQ(youngest.Order(), (std::vector<uint32_t>{1, 2, 0})) << "the youngest drawn last";
    EXPECT_EQ(none.Order(), (std::vector<uint32_t>{0, 1, 2}));
}

// 248 particles sort on the stack, 249 through the heap: both in order.
TEST(ParticleSortTest, LargeAndSmallSystemsSortAlike)
{
    for (int n : {248, 249, 1000})
    {
        SortRun r;
        // 37 has no common factor with 248, 249 or 1000, so (i * 37) % n takes each value from 0
        // to n - 1 once. The ages are shuffled, distinct and below 100.
        for (int i = 0; i < n; ++i)
            r.Add(Vector3f(0, 0, 0), float((i * 37) % n) * (100.0f / float(n)));
        r.Sort(kParticleSortYoungestInFront, TestCamera());
        // The youngest is drawn last, so ages must not rise from one particle to the next.
        for (size_t i = 1; i < r.p.array_size(); ++i)
            ASSERT_GE(r.p.agePercent[i - 1], r.p.agePercent[i]) << n;
        // Called for the check inside it that the columns moved together; the list it returns is
        // not needed.
        r.Order();
    }
}

// The first particle is turned by 0.25 in every case, and the second angle or the module decides
// the outcome.
TEST(ParticleCameraFrameTest, UniformRotationOnlyWhenEveryParticleSharesIt)
{
    struct Case
    {
        const char* name;
        bool rotationModule;
        float second;
        bool expected;
    } cases[] = {
        {"equal", false, 0.25f, true},
        {"different", false, 0.5f, false},
        {"NaN never equals", false, NAN, false},
        {"rotation module", true, 0.25f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadRun run;
        run.modules.rotationEnabled = c.rotationModule;
        run.Add(Vector3f(0, 0, 0), 1, 0.25f);
        run.Add(Vector3f(1, 0, 0), 1, c.second);
        run.Build();
        EXPECT_EQ(run.frame.uniformRotation, c.expected);
    }
    QuadRun ortho;
    ortho.camera.orthographic = true;
    ortho.settings.minParticleSize = 0.1f;
    ortho.Add(Vector3f(0, 0, 0));
    ortho.Build();
    // With an orthographic camera the size limits do not depend on depth, so both slopes must be
    // exactly zero and the offsets carry the limits.
    EXPECT_EQ(ortho.frame.minSizeSlope, 0.0f);
    EXPECT_EQ(ortho.frame.maxSizeSlope, 0.0f);
}
} // namespace
