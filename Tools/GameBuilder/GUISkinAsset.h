#pragma once
// The built-in game skin ("GameSkin/GameSkin.guiskin"): the team's own flat
// images for its textures, and its styles (box, button, label, toggle, text
// field and window) with the built-in font, stored as the fields of the
// engine's managed GUISkin so that the player reads them back as any script
// object. Main thread; the engine must be started.

#include <string>
#include <vector>

class Object;
class ScriptClassCatalog;
struct RgbaImage;

// The image of a built-in skin texture row ("GameSkin/button.png", ...):
// one flat opaque colour; false for a name that is not a skin texture.
bool MakeGUISkinImage(const std::string& rowName, RgbaImage& image);

// The flat colour of a skin texture as 8-bit red, green, blue.
struct GUISkinColour
{
    int r = 0, g = 0, b = 0;
};
GUISkinColour GUISkinImageColour(const std::string& rowName);

// Gives the placed skin behaviour its script (the engine's GUISkin) and its
// styles, referring to the placed skin textures and font. Nothing without a
// managed runtime (the behaviour stays bare); false when a part is missing.
bool DressBuiltinGUISkin(const std::vector<Object*>& builtins, ScriptClassCatalog& scripts);
