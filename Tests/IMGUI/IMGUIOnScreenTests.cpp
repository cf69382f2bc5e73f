// Described games whose OnGUI draws with the GUI, played in a window on a
// private Xvfb and drawn by Mesa, against pictures made here: a red box on
// a white texture, the built-in skin's box, button and window, and buttons
// inside groups and a window.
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
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Serves twice: as the difference per pixel that picture comparisons put up with, and as how far a
// pixel's red must rise above the button's before SkinInkIn counts it towards the ink's box.
constexpr int kTolerance = 8;
// One hundredth of the 320 by 240 window is 768 pixels, more than a short label covers, so a
// picture match alone says little about a label; the tests below weigh the label's ink as well.
constexpr double kAllowedShare = 0.01;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

PictureImage ExpectedPicture()
{
    PictureImage image;
    image.width = kWindowWidth;
    image.height = kWindowHeight;
    // Four bytes a pixel, red first and alpha last; green and blue keep the zero set here. The
    // size_t cast makes the product be taken in size_t rather than int.
    image.pixels.assign(size_t(kWindowWidth) * kWindowHeight * 4, 0);
    // The script's rect (40.4, 30.6, 100, 50).
    const int x0 = int(std::floor(40.4 + 0.5)), y0 = int(std::floor(30.6 + 0.5));
    // The far edges are snapped on their own, not got from a rounded size: 40.4 + 100 gives 140
    // and 30.6 + 50 gives 81, so with x0 = 40 and y0 = 31 the box covers x 40 to 139 and y 31 to
    // 80.
    const int x1 = int(std::floor(140.4 + 0.5)), y1 = int(std::floor(80.6 + 0.5));
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            uint8_t* p = &image.pixels[(size_t(y) * kWindowWidth + size_t(x)) * 4];
            p[0] = x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : 0;
            p[3] = 255;
        }
    return image;
}
} // namespace

// Builds the game into a work folder, plays it on the private display, waits until its script logs
// that it drew, then captures the window until a picture matches or the tries run out.
TEST(IMGUIOnScreen, TheBoxIsDrawnAtItsSnappedRect)
{
    // Declared before the folder, the capture and the game, so it is destroyed after them; keep
    // that order when adding locals.
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_IMGUI_PICTURE_GAME, QUELT_PLAYER);
    // An empty string means the build went well; otherwise the string is the message to show.
    ASSERT_TRUE(built.empty()) << built;

    // Set before the player starts, since a child process takes its display from the environment;
    // the capture is given the name directly.
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, {}));
    ASSERT_TRUE(game.Started());
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "GUI drawn", game, on_screen_game::kScriptLineSeconds);
    // The wait hands back the log whether or not the line came, so the text itself has to be
    // searched.
    ASSERT_NE(text.find("GUI drawn"), std::string::npos) << "the script did not draw; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    const PictureImage expected = ExpectedPicture();
    PictureImage captured;
    ImageDifference difference;
    // The callback leaves its last comparison in difference, so the checks and messages after the
    // loop describe the last picture that was compared.
    on_screen_game::CaptureUntilMatch(screen, game, 10, captured,
                                      [&](const PictureImage& image)
                                      {
                                          difference = CompareImages(expected, image, kTolerance);
                                          return difference.Matches(kAllowedShare);
                                      });
    // The pictures are kept before the checks, because a failing ASSERT leaves the test at once
    // and its message points to them.
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, expected, work.path, "imgui-box");
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << work.path;
}

