/*
 * Lets one controller stand in for another with some clips swapped. Requests for the constant,
 * strings and behaviours are forwarded along m_Controller, while clip lists are worked out per
 * call by matching the forwarded list against the pairs in m_Clips. Member calls that follow the
 * chain, and change messages that travel through it, mark the object in m_InChain, which cuts a
 * chain that loops back. Setters and incoming messages drop the cached bindings before telling the
 * users, and the next request rebuilds them. The clip list keeps the order and length of the
 * overridden one, because clips are referred to by position.
 */
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <cstring>
#include <vector>

using animator::AnimationSetBindings;
using animator::ControllerConstant;
using animator::StateMachineBehaviourVectorDescription;

void AnimatorOverrideController::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void AnimatorOverrideController::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AnimatorOverrideController::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AnimatorOverrideController::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(AnimatorOverrideController)
QUELT_IMPLEMENT_REDIRECT_SAFE(AnimatorOverrideController)
QUELT_IMPLEMENT_REDIRECT_REMAP(AnimatorOverrideController)

namespace
{
const char* OverrideCycleMessage()
{
    return "An override controller's chain of controllers comes back to itself; it is treated as overriding no "
           "controller.";
}

RuntimeAnimatorController* ResolveRuntimeController(const PPtr<RuntimeAnimatorController>& reference)
{
    // The stored ID may name an object that is gone or is of another type, so the type is checked
    // before the cast; both cases read as no controller.
    Object* object = PPtrBase::Dereference(reference.GetInstanceID());
    if (object == nullptr || !object->IsDerivedFrom(ClassID(RuntimeAnimatorController)))
        return nullptr;
    return static_cast<RuntimeAnimatorController*>(object);
}

const StateMachineBehaviourVector& OverrideEmptyBehaviours()
{
    // The getters return references, so the empty result must outlive the call; a function-local
    // static does.
    static const StateMachineBehaviourVector empty(kMemDynamicArray);
    return empty;
}

const StateMachineBehaviourVectorDescription& OverrideEmptyDescription()
{
    static const StateMachineBehaviourVectorDescription empty;
    return empty;
}
} // namespace

// A call that follows m_Controller; a chain that comes back to a controller
// already on the way is cut there.
class OverrideChainScope
{
public:
    explicit OverrideChainScope(AnimatorOverrideController& controller)
        : m_Controller(controller), m_Entered(controller.EnterChain())
    {
    }
    ~OverrideChainScope()
    {
        // Only the scope that set the mark clears it. With A over B over A, the second entry into
        // A fails, and clearing there would remove the mark while the first call on A is still
        // running.
        if (m_Entered)
            m_Controller.m_InChain = false;
    }
    OverrideChainScope(const OverrideChainScope&) = delete;
    OverrideChainScope& operator=(const OverrideChainScope&) = delete;
    bool Entered() const { return m_Entered; }

private:
    AnimatorOverrideController& m_Controller;
    bool m_Entered;
};

bool AnimatorOverrideController::EnterChain()
{
    if (m_InChain)
    {
        LogStringOnce(OverrideCycleMessage(), kLogModeError, GetInstanceID());
        return false;
    }
    m_InChain = true;
    return true;
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Clips(kMemDynamicArray), m_ControllerNode(this),
      m_EffectiveClips(kMemDynamicArray)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // In a destructor this virtual call reaches this class's version, not one from a derived
    // class.
    ClearAnimationSetBindings();
    m_ControllerNode.Unlink();
}

void AnimatorOverrideController::InitializeClass()
{
    // A changed or deleted clip makes the bindings as stale as a changed controller does, so one
    // handler serves all three messages.
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion})
        Quelt::GameObject::RegisterMessageHandler(ClassID(AnimatorOverrideController), *message,
                                                  &AnimatorOverrideController::OnControllerModified, 0);
}

void AnimatorOverrideController::MainThreadCleanup()
{
    m_ControllerNode.Unlink();
    RuntimeAnimatorController::MainThreadCleanup();
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    // Loading fills in the m_Controller reference but not the user link, so the link is made here,
    // before this object's own users are told.
    if (RuntimeAnimatorController* controller = GetController())
        controller->GetUserList().AddUser(m_ControllerNode);
    NotifyChanged();
}

template <class TransferFunction> void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    // The order of these transfers is the stored layout. Bindings and the effective list are
    // derived, so they are not stored.
    Super::Transfer(transfer);
    TRANSFER(m_Controller);
    TRANSFER(m_Clips);
}

RuntimeAnimatorController* AnimatorOverrideController::GetController() const
{
    return ResolveRuntimeController(m_Controller);
}

void AnimatorOverrideController::OnControllerModified(Object* receiver, int, MessageData&)
{
    AnimatorOverrideController& self = *static_cast<AnimatorOverrideController*>(receiver);
    // A chain that refers back to itself would pass the message round for
    // ever.
    OverrideChainScope scope(self);
    if (!scope.Entered())
        return;
    // Whichever message arrived, users receive kDidModifyAnimatorController, so an override
    // stacked on this one drops its bindings in turn.
    self.ClearAnimationSetBindings();
    self.NotifyObjectUsers(kDidModifyAnimatorController);
}

