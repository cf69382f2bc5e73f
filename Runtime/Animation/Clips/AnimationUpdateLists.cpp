/*
 * Updates the legacy Animation components from the player loop and checks the signatures of state
 * machine script messages. Initialization creates the two component lists, puts
 * UpdateAnimationLists into both loop callbacks and registers the messages with their validators.
 * On each callback the time manager's state selects one list, whose nodes pass through a local
 * pending list while the function in gComponentUpdate is called for their components. Cleanup
 * frees the lists and takes the callbacks out; the clip-modified hook has its own pair of
 * functions.
 */
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationState.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Owned here and null outside the span between initialization and cleanup; the update functions do
// nothing while it is null.
AnimationUpdateLists* gLists = nullptr;
// While this is null, an update still walks its list and keeps the order but calls nothing.
// Cleanup leaves it as it is.
AnimationComponentUpdate* gComponentUpdate = nullptr;

ScriptingClassPtr EngineClass(const char* nameSpace, const char* name)
{
    return Scripting::FindClassOptional("QueltEngine.dll", nameSpace, name);
}

// A state machine behaviour's method of that name, searched below the
// StateMachineBehaviour class only; empty when it is declared there or above.
bool DeclaredBelowStateMachineBehaviour(const ScriptingMethodMono& found)
{
    // If the base class cannot be found, stop is null and a method with any declaring class is
    // accepted. The null checks come first so that IsSubclassOf is not reached without both
    // classes.
    ScriptingClassPtr stop = EngineClass("QueltEngine", "StateMachineBehaviour");
    ScriptingClassPtr owner = Scripting::GetMethodClass(found);
    return owner != nullptr && owner != stop && (stop == nullptr || Scripting::IsSubclassOf(owner, stop));
}

// (Animator, AnimatorStateInfo, int) or with an AnimatorControllerPlayable
// after them. Any other parameter count is refused with the script error.
ScriptingMethodMono ValidateStateMessage(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester)
{
    // Comes before the parameter check, so a behaviour that merely inherits the method is passed
    // over without a script error.
    if (!DeclaredBelowStateMachineBehaviour(found))
        return ScriptingMethodMono();
    ScriptingManager& manager = GetScriptingManager();
    ScriptingClassPtr animator = EngineClass("QueltEngine", "Animator");
    ScriptingClassPtr info = EngineClass("QueltEngine", "AnimatorStateInfo");
    ScriptingClassPtr integer = manager.GetCommonClasses().int32;
    // Four parameters select the form with the playable. Three, but also a wrong count such as 2
    // or 5, go to the shorter form, whose check then refuses the wrong ones.
    const bool ok =
        Scripting::GetMethodParamCount(found) == 4
            ? ValidateMethodParameters(found, klass, animator, info, integer,
                                       EngineClass("QueltEngine.Experimental.Director", "AnimatorControllerPlayable"),
                                       requester, manager)
            : ValidateMethodParameters(found, klass, animator, info, integer, requester, manager);
    return ok ? found : ScriptingMethodMono();
}

// (Animator, int) or with an AnimatorControllerPlayable after them.
ScriptingMethodMono ValidateStateMachineMessage(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester)
{
    if (!DeclaredBelowStateMachineBehaviour(found))
        return ScriptingMethodMono();
    ScriptingManager& manager = GetScriptingManager();
    ScriptingClassPtr animator = EngineClass("QueltEngine", "Animator");
    ScriptingClassPtr integer = manager.GetCommonClasses().int32;
    // There is no AnimatorStateInfo here, so the counts are one lower than for a state message: 3
    // with the playable, 2 without.
    const bool ok =
        Scripting::GetMethodParamCount(found) == 3
            ? ValidateMethodParameters(found, klass, animator, integer,
                                       EngineClass("QueltEngine.Experimental.Director", "AnimatorControllerPlayable"),
                                       requester, manager)
            : ValidateMethodParameters(found, klass, animator, integer, requester, manager);
    return ok ? found : ScriptingMethodMono();
}
} // namespace

