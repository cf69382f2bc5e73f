// One described game (Tools/GameBuilder/TestGames/TreesAndGrass) played in a
// window on a private Xvfb, drawn by Mesa: 50 terrain trees of one prototype
// (a red cube, scaled by 2) on a flat blue 100 x 100 terrain, and two grass
// layers its script plants with SetDetailLayer: a yellow vertex-lit quad
// (0.6 by 1 metre) and a green mesh (a cube 0.3 wide and 1 high, half of it
// under the ground). The script also sets the tree, billboard and detail
// distances (14 metres) and chooses the view:
// - Plain, then near: the builder's cubes placed as plain game objects with
//   no terrain trees, then the terrain's trees within the billboard
//   distance, drawn as their meshes: the two pictures agree within 3 of 255
//   on all but 1% of the pixels. The plain cubes are not scaled: a mesh
//   tree's instance scale reaches its shader only (`_TreeInstanceScale`),
//   which the cube's colour shader does not read.
// - Far: from 20 metres up, past the billboard distance every tree is one
//   billboard quad facing the camera, its picture taken from the imposter
//   atlas; the test projects each quad's rectangle from the description:
//   inside every rectangle the tree's red shows, and nowhere outside them.
// In every view a grass fragment lies on its pixel's ray no farther than
// the detail distance, so a pixel whose ray is still above the grass's top
// after that distance can not show grass of either layer, whatever patch
// it belongs to; nearer rows show both layers in the near views.
// The captures are kept beside the expected pictures.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trees_and_grass_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
constexpr double kFieldOfViewDegrees = 60.0;
constexpr double kDetailDistance = 14.0;
// The quad's top; the mesh's is half its 1 metre.
constexpr double kGrassTop = 1.0;

// A camera of the game: at (x, height, z), turned down about x.
struct View
{
    double x, height, z, pitchDegrees;
};
constexpr View kNearView = {48, 5, 5, 10};
constexpr View kFarView = {48, 20, 5, 30};

// The trees of the description: a 10 x 5 grid on the 100 x 100 terrain.
std::vector<std::pair<double, double>> TreePositions()
{
    std::vector<std::pair<double, double>> out;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 10; ++i)
            out.push_back({(0.3 + 0.04 * i) * 100.0, (0.2 + 0.04 * j) * 100.0});
    return out;
}

bool IsTreeRed(const uint8_t* p)
{
    return p[0] > 100 && p[0] > int(p[1]) + 60 && p[0] > int(p[2]) + 60;
}
bool IsQuadGrass(const uint8_t* p)
{
    return p[0] > 100 && p[1] > 100 && p[2] < 60;
}
bool IsMeshGrass(const uint8_t* p)
{
    return p[1] > 100 && p[0] < 60 && p[2] < 60;
}
bool IsGround(const uint8_t* p)
{
    return p[2] > 20 && p[0] < 40 && p[1] < 40;
}

// The height component of the unit ray through the pixel position (rows
// from the top, continuous).
double RayDown(const View& view, double column, double row)
{
    const double pitch = view.pitchDegrees * M_PI / 180.0;
    const double t = std::tan(kFieldOfViewDegrees * M_PI / 360.0);
    const double aspect = double(kWidth) / double(kHeight);
    const double nx = (2.0 * column / kWidth - 1.0) * t * aspect;
    const double ny = (1.0 - 2.0 * row / kHeight) * t;
    // forward (0, -sin, cos), up (0, cos, sin), right (1, 0, 0)
    const double y = -std::sin(pitch) + ny * std::cos(pitch);
    const double z = std::cos(pitch) + ny * std::sin(pitch);
    return y / std::sqrt(nx * nx + y * y + z * z);
}

// No point of the ray within the detail distance (and half a metre) is as
// low as the grass's top, for the pixel and the row below it.
bool GrassImpossible(const View& view, int column, int row)
{
    const double reach = kDetailDistance + 0.5;
    for (double r : {double(row), double(row) + 1.5})
        if (view.height + reach * std::min(0.0, RayDown(view, column + 0.5, r)) <= kGrassTop)
            return false;
    return true;
}

