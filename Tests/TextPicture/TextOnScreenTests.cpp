// The text picture game (Tools/GameBuilder/TestGames/TextPicture) played in
// a window on a private Xvfb, drawn by Mesa: a TextMesh under an
// orthographic camera of one unit per pixel and a pixel-correct GUIText,
// both in the built-in font at its size 16, white on black. The test makes
// its own picture: FreeType renders each glyph of DejaVu Sans (the file the
// built-in font is made from) unhinted at 16 pixels, and the glyphs are
// placed as text layout places them: the pen moves by the advance rounded
// to a pixel, a glyph's left edge is the pen plus its bearing, and its top
// lies the rounded ascent below the line's top, less its own top bearing.
// The window must match within 8 of 255 on all but 1% of its pixels.
// The game's quality level filters per texture: forced anisotropy (the
// default level's) makes Mesa's software sampler spread the glyphs even
// at one texel per pixel, which is the driver's, not the text's.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenDevices.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace
{
constexpr int kTolerance = 8;
constexpr double kAllowedShare = 0.01;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kFontSize = 16;
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Adds the text's glyphs, white by their coverage, with the line's top-left
// corner at image column left and row top (rows counted from the top).
bool DrawText(FT_Face face, const std::string& text, int left, int top, PictureImage& image, std::string& error)
{
    // The layout's ascent: the font's ascender at 16 pixels, rounded.
    const int ascent = int(std::floor(16.0f * float(face->ascender) / float(face->units_per_EM) + 0.5f));
    int pen = 0;
    for (char c : text)
    {
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(c)), FT_LOAD_NO_HINTING) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        {
            error = std::string("FreeType can not render '") + c + "'";
            return false;
        }
        const FT_GlyphSlot g = face->glyph;
        const int x0 = left + pen + g->bitmap_left;
        const int y0 = top + ascent - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned column = 0; column < g->bitmap.width; ++column)
            {
                const int x = x0 + int(column), y = y0 + int(row);
                if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                    continue;
                const uint8_t coverage = g->bitmap.buffer[int(row) * g->bitmap.pitch + int(column)];
                uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = std::max(p[k], coverage);
            }
        pen += int(std::floor(float(g->metrics.horiAdvance) / 64.0f + 0.5f));
    }
    return true;
}

struct PlacedText
{
    const char* text;
    int left, top;
};

// A black picture with the texts in DejaVu Sans at 16 pixels; false with the
// error when FreeType fails.
bool TextsPicture(std::initializer_list<PlacedText> texts, PictureImage& image, std::string& error)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FreeType does not start";
        return false;
    }
    bool drawn =
        FT_New_Face(library, kFontFile, 0, &face) == 0 && FT_Set_Char_Size(face, 0, kFontSize * 64, 72, 72) == 0;
    if (!drawn)
        error = std::string("FreeType can not open ") + kFontFile;
    image.width = kWindowWidth;
    image.height = kWindowHeight;
    image.pixels.assign(size_t(kWindowWidth) * kWindowHeight * 4, 0);
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    for (const PlacedText& placed : texts)
        drawn = drawn && DrawText(face, placed.text, placed.left, placed.top, image, error);
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return drawn;
}
} // namespace

TEST(TextOnScreen, TheWindowShowsBothTextsAsFreeTypeDrawsTheirGlyphs)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TEXT_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    // The reference, before the player runs. The TextMesh: its top-left
    // corner at world (-140, 80), the screen's centre at world (0, 0): column
    // 160 - 140, row 120 - 80. The GUIText at (0.0625, 0.25) of the screen:
    // pixel (20, 60) from the bottom, so row 240 - 60 from the top.
    PictureImage expected;
    std::string error;
    ASSERT_TRUE(TextsPicture({{"Hello, glyphs", 20, 40}, {"Quelt text 42", 20, 180}}, expected, error)) << error;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(game.Started());
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "Text drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("Text drawn"), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    on_screen_game::ExpectWindowMatches(screen, game, 10, expected, kTolerance, kAllowedShare, work.path, "text");
}

// The described text mesh game (Tools/GameBuilder/TestGames/TextMeshPicture):
// two TextMeshes and no script, each beside a MeshRenderer whose description
// names no material, one in the built-in font and one in a described font of
// the same file and size: the builder gives each renderer its font's
// material, so both show, at world (-140, 80) and (-140, -20) under the same
// camera as above. On the Core device and on the Direct3D 11 device with the
// validation layer on.
using DescribedTextMesh = on_screen_game::OnScreenDeviceTest;

TEST_P(DescribedTextMesh, ShowsWithNoScriptInItsFontsMaterial)
{
    PictureImage expected;
    std::string error;
    ASSERT_TRUE(TextsPicture({{"No script here", 20, 40}, {"Body font 16", 20, 140}}, expected, error)) << error;
    const std::string started = Play(QUELT_WORK_BASE, "mesh", QUELT_GAMEBUILDER, QUELT_TEXT_MESH_GAME, QUELT_PLAYER,
                                     kWindowWidth, kWindowHeight);
    ASSERT_EQ(started, "");
    // No script says when: the first frames come once the player is up.
    on_screen_game::ExpectWindowMatches(*m_Screen, *m_Game, on_screen_game::kScriptLineSeconds, expected, kTolerance,
                                        kAllowedShare, m_Work->path, std::string("text-mesh-") + GetParam().name);
    on_screen_game::ExpectOnScreenDeviceLog(GetParam(), on_screen_game::ReadText(m_Work->Log()));
}

INSTANTIATE_TEST_SUITE_P(TextOnScreen, DescribedTextMesh, ::testing::ValuesIn(on_screen_game::kCoreAndDirect3D11),
                         on_screen_game::OnScreenDeviceName);