// The built-in skin's box, button "OK" and window, with the button's label
// drawn from FreeType's own glyphs; xdotool clicks the button, presses it and
// lets go outside, and drags the window by its strip.
namespace
{
// The skin's flat textures and its light text, as the skin is described.
struct SkinPictureColour
{
    uint8_t r, g, b;
};
constexpr SkinPictureColour kSkinBox = {60, 60, 60};
constexpr SkinPictureColour kSkinButton = {100, 100, 100};
constexpr SkinPictureColour kSkinWindow = {50, 50, 70};
// A share of 255, used for red, green and blue alike: the text is grey, about 229.5 before
// rounding.
constexpr float kSkinText = 0.9f;
// The button's padding (left, right, top, bottom), the font's size and file.
constexpr int kSkinButtonPadding[4] = {6, 6, 3, 3};
constexpr int kSkinFontSize = 16;
constexpr char kSkinFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Rounds to the nearest pixel with halves going up, also below zero: 30.6 gives 31, 120.4 gives
// 120 and -0.5 gives 0, where std::lround would give -1.
int SkinSnap(double v)
{
    return int(std::floor(v + 0.5));
}

// Snaps the four edges rather than the size, then fills up to but not including the far ones. The
// button at (30.6, 120.4) sized 80 by 30 becomes x 31 to 110 and y 120 to 149. Parts outside the
// picture are clipped, and pixels are overwritten without blending, so a later fill covers an
// earlier one.
void SkinFill(PictureImage& image, double x, double y, double w, double h, SkinPictureColour c)
{
    const int x0 = SkinSnap(x), y0 = SkinSnap(y), x1 = SkinSnap(x + w), y1 = SkinSnap(y + h);
    for (int py = std::max(y0, 0); py < std::min(y1, image.height); ++py)
        for (int px = std::max(x0, 0); px < std::min(x1, image.width); ++px)
        {
            uint8_t* p = &image.pixels[(size_t(py) * size_t(image.width) + size_t(px)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
}

// One glyph of the label: its unhinted bitmap at the font's size, where
// the layout puts it (pen x and bitmap left; baseline less bitmap top).
struct SkinGlyph
{
    // All in whole pixels; top counts upwards from the baseline to the bitmap's first row, so it
    // is subtracted when the glyph is placed.
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    // One byte a pixel from 0 to 255, row after row with no padding, width * rows in all; empty
    // for a glyph without ink, such as a space.
    std::vector<uint8_t> coverage;
};

struct SkinLabel
{
    std::vector<SkinGlyph> glyphs;
    double lineHeight = 0, ascent = 0;
    // Stays false when FreeType or the font can not be opened and goes back to false when a glyph
    // fails; glyphs may then hold only part of the text, so check this before using the rest.
    bool ok = false;
};

// Each char is looked up as one code point, so the text must be plain ASCII. A character the font
// lacks is no failure: FreeType gives index 0, the font's missing-glyph shape.
SkinLabel SkinLabelGlyphs(const char* text)
{
    SkinLabel label;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return label;
    if (FT_New_Face(library, kSkinFontFile, 0, &face) == 0)
    {
        // FreeType takes the size in 64ths of a point, so 16 becomes 1024; at 72 dots an inch a
        // point is a pixel, which makes the font size a pixel size.
        FT_Set_Char_Size(face, 0, kSkinFontSize * 64, 72, 72);
        // The line's height and ascent in pixels, from the font's design units.
        label.lineHeight = double(face->height) * kSkinFontSize / face->units_per_EM;
        // Kept as a fraction and only snapped in SkinDrawLabel. In a face with 2048 units to the
        // EM, an ascender of 1024 units would give 8 pixels.
        label.ascent = double(face->ascender) * kSkinFontSize / face->units_per_EM;
        label.ok = true;
        for (const char* c = text; *c != 0 && label.ok; ++c)
        {
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(*c)), FT_LOAD_NO_HINTING) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            {
                // Leaves the loop rather than the function, so that the face and the library are
                // still released below.
                label.ok = false;
                break;
            }
            // The face has a single glyph slot that the next load overwrites, so the measures and
            // the bitmap are copied out before the loop goes on.
            const FT_GlyphSlot g = face->glyph;
            SkinGlyph glyph;
            glyph.left = g->bitmap_left;
            glyph.top = g->bitmap_top;
            glyph.width = int(g->bitmap.width);
            glyph.rows = int(g->bitmap.rows);
            // The advance comes in 64ths of a pixel and is rounded as SkinSnap does: 640 gives 10,
            // 800 is 12.5 and gives 13. Whole advances keep every glyph on a whole pixel.
            glyph.advance = int(std::floor(double(g->metrics.horiAdvance) / 64.0 + 0.5));
            // Rows in FreeType's bitmap lie pitch bytes apart, which may be more than the width;
            // copying pixel by pixel drops that padding.
            for (int y = 0; y < glyph.rows; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    glyph.coverage.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x]);
            label.glyphs.push_back(std::move(glyph));
        }
        // The face goes before the library that owns it; FT_Done_FreeType would release the face
        // too, and a later FT_Done_Face would touch freed memory.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return label;
}

// The label centred (or at the left) in the button's content rect, its
// glyphs blended over the button's colour in the skin's text colour; the
// label's ink box out.
void SkinDrawLabel(PictureImage& image, const SkinLabel& label, double bx, double by, double bw, double bh,
                   SkinPictureColour under, int box[4], bool leftAligned = false)
{
    // The rect is snapped first and the padding taken from the snapped one. For the button at
    // (30.6, 120.4) sized 80 by 30 this gives x = 31, y = 120, w = 80, h = 30, and so a content
    // rect at (37, 123) of 68 by 24.
    const int x = SkinSnap(bx), y = SkinSnap(by);
    const int w = SkinSnap(bx + bw) - x, h = SkinSnap(by + bh) - y;
    const double px = x + kSkinButtonPadding[0], py = y + kSkinButtonPadding[2];
    const double pw = w - kSkinButtonPadding[0] - kSkinButtonPadding[1];
    const double ph = h - kSkinButtonPadding[2] - kSkinButtonPadding[3];
    int textWidth = 0;
    for (const SkinGlyph& g : label.glyphs)
        textWidth += g.advance;
    const int textHeight = SkinSnap(label.lineHeight);
    // Centred, a text 25 pixels wide in that 68 pixel content starts at 21.5 + 37 = 58.5, snapped
    // to 59; left-aligned it starts at 37. The offset and the origin are added before snapping, so
    // there is one rounding, not two.
    int pen = SkinSnap((leftAligned ? 0.0 : (pw - textWidth) * 0.5) + px);
    // Centres the line's height, not the ink, and does so for left-aligned labels too. A 19 pixel
    // line in 24 pixels of content starts at 2.5 + 123 = 125.5, snapped to 126.
    const int top = SkinSnap((ph - textHeight) * 0.5 + py);
    // The layout lowers a line by its ascent, snapped.
    const int baseline = top + SkinSnap(label.ascent);
    const double text = kSkinText * 255.0;
    // An inside-out box that the first pixel replaces. If nothing is drawn, left stays greater
    // than right, which the tests check as "no ink".
    box[0] = box[1] = 1 << 20;
    box[2] = box[3] = -(1 << 20);
    for (const SkinGlyph& g : label.glyphs)
    {
        for (int gy = 0; gy < g.rows; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
            {
                const int ix = pen + g.left + gx, iy = baseline - g.top + gy;
                // Pixels outside the picture are neither drawn nor counted in the box.
                if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height)
                    continue;
                const double a = g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)] / 255.0;
                uint8_t* p = &image.pixels[(size_t(iy) * size_t(image.width) + size_t(ix)) * 4];
                // Blends with the colour passed in, not with what the picture holds, so the button
                // must have been filled with that same colour. Coverage 128 over the button's 100
                // gives 229.5 * 0.502 + 100 * 0.498, about 165.
                p[0] = uint8_t(std::lround(text * a + under.r * (1 - a)));
                p[1] = uint8_t(std::lround(text * a + under.g * (1 - a)));
                p[2] = uint8_t(std::lround(text * a + under.b * (1 - a)));
                // The box takes in every pixel of a glyph's bitmap, also those with zero coverage;
                // its far edges are one past the last pixel.
                box[0] = std::min(box[0], ix);
                box[1] = std::min(box[1], iy);
                box[2] = std::max(box[2], ix + 1);
                box[3] = std::max(box[3], iy + 1);
            }
        // Done for glyphs without a bitmap as well, so that a space still moves the pen.
        pen += g.advance;
    }
}

