// The description's prefabs: each names its place when it is refused (its
// GUID, its resource path, its objects).
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// Runs the whole builder on a small description in which only the prefabs vary, so a fault can
// come only from the text a case passes in.
class DescriptionPrefabsTest : public GameDataTest
{
protected:
    // The fault, or "" when the game was written.
    std::string Write(const std::string& prefabs)
    {
        const std::string description = m_Folder / "Game.json";
        // The asset "Notes/Intro" is there for the case that claims the same resource path in
        // other letter case. The stream is a temporary, so the file is flushed and closed at the
        // end of this statement, before the builder reads it.
        std::ofstream(description) << R"({"scenes": [{"name": "Main"}],
            "assets": [{"name": "Notes/Intro", "class": "TextAsset", "text": "hello"}], "prefabs": )"
                                   << prefabs << "}";
        GameDescriptionOptions options;
        options.useManagedRuntime = false;
        std::string error;
        return WriteGameFromDescription(description.c_str(), (m_Folder / "Game").c_str(), options, &error) ? "" : error;
    }
};
} // namespace

// Covers the shape of the list, unknown keys, the single root, resource paths and GUIDs. Both
// uniqueness rules ignore letter case: "enemies/grunt" collides with "Enemies/Grunt", and a GUID
// in capitals with the same one in small letters.
TEST_F(DescriptionPrefabsTest, BadPrefabsNameTheirPlace)
{
    const struct
    {
        // The JSON value placed after "prefabs":, so it need not be an array.
        const char* prefabs;
        // The expected start of the fault, with the JSON path first; "" means that the game must
        // be written. The first case shows that resource and guid may both be left out.
        const char* fault;
    } cases[] = {
        {R"([{"resource": "Enemies/Grunt", "objects": [{"name": "Grunt"}]},
             {"resource": "Pickups/Coin", "guid": "0123456789abcdef0123456789abcdef",
              "objects": [{"name": "Coin"}, {"name": "Shine", "parent": "Coin"}]},
             {"objects": [{"name": "Field Only"}]}])",
         ""},
        {R"({"resource": "A"})", "$.prefabs: expects an array of prefabs"},
        {R"([{"resource": "A", "objects": [{"name": "A"}], "name": "A"}])",
         "$.prefabs[0].name: unknown key of a prefab"},
        {R"([{"resource": "A", "objects": [{"name": "A"}, {"name": "B"}]}])",
         "$.prefabs[0].objects: a prefab has exactly one root object"},
        {R"([{"resource": 3, "objects": [{"name": "A"}]}])", "$.prefabs[0].resource: expects a resource path"},
        {R"([{"resource": "", "objects": [{"name": "A"}]}])",
         "$.prefabs[0].resource: the resource path \"\" is not one Resources.Load finds"},
        {R"([{"resource": "/A", "objects": [{"name": "A"}]}])",
         "$.prefabs[0].resource: the resource path \"/A\" is not one Resources.Load finds"},
        {R"([{"resource": "A/", "objects": [{"name": "A"}]}])",
         "$.prefabs[0].resource: the resource path \"A/\" is not one Resources.Load finds"},
        {R"([{"resource": "A//B", "objects": [{"name": "A"}]}])",
         "$.prefabs[0].resource: the resource path \"A//B\" is not one Resources.Load finds"},
        {R"([{"resource": "A\\B", "objects": [{"name": "A"}]}])",
         "$.prefabs[0].resource: the resource path \"A\\\\B\" is not one Resources.Load finds"},
        {R"([{"resource": "notes/INTRO", "objects": [{"name": "A"}]}])",
         "$.prefabs[0].resource: the resource path \"notes/intro\" is taken by an asset or another prefab"},
        {R"([{"resource": "Enemies/Grunt", "objects": [{"name": "A"}]},
             {"resource": "enemies/grunt", "objects": [{"name": "B"}]}])",
         "$.prefabs[1].resource: the resource path \"enemies/grunt\" is taken by an asset or another prefab"},
        {R"([{"guid": "0123", "objects": [{"name": "A"}]}])", "$.prefabs[0].guid: expects 32 hexadecimal digits"},
        {R"([{"guid": "0123456789abcdef0123456789abcdef", "objects": [{"name": "A"}]},
             {"guid": "0123456789ABCDEF0123456789ABCDEF", "objects": [{"name": "B"}]}])",
         "$.prefabs[1].guid: another prefab has this GUID"},
    };
    for (const auto& c : cases)
    {
        // Names the failing case by its JSON, as all cases share the same expectations below.
        SCOPED_TRACE(c.prefabs);
        const std::string fault = Write(c.prefabs);
        // Faults are compared by prefix, since a message may go on after the expected text. An
        // empty prefix would match any fault, so the good case needs its own exact comparison.
        if (*c.fault == 0)
            EXPECT_EQ(fault, "");
        else
            EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}
