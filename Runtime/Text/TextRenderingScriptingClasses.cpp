/*
 * Keeps one lazily built table of script classes for the text code, built by the first getter call
 * and then rebuilt or dropped through the scripting side's callbacks. A reference from the getter
 * dies with the table, so it must be fetched again after a reload.
 */
#include "Runtime/Text/TextRenderingScriptingClasses.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <new>

namespace
{
TextRenderingScriptingClasses* gClasses = nullptr;
bool gCallbacksRegistered = false;
const char* const kAssembly = "QueltEngine.dll";

void ClearClasses()
{
    if (gClasses == nullptr)
        return;
    // Placement new built the object in raw memory, so the destructor is called by hand before the
    // block is freed under its own label.
    gClasses->~TextRenderingScriptingClasses();
    QUELT_FREE(kMemScriptManager, gClasses);
    gClasses = nullptr;
}

void FillClasses()
{
    ClearClasses();
    void* memory = QUELT_MALLOC_ALIGNED(kMemScriptManager, sizeof(TextRenderingScriptingClasses), 16);
    gClasses = new (memory) TextRenderingScriptingClasses();
    TextRenderingScriptingClasses& c = *gClasses;
    c.characterInfo = Scripting::FindClassOptional(kAssembly, "QueltEngine", "CharacterInfo");
    c.invokeTextureRebuilt =
        Scripting::FindMethodRequired(kAssembly, "QueltEngine", "Font", "InvokeTextureRebuilt_Internal");
    c.textGenerator = Scripting::FindClassOptional(kAssembly, "QueltEngine", "TextGenerator");
    c.uiCharInfo = Scripting::FindClassOptional(kAssembly, "QueltEngine", "UICharInfo");
    c.uiLineInfo = Scripting::FindClassOptional(kAssembly, "QueltEngine", "UILineInfo");
    c.uiVertex = Scripting::FindClassOptional(kAssembly, "QueltEngine", "UIVertex");
}
} // namespace

TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    if (gClasses == nullptr)
    {
        FillClasses();
        if (!gCallbacksRegistered)
        {
            // Set once and left set, since the callbacks outlive any single table.
            gCallbacksRegistered = true;
            RegisterScriptingClassCacheCallbacks(&FillClasses, &ClearClasses);
        }
    }
    return *gClasses;
}
