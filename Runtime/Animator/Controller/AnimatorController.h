#pragma once
// AnimatorController: the controller asset loaded from the game's data. It
// owns its compiled constant (one blob in its own allocator, first block
// reserved at the stored m_ControllerSize), the clips the constant plays by
// position, the table of strings that names the constant's IDs, and the
// state machine behaviours of its states. Awakening checks every stored
// index of the constant (a bad one leaves the controller without a
// constant), links the controller with its clips and builds the animation
// set bindings once. Main thread, except its read on the loading thread.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"

#include <cstdint>
#include <map>

class AnimatorController : public RuntimeAnimatorController
{
    QUELT_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController, ClassID(AnimatorController),
                               "AnimatorController")
public:
    typedef std::map<uint32_t, QueltStr> TOSMap;

    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorController() override;

    // Registers the clip change handler for the class.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    animator::ControllerConstant* GetControllerConstant() override { return m_Controller; }
    animator::AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const AnimationClipVector& GetAnimationClips() override;
    QueltStr StringFromID(uint32_t id) override;
    const StateMachineBehaviourVector& GetBehaviours() override { return m_StateMachineBehaviours; }
    const animator::StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    AnimationClipVector CopyAnimationClips() override;

    // Replaces the whole asset by a copy of the constant (null: none), the
    // names, clips and behaviours; the builder's way in.
    void SetAsset(const animator::ControllerConstant* constant, const TOSMap& tos, const AnimationClipVector& clips,
                  const StateMachineBehaviourVector& behaviours,
                  const animator::StateMachineBehaviourVectorDescription& description);

    const TOSMap& GetTOS() const { return m_TOS; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const AnimationBlobAllocator& GetBlobAllocator() const { return m_Allocator; }

    // Testing: whether a controller logs its layer, state and parameter
    // names when it is awakened (set by QUELT_TEST_LOG_CONTROLLERS).
    static bool LogsNamesOnAwake();

private:
    // Empties the constant, the names, the clips and the behaviours.
    void ClearData();
    // After a read: drops the constant when the read did not go through.
    void AcceptReadConstant(bool readFailed);
    // Drops the constant when one of its indices lies outside its array.
    bool ValidateConstant();
    // Frees the constant and its blocks and forgets the stored size.
    void DropConstant();
    void LogNames();
    animator::ControllerConstant* NewControllerConstant();
    template <class TransferFunction> void TransferConstant(TransferFunction& transfer);

    AnimationClipVector m_AnimationClips;
    AnimationBlobAllocator m_Allocator;
    animator::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    animator::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    TOSMap m_TOS;
    animator::StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourVector m_StateMachineBehaviours;
};

class AnimationClip;

// A one-state controller constant that plays the clip with the parameters
// of the source constant, built in the allocator; null when it has no room.
animator::ControllerConstant* BuildSingleClipControllerConstant(const AnimationClip& clip,
                                                                const animator::ControllerConstant& source,
                                                                AnimationAllocator& allocator);
