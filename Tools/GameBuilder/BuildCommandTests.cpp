// The builder program's "build" command as its users run it: a description
// and its scripts in a folder, the program run on them, then its exit code,
// its messages, what it left on disk and what "dump" shows of it.

#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/BuildCommand.h"
#include "Tools/GameBuilder/CommandRunForTests.h"
#include "Runtime/Core/SanitizerBuild.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program. It stands outside the unnamed
// namespace because a declaration inside would name another variable. The test that spawns the
// builder itself passes it on as the child's environment.
extern char** environ;

namespace
{
namespace fs = std::filesystem;

// The description is read from the source tree, so a test that builds it finds nothing but the
// output in its own folder.
const std::string kRoundTrip = std::string(QUELT_SOURCE_DIR) + "/Tools/GameBuilder/TestGames/RoundTrip/Game.json";

// What the folder holds besides the test's own files.
std::vector<std::string> BuildLeftovers(const TestFolder& folder, const std::set<std::string>& own)
{
    // Only direct children are listed, hidden ones included, so a working folder such as
    // ".Game_Data.building-..." left behind shows up here. The order is the file system's: callers
    // expect at most one name or sort the result.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
        if (!own.count(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    return names;
}

// The dump's objects: for each local identifier its class, its name (game
// objects) and, for transforms, the identifiers of its game object and
// parent.
struct DumpedObject
{
    std::string className;
    // Stays empty for an object without a name line of its own.
    std::string name;
    // Zero means no reference, here and for the parent below, as in a dumped m_PathID. A transform
    // whose parent is zero is a root, which is where Ancestry stops.
    int64_t gameObject = 0;
    int64_t father = 0;
};

// Reads the dump line by line and keeps two things between lines: the object whose header came
// last, and the field waiting for an identifier. A reference takes several lines in the dump, its
// heading first and m_PathID below it, so the heading only notes where the number goes.
std::map<int64_t, DumpedObject> ParseDump(const std::string& dump)
{
    std::map<int64_t, DumpedObject> objects;
    // The leading spaces are part of the patterns: an object's own fields stand six deep and the
    // members of a reference eight deep, so a name nested deeper is not taken for the object's.
    const std::regex header(R"re(^  Object (\d+): class ID \d+ \((\w+)\))re");
    const std::regex name(R"re(^      m_Name \(string\) = "(.*)"$)re");
    const std::regex pathID(R"re(^        m_PathID \(SInt64\) = (-?\d+)$)re");
    // Both pointers go into the map's values. They stay valid while more objects are added, since
    // a std::map does not move its elements.
    DumpedObject* current = nullptr;
    int64_t* pending = nullptr;
    std::istringstream lines(dump);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
    {
        // A header is tried first, as it ends the object before it. Lines ahead of the first
        // header belong to no object and are skipped; of several name lines in an object the first
        // one that is not empty counts.
        if (std::regex_search(line, match, header))
        {
            current = &objects[std::stoll(match[1])];
            current->className = match[2];
            // Forgets a reference still waiting, so that the next object's first identifier is not
            // stored in this one.
            pending = nullptr;
        }
        else if (current == nullptr)
            continue;
        else if (std::regex_search(line, match, name) && current->name.empty())
            current->name = match[1];
        else if (line == "      m_GameObject (PPtr<GameObject>)")
            pending = &current->gameObject;
        else if (line == "      m_Father (PPtr<Transform>)")
            pending = &current->father;
        else if (pending && std::regex_search(line, match, pathID))
        {
            *pending = std::stoll(match[1]);
            // One heading takes one identifier. Without this the next reference of the object,
            // whatever its field, would overwrite the number.
            pending = nullptr;
        }
    }
    return objects;
}

// The chain of game object names from the named one up to its root.
std::vector<std::string> Ancestry(const std::map<int64_t, DumpedObject>& objects, const std::string& name)
{
    // Parents are recorded on transforms and names on game objects, so each step upwards goes from
    // the game object to its transform, to the parent transform, to that one's game object. This
    // map supplies the first step.
    std::map<int64_t, int64_t> transformOf;
    for (const auto& [id, object] : objects)
        if (object.className == "Transform")
            transformOf[object.gameObject] = id;
    // If no game object has the name this stays zero and the chain comes out empty; if several
    // have it, the one with the highest identifier is used, as the map is walked in ascending
    // order.
    int64_t go = 0;
    for (const auto& [id, object] : objects)
        if (object.className == "GameObject" && object.name == name)
            go = id;
    std::vector<std::string> chain;
    // The bound ends the walk after 100 steps if a dump ever held parents in a circle, so that the
    // test fails instead of hanging.
    for (int guard = 0; go != 0 && guard < 100; ++guard)
    {
        chain.push_back(objects.at(go).name);
        // at() throws for an identifier the dump does not hold, so a dangling parent fails the
        // test at this point.
        const int64_t father = objects.at(transformOf.at(go)).father;
        go = father ? objects.at(father).gameObject : 0;
    }
    return chain;
}

// A plain search for a piece of text, not bound to the start or end of a line. Callers can
// therefore leave out the dump's indentation and give only the telling part of a message.
bool Mentions(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

// Runs a build in one of two ways, with paths taken below a folder of the test's own. Build starts
// the program as a child process, which any game that loads the managed runtime needs;
// BuildInProcess calls the command directly and saves the start of a process. Both give the exit
// code and the two output streams in the same form, so a test can swap one for the other.
class BuildCommandTest : public ::testing::Test
{
protected:
    // Writes the description (and any other files) into the test's folder.
    void Write(const std::string& name, const std::string& text) { TestFolder::WriteText(m_Folder / name, text); }

    CommandRun Build(const std::string& description = "game.json", const std::string& out = "Game_Data")
    {
        // The program gets whole paths below the test's folder, so messages that name a file or
        // the output begin with that folder.
        return RunBuilderProgram(m_Folder, {"build", m_Folder / description, m_Folder / out});
    }

    // The same through the command's function in this process.
    CommandRun BuildInProcess(const std::string& description = "game.json", const std::string& out = "Game_Data")
    {
        // The command takes C strings; these locals keep them alive for the whole call. The flag
        // passed with them leaves the archive off, so a build in this process writes loose files.
        const std::string descriptionPath = m_Folder / description;
        const std::string outPath = m_Folder / out;
        return CaptureCommandRun([&](FILE*, FILE* err)
                                 { return RunBuildCommand(descriptionPath.c_str(), outPath.c_str(), false, err); });
    }

    // The command needs a started engine when it is called in this process. Once for the suite is
    // enough; the child processes do not depend on it.
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }

    // The framework makes a new fixture object for each test, so no test finds the files of
    // another.
    TestFolder m_Folder;
};

// Builds the sample game and looks for what its description says in the dumps: first the files on
// disk, then the managers, the script assets, and the three scenes. A dump is text, so values are
// found by line or by patterns over neighbouring lines.
TEST_F(BuildCommandTest, RoundTripDumpShowsEveryValue)
{
    const CommandRun run = RunBuilderProgram(m_Folder, {"build", kRoundTrip, m_Folder / "Game_Data"});
    // Asserted, since each check below reads files this build wrote.
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string data = m_Folder / "Game_Data";
    // Three scenes give three levels, each with its shared assets beside it. The resources, the
    // assemblies and the scripting runtime come with them.
    for (const char* file : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1", "level2",
                             "sharedassets0.assets", "sharedassets1.assets", "sharedassets2.assets",
                             "Resources/quelt default resources", "Resources/quelt_builtin_extra",
                             "Managed/Assembly-CSharp.dll", "Managed/QueltEngine.dll", "Mono/x86_64/mono.dll"})
        EXPECT_TRUE(fs::is_regular_file(data + "/" + file)) << file;
    // No name is passed as the test's own, so the output has to be the only entry: the folder the
    // build worked in became the output and no other is left.
    EXPECT_EQ(BuildLeftovers(m_Folder, {}), std::vector<std::string>{"Game_Data"});

    const std::string managers = RunBuilderProgram(m_Folder, {"dump", data + "/globalgamemanagers"}).out;
    for (const char* line :
         {// Build settings: the scenes in order, then the override.
          "[0] (string) = \"Assets/Scenes/Start.quelt\"", "[1] (string) = \"Assets/Scenes/Middle.quelt\"",
          "[2] (string) = \"Assets/Scenes/End.quelt\"", "isDebugBuild (bool) = true",
          // Time, quality and player settings.
          "Fixed Timestep (float) = 0.025", "Maximum Allowed Timestep (float) = 0.5", "m_CurrentQuality (int) = 1",
          "name (string) = \"Low\"", "name (string) = \"High\"", "lodBias (float) = 2",
          "companyName (string) = \"Round Trip Company\"", "productName (string) = \"Round Trip\"",
          "defaultScreenWidth (int) = 800",
          // The user tag the description introduced, the assemblies and
          // the scripting manager's set of the two scripts.
          "[0] (string) = \"Goal\"", "\"Assembly-CSharp.dll\"", "m_Scripts (set) size 2"})
        EXPECT_TRUE(Mentions(managers, line)) << line;
    // The scripts' assets, with and without a namespace, once for the game
    // beside the managers.
    const std::string managerAssets = RunBuilderProgram(m_Folder, {"dump", data + "/globalgamemanagers.assets"}).out;
    for (const char* line : {"m_ClassName (string) = \"Spinner\"", "m_Namespace (string) = \"RoundTrip\"",
                             "m_ClassName (string) = \"Counter\"", "m_Namespace (string) = \"\""})
        EXPECT_TRUE(Mentions(managerAssets, line)) << line;

    const std::string level0 = RunBuilderProgram(m_Folder, {"dump", data + "/level0"}).out;
    for (const char* line : {"m_Name (string) = \"World\"", "m_Layer (unsigned int) = 4", "m_Layer (unsigned int) = 5",
                             "m_Tag (UInt16) = 6", "m_Tag (UInt16) = 20000", "m_IsActive (bool) = false",
                             // ".." is a name like any other.
                             "m_Name (string) = \"..\""})
        EXPECT_TRUE(Mentions(level0, line)) << line;
    // The script assets were found beside the managers above. A class name in the level would mean
    // that the scene carries a second copy.
    EXPECT_FALSE(Mentions(level0, "m_ClassName (string)")) << "no script asset in the scene";
    // Position, euler angles (90 degrees about y), quaternion and scales.
    EXPECT_TRUE(std::regex_search(
        level0,
        std::regex(R"(m_LocalPosition \(Vector3f\)\n\s+x \(float\) = 2\n\s+y \(float\) = 0\n\s+z \(float\) = 3)")));
    // A turn of 90 degrees about y is the quaternion (0, sin 45°, 0, cos 45°), hence 0.7071 for
    // both y and w. The pattern leaves the digits after the sixth open, as they depend on how a
    // float is rounded and printed.
    EXPECT_TRUE(std::regex_search(
        level0,
        std::regex(
            R"(m_LocalRotation \(Quaternionf\)\n\s+x \(float\) = 0\n\s+y \(float\) = 0\.707106\d*\n\s+z \(float\) = 0\n\s+w \(float\) = 0\.707106\d*)")));
    // 0.6 and 0.8 make a unit quaternion (0.36 + 0.64 = 1), which the description's check on
    // rotations asks for.
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(z \(float\) = 0\.6\n\s+w \(float\) = 0\.8)")));
    EXPECT_TRUE(
        std::regex_search(level0, std::regex(R"(m_LocalScale \(Vector3f\)\n\s+x \(float\) = 2\n\s+y \(float\) = 2)")));
    EXPECT_TRUE(std::regex_search(
        level0,
        std::regex(R"(m_LocalScale \(Vector3f\)\n\s+x \(float\) = 1\n\s+y \(float\) = 3\n\s+z \(float\) = 1)")));
    // Four levels, whatever the order the description listed them in.
    const std::map<int64_t, DumpedObject> objects = ParseDump(level0);
    // The chain is read upwards, so the root comes last.
    EXPECT_EQ(Ancestry(objects, "Flag"), (std::vector<std::string>{"Flag", "Floor", "Tower", "World"}));
    // A name of two dots is kept as it is and not taken as a step up a path: the object stands
    // below World like any other child.
    EXPECT_EQ(Ancestry(objects, ".."), (std::vector<std::string>{"..", "World"}));
    EXPECT_EQ(Ancestry(objects, "Game"), (std::vector<std::string>{"Game"}));
#if !defined(QUELT_THREAD_SANITIZER)
    // The scripts' fields, each as the description gave it; those it left
    // out keep their initialisers. (Without the managed runtime, under the
    // thread sanitizer, the builder writes no script fields.)
    for (const char* line :
         {"speed (float) = 2.5", "precise (double) = 0.125", "turns (int) = -7", "big (SInt64) = 9007199254740993",
          "small (UInt8) = 255", "clockwise (UInt8) = 1", "label (string) = \"spin\"", "mode (int) = 5",
          "untouched (float) = 42", "limit (int) = 3"})
        EXPECT_TRUE(Mentions(level0, line)) << line;
    // Makes a pattern for a field of several values: the line with the field's name and type, then
    // one line for each value in order. The member names and types are matched by any word, so
    // only the order and the numbers count. The values are pieces of a pattern, which is why their
    // points are escaped.
    const auto block = [](const std::string& name, const std::string& type, std::vector<std::string> values)
    {
        std::string pattern = "\\n\\s+" + name + " \\(" + type + "\\)";
        for (const std::string& value : values)
            pattern += "\\n\\s+\\w+ \\(\\w+\\) = " + value;
        return std::regex(pattern);
    };
    EXPECT_TRUE(std::regex_search(level0, block("offset", "Vector2f", {"1\\.5", "-2"})));
    EXPECT_TRUE(std::regex_search(level0, block("axis", "Vector3f", {"0", "1", "0"})));
    EXPECT_TRUE(std::regex_search(level0, block("plane", "Vector4f", {"1", "2", "3", "4"})));
    EXPECT_TRUE(std::regex_search(level0, block("turn", "Quaternionf", {"0", "0", "0\\.6", "0\\.8"})));
    EXPECT_TRUE(std::regex_search(level0, block("area", "Rectf", {"1", "2", "3", "4"})));
    EXPECT_TRUE(std::regex_search(level0, block("tint", "ColorRGBA", {"1", "0\\.5", "0\\.25", "1"})));
    // Given column by column; stored by rows.
    EXPECT_TRUE(std::regex_search(
        level0,
        block("pose", "Matrix4x4f", {"1", "0", "0", "7", "0", "1", "0", "8", "0", "0", "1", "9", "0", "0", "0", "1"})));
    // The colour is dumped as one unsigned 32-bit number in decimal, so the expected text is made
    // from the hexadecimal constant.
    EXPECT_TRUE(std::regex_search(
        level0, std::regex(R"(marker \(ColorRGBA\)\n\s+rgba \(unsigned int\) = )" + std::to_string(0x400080FFu))))
        << level0;
    // References: the Tower's transform, the Game object and its Counter.
    int64_t tower = 0, towerTransform = 0, game = 0, counter = 0;
    // Two passes are needed: a component points at its game object by identifier, and a component
    // may come before that game object in the map.
    for (const auto& [id, object] : objects)
        if (object.className == "GameObject" && object.name == "Tower")
            tower = id;
        else if (object.className == "GameObject" && object.name == "Game")
            game = id;
    for (const auto& [id, object] : objects)
        if (object.className == "Transform" && object.gameObject == tower)
            towerTransform = id;
        else if (object.className == "MonoBehaviour" && object.gameObject == game)
            counter = id; // Game's second behaviour, placed after its Spinner
    // With zero here the pattern below would look for an empty reference and say nothing about the
    // Tower.
    ASSERT_NE(towerTransform, 0);
    // File 0 is the file that holds the reference, so these all point within the level. The line
    // break at the end keeps identifier 12 from matching 123.
    const auto reference = [](const std::string& name, int64_t pathID)
    {
        return std::regex("\\n\\s+" + name + R"( \(PPtr<\$\w+>\)\n\s+m_FileID \(int\) = 0\n\s+m_PathID \(SInt64\) = )" +
                          std::to_string(pathID) + "\\n");
    };
    // "Tower" is the name of a game object, yet this field holds the identifier of its transform;
    // "owner" below holds the game object's own. The component is picked by the field's type.
    EXPECT_TRUE(std::regex_search(level0, reference("target", towerTransform))) << level0;
    EXPECT_TRUE(std::regex_search(level0, reference("owner", game)));
    EXPECT_TRUE(std::regex_search(level0, reference("counter", counter)));
#endif

    const std::string level1 = RunBuilderProgram(m_Folder, {"dump", data + "/level1"}).out;
    EXPECT_TRUE(Mentions(level1, "m_Name (string) = \"Lamp\""));
    EXPECT_TRUE(
        std::regex_search(level1, std::regex(R"(x \(float\) = -1\.5\n\s+y \(float\) = 0\.25\n\s+z \(float\) = 8)")));
    EXPECT_EQ(Ancestry(ParseDump(level1), "Bulb"), (std::vector<std::string>{"Bulb", "Lamp"}));
    // A scene without objects still gets its level file, with an empty object list.
    const std::string level2 = RunBuilderProgram(m_Folder, {"dump", data + "/level2"}).out;
    EXPECT_TRUE(Mentions(level2, "Objects (0)")) << level2;
}

// With the option the serialized files are found inside one archive and no longer beside it. The
// test looks at both sides: what is gone from the folder and what the archive lists.
TEST_F(BuildCommandTest, ArchiveHoldsTheSerializedFilesInsteadOfLooseOnes)
{
    const CommandRun run = RunBuilderProgram(m_Folder, {"build", kRoundTrip, m_Folder / "Game_Data", "--archive"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string data = m_Folder / "Game_Data";
    EXPECT_TRUE(fs::is_regular_file(data + "/data.quelt3d"));
    EXPECT_FALSE(fs::exists(data + "/level0"));
    EXPECT_FALSE(fs::exists(data + "/globalgamemanagers"));
    // The runtime and the assemblies stay loose: the player loads them first.
    EXPECT_TRUE(fs::is_regular_file(data + "/Managed/Assembly-CSharp.dll"));
    // "list" prints the names of the files within the archive. The built-in resources are among
    // them, though a loose build keeps those in a folder of their own.
    const std::string listing = RunBuilderProgram(m_Folder, {"list", data + "/data.quelt3d"}).out;
    for (const char* node : {"level2", "globalgamemanagers", "sharedassets1.assets", "quelt default resources"})
        EXPECT_TRUE(Mentions(listing, node)) << node;
    // The assembly was found on disk above; here it must not be stored a second time.
    EXPECT_FALSE(Mentions(listing, "Assembly-CSharp"));
}

// Each fault: exit code 1, "<json path>: <message>", and no folder.
TEST_F(BuildCommandTest, FaultsNameTheirPlaceAndLeaveNoFolder)
{
    // Opens the root object, the scene list, a scene and its object list. A case continues with
    // its objects and has to close all four, with "]}]}" at the end, or "]}]" when it goes on with
    // "scripts".
    const std::string scene = R"({"scenes": [{"name": "S", "objects": [)";
    // One script serves all the cases, and its members are there for particular ones: a static
    // field, a field kept out of the files, an enum, a colour, a vector, and references to a
    // transform and to another Mover. The second class raises in its constructor, for the case
    // that checks how such an exception is reported.
    const std::string mover = "using QueltEngine;\npublic enum Pace { Slow, Fast }\n"
                              "public class Mover : MonoBehaviour\n{\n    public float speed;\n"
                              "    public int count;\n    public Transform target;\n    public static int shared;\n"
                              "    public Pace pace;\n    public Color32 marker;\n    public Vector3 spot;\n"
                              "    [System.NonSerialized] public int cache;\n    public Mover other;\n}\n"
                              "public class Thrower : MonoBehaviour\n{\n"
                              "    public Thrower() { throw new System.InvalidOperationException(); }\n}\n";
    // The nesting case shows how an offset comes about. Its text opens four levels in its first 38
    // bytes; sixty more brackets reach level 64 at offset 97, and the bracket at offset 98 is the
    // one too many.
    struct Case
    {
        const char* label;
        std::string description;
        bool needsRuntime; // the script's fields are checked by the managed runtime
        // Compared as the beginning of the error text. The two offsets in the JSON cases count
        // from zero: the truncated text is 24 bytes long and is reported at 24, its end, while the
        // byte that is no UTF-8 follows 23 good ones and is reported at 23.
        std::string error;
    } cases[] = {
        {"unknown class", scene + R"({"name": "A", "components": [{"class": "Spaceship"}]}]}]})", false,
         "$.scenes[0].objects[0].components[0].class: unknown class \"Spaceship\" (neither a class of this player "
         "nor a script class)"},
        {"unknown class with scripts",
         scene + R"({"name": "A", "components": [{"class": "Mover2"}]}]}], "scripts": ["Mover.cs"]})", true,
         "$.scenes[0].objects[0].components[0].class: unknown class \"Mover2\" (neither a class of this player nor "
         "a script class)"},
        {"no component", scene + R"({"name": "A", "components": [{"class": "TimeManager"}]}]}]})", false,
         "$.scenes[0].objects[0].components[0].class: the class \"TimeManager\" of this player is no component, "
         "and the game has no scripts"},
        {"no component nor script",
         scene + R"({"name": "A", "components": [{"class": "TimeManager"}]}]}], "scripts": ["Mover.cs"]})", true,
         "$.scenes[0].objects[0].components[0].class: the class \"TimeManager\" of this player is no component, "
         "and the game has no script class of that name"},
        {"unknown field",
         scene + R"({"name": "A", "components": [{"class": "Transform", "fields": {"m_Spin": 1}}]}]}]})", false,
         "$.scenes[0].objects[0].components[0].fields.m_Spin: unknown field of Transform"},
        {"unknown script field",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"sped": 1}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.sped: unknown field of Mover"},
        {"static script field",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"shared": 1}}]}]}], "scripts": ["Mover.cs"]})",
         true,
         "$.scenes[0].objects[0].components[0].fields.shared: is a static field of Mover, which no instance stores"},
        {"wrong type",
         scene + R"({"name": "A", "components": [{"class": "Transform", "fields": {"m_LocalScale": "big"}}]}]}]})",
         false,
         "$.scenes[0].objects[0].components[0].fields.m_LocalScale: expects an object of the fields of Vector3f, or an "
         "array of their values in order"},
        {"navmesh tiles of part cells",
         R"({"scenes": [{"name": "S", "settings": {"navmesh": {"tileSize": 1.3, "walkable": []}}}]})", false,
         "$.scenes[0].settings.navmesh.tileSize: expects a whole number of cells (cellSize 0.5"},
        {"colour as text", R"({"scenes": [{"name": "S", "settings": {"render": {"m_FogColor": "red"}}}]})", false,
         "$.scenes[0].settings.render.m_FogColor: expects an object of the fields of ColorRGBA, or an array of their "
         "values in order"},
        {"missing mesh",
         scene +
             R"({"name": "A", "components": [{"class": "MeshFilter", "fields": {"m_Mesh": {"asset": "Sphere"}}}]}]}]})",
         false,
         "$.scenes[0].objects[0].components[0].fields.m_Mesh: refers to the asset \"Sphere\", but the game has no "
         "Mesh of that name"},
        {"wrong script type",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"speed": "fast"}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.speed: expects a number (System.Single)"},
        {"wrong object type", scene + R"({"name": "A", "active": "yes"}]}]})", false,
         "$.scenes[0].objects[0].active: expects true or false"},
        {"out of range", scene + R"({"name": "A", "layer": 32}]}]})", false,
         "$.scenes[0].objects[0].layer: is out of range (layers are 0 to 31)"},
        {"script value out of range",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"count": 4294967296}}]}]}], "scripts": ["Mover.cs"]})",
         true,
         "$.scenes[0].objects[0].components[0].fields.count: is out of range for System.Int32 (-2147483648 to "
         "2147483647)"},
        {"settings out of range",
         R"({"scenes": [{"name": "S"}], "settings": {"player": {"defaultScreenWidth": -3000000000}}})", false,
         "$.settings.player.defaultScreenWidth: is out of range for int (-2147483648 to 2147483647)"},
        {"duplicate sorting layer",
         R"({"scenes": [{"name": "S"}], "settings": {"sortingLayers": ["Back", "Default", "Back"]}})", false,
         "$.settings.sortingLayers[2]: duplicate sorting layer \"Back\""},
        {"sorting layers not a list", R"({"scenes": [{"name": "S"}], "settings": {"sortingLayers": "Back"}})", false,
         "$.settings.sortingLayers: expects a list of sorting layer names"},
        {"not a unit quaternion", scene + R"({"name": "A", "rotation": [0, 0, 0, 2]}]}]})", false,
         "$.scenes[0].objects[0].rotation: is not a unit quaternion (its length is 2.000000)"},
        {"missing parent", scene + R"({"name": "A"}, {"name": "B", "parent": "A/C"}]}]})", false,
         "$.scenes[0].objects[1].parent: the parent \"A/C\" does not exist in the scene (parents are name paths "
         "from a root, such as \"World/Tower\")"},
        {"parent cycle", scene + R"({"name": "A", "parent": "A"}]}]})", false,
         "$.scenes[0].objects[0].parent: the game object \"A\" can not be its own parent (a parent cycle)"},
        {"duplicate name path",
         scene + R"({"name": "A"}, {"name": "B", "parent": "A"}, {"name": "B", "parent": "A"}]}]})", false,
         "$.scenes[0].objects[2].name: duplicate name path \"A/B\" (also $.scenes[0].objects[1])"},
        {"duplicate scene", R"({"scenes": [{"name": "S"}, {"name": "S"}]})", false,
         "$.scenes[1].name: duplicate scene name \"S\" (also $.scenes[0])"},
        {"structural field",
         scene + R"({"name": "A", "components": [{"class": "Transform", "fields": {"m_Father": "Nowhere"}}]}]}]})",
         false,
         "$.scenes[0].objects[0].components[0].fields.m_Father: is set by the description's structure, not as a field"},
        {"missing script reference",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"target": "A/Nowhere"}}]}]}], "scripts": ["Mover.cs"]})",
         true,
         "$.scenes[0].objects[0].components[0].fields.target: refers to \"A/Nowhere\", which is no game object of the "
         "scene"},
        {"not a value of the enum",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"pace": "Sideways"}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.pace: \"Sideways\" is no value of Pace (Slow, Fast)"},
        {"enum number out of range",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"pace": -3000000000}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.pace: is out of range for System.Int32"},
        {"colour component out of range",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"marker": [0, 256, 0, 0]}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.marker[1]: is out of range for System.Byte (0 to 255)"},
        {"vector of the wrong size",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"spot": [1, 2]}}]}]}], "scripts": ["Mover.cs"]})",
         true,
         "$.scenes[0].objects[0].components[0].fields.spot: expects an array of the 3 values of QueltEngine.Vector3 "
         "(x, y, z), or an object of them by name"},
        {"unknown vector member",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"spot": {"w": 1}}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.spot.w: unknown field of QueltEngine.Vector3"},
        {"field the files do not keep",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"cache": 1}}]}]}], "scripts": ["Mover.cs"]})",
         true,
         "$.scenes[0].objects[0].components[0].fields.cache: is not a serialized field of Mover (System.Int32): its "
         "value would not reach the game's files"},
        {"engine field of the instance",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"m_InstanceID": 1}}]}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.m_InstanceID: is not a serialized field of Mover"},
        {"script reference to an object without the script",
         scene +
             R"({"name": "A", "components": [{"class": "Mover", "fields": {"other": "B"}}]}, {"name": "B"}]}], "scripts": ["Mover.cs"]})",
         true, "$.scenes[0].objects[0].components[0].fields.other: refers to \"B\", which has no Mover"},
        {"constructor raises",
         scene + R"({"name": "A", "components": [{"class": "Thrower"}]}]}], "scripts": ["Mover.cs"]})", true,
         "$.scenes[0].objects[0].components[0]: the constructor of Thrower raised System.InvalidOperationException"},
        {"missing script", R"({"scenes": [{"name": "S"}], "scripts": ["Gone.cs"]})", false,
         "$.scripts[0]: no such file: "},
        {"name with a slash", scene + R"({"name": "../../etc"}]}]})", false,
         "$.scenes[0].objects[0].name: a game object name may not contain \"/\", which separates the parts of a name "
         "path"},
        {"unknown key", R"({"scenes": [{"name": "S"}], "levels": []})", false,
         "$.levels: unknown key of the description (expected: scenes, scripts, settings, assets, bundles, prefabs)"},
        {"no scenes", R"({"scenes": []})", false, "$.scenes: expects a non-empty array of scenes"},
        {"truncated", R"({"scenes": [{"name": "S")", false,
         "$: not valid JSON: Missing a comma or '}' after an object member. (at byte 24)"},
        {"not UTF-8", "{\"scenes\": [{\"name\": \"S\xff\"}]}", false,
         "$: not valid JSON: Invalid encoding in string. (at byte 23)"},
        {"deep nesting",
         R"({"scenes": [{"name": "S", "objects": [)" + std::string(200, '[') + std::string(200, ']') + "]}]}", false,
         "$: the description nests deeper than 64 levels (at byte 98)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
#if defined(QUELT_THREAD_SANITIZER)
        // The program can not run the managed runtime under the sanitizer.
        if (c.needsRuntime)
            continue;
#endif
        // Both files are written anew for each case, also when a case names no script, so the list
        // of the test's own files below is the same throughout.
        Write("game.json", c.description);
        Write("Mover.cs", mover);
        // The managed runtime loads once a process, the game's scripts with
        // it: a case that needs it runs the program, as does the first case;
        // the others call the command in this process.
        const bool inProcess = !c.needsRuntime && &c != &cases[0];
        // The loop variable is a reference into the array, so comparing its address with the first
        // element's tells whether this is the first case.
        const CommandRun run = inProcess ? BuildInProcess() : Build();
        EXPECT_EQ(run.code, 1) << run.err;
        // Only the start is compared, which leaves open what follows, such as a file's full path
        // or a list. A shorter message does not match.
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << run.err;
        // Neither the output nor the hidden folder the build worked in may remain after a failure.
        EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "Mover.cs"}), std::vector<std::string>{});
    }
}

