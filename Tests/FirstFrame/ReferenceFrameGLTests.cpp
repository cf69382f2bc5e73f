#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kWidth = 1024, kHeight = 768;

// Where the ray through the centre of pixel (x, y) (top row first) meets
// the plane where world axis `axis` equals `value`: the camera has no
// rotation, so the ray's direction follows from the field of view alone.
std::array<float, 3> PointOnPlane(const DemoReferenceScene& scene, int x, int y, int axis, float value)
{
    const float t = std::tan(scene.fieldOfViewDegrees * 3.14159265f / 360.0f);
    const float aspect = float(kWidth) / float(kHeight);
    const float ndcX = (float(x) + 0.5f) / float(kWidth) * 2.0f - 1.0f;
    const float ndcY = 1.0f - (float(y) + 0.5f) / float(kHeight) * 2.0f;
    const std::array<float, 3> direction = {ndcX * aspect * t, ndcY * t, 1.0f};
    const std::array<float, 3>& c = scene.cameraPosition;
    const float s = (value - c[size_t(axis)]) / direction[size_t(axis)];
    return {c[0] + s * direction[0], c[1] + s * direction[1], c[2] + s * direction[2]};
}

// The pixel (top row first) that shows the world point.
std::array<int, 2> PixelOf(const DemoReferenceScene& scene, const std::array<float, 3>& p)
{
    const ReferenceMatrix m = DemoViewProjection(scene, float(kWidth) / float(kHeight));
    const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    return {int((x / w * 0.5f + 0.5f) * float(kWidth)), int((0.5f - y / w * 0.5f) * float(kHeight))};
}

int ToByte(float v)
{
    return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

class ReferenceFrameGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(MakeDemoReferenceScene(m_Scene, &error)) << error;
        // The scene as made, without the anisotropy the player's frame adds
        // (RenderDemoReferenceImage): the formula below picks mip levels
        // isotropically.
        ReferenceFrameGL frame;
        if (!frame.Create(m_Scene, ReferenceFrameGL::Target::kOffscreen, kWidth, kHeight, &error))
            GTEST_SKIP() << "no OpenGL 3.2 Core from Mesa's EGL here: " << error;
        frame.DrawFrame();
        m_Image = frame.ReadFrame();
    }
    DemoReferenceScene m_Scene;
    ReferenceImage m_Image;
};

TEST_F(ReferenceFrameGLTest, ThreePixelsFollowTheLightingFormula)
{
    // Each face's UV runs along its two edges, upright as seen from outside:
    // the front face (-Z) has u along X and v up Y; the top face (+Y) has u
    // along X and v along Z.
    struct Case
    {
        const char* name;
        std::array<float, 3> aim; // a world point the pixel is taken near
        int axis;                 // the face's plane
        float value;
        std::array<float, 3> normal;
    };
    const Case faces[] = {
        {"front face", {0.13f, -0.21f, -0.5f}, 2, -0.5f, {0, 0, -1}},
        {"top face", {-0.2f, 0.5f, 0.0f}, 1, 0.5f, {0, 1, 0}},
    };
    for (const Case& c : faces)
    {
        SCOPED_TRACE(c.name);
        const std::array<int, 2> pixel = PixelOf(m_Scene, c.aim);
        auto uvAt = [&](int dx, int dy)
        {
            const std::array<float, 3> q = PointOnPlane(m_Scene, pixel[0] + dx, pixel[1] + dy, c.axis, c.value);
            return c.axis == 2 ? std::array<float, 2>{q[0] + 0.5f, q[1] + 0.5f}
                               : std::array<float, 2>{q[0] + 0.5f, q[2] + 0.5f};
        };
        const std::array<float, 2> uv = uvAt(0, 0), right = uvAt(1, 0), below = uvAt(0, 1);
        // The mip level from the texel footprint of one pixel; the nearest
        // level, as bilinear filtering with mips takes it. The top face, seen
        // at a grazing angle, is minified along v.
        const float size = float(m_Scene.textureWidth);
        const float across = std::hypot(right[0] - uv[0], right[1] - uv[1]) * size;
        const float down = std::hypot(below[0] - uv[0], below[1] - uv[1]) * size;
        const float lod = std::log2(std::max(across, down));
        const int level = lod <= 0.5f ? 0 : int(std::ceil(lod + 0.5f)) - 1;
        EXPECT_GT(std::fabs(lod - std::floor(lod) - 0.5f), 0.05f) << "a pixel where the level is plain";
        const std::array<float, 3> expected = ReferenceLitColor(m_Scene, c.normal.data(), uv[0], uv[1], level);
        const uint8_t* got = m_Image.At(pixel[0], pixel[1]);
        for (size_t ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(int(got[ch]), ToByte(expected[ch]), 2)
                << "channel " << ch << " at " << pixel[0] << ", " << pixel[1];
    }
    // A corner shows the camera's background colour.
    const uint8_t* corner = m_Image.At(3, 3);
    for (size_t ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(int(corner[ch]), ToByte(m_Scene.background[ch]), 1) << "channel " << ch;

    EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath("first-frame-reference.png"), m_Image));
}

