// Controller assets seen from scripts. Clip lists are converted into new
// arrays and released before the call returns; every check that can raise
// runs before such a list exists (a raise skips its destructor).
#include "Runtime/Animator/ScriptBindings/ControllerScriptBindings.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ScriptBindings/RendererBindings.h"

namespace AnimationBindings
{
namespace
{
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::Utf8;
using ScriptBindings::WrapperFor;

// A new AnimationClip array of the list's length; clips that no longer
// exist become null.
ScriptingArrayPtr ControllerClipArray(const AnimationClipVector& clips)
{
    // The class lookup comes before the allocation because the array needs its element type.
    // Without that class the caller gets a null array, which differs from the zero-length array
    // made for an empty list.
    ScriptingClassPtr klass = GetScriptingManager().ClassIDToScriptingClass(ClassID(AnimationClip));
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), clips.size());
    // Filling starts at index 0 and the array was sized from the same list, so each clip keeps its
    // position and a clip that is gone leaves a null in its place instead of shifting the rest.
    FillScriptingArrayFromPPtrs(array, clips, 0);
    return array;
}

// Maps a null wrapper to 0, the value that ControllerClipFromID and the controller setter below
// read as "no object".
int ControllerInstanceID(ScriptingObjectPtr object)
{
    return object != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0;
}

// Turns an instance ID back into a clip pointer. The value 0 gives nullptr without going through
// PPtr, so a null script argument travels as null, then 0, then nullptr.
AnimationClip* ControllerClipFromID(int instanceID)
{
    return instanceID != 0 ? static_cast<AnimationClip*>(PPtr<AnimationClip>(instanceID)) : nullptr;
}

ScriptingArrayPtr RuntimeAnimatorController_get_animationClips(ScriptingObjectPtr self)
{
    // The controller is resolved before its clip list is requested, so a raise for a bad self
    // happens while no list exists. The list then has to last only until the conversion returns.
    return ControllerClipArray(Self<RuntimeAnimatorController>(self).GetAnimationClips());
}

void AnimatorOverrideController_Internal_CreateAnimationSet(ScriptingObjectPtr self)
{
    // The wrapper has no native controller yet, so self is used as it is and not resolved through
    // Self as in the other calls.
    AnimatorOverrideController* controller = static_cast<AnimatorOverrideController*>(
        Object::Produce(ClassID(AnimatorOverrideController), 0, kMemBaseObject, kCreateObjectDefault));
    // The order matters: the fields get their defaults first, then the wrapper is bound, and only
    // then does the object awake, so the awake step sees an initialized controller that already
    // belongs to its wrapper.
    controller->Reset();
    Scripting::BindWrapperToObject(self, controller);
    controller->AwakeFromLoad(kAwakeCreatedFromCode);
}
ScriptingObjectPtr AnimatorOverrideController_get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return WrapperFor(Self<AnimatorOverrideController>(self).GetController());
}
void AnimatorOverrideController_set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    // A null controller gives 0 and so clears the assignment by passing nullptr. Any other ID is
    // resolved through PPtr to the native controller.
    const int id = ControllerInstanceID(controller);
    Self<AnimatorOverrideController>(self).SetController(
        id != 0 ? static_cast<RuntimeAnimatorController*>(PPtr<RuntimeAnimatorController>(id)) : nullptr);
}
ScriptingObjectPtr AnimatorOverrideController_Internal_GetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                                     uint8_t effective)
{
    AnimatorOverrideController& controller = Self<AnimatorOverrideController>(self);
    // The converted name is a temporary that lives until the end of this statement, so its c_str()
    // is valid for the whole lookup. Keeping that pointer in a local variable would leave it
    // dangling. The flag arrives as a byte, and any non-zero value counts as true.
    return WrapperFor(controller.GetClipByName(Utf8(name).c_str(), effective != 0));
}
void AnimatorOverrideController_Internal_SetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                       ScriptingObjectPtr clip)
{
    AnimatorOverrideController& controller = Self<AnimatorOverrideController>(self);
    // Self and the clip are both resolved before the name is converted, so no native string is
    // alive while those steps run. A null clip is passed to the controller as nullptr.
    AnimationClip* native = ControllerClipFromID(ControllerInstanceID(clip));
    controller.SetClipByName(Utf8(name).c_str(), native);
}
ScriptingObjectPtr AnimatorOverrideController_Internal_GetClip(ScriptingObjectPtr self, ScriptingObjectPtr original,
                                                               uint8_t effective)
{
    AnimatorOverrideController& controller = Self<AnimatorOverrideController>(self);
    // The original clip is the lookup key. A null original is not rejected here but reaches
    // GetClip as nullptr.
    return WrapperFor(controller.GetClip(ControllerClipFromID(ControllerInstanceID(original)), effective != 0));
}
void AnimatorOverrideController_Internal_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr original,
                                                 ScriptingObjectPtr clip)
{
    AnimatorOverrideController& controller = Self<AnimatorOverrideController>(self);
    // Both clips go through the same conversion, so either may be nullptr. A null replacement is
    // handed over as such, and its meaning is left to SetClip.
    controller.SetClip(ControllerClipFromID(ControllerInstanceID(original)),
                       ControllerClipFromID(ControllerInstanceID(clip)));
}
ScriptingArrayPtr AnimatorOverrideController_GetOriginalClips(ScriptingObjectPtr self)
{
    // Resolving self in its own statement keeps any raise ahead of the clip list, as the rule at
    // the top of the file demands. GetOverrideClips below follows the same order.
    AnimatorOverrideController& controller = Self<AnimatorOverrideController>(self);
    return ControllerClipArray(controller.GetOriginalClips());
}
ScriptingArrayPtr AnimatorOverrideController_GetOverrideClips(ScriptingObjectPtr self)
{
    AnimatorOverrideController& controller = Self<AnimatorOverrideController>(self);
    return ControllerClipArray(controller.GetOverrideClips());
}

