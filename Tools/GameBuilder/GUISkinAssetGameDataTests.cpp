// The built-in game skin of a game with scripts: its textures are the flat
// team-made images, and it is stored as a GUISkin behaviour whose six styles
// and font refer into the built-in resources.
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Tools/GameBuilder/DumpCommand.h"
#include "Tools/GameBuilder/GUISkinAsset.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/PngImageFile.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
class GUISkinAssetTest : public GameDataTest
{
};

// The command's result is not looked at: a dump that fails shows up as text the caller cannot
// find. Its error output goes to a temporary file that vanishes on closing.
std::string GUISkinDump(const std::string& path)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr)
        return std::string();
    RunDumpCommand(path.c_str(), false, out, err);
    // The memory stream sets the text pointer and size only on a flush or close, so it must be
    // closed before they are read. The buffer is then the caller's to free.
    std::fclose(out);
    std::fclose(err);
    std::string dumped(text != nullptr ? text : "", size);
    std::free(text);
    return dumped;
}
} // namespace

TEST_F(GUISkinAssetTest, SkinTexturesAreFlatAndOtherNamesAreNoSkinTexture)
{
    struct Case
    {
        const char* row;
        bool skin;
        int r, g, b;
    };
    // The scrollbar has no colour row and so proves the 128 fallback. The skin's own row has the
    // prefix yet is no texture, and the last name lacks the prefix.
    const Case cases[] = {
        {"GameSkin/box.png", true, 60, 60, 60},        {"GameSkin/button active.png", true, 40, 40, 40},
        {"GameSkin/window on.png", true, 50, 50, 70},  {"GameSkin/vertical scrollbar.png", true, 128, 128, 128},
        {"GameSkin/GameSkin.guiskin", false, 0, 0, 0}, {"Soft.psd", false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        RgbaImage image;
        ASSERT_EQ(MakeGUISkinImage(c.row, image), c.skin) << c.row;
        if (!c.skin)
            continue;
        // An empty image would pass the pixel loop without a single check.
        ASSERT_GT(image.width, 0);
        for (size_t i = 0; i < image.pixels.size(); i += 4)
        {
            ASSERT_EQ(image.pixels[i], c.r) << c.row;
            ASSERT_EQ(image.pixels[i + 1], c.g) << c.row;
            ASSERT_EQ(image.pixels[i + 2], c.b) << c.row;
            ASSERT_EQ(image.pixels[i + 3], 255) << c.row;
        }
    }
}

TEST_F(GUISkinAssetTest, AGameWithScriptsStoresTheSkinsStylesAndFont)
{
#if defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "Mono does not run under ThreadSanitizer (signal-based thread suspension)";
#endif
    if (IsScriptingRuntimeLoaded())
        GTEST_SKIP() << "a runtime is loaded in this process; run this case alone";
    const std::string description = m_Folder / "Game.json";
    // The smallest script that will do: the description needs one to list and a component that
    // uses it, while the checks look only at the built-in resources.
    std::ofstream(m_Folder / "Empty.cs") << "public class Empty : QueltEngine.MonoBehaviour {}\n";
    std::ofstream(description)
        << R"({"scenes": [{"name": "Main", "objects": [{"name": "E", "components": [{"class": "Empty"}]}]}],)"
        << R"( "scripts": ["Empty.cs"]})";
    std::string error;
    ASSERT_TRUE(
        WriteGameFromDescription(description.c_str(), (m_Folder / "Game").c_str(), GameDescriptionOptions(), &error))
        << error;
    const std::string dumped = GUISkinDump(m_Folder / "Game/Resources/quelt default resources");
    const size_t skin = dumped.find("Object 11000:");
    ASSERT_NE(skin, std::string::npos) << "no skin behaviour";
    // The slice ends where the next object starts, so that no match comes from a neighbour. Were
    // the skin the last object, the search would give npos and substr would run to the end of the
    // text.
    const size_t next = dumped.find("  Object ", skin + 1);
    const std::string text = dumped.substr(skin, next - skin);
    // Its script is the engine's GUISkin (local 12001), its font the built-in one.
    EXPECT_NE(text.find("m_PathID (SInt64) = 12001"), std::string::npos) << text;
    // Matching all three lines as one string ties the identifier to the font field; the same
    // number elsewhere in the object would not do.
    EXPECT_NE(text.find("m_Font (PPtr<$Font>)\n        m_FileID (int) = 0\n        m_PathID (SInt64) = 10102"),
              std::string::npos)
        << text;
    for (const char* style : {"m_box", "m_button", "m_label", "m_toggle", "m_textField", "m_window"})
        EXPECT_NE(text.find(std::string(style) + " (GUIStyle)"), std::string::npos) << style;
    for (const char* name : {"box", "button", "label", "toggle", "textfield", "window"})
        EXPECT_NE(text.find("m_Name (string) = \"" + std::string(name) + "\""), std::string::npos) << name;
    // The button's normal, hover and active states show their textures.
    const size_t button = text.find("m_button (GUIStyle)");
    ASSERT_NE(button, std::string::npos);
    // Cut at the first border after the button's start, which leaves its states only. Without the
    // cut, an identifier used by a later style could satisfy the check.
    const std::string states = text.substr(button, text.find("m_Border", button) - button);
    // Only the presence of each identifier is checked, not which state holds it.
    for (const char* local : {"11006", "11003", "11002"})
        EXPECT_NE(states.find(std::string("m_PathID (SInt64) = ") + local), std::string::npos) << local;
}
