/*
 * Runs SetObjectFieldsFromJson on real engine objects and checks the resulting values or the error
 * text. The fixture's Set turns a DescriptionError into a string, so one comparison covers
 * success, which is "", and failure. Game objects are found through m_Find, which knows only
 * "World" and "World/Tower", and assets through m_Assets, which a test fills itself. The expected
 * errors include the JSON path, so rewording a message or changing how paths are formed can break
 * these tests.
 */
#include "Tools/GameBuilder/JsonFieldTransfer.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>

namespace
{
// Members are initialised in the order of declaration. m_Builder must stay first, since the
// managers and game objects are created through it, and m_World must precede m_Tower, which is
// created under it.
class JsonFieldTransferTest : public ::testing::Test
{
protected:
    // Runs once, before the first fixture is constructed, whereas the builder and its objects are
    // made anew for each test.
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }

    static rapidjson::Document Json(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        // Records a failure and goes on, so a typo in a test's JSON is reported together with its
        // text.
        EXPECT_FALSE(document.HasParseError()) << text;
        return document;
    }

    // The fault's "<path>: <message>", or "" when the fields were set.
    std::string Set(Object& object, const std::string& fields, const std::vector<std::string>& reserved = {})
    {
        const rapidjson::Document json = Json(fields);
        try
        {
            // The path given here is why the expected errors start with "$.f".
            SetObjectFieldsFromJson(object, json, "$.f", m_Find, reserved,
                                    [this](const std::string& name, int classID) -> Object*
                                    {
                                        // Finders may answer by name alone:
                                        // the class is checked again.
                                        (void)classID;
                                        auto it = m_Assets.find(name);
                                        return it == m_Assets.end() ? nullptr : it->second;
                                    });
        }
        catch (const DescriptionError& fault)
        {
            return fault.what();
        }
        return "";
    }

    GameBuilder m_Builder;
    std::map<std::string, Object*> m_Assets;
    std::vector<Object*> m_Managers = m_Builder.CreateGlobalManagers();
    Quelt::GameObject& m_World = m_Builder.CreateGameObject("World");
    Quelt::GameObject& m_Tower = m_Builder.CreateGameObject("Tower", &m_World);
    // Any other path gives null, which ResolveReference reports as no game object of the scene.
    SceneObjectFinder m_Find = [this](const std::string& path) -> Quelt::GameObject*
    {
        if (path == "World")
            return &m_World;
        return path == "World/Tower" ? &m_Tower : nullptr;
    };
};

TEST_F(JsonFieldTransferTest, SetsNamedFieldsAndKeepsTheOthers)
{
    Transform& transform = *m_Tower.QueryComponentTransform();
    // Set beforehand to values that are not defaults, so that a kept scale can be told from one
    // that was reset.
    transform.SetLocalScale(Vector3f(4, 5, 6));
    // Part of a structure by name, a whole one by its values in order.
    EXPECT_EQ(Set(transform, R"({"m_LocalPosition": {"y": 2.5}, "m_LocalRotation": [0, 0, 0.6, 0.8]})"), "");
    // Only y was named; x and z come from the old form, which held 0.
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 2.5f, 0));
    // Array values follow the layout order, so the third and fourth are z and w.
    EXPECT_FLOAT_EQ(transform.GetLocalRotation().z, 0.6f);
    EXPECT_FLOAT_EQ(transform.GetLocalRotation().w, 0.8f);
    EXPECT_EQ(transform.GetLocalScale(), Vector3f(4, 5, 6));
    // The hierarchy around it is untouched.
    EXPECT_EQ(transform.GetParent(), m_World.QueryComponentTransform());
    EXPECT_EQ(&transform.GetGameObject(), &m_Tower);
}

