/*
 * Copies native strings into a new managed array of the same length, one new managed string per
 * element in the same order; an empty vector gives an array of length zero.
 */
#include "Runtime/Mono/BindingConventions.h"

#include "Runtime/Mono/MonoFunctions.h"

namespace ScriptBindings
{
ScriptingArrayPtr NewStringArray(const std::vector<QueltStr>& texts)
{
    ScriptingArrayPtr array = Scripting::NewManagedArray(gMono.mono_get_string_class(), sizeof(void*), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        Scripting::SetArrayElementObject(array, i,
                                         reinterpret_cast<ScriptingObjectPtr>(
                                             Scripting::NewManagedStringFromBuffer(texts[i].c_str(), texts[i].size())));
    return array;
}
} // namespace ScriptBindings