TEST(ReferenceFrameGL, RefusesTargetsOfNoSizeOrAHugeOne)
{
    DemoReferenceScene scene;
    std::string error;
    ASSERT_TRUE(MakeDemoReferenceScene(scene, &error)) << error;
    const int sizes[][2] = {{0, 10}, {10, 0}, {-5, 10}, {100000, 10}};
    for (const auto& size : sizes)
    {
        ReferenceFrameGL frame;
        error.clear();
        EXPECT_FALSE(frame.Create(scene, ReferenceFrameGL::Target::kOffscreen, size[0], size[1], &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ReferenceFrameGL, DrawsTheCubeAtEachGivenPositionAndNowhereElse)
{
    DemoReferenceScene scene;
    std::string error;
    ASSERT_TRUE(MakeDemoReferenceScene(scene, &error)) << error;
    ReferenceFrameGL frame;
    if (!frame.Create(scene, ReferenceFrameGL::Target::kOffscreen, kWidth, kHeight, &error))
        GTEST_SKIP() << "no OpenGL 3.2 Core from Mesa's EGL here: " << error;
    const std::vector<std::array<float, 3>> positions = {{-3.0f, 2.0f, 0.0f}, {4.0f, -1.0f, 5.0f}};
    frame.DrawCubes(positions);
    const ReferenceImage image = frame.ReadFrame();
    auto isBackground = [&](const std::array<float, 3>& point)
    {
        const std::array<int, 2> pixel = PixelOf(scene, point);
        const uint8_t* got = image.At(pixel[0], pixel[1]);
        for (size_t ch = 0; ch < 3; ++ch)
            if (std::abs(int(got[ch]) - ToByte(scene.background[ch])) > 1)
                return false;
        return true;
    };
    for (const std::array<float, 3>& p : positions)
    {
        SCOPED_TRACE(testing::Message() << "cube at " << p[0] << ", " << p[1] << ", " << p[2]);
        // The front face's middle shows the cube; past its edges (and the
        // side face seen beside one of them) the background shows.
        EXPECT_FALSE(isBackground({p[0], p[1], p[2] - 0.5f}));
        EXPECT_TRUE(isBackground({p[0] - 1.2f, p[1], p[2] - 0.5f}));
        EXPECT_TRUE(isBackground({p[0] + 1.2f, p[1], p[2] - 0.5f}));
    }
    EXPECT_TRUE(isBackground({0.0f, 0.0f, -0.5f})) << "no cube at the origin";

    frame.DrawCubes({});
    const ReferenceImage empty = frame.ReadFrame();
    const std::array<int, 2> first = PixelOf(scene, {-3.0f, 2.0f, -0.5f});
    EXPECT_NEAR(int(empty.At(first[0], first[1])[0]), ToByte(scene.background[0]), 1) << "no positions, no cubes";
}
