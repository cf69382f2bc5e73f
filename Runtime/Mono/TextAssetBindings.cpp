/*
 * Reads a text asset's content for scripts as a string or as a byte array. Both accessors resolve
 * the wrapper first and then copy from the asset's own string.
 */
#include "Runtime/Mono/TextAssetBindings.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/TextAsset.h"

#include <cstring>

namespace TextAssetICalls
{
TextAsset& TextAssetFromWrapper(ScriptingObjectPtr self)
{
    TextAsset* asset = self ? static_cast<TextAsset*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    // Covers a null wrapper and one whose native object is gone. The raise has to leave the
    // function, since the next line dereferences the pointer.
    if (!asset)
        Scripting::RaiseNullExceptionObject(self);
    return *asset;
}

ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self)
{
    const QueltStr& script = TextAssetFromWrapper(self).GetScript();
    // Text ends at the first zero byte while the byte array keeps everything: "ab", a zero and
    // "cd" give 2 characters but 5 bytes.
    return Scripting::NewManagedStringFromBuffer(script.data(), std::strlen(script.c_str()));
}

ScriptingArrayPtr TextAsset_get_bytes(ScriptingObjectPtr self)
{
    const QueltStr& script = TextAssetFromWrapper(self).GetScript();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, script.size());
    // An empty asset gives an array of length 0, which has no element to take the address of.
    if (!script.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), script.data(), script.size());
    return array;
}
} // namespace TextAssetICalls