// The window's picture before anything draws: opaque black.
PictureImage SkinBlackPicture()
{
    PictureImage image;
    image.width = kWindowWidth;
    image.height = kWindowHeight;
    image.pixels.assign(size_t(kWindowWidth) * kWindowHeight * 4, 0);
    // Starts at the first alpha byte and steps over whole pixels, leaving the colours at zero.
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

// The window's place is a parameter so that one function gives the pictures from before and after
// the drag. labelBox is filled on the way and does not depend on that place.
PictureImage SkinPicture(const SkinLabel& label, double windowX, double windowY, int labelBox[4])
{
    PictureImage image = SkinBlackPicture();
    // The script's rects, as it gives them.
    SkinFill(image, 10.4, 10.6, 120, 60, kSkinBox);
    SkinFill(image, 30.6, 120.4, 80, 30, kSkinButton);
    SkinDrawLabel(image, label, 30.6, 120.4, 80, 30, kSkinButton, labelBox);
    SkinFill(image, windowX, windowY, 120, 80, kSkinWindow);
    return image;
}

// The label's ink over the button's colour inside a box: its mass (the sum of
// the red channel above the button's) and the box of the pixels more than
// the tolerance above it.
struct SkinInk
{
    double mass = 0;
    // Left, top, right, bottom, with the last two one past the ink; starts inside out, so an empty
    // ink can not be close to a real one.
    int box[4] = {1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
};

// Reading red alone is enough because the button and its text are both grey. The base colour is
// fixed to the button's, so a box that reaches beyond the button would be measured wrongly.
SkinInk SkinInkIn(const PictureImage& image, const int box[4], int tolerance)
{
    SkinInk ink;
    // A box that leaves the picture, or a picture without a size, gives an empty ink, which
    // SkinLabelMatches turns down.
    if (image.width <= 0 || box[0] < 0 || box[1] < 0 || box[2] > image.width || box[3] > image.height)
        return ink;
    for (int y = box[1]; y < box[3]; ++y)
        for (int x = box[0]; x < box[2]; ++x)
        {
            const int above = int(image.At(x, y)[0]) - int(kSkinButton.r);
            // Every rise above the button counts towards the mass, while only one beyond the
            // tolerance moves the box. With a tolerance of 8, red 105 adds 5 and leaves the box
            // alone; red 109 adds 9 and may widen it.
            ink.mass += std::max(above, 0);
            if (above > tolerance)
            {
                ink.box[0] = std::min(ink.box[0], x);
                ink.box[1] = std::min(ink.box[1], y);
                ink.box[2] = std::max(ink.box[2], x + 1);
                ink.box[3] = std::max(ink.box[3], y + 1);
            }
        }
    return ink;
}

// The glyphs are where the layout puts them (their ink's box within a pixel
// of FreeType's) and as heavy (within 15%): the font texture's sampling may
// soften their edges.
bool SkinLabelMatches(const SkinInk& expected, const SkinInk& captured)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(expected.box[i] - captured.box[i]) > 1)
            return false;
    // The expected mass must be above zero, or two empty inks, whose boxes are equal, would match.
    // For an expected mass of 2000 the captured one may lie from 1700 to 2300.
    return expected.mass > 0 && std::fabs(captured.mass - expected.mass) <= 0.15 * expected.mass;
}

