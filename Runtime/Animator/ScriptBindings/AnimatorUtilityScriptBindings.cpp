// A raise runs no native destructor: the exposed names are released by
// hand before a missing game object is reported.
#include "Runtime/Animator/ScriptBindings/AnimatorUtilityScriptBindings.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/AnimatorUtility.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/GameObject.h"

namespace AnimationBindings
{
namespace
{
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::Utf8;

// The array of names is optional. A null array skips the copy and reaches the utility exactly as
// an empty one does, with no names exposed.
void AnimatorUtility_OptimizeTransformHierarchy(ScriptingObjectPtr go, ScriptingArrayPtr exposedTransforms)
{
    // Checked before the names are copied: a raise runs no destructor.
    Quelt::GameObject* gameObject = ObjectArgument<Quelt::GameObject>(go);
    // The raise does not return, and the code below relies on that because it dereferences
    // gameObject without another test.
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(go);
    // Each name is converted into a native string owned by this vector, which must outlive the
    // call below because only a pointer into its storage is passed on.
    std::vector<QueltStr> names;
    if (exposedTransforms != nullptr)
    {
        const size_t count = size_t(Scripting::GetArrayLengthSafe(exposedTransforms));
        names.reserve(count);
        for (size_t i = 0; i < count; ++i)
            names.push_back(
                Utf8(reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(exposedTransforms, i))));
    }
    // With no names the utility receives nullptr and 0. With three it receives the first element's
    // address and 3.
    OptimizeTransformHierarchy(*gameObject, names.empty() ? nullptr : names.data(), names.size());
}

void AnimatorUtility_DeoptimizeTransformHierarchy(ScriptingObjectPtr go)
{
    DeoptimizeTransformHierarchy(Self<Quelt::GameObject>(go));
}

void AnimationClip_SampleAnimation(ScriptingObjectPtr self, ScriptingObjectPtr go, float time)
{
    AnimationClip& clip = Self<AnimationClip>(self);
    // The clip is resolved first, then the game object. The time is passed on unchanged, with no
    // clamping or wrapping here.
    SampleAnimation(Self<Quelt::GameObject>(go), clip, time);
}

// Builds one table row from a class and a method, so the native function must be named class,
// underscore, method. AnimatorUtility and DeoptimizeTransformHierarchy give the name
// "QueltEngine.AnimatorUtility::DeoptimizeTransformHierarchy" and the address of
// AnimatorUtility_DeoptimizeTransformHierarchy.
#define UTILITY_CALL(cls, name)                                                                                        \
    {                                                                                                                  \
        "QueltEngine." #cls "::" #name, reinterpret_cast<const void*>(&cls##_##name)                                   \
    }
const Scripting::InternalCallBinding kAnimatorUtilityCalls[] = {
    UTILITY_CALL(AnimatorUtility, OptimizeTransformHierarchy),
    UTILITY_CALL(AnimatorUtility, DeoptimizeTransformHierarchy),
};
const Scripting::InternalCallBinding kClipSamplingCalls[] = {
    UTILITY_CALL(AnimationClip, SampleAnimation),
};
#undef UTILITY_CALL

// Takes the table by reference so that its length is deduced, and a new row appears in the names
// without further edits. The pointers refer to string literals, so they stay valid after the
// vector is gone.
template <size_t N> std::vector<const char*> UtilityBindingsNames(const Scripting::InternalCallBinding (&table)[N])
{
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : table)
        names.push_back(row.name);
    return names;
}
} // namespace

void RegisterAnimatorUtilityInternalCalls()
{
    Scripting::RegisterInternalCalls(kAnimatorUtilityCalls);
}
void RegisterClipSamplingInternalCalls()
{
    Scripting::RegisterInternalCalls(kClipSamplingCalls);
}
std::vector<const char*> GetAnimatorUtilityInternalCallNames()
{
    return UtilityBindingsNames(kAnimatorUtilityCalls);
}
std::vector<const char*> GetClipSamplingInternalCallNames()
{
    return UtilityBindingsNames(kClipSamplingCalls);
}
} // namespace AnimationBindings
