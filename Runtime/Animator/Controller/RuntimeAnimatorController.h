#pragma once
// RuntimeAnimatorController: the abstract base through which animators,
// controller playables and override controllers reach any controller: its
// compiled constant, its clips, its table of strings, its state machine
// behaviours and its animation set bindings. Users (animators, override
// controllers, playables) are on m_UserList and get
// kDidModifyAnimatorController; m_DependencyList links the controller with
// the clips it plays. Main thread.

#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/UserList.h"

#include <cstdint>

class AnimationAllocator;
class AnimationClip;
class MonoBehaviour;
struct MessageIdentifier;

namespace animator
{
struct ControllerConstant;
// Built from a constant and its clips by the animation bindings module.
struct AnimationSetBindings;
} // namespace animator

// One replaced clip of an override controller.
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipVector;
typedef dynamic_array<AnimationClipOverride> AnimationClipOverrideVector;
typedef dynamic_array<PPtr<MonoBehaviour>> StateMachineBehaviourVector;

// How animation set bindings are made and dropped. Installed by the module
// that builds them; until then controllers keep none.
struct AnimationSetBindingsHooks
{
    // The clips are resolved (null for a reference that does not resolve).
    animator::AnimationSetBindings* (*create)(const animator::ControllerConstant& constant,
                                              const dynamic_array<AnimationClip*>& clips,
                                              AnimationAllocator& allocator) = nullptr;
    void (*destroy)(animator::AnimationSetBindings* bindings, AnimationAllocator& allocator) = nullptr;
};
void SetAnimationSetBindingsHooks(const AnimationSetBindingsHooks* hooks);
const AnimationSetBindingsHooks* GetAnimationSetBindingsHooks();

class RuntimeAnimatorController : public NamedObject
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(RuntimeAnimatorController, NamedObject, ClassID(RuntimeAnimatorController),
                                        "RuntimeAnimatorController")
public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // Tells the users, then unlinks the clips and the users.
    void MainThreadCleanup() override;

    virtual animator::ControllerConstant* GetControllerConstant() = 0;
    virtual animator::AnimationSetBindings* GetAnimationSetBindings() = 0;
    // By reference: valid until the next call or change.
    virtual const AnimationClipVector& GetAnimationClips() = 0;
    // The name of an ID of the constant; empty when unknown.
    virtual QueltStr StringFromID(uint32_t id) = 0;
    virtual const StateMachineBehaviourVector& GetBehaviours() = 0;
    virtual const animator::StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() = 0;
    // Null: a plain controller overrides no clips.
    virtual const AnimationClipOverrideVector* GetClipOverrides() { return nullptr; }
    // Links the dependency list with the user lists of the clips that
    // resolve.
    virtual void RebuildClipDependencies();
    virtual AnimationClipVector CopyAnimationClips() = 0;

    // A message with empty data to every user.
    void NotifyObjectUsers(const MessageIdentifier& message);
    UserList& GetUserList() { return m_UserList; }
    const UserList& GetDependencyList() const { return m_DependencyList; }

protected:
    UserList m_UserList;
    UserList m_DependencyList;
};

// The clip of a reference, or null when it does not resolve to a clip.
AnimationClip* ResolveAnimationClip(const PPtr<AnimationClip>& clip);
