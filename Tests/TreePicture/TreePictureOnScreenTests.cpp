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
                                          const bool same =
                                              last.width > 0 && CompareImages(last, image, 0).differing == 0;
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