#if !defined(QUELT_THREAD_SANITIZER)
// The constructor runs for the field initialisers; none of the game's
// messages may run while the game is built.
TEST_F(BuildCommandTest, OnlyTheScriptsConstructorsRunAtBuildTime)
{
    // The script runs in the builder's process, where the test can not look. Each method therefore
    // leaves an empty file named after itself in this folder, and the names found afterwards tell
    // what ran.
    const std::string marks = m_Folder / "marks";
    // Made beforehand, because File.WriteAllText creates a file but not the folder for it.
    fs::create_directory(marks);
    std::string script = "using QueltEngine;\nusing System.IO;\npublic class Marker : MonoBehaviour\n{\n"
                         "    public int kept = 7;\n    public int given;\n"
                         "    static void Mark(string name) { File.WriteAllText(\"" +
                         marks +
                         "/\" + name, \"\"); }\n"
                         "    public Marker() { Mark(\"constructor\"); }\n";
    // Each name becomes a method that leaves its mark; a further message is covered by adding it
    // to this list.
    for (const char* message :
         {"Awake", "OnEnable", "Start", "Update", "Reset", "OnValidate", "OnDisable", "OnDestroy"})
        script += std::string("    void ") + message + "() { Mark(\"" + message + "\"); }\n";
    // The class is closed only here, after the generated methods.
    Write("Marker.cs", script + "}\n");
    Write("game.json", R"({"scenes": [{"name": "S", "objects": [{"name": "A", "components": [)"
                       R"({"class": "Marker", "fields": {"given": 3}}]}]}], "scripts": ["Marker.cs"]})");
    const CommandRun run = Build();
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> ran;
    for (const fs::directory_entry& entry : fs::directory_iterator(marks))
        ran.push_back(entry.path().filename().string());
    // The comparison is exact: the constructor has to have run, as the field initialisers need it,
    // and nothing else. How often it ran is not seen, since a second run writes the same file.
    EXPECT_EQ(ran, std::vector<std::string>{"constructor"});
    const std::string level0 = RunBuilderProgram(m_Folder, {"dump", m_Folder / "Game_Data/level0"}).out;
    // 7 comes from the initialiser, as the description leaves the field out; the 3 of the other
    // field comes from the description and replaces the default.
    EXPECT_TRUE(Mentions(level0, "kept (int) = 7")) << level0;
    EXPECT_TRUE(Mentions(level0, "given (int) = 3"));
}

