/*
 * Plays legacy clips on a game object through one AnimationState per clip, built lazily on first
 * use. Play, cross-fade, blend and queue calls only change weights, fades and enabled flags;
 * UpdateAnimation later advances the states, starts queued clones, deletes finished ones and
 * samples. The component sits in the frame or the fixed update list, and with culling type 1
 * renderer events decide whether it is listed. Changes to clips or states set bits in m_DirtyMask,
 * which ask for bindings or order to be renewed. States are created and destroyed through NewState
 * and DestroyState, so the set of live states stays exact.
 */
#include "Runtime/Animation/Legacy/Animation.h"

#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
// While set, it replaces the time manager as the source of CurrentTime.
Animation::TimeSource* gTimeSource = nullptr;
// Every state of every component: script handles are checked against it.
std::set<const AnimationState*> gLiveStates;

AnimationState* NewState()
{
    AnimationState* state = new AnimationState();
    gLiveStates.insert(state);
    return state;
}

void DestroyState(AnimationState* state)
{
    // The state leaves the set before it is freed, so IsLiveState does not accept the address of a
    // deleted state.
    gLiveStates.erase(state);
    state->Cleanup();
    delete state;
}
// -1 asks the engine whether the world plays; 0 and positive values override the answer.
int gWorldPlaying = -1;

bool WorldPlaying()
{
    return gWorldPlaying >= 0 ? gWorldPlaying != 0 : Quelt::GameObject::IsWorldPlaying();
}

void UpdateListedComponent(Quelt::Component& component, double time)
{
    // The cast is unchecked: the update lists that call this hook may hold nothing but Animation
    // components.
    static_cast<Animation&>(component).UpdateAnimation(time);
}

int ClipWrapMode(AnimationClip& clip, int fallback)
{
    // A wrap mode of 0 on the clip means it has no choice of its own, and the component's mode
    // applies.
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : fallback;
}
} // namespace

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false),
      m_CullingType(0), m_TransformChangeMask(0), m_BoundCurves(kMemAnimation), m_ActiveStates(), m_ActiveStateCount(0),
      m_DirtyMask(0), m_Sampling(false), m_ManagerNode(this)
{
}

Animation::~Animation()
{
    // A no-op when the main-thread clean-up has run already.
    ReleaseStatesAndLinks();
}

void Animation::MainThreadCleanup()
{
    // The states sit in lists shared with clips and the renderers' callbacks:
    // leave them here, not on the deletion thread.
    ReleaseStatesAndLinks();
    Super::MainThreadCleanup();
}

// Runs from both the main-thread clean-up and the destructor. The second run finds empty
// containers and an unlinked node, so it does nothing. The renderers hold this component as
// callback data, so their events must be removed before it goes.
void Animation::ReleaseStatesAndLinks()
{
    ClearCullingCallbacks();
    for (AnimationState* state : m_AnimationStates)
        DestroyState(state);
    m_AnimationStates.clear();
    m_ManagerNode.RemoveFromList();
}

void Animation::InitializeClass()
{
    // Data saved under the older field names is still read into the renamed fields.
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    InstallListUpdate();
    CreateAnimationStateNetwork();
}

void Animation::InstallListUpdate()
{
    SetAnimationComponentUpdate(&UpdateListedComponent);
}

void Animation::CleanupClass()
{
    SetAnimationComponentUpdate(nullptr);
    DestroyAnimationStateNetwork();
}

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // The clip references are transferred for every transfer type, because remapping has to see
    // each object reference. The settings below hold none, so the remap transfer skips them.
    transfer.Transfer(m_Animation, "m_Animation", kSettingFieldFlag);
    transfer.Transfer(m_Animations, "m_Animations", kSettingFieldFlag);
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        TRANSFER(m_WrapMode);
        // Old data stored a visibility flag in place of the culling type: true becomes 1, false
        // becomes 0. This runs before m_CullingType itself is transferred, so a value present in
        // the data wins.
        if (transfer.IsReading() && transfer.IsOldVersion(2))
        {
            bool animateOnlyIfVisible = false;
            transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = animateOnlyIfVisible ? 1 : 0;
        }
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kSettingFieldFlag);
        TRANSFER(m_AnimatePhysics);
        // Two single-byte flags come before this; aligning puts the integer that follows back on
        // its boundary.
        transfer.Align();
        TRANSFER(m_CullingType);
        // Types 2 and 3 are folded into 1 here as in SetCullingType, so the rest of the code needs
        // to tell only 0 and 1 apart.
        if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
            m_CullingType = 1;
    }
}

