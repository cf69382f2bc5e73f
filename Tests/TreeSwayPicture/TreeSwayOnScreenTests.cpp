// One described game (Game/Game.json here) played in a window on a private
// Xvfb, drawn by Mesa: a tree with a wind asset (the builder's capsule,
// 1 wide and 4 high, standing on the ground at the origin) under one
// directional wind zone blowing along +x, drawn with the team's swaying
// tree shader in one colour on black. Its wind asset gives a global
// distance of 0.5 metres at every strength, a global height of 1 (the
// capsule's top in its own units) and a global phase that grows 3 radians
// a second, so the crown swings along x as the frames go on while the
// trunk's lower half (below the capsule's own centre, many rings of
// vertices) stays put. Over ten captures at least, the captures must
// differ from the first one somewhere in the rows of the crown (the top
// fifth of the tree), and never in the rows of the trunk's base (its
// lowest fifth). The first and the last captures are kept.
// A second game (Game/TerrainTree.json) plants the same capsule as a
// terrain's mesh tree (heightScale 3, which its shader applies; its
// prototype's bendFactor 3; the team's terrain tree shader, green on a
// black terrain) under a steady
// wind zone along +x: the terrain turns it by bendFactor * 7 degrees times
// the wind's strength (21 degrees) about its base, so that at a height y
// its axis stands y tan 21 degrees downwind of where it is planted: the
// rows of its upright 1.7 to 2.2 metres stand 1.7 tan 21 degrees metres
// (17 pixels at its 8 metres) beside the rows of its lowest half metre,
// within a quarter, and those stay within 3 pixels of their place.
// Both games are played on the default device and on the Core, Direct3D 11,
// Direct3D 12 and Direct3D 9 devices (these with the Vulkan validation
// layer on): each draws the tree in its material's colour, with the same
// sway and lean, and the Direct3D logs hold no validation message and no
// missing program.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace tree_sway_on_screen
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The Direct3D 9 device takes a display mode at least this large.
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;

// The description's numbers: the camera at (0, 2, -8) looking along +z
// with 60 degrees of vertical field; the capsule's axis at z = 0.
constexpr double kCameraHeight = 2.0, kFrontDistance = 8.0;

// The screen row (from the top) of a height on the tree's axis.
double RowOf(double height)
{
    const double tanHalf = std::tan(30.0 * 3.14159265358979323846 / 180.0);
    return (1.0 - (height - kCameraHeight) / (kFrontDistance * tanHalf)) * 0.5 * kHeight;
}

struct Rows
{
    int first, last;
};

// The pixels of the rows where two pictures differ.
int DifferingInRows(const PictureImage& a, const PictureImage& b, Rows rows)
{
    int differing = 0;
    for (int y = std::max(rows.first, 0); y <= std::min(rows.last, kHeight - 1); ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
                ++differing;
        }
    return differing;
}

// The tree's pixels (anything not black) in the rows.
int TreeInRows(const PictureImage& image, Rows rows)
{
    int tree = 0;
    for (int y = std::max(rows.first, 0); y <= std::min(rows.last, kHeight - 1); ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (p[0] + p[1] + p[2] > 30)
                ++tree;
        }
    return tree;
}

// The pixels of the rows in the colour (within 3 of 255 per channel).
int InColourInRows(const PictureImage& image, Rows rows, const int (&colour)[3])
{
    int count = 0;
    for (int y = std::max(rows.first, 0); y <= std::min(rows.last, kHeight - 1); ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - colour[0]) <= 3 && std::abs(p[1] - colour[1]) <= 3 && std::abs(p[2] - colour[2]) <= 3)
                ++count;
        }
    return count;
}

// The device option of a play; empty for the default device.
class TreeSwayOnScreen : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (Direct3D())
            setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    }
    void TearDown() override { unsetenv("VK_INSTANCE_LAYERS"); }
    bool Direct3D() const { return std::string(GetParam()).find("-force-d3d") == 0; }
    std::vector<std::string> Options() const
    {
        return GetParam()[0] != 0 ? std::vector<std::string>{GetParam()} : std::vector<std::string>{};
    }
    // After the play: a Direct3D log without validation messages or a
    // shader its device could not take.
    void ExpectACleanLog(ChildProcess& child, const on_screen_game::OwnFolder& work) const
    {
        child.Signal(SIGTERM);
        if (child.Wait(20.0) == -1 && child.Running())
        {
            child.Signal(SIGKILL);
            child.Wait(10.0);
        }
        if (!Direct3D())
            return;
        const std::string log = on_screen_game::ReadText(work.Log());
        const std::string option = GetParam();
        EXPECT_NE(log.find("Forcing GfxDevice: Direct3D " + option.substr(10) + "\n"), std::string::npos) << log;
        EXPECT_EQ(UnexpectedD3D12ValidationMessages(log), "") << log;
        for (const char* failure : {"is not a Direct3D 9 program", "could not be made", "D3D shader create error",
                                    "failed to create", "no Direct3D program", "Exception"})
            EXPECT_EQ(log.find(failure), std::string::npos) << failure << " in the log:\n" << log;
    }
};