struct GrassCounts
{
    int forbidden = 0; // pixels where no grass can show
    int nearQuads = 0, nearMeshes = 0;
    int farQuads = 0, farMeshes = 0, farGround = 0;
};

// The grass and ground of a picture, and the forbidden region drawn white
// on black as the expected picture to keep.
GrassCounts CountGrass(const View& view, const PictureImage& image, PictureImage* forbidden)
{
    GrassCounts counts;
    if (forbidden != nullptr)
    {
        forbidden->width = kWidth;
        forbidden->height = kHeight;
        forbidden->pixels.assign(size_t(kWidth) * kHeight * 4, 255);
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool no = GrassImpossible(view, x, y);
            counts.forbidden += no ? 1 : 0;
            if (forbidden != nullptr)
            {
                uint8_t* p = &forbidden->pixels[(size_t(y) * kWidth + size_t(x)) * 4];
                p[0] = p[1] = p[2] = no ? 255 : 0;
            }
            if (image.width != kWidth || image.height != kHeight)
                continue;
            const uint8_t* p = image.At(x, y);
            if (no)
            {
                counts.farQuads += IsQuadGrass(p) ? 1 : 0;
                counts.farMeshes += IsMeshGrass(p) ? 1 : 0;
                counts.farGround += IsGround(p) ? 1 : 0;
            }
            else
            {
                counts.nearQuads += IsQuadGrass(p) ? 1 : 0;
                counts.nearMeshes += IsMeshGrass(p) ? 1 : 0;
            }
        }
    return counts;
}

// The game built windowed and started with the view named, its log
// holding the plant's line.
struct Game
{
    on_screen_game::RemovedOnSuccess work;
    XvfbDisplay display{kWidth, kHeight};
    std::unique_ptr<WindowCapture> screen;
    std::unique_ptr<ChildProcess> child;
    std::string error;

    Game(const char* name, const std::string& view) : work(QUELT_WORK_BASE, name)
    {
        if (!display.IsRunning())
            return;
        if (work.path.empty())
        {
            error = std::string("no work folder below ") + QUELT_WORK_BASE;
            return;
        }
        error = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TREES_AND_GRASS_GAME, QUELT_PLAYER);
        if (!error.empty())
            return;
        setenv("DISPLAY", display.GetName().c_str(), 1);
        screen = std::make_unique<WindowCapture>(display.GetName().c_str());
        if (!screen->IsOpen())
        {
            error = screen->GetError();
            return;
        }
        child = std::make_unique<ChildProcess>(
            on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, {"-view", view}));
        if (!child->Started())
            error = "the player did not start";
    }

    // The log once it holds the line; fails the test when it does not.
    std::string WaitFor(const std::string& line)
    {
        const std::string text =
            on_screen_game::WaitForLogLine(work.Log(), line, *child, on_screen_game::kScriptLineSeconds);
        EXPECT_NE(text.find(line), std::string::npos) << "the script did not log \"" << line << "\"; log:\n" << text;
        return text;
    }

    // A stable window of the game's size: two captures in a row alike.
    PictureImage CaptureSettled()
    {
        PictureImage last, captured;
        on_screen_game::CaptureUntilMatch(*screen, *child, 30, captured,
                                          [&](const PictureImage& image)
                                          {
                                              if (image.width != kWidth || image.height != kHeight)
                                                  return false;
                                              // A window not drawn yet is one colour.
                                              bool drawn = false;
                                              for (int y = 0; y < image.height && !drawn; y += 8)
                                                  for (int x = 0; x < image.width && !drawn; x += 8)
                                                      drawn = std::memcmp(image.At(x, y), image.At(0, 0), 3) != 0;
                                              const bool same = drawn && last.width > 0 &&
                                                                CompareImages(last, image, 0).differing == 0;
                                              last = image;
                                              return same;
                                          });
        return captured;
    }
};