bool Animation::IsLiveState(const AnimationState* state)
{
    // The pointer is only compared with the set and never followed, so a handle to a state deleted
    // long ago can be tested too.
    return state != nullptr && gLiveStates.count(state) != 0;
}

double Animation::CurrentTime()
{
    if (gTimeSource != nullptr)
        return gTimeSource();
    // The game builder awakens components with no time manager: time 0.
    const Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    return time != nullptr ? static_cast<const TimeManager*>(time)->GetCurTime() : 0.0;
}

void Animation::SetTimeSourceForTests(TimeSource* source)
{
    gTimeSource = source;
}

void Animation::SetWorldPlayingForTests(int playing)
{
    gWorldPlaying = playing;
}

// ---- Life cycle and manager lists ----

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Awaking can happen more than once. Without this, the collecting below would register the
    // same renderers again and list them twice.
    ClearCullingCallbacks();
    // Without states there is nothing to cull yet; BuildAnimationStates collects the renderers
    // when it creates them.
    if (m_CullingType == 1 && !m_AnimationStates.empty() && GetGameObjectPtr() != nullptr)
    {
        CollectCullingRenderers(GetGameObject().GetComponent<Transform>());
        CheckRendererVisibleState();
    }
    if (m_PlayAutomatically && (int(mode) & (1 | 4 | 8)) != 0 && GetGameObjectPtr() != nullptr &&
        GetGameObject().IsActive() && WorldPlaying())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(Quelt::DeactivateOperation operation)
{
    // Disables the states and empties the queue, so reactivating does not resume the old playback.
    Stop();
    // A curve on the game object's active flag deactivates it in the middle
    // of a sample: the records stay until that sample ends.
    if (!m_Sampling)
        FreeBoundCurves();
    // The bound curves may be gone now, so the next sample has to bind again before it writes
    // anything.
    m_DirtyMask |= kRebind;
    Behaviour::Deactivate(operation);
}

// The list node knows that it is linked but not where, so the frame list is searched for its
// address. The cost grows with the number of listed components.
bool Animation::IsInFrameList() const
{
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    if (lists == nullptr || !m_ManagerNode.IsInList())
        return false;
    for (auto& node : lists->frameList)
        if (&node == &m_ManagerNode)
            return true;
    return false;
}

bool Animation::IsInFixedList() const
{
    // Relies on there being just two lists a node can be in: linked, but not in the frame list,
    // means the fixed one.
    return m_ManagerNode.IsInList() && !IsInFrameList();
}

// Re-evaluates membership from scratch, so calling it also takes the component out when the
// conditions no longer hold. Unlinking first keeps it from being listed twice.
void Animation::AddToManager()
{
    m_ManagerNode.RemoveFromList();
    // -1 means that no update has run since joining; StartFadeFromLastUpdate tests for it.
    m_LastUpdateTime = -1.0;
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    if (lists == nullptr || GetGameObjectPtr() == nullptr)
        return;
    // In a playing world a component is listed only if it is enabled, active, has states, and is
    // either visible or of culling type 0. Otherwise an active game object is enough, and the
    // frame list is used whatever m_AnimatePhysics says.
    if (WorldPlaying())
    {
        if (!GetEnabled() || !(m_Visible || m_CullingType == 0) || !GetGameObject().IsActive() ||
            m_AnimationStates.empty())
            return;
        (m_AnimatePhysics ? lists->fixedList : lists->frameList).push_back(m_ManagerNode);
    }
    else if (GetGameObject().IsActive())
        lists->frameList.push_back(m_ManagerNode);
}

void Animation::RemoveFromManager()
{
    m_ManagerNode.RemoveFromList();
    m_LastUpdateTime = -1.0;
}