// Script arrays go through the same path as the other fields.
TEST_F(BuildCommandTest, ScriptArraysAreWritten)
{
    Write("Lister.cs", "using QueltEngine;\npublic class Lister : MonoBehaviour\n{\n    public int[] steps;\n}\n");
    Write("game.json", R"({"scenes": [{"name": "S", "objects": [{"name": "A", "components": [)"
                       R"({"class": "Lister", "fields": {"steps": [4, 5, 6]}}]}]}], "scripts": ["Lister.cs"]})");
    const CommandRun run = Build();
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string level0 = RunBuilderProgram(m_Folder, {"dump", m_Folder / "Game_Data/level0"}).out;
    // The length, the first and the last element together show that nothing is dropped, added or
    // put in another order at the ends.
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(steps \(vector\) size 3)"))) << level0;
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(\[0\] \(int\) = 4)"))) << level0;
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(\[2\] \(int\) = 6)"))) << level0;
}
#endif

// The compiler's own text has to reach the user after the path of the "scripts" key, and a build
// that stops there leaves nothing behind.
TEST_F(BuildCommandTest, ScriptsThatDoNotCompileShowTheCompilersMessages)
{
    Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["Broken.cs"]})");
    Write("Broken.cs", "public class Broken\n{\n    int\n}\n");
    const CommandRun run = Build();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("$.scripts: the scripts do not compile: ", 0), 0u) << run.err;
    EXPECT_TRUE(Mentions(run.err, "Broken.cs(4,1): error CS")) << run.err;
    EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "Broken.cs"}), std::vector<std::string>{});
}

