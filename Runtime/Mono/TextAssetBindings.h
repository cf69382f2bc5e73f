#pragma once
// The script-side accessors of text assets, registered from the generated
// tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace TextAssetICalls
{
ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self);
ScriptingArrayPtr TextAsset_get_bytes(ScriptingObjectPtr self);
} // namespace TextAssetICalls
