#pragma once
// Rich-text markup: the tags of a UTF-16 text as an ordered list of format
// changes, checked for nesting, and the format stack that layout applies
// them through. Tag characters stay in the text. Any thread; no state.

#include "Runtime/Core/Math/ColorRGBA.h"

#include <cstdint>
#include <vector>

enum TextFormatFlags
{
    kFormatBold = 0x1,
    kFormatItalic = 0x2,
    kFormatColor = 0x4,
    kFormatSize = 0x8,
    kFormatMaterial = 0x10,
    kFormatImage = 0x20,
    kFormatClosing = 0x8000,
};

struct TextFormatChange
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t reserved = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    float imageX = 0.0f, imageY = 0.0f, imageWidth = 1.0f, imageHeight = 1.0f;
    int32_t flags = 0;
};

struct TextFormat
{
    int32_t style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    float image[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Fills `out` in text order, or leaves it empty when the tags do not nest.
void ParseRichTextTags(const uint16_t* text, int count, std::vector<TextFormatChange>& out);
// The index of the tag name at `position` (moved past it), or -1.
int MatchRichTextTag(const uint16_t* text, int count, int& position, bool& closing);
std::vector<char> ReadRichTextTagValue(const uint16_t* text, int count, int& position, bool stopAtBlanks);
void ParseQuadTagAttributes(const uint16_t* text, int count, int& position, TextFormatChange& record);
bool ValidateRichTextNesting(const std::vector<TextFormatChange>& changes);

std::vector<TextFormat> InitTextFormatStack(const ColorRGBA32& color, int size, int style);
void ApplyTextFormatChange(std::vector<TextFormat>& stack, const TextFormatChange& change);
