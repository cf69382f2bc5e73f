// The skinned-arm game (Tools/GameBuilder/TestGames/SkinnedArm) played in a
// window on a private Xvfb, drawn by Mesa: a two-bone arm whose forearm the
// script bends 45 degrees and a quad whose blend shape it sets to 60, both
// in flat vertex colours. The test deforms the same meshes itself, in
// double precision from the description (bones from the scene's
// transforms, bind poses, weights, blend-shape deltas), projects them
// through the camera the description places and draws them with bare
// OpenGL. The window must match within 3 of 255 on all but 0.5% of its
// pixels, once with skinning on the CPU and once on the GPU.
//
// Two games show two poses each, the second once the test leaves a file
// named "next" in the data folder: an arm whose Animator plays a straight
// and then a raised state (Tools/GameBuilder/TestGames/AnimatedArm), skinned
// here from the bones its clips pose, and a cloth held along one edge that
// swings down under gravity (Tools/GameBuilder/TestGames/HangingCloth),
// drawn here where the script logs its particles while time stands still.
// Away from two pixels about each silhouette the window must match, and it
// must change wherever the geometry moved.
//
// The static-batching game (Tools/GameBuilder/TestGames/StaticBatch) is
// checked the same way: its two quads merged below a root, one of them
// mirrored, drawn through the batch with back faces culled, and a third
// quad outside the batch, all in the error shader's flat magenta.

#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Sprites/SpriteReferenceGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Matrix = std::array<double, 16>; // column-major
using Point = std::array<double, 3>;

constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
// What the script does.
constexpr double kElbowDegrees = 45.0;
constexpr double kShapeWeight = 60.0;
// A camera's defaults: vertical field of view, and the background.
constexpr double kFieldOfViewDegrees = 60.0;
const float kBackground[4] = {49.0f / 255, 77.0f / 255, 121.0f / 255, 1};

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[size_t(r + 4 * c)] += a[size_t(r + 4 * k)] * b[size_t(k + 4 * c)];
    return out;
}

Matrix Translation(const Point& t)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1};
}

