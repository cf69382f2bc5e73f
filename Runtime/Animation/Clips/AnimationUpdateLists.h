#pragma once
// What the animation module sets up outside any object: the frame and
// fixed-step lists through which the active legacy Animation components are
// updated (the component links its own node into one of them), the hook by
// which clips tell their states of changes, and the seven state machine
// messages with their signature checks. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"

namespace Quelt
{
class Component;
}

typedef List<ListNode<Quelt::Component>> AnimationComponentList;

struct AnimationUpdateLists
{
    // Components whose animate-physics setting is off, and on.
    AnimationComponentList frameList;
    AnimationComponentList fixedList;
};

// Null before the module started.
AnimationUpdateLists* GetAnimationUpdateLists();
void InitializeAnimationModuleLists();
void CleanupAnimationModuleLists();
void InstallClipModifiedHook();
void RemoveClipModifiedHook();
// Updates the fixed list inside a fixed step, else the frame list, in order,
// each component once even when others leave the list meanwhile.
void UpdateAnimationLists();
// The same with the time manager's current time and fixed-step state given.
void UpdateAnimationListsAt(double now, bool fixedStep);

// The component's own update (set by the legacy Animation component).
typedef void AnimationComponentUpdate(Quelt::Component& component, double time);
void SetAnimationComponentUpdate(AnimationComponentUpdate* update);