// Switches lists without going through AddToManager, so m_LastUpdateTime survives the change. An
// unlisted component only stores the flag, which AddToManager reads when it joins.
void Animation::SetAnimatePhysics(bool on)
{
    m_AnimatePhysics = on;
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    if (lists != nullptr && m_ManagerNode.IsInList())
        (on ? lists->fixedList : lists->frameList).push_back(m_ManagerNode);
}

void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // Overrides the modes that existing states took from their clips. States built later again
    // prefer the clip's own mode and fall back to this one.
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

// ---- Culling ----

void Animation::CollectCullingRenderers(Transform& transform)
{
    // Covers the transform and its whole subtree. It only appends, so callers clear the earlier
    // callbacks first. Each renderer that gets the event is also remembered, so that
    // ClearCullingCallbacks can undo exactly these registrations.
    if (transform.GetGameObjectPtr() != nullptr)
        if (Renderer* renderer = static_cast<Renderer*>(transform.GetGameObject().QueryComponentImplementation(25)))
        {
            m_CullingRenderers.push_back(renderer);
            renderer->AddEvent(&OnRendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectCullingRenderers(transform.GetChild(i));
}

void Animation::ClearCullingCallbacks()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animation::ReaddAndUpdateIfJoined()
{
    if (!WorldPlaying())
        return;
    // Read before AddToManager, which unlinks the node and would make every call look like a fresh
    // join.
    const bool wasListed = m_ManagerNode.IsInList();
    AddToManager();
    // A component that was out of the lists has a stale pose; updating now avoids showing it until
    // the manager's next pass.
    if (!wasListed && m_ManagerNode.IsInList())
        UpdateAnimation(CurrentTime());
}

void Animation::CheckRendererVisibleState()
{
    // One visible renderer is enough. With no renderers left the component counts as invisible,
    // and under culling type 1 it leaves the list.
    m_Visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
            m_Visible = true;
    ReaddAndUpdateIfJoined();
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animation& self = *static_cast<Animation*>(userData);
    // Code 0 can set the flag directly, since one visible renderer decides. Code 1 needs a new
    // scan, because another renderer may still be visible.
    if (eventCode == 0)
    {
        self.m_Visible = true;
        self.ReaddAndUpdateIfJoined();
    }
    else if (eventCode == 1)
        self.CheckRendererVisibleState();
    else if (eventCode == 2)
    {
        // Code 2 drops the sender from the list, so no later scan or RemoveEvent call touches it.
        // The last entry fills the gap, as the order does not matter.
        auto it = std::find(self.m_CullingRenderers.begin(), self.m_CullingRenderers.end(), sender);
        if (it != self.m_CullingRenderers.end())
        {
            *it = self.m_CullingRenderers.back();
            self.m_CullingRenderers.pop_back();
        }
        self.CheckRendererVisibleState();
    }
}

void Animation::SetCullingType(int type)
{
    if (type == 2 || type == 3)
        type = 1;
    if (m_CullingType == 1 && type != 1)
        ClearCullingCallbacks();
    // Leaving type 0 ends unconditional updating. For type 1 the visibility check below lists the
    // component again if a renderer can be seen.
    if (m_CullingType == 0 && type != 0)
        RemoveFromManager();
    // Stored before anything below calls AddToManager, which reads it to decide on membership.
    m_CullingType = type;
    if (type == 1 && !m_AnimationStates.empty() && GetGameObjectPtr() != nullptr)
    {
        // Needed when the type was 1 already: the clearing above is skipped then, and collecting
        // again would register each renderer twice.
        ClearCullingCallbacks();
        CollectCullingRenderers(GetGameObject().GetComponent<Transform>());
        CheckRendererVisibleState();
    }
    if (type == 0 && !m_ManagerNode.IsInList())
        AddToManager();
}

// ---- States ----

bool Animation::CheckIsLegacy(AnimationClip* clip)
{
    // A null clip is refused silently; only a clip that exists but is not legacy earns the
    // warning.
    if (clip == nullptr)
        return false;
    if (clip->IsLegacy())
        return true;
    WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                               clip->GetName(), GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : GetName())
                            .c_str(),
                        clip->GetInstanceID());
    return false;
}