Matrix RotationZ(double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Point Apply(const Matrix& m, const Point& p)
{
    Point out{};
    for (int r = 0; r < 3; ++r)
        out[size_t(r)] = m[size_t(r)] * p[0] + m[size_t(4 + r)] * p[1] + m[size_t(8 + r)] * p[2] + m[size_t(12 + r)];
    return out;
}

std::vector<double> Numbers(const rapidjson::Value& array)
{
    std::vector<double> out;
    for (const rapidjson::Value& v : array.GetArray())
        out.push_back(v.GetDouble());
    return out;
}

Point ToPoint(const rapidjson::Value& array)
{
    const std::vector<double> n = Numbers(array);
    return {n.at(0), n.at(1), n.at(2)};
}

const rapidjson::Value* Named(const rapidjson::Value& list, const char* name)
{
    for (const rapidjson::Value& v : list.GetArray())
        if (v.HasMember("name") && std::string(v["name"].GetString()) == name)
            return &v;
    return nullptr;
}

Point PositionOf(const rapidjson::Value& object)
{
    return object.HasMember("position") ? ToPoint(object["position"]) : Point{0, 0, 0};
}

// Where the default perspective camera at `eye`, looking along +Z, puts a
// world point, in clip-space x and y after the divide.
void Project(const Point& world, const Point& eye, float clip[2])
{
    const double depth = world[2] - eye[2];
    const double focal = 1.0 / std::tan(kFieldOfViewDegrees * M_PI / 360.0);
    const double aspect = double(kWindowWidth) / double(kWindowHeight);
    clip[0] = float((world[0] - eye[0]) * focal / aspect / depth);
    clip[1] = float((world[1] - eye[1]) * focal / depth);
}

// A mesh's colour as the engine keeps it: one byte a component.
void ByteColor(const rapidjson::Value& color, float out[4])
{
    const std::vector<double> c = Numbers(color);
    for (size_t k = 0; k < 4; ++k)
        out[k] = float(std::lround(c.at(k) * 255.0)) / 255.0f;
}

void AddMesh(SpriteReferenceScene& scene, const rapidjson::Value& mesh, const std::vector<Point>& world,
             const Point& eye)
{
    for (const rapidjson::Value& index : mesh["triangles"].GetArray())
    {
        const size_t i = index.GetUint();
        SpriteReferenceVertex v{};
        Project(world.at(i), eye, v.clip);
        v.uv[0] = v.uv[1] = 0.5f;
        ByteColor(mesh["colors"][rapidjson::SizeType(i)], v.color);
        scene.triangles.push_back(v);
    }
}

// The mesh's vertices deformed by the bones' world matrices: each bone's
// matrix times its bind pose, blended by the vertex's four weights.
std::vector<Point> SkinOnTheCpu(const rapidjson::Value& mesh, const Matrix bones[2])
{
    Matrix skins[2];
    for (int b = 0; b < 2; ++b)
    {
        const std::vector<double> bind = Numbers(mesh["bindposes"][rapidjson::SizeType(b)]);
        Matrix m{};
        std::copy(bind.begin(), bind.end(), m.begin());
        skins[b] = Multiply(bones[b], m);
    }
    std::vector<Point> world;
    const rapidjson::Value& weights = mesh["boneWeights"];
    for (rapidjson::SizeType i = 0; i < mesh["vertices"].Size(); ++i)
    {
        const Point p = ToPoint(mesh["vertices"][i]);
        const std::vector<double> bone = Numbers(weights[i]["bones"]), weight = Numbers(weights[i]["weights"]);
        Point out{0, 0, 0};
        for (size_t k = 0; k < 4; ++k)
        {
            const Point q = Apply(skins[size_t(bone.at(k))], p);
            for (size_t c = 0; c < 3; ++c)
                out[c] += weight.at(k) * q[c];
        }
        world.push_back(out);
    }
    return world;
}

// The window's background, with no mesh yet; meshes in flat white texels.
SpriteReferenceScene EmptyScene()
{
    SpriteReferenceScene scene;
    scene.width = kWindowWidth;
    scene.height = kWindowHeight;
    std::copy(kBackground, kBackground + 4, scene.background);
    scene.textureWidth = scene.textureHeight = 1;
    scene.texture = {255, 255, 255, 255};
    return scene;
}

// The description read into the document, or false with the error.
bool ParseDescription(const std::string& description, rapidjson::Document& game, std::string* error)
{
    game.Parse(description.c_str());
    if (game.HasParseError())
        return *error = "the description does not parse", false;
    return true;
}

// The arm games' parts: the camera, the arm's object and its elbow bone
// ("Bone1"), and the arm's mesh; null where the description lacks one.
struct ArmParts
{
    const rapidjson::Value& objects;
    const rapidjson::Value& assets;
    const rapidjson::Value* camera;
    const rapidjson::Value* armObject;
    const rapidjson::Value* elbow;
    const rapidjson::Value* arm;

    explicit ArmParts(const rapidjson::Document& game)
        : objects(game["scenes"][0]["objects"]), assets(game["assets"]), camera(Named(objects, "Main Camera")),
          armObject(Named(objects, "Arm")), elbow(Named(objects, "Bone1")), arm(Named(assets, "Arm"))
    {
    }
    bool Complete() const { return camera && armObject && elbow && arm; }
};

// The two-bone arm skinned on the CPU: bone 0 at the shoulder's matrix,
// bone 1 at the elbow object's place below it, turned about z.
std::vector<Point> SkinnedArm(const rapidjson::Value& arm, const Matrix& shoulder, const rapidjson::Value& elbow,
                              double elbowDegrees)
{
    const Matrix bones[2] = {shoulder,
                             Multiply(Multiply(shoulder, Translation(PositionOf(elbow))), RotationZ(elbowDegrees))};
    return SkinOnTheCpu(arm, bones);
}

// The expected picture, from the description alone.
bool ExpectedPicture(const std::string& description, PictureImage& image, std::string* error)
{
    rapidjson::Document game;
    if (!ParseDescription(description, game, error))
        return false;
    const ArmParts parts(game);
    const rapidjson::Value* shapeObject = Named(parts.objects, "Shape");
    const rapidjson::Value* quad = Named(parts.assets, "Shape Quad");
    if (!parts.Complete() || !shapeObject || !quad)
        return *error = "the description lacks an object or a mesh", false;
    const rapidjson::Value& arm = *parts.arm;
    const Point eye = PositionOf(*parts.camera);

    // Bone 0 sits at the arm's root; bone 1 below it, turned by the script.
    const std::vector<Point> armWorld =
        SkinnedArm(arm, Translation(PositionOf(*parts.armObject)), *parts.elbow, kElbowDegrees);

    // The quad's one shape frame, scaled by the weight over the frame's.
    const rapidjson::Value& frame = (*quad)["blendShapes"][0]["frames"][0];
    const double share = kShapeWeight / frame["weight"].GetDouble();
    const Point place = PositionOf(*shapeObject);
    std::vector<Point> quadWorld;
    for (rapidjson::SizeType i = 0; i < (*quad)["vertices"].Size(); ++i)
    {
        const Point p = ToPoint((*quad)["vertices"][i]), d = ToPoint(frame["vertices"][i]);
        quadWorld.push_back(
            {p[0] + share * d[0] + place[0], p[1] + share * d[1] + place[1], p[2] + share * d[2] + place[2]});
    }

    SpriteReferenceScene scene = EmptyScene();
    AddMesh(scene, arm, armWorld, eye);
    AddMesh(scene, *quad, quadWorld, eye);
    return DrawSpriteReference(scene, image, error);
}

// The static-batching game's quads: each at its object's place (a child's
// below its parent's, scaled), flat magenta, seen by the default camera.
bool ExpectedBatchPicture(const std::string& description, PictureImage& image, std::string* error)
{
    rapidjson::Document game;
    if (!ParseDescription(description, game, error))
        return false;
    const rapidjson::Value& objects = game["scenes"][0]["objects"];
    const rapidjson::Value* camera = Named(objects, "Main Camera");
    const rapidjson::Value* root = Named(objects, "Batch Root");
    const rapidjson::Value* quad = Named(game["assets"], "Quad");
    if (!camera || !root || !quad)
        return *error = "the description lacks an object or the quad", false;
    const Point eye = PositionOf(*camera);
    SpriteReferenceScene scene = EmptyScene();
    for (const char* name : {"Left", "Right", "Loose"})
    {
        const rapidjson::Value* object = Named(objects, name);
        if (object == nullptr)
            return *error = std::string("the description has no ") + name, false;
        Point place = PositionOf(*object);
        if (object->HasMember("parent"))
            for (size_t c = 0; c < 3; ++c)
                place[c] += PositionOf(*root)[c];
        const Point scale = object->HasMember("scale") ? ToPoint((*object)["scale"]) : Point{1, 1, 1};
        for (const rapidjson::Value& index : (*quad)["triangles"].GetArray())
        {
            const Point p = ToPoint((*quad)["vertices"][index.GetUint()]);
            SpriteReferenceVertex v{};
            Project({place[0] + scale[0] * p[0], place[1] + scale[1] * p[1], place[2] + scale[2] * p[2]}, eye, v.clip);
            v.uv[0] = v.uv[1] = 0.5f;
            v.color[0] = v.color[2] = v.color[3] = 1.0f; // the error shader's magenta
            scene.triangles.push_back(v);
        }
    }
    return DrawSpriteReference(scene, image, error);
}

// The description, with the player settings' GPU skinning switched on
// when asked, written beside a copy of its scripts.
fs::path WriteDescription(const fs::path& work, bool gpuSkinning)
{
    const fs::path source = QUELT_SKINNED_ARM_GAME;
    std::string text = on_screen_game::ReadText(source);
    if (gpuSkinning)
        text.insert(text.find('{') + 1, "\n \"settings\": {\"player\": {\"gpuSkinning\": true}},");
    const fs::path folder = work / "game";
    fs::create_directories(folder);
    fs::copy(source.parent_path() / "Scripts", folder / "Scripts", fs::copy_options::recursive);
    std::ofstream(folder / "Game.json", std::ios::binary) << text;
    return folder / "Game.json";
}

// How far from the silhouette the drawn geometry may stand.
constexpr int kSilhouettePixels = 2;

// The z angle, in degrees, at which the clip holds the rotation of the
// transform at path (its first key).
double ClipAngle(const rapidjson::Value& assets, const char* clip, const char* path)
{
    const rapidjson::Value* asset = Named(assets, clip);
    if (asset == nullptr)
        return NAN;
    for (const rapidjson::Value& curve : (*asset)["curves"].GetArray())
        if (std::string(curve["type"].GetString()) == "rotation" && std::string(curve["path"].GetString()) == path)
            return curve["keys"][0]["euler"][2].GetDouble();
    return NAN;
}

// The animated arm's pose: the clip of the state the Animator plays turns
// the shoulder (Bone0) and the elbow (Bone0/Bone1) about z; the arm is
// skinned here from those bones.
bool ExpectedArmPose(const std::string& description, const char* clip, PictureImage& image, std::string* error)
{
    rapidjson::Document game;
    if (!ParseDescription(description, game, error))
        return false;
    const ArmParts parts(game);
    const double shoulderDegrees = ClipAngle(parts.assets, clip, "Bone0");
    const double elbowDegrees = ClipAngle(parts.assets, clip, "Bone0/Bone1");
    if (!parts.Complete() || std::isnan(shoulderDegrees) || std::isnan(elbowDegrees))
        return *error = std::string("the description lacks an object, the mesh or the clip ") + clip, false;
    const Matrix shoulder = Multiply(Translation(PositionOf(*parts.armObject)), RotationZ(shoulderDegrees));
    SpriteReferenceScene scene = EmptyScene();
    AddMesh(scene, *parts.arm, SkinnedArm(*parts.arm, shoulder, *parts.elbow, elbowDegrees), PositionOf(*parts.camera));
    return DrawSpriteReference(scene, image, error);
}

// The cloth as its particles stood when the script logged the line
// "Cloth <name> x y z ..." (the cloth object sits at the origin, so they are
// world positions), drawn with the grid's triangles.
bool ExpectedClothPose(const std::string& description, const std::string& log, const std::string& name,
                       PictureImage& image, std::string* error)
{
    rapidjson::Document game;
    if (!ParseDescription(description, game, error))
        return false;
    const rapidjson::Value* camera = Named(game["scenes"][0]["objects"], "Main Camera");
    const rapidjson::Value* grid = Named(game["assets"], "Grid");
    const std::string marker = "Cloth " + name + " ";
    const size_t at = log.find(marker);
    if (!camera || !grid || at == std::string::npos)
        return *error = "no camera, no grid or no line \"" + marker + "\"", false;
    std::istringstream numbers(log.substr(at + marker.size(), log.find('\n', at) - at - marker.size()));
    std::vector<Point> world;
    Point p;
    while (numbers >> p[0] >> p[1] >> p[2])
        world.push_back(p);
    if (world.size() != (*grid)["vertices"].Size())
        return *error = "the line has " + std::to_string(world.size()) + " particles", false;
    SpriteReferenceScene scene = EmptyScene();
    AddMesh(scene, *grid, world, PositionOf(*camera));
    return DrawSpriteReference(scene, image, error);
}
} // namespace

