// The text rendering module's entry: its classes, its script calls, and the
// ITextRendering object with the cache's hooks.
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontBindings.h"
#include "Runtime/Text/GUITextBindings.h"
#include "Runtime/Text/TextGeneratorBindings.h"
#include "Runtime/Text/TextMeshBindings.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
// Holds no state: the overrides forward to TextMeshGenerator, Font or the generator cache. The
// clean-up deletes the object through this concrete type, so SetupTextRenderingModule must go on
// creating exactly this class.
class TextRenderingImplementation final : public TextRenderingOperations
{
public:
    TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                            float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                            bool pixelCorrect, ColorRGBA32 color, float pixelDensity, int fontSize,
                                            int fontStyle) override
    {
        return TextMeshGenerator::Get(text, length, font, anchor, alignment, wrapWidth, tabSize, lineSpacing, richText,
                                      pixelCorrect, color, pixelDensity, fontSize, fontStyle);
    }
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) override
    {
        return generator.GetCursorPosition(rect, index);
    }
    int GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& position) override
    {
        return generator.GetCursorIndex(rect, position);
    }
    void ClearTextMeshGenerators() override { ClearTextMeshGeneratorCache(); }
    int GetCharacterIndexAtOffset(Font& font, const uint16_t* text, int length, float offset, int fontSize,
                                  int fontStyle) override
    {
        return font.GetCharacterIndexAtOffset(text, length, offset, fontSize, fontStyle);
    }
};

// Its address is the key under which levelLoaded finds it again, in the set-up's duplicate check
// and in the clean-up's Unregister.
void ClearCacheAfterSingleLoad()
{
    ClearTextMeshGeneratorCache();
}

// Font textures were rebuilt: every laid-out text is stale.
void RefreshTextMeshes()
{
    // The cache is emptied first, so that a lookup made while the meshes are applied again cannot
    // return a generator laid out against the old textures.
    ClearTextMeshGeneratorCache();
    ApplyToAllTextMeshes();
}

// Dynamic font textures live only on the device (they are not reloadable),
// so a device reset loses their glyphs. The reset callbacks run before the
// device is reset, when an upload would be lost too: the textures are rebuilt
// at the next frame's text update instead.
bool gFontTexturesLost = false;

// Sets a flag and nothing more, so several resets between two frames lead to a single rebuild.
void MarkFontTexturesLost()
{
    gFontTexturesLost = true;
}
} // namespace

void UpdateTextRendering()
{
    if (gFontTexturesLost)
    {
        // Cleared before the rebuild, so that a loss reported while it runs stays marked for the
        // next frame.
        gFontTexturesLost = false;
        ResetAllFontTextures();
    }
    GarbageCollectTextMeshGenerators();
}

void RegisterTextRenderingClasses(ClassRegistrationContext&)
{
    // Font is the one class of the three with a clean-up callback; GUIText needs neither
    // initialisation nor clean-up.
    RegisterInitializeClassCallback(ClassID(Font), &Font::RegisterClass, &Font::InitializeClass, nullptr,
                                    &Font::CleanupClass);
    RegisterInitializeClassCallback(ClassID(GUIText), &GUIText::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(TextMesh), &TextMesh::RegisterClass, &TextMesh::InitializeClass, nullptr,
                                    nullptr);
}

void RegisterTextRenderingInternalCalls()
{
    RegisterFontInternalCalls();
    RegisterTextGeneratorInternalCalls();
    RegisterTextMeshInternalCalls();
    RegisterGUITextInternalCalls();
}

TextRenderingOperations* GetTextRenderingOperations()
{
    // The cast rests on SetupTextRenderingModule having installed a TextRenderingOperations
    // subclass; a null pointer passes through static_cast as null.
    return static_cast<TextRenderingOperations*>(GetITextRendering());
}

void SetupTextRenderingModule()
{
    // An object already in place is kept, and the two IsRegistered checks do the same for the
    // callbacks, so a second set-up without a clean-up between neither replaces the object nor
    // registers a function twice.
    if (GetITextRendering() == nullptr)
        SetITextRendering(QUELT_NEW(TextRenderingImplementation, kMemFont)());
    gPlayerLoopCallbacks.TextRenderingUpdate = &UpdateTextRendering;
    CallbackArray& reset = GetGfxDeviceCleanupCallbacks();
    if (!reset.IsRegistered(&MarkFontTexturesLost))
        reset.Register(&MarkFontTexturesLost);
    CallbackArray& loaded = GlobalCallbacks::Get().levelLoaded;
    if (!loaded.IsRegistered(&ClearCacheAfterSingleLoad))
        loaded.Register(&ClearCacheAfterSingleLoad);
    // Font texture rebuilds invalidate every laid-out text.
    SetRefreshTextMeshesHook(&RefreshTextMeshes);
}

void CleanupTextRenderingModule()
{
    if (ITextRendering* instance = GetITextRendering())
    {
        // The pointer is withdrawn before the object dies, so that GetTextRenderingOperations
        // cannot return it half destroyed. The label given to QueltDelete must be the one used in
        // QUELT_NEW.
        SetITextRendering(nullptr);
        QueltDelete(static_cast<TextRenderingImplementation*>(instance), kMemFont);
    }
    ClearTextMeshGeneratorCache();
    // The hook would age a cache that the static clean-up frees next.
    if (gPlayerLoopCallbacks.TextRenderingUpdate == &UpdateTextRendering)
        gPlayerLoopCallbacks.TextRenderingUpdate = nullptr;
    GetGfxDeviceCleanupCallbacks().Unregister(&MarkFontTexturesLost);
    // A reset marked but not yet handled is forgotten; otherwise the first frame after a later
    // set-up would rebuild textures for it.
    gFontTexturesLost = false;
    GlobalCallbacks::Get().levelLoaded.Unregister(&ClearCacheAfterSingleLoad);
    SetRefreshTextMeshesHook(nullptr);
}

void RegisterModule_TextRendering()
{
    // Nothing is registered or installed yet: the manager takes the four functions, to be called
    // at their own stages.
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterTextRenderingClasses);
    manager.AddRegisterICallsCallback(&RegisterTextRenderingInternalCalls);
    manager.AddSetupCallback(&SetupTextRenderingModule);
    manager.AddCleanupAllModulesCallback(&CleanupTextRenderingModule);
}
