/*
 * Copies, reads back and checks the argument list of a managed call. Scalars lie as raw bytes in
 * the list's own slots, with the pointer array aimed at them; other arguments are held as the
 * pointer alone.
 */
#include "Runtime/Mono/ScriptingArguments.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstring>

namespace
{
// Must name the same types that are added through AddScalar. One left out would leave a copied
// list pointing into the slots of its source.
bool IsScalar(int type)
{
    return type == kArgumentBoolean || type == kArgumentInt || type == kArgumentFloat || type == kArgumentEnum ||
           type == kArgumentInt64 || type == kArgumentIntPtr;
}
} // namespace

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    std::memcpy(m_ArgumentValues, other.m_ArgumentValues, sizeof(m_ArgumentValues));
    std::memcpy(m_ArgumentTypes, other.m_ArgumentTypes, sizeof(m_ArgumentTypes));
    m_ArgumentCount = other.m_ArgumentCount;
    // With an int at index 0, the copy's pointer 0 aims at its own slot 0, so it stays valid after
    // the source is gone. The count has to be copied before this loop reads it.
    for (int i = 0; i < kMaxArguments; ++i)
        m_Arguments[i] =
            (i < m_ArgumentCount && IsScalar(m_ArgumentTypes[i])) ? m_ArgumentValues[i] : other.m_Arguments[i];
    return *this;
}

void ScriptingArguments::AddString(const char* utf8)
{
    // Checked here as well, so that no managed string is made only to be dropped.
    if (!Full())
        AddPointer(Scripting::NewManagedString(utf8), kArgumentString);
}

// The getters check neither index nor type; the caller must ask for what was added.
bool ScriptingArguments::GetBooleanAt(int i) const
{
    return m_ArgumentValues[i][0] == 1;
}
int32_t ScriptingArguments::GetIntAt(int i) const
{
    int32_t value;
    std::memcpy(&value, m_ArgumentValues[i], sizeof(value));
    return value;
}
float ScriptingArguments::GetFloatAt(int i) const
{
    float value;
    std::memcpy(&value, m_ArgumentValues[i], sizeof(value));
    return value;
}
int64_t ScriptingArguments::GetInt64At(int i) const
{
    int64_t value;
    std::memcpy(&value, m_ArgumentValues[i], sizeof(value));
    return value;
}
void* ScriptingArguments::GetIntPtrAt(int i) const
{
    void* value;
    std::memcpy(&value, m_ArgumentValues[i], sizeof(value));
    return value;
}

void ScriptingArguments::AdjustArgumentsToMatchMethod(const ScriptingMethodMono& method)
{
    // Three arguments for a method taking one leave a count of 1; the other two stay in the slots
    // uncounted.
    const int count = Scripting::GetMethodParamCount(method);
    if (m_ArgumentCount > count)
        m_ArgumentCount = count;
}

bool ScriptingArguments::CheckArgumentsAgainstMethod(const ScriptingMethodMono& method) const
{
    MonoMethodSignature* signature = gMono.mono_method_signature(method.method);
    if (int(gMono.mono_signature_get_param_count(signature)) != m_ArgumentCount)
        return false;
    void* iterator = nullptr;
    for (int i = 0; i < m_ArgumentCount; ++i)
    {
        // The iterator must advance for skipped arguments too, or later ones would be compared
        // with the wrong parameter.
        MonoType* parameter = gMono.mono_signature_get_params(signature, &iterator);
        if (m_ArgumentTypes[i] != kArgumentObject || !m_Arguments[i])
            continue;
        MonoClass* argumentClass = gMono.mono_object_get_class(static_cast<MonoObject*>(m_Arguments[i]));
        if (!gMono.mono_class_is_subclass_of(argumentClass, gMono.mono_class_from_mono_type(parameter), false))
            return false;
    }
    return true;
}
