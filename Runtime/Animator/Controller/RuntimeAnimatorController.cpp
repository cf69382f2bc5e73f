/*
 * Keeps the links between a controller, the objects that use it and the clips it plays. Changes
 * travel to the users as messages over one list, while the other is rebuilt from the clip
 * references that resolve. Clean-up sends its message first and unlinks afterwards. The pointer to
 * the animation set hooks is also held here, shared by all controllers.
 */
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

namespace
{
const AnimationSetBindingsHooks* gAnimationSetBindingsHooks = nullptr;
}

void SetAnimationSetBindingsHooks(const AnimationSetBindingsHooks* hooks)
{
    // Only the pointer is kept, so the hooks must outlive their use; null takes them out again.
    gAnimationSetBindingsHooks = hooks;
}

const AnimationSetBindingsHooks* GetAnimationSetBindingsHooks()
{
    return gAnimationSetBindingsHooks;
}

template <class TransferFunction> void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_OriginalClip);
    TRANSFER(m_OverrideClip);
}

// The template's body is in this file, so each transfer type used elsewhere needs its
// instantiation here.
template void AnimationClipOverride::Transfer(ProxyTransfer&);
template void AnimationClipOverride::Transfer(SafeBinaryRead&);
template void AnimationClipOverride::Transfer(StreamedBinaryRead<false>&);
template void AnimationClipOverride::Transfer(StreamedBinaryRead<true>&);
template void AnimationClipOverride::Transfer(StreamedBinaryWrite<false>&);
template void AnimationClipOverride::Transfer(StreamedBinaryWrite<true>&);
template void AnimationClipOverride::Transfer(RemapPPtrTransfer&);

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_UserList(this), m_DependencyList(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    // Clean-up has unlinked both lists; an object destroyed without it must
    // not leave links to freed memory behind.
    m_DependencyList.Clear();
    m_UserList.Clear();
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    // The message must go out before m_UserList is cleared, or it would reach nobody.
    NotifyObjectUsers(kDidModifyAnimatorController);
    m_DependencyList.Clear();
    m_UserList.Clear();
    NamedObject::MainThreadCleanup();
}

void RuntimeAnimatorController::NotifyObjectUsers(const MessageIdentifier& message)
{
    m_UserList.SendMessage(message);
}

AnimationClip* ResolveAnimationClip(const PPtr<AnimationClip>& clip)
{
    Object* object = PPtrBase::Dereference(clip.GetInstanceID());
    // The class is checked before the static_cast, which checks nothing itself: a reference to an
    // object of another class gives null.
    if (object == nullptr || !object->IsDerivedFrom(ClassID(AnimationClip)))
        return nullptr;
    return static_cast<AnimationClip*>(object);
}

void RuntimeAnimatorController::RebuildClipDependencies()
{
    const AnimationClipVector clips = CopyAnimationClips();
    // Dropping the old links first keeps a second rebuild from adding to those of the first.
    m_DependencyList.Clear();
    // An upper bound, since references that do not resolve add no link.
    m_DependencyList.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = ResolveAnimationClip(reference))
            clip->AddUser(m_DependencyList);
}
