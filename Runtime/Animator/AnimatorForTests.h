#pragma once
// A small controller asset for the Animator's tests: one layer (or more,
// all over the same machine) whose state machine has two states playing
// clips 0 and 1 (names 10 and 11, paths 20 and 21, full paths 30 and 31),
// entered at the first, with a transition of no duration to the second
// while the bool parameter `go` is set.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineForTests.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <functional>
#include <vector>

namespace animator::testing
{
// What an Animator test sets up before its first object: the object model,
// the animator classes and the message handlers that carry their notices,
// and the animation set binding hooks that the module's set-up installs.
// registerHandlers adds a test's own handlers to the table before it is
// built.
inline void InitializeAnimatorClassesForTests(const std::function<void()>& registerHandlers = {})
{
    EnsureObjectModelForTests();
    Object::InitializeAllClasses();
    Quelt::InitializeMessageIdentifiers();
    Animator::InitializeClass();
    AnimatorController::InitializeClass();
    AnimatorOverrideController::InitializeClass();
    if (registerHandlers)
        registerHandlers();
    Quelt::InitializeMessageHandlers();
    InstallAnimationSetBindingsHooks();
}

// A controller asset over this state machine, in `layerCount` layers, made
// on blob with the clips' table, kept in objects (the caller destroys them),
// awakened so that its animation set bindings exist.
inline AnimatorController& MakeTestControllerOver(StateMachineConstant* machine, AnimationBlobAllocator& blob,
                                                  const Parameters& parameters, const TestClips& clips,
                                                  std::vector<Object*>& objects, uint32_t layerCount = 1)
{
    std::vector<LayerConstant*> layers;
    for (uint32_t i = 0; i < layerCount; ++i)
        layers.push_back(CreateLayerConstant(0, 0, blob));
    ControllerConstant* constant =
        CreateControllerConstant(layerCount, layers.data(), 1, &machine, parameters.constant, parameters.values, blob);
    AnimationClipVector clipReferences;
    for (AnimationClip* clip : clips.m_Table)
        clipReferences.push_back(PPtr<AnimationClip>(clip));
    Object* object = Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault);
    objects.push_back(object);
    AnimatorController& controller = *static_cast<AnimatorController*>(object);
    controller.SetAsset(constant, AnimatorController::TOSMap(), clipReferences, StateMachineBehaviourVector(),
                        StateMachineBehaviourVectorDescription());
    // The load's step: the animation set bindings.
    controller.AwakeFromLoad(kAwakeDefault);
    return controller;
}

// The two-state controller this file's heading describes.
inline AnimatorController& MakeTwoStateTestController(AnimationBlobAllocator& blob, const Parameters& parameters,
                                                      const TestClips& clips, uint32_t go,
                                                      std::vector<Object*>& objects, uint32_t layerCount = 1)
{
    std::vector<BlendTreeConstant*> trees;
    std::vector<StateConstant*> states;
    for (uint32_t clip = 0; clip < 2; ++clip)
    {
        trees.push_back(CreateSingleClipBlendTree(clip, blob));
        TransitionSpec spec;
        spec.destination = 30000;
        spec.conditions = {Condition(blob, 1, go)};
        spec.duration = 0.0f;
        TransitionConstant* toB = Transition(blob, spec);
        states.push_back(CreateStateConstant(&toB, clip == 0 ? 1 : 0, 1.0f, 0, true, true, false, 0, 0.0f, 0,
                                             &trees.back(), 1, 10 + clip, 20 + clip, 30 + clip, 0, true, blob));
    }
    SelectorStateConstant* entry = Selector(blob, true, 700, {{1, {}}});
    StateMachineConstant* machine = CreateStateMachineConstant(states.data(), 2, 0, nullptr, 0, &entry, 1, 1, blob);
    return MakeTestControllerOver(machine, blob, parameters, clips, objects, layerCount);
}
} // namespace animator::testing
