#pragma once
// Parser of HTML-style colour texts ("#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa" or one of the named colours) for rich text and scripts.
// Pure function, any thread.

#include "Runtime/Core/Math/ColorRGBA.h"

#include <string_view>

// out is opaque white whenever the result is false.
bool ParseHtmlColor(std::string_view text, ColorRGBA32& out);