// Strings and arrays change the stored form's length: every field after
// them, past their alignment, must still land in its place.
TEST_F(JsonFieldTransferTest, StringsAndArraysOfAnyLengthKeepTheFieldsAfterThem)
{
    auto& build = *static_cast<BuildSettings*>(m_Managers[ManagerContext::kBuildSettings]);
    auto& quality = *static_cast<QualitySettings*>(m_Managers[ManagerContext::kQualitySettings]);
    // The text lengths 1, 3, 2 and 5 leave remainders of 1, 3, 2 and 1 when divided by 4, so every
    // remainder that would need padding occurs.
    EXPECT_EQ(Set(build, R"({"scenes": ["a", "bcd", "ef", "ghijk"], "isDebugBuild": true})"), "");
    ASSERT_EQ(build.GetSceneCount(), 4);
    EXPECT_EQ(build.GetScenePathAt(3), "ghijk");
    EXPECT_TRUE(build.GetIsDebugBuild());
    // Going from four elements to one replaces old element 0 and skips old elements 1 to 3.
    EXPECT_EQ(Set(build, R"({"scenes": ["x"], "isDebugBuild": false})"), "");
    EXPECT_EQ(build.GetSceneCount(), 1);
    EXPECT_FALSE(build.GetIsDebugBuild());

    // An array of structures: shorter, new names, the rest of each element
    // kept from what was there.
    const int count = quality.GetLevelCount();
    // Level 1 is indexed below, so the test stops here if there are fewer than two levels.
    ASSERT_GE(count, 2);
    // Copied before the call, because the call rewrites the levels.
    const float secondShadows = quality.GetLevels().at(1).shadowDistance;
    EXPECT_EQ(Set(quality, R"({"m_QualitySettings": [{"name": "Low"}, {"name": "Highest of all", "lodBias": 2}],
                              "m_CurrentQuality": 1})"),
              "");
    ASSERT_EQ(quality.GetLevelCount(), 2);
    EXPECT_EQ(quality.GetLevels().at(0).name, "Low");
    EXPECT_EQ(quality.GetLevels().at(1).name, "Highest of all");
    EXPECT_FLOAT_EQ(quality.GetLevels().at(1).lodBias, 2.0f);
    // Kept from old level 1 although that level was renamed: elements are matched by index, not by
    // name.
    EXPECT_FLOAT_EQ(quality.GetLevels().at(1).shadowDistance, secondShadows);
    EXPECT_EQ(quality.GetCurrentIndex(), 1);
}

TEST_F(JsonFieldTransferTest, ReferencesNameGameObjectsOfTheScene)
{
    Transform& transform = *m_Tower.QueryComponentTransform();
    // A reference to a component class takes that game object's component.
    EXPECT_EQ(Set(transform, R"({"m_GameObject": "World/Tower", "m_Father": "World"})"), "");
    EXPECT_EQ(transform.GetParent(), m_World.QueryComponentTransform());
    // The finder returns null for this path, so the class of the field is not even looked at.
    EXPECT_EQ(Set(transform, R"({"m_Father": "Nowhere"})"),
              "$.f.m_Father: refers to \"Nowhere\", which is no game object of the scene");
    // A number is neither an object, a string nor null, the three forms a reference takes.
    EXPECT_EQ(Set(transform, R"({"m_Father": 3})"),
              "$.f.m_Father: expects the name path of a game object of the scene, {\"asset\": name}, or null");
    auto& player = *m_Managers[ManagerContext::kPlayerSettings];
    // "World" does exist, so the finder succeeds and the refusal comes from the class: Texture2D
    // is neither a game object's class nor a component's.
    EXPECT_EQ(Set(player, R"({"defaultCursor": "World"})"),
              "$.f.defaultCursor: refers to a Texture2D, which a game object of the scene can not be");
    // The same value was accepted above; only the reserved list makes the difference.
    EXPECT_EQ(Set(transform, R"({"m_Father": "World"})", {"m_Father"}),
              "$.f.m_Father: is set by the description's structure, not as a field");
}