// Builds and plays the description in a window until the log shows
// doneLine, then compares the window with expected.
void PlayAndCompare(const on_screen_game::OwnFolder& work, const fs::path& description, const std::string& doneLine,
                    const PictureImage& expected, const std::string& stem, std::string& text)
{
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, description.string(), QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    const char* displayName = std::getenv("DISPLAY");
    WindowCapture screen(displayName);
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(game.Started());
    text = on_screen_game::WaitForLogLine(work.Log(), doneLine, game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find(doneLine), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    // Look until a frame matches, for a few seconds at most, and keep the
    // last one.
    PictureImage captured;
    ImageDifference difference;
    on_screen_game::CaptureUntilMatch(screen, game, 10, captured,
                                      [&](const PictureImage& image)
                                      {
                                          difference = CompareImages(expected, image, kTolerance);
                                          return difference.Matches(kAllowedShare);
                                      });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, expected, work.path, stem);
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << work.path;
}

void PlaySkinnedArm(bool gpuSkinning, const std::string& stem)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    PictureImage expected;
    std::string error;
    ASSERT_TRUE(ExpectedPicture(on_screen_game::ReadText(QUELT_SKINNED_ARM_GAME), expected, &error)) << error;
    std::string text;
    PlayAndCompare(work, WriteDescription(work.path, gpuSkinning), "Skinned drawn", expected, stem, text);
    EXPECT_NE(text.find("Skinned weight 60"), std::string::npos) << text;
}