// What the plant's line and the log say of every run.
void ExpectPlanted(const std::string& log)
{
    EXPECT_NE(log.find("Grass layers 2, cell (5, 7) holds 2 and 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to find shaders"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not drawn"), std::string::npos) << log;
}

TEST(TreesAndGrassOnScreen, NearTreesMatchTheSamePrefabsPlacedAsGameObjectsAndGrassStopsAtTheDetailDistance)
{
    Game game("near", "plain");
    SKIP_WITHOUT_XVFB(game.display);
    ASSERT_TRUE(game.error.empty()) << game.error;
    ExpectPlanted(game.WaitFor("View plain ready"));
    const PictureImage plain = game.CaptureSettled();
    ASSERT_EQ(plain.width, kWidth) << "no window of the plain view";
    {
        std::ofstream next(game.work.DataFolder() / "next");
    }
    const std::string log = game.WaitFor("View near ready");
    EXPECT_NE(log.find("Distances 0, 1000, 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Distances 1000, 1000, 0"), std::string::npos) << log;
    const PictureImage trees = game.CaptureSettled();
    ASSERT_EQ(trees.width, kWidth) << "no window of the near view";
    on_screen_game::KeepPictures(trees, plain, game.work.path, "trees-near");

    // The trees are there: a good share of the window is their red.
    size_t red = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
            red += IsTreeRed(plain.At(x, y)) ? 1 : 0;
    EXPECT_GT(red, size_t(kWidth * kHeight / 50)) << "the plain cubes do not show";
    const ImageDifference difference = CompareImages(plain, trees, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << game.work.path;

    // Both views hold the same grass: near, both layers; past the detail
    // distance, none of either.
    PictureImage forbidden;
    const GrassCounts nearCounts = CountGrass(kNearView, trees, &forbidden);
    on_screen_game::KeepPictures(trees, forbidden, game.work.path, "grass-near");
    // The region must be a real part of the picture for the test to mean
    // anything: about three fifths of the rows, the sky with them.
    ASSERT_GT(nearCounts.forbidden, kWidth * kHeight / 4);
    ASSERT_LT(nearCounts.forbidden, kWidth * kHeight * 3 / 4);
    for (const auto& [name, picture] : {std::pair<const char*, const PictureImage*>{"plain", &plain}, {"near", &trees}})
    {
        const GrassCounts counts = CountGrass(kNearView, *picture, nullptr);
        EXPECT_GT(counts.nearQuads, 500) << name << ": the quad grass within the detail distance is missing";
        EXPECT_GT(counts.nearMeshes, 500) << name << ": the mesh grass within the detail distance is missing";
        EXPECT_GT(counts.farGround, 500) << name << ": the terrain beyond the detail distance is missing";
        EXPECT_EQ(counts.farQuads, 0) << name << ": quad grass beyond the detail distance; pictures in "
                                      << game.work.path;
        EXPECT_EQ(counts.farMeshes, 0) << name << ": mesh grass beyond the detail distance; pictures in "
                                       << game.work.path;
    }
}
} // namespace trees_and_grass_on_screen

namespace trees_and_grass_on_screen
{
struct Rect
{
    double x0, y0, x1, y1;
};

// The far view's billboards as the camera sees them: 60 degrees of vertical
// field over the window. Each tree (a unit cube, scaled by 2) is a quad at
// its foot facing the camera: the imposter turns with the view, so the quad
// spans the camera's right axis by half the tree's width (1.9 x the largest
// horizontal bound, 0.95, times 2 over 2) and its up axis from the visible
// height below (the cube's half height, 0.5, times 2) to as much above; the
// half below the foot lies under the ground, which hides it.
std::vector<Rect> FarBillboardRectangles()
{
    const View& view = kFarView;
    const double pitch = view.pitchDegrees * M_PI / 180.0;
    const double camera[3] = {view.x, view.height, view.z};
    const double right[3] = {1, 0, 0};
    const double up[3] = {0, std::cos(pitch), std::sin(pitch)};
    const double forward[3] = {0, -std::sin(pitch), std::cos(pitch)};
    const double t = std::tan(kFieldOfViewDegrees * M_PI / 360.0), aspect = double(kWidth) / kHeight;
    std::vector<Rect> out;
    for (const auto& [x, z] : TreePositions())
    {
        Rect r{1e9, 1e9, -1e9, -1e9};
        for (const double a : {-0.95, 0.95})
            for (const double b : {0.0, 1.0})
            {
                double d[3];
                const double corner[3] = {x + right[0] * a + up[0] * b, right[1] * a + up[1] * b,
                                          z + right[2] * a + up[2] * b};
                for (int i = 0; i < 3; ++i)
                    d[i] = corner[i] - camera[i];
                const double cx = d[0] * right[0] + d[1] * right[1] + d[2] * right[2];
                const double cy = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
                const double cz = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
                const double px = (cx / (cz * t * aspect) + 1) * 0.5 * kWidth;
                const double py = (1 - cy / (cz * t)) * 0.5 * kHeight;
                r.x0 = std::min(r.x0, px);
                r.x1 = std::max(r.x1, px);
                r.y0 = std::min(r.y0, py);
                r.y1 = std::max(r.y1, py);
            }
        out.push_back(r);
    }
    return out;
}

TEST(TreesAndGrassOnScreen, FarTreesAreBillboardsCoveringTheirRectanglesAndNothingElse)
{
    Game game("far", "far");
    SKIP_WITHOUT_XVFB(game.display);
    ASSERT_TRUE(game.error.empty()) << game.error;
    const std::string log = game.WaitFor("View far ready");
    ExpectPlanted(log);
    EXPECT_NE(log.find("Distances 1000, 5, 0"), std::string::npos) << log;
    // A few frames more: the first may come before the imposter's atlas.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const PictureImage far = game.CaptureSettled();
    ASSERT_EQ(far.width, kWidth) << "no window of the far view";

    // What must show: red inside every rectangle, red nowhere outside them.
    const std::vector<Rect> rectangles = FarBillboardRectangles();
    PictureImage expected = far;
    std::vector<int> inside(size_t(kWidth) * kHeight, 0); // 1 inside, -1 the border band
    for (const Rect& r : rectangles)
        for (int y = std::max(0, int(r.y0) - 2); y < std::min(kHeight, int(r.y1) + 3); ++y)
            for (int x = std::max(0, int(r.x0) - 2); x < std::min(kWidth, int(r.x1) + 3); ++x)
            {
                const double cx = x + 0.5, cy = y + 0.5;
                const bool in = cx > r.x0 + 2 && cx < r.x1 - 2 && cy > r.y0 + 2 && cy < r.y1 - 2;
                int& key = inside[size_t(y) * kWidth + size_t(x)];
                key = in ? 1 : (key == 1 ? 1 : -1);
            }
    size_t uncovered = 0, stray = 0, covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int key = inside[size_t(y) * kWidth + size_t(x)];
            const bool red = IsTreeRed(far.At(x, y));
            uint8_t* want = &expected.pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            if (key == 1)
            {
                covered += red ? 1 : 0;
                uncovered += red ? 0 : 1;
                want[0] = 255, want[1] = want[2] = 0;
            }
            else if (key == 0)
            {
                stray += red ? 1 : 0;
                if (red)
                    want[0] = want[1] = want[2] = 255;
            }
        }
    on_screen_game::KeepPictures(far, expected, game.work.path, "trees-far");
    EXPECT_GT(covered, size_t(50 * 100)) << "the rectangles are too small to tell";
    EXPECT_EQ(uncovered, 0u) << "pixels of the billboard rectangles without the tree; pictures in " << game.work.path;
    EXPECT_EQ(stray, 0u) << "tree pixels outside every rectangle; pictures in " << game.work.path;

    // From 20 metres up all the ground lies past the detail distance.
    const GrassCounts counts = CountGrass(kFarView, far, nullptr);
    EXPECT_EQ(counts.forbidden, kWidth * kHeight);
    EXPECT_GT(counts.farGround, 500) << "the terrain is missing";
    EXPECT_EQ(counts.farQuads + counts.farMeshes, 0)
        << "grass beyond the detail distance; pictures in " << game.work.path;
}
} // namespace trees_and_grass_on_screen