// A FIFO could block the builder forever: only regular files are read.
TEST_F(BuildCommandTest, DescriptionsAndScriptsMustBeRegularFiles)
{
    // Nothing ever writes to this FIFO. A builder that simply opened it for reading would wait,
    // and the test with it.
    ASSERT_EQ(mkfifo((m_Folder / "pipe").c_str(), 0644), 0);
    CommandRun run = Build("pipe");
    EXPECT_EQ(run.code, 1);
    // "/" binds more tightly than "+", so the path is joined first and the message added to it. A
    // description that can not be read is named by its file, as there is no JSON path yet; a
    // script below is named by its place in the description.
    EXPECT_EQ(run.err, m_Folder / "pipe" + ": not a regular file\n");
    run = Build("absent.json");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, m_Folder / "absent.json" + ": no such file\n");
    Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["pipe"]})");
    run = Build();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "$.scripts[0]: not a readable regular file: " + m_Folder / "pipe" + "\n");
    EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "pipe"}), std::vector<std::string>{});
}

// Three builds go into one output: the first makes it, the second replaces it, the third fails.
// After each, the dump of the level tells whose files are there.
TEST_F(BuildCommandTest, AnOlderGameIsReplacedWholeOrKept)
{
    Write("game.json", R"({"scenes": [{"name": "S", "objects": [{"name": "First"}]}]})");
    ASSERT_EQ(Build().code, 0);
    Write("game.json", R"({"scenes": [{"name": "S", "objects": [{"name": "Second"}]}]})");
    ASSERT_EQ(Build().code, 0);
    const std::string level0 = m_Folder / "Game_Data/level0";
    EXPECT_TRUE(Mentions(RunBuilderProgram(m_Folder, {"dump", level0}).out, "\"Second\""));
    // A faulty description leaves the game that was there.
    Write("game.json", R"({"scenes": [{"name": "S", "objects": [{"name": "Third", "layer": -1}]}]})");
    // Layers run from 0 to 31, so -1 stops the build after the older game was already found
    // replaceable.
    EXPECT_EQ(Build().code, 1);
    EXPECT_TRUE(Mentions(RunBuilderProgram(m_Folder, {"dump", level0}).out, "\"Second\""));
    // The one entry left is the output, so neither the working folder nor the older game moved
    // aside for the second build remains.
    EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json"}), std::vector<std::string>{"Game_Data"});
}

// Games are meant for batch runs and list the null device; "--windowed"
// makes one meant to be seen, which lists OpenGL Core, then the null device
// for where no GL context can be made. A flag given twice
// or one the command does not take is a usage fault.
TEST_F(BuildCommandTest, TheGraphicsAPIsFollowWhetherTheGameIsMeantToBeSeen)
{
    Write("game.json", R"({"scenes": [{"name": "S"}]})");
    const struct
    {
        std::vector<std::string> flags;
        // The beginning of the dumped list with its spaces removed. The size is part of it, so an
        // additional entry would be noticed. Null for the archived build, which has no loose
        // managers file to dump.
        const char* api;
    } cases[] = {
        {{}, "size1\n[0](int)=4\n"},
        {{"--windowed"}, "size2\n[0](int)=17\n[1](int)=4\n"},
        {{"--windowed", "--archive"}, nullptr},
    };
    for (const auto& c : cases)
    {
        // All the cases build into the same folder, so each also replaces the one before, the last
        // one a loose game by an archived one.
        std::vector<std::string> arguments = {"build", m_Folder / "game.json", m_Folder / "Game_Data"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const CommandRun run = RunBuilderProgram(m_Folder, arguments);
        ASSERT_EQ(run.code, 0) << run.err;
        if (c.api == nullptr)
            continue;
        const std::string managers =
            RunBuilderProgram(m_Folder, {"dump", m_Folder / "Game_Data/globalgamemanagers"}).out;
        const size_t at = managers.find("m_GraphicsAPIs (vector) size");
        // Asserted because the position is used to cut the text below.
        ASSERT_NE(at, std::string::npos) << managers;
        // The list and its elements, without the indentation.
        std::string list = managers.substr(managers.find("size", at), 120);
        // Only spaces go; the line breaks stay and keep the elements apart. The dump's "size 1",
        // followed by an indented "[0] (int) = 4", becomes "size1" and "[0](int)=4" on two lines.
        list.erase(std::remove(list.begin(), list.end(), ' '), list.end());
        EXPECT_EQ(list.compare(0, std::strlen(c.api), c.api), 0) << list;
    }
    // A command line that is not understood ends with code 2, a build that fails with 1. Nothing
    // is written for it, which a separate output name makes visible.
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{"--windowed", "--windowed"}, std::vector<std::string>{"--seen"}})
    {
        std::vector<std::string> arguments = {"build", m_Folder / "game.json", m_Folder / "Other_Data"};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        EXPECT_EQ(RunBuilderProgram(m_Folder, arguments).code, 2);
        EXPECT_FALSE(fs::exists(m_Folder / "Other_Data"));
    }
    // An option known to one command is still refused by another: "demo" takes no archive flag.
    EXPECT_EQ(RunBuilderProgram(m_Folder, {"demo", m_Folder / "Demo_Data", "--archive"}).code, 2);
}