void AnimatorOverrideController::NotifyChanged()
{
    OverrideChainScope scope(*this);
    if (scope.Entered())
        NotifyObjectUsers(kDidModifyAnimatorController);
}

// Overrides replace clips alone, so the constant is the overridden controller's own, passed on
// uncopied. This getter and the next three share one pattern: enter the chain, forward, and give
// an empty or null result when there is no controller or the chain has looped.
ControllerConstant* AnimatorOverrideController::GetControllerConstant()
{
    OverrideChainScope scope(*this);
    RuntimeAnimatorController* controller = scope.Entered() ? GetController() : nullptr;
    return controller != nullptr ? controller->GetControllerConstant() : nullptr;
}

QueltStr AnimatorOverrideController::StringFromID(uint32_t id)
{
    OverrideChainScope scope(*this);
    RuntimeAnimatorController* controller = scope.Entered() ? GetController() : nullptr;
    return controller != nullptr ? controller->StringFromID(id) : QueltStr();
}

const StateMachineBehaviourVector& AnimatorOverrideController::GetBehaviours()
{
    OverrideChainScope scope(*this);
    RuntimeAnimatorController* controller = scope.Entered() ? GetController() : nullptr;
    return controller != nullptr ? controller->GetBehaviours() : OverrideEmptyBehaviours();
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetBehaviourVectorDescription()
{
    OverrideChainScope scope(*this);
    RuntimeAnimatorController* controller = scope.Entered() ? GetController() : nullptr;
    return controller != nullptr ? controller->GetBehaviourVectorDescription() : OverrideEmptyDescription();
}

AnimationClipVector AnimatorOverrideController::GetOriginalClips()
{
    OverrideChainScope scope(*this);
    RuntimeAnimatorController* controller = scope.Entered() ? GetController() : nullptr;
    if (controller == nullptr)
        return AnimationClipVector(kMemDynamicArray);
    // In a stacked chain these are the inner override's effective clips: if it replaces clip 11
    // with 25, a pair here must have 25 as its original to match. The list is copied because the
    // inner override refills its vector on each call.
    const AnimationClipVector& clips = controller->GetAnimationClips();
    AnimationClipVector copy(kMemDynamicArray);
    copy.assign(clips.begin(), clips.end());
    return copy;
}

// With duplicate pairs for one clip the first wins. The pointer leads into m_Clips and is valid
// only until that vector grows or is cleared.
AnimationClipOverride* AnimatorOverrideController::FindPair(int clipInstanceID)
{
    for (AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == clipInstanceID)
            return &pair;
    return nullptr;
}

int AnimatorOverrideController::EffectiveClipOf(const AnimationClipOverride& pair) const
{
    // A null override, or one that no longer resolves, falls back to the original, so a pair can
    // exist without replacing anything.
    return ResolveAnimationClip(pair.m_OverrideClip) != nullptr ? pair.m_OverrideClip.GetInstanceID()
                                                                : pair.m_OriginalClip.GetInstanceID();
}

const AnimationClipVector& AnimatorOverrideController::GetAnimationClips()
{
    // Fetch the originals before touching m_EffectiveClips: in a looping chain the fetch can
    // re-enter this method on the same object and refill that vector.
    const AnimationClipVector originals = GetOriginalClips();
    m_EffectiveClips.clear();
    m_EffectiveClips.reserve(originals.size());
    for (const PPtr<AnimationClip>& clip : originals)
    {
        // With originals 10, 11 and a pair 11 to 25, the result is 10, 25; if 25 does not resolve,
        // it is 10, 11. One entry is pushed per original, which keeps positions intact.
        const AnimationClipOverride* pair = FindPair(clip.GetInstanceID());
        m_EffectiveClips.push_back(
            PPtr<AnimationClip>(pair != nullptr ? EffectiveClipOf(*pair) : clip.GetInstanceID()));
    }
    // The reference is to a member that the next call refills, so a caller that needs the list
    // longer must copy it.
    return m_EffectiveClips;
}

AnimationClipVector AnimatorOverrideController::GetOverrideClips()
{
    const AnimationClipVector originals = GetOriginalClips();
    AnimationClipVector result(kMemDynamicArray);
    result.reserve(originals.size());
    for (const PPtr<AnimationClip>& clip : originals)
    {
        const AnimationClipOverride* pair = FindPair(clip.GetInstanceID());
        // For the pair 11 to 25 this gives 25 even when 25 does not resolve, and a null override
        // stays null.
        result.push_back(pair != nullptr ? pair->m_OverrideClip : clip);
    }
    return result;
}

namespace
{
// The first clip of the list named so, byte for byte.
AnimationClip* OverrideFindClipByName(const AnimationClipVector& clips, const char* name)
{
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = ResolveAnimationClip(reference))
            if (std::strcmp(clip->GetName(), name) == 0)
                return clip;
    return nullptr;
}
} // namespace