TEST_F(JsonFieldTransferTest, RefusesUnknownFieldsWrongTypesAndValuesOutOfRange)
{
    Transform& transform = *m_Tower.QueryComponentTransform();
    auto& player = *static_cast<PlayerSettings*>(m_Managers[ManagerContext::kPlayerSettings]);
    auto& time = *m_Managers[ManagerContext::kTimeManager];
    // Each case breaks one rule. 2147483648 is one above the int maximum but still fits int64_t,
    // so it reaches the range check, while 2.5 already fails as no integer. -1 is an integer but
    // not an unsigned one, so it is reported as out of range. Names with spaces appear in brackets
    // and quotes in the path.
    struct Case
    {
        Object* object;
        const char* fields;
        const char* error;
    } cases[] = {
        {&transform, R"({"m_Position": [1, 2, 3]})", "$.f.m_Position: unknown field of Transform"},
        {&transform, R"({"m_LocalPosition": {"w": 1}})", "$.f.m_LocalPosition.w: unknown field of Vector3f"},
        {&transform, R"({"m_LocalPosition": [1, 2]})", "$.f.m_LocalPosition: expects 3 values (Vector3f)"},
        {&transform, R"({"m_LocalPosition": {"x": "1"}})", "$.f.m_LocalPosition.x: expects a number (float)"},
        {&transform, R"({"m_LocalPosition": {"x": 1e39}})", "$.f.m_LocalPosition.x: is out of range for float"},
        {&player, R"({"productName": 7})", "$.f.productName: expects a string"},
        {&player, R"({"usePlayerLog": 1})", "$.f.usePlayerLog: expects true or false (bool)"},
        {&player, R"({"defaultScreenWidth": 2.5})", "$.f.defaultScreenWidth: expects an integer (int)"},
        {&player, R"({"defaultScreenWidth": 2147483648})",
         "$.f.defaultScreenWidth: is out of range for int (-2147483648 to 2147483647)"},
        {&player, R"({"xboxSpeechDB": -1})", "$.f.xboxSpeechDB: is out of range for unsigned int (0 to 4294967295)"},
        {&player, R"({"companyName": "A", "companyName": "B"})", "$.f.companyName: is given twice"},
        {&player, R"({"Override IPod Music": "yes"})", "$.f[\"Override IPod Music\"]: expects true or false (bool)"},
        {&time, R"({"Fixed Timestep": [0.02]})", "$.f[\"Fixed Timestep\"]: expects a number (float)"},
        {&time, R"([1])", "$.f: expects an object of the fields of TimeManager"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        // A copy as std::string, so the comparison after the call is by content and does not
        // depend on the player's own buffer.
        const std::string before = player.productName.c_str();
        EXPECT_EQ(Set(*c.object, c.fields), c.error);
        // A refused set leaves the object as it was.
        EXPECT_EQ(player.productName.c_str(), before);
    }
}

TEST_F(JsonFieldTransferTest, HugeArraysAreRefusedBeforeTheyAreBuilt)
{
    auto& build = *m_Managers[ManagerContext::kBuildSettings];
    std::string scenes = "[";
    // The <= makes one element more than the limit: 1048576 + 1 = 1048577. The comma is left out
    // before the first.
    for (int i = 0; i <= (1 << 20); ++i)
        scenes += i ? ",\"\"" : "\"\"";
    scenes += "]";
    // The elements are valid empty strings, so only their number can cause this error.
    EXPECT_EQ(Set(build, "{\"scenes\": " + scenes + "}"),
              "$.f.scenes: has 1048577 elements; at most 1048576 are allowed");
}
} // namespace

TEST_F(JsonFieldTransferTest, AssetReferencesNameAnAssetOfTheReferencedClass)
{
    Texture2D& cursor = m_Builder.CreateObject<Texture2D>();
    m_Assets["Cursor"] = &cursor;
    // The finder returns this game object for "Tower" without looking at the class, so the refusal
    // has to come from the IsDerivedFrom check in ResolveAssetReference.
    m_Assets["Tower"] = &m_Tower; // an asset of another class
    PlayerSettings& player = *static_cast<PlayerSettings*>(m_Managers[ManagerContext::kPlayerSettings]);
    const struct
    {
        const char* fields;
        const char* fault;
    } cases[] = {
        {R"({"defaultCursor": {"asset": "Cursor"}})", ""},
        {R"({"defaultCursor": {"asset": "Missing"}})",
         "$.f.defaultCursor: refers to the asset \"Missing\", but the game has no Texture2D of that name"},
        {R"({"defaultCursor": {"asset": "Tower"}})",
         "$.f.defaultCursor: refers to the asset \"Tower\", but the game has no Texture2D of that name"},
        {R"({"defaultCursor": {}})", "$.f.defaultCursor: an asset reference names its asset (\"asset\")"},
        {R"({"defaultCursor": {"asset": 3}})", "$.f.defaultCursor.asset: expects a string (asset name)"},
        {R"({"defaultCursor": {"asset": "Cursor", "path": "x"}})", "$.f.defaultCursor.path: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        // Cleared for each case. Otherwise the cursor set by the first case would remain, and the
        // check for 0 after a refusal would fail.
        player.defaultCursor = PlayerSettings::TexturePPtr();
        const std::string fault = Set(player, c.fields);
        // An empty expected fault marks the case that must succeed.
        if (*c.fault == 0)
        {
            EXPECT_EQ(fault, "");
            // Shows that the instance ID written into the rebuilt form comes back through the
            // object's own Transfer.
            EXPECT_EQ(player.defaultCursor.GetInstanceID(), cursor.GetInstanceID());
        }
        else
        {
            // rfind from position 0 tests for a prefix. The last case gives only the path, leaving
            // the wording of that message open.
            EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
            EXPECT_EQ(player.defaultCursor.GetInstanceID(), 0) << "unchanged";
        }
    }
}