// Only a game's folder is replaced: anything else in the way stays as it is.
TEST_F(BuildCommandTest, NeverReplacesWhatIsNoGameFolder)
{
    Write("game.json", R"({"scenes": [{"name": "S"}]})");
    fs::create_directory(m_Folder / "Documents");
    Write("Documents/letter.txt", "precious");
    Write("file", "precious");
    fs::create_directory(m_Folder / "target");
    // The target is an empty folder, so a build that followed the link would find nothing in its
    // way and would fill it.
    fs::create_directory_symlink(m_Folder / "target", m_Folder / "link");
    struct Case
    {
        // The last two differ in what stands above the output. For "file/Game_Data" the parent
        // exists and is a file; for "file/more/Game_Data" the parent is missing and can not be
        // made below a file. Each gets its own message.
        const char* out;
        const char* error;
    } cases[] = {
        {"Documents", ": exists and is not a game data folder; it is left alone"},
        {"file", ": exists and is not a game data folder; it is left alone"},
        {"link", ": is a symbolic link; the game is not built through it"},
        {"file/Game_Data", "/file: is no folder"},
        {"file/more/Game_Data", "/file/more: can not be made: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.out);
        const CommandRun run = Build("game.json", c.out);
        // All of these are build failures, not usage faults, so the code is 1.
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Mentions(run.err, c.error)) << run.err;
    }
    EXPECT_EQ(TestFolder::ReadText(m_Folder / "Documents/letter.txt"), "precious");
    EXPECT_EQ(TestFolder::ReadText(m_Folder / "file"), "precious");
    // Still empty: nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(m_Folder / "target"));
    // Only the test's own entries remain, so a refused build does not leave a working folder
    // either.
    EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "Documents", "file", "target", "link"}),
              std::vector<std::string>{});
}
} // namespace

namespace
{
// A folder that holds a game's files is replaced only when everything in it
// is what a build writes, looked at without following links; anything else
// leaves it whole, with its entry named. A played game's log counts as the
// build's.
TEST_F(BuildCommandTest, ReplacesAFolderOnlyWhenAllItHoldsIsTheBuilds)
{
    // A script is included so that the game has an assembly of its own among the files that have
    // to be recognised.
    Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["Mover.cs"]})");
    Write("Mover.cs", "using QueltEngine;\npublic class Mover : MonoBehaviour {}\n");
    Write("outside.txt", "precious");
    fs::create_directory(m_Folder / "outside");
    ASSERT_EQ(Build().code, 0);
    // Stands in for a player's run, which leaves its log beside the game's files.
    Write("Game_Data/output_log.txt", "the player's log");
    const CommandRun played = Build();
    ASSERT_EQ(played.code, 0) << played.err;
    // The folder is replaced as a whole and not merged, so the log goes with the older game.
    EXPECT_FALSE(fs::exists(m_Folder / "Game_Data/output_log.txt"));

    const std::string data = m_Folder / "Game_Data";
    // Each case starts from a fresh build: that one, kept aside and copied
    // back, the files a new build would write.
    const TestFolder aside;
    // Kept in a second folder, so that it does not appear among the entries of the first one,
    // which are checked after each case.
    const std::string fresh = aside / "Game_Data";
    // Links are copied as links, not as what they point to, so the copy has the same kinds of
    // entries as the original.
    const fs::copy_options whole = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy(data, fresh, whole);
    struct Case
    {
        const char* label;
        // Changes a complete game in one way. It runs after the fresh copy is in place and before
        // the build.
        std::function<void()> plant;
        // The path the message has to name, relative to the output. For a foreign folder it is the
        // folder itself, which the search does not enter; inside a folder the builder writes it is
        // the file.
        const char* entry;
    } cases[] = {
        {"a file of the user's", [&] { Write("Game_Data/notes.txt", "precious"); }, "notes.txt"},
        {"a folder of the user's",
         [&]
         {
             fs::create_directory(data + "/Saves");
             Write("Game_Data/Saves/slot1", "precious");
         },
         "Saves"},
        {"a file inside a folder the build writes", [&] { Write("Game_Data/Managed/Mods.dll", "precious"); },
         "Managed/Mods.dll"},
        {"a build's file name on a link to a file",
         [&]
         {
             // The build's own file has to go first, as a link can not be made over an existing
             // name. The folder and FIFO cases below do the same.
             fs::remove(data + "/level0");
             fs::create_symlink(m_Folder / "outside.txt", data + "/level0");
         },
         "level0"},
        {"a build's folder name on a link to a folder",
         [&]
         {
             // The name is one the builder uses for a folder, and the link leads to one. It is
             // refused all the same, because the entry itself is examined and not its target.
             fs::remove_all(data + "/Resources");
             fs::create_directory_symlink(m_Folder / "outside", data + "/Resources");
         },
         "Resources"},
        {"a build's file name on a FIFO",
         [&]
         {
             fs::remove(data + "/sharedassets0.assets");
             // The name is right, but the entry is no regular file. Kind and name both have to
             // fit.
             ASSERT_EQ(mkfifo((data + "/sharedassets0.assets").c_str(), 0644), 0);
         },
         "sharedassets0.assets"},
        {"a build's file name on a folder", [&] { fs::create_directory(data + "/level7"); }, "level7"},
        {"a file of the user's where the builder writes bundles",
         [&]
         {
             // The builder does write a folder of this name, so the folder passes. A file directly
             // in it has to begin with the archive signature, and this one holds plain text.
             fs::create_directory(data + "/StreamingAssets");
             Write("Game_Data/StreamingAssets/notes.txt", "precious");
         },
         "StreamingAssets/notes.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Cleared first, so that nothing of the case before, a link or FIFO included, is left
        // under the fresh copy.
        fs::remove_all(data);
        fs::copy(fresh, data, whole);
        c.plant();
        // The folder is judged before the description is read: past the
        // first case, the command's function in this process.
        const CommandRun run = &c == &cases[0] ? Build() : BuildInProcess();
        EXPECT_EQ(run.code, 1);
        // The whole message is compared. That works because each case plants one foreign entry:
        // the search stops at the first it meets, and the order of a folder's listing is not
        // fixed.
        EXPECT_EQ(run.err, data + ": exists and is not a game data folder; it is left alone (it holds \"" + c.entry +
                               "\", which the builder does not write)\n");
        // The entry may be a file, a folder, a link or a FIFO, so the test only asks whether it is
        // still there.
        EXPECT_TRUE(TestFolder::Present(data + "/" + c.entry));
        EXPECT_TRUE(fs::is_regular_file(data + "/globalgamemanagers"));
        // The files outside, which two of the links point to, are in their place, and no working
        // folder was left.
        EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "Mover.cs", "outside.txt", "outside", "Game_Data"}),
                  std::vector<std::string>{});
    }
    EXPECT_EQ(TestFolder::ReadText(m_Folder / "outside.txt"), "precious");

    // A folder of the user's that merely holds a file of a game's name.
    fs::create_directory(m_Folder / "Documents");
    // An empty file is enough to pass under this name, as only name and kind are examined. That
    // leaves the letter as the one entry to be named.
    Write("Documents/globalgamemanagers", "");
    Write("Documents/letter.txt", "precious");
    CommandRun run = BuildInProcess("game.json", "Documents");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(Mentions(run.err, "(it holds \"letter.txt\", which the builder does not write)")) << run.err;
    EXPECT_EQ(TestFolder::ReadText(m_Folder / "Documents/letter.txt"), "precious");

    // Never the home folder, whatever it holds.
    fs::create_directory(m_Folder / "home");
    // The only entry is one a build writes, so the folder would be replaced if the check for the
    // home folder did not come first.
    Write("home/globalgamemanagers", "");
    const char* home = std::getenv("HOME");
    // Copied, because the pointer from getenv need not survive the setenv that follows.
    const std::string savedHome = home ? home : "";
    // The child process inherits this value and so takes the test's folder for the home.
    setenv("HOME", (m_Folder / "home").c_str(), 1);
    run = Build("game.json", "home");
    // Put back before the checks. A variable that was not set is removed again and not left as an
    // empty one.
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, m_Folder / "home" + ": is the home folder or the root; it is left alone\n");
    EXPECT_TRUE(fs::is_regular_file(m_Folder / "home/globalgamemanagers"));
}

// A build that is killed leaves its hidden folder beside the output; the
// next build of that output removes it, and leaves alone those of builds
// still running.
// The scenes' GI files are the builder's own: a game with realtime GI and a
// terrain builds again into its output, and says nothing when it is good;
// a file of the user's among the GI files still keeps the folder.
TEST_F(BuildCommandTest, AGameWithGIAndATerrainBuildsAgainIntoItsOutputSilently)
{
    // Covers both kinds of GI output, a system and probes, and a terrain with one splat. Two of
    // these are what the builds below must stay silent about; the GI files are what the second
    // build has to recognise.
    Write("game.json", R"({
      "assets": [{"name": "Ground", "class": "TerrainData", "resolution": 33, "size": [32, 4, 32],
                  "ramp": [0, 1], "splats": [{"color": [0, 1, 0, 1]}]}],
      "scenes": [{"name": "Room",
                  "objects": [{"name": "Floor", "components": [{"class": "MeshRenderer"}]},
                              {"name": "Land", "components": [{"class": "Terrain", "fields": {"m_TerrainData": {"asset": "Ground"}}}]}],
                  "settings": {"gi": {"atlases": [{"size": 8}],
                                      "systems": [{"atlas": 0, "offset": [0, 0], "size": [2, 2],
                                                   "radiance": [1, 0.5, 0.25], "renderers": ["Floor"]}],
                                      "probes": {"lattice": 2, "coefficients": [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]}}}}]
    })");
    // The first build finds no output. The second has to accept each GI file of the first, with
    // the folders above it, or it would refuse to replace them.
    for (int build = 0; build < 2; ++build)
    {
        SCOPED_TRACE(build);
        const CommandRun run = Build();
        EXPECT_EQ(run.code, 0) << run.err;
        // A good build writes no word to the error stream, which is stricter than the exit code
        // alone.
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(Mentions(run.out, "Unable to find shaders")) << run.out;
    }
    // The GI files are there, under the scene's GI folder.
    size_t files = 0;
    // Goes through the scene's folder and the folders below it; those are not counted, only the
    // files.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_Folder / "Game_Data/Assets/Scenes/GI"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 8u) << "six files of the system and two of the probes";
    // Takes whichever folder comes first below the scene's. Any will do, as it only serves to
    // plant a file at the deepest level.
    const std::string hashFolder = fs::directory_iterator(m_Folder / "Game_Data/Assets/Scenes/GI/Room")->path();
    struct Case
    {
        // One entry for each depth at which the names are checked: beside the scenes' folder, in
        // the scene's folder, among the hashed files, and a folder whose name is not two
        // hexadecimal digits.
        std::string entry;
    } cases[] = {
        {"Assets/notes.txt"},
        {"Assets/Scenes/GI/Room/notes.txt"},
        {hashFolder.substr(hashFolder.find("Assets/")) + "/0123.txt"},
        {"Assets/Scenes/GI/Room/zz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        // A point in the entry marks a file; the one entry without it is made as a folder.
        if (c.entry.find('.') != std::string::npos)
            Write("Game_Data/" + c.entry, "precious");
        else
            fs::create_directory(m_Folder / ("Game_Data/" + c.entry));
        const CommandRun run = BuildInProcess();
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Mentions(run.err, "(it holds \"" + c.entry + "\", which the builder does not write)")) << run.err;
        // Taken away again, so that the next case has one foreign entry only and the build after
        // the loop has none.
        fs::remove_all(m_Folder / ("Game_Data/" + c.entry));
    }
    // Once the planted entries are gone the folder is accepted again, so the refusals changed
    // nothing in it.
    EXPECT_EQ(BuildInProcess().code, 0);
}