AnimationUpdateLists* GetAnimationUpdateLists()
{
    return gLists;
}

void SetAnimationComponentUpdate(AnimationComponentUpdate* update)
{
    gComponentUpdate = update;
}

void InitializeAnimationModuleLists()
{
    // A repeated call keeps the existing lists and the nodes linked into them.
    if (gLists == nullptr)
        gLists = QUELT_NEW_ALIGNED(AnimationUpdateLists, kMemAnimation, 16)();
    // One function serves both callbacks, because it asks the time manager on each call whether a
    // fixed step is running.
    gPlayerLoopCallbacks.AnimationUpdate = &UpdateAnimationLists;
    gPlayerLoopCallbacks.AnimationFixedUpdate = &UpdateAnimationLists;
    // The ids run on from kFirstModuleScriptMethod and must stay distinct. Offsets 0 to 4 take the
    // signature with AnimatorStateInfo, 5 and 6 the one without it.
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 0, &ValidateStateMessage, "OnStateEnter");
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 1, &ValidateStateMessage, "OnStateExit");
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 2, &ValidateStateMessage, "OnStateUpdate");
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 3, &ValidateStateMessage, "OnStateMove");
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 4, &ValidateStateMessage, "OnStateIK");
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 5, &ValidateStateMachineMessage, "OnStateMachineEnter");
    RegisterBuiltinScriptMethod(kFirstModuleScriptMethod + 6, &ValidateStateMachineMessage, "OnStateMachineExit");
}

void CleanupAnimationModuleLists()
{
    // The nodes belong to the components, so they are only unlinked, and this before the list
    // heads are freed. The null pointer lets a later initialization create new lists.
    if (gLists != nullptr)
    {
        gLists->frameList.clear();
        gLists->fixedList.clear();
        QUELT_DELETE(gLists, kMemAnimation);
        gLists = nullptr;
    }
    // Only this module's own function is taken out; a callback set by other code stays in place.
    if (gPlayerLoopCallbacks.AnimationUpdate == &UpdateAnimationLists)
        gPlayerLoopCallbacks.AnimationUpdate = nullptr;
    if (gPlayerLoopCallbacks.AnimationFixedUpdate == &UpdateAnimationLists)
        gPlayerLoopCallbacks.AnimationFixedUpdate = nullptr;
}

void InstallClipModifiedHook()
{
    // AnimationClip has one static hook for all clips, so this replaces whatever was set before.
    AnimationClip::SetClipModifiedHook(&AnimationState::OnClipModified);
}

void RemoveClipModifiedHook()
{
    AnimationClip::SetClipModifiedHook(nullptr);
}

void UpdateAnimationLists()
{
    if (gLists == nullptr)
        return;
    TimeManager& time = GetTimeManager();
    UpdateAnimationListsAt(time.GetCurTime(), time.IsUsingFixedTimeStep());
}

void UpdateAnimationListsAt(double now, bool fixedStep)
{
    if (gLists == nullptr)
        return;
    AnimationComponentList& list = fixedStep ? gLists->fixedList : gLists->frameList;
    // A component that leaves during another's update unlinks itself from
    // the pending list: it is neither updated nor lost.
    AnimationComponentList pending;
    // Moves all nodes over and leaves list empty. Take A, B and C, where A's update unlinks B: A
    // is already back in list, B drops out of pending, C comes next, and list ends as A, C. A
    // component that links itself into list during the pass waits for the next one.
    pending.append(list);
    while (!pending.empty())
    {
        ListNode<Quelt::Component>& node = pending.front();
        // Linking the node into list takes it out of pending, which is what ends the loop. It has
        // to happen before the update call: a component that leaves the list in its own update
        // would otherwise be put back afterwards.
        list.push_back(node);
        if (gComponentUpdate != nullptr && node.GetData() != nullptr)
            gComponentUpdate(*node.GetData(), now);
    }
}
