#pragma once
// AnimatorOverrideController: reuses another runtime controller's layers,
// state machines and parameters (m_Controller, itself possibly an override)
// and replaces some of its clips through a table of pairs. What it adds is
// the effective clip list and its own animation set bindings, built from
// that list on first request and dropped on every change. It is a user of
// m_Controller, so that controller's changes reach it, and it tells its own
// users with kDidModifyAnimatorController. Main thread.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"

#include <cstddef>

class AnimatorOverrideController : public RuntimeAnimatorController
{
    QUELT_DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController,
                               ClassID(AnimatorOverrideController), "AnimatorOverrideController")
public:
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    // Registers OnControllerModified for the controller and clip messages.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    animator::ControllerConstant* GetControllerConstant() override;
    animator::AnimationSetBindings* GetAnimationSetBindings() override;
    const AnimationClipVector& GetAnimationClips() override;
    QueltStr StringFromID(uint32_t id) override;
    const StateMachineBehaviourVector& GetBehaviours() override;
    const animator::StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() override;
    const AnimationClipOverrideVector* GetClipOverrides() override { return &m_Clips; }
    AnimationClipVector CopyAnimationClips() override { return GetOverrideClips(); }
    virtual void BuildAnimationSetBindings();
    virtual void ClearAnimationSetBindings();

    // The overridden controller, or null when it does not resolve.
    RuntimeAnimatorController* GetController() const;
    void SetController(RuntimeAnimatorController* controller);

    AnimationClip* GetClipByName(const char* name, bool effective);
    AnimationClip* GetClip(AnimationClip* clip, bool effective);
    void SetClipByName(const char* name, AnimationClip* clip);
    void SetClip(AnimationClip* original, AnimationClip* clip);
    // The overridden controller's clips; empty when it does not resolve.
    AnimationClipVector GetOriginalClips();
    // Like GetAnimationClips, but a pair gives its override as stored.
    AnimationClipVector GetOverrideClips();

    const AnimationClipOverrideVector& GetClipPairs() const { return m_Clips; }

private:
    static void OnControllerModified(Object* receiver, int messageID, MessageData& data);
    // The first pair whose original is the clip; null for none.
    AnimationClipOverride* FindPair(int clipInstanceID);
    int EffectiveClipOf(const AnimationClipOverride& pair) const;
    void NotifyChanged();
    // Marks a call that follows m_Controller; false (after one message) when
    // the chain has come back here.
    bool EnterChain();
    friend class OverrideChainScope;

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideVector m_Clips;
    animator::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    // Holds the bindings alone: emptied whenever they are dropped.
    AnimationBlobAllocator m_Allocator;
    UserListNode m_ControllerNode;
    AnimationClipVector m_EffectiveClips;
    bool m_InChain = false;
};

// The first controller along m_Controller that is no override controller;
// null for null, for a reference that does not resolve and for a chain
// that comes back to a controller already visited.
RuntimeAnimatorController* GetEffectiveController(RuntimeAnimatorController* controller);