// Needs a build that dies in the middle, so the test starts the program itself, watches for the
// hidden folder and kills the process when it appears. It then plants two folders that have to
// survive and runs an ordinary build.
TEST_F(BuildCommandTest, TheNextBuildRemovesTheFoldersOfKilledBuilds)
{
    Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["Mover.cs"]})");
    Write("Mover.cs", "using QueltEngine;\npublic class Mover : MonoBehaviour {}\n");
    // Has to agree with the prefix the command makes from the output's name: a point, the name,
    // ".building-".
    const std::string hidden = ".Game_Data.building-";
    const auto hiddenFolders = [&]
    {
        std::vector<std::string> names;
        for (const std::string& name : BuildLeftovers(m_Folder, {}))
            if (name.rfind(hidden, 0) == 0)
                names.push_back(name);
        return names;
    };
    // Killed while its folder is there; a build that ends first is tried
    // again.
    bool killed = false;
    // A build may end before the folder is seen, or just before the signal arrives. Each attempt
    // starts over, and after five the assertion below gives up.
    for (int attempt = 0; attempt < 5 && !killed; ++attempt)
    {
        std::vector<std::string> arguments = {QUELT_GAMEBUILDER_PROGRAM, "build", m_Folder / "game.json",
                                              m_Folder / "Game_Data"};
        // The spawn call wants an array of changeable C strings with a null at the end. The
        // pointers go into the strings above, which must not be altered until the call has
        // returned.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's error output is dropped, so that a killed build leaves nothing in the test's
        // log.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // Spawned directly, because the test needs the process identifier while the build is still
        // running.
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        for (;;)
        {
            // The folder appears when the build begins to write and is gone again when it is done,
            // so the signal is sent as soon as it is seen.
            if (!hiddenFolders().empty())
            {
                kill(pid, SIGKILL);
                killed = true;
                break;
            }
            // Does not wait: zero comes back while the child runs, and its identifier once it has
            // ended by itself, which ends this attempt.
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            // Half a millisecond, short enough to catch the folder while it exists without keeping
            // a processor busy.
            usleep(500);
        }
        // The child has to be collected before the next build. Until then a dead process keeps its
        // identifier, a signal test on it still succeeds, and the builder would take the folder
        // for one in use. An interrupted wait is repeated.
        if (killed)
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        // A child that finished before the signal reached it ended normally, so the attempt does
        // not count.
        killed = killed && WIFSIGNALED(status);
        // Such a build has left a complete game; without it the next attempt starts like the
        // first.
        fs::remove_all(m_Folder / "Game_Data");
    }
    ASSERT_TRUE(killed) << "every build ended before it could be killed";
    ASSERT_FALSE(hiddenFolders().empty());

    // One of a build that still runs (this process), and one of no build.
    const std::string running = hidden + std::to_string(getpid()) + "-AbCdEf";
    fs::create_directory(m_Folder / running);
    // Shares the prefix but has no process number after it, so it is not taken for a build's
    // folder.
    const std::string other = hidden + "mine";
    fs::create_directory(m_Folder / other);
    const CommandRun run = Build();
    ASSERT_EQ(run.code, 0) << run.err;
    // The folder of the killed build is in neither list, so it has to be gone. Both lists are
    // sorted because a folder's listing has no fixed order.
    std::vector<std::string> kept = hiddenFolders(), expected = {running, other};
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}
} // namespace

namespace
{
// A black PNG of any size at little cost: one bit a pixel, rows of zeros
// that deflate packs a thousandfold, and a private chunk of padding that
// brings the file to `fileBytes`, so that it may claim as many pixels as a
// file of that size can hold.
void WriteBlackPng(const std::string& path, int width, int height, size_t fileBytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    // This ends only the helper; the calling test goes on with the failure recorded.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    // With one bit a pixel, a picture 16000 wide and high is 2000 bytes a row and 32,000,000 bytes
    // before compression, against the gigabyte it would decode to at four bytes a pixel.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<uint8_t> padding(fileBytes, 0);
    // In a PNG chunk name a small first letter marks a chunk readers may skip and a small second
    // letter a private one. The padding therefore adds to the file's size without touching the
    // picture; with fileBytes 0 it is empty.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("quLt"), padding.data(), padding.size());
    // Rounded up to whole bytes: 8 pixels take one byte and 9 would take two.
    std::vector<uint8_t> row(size_t(width + 7) / 8, 0);
    // One row serves for all, so the memory used does not grow with the height.
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}
} // namespace

// Texture sizes are reckoned in 64 bits and bounded by the builder's limit
// before anything is allocated: an image whose decoded pixels would pass it
// is refused before it is decoded, and a texture whose pixels in their
// format (all six faces, all slices, all levels) would pass it is refused
// as too large.
TEST_F(BuildCommandTest, TexturesPastTheBuildersLimitAreRefusedAsTooLarge)
{
    // 16000 x 16000 pixels at four bytes are 1,024,000,000 bytes, far past the limit of 67,108,864
    // (64 MiB), so the image is refused whatever format the texture asks for.
    WriteBlackPng(m_Folder / "huge.png", 16000, 16000, 995 * 1024);
    // 4096 x 4096 at four bytes is 67,108,864, exactly the limit, so one such image may be decoded
    // and the last build here succeeds. In float pixels of 16 bytes it is four times that,
    // 268,435,456. Two of them decoded together pass the limit, which is why the second face is
    // the one named.
    WriteBlackPng(m_Folder / "large.png", 4096, 4096, 64 * 1024);
    // Small by itself: 1024 x 1024 at 16 bytes is 16,777,216. Six of them as faces or slices make
    // 100,663,296, so the limit is seen to hold for the whole texture and not for one image.
    WriteBlackPng(m_Folder / "face.png", 1024, 1024, 4 * 1024);
    // Opens the asset list; each case adds one asset and the loop closes the list and the object.
    const std::string scenes = R"({"scenes": [{"name": "S"}], "assets": [)";
    const std::string faces = R"("face.png", "face.png", "face.png", "face.png", "face.png", "face.png")";
    const struct
    {
        const char* label;
        std::string assets;
        // The first texts end where the rest would only repeat what another case has already
        // checked in full.
        std::string error;
    } cases[] = {
        {"float pixels with mip levels",
         R"({"name": "A", "class": "Texture2D", "image": "huge.png", "format": "RGBAFloat", "mipmaps": true})",
         "$.assets[0].image: not a readable PNG file: its size (16000 x 16000) is too large: its pixels take "
         "1024000000 "
         "bytes, more than the 67108864 the builder decodes"},
        {"the default format", R"({"name": "A", "class": "Texture2D", "image": "huge.png"})",
         "$.assets[0].image: not a readable PNG file: its size (16000 x 16000) is too large"},
        {"an image within the limit in float pixels",
         R"({"name": "A", "class": "Texture2D", "image": "large.png", "format": "RGBAFloat"})",
         "$.assets[0]: the texture is too large: its pixels take 268435456 bytes, more than the 67108864 the builder "
         "writes for one texture"},
        {"six faces", R"({"name": "A", "class": "Cubemap", "format": "RGBAFloat", "faces": [)" + faces + "]}",
         "$.assets[0]: the texture is too large: its pixels take 100663296 bytes"},
        {"slices", R"({"name": "A", "class": "Texture3D", "format": "RGBAFloat", "slices": [)" + faces + "]}",
         "$.assets[0]: the texture is too large: its pixels take 100663296 bytes"},
        {"images too large together",
         R"({"name": "A", "class": "Cubemap", "faces": ["large.png", "large.png", "large.png", "large.png", "large.png", "large.png"]})",
         "$.assets[0].faces[1]: the images are too large together: their pixels take more than 67108864 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Write("game.json", scenes + c.assets + "]}");
        // A game without scripts: past the first case, the command's
        // function in this process.
        const CommandRun run = &c == &cases[0] ? Build() : BuildInProcess();
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << run.err;
        // The images are the test's own; nothing of the refused build may stand beside them.
        EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "huge.png", "large.png", "face.png"}),
                  std::vector<std::string>{});
    }
    // At the limit, the texture is written.
    Write("game.json", scenes + R"({"name": "A", "class": "Texture2D", "image": "large.png"}]})");
    const CommandRun run = Build();
    EXPECT_EQ(run.code, 0) << run.err;
}