void Animation::BuildAnimationStates()
{
    // Existing states make this a no-op, which is why the public calls can begin with it. When no
    // clip qualifies the list stays empty, and the next call tries again.
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    m_AnimationStates.reserve(m_Animations.size());
    for (PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        // Skipped references leave no gap, so an index into the states need not match the index
        // into m_Animations.
        if (clip == nullptr || !CheckIsLegacy(clip))
            continue;
        AnimationState* state = NewState();
        state->Init(clip->GetName(), clip, CurrentTime(), ClipWrapMode(*clip, m_WrapMode), false);
        m_AnimationStates.push_back(state);
    }
    if (m_CullingType == 1 && GetGameObjectPtr() != nullptr)
    {
        ClearCullingCallbacks();
        CollectCullingRenderers(GetGameObject().GetComponent<Transform>());
        CheckRendererVisibleState();
    }
    m_DirtyMask |= kRebind;
    // Must come after the states are in place: in a playing world AddToManager refuses a component
    // without any.
    AddToManager();
}

AnimationState* Animation::FindState(const char* name)
{
    // Names are compared exactly, case included. With duplicate names the first state in the list
    // wins.
    for (AnimationState* state : m_AnimationStates)
        if (std::strcmp(state->GetName().c_str(), name) == 0)
            return state;
    return nullptr;
}

bool Animation::HasState(const AnimationState* state) const
{
    return state != nullptr &&
           std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

void Animation::ReportMissingState(const char* name) const
{
    ErrorStringObject(Format("The animation state %s could not be played because it couldn't be found!\nPlease attach "
                             "an animation clip with the name '%s' or call this function only for existing animations.",
                             name, name)
                          .c_str(),
                      GetInstanceID());
}

void Animation::ReportNotAttached(const AnimationState* state) const
{
    ErrorStringObject(Format("The animation state %s could not be played because it is not attached to the animation "
                             "component!\nYou have to provide an animation state that is attached to the same "
                             "animation component.",
                             state != nullptr ? state->GetName().c_str() : "")
                          .c_str(),
                      GetInstanceID());
}

// Later states move down by one index. Callers therefore walk backwards, stop after the deletion,
// or stay at the same index.
void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    // A queue entry never outlives its clone.
    m_QueuedAnimations.erase(std::remove_if(m_QueuedAnimations.begin(), m_QueuedAnimations.end(),
                                            [state](const QueuedAnimation& q) { return q.state == state; }),
                             m_QueuedAnimations.end());
    DestroyState(state);
    m_AnimationStates.erase(m_AnimationStates.begin() + long(index));
    // The active list may still point at the deleted state; a count of 0 keeps it from being read
    // until it is filled again.
    m_ActiveStateCount = 0;
}

void Animation::FreeBoundCurves()
{
    m_BoundCurves.clear();
    m_AffectedTransforms.clear();
    m_ActiveStateCount = 0;
}

void Animation::StartFadeFromLastUpdate(AnimationState& state)
{
    // A fade set during a frame runs from this frame's update, as the fades
    // of the states already playing do, not one update later.
    if (!state.GetEnabled() && m_ManagerNode.IsInList() && m_LastUpdateTime >= 0.0)
    {
        state.SetEnabled(true);
        // The start time is never ahead of the clock: with the last update at 5.0 and the clock at
        // 4.8, the state starts from 4.8.
        state.SetLastUpdateTime(std::min(m_LastUpdateTime, CurrentTime()));
    }
}

