/*
 * Holds one bridge pointer without owning it; it is null until set, and setting null uninstalls
 * it.
 */
#include "Runtime/Objects/ObjectScriptingBridge.h"

namespace
{
IObjectScriptingBridge* gObjectScriptingBridge = nullptr;
}

IObjectScriptingBridge* GetObjectScriptingBridge()
{
    return gObjectScriptingBridge;
}

void SetObjectScriptingBridge(IObjectScriptingBridge* bridge)
{
    gObjectScriptingBridge = bridge;
}