namespace
{
// Options may stand anywhere on the line, before the operands too.
TEST_F(BuildCommandTest, OptionsGoAnywhereOnTheLine)
{
    Write("game.json", R"({"scenes": [{"name": "S"}]})");
    const std::string game = m_Folder / "game.json";
    // The output is the last word of each line, which the loop below relies on. The options stand
    // before the command, after it and between its operands.
    const std::vector<std::vector<std::string>> lines = {
        {"build", "--windowed", game, m_Folder / "A_Data"},
        {"build", "--archive", game, "--windowed", m_Folder / "B_Data"},
        {"--windowed", "build", game, m_Folder / "C_Data"},
        {"demo", "--windowed", m_Folder / "D_Data"},
    };
    for (const std::vector<std::string>& line : lines)
    {
        SCOPED_TRACE(line.back());
        const CommandRun run = RunBuilderProgram(m_Folder, line);
        EXPECT_EQ(run.code, 0) << run.err;
        // Either form counts, as one of the lines asks for an archive and has no loose managers
        // file.
        EXPECT_TRUE(fs::exists(line.back() + "/globalgamemanagers") || fs::exists(line.back() + "/data.quelt3d"));
    }
    // Shows that the archive option in the middle of the line was obeyed and not merely put up
    // with.
    EXPECT_TRUE(fs::exists(m_Folder / "B_Data/data.quelt3d"));
    // Still one of each, and only where the command takes it.
    EXPECT_EQ(RunBuilderProgram(m_Folder, {"build", "--all", game, m_Folder / "E_Data"}).code, 2);
    // "dump" does not take this option, although other commands do.
    EXPECT_EQ(RunBuilderProgram(m_Folder, {"dump", "--windowed", game}).code, 2);
    // The same option twice is refused even when the two stand apart.
    EXPECT_EQ(RunBuilderProgram(m_Folder, {"build", game, "--archive", m_Folder / "E_Data", "--archive"}).code, 2);
    // None of the refused lines got as far as making the folder.
    EXPECT_FALSE(fs::exists(m_Folder / "E_Data"));
}

// The output's missing parent folders are made, and removed again when the
// build fails.
TEST_F(BuildCommandTest, TheOutputsParentFoldersAreMadeWhenMissing)
{
    Write("game.json", R"({"scenes": [{"name": "S"}]})");
    // Neither "out" nor "out/deeper" exists, so two levels have to be made above the game's
    // folder.
    CommandRun run = Build("game.json", "out/deeper/Game_Data");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(m_Folder / "out/deeper/Game_Data/level0"));
    Write("bad.json", R"({"scenes": [{"name": "S", "objects": [{"name": "A", "layer": -1}]}]})");
    // Here too both levels above the output are made first, and the description fails only
    // afterwards. They are removed from the innermost outwards, as a folder has to be empty to go.
    run = Build("bad.json", "other/deeper/Game_Data");
    EXPECT_EQ(run.code, 1);
    // "out" holds the first game and stays; nothing of "other" does.
    EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "bad.json"}), std::vector<std::string>{"out"});
}

// A script path stays inside the description's folder: no "..", no absolute
// path and no symbolic link on the way, in the script's place or above it;
// only a regular file is read.
TEST_F(BuildCommandTest, ScriptPathsThatLeaveTheDescriptionsFolderAreRefused)
{
    TestFolder outside;
    // The script outside exists and would compile, so a refusal can only come from the path that
    // leads to it.
    TestFolder::WriteText(outside / "Evil.cs", "using QueltEngine;\npublic class Evil : MonoBehaviour {}\n");
    fs::create_directory(m_Folder / "Scripts");
    Write("Scripts/Good.cs", "using QueltEngine;\npublic class Good : MonoBehaviour {}\n");
    fs::create_symlink(outside / "Evil.cs", m_Folder / "Scripts/Out.cs");
    // This link stays within the folder and is refused as well: the rule is about the link, not
    // about where it ends.
    fs::create_symlink(m_Folder / "Scripts/Good.cs", m_Folder / "Scripts/In.cs");
    // Here the link is a folder on the way and the script itself is a regular file, so checking
    // the last part of the path alone would not notice it.
    fs::create_directory_symlink(outside.Path(), m_Folder / "Linked");
    ASSERT_EQ(mkfifo((m_Folder / "Scripts/Pipe.cs").c_str(), 0644), 0);
    const struct
    {
        std::string script;
        // Any part of the message. Where it holds a path, that is the link's own, in the folder
        // case the folder and not the script below it.
        std::string fault;
    } cases[] = {
        {"../" + fs::path(outside.Path()).filename().string() + "/Evil.cs", "leaves the description's folder"},
        {"Scripts/../../Evil.cs", "leaves the description's folder"},
        {outside / "Evil.cs", "is an absolute path"},
        {"Scripts/Out.cs", "is a symbolic link (" + m_Folder / "Scripts/Out.cs" + ")"},
        {"Scripts/In.cs", "is a symbolic link"},
        {"Linked/Evil.cs", "passes through a symbolic link (" + m_Folder / "Linked" + ")"},
        {"Scripts/Pipe.cs", "not a readable regular file"},
        {"Scripts/Absent.cs", "no such file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        // A good script stands first, so the message has to name place 1: an index that was always
        // 0 would be noticed.
        Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["Scripts/Good.cs", ")" + c.script + R"("]})");
        const CommandRun run = Build();
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err.rfind("$.scripts[1]: ", 0), 0u) << run.err;
        EXPECT_TRUE(Mentions(run.err, c.fault)) << run.err;
        // Nothing on the standard output, and below nothing new in the folder: the build stops
        // before it leaves a trace.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "Scripts", "Linked"}), std::vector<std::string>{});
    }
}

// The compiler's messages name the scripts as the description does, and no
// file of the folder the build was written in.
TEST_F(BuildCommandTest, CompileErrorsNameTheDescriptionsScriptPaths)
{
    // The good script comes first, so the compiler sees two files and the messages have to name
    // the right one.
    Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["Scripts/Good.cs", "Scripts/Broken.cs"]})");
    fs::create_directory(m_Folder / "Scripts");
    Write("Scripts/Good.cs", "using QueltEngine;\npublic class Good : MonoBehaviour { public Material look; }\n");
    // An unknown type at line 3, column 5, and a member the engine's class
    // lacks, whose message names the engine's assembly.
    Write("Scripts/Broken.cs", "public class Broken\n{ void F() {\n    Missing();\n"
                               "    new QueltEngine.Material(\"\").Absent(); } }\n");
    const CommandRun run = Build();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("$.scripts: the scripts do not compile: ", 0), 0u) << run.err;
    // The line break in front means that the path starts its line: it is written as in the
    // description, with no folder before it.
    EXPECT_TRUE(Mentions(run.err, "\nScripts/Broken.cs(3,5): error CS")) << run.err;
    EXPECT_FALSE(Mentions(run.err, m_Folder.Path())) << run.err;
    // The name of the hidden folder the build works in would mean nothing to the user, since it is
    // gone when the message is read.
    EXPECT_FALSE(Mentions(run.err, ".building-")) << run.err;
    // The engine's assembly is shown by its bare file name, again at the start of a line.
    EXPECT_TRUE(Mentions(run.err, "\nQueltEngine.dll (Location of the symbol")) << run.err;
    EXPECT_EQ(BuildLeftovers(m_Folder, {"game.json", "Scripts"}), std::vector<std::string>{});
}

// Warnings do not stop a build: the author sees them, and the game is
// written. Scripts compile against the framework assemblies too (LINQ,
// the generic sets, Func), which the game then carries.
TEST_F(BuildCommandTest, WarningsAreShownAndTheFrameworkAssembliesAreReferenced)
{
    Write("game.json", R"({"scenes": [{"name": "S"}], "scripts": ["Tally.cs"]})");
    Write("Tally.cs", "using System;\nusing System.Collections.Generic;\nusing System.Linq;\n"
                      "public class Tally\n{\n    public static int Count()\n    {\n        int unused;\n"
                      "        Func<int, bool> even = n => n % 2 == 0;\n"
                      "        return new HashSet<int>(new[] { 1, 2, 2, 4 }).Where(even).Count();\n    }\n}\n");
    const CommandRun run = Build();
    EXPECT_EQ(run.code, 0) << run.err;
    // CS0168 is the compiler's warning for a variable that is declared and not used. It appears on
    // the error stream although the exit code is 0.
    EXPECT_TRUE(Mentions(run.err, "Tally.cs(8,13): warning CS0168")) << run.err;
    EXPECT_FALSE(Mentions(run.err, m_Folder.Path())) << run.err;
    // The assemblies the script was compiled against have to travel with the game, beside the
    // script's own.
    for (const char* assembly : {"Assembly-CSharp.dll", "System.dll", "System.Core.dll"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(m_Folder / "Game_Data") / "Managed" / assembly)) << assembly;
}