TEST(SkinningOnScreen, TheBentArmAndTheShapedQuadSkinnedOnTheCPUMatchTheReference)
{
    PlaySkinnedArm(false, "skinning-cpu");
}

TEST(SkinningOnScreen, TheBentArmAndTheShapedQuadSkinnedOnTheGPUMatchTheReference)
{
    PlaySkinnedArm(true, "skinning-gpu");
}

// The batched quads sit where their transforms below the root put them; a
// mirrored one whose winding the batch did not reverse would be culled.
TEST(StaticBatchOnScreen, TheQuadsMergedBelowARootDrawWhereTheirObjectsStand)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    PictureImage expected;
    std::string error;
    ASSERT_TRUE(ExpectedBatchPicture(on_screen_game::ReadText(QUELT_STATIC_BATCH_GAME), expected, &error)) << error;
    std::string text;
    PlayAndCompare(work, QUELT_STATIC_BATCH_GAME, "Batched drawn", expected, "static-batch", text);
    EXPECT_NE(text.find("Batched Right True"), std::string::npos) << text;
}

// A game that shows one pose and logs firstLine, moves on to a second pose
// when a file named "next" appears in its data folder and logs secondLine.
// Each window must match its expected pose (which may be worked out from
// the log) away from the silhouette's edges, and where the two expected
// poses differ the two windows must differ too.
void PlayTwoPoses(const char* game, const char* firstLine, const char* secondLine, const std::string& stem,
                  const std::function<bool(const std::string& log, int pose, PictureImage&, std::string*)>& expectedOf,
                  const std::vector<std::string>& playerOptions = {})
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "poses");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess player(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, playerOptions));
    ASSERT_TRUE(player.Started());
    PictureImage captured[2], expected[2];
    const char* lines[2] = {firstLine, secondLine};
    for (int pose = 0; pose < 2; ++pose)
    {
        SCOPED_TRACE(lines[pose]);
        const std::string text =
            on_screen_game::WaitForLogLine(work.Log(), lines[pose], player, on_screen_game::kScriptLineSeconds);
        ASSERT_NE(text.find(lines[pose]), std::string::npos) << "the script did not get there; log:\n" << text;
        EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
        std::string error;
        ASSERT_TRUE(expectedOf(text, pose, expected[pose], &error)) << error;
        ImageDifference difference;
        on_screen_game::CaptureUntilMatch(screen, player, 10, captured[pose],
                                          [&](const PictureImage& image)
                                          {
                                              difference = CompareImagesAwayFromEdges(expected[pose], image, kTolerance,
                                                                                      kSilhouettePixels);
                                              return difference.Matches(0.0);
                                          });
        const std::string name = stem + (pose == 0 ? "-first" : "-second");
        if (captured[pose].width > 0)
            on_screen_game::KeepPictures(captured[pose], expected[pose], work.path, name);
        ASSERT_GT(captured[pose].width, 0) << "no window was captured";
        EXPECT_TRUE(difference.Matches(0.0)) << difference.differing << " pixels further than " << kSilhouettePixels
                                             << " from the silhouette differ by more than " << kTolerance
                                             << " (largest " << difference.largest << "); pictures in " << work.path;
        if (pose == 0)
            std::ofstream(work.DataFolder() / "next") << "next\n";
    }

    const std::vector<size_t> moved =
        PixelsThatChangedAwayFromEdges(expected[0], expected[1], kTolerance, kSilhouettePixels);
    EXPECT_GT(moved.size(), 200u) << "the poses hardly differ";
    size_t still = 0;
    for (size_t i : moved)
    {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(captured[0].pixels[i * 4 + c]) - int(captured[1].pixels[i * 4 + c])));
        still += worst <= kTolerance ? 1 : 0;
    }
    EXPECT_EQ(still, 0u) << "of the " << moved.size() << " pixels where the geometry moved, so many stayed";
}

