#pragma once
// The managed classes and the one managed method the text code looks up by
// name, filled on first use and again after each assembly load, freed when
// a reload begins. Main thread only.

#include "Runtime/Mono/ScriptingTypes.h"

struct TextRenderingScriptingClasses
{
    ScriptingClassPtr characterInfo = nullptr;
    ScriptingMethodMono invokeTextureRebuilt;
    ScriptingClassPtr textGenerator = nullptr;
    ScriptingClassPtr uiCharInfo = nullptr;
    ScriptingClassPtr uiLineInfo = nullptr;
    ScriptingClassPtr uiVertex = nullptr;
};

TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();