TEST_P(TreeSwayOnScreen, TheCrownSwaysInTheWindAndTheTrunksBaseStaysPut)
{
    XvfbDisplay display{kDisplayWidth, kDisplayHeight};
    SKIP_WITHOUT_XVFB(display);
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "tree-sway");
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TREE_SWAY_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    // Inside the crown's and the base's heights by a pixel or two, so that
    // rounding at their edges does not count.
    const Rows crown{int(std::ceil(RowOf(4.0))) + 1, int(std::floor(RowOf(3.2)))};
    const Rows base{int(std::ceil(RowOf(0.8))), int(std::floor(RowOf(0.0))) - 1};
    ASSERT_LT(crown.first, crown.last);
    ASSERT_LT(base.first, base.last);

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, Options()));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    // The first picture that shows the whole tree.
    PictureImage first;
    ASSERT_TRUE(on_screen_game::CaptureUntilMatch(
        screen, child, 60.0, first,
        [&](const PictureImage& image) { return TreeInRows(image, crown) > 20 && TreeInRows(image, base) > 20; }))
        << "the tree never showed; log:\n"
        << on_screen_game::ReadText(work.Log());
    // Ten captures at least, until the crown has moved (a loaded machine may
    // draw few frames a second).
    int crownMoved = 0, baseMoved = 0, captures = 0;
    PictureImage last;
    on_screen_game::CaptureUntilMatch(screen, child, 30.0, last,
                                      [&](const PictureImage& image)
                                      {
                                          ++captures;
                                          crownMoved = std::max(crownMoved, DifferingInRows(first, image, crown));
                                          baseMoved = std::max(baseMoved, DifferingInRows(first, image, base));
                                          return captures >= 10 && crownMoved > 20;
                                      });
    on_screen_game::KeepPictures(last, first, work.path, "tree-sway");
    EXPECT_GT(crownMoved, 20) << "the crown did not sway; pictures in " << work.path;
    EXPECT_EQ(baseMoved, 0) << "the trunk's base moved; pictures in " << work.path;
    EXPECT_GT(TreeInRows(last, base), 20) << "the tree went out of view";
    // The bark's colour, (0.9, 0.3, 0.1).
    EXPECT_GT(InColourInRows(last, base, {230, 77, 26}), 20) << "pictures in " << work.path;
    ExpectACleanLog(child, work);
}
// The mean column of the tree's pixels in the rows, or -1 without any.
double MeanColumn(const PictureImage& image, Rows rows)
{
    double sum = 0;
    int count = 0;
    for (int y = std::max(rows.first, 0); y <= std::min(rows.last, kHeight - 1); ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (p[0] + p[1] + p[2] > 30)
            {
                sum += x;
                ++count;
            }
        }
    return count > 0 ? sum / count : -1.0;
}

TEST_P(TreeSwayOnScreen, ATerrainsMeshTreeLeansDownwindAboutItsBase)
{
    XvfbDisplay display{kDisplayWidth, kDisplayHeight};
    SKIP_WITHOUT_XVFB(display);
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "terrain-tree");
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TERRAIN_TREE_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    // The camera at (10, 1.5, 2) looking along +z at the tree at (10, 0, 10):
    // rows of its lowest and its top half metre as they stand upright, and
    // the column of its axis.
    const double tanHalf = std::tan(30.0 * 3.14159265358979323846 / 180.0);
    const auto row = [&](double height) { return (1.0 - (height - 1.5) / (8.0 * tanHalf)) * 0.5 * kHeight; };
    const Rows base{int(std::ceil(row(0.5))), int(std::floor(row(0.0))) - 1};
    const Rows crown{int(std::ceil(row(2.2))), int(std::floor(row(1.7)))};
    const double axis = kWidth * 0.5;
    const double pixelsPerMetre = kWidth * 0.5 / (8.0 * tanHalf * double(kWidth) / kHeight);
    // Between the mean heights of the two bands of rows.
    const double tilt = std::tan(21.0 * 3.14159265358979323846 / 180.0);
    const double lean = (1.95 - 0.25) * tilt;

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, Options()));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    PictureImage captured;
    double baseColumn = -1, crownColumn = -1;
    const bool leaning = on_screen_game::CaptureUntilMatch(
        screen, child, 60.0, captured,
        [&](const PictureImage& image)
        {
            baseColumn = MeanColumn(image, base);
            crownColumn = MeanColumn(image, crown);
            return baseColumn >= 0 && crownColumn >= 0 && crownColumn - baseColumn > 0.5 * lean * pixelsPerMetre;
        });
    on_screen_game::KeepPictures(captured, captured, work.path, "terrain-tree");
    EXPECT_TRUE(leaning) << "base at column " << baseColumn << ", crown at " << crownColumn << " (a lean of "
                         << lean * pixelsPerMetre << " pixels expected); pictures in " << work.path;
    EXPECT_NEAR(baseColumn, axis + 0.25 * tilt * pixelsPerMetre, 3.0)
        << "the base left its place; pictures in " << work.path;
    EXPECT_NEAR(crownColumn - baseColumn, lean * pixelsPerMetre, 0.25 * lean * pixelsPerMetre)
        << "pictures in " << work.path;
    // The tree's green, (0.2, 0.9, 0.3).
    EXPECT_GT(InColourInRows(captured, base, {51, 230, 77}), 20) << "pictures in " << work.path;
    ExpectACleanLog(child, work);
}

INSTANTIATE_TEST_SUITE_P(Devices, TreeSwayOnScreen,
                         ::testing::Values("", "-force-glcore", "-force-d3d11", "-force-d3d12", "-force-d3d9"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         {
                             const std::string option = info.param;
                             return option.empty() ? std::string("Default") : option.substr(7);
                         });
} // namespace tree_sway_on_screen
