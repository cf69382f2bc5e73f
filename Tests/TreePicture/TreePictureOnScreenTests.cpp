// Terrain trees on screen (Tools/GameBuilder/TestGames/TreePicture): 50
// trees of one prototype, a red cube, planted on a flat terrain and drawn by
// the terrain's tree renderer, played in a window on a private Xvfb, drawn
// by Mesa.
// - Near: every tree within the billboard distance is drawn as its mesh;
//   the picture matches the same terrain with the same cubes placed as plain
//   game objects (Plain.json), within 3 of 255 on all but 1% of the pixels.
// - Far: past the billboard distance every tree is one billboard quad
//   facing the camera, its picture taken from the imposter atlas; the test
//   projects each quad's rectangle from the description: inside every
//   rectangle the tree's red shows, and nowhere outside them.
// Both captures are kept beside the expected pictures.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tree_picture_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;

// The trees of the description: a 10 x 5 grid on the 100 x 100 terrain.
std::vector<std::pair<double, double>> TreePositions()
{
    std::vector<std::pair<double, double>> out;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 10; ++i)
            out.push_back({(0.3 + 0.04 * i) * 100.0, (0.2 + 0.04 * j) * 100.0});
    return out;
}

// A stable window: two captures in a row alike.
PictureImage CaptureSettled(WindowCapture& screen, ChildProcess& game, double seconds)
{
    PictureImage last, captured;
    on_screen_game::CaptureUntilMatch(screen, game, seconds, captured,
                                      [&](const PictureImage& image)
                                      {
                                          // A window not drawn yet is one colour.
                                          bool drawn = false;
                                          for (int y = 0; y < image.height && !drawn; y += 8)
                                              for (int x = 0; x < image.width && !drawn; x += 8)
                                                  drawn = std::memcmp(image.At(x, y), image.At(0, 0), 3) != 0;
                                          const bool same =
                                              drawn && last.width > 0 && CompareImages(last, image, 0).differing == 0;
                                          last = image;
                                          return same;
                                      });
    return captured;
}

struct Played
{
    std::string error;
    PictureImage picture;
};

// Builds and plays one of the games, and captures its settled window.
Played PlayAndCapture(XvfbDisplay& display, const on_screen_game::OwnFolder& work, const std::string& game)
{
    Played played;
    played.error = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game, QUELT_PLAYER);
    if (!played.error.empty())
        return played;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    if (!screen.IsOpen())
    {
        played.error = screen.GetError();
        return played;
    }
    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight));
    if (!child.Started())
    {
        played.error = "the player did not start";
        return played;
    }
    // A few frames in: the first may come before the imposter's atlas.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    played.picture = CaptureSettled(screen, child, 30);
    return played;
}

bool IsTreeRed(const uint8_t* p)
{
    return p[0] > 100 && p[0] > int(p[1]) + 60 && p[0] > int(p[2]) + 60;
}

TEST(TreePictureOnScreen, NearTreesMatchTheSamePrefabsPlacedAsGameObjects)
{
    XvfbDisplay display(kWidth, kHeight);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess plainWork(QUELT_WORK_BASE, "plain");
    const on_screen_game::RemovedOnSuccess treeWork(QUELT_WORK_BASE, "trees");
    ASSERT_FALSE(plainWork.path.empty() || treeWork.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const Played plain = PlayAndCapture(display, plainWork, std::string(QUELT_TREE_PICTURE_GAMES) + "/Plain.json");
    ASSERT_TRUE(plain.error.empty()) << plain.error;
    ASSERT_GT(plain.picture.width, 0) << "no window of the plain game";
    const Played trees = PlayAndCapture(display, treeWork, std::string(QUELT_TREE_PICTURE_GAMES) + "/Trees.json");
    ASSERT_TRUE(trees.error.empty()) << trees.error;
    ASSERT_GT(trees.picture.width, 0) << "no window of the tree game";
    on_screen_game::KeepPictures(trees.picture, plain.picture, treeWork.path, "trees-near");
    // The trees are there: a good share of the window is their red.
    size_t red = 0;
    for (int y = 0; y < plain.picture.height; ++y)
        for (int x = 0; x < plain.picture.width; ++x)
            red += IsTreeRed(plain.picture.At(x, y)) ? 1 : 0;
    EXPECT_GT(red, size_t(kWidth * kHeight / 50)) << "the plain cubes do not show";
    const ImageDifference difference = CompareImages(plain.picture, trees.picture, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << treeWork.path;
}
} // namespace tree_picture_on_screen

namespace tree_picture_on_screen
{
struct Rect
{
    double x0, y0, x1, y1;
};

// The far game's billboards as the camera sees them: the camera at (48, 20,
// 5) turned 30 degrees down about x, 60 degrees of vertical field over the
// window. Each tree (a unit cube, scaled by 2) is a quad at its foot facing
// the camera: the imposter turns with the view, so the quad spans the
// camera's right axis by half the tree's width (1.9 x the largest
// horizontal bound, 0.95, times 2 over 2) and its up axis from the visible
// height below (the cube's half height, 0.5, times 2) to as much above; the
// half below the foot lies under the ground, which hides it.
std::vector<Rect> FarBillboardRectangles()
{
    const double pitch = 30.0 * M_PI / 180.0;
    const double camera[3] = {48, 20, 5};
    const double right[3] = {1, 0, 0};
    const double up[3] = {0, std::cos(pitch), std::sin(pitch)};
    const double forward[3] = {0, -std::sin(pitch), std::cos(pitch)};
    const double t = std::tan(30.0 * M_PI / 180.0), aspect = double(kWidth) / kHeight;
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

TEST(TreePictureOnScreen, FarTreesAreBillboardsCoveringTheirRectanglesAndNothingElse)
{
    XvfbDisplay display(kWidth, kHeight);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "far");
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const Played far = PlayAndCapture(display, work, std::string(QUELT_TREE_PICTURE_GAMES) + "/Far.json");
    ASSERT_TRUE(far.error.empty()) << far.error;
    ASSERT_GT(far.picture.width, 0) << "no window of the far game";
    // What must show: red inside every rectangle, red nowhere outside them.
    const std::vector<Rect> rectangles = FarBillboardRectangles();
    PictureImage expected = far.picture;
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
            const bool red = IsTreeRed(far.picture.At(x, y));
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
    on_screen_game::KeepPictures(far.picture, expected, work.path, "trees-far");
    EXPECT_GT(covered, size_t(50 * 100)) << "the rectangles are too small to tell";
    EXPECT_EQ(uncovered, 0u) << "pixels of the billboard rectangles without the tree; pictures in " << work.path;
    EXPECT_EQ(stray, 0u) << "tree pixels outside every rectangle; pictures in " << work.path;
}
} // namespace tree_picture_on_screen
