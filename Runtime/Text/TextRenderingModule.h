#pragma once
// The text rendering module's registration steps, callable one by one for
// tests; RegisterModule_TextRendering (ModuleManager.h) adds them to the
// module manager. The set-up installs the ITextRendering object, the
// per-frame text update, the clearing of the text mesh cache after single
// scene loads and the rebuild of font textures after a device reset; the
// clean-up takes them away again. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstdint>

struct ClassRegistrationContext;
class Font;
class TextMeshGenerator;

void RegisterTextRenderingClasses(ClassRegistrationContext& context);
void RegisterTextRenderingInternalCalls();
void SetupTextRenderingModule();
void CleanupTextRenderingModule();
// The player loop's per-frame text step: rebuilds the font textures when the
// device was reset since the last frame, then ages the text mesh cache.
void UpdateTextRendering();

// The operations behind GetITextRendering(); users cast through
// GetTextRenderingOperations().
class TextRenderingOperations : public ITextRendering
{
public:
    virtual TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int length, Font* font, int anchor,
                                                    int alignment, float wrapWidth, float tabSize, float lineSpacing,
                                                    bool richText, bool pixelCorrect, ColorRGBA32 color,
                                                    float pixelDensity, int fontSize, int fontStyle) = 0;
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) = 0;
    virtual int GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& position) = 0;
    virtual void ClearTextMeshGenerators() = 0;
    virtual int GetCharacterIndexAtOffset(Font& font, const uint16_t* text, int length, float offset, int fontSize,
                                          int fontStyle) = 0;
};

// Null when the module is not set up.
TextRenderingOperations* GetTextRenderingOperations();