// An Animator plays the straight state, then the raised one: the arm drawn
// each time is the arm skinned here from the bones its clip poses.
TEST(SkinningOnScreen, AnArmAnimatedByAnAnimatorIsDrawnInEachPoseItsClipsGive)
{
    const std::string description = on_screen_game::ReadText(QUELT_ANIMATED_ARM_GAME);
    PlayTwoPoses(QUELT_ANIMATED_ARM_GAME, "Arm straight", "Arm raised", "animated-arm",
                 [&](const std::string&, int pose, PictureImage& image, std::string* error)
                 { return ExpectedArmPose(description, pose == 0 ? "Straight" : "Raised", image, error); });
}

// The same with the arm's bones optimised away: the skin follows the
// Animator's skeleton through the animator's skin matrices.
TEST(SkinningOnScreen, AnOptimisedArmIsDrawnInEachPoseOfItsAnimatorsSkeleton)
{
    const std::string description = on_screen_game::ReadText(QUELT_ANIMATED_ARM_GAME);
    PlayTwoPoses(QUELT_ANIMATED_ARM_GAME, "Arm straight", "Arm raised", "optimised-arm",
                 [&](const std::string& log, int pose, PictureImage& image, std::string* error)
                 {
                     if (log.find("Arm optimized: 0 bones, no forearm transform") == std::string::npos)
                         return *error = "the hierarchy was not optimised:\n" + log, false;
                     return ExpectedArmPose(description, pose == 0 ? "Straight" : "Raised", image, error);
                 },
                 {"-optimize"});
}

// A sheet held along its near edge swings down under gravity: at two
// frozen moments the window shows it where its particles are.
void PlayHangingCloth(const std::string& stem, const std::vector<std::string>& playerOptions)
{
    const std::string description = on_screen_game::ReadText(QUELT_HANGING_CLOTH_GAME);
    PlayTwoPoses(
        QUELT_HANGING_CLOTH_GAME, "Cloth first", "Cloth second", stem,
        [&](const std::string& log, int pose, PictureImage& image, std::string* error)
        { return ExpectedClothPose(description, log, pose == 0 ? "first" : "second", image, error); },
        playerOptions);
}

TEST(SkinningOnScreen, AClothUnderGravityIsDrawnWhereItsParticlesAreAtTwoMoments)
{
    PlayHangingCloth("hanging-cloth", {});
}

// The cloth's vertices reach the device through the threaded client's
// buffer writes just the same.
TEST(SkinningOnScreen, TheThreadedDeviceDrawsTheClothTheSame)
{
    PlayHangingCloth("hanging-cloth-threaded", {"-force-gfx-mt"});
}
