#pragma once
// The native side of a scripting TextGenerator: a text laid out inside a
// rectangle (by anchor and pivot, y up, best-fit size search), with its
// vertices, per-character and per-line records. Main thread only.

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Text/TextLayoutBuilder.h"

#include <string>
#include <vector>

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "the scripting character record is 12 bytes");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
};
static_assert(sizeof(UILineInfo) == 12, "the scripting line record is 12 bytes");

struct NativeTextGenerator
{
    std::vector<UIVertex> vertices;
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    bool populated = false;
    Vector2f rectExtents;
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};

struct TextGenerationInputs
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int minSize = 0;
    int maxSize = 0;
    int verticalOverflow = 0;
    int horizontalOverflow = 0;
    bool updateBounds = false;
    int anchor = 0;
    Vector2f extents;
    Vector2f pivot;
    bool colorOrder = false;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

void ResetUIVertexBuffer(std::vector<UIVertex>& vertices, int n);
Vector3f ComputeTextAnchorOffset(const Vector2f& extents, float freeHeight, int anchor, const Vector2f& pivot,
                                 bool round);
// The text is UTF-8. Without a font the record is left not populated and
// empty.
void PopulateTextGenerator(NativeTextGenerator& generator, const std::string& text, Font* font,
                           const TextGenerationInputs& inputs);

// Tests: told every font size the search lays out at.
typedef void TextGeneratorSizeObserver(int size);
void SetTextGeneratorSizeObserverForTests(TextGeneratorSizeObserver* observer);