#if !defined(QUELT_THREAD_SANITIZER)
// Scripts named like classes of the player that are no component are the
// game's; fields of asset classes name assets, alone or in arrays. A good
// build prints nothing at all.
TEST_F(BuildCommandTest, ScriptsNamedLikeEngineClassesAndAssetFields)
{
    const std::string newcomer = std::string(QUELT_SOURCE_DIR) + "/Tools/GameBuilder/TestGames/Newcomer/Game.json";
    CommandRun run = RunBuilderProgram(m_Folder, {"build", newcomer, m_Folder / "Game_Data"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Both streams are compared with nothing, so even a compiler warning would fail the test.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string level0 = RunBuilderProgram(m_Folder, {"dump", m_Folder / "Game_Data/level0"}).out;
    // The game's script assets live with its global managers.
    const std::string scripts =
        RunBuilderProgram(m_Folder, {"dump", m_Folder / "Game_Data/globalgamemanagers.assets"}).out;
    EXPECT_TRUE(Mentions(scripts, "m_ClassName (string) = \"GameManager\"")) << scripts;
    EXPECT_TRUE(Mentions(scripts, "m_ClassName (string) = \"InputManager\"")) << scripts;
    // A file number other than 0 means that the material lies in another file than the level. The
    // type's name is accepted with or without the dollar sign.
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(look \(PPtr<\$?Material>\)\n +m_FileID \(int\) = [1-9])")))
        << level0;
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(spares \(vector\) size 1)"))) << level0;
    EXPECT_TRUE(std::regex_search(level0, std::regex(R"(palette \(vector\) size 2)"))) << level0;

    // The player has a class of this name that is no component, so the description's "TimeManager"
    // can only mean the script. Its three fields take a material, a transform and a number.
    Write("Keeper.cs", "using QueltEngine;\npublic class TimeManager : MonoBehaviour\n{\n"
                       "    public Material look;\n    public Transform spot;\n    public int count;\n}\n");
    // Ends just before the value of "fields"; the loop adds that and closes the component, the
    // object, the scene and the root.
    const std::string scene = R"({"scripts": ["Keeper.cs"], "scenes": [{"name": "S", "objects": [{"name": "A", )"
                              R"("components": [{"class": "TimeManager", "fields": )";
    // What an asset reference may name depends on the field: a material for the first, a prefab
    // for the transform. The number takes no reference at all and complains about its own type.
    const struct
    {
        const char* fields;
        const char* fault;
    } cases[] = {
        {R"({"look": {"asset": "Hidden/InternalErrorShader"}})",
         "fields.look: refers to the asset \"Hidden/InternalErrorShader\", but the game has no Material of that name"},
        {R"({"look": {"asset": "Missing"}})",
         "fields.look: refers to the asset \"Missing\", but the game has no Material of that name"},
        {R"({"look": {"name": "Red"}})", "fields.look.name: is no key of an asset reference"},
        {R"({"look": {"asset": 3}})", "fields.look.asset: expects a string (asset name)"},
        {R"({"spot": {"asset": "Cube.fbx"}})",
         "fields.spot: refers to the asset \"Cube.fbx\", but the game has no prefab"},
        {R"({"count": {"asset": "Cube.fbx"}})", "fields.count: expects an integer"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        Write("game.json", scene + c.fields + "}]}]}]}");
        run = Build();
        EXPECT_EQ(run.code, 1);
        // The expected text is completed with the path all cases share, so the table holds only
        // the part that differs.
        EXPECT_TRUE(Mentions(run.err, std::string("$.scenes[0].objects[0].components[0].") + c.fault)) << run.err;
    }
}
#endif
} // namespace

namespace
{
// A 16-bit mono RIFF WAVE of a few samples, as a sound editor saves one.
void WriteShortWave(const std::string& path)
{
    // Eight samples of two bytes, so the data part is 16 bytes long.
    const int16_t samples[] = {0, 12000, -12000, 6000, -6000, 0, 3000, -3000};
    // The byte rate is the sample rate times the two bytes of a mono sample: 44100 for 22050.
    const uint32_t dataBytes = sizeof(samples), rate = 22050, byteRate = rate * 2;
    // The RIFF size leaves out the first eight bytes of the file. The 36 are "WAVE" (4), the
    // format chunk with its header (24) and the data chunk's header (8); with 16 bytes of samples
    // that gives 52.
    const uint32_t riffBytes = 36 + dataBytes, formatBytes = 16;
    // Format 1 is plain PCM. The block size is one sample of every channel, here two bytes, and
    // has to agree with the channels and bits.
    const uint16_t pcm = 1, channels = 1, blockAlign = 2, bits = 16;
    std::ofstream out(path, std::ios::binary);
    // Numbers are written as they lie in memory, which gives the little-endian order RIFF wants on
    // a little-endian machine. Their widths and order are the format, so each write has to keep
    // its 2 or 4 bytes; "WAVEfmt " includes the space that ends the chunk's name.
    out.write("RIFF", 4).write(reinterpret_cast<const char*>(&riffBytes), 4).write("WAVEfmt ", 8);
    out.write(reinterpret_cast<const char*>(&formatBytes), 4).write(reinterpret_cast<const char*>(&pcm), 2);
    out.write(reinterpret_cast<const char*>(&channels), 2).write(reinterpret_cast<const char*>(&rate), 4);
    out.write(reinterpret_cast<const char*>(&byteRate), 4).write(reinterpret_cast<const char*>(&blockAlign), 2);
    out.write(reinterpret_cast<const char*>(&bits), 2).write("data", 4);
    out.write(reinterpret_cast<const char*>(&dataBytes), 4).write(reinterpret_cast<const char*>(samples), dataBytes);
}
} // namespace

// Every resource file a build writes beside its files is its own: a game
// with a sound (its bank in "resources.assets.resource") and a streamed
// texture (its pixels in "resources.assets.resS") builds again into its
// output, silently; a file of the user's of either suffix, beside no file of
// the build, still keeps the folder.
TEST_F(BuildCommandTest, AGameWithASoundAndAStreamedTextureBuildsAgainIntoItsOutput)
{
    WriteShortWave(m_Folder / "beep.wav");
    // Eight by eight pixels and no padding: only a small valid image is wanted here.
    WriteBlackPng(m_Folder / "dark.png", 8, 8, 0);
    Write("game.json", R"({
      "assets": [{"name": "Beep", "class": "AudioClip", "file": "beep.wav"},
                 {"name": "Dark", "class": "Texture2D", "image": "dark.png", "streamed": true}],
      "scenes": [{"name": "Room", "objects": [{"name": "Speaker", "components": [{"class": "AudioSource",
                  "fields": {"m_audioClip": {"asset": "Beep"}}}]}]}]
    })");
    // The second round is the real check: it has to recognise the two resource files the first has
    // left.
    for (int build = 0; build < 2; ++build)
    {
        SCOPED_TRACE(build);
        const CommandRun run = Build();
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        for (const char* file : {"resources.assets.resource", "resources.assets.resS"})
            EXPECT_TRUE(fs::is_regular_file(fs::path(m_Folder / "Game_Data") / file)) << file;
    }
    // A resource file counts as the build's only if a serialized file's name remains when its
    // suffix is taken off. "Music" and "notes" are none, and "Resources/extra" is neither of the
    // two built-in resource files.
    for (const char* entry : {"notes.txt", "Music.resource", "notes.resS", "Resources/extra.resource"})
    {
        SCOPED_TRACE(entry);
        Write(std::string("Game_Data/") + entry, "precious");
        const CommandRun run = BuildInProcess();
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Mentions(run.err, std::string("(it holds \"") + entry + "\", which the builder does not write)"))
            << run.err;
        EXPECT_EQ(TestFolder::ReadText(m_Folder / (std::string("Game_Data/") + entry)), "precious");
        // Removed so that the next entry is the only foreign one, and so that the last build is
        // accepted.
        fs::remove(m_Folder / (std::string("Game_Data/") + entry));
    }
    EXPECT_EQ(BuildInProcess().code, 0);
}

#if !defined(QUELT_THREAD_SANITIZER)
// A prefab field names a prefab whose root has the field's class: a name of
// no prefab, an asset of another class, or a root without the component or
// script is refused with the field's path.
TEST_F(BuildCommandTest, PrefabFieldsNameAPrefabWhoseRootHasTheFieldsClass)
{
    // One field for each kind of target: a whole prefab, an engine component, a script, and an
    // array of transforms.
    Write("Holder.cs", "using QueltEngine;\npublic class Holder : MonoBehaviour\n{\n"
                       "    public GameObject prefab;\n    public Rigidbody body;\n    public Holder other;\n"
                       "    public Transform[] places;\n}\n");
    // The prefab's root has a collider but neither a Rigidbody nor a Holder, so it suits some of
    // the fields and not others. The text asset shares the way of being named, yet is no prefab.
    const std::string start = R"({"scripts": ["Holder.cs"],
        "assets": [{"name": "Notes", "class": "TextAsset", "text": "hi"}],
        "prefabs": [{"objects": [{"name": "Crate", "components": [{"class": "BoxCollider"}]}]}],
        "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class": "Holder", "fields": )";
    // The first case is the one that builds: it writes the prefab's name in small letters, so case
    // does not matter, and leaves one array element null. In the last case the first element is
    // good, so the path has to carry index 1.
    const struct
    {
        const char* fields;
        const char* fault; // empty: built
    } cases[] = {
        {R"({"prefab": {"asset": "crate"}, "places": [{"asset": "Crate"}, null]})", ""},
        {R"({"prefab": {"asset": "Barrel"}})",
         "fields.prefab: refers to the asset \"Barrel\", but the game has no prefab of that name"},
        {R"({"prefab": {"asset": "Notes"}})",
         "fields.prefab: refers to the asset \"Notes\", but the game has no prefab of that name"},
        {R"({"body": {"asset": "Crate"}})", "fields.body: refers to the prefab \"Crate\", which has no Rigidbody"},
        {R"({"other": {"asset": "Crate"}})", "fields.other: refers to the prefab \"Crate\", which has no Holder"},
        {R"({"places": [{"asset": "Crate"}, {"asset": "Cube.fbx"}]})",
         "fields.places[1]: refers to the asset \"Cube.fbx\", but the game has no prefab of that name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        Write("game.json", start + c.fields + "}]}]}]}");
        const CommandRun run = Build();
        // An empty fault marks the case that has to succeed, and it has to do so without a
        // message.
        if (*c.fault == 0)
        {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.err, "");
            continue;
        }
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(Mentions(run.err, std::string("$.scenes[0].objects[0].components[0].") + c.fault)) << run.err;
    }
}

// A script whose field initialiser reaches System.Core (LINQ) makes the
// builder's managed runtime open that assembly, and the scripting manager's
// loader note on it ("Platform assembly: ... (this message is harmless)")
// stays out of the build's output, which is empty for a good build; a
// script error is still printed.
TEST_F(BuildCommandTest, AScriptThatLoadsSystemCoreAtBuildTimeBuildsSilently)
{
    // The initialiser calls into LINQ, so System.Core is loaded while the builder makes an
    // instance for the field values, not only when the game runs.
    Write("Deck.cs", "using System.Linq;\nusing QueltEngine;\npublic class Deck : MonoBehaviour\n{\n"
                     "    public int[] cards = Enumerable.Range(0, 4).ToArray();\n}\n");
    Write("game.json", R"({"scripts": ["Deck.cs"],
        "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class": "Deck"}]}]}]})");
    CommandRun run = Build();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // C# runs field initialisers before the constructor's body, so System.Core is opened first and
    // the exception follows. The error has to come through while the loader's note stays out.
    Write("Deck.cs", "using System.Linq;\nusing QueltEngine;\npublic class Deck : MonoBehaviour\n{\n"
                     "    public int[] cards = Enumerable.Range(0, 4).ToArray();\n"
                     "    public Deck() { throw new System.InvalidOperationException(\"no cards\"); }\n}\n");
    run = Build();
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(Mentions(run.err, "the constructor of Deck raised System.InvalidOperationException")) << run.err;
    // Both streams are searched, since the note would be unwelcome on either.
    EXPECT_FALSE(Mentions(run.out + run.err, "this message is harmless")) << run.out << run.err;
}
#endif