// Counts places where the text occurs, not whole lines, so a longer log line that contains it
// counts too.
size_t SkinCount(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

bool SkinXdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return on_screen_game::RunToEnd(command, 10.0) == 0;
}

// The log once it holds the line that many times.
std::string SkinWaitForCount(const on_screen_game::OwnFolder& work, const std::string& line, size_t count,
                             ChildProcess& game)
{
    const auto start = std::chrono::steady_clock::now();
    std::string text = on_screen_game::ReadText(work.Log());
    // Also ends when the game stops or after 20 seconds, and then returns the log without the
    // line, so callers must count again. The count runs from the start of the log: the second
    // release is waited for with 2, not 1.
    while (SkinCount(text, line) < count && game.Running() && on_screen_game::SecondsSince(start) < 20)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = on_screen_game::ReadText(work.Log());
    }
    return text;
}
} // namespace

TEST(IMGUIOnScreen, TheSkinsBoxButtonAndWindowDrawAndTheButtonAndWindowAnswerThePointer)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "no xdotool (Tools/install-dependencies.sh installs it)";
    // Made before the game is built, so a missing font ends the test early.
    const SkinLabel label = SkinLabelGlyphs("OK");
    ASSERT_TRUE(label.ok) << "FreeType could not open " << kSkinFontFile;
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "skin");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_IMGUI_SKIN_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, {}));
    ASSERT_TRUE(game.Started());
    std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "GUI drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("GUI drawn"), std::string::npos) << "the script did not draw; log:\n" << text;

    int labelBox[4];
    const PictureImage before = SkinPicture(label, 150.4, 100.6, labelBox);
    ASSERT_LT(labelBox[0], labelBox[2]) << "the label has no ink";
    // The label's own pixels, with two pixels around them.
    const int around[4] = {labelBox[0] - 2, labelBox[1] - 2, labelBox[2] + 2, labelBox[3] + 2};
    // The expected ink is measured from the drawn picture by the same function and tolerance as
    // the captured one, so faint edge pixels are treated alike in both.
    const SkinInk expectedInk = SkinInkIn(before, around, kTolerance);
    PictureImage captured;
    ImageDifference difference;
    SkinInk capturedInk;
    // The whole picture and the label's ink must match in the same capture; both results are kept
    // outside the callback for the messages below.
    on_screen_game::CaptureUntilMatch(screen, game, 10, captured,
                                      [&](const PictureImage& image)
                                      {
                                          difference = CompareImages(before, image, kTolerance);
                                          capturedInk = SkinInkIn(image, around, kTolerance);
                                          return difference.Matches(kAllowedShare) &&
                                                 SkinLabelMatches(expectedInk, capturedInk);
                                      });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, before, work.path, "imgui-skin");
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << work.path;
    EXPECT_TRUE(SkinLabelMatches(expectedInk, capturedInk))
        << "the label's ink " << capturedInk.mass << " in (" << capturedInk.box[0] << "," << capturedInk.box[1] << ")-("
        << capturedInk.box[2] << "," << capturedInk.box[3] << "), FreeType's " << expectedInk.mass << " in ("
        << expectedInk.box[0] << "," << expectedInk.box[1] << ")-(" << expectedInk.box[2] << "," << expectedInk.box[3]
        << "); pictures in " << work.path;

    std::string window;
    {
        // The player's window: the one that shows.
        const std::string ids = work.path.string() + "/windows.txt";
        // A shell is needed for the redirection into the file. The pattern takes any window with a
        // name that is not empty; xdotool prints one id a line and the first is used, and no match
        // leaves the string empty.
        ChildProcess search({"/bin/sh", "-c", "/usr/bin/xdotool search --onlyvisible --name '.+' > '" + ids + "'"});
        search.Wait(10);
        std::istringstream in(on_screen_game::ReadText(ids));
        in >> window;
    }
    ASSERT_FALSE(window.empty()) << "no window to point at";
    // A click inside the button: one click.
    ASSERT_TRUE(SkinXdotool({"mousemove", "--window", window, "60", "135"}));
    // Gives the player time to take in the new pointer place before the press. (60, 135) lies
    // inside the button's x 31 to 110 and y 120 to 149.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(SkinXdotool({"mousedown", "1"}));
    ASSERT_TRUE(SkinXdotool({"mouseup", "1"}));
    text = SkinWaitForCount(work, "mouse up seen", 1, game);
    text = SkinWaitForCount(work, "IMGUI button clicked", 1, game);
    // Exactly one: both a missed click and one counted twice fail here.
    EXPECT_EQ(SkinCount(text, "IMGUI button clicked"), 1u) << text;
    // A press inside released outside: no click.
    ASSERT_TRUE(SkinXdotool({"mousedown", "1"}));
    // The pointer has not moved since the click, so this press starts inside the button again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(SkinXdotool({"mousemove", "--window", window, "300", "230"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(SkinXdotool({"mouseup", "1"}));
    // That no click came can only be judged once the script has seen the second release; checking
    // sooner could pass just because the log was behind.
    text = SkinWaitForCount(work, "mouse up seen", 2, game);
    ASSERT_EQ(SkinCount(text, "mouse up seen"), 2u) << text;
    EXPECT_EQ(SkinCount(text, "IMGUI button clicked"), 1u) << "a press released outside clicked:\n" << text;
    // A drag on the window's strip by (30, 30).
    ASSERT_TRUE(SkinXdotool({"mousemove", "--window", window, "160", "110"}));
    // (160, 110) is 10 pixels right of and 9 below the window's snapped corner (150, 101), which
    // puts it on the strip near the top.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(SkinXdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The drag goes in two steps of (15, 15), together (30, 30): 150.4 and 100.6 become the 180.4
    // and 130.6 that the log line and the next picture expect.
    ASSERT_TRUE(SkinXdotool({"mousemove", "--window", window, "175", "125"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(SkinXdotool({"mousemove", "--window", window, "190", "140"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(SkinXdotool({"mouseup", "1"}));
    text = SkinWaitForCount(work, "window moved to 180.4,130.6", 1, game);
    ASSERT_NE(text.find("window moved to 180.4,130.6"), std::string::npos) << text;

    const PictureImage after = SkinPicture(label, 180.4, 130.6, labelBox);
    // Cleared so that the match from before the drag can not stand in for this one if no new
    // picture is compared.
    difference = ImageDifference();
    on_screen_game::CaptureUntilMatch(screen, game, 10, captured,
                                      [&](const PictureImage& image)
                                      {
                                          difference = CompareImages(after, image, kTolerance);
                                          return difference.Matches(kAllowedShare);
                                      });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, after, work.path, "imgui-skin-dragged");
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << "after the drag " << difference.differing << " of " << difference.pixels << " pixels differ by more than "
        << kTolerance << " (largest " << difference.largest << "); pictures in " << work.path;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    // Neither the key nor the wait is checked; the test's outcome rests on the checks above.
    SkinXdotool({"key", "--window", window, "Escape"});
    game.Wait(10);
}

// Buttons of the built-in skin, centred and left-aligned, at the top level,
// inside a group, inside a layout area and inside a window: every label
// whole, where a top-level button's would be moved by its group's offset
// (FreeType's glyphs, as above), on the Core device and on the Direct3D 11
// device with the validation layer on.
namespace
{
struct GroupedButton
{
    // Used only in the failure message, to tell which button's label is off.
    const char* where;
    double x, y;
    bool leftAligned;
};
// The script's buttons on the screen: its rects plus their groups' origins.
constexpr GroupedButton kGroupedButtons[] = {
    {"top level", 10, 10, false},         {"top level", 10, 45, true},         {"group", 110 + 5, 5 + 5, false},
    {"group", 110 + 5, 5 + 40, true},     {"area", 215 + 5, 5 + 5, false},     {"area", 215 + 5, 5 + 40, true},
    {"window", 60 + 20, 100 + 30, false}, {"window", 60 + 20, 100 + 65, true},
};
// Taken from the table, so a new row also sizes the boxes and inks in the test.
constexpr size_t kGroupedButtonCount = sizeof(kGroupedButtons) / sizeof(kGroupedButtons[0]);
constexpr double kGroupedButtonWidth = 90, kGroupedButtonHeight = 30;

// labelBoxes needs a row for each entry of kGroupedButtons and comes back in the same order.
PictureImage GroupedButtonsPicture(const SkinLabel& label, int labelBoxes[][4])
{
    PictureImage image = SkinBlackPicture();
    // Filled before the buttons, since two of them lie on it: (80, 130) and (80, 165), each 90 by
    // 30, inside x 60 to 189 and y 100 to 209. Filled later, it would cover them.
    SkinFill(image, 60, 100, 130, 110, kSkinWindow);
    for (size_t i = 0; i < kGroupedButtonCount; ++i)
    {
        const GroupedButton& b = kGroupedButtons[i];
        SkinFill(image, b.x, b.y, kGroupedButtonWidth, kGroupedButtonHeight, kSkinButton);
        SkinDrawLabel(image, label, b.x, b.y, kGroupedButtonWidth, kGroupedButtonHeight, kSkinButton, labelBoxes[i],
                      b.leftAligned);
    }
    return image;
}

// The image with the boxes' pixels taken from the reference: the labels in
// them are checked by their ink, which the font texture's sampling softens.
PictureImage WithBoxesOf(const PictureImage& reference, PictureImage image, const int boxes[][4], size_t count)
{
    // A picture of another size is returned as it is, since the boxes belong to the reference and
    // reading it by this picture's bounds could go outside it. The picture is taken by value, so
    // the caller's capture stays as it was.
    if (image.width != reference.width || image.height != reference.height)
        return image;
    for (size_t i = 0; i < count; ++i)
        for (int y = std::max(boxes[i][1], 0); y < std::min(boxes[i][3], image.height); ++y)
            for (int x = std::max(boxes[i][0], 0); x < std::min(boxes[i][2], image.width); ++x)
                std::copy_n(reference.At(x, y), 4, &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4]);
    return image;
}

using IMGUIGroupedButtons = on_screen_game::OnScreenDeviceTest;
} // namespace

// Runs once for each device. Play sets up the folder, the player and the capture in the fixture's
// members, and they are used only after it returned an empty string.
TEST_P(IMGUIGroupedButtons, DrawTheirLabelsWholeWhereTheGroupsPutThem)
{
    const SkinLabel label = SkinLabelGlyphs("Inside");
    ASSERT_TRUE(label.ok) << "FreeType could not open " << kSkinFontFile;
    const std::string started = Play(QUELT_WORK_BASE, "groups", QUELT_GAMEBUILDER, QUELT_IMGUI_GROUPS_GAME,
                                     QUELT_PLAYER, kWindowWidth, kWindowHeight);
    ASSERT_EQ(started, "");
    const on_screen_game::OwnFolder& work = *m_Work;
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "GUI drawn", *m_Game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("GUI drawn"), std::string::npos) << "the script did not draw; log:\n" << text;

    int labelBoxes[kGroupedButtonCount][4];
    const PictureImage expected = GroupedButtonsPicture(label, labelBoxes);
    int around[kGroupedButtonCount][4];
    SkinInk expectedInk[kGroupedButtonCount], capturedInk[kGroupedButtonCount];
    for (size_t i = 0; i < kGroupedButtonCount; ++i)
    {
        ASSERT_LT(labelBoxes[i][0], labelBoxes[i][2]) << "label " << i << " has no ink";
        // Two pixels more on each side, so that softened edges and ink moved by a pixel still fall
        // inside the measured box.
        const int grown[4] = {labelBoxes[i][0] - 2, labelBoxes[i][1] - 2, labelBoxes[i][2] + 2, labelBoxes[i][3] + 2};
        std::copy(grown, grown + 4, around[i]);
        expectedInk[i] = SkinInkIn(expected, around[i], kTolerance);
    }
    PictureImage captured;
    ImageDifference difference;
    on_screen_game::CaptureUntilMatch(
        *m_Screen, *m_Game, 10, captured,
        [&](const PictureImage& image)
        {
            // The label areas are copied from the expected picture and so count as equal here;
            // this comparison judges only what lies outside them.
            difference = CompareImages(expected, WithBoxesOf(expected, image, around, kGroupedButtonCount), kTolerance);
            bool labels = true;
            for (size_t i = 0; i < kGroupedButtonCount; ++i)
            {
                // Measured on the capture itself, not on the patched copy, which would always
                // match. It stands before the && below, so every label is measured even after one
                // has failed and each message has its numbers.
                capturedInk[i] = SkinInkIn(image, around[i], kTolerance);
                labels = labels && SkinLabelMatches(expectedInk[i], capturedInk[i]);
            }
            return difference.Matches(kAllowedShare) && labels;
        });
    // The device's name goes into the kept pictures' name, which tells the runs apart.
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, expected, work.path, std::string("imgui-groups-") + GetParam().name);
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << "outside the labels " << difference.differing << " of " << difference.pixels
        << " pixels differ by more than " << kTolerance << " (largest " << difference.largest << "); pictures in "
        << work.path;
    // EXPECT rather than ASSERT, so one run reports every label that is off.
    for (size_t i = 0; i < kGroupedButtonCount; ++i)
    {
        const SkinInk& e = expectedInk[i];
        const SkinInk& c = capturedInk[i];
        EXPECT_TRUE(SkinLabelMatches(e, c))
            << "the " << (kGroupedButtons[i].leftAligned ? "left-aligned" : "centred") << " label in the "
            << kGroupedButtons[i].where << ": ink " << c.mass << " in (" << c.box[0] << "," << c.box[1] << ")-("
            << c.box[2] << "," << c.box[3] << "), FreeType's " << e.mass << " in (" << e.box[0] << "," << e.box[1]
            << ")-(" << e.box[2] << "," << e.box[3] << "); pictures in " << work.path;
    }
    // The log is read again, because the text from above ends where the wait for the first drawing
    // stopped.
    on_screen_game::ExpectOnScreenDeviceLog(GetParam(), on_screen_game::ReadText(work.Log()));
}

INSTANTIATE_TEST_SUITE_P(IMGUIOnScreen, IMGUIGroupedButtons, ::testing::ValuesIn(on_screen_game::kCoreAndDirect3D11),
                         on_screen_game::OnScreenDeviceName);