void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool dropQueue)
{
    bool found = false;
    for (AnimationState* state : m_AnimationStates)
    {
        // States on other layers keep playing unless the mode has the kStopAll bit.
        if (state->GetLayer() != target.GetLayer() && (playMode & kStopAll) == 0)
            continue;
        if (state == &target)
        {
            found = true;
            // Has to precede SetEnabled(true), because it acts only on a state that is still
            // disabled. Fades of 0.001 or less count as no fade and switch the weights at once.
            if (fadeLength > 0.001f)
                StartFadeFromLastUpdate(*state);
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->Fade(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetAutoFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
            state->Fade(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // UpdateQueuedAnimations passes false here, since it is walking the same queue by index and
    // removes the started entry itself.
    if (dropQueue)
        for (size_t i = 0; i < m_QueuedAnimations.size();)
        {
            QueuedAnimation& entry = m_QueuedAnimations[i];
            // Starting the target overrides what waits on its layer, and also waiting entries that
            // would stop all layers.
            if (entry.state->GetLayer() == target.GetLayer() || (entry.playMode & kStopAll) != 0)
            {
                entry.state->Stop();
                // The clone is not deleted here, only marked; the next UpdateAnimation removes it.
                // Both calls come before the erase, which ends the life of the entry reference.
                entry.state->SetFlag(AnimationState::kMarkedForRemoval, true);
                m_QueuedAnimations.erase(m_QueuedAnimations.begin() + long(i));
            }
            else
                ++i;
        }
    if (!found)
        ReportNotAttached(&target);
}

// Changes this one state and leaves the others alone, so several states can carry weight together.
// CrossFadeState, by contrast, fades its neighbours out.
void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!HasState(&state))
    {
        ReportNotAttached(&state);
        return;
    }
    StartFadeFromLastUpdate(state);
    state.SetEnabled(true);
    // No fade means at once, as in CrossFadeState: a state enabled in this
    // frame would otherwise advance its weight by nothing in its first
    // update.
    if (fadeLength > 0.001f)
        state.Fade(targetWeight, fadeLength, false);
    else
        state.SetWeightImmediate(targetWeight, false);
    state.SetAutoFadeOutLength(fadeLength);
}

AnimationState* Animation::QueueCrossFadeState(AnimationState* state, float fadeLength, int queueMode, int playMode)
{
    BuildAnimationStates();
    if (!HasState(state))
    {
        ReportNotAttached(state);
        return nullptr;
    }
    // A state has only one time and one weight, and the original may be playing now. A separate
    // clone lets the same clip wait its turn or overlap with itself.
    AnimationState* clone = NewState();
    clone->Init(QueltStr(state->GetName().c_str()) + " - Queued Clone", state->GetClip(), CurrentTime(),
                state->GetWrapMode(), true);
    // The clone has a name of its own; the parent name lets Stop and IsPlaying find it under the
    // original's name.
    clone->SetParentName(state->GetName());
    clone->SetLayer(state->GetLayer());
    clone->ShareCurves(*state);
    // The curves are shared with the original, so pending bits of the clone must not reach
    // m_DirtyMask at the next update. Only a new sort is requested.
    clone->ClearDirtyBits();
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kResort;
    // Marks the state as a temporary clone; Stop and IsPlaying look at the parent name only when
    // this flag is set.
    clone->SetFlag(AnimationState::kCleanupWhenStopped, true);
    // Mode 0 waits in the queue until the playing states are nearly over; other modes start the
    // clone at once.
    if (queueMode != 0)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_QueuedAnimations.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

bool Animation::Play(const char* name, int playMode)
{
    // Queueing through Play uses queue mode 0 and play mode 0, so the clone waits for its own
    // layer only.
    if (playMode == kQueue)
        return PlayQueued(name, 0, 0) != nullptr;
    BuildAnimationStates();
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        // The call reports the failure to its caller too.
        ReportMissingState(name);
        return false;
    }
    CrossFadeState(*state, 0.0f, playMode, true);
    return true;
}

void Animation::CrossFade(const char* name, float fadeLength, int playMode)
{
    BuildAnimationStates();
    if (AnimationState* state = FindState(name))
        CrossFadeState(*state, fadeLength, playMode, true);
    else
        ReportMissingState(name);
}

void Animation::Blend(const char* name, float targetWeight, float fadeLength)
{
    BuildAnimationStates();
    if (AnimationState* state = FindState(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        ReportMissingState(name);
}

AnimationState* Animation::CrossFadeQueued(const char* name, float fadeLength, int queueMode, int playMode)
{
    BuildAnimationStates();
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        ReportMissingState(name);
        return nullptr;
    }
    return QueueCrossFadeState(state, fadeLength, queueMode, playMode);
}

AnimationState* Animation::PlayQueued(const char* name, int queueMode, int playMode)
{
    return CrossFadeQueued(name, 0.0f, queueMode, playMode);
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // Without this a waiting clone would start at the next update, since nothing is left playing
    // ahead of it.
    m_QueuedAnimations.clear();
}

void Animation::Stop(const char* name)
{
    // Stopping "Walk" also stops clones whose parent is "Walk", whatever their own names are.
    for (AnimationState* state : m_AnimationStates)
        if (std::strcmp(state->GetName().c_str(), name) == 0 ||
            ((state->GetFlags() & AnimationState::kCleanupWhenStopped) &&
             std::strcmp(state->GetParentName().c_str(), name) == 0))
            state->Stop();
    // Waiting clones are not enabled yet, so stopping them is not enough: their entries must go or
    // they would start later.
    m_QueuedAnimations.erase(std::remove_if(m_QueuedAnimations.begin(), m_QueuedAnimations.end(),
                                            [name](const QueuedAnimation& q)
                                            { return std::strcmp(q.state->GetParentName().c_str(), name) == 0; }),
                             m_QueuedAnimations.end());
}

void Animation::Rewind()
{
    // Only the time changes: playing states go on from the start, and stopped ones stay stopped.
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0f);
}

void Animation::Rewind(const char* name)
{
    // An unknown name is ignored without a report, and no states are built for this call.
    if (AnimationState* state = FindState(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying()
{
    // Enabled is what counts, not weight: a state faded down to 0 is still playing while it is
    // enabled.
    for (AnimationState* state : m_AnimationStates)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const char* name)
{
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled())
            continue;
        if (std::strcmp(state->GetName().c_str(), name) == 0)
            return true;
        if ((state->GetFlags() & AnimationState::kCleanupWhenStopped) &&
            std::strcmp(state->GetParentName().c_str(), name) == 0)
            return true;
    }
    return false;
}

void Animation::AddClip(AnimationClip* clip, const char* newName, int firstFrame, int lastFrame, bool addLoopFrame)
{
    if (!CheckIsLegacy(clip))
        return;
    // The extreme integer values stand for no frame limits. Only then, without a loop frame and
    // with the clip's own name, is the given clip used directly; every other case makes a copy.
    const bool wholeClip = firstFrame == std::numeric_limits<int32_t>::min() &&
                           lastFrame == std::numeric_limits<int32_t>::max() && !addLoopFrame;
    AnimationClip* used = clip;
    if (!wholeClip || std::strcmp(clip->GetName(), newName) != 0)
    {
        used = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        // Without the legacy mark, CheckIsLegacy would reject the copy when states are built from
        // m_Animations.
        used->SetLegacy(true);
        used->SetWrapMode(clip->GetWrapMode());
        used->SetSampleRate(clip->GetSampleRate());
        used->SetName(newName);
        const float rate = clip->GetSampleRate();
        const std::pair<float, float> range = clip->GetRange();
        // Frames become seconds through the sample rate: frames 15 to 45 at 30 per second copy the
        // range from 0.5 to 1.5.
        const float start = wholeClip ? range.first : float(firstFrame) / rate;
        const float end = wholeClip ? range.second : float(lastFrame) / rate;
        AnimationClip::CopyCurveRange(*clip, *used, start, end, addLoopFrame);
        used->CurvesChanged();
    }
    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry;
        // The first clip of the same name is replaced in its place, so adding under a used name
        // does not lengthen the list.
        if (existing != nullptr && std::strcmp(existing->GetName(), newName) == 0)
        {
            entry = used;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(used));
    // With no states built yet nothing more is needed, as BuildAnimationStates will find the new
    // clip in m_Animations.
    if (!m_AnimationStates.empty())
    {
        m_DirtyMask |= kRebind;
        for (size_t i = 0; i < m_AnimationStates.size(); ++i)
            if (std::strcmp(m_AnimationStates[i]->GetName().c_str(), newName) == 0)
            {
                // The old state goes before the new one is added, or FindState would keep
                // returning the old one. Deleting changes the indices, so the loop ends at once.
                DeleteState(i);
                break;
            }
        AnimationState* state = NewState();
        state->Init(newName, used, CurrentTime(), ClipWrapMode(*used, m_WrapMode), false);
        m_AnimationStates.push_back(state);
    }
}

void Animation::RemoveClip(AnimationClip* clip)
{
    bool removed = false;
    // References are compared by instance ID, without resolving them to clips. A null clip counts
    // as ID 0 and removes the empty references. Walking backwards keeps the indices still to come
    // valid across the erase.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        {
            m_Animations.erase(m_Animations.begin() + long(i));
            removed = true;
        }
    if (!removed)
        return;
    // Matching by clip also catches queued clones made from it; DeleteState drops their queue
    // entries too.
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (m_AnimationStates[i]->GetClip() == clip)
            DeleteState(i);
    m_DirtyMask |= kRebind;
}

void Animation::RemoveClip(const char* name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        // The name can be read only from the clip itself, so references that resolve to null are
        // passed over.
        AnimationClip* clip = m_Animations[i];
        if (clip != nullptr && std::strcmp(clip->GetName(), name) == 0)
        {
            m_Animations.erase(m_Animations.begin() + long(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (std::strcmp(m_AnimationStates[i]->GetName().c_str(), name) == 0)
            DeleteState(i);
    m_DirtyMask |= kRebind;
}

bool Animation::PlayDefaultAnimation(int playMode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    AnimationState* found = nullptr;
    // Matched by clip and not by name. The default clip must therefore also be in m_Animations,
    // since states are built from that list alone.
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
        {
            found = state;
            break;
        }
    if (found == nullptr)
    {
        LogStringObject("Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    if (playMode == kQueue)
        QueueCrossFadeState(found, 0.0f, 0, 0);
    else
        CrossFadeState(*found, 0.0f, playMode, true);
    return true;
}

AnimationState* Animation::GetState(const char* name)
{
    BuildAnimationStates();
    return FindState(name);
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    // Building first makes indices valid before anything has played. Clones are counted too, and
    // an index can mean another state after a deletion.
    BuildAnimationStates();
    if (index < 0 || size_t(index) >= m_AnimationStates.size())
        return nullptr;
    return m_AnimationStates[size_t(index)];
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_AnimationStates.size());
}

// ---- Update ----

void Animation::SyncLayerTime(int layer)
{
    // Normalized speeds and times, weighted; a state without length adds
    // nothing (and would divide by zero).
    float weightSum = 0.0f;
    float speedSum = 0.0f;
    float timeSum = 0.0f;
    std::vector<AnimationState*> states;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        // Negative weights count as 0, so they cannot pull the averages outside the range of the
        // contributing states.
        const float w = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetRangeEnd();
        weightSum += w;
        if (length > 0.0f)
        {
            // Two states of weight 0.5 and speed 1, with lengths 1 and 2 at times 0.2 and 1.0,
            // give speedSum 0.75 and timeSum 0.35. They get playback speeds 0.75 and 1.5 and times
            // 0.35 and 0.7, so both stand at 35 percent.
            speedSum += w * state->GetSpeed() / length;
            timeSum += w * float(state->GetTime()) / length;
        }
        states.push_back(state);
    }
    // Guards the divisions below; a layer with practically no weight keeps its own times and
    // speeds.
    if (weightSum <= 0.0001f)
        return;
    // Each advances by its length at the shared normalized speed, so all end
    // together; the speed scripts set stays as it was.
    for (AnimationState* state : states)
    {
        state->SetPlaybackSpeed(state->GetRangeEnd() * (speedSum / weightSum));
        state->SetTime(state->GetRangeEnd() * (timeSum / weightSum));
    }
}

void Animation::UpdateQueuedAnimations(bool& needsSample)
{
    // Negative means not computed yet, since compute never leaves less than 0. The scan over the
    // states then runs only when an entry needs it.
    float all = -1.0f;
    float layerMax = -1.0f;
    int cachedLayer = 0;
    auto compute = [&](int layer)
    {
        all = 0.0f;
        layerMax = 0.0f;
        cachedLayer = layer;
        for (AnimationState* state : m_AnimationStates)
        {
            if (!state->GetEnabled())
                continue;
            const int wrap = state->GetWrapMode();
            // Only wrap modes 0 and 1 have an end to wait for. Other modes count as infinite, so
            // an entry behind them waits until they are stopped.
            const float remaining = (wrap == 0 || wrap == 1) ? state->GetRangeEnd() - float(state->GetTime())
                                                             : std::numeric_limits<float>::infinity();
            all = std::max(all, remaining);
            if (state->GetLayer() == layer)
                layerMax = std::max(layerMax, remaining);
        }
    };
    for (size_t i = 0; i < m_QueuedAnimations.size();)
    {
        // Copied, because the entry is still wanted while the queue changes.
        QueuedAnimation entry = m_QueuedAnimations[i];
        bool start;
        if (entry.playMode == kStopAll)
        {
            if (all < 0.0f)
                compute(entry.state->GetLayer());
            // The fade has to cover the time left: with 0.25 seconds remaining a fade of 0.3
            // starts now, while with 0.5 remaining it waits. If nothing plays, the remaining time
            // is 0 and even an entry without fade starts.
            start = entry.fadeLength >= all;
        }
        else
        {
            // Both tests are needed: cachedLayer begins as 0, which a layer 0 entry matches before
            // anything has been computed.
            if (cachedLayer != entry.state->GetLayer() || layerMax < 0.0f)
                compute(entry.state->GetLayer());
            start = entry.fadeLength >= layerMax;
        }
        if (!start)
        {
            ++i;
            continue;
        }
        CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
        m_QueuedAnimations.erase(m_QueuedAnimations.begin() + long(i));
        needsSample = true;
        // The started clone changes the remaining times. Of two entries without fade on one layer,
        // the first starts, and the second must now wait for that clone's full length.
        all = -1.0f;
        layerMax = -1.0f;
    }
}

void Animation::UpdateAnimation(double time)
{
    // Set before anything else, so a queued clone that starts during this update fades from this
    // time.
    m_LastUpdateTime = time;
    // Synced layers are aligned before the states advance, so that this step already runs at the
    // shared speed.
    for (int layer : m_SyncedLayers)
        SyncLayerTime(layer);
    bool needsSample = false;
    std::vector<AnimationState*> ended;
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        // A true result means the state ended in this step and needs one more sample. States
        // marked for removal are left out, as they are deleted below.
        if (state->GetEnabled())
            if (state->UpdateAnimationState(time, this) && !(state->GetFlags() & AnimationState::kMarkedForRemoval))
                ended.push_back(state);
        // Tested after the state's update, which may have changed its enabled flag or weight.
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needsSample = true;
        // Collected before a possible deletion, or the bits of a removed state would be lost.
        m_DirtyMask |= state->GetDirtyBits();
        state->ClearDirtyBits();
        if (state->GetFlags() & AnimationState::kMarkedForRemoval)
        {
            ended.erase(std::remove(ended.begin(), ended.end(), state), ended.end());
            // The next state moves into index i, so the loop continues without advancing it.
            DeleteState(i);
            m_DirtyMask |= kResort;
            continue;
        }
        ++i;
    }
    // Runs after all states have advanced, so the remaining times are those of this update, and
    // before sampling, so a clone started now is part of the pose.
    UpdateQueuedAnimations(needsSample);
    if (!ended.empty())
    {
        // Ended states force a sample even when no other state has weight. The begin and end calls
        // must pair up around it, so that the ended states take part in this one sample only.
        for (AnimationState* state : ended)
            state->BeginSampleStopped();
        SampleInternal();
        for (AnimationState* state : ended)
            state->EndSampleStopped();
    }
    else if (needsSample)
        SampleInternal();
    // Comes after the sample because deactivating the game object calls Stop and frees the bound
    // curves, which sampling uses.
    ApplyPendingActivations();
}

// Applies the current times and weights without advancing them: the queue is not looked at and no
// state is deleted. Dirty bits are still collected from every state, disabled ones included, so
// the sample sees pending changes.
void Animation::Sample()
{
    bool needed = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needed = true;
        m_DirtyMask |= state->GetDirtyBits();
        state->ClearDirtyBits();
    }
    if (needed)
        SampleInternal();
    ApplyPendingActivations();
}