AnimationClip* AnimatorOverrideController::GetClipByName(const char* name, bool effective)
{
    // The name is matched against the original clips, not their replacements, and the first match
    // decides.
    AnimationClip* original = OverrideFindClipByName(GetOriginalClips(), name);
    if (original == nullptr)
        return nullptr;
    const AnimationClipOverride* pair = FindPair(original->GetInstanceID());
    if (pair == nullptr)
        return original;
    if (effective)
        return ResolveAnimationClip(PPtr<AnimationClip>(EffectiveClipOf(*pair)));
    // Here a pair with a null override yields null, whereas a clip without a pair has already
    // yielded itself.
    return ResolveAnimationClip(pair->m_OverrideClip);
}

AnimationClip* AnimatorOverrideController::GetClip(AnimationClip* clip, bool effective)
{
    // The clip serves only to supply a name; the lookup then goes by that name, not by the clip's
    // identity.
    AnimationClip* resolved = ResolveAnimationClip(PPtr<AnimationClip>(clip));
    return resolved != nullptr ? GetClipByName(resolved->GetName(), effective) : nullptr;
}

void AnimatorOverrideController::SetClipByName(const char* name, AnimationClip* clip)
{
    AnimationClip* original = OverrideFindClipByName(GetOriginalClips(), name);
    if (original == nullptr)
        return;
    // Setting null keeps the pair and stores a null override, which brings the original back into
    // the effective list.
    if (AnimationClipOverride* pair = FindPair(original->GetInstanceID()))
        pair->m_OverrideClip = clip;
    else
    {
        AnimationClipOverride added;
        added.m_OriginalClip = original;
        added.m_OverrideClip = clip;
        m_Clips.push_back(added);
    }
    ClearAnimationSetBindings();
    NotifyChanged();
}

void AnimatorOverrideController::SetClip(AnimationClip* original, AnimationClip* clip)
{
    AnimationClip* resolved = ResolveAnimationClip(PPtr<AnimationClip>(original));
    if (resolved != nullptr)
        SetClipByName(resolved->GetName(), clip);
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    const int id = controller != nullptr ? controller->GetInstanceID() : 0;
    // Setting the same controller again neither drops the bindings nor notifies users.
    if (id == m_Controller.GetInstanceID())
        return;
    // The node must leave the old controller's user list before it joins the new one. m_Controller
    // is assigned in between because GetController resolves that field.
    m_ControllerNode.Unlink();
    m_Controller = controller;
    if (RuntimeAnimatorController* resolved = GetController())
        resolved->GetUserList().AddUser(m_ControllerNode);
    ClearAnimationSetBindings();
    NotifyChanged();
}

AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    // If a build produces nothing, the pointer stays null, so callers must accept null and the
    // next request tries again.
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
    return m_AnimationSetBindings;
}

void AnimatorOverrideController::BuildAnimationSetBindings()
{
    ClearAnimationSetBindings();
    ControllerConstant* constant = GetControllerConstant();
    if (constant == nullptr)
    {
        m_Clips.clear();
        return;
    }
    RebuildClipDependencies();
    const AnimationSetBindingsHooks* hooks = GetAnimationSetBindingsHooks();
    if (hooks == nullptr || hooks->create == nullptr)
        return;
    const AnimationClipVector& references = GetAnimationClips();
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.reserve(references.size());
    for (const PPtr<AnimationClip>& reference : references)
        clips.push_back(ResolveAnimationClip(reference));
    m_AnimationSetBindings = hooks->create(*constant, clips, m_Allocator);
}

void AnimatorOverrideController::ClearAnimationSetBindings()
{
    if (m_AnimationSetBindings != nullptr)
    {
        const AnimationSetBindingsHooks* hooks = GetAnimationSetBindingsHooks();
        // The bindings are destroyed before the allocator is emptied, because their memory lies in
        // its blocks. Pointers obtained earlier from GetAnimationSetBindings are dead after this.
        if (hooks != nullptr && hooks->destroy != nullptr)
            hooks->destroy(m_AnimationSetBindings, m_Allocator);
        m_AnimationSetBindings = nullptr;
    }
    // Runs even without bindings, so each build starts from an empty allocator.
    m_Allocator.FreeAllBlocks();
}

RuntimeAnimatorController* GetEffectiveController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr || !controller->IsDerivedFrom(ClassID(AnimatorOverrideController)))
        return controller;
    // The walk keeps its own list instead of using m_InChain, so it works even while a member call
    // has objects marked. For A over B over plain C it visits A and B and returns C; for A over B
    // over A it finds A in the list and returns null.
    std::vector<const Object*> visited;
    RuntimeAnimatorController* current = controller;
    while (current != nullptr && current->IsDerivedFrom(ClassID(AnimatorOverrideController)))
    {
        for (const Object* seen : visited)
            if (seen == current)
            {
                LogStringOnce(OverrideCycleMessage(), kLogModeError, controller->GetInstanceID());
                return nullptr;
            }
        visited.push_back(current);
        current = static_cast<AnimatorOverrideController*>(current)->GetController();
    }
    return current;
}
