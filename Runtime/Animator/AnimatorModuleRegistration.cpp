/*
 * Plugs the animation module into the module manager by handing it four functions as callbacks:
 * class registration, script call registration, setup and cleanup. The entry function only stores
 * these callbacks and does none of the work itself, which is why tests can call the steps one by
 * one. Within class registration the order of the calls matters, because a base class has to be
 * registered before the classes that point at it. Setup installs process-wide hooks and lists, and
 * cleanup takes them down again, so the two functions have to be changed together.
 */
#include "Runtime/Animator/AnimatorModuleRegistration.h"

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBindings.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorUtility.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"
#include "Runtime/Animator/ScriptBindings/AnimationPlayableScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/AnimatorUtilityScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/AnimatorScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/ControllerScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/DirectorScriptBindings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"

// Each call passes the class ID, the function that registers the class, an optional initializer,
// an unused slot and an optional cleanup function. The context argument is not needed, as the
// registrations do not go through it.
void RegisterAnimationClasses(ClassRegistrationContext&)
{
    // The module's other classes join this list as they are built.
    RegisterInitializeClassCallback(ClassID(Avatar), &Avatar::RegisterClass, &Avatar::InitializeClass, nullptr,
                                    nullptr);
    // The base first: a clip's class record points at it.
    RegisterInitializeClassCallback(ClassID(Motion), &Motion::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AnimationClip), &AnimationClip::RegisterClass,
                                    &AnimationClip::InitializeClass, nullptr, nullptr);
    // Only this class and Animator pass a cleanup function; the others give null in that place.
    RegisterInitializeClassCallback(ClassID(Animation), &Animation::RegisterClass, &Animation::InitializeClass, nullptr,
                                    &Animation::CleanupClass);
    // The controllers' base before both kinds of controller.
    RegisterInitializeClassCallback(ClassID(RuntimeAnimatorController), &RuntimeAnimatorController::RegisterClass,
                                    nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AnimatorController), &AnimatorController::RegisterClass,
                                    &AnimatorController::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(AnimatorOverrideController), &AnimatorOverrideController::RegisterClass,
                                    &AnimatorOverrideController::InitializeClass, nullptr, nullptr);
    // Needs both ends: whatever InitializeClass sets up is paired with the CleanupClass passed as
    // the last argument.
    RegisterInitializeClassCallback(ClassID(Animator), &Animator::RegisterClass, &Animator::InitializeClass, nullptr,
                                    &Animator::CleanupClass);
}

// Registers the native side of the script API, one call per group of bindings. A new group of
// bindings has to be added to this list, since nothing else in the module's registration steps
// would reach it.
void RegisterAnimationInternalCalls()
{
    AnimationBindings::RegisterControllerAssetInternalCalls();
    AnimationBindings::RegisterAnimatorInternalCalls();
    RegisterAnimationClipInternalCalls();
    RegisterLegacyAnimationInternalCalls();
    RegisterHumanTraitInternalCalls();
    RegisterAvatarInternalCalls();
    AnimationBindings::RegisterOverrideControllerInternalCalls();
    AnimationBindings::InstallDirectorScriptCalls();
    AnimationBindings::RegisterAnimatorUtilityInternalCalls();
    AnimationBindings::RegisterClipSamplingInternalCalls();
    AnimationBindings::RegisterAnimationPlayableInternalCalls();
    AnimationBindings::RegisterAnimationMixerPlayableInternalCalls();
    AnimationBindings::RegisterAnimationClipPlayableInternalCalls();
    AnimationBindings::RegisterAnimatorControllerPlayableInternalCalls();
    AnimationBindings::InstallAnimationRecordLayoutCheck();
}

// A hook installed here needs its removal in CleanupAnimationModule, or it would stay installed
// after the module has stopped.
void SetupAnimationModule()
{
    InstallClipModifiedHook();
    InitializeAnimationModuleLists();
    animator::RegisterStateConstantNameConversion();
    InstallDirectorPlayerLoopHooks();
    animator::InstallAnimationSetBindingsHooks();
    InstallAnimatorUtility();
}

void CleanupAnimationModule()
{
    // The animator utility is installed last and removed first; the remaining removals run in the
    // same order as their installation, not in reverse.
    RemoveAnimatorUtility();
    RemoveClipModifiedHook();
    CleanupAnimationModuleLists();
    RemoveDirectorPlayerLoopHooks();
    animator::RemoveAnimationSetBindingsHooks();
}

void RegisterModule_Animation()
{
    ModuleManager::Get().AddRegisterClassesCallback(&RegisterAnimationClasses);
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterAnimationInternalCalls);
    ModuleManager::Get().AddSetupCallback(&SetupAnimationModule);
    ModuleManager::Get().AddCleanupAllModulesCallback(&CleanupAnimationModule);
}