// The row's text and function address come from the same two words, so they cannot drift apart.
// RuntimeAnimatorController and get_animationClips give
// "QueltEngine.RuntimeAnimatorController::get_animationClips" and
// &RuntimeAnimatorController_get_animationClips. The cast drops the signature, so the compiler
// cannot check it against the script declaration.
#define CONTROLLER_CALL(cls, name)                                                                                     \
    {                                                                                                                  \
        "QueltEngine." #cls "::" #name, reinterpret_cast<const void*>(&cls##_##name)                                   \
    }
const Scripting::InternalCallBinding kControllerAssetCalls[] = {
    CONTROLLER_CALL(RuntimeAnimatorController, get_animationClips),
};
// Registration and the reported names both read this table, so a row added here reaches both, and
// the row order is the order of the names.
const Scripting::InternalCallBinding kOverrideControllerCalls[] = {
    CONTROLLER_CALL(AnimatorOverrideController, Internal_CreateAnimationSet),
    CONTROLLER_CALL(AnimatorOverrideController, get_runtimeAnimatorController),
    CONTROLLER_CALL(AnimatorOverrideController, set_runtimeAnimatorController),
    CONTROLLER_CALL(AnimatorOverrideController, Internal_GetClipByName),
    CONTROLLER_CALL(AnimatorOverrideController, Internal_SetClipByName),
    CONTROLLER_CALL(AnimatorOverrideController, Internal_GetClip),
    CONTROLLER_CALL(AnimatorOverrideController, Internal_SetClip),
    CONTROLLER_CALL(AnimatorOverrideController, GetOriginalClips),
    CONTROLLER_CALL(AnimatorOverrideController, GetOverrideClips),
};
#undef CONTROLLER_CALL

// Copies only the name pointers, in row order. They point at string literals, so callers may keep
// them but must not free them.
template <size_t N> std::vector<const char*> ControllerCallNames(const Scripting::InternalCallBinding (&table)[N])
{
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : table)
        names.push_back(row.name);
    return names;
}
} // namespace

void RegisterControllerAssetInternalCalls()
{
    Scripting::RegisterInternalCalls(kControllerAssetCalls);
}
void RegisterOverrideControllerInternalCalls()
{
    Scripting::RegisterInternalCalls(kOverrideControllerCalls);
}
std::vector<const char*> GetControllerAssetInternalCallNames()
{
    return ControllerCallNames(kControllerAssetCalls);
}
std::vector<const char*> GetOverrideControllerInternalCallNames()
{
    return ControllerCallNames(kOverrideControllerCalls);
}
} // namespace AnimationBindings
