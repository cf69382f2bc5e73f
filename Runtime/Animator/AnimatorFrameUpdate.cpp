#include "Runtime/Animator/AnimatorFrameUpdate.h"

#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"

#include <algorithm>
#include <optional>
#include <vector>

using namespace animator;

AnimatorUpdatePasses GetAnimatorUpdatePasses(int updateMode)
{
    switch (updateMode)
    {
    case 0:
    case 2:
        return {3, 4};
    case 1:
        return {0, 1};
    default:
        return {0, 0};
    }
}

float GetAnimatorUpdateDelta(int updateMode, bool worldPlaying, float unscaledDeltaTime, float graphDelta)
{
    return updateMode == 2 && worldPlaying ? unscaledDeltaTime : graphDelta;
}

AnimatorJobList::AnimatorJobList(size_t capacity) : m_Capacity(capacity)
{
    const size_t bytes = capacity * sizeof(JobListEntry) + 15;
    if (bytes < kStackBytes)
        m_Entries = reinterpret_cast<JobListEntry*>(m_Stack);
    else
    {
        m_Heap = QUELT_MALLOC_ALIGNED(kMemTempAlloc, capacity * sizeof(JobListEntry), 16);
        m_Entries = static_cast<JobListEntry*>(m_Heap);
    }
}

AnimatorJobList::~AnimatorJobList()
{
    if (m_Heap)
        QUELT_FREE(kMemTempAlloc, m_Heap);
}

void AnimatorJobList::Add(JobFunc function, void* userData)
{
    if (m_Count >= m_Capacity)
        return;
    m_Entries[m_Count].function = function;
    m_Entries[m_Count].userData = userData;
    ++m_Count;
}

void AnimatorJobList::RunAndWait()
{
    if (m_Count == 0)
        return;
    // Without a job queue (tools, tests) the jobs run here.
    if (!JobQueueExists())
    {
        for (unsigned i = 0; i < m_Count; ++i)
            m_Entries[i].function(m_Entries[i].userData);
        return;
    }
    JobGroupID fence;
    ScheduleJobListWithFence(fence, m_Entries, m_Count);
    WaitForJobGroupAndClear(fence);
}

bool DispatchControllerPlayableStateMessages(AnimatorControllerPlayable& playable, int32_t mask,
                                             const std::function<bool()>& stillBound, int32_t layer)
{
    if (!playable.GetAnimatorController() || !playable.HasBehaviours() || playable.GetActivationStage() == 0)
        return false;
    bool ran = false;
    const ControllerConstant* constant = playable.GetControllerConstant();
    for (uint32_t i = 0; constant && i < constant->m_StateMachineCount; ++i)
        for (uint32_t j = 0; j < constant->m_LayerCount; ++j)
        {
            // Re-read every time: a behaviour may have torn the state down.
            constant = playable.GetControllerConstant();
            const ControllerWorkspace* scratch = playable.GetScratch();
            const ControllerMemory* state = playable.GetRuntimeState();
            if (!constant || !scratch || !state || i >= constant->m_StateMachineCount ||
                i >= scratch->m_StateMachineCount || i >= state->m_StateMachineCount || j >= constant->m_LayerCount)
                return ran;
            if (constant->m_LayerArray[j]->m_StateMachineIndex != i || (layer >= 0 && int32_t(j) != layer))
                continue;
            const StateMachineOutput* frame = scratch->m_StateMachineOutputs[i];
            const StateMachineMemory* memory = state->m_StateMachineMemory[i].Get();
            if (!frame || !memory)
                continue;
            const int32_t masks[2] = {frame->m_CurrentStateMessageMask, frame->m_NextStateMessageMask};
            // With the exit bit the first mask is the state being left's.
            const bool leaving = (masks[0] & 2) != 0;
            const uint32_t states[2] = {leaving ? memory->m_ExitStateIndex : memory->m_CurrentStateIndex,
                                        leaving ? memory->m_CurrentStateIndex : memory->m_NextStateIndex};
            for (int k = 0; k < 2; ++k)
            {
                if (!(masks[k] & mask))
                    continue;
                AnimatorStateInfo info;
                if (!playable.GetStateInfo(int32_t(j), states[k], info))
                    continue;
                ran |= playable.GetBehaviourSender().SendStateMessageBits(info, int32_t(j), masks[k], mask);
                if (!playable.IsInitialized() || (stillBound && !stillBound()))
                    return ran;
            }
        }
    return ran;
}

bool DispatchAnimatorStateMessages(const ControllerPlayableList& playables, int32_t mask,
                                   const std::function<bool()>& stillBound, int32_t layer)
{
    // Most animators have no behaviours: no copy of the list for them.
    bool any = false;
    for (const AnimatorControllerPlayable* playable : playables)
        any = any || (playable && playable->HasBehaviours());
    if (!any)
        return false;
    // A callback may change the animator's list.
    const std::vector<AnimatorControllerPlayable*> copy(playables.begin(), playables.end());
    bool ran = false;
    for (AnimatorControllerPlayable* playable : copy)
    {
        if (stillBound && !stillBound())
            break;
        if (playable)
            ran |= DispatchControllerPlayableStateMessages(*playable, mask, stillBound, layer);
    }
    return ran;
}

// ---- The Animator's batch update ------------------------------------------

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorFastPath.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"

namespace
{

void AnimatorEvaluationJobFunc(void* userData)
{
    Animator::EvaluationJob(static_cast<Animator*>(userData));
}
void AnimatorFastEvaluateJobFunc(void* userData)
{
    Animator::FastEvaluateJob(static_cast<Animator*>(userData));
}
void AnimatorBodyPrePassJobFunc(void* userData)
{
    Animator::BodyPrePassJob(static_cast<Animator*>(userData));
}
void AnimatorSolveJobFunc(void* userData)
{
    Animator::SolveJob(static_cast<Animator*>(userData));
}
void AnimatorWriteJobFunc(void* userData)
{
    Animator::WriteJob(static_cast<Animator*>(userData));
}

// Consecutive animators of a group, one slice per queued job.
struct AnimatorJobSlice
{
    JobFunc function;
    Animator* const* first;
    size_t count;
};

void AnimatorSliceJobFunc(void* userData)
{
    const AnimatorJobSlice& slice = *static_cast<const AnimatorJobSlice*>(userData);
    for (size_t i = 0; i < slice.count; ++i)
        slice.function(slice.first[i]);
}

// Whether a group goes to the workers, and in how many jobs, follows the
// values its animators animate: a job hands every animator's graph and
// records to another core and back, which costs more than the evaluation
// of an animator of a few values (1,000 one-clip animators of one position
// each: their frame was 1.3 to 1.5 times slower spread over 14 workers, in
// jobs of 16 to 250 animators, than on the main thread alone). A job
// carries at least this many values, a few jobs per thread so that uneven
// animators still spread.
size_t gAnimatorValuesPerJob = 4096;

size_t AnimatorGroupValues(const std::vector<Animator*>& animators)
{
    size_t values = 0;
    for (const Animator* animator : animators)
        if (const ValueArrayConstant* layout = animator->GetEvaluationContext().m_ValueConstant)
            values += layout->m_Count;
    return values;
}

void AnimatorRunGroup(const std::vector<Animator*>& animators, JobFunc function)
{
    const size_t count = animators.size();
    const size_t threads = JobQueueExists() ? size_t(GetJobQueueThreadCount()) + 1 : 1;
    // Many animators of few values each still share, as the sweep does.
    const size_t jobs =
        threads == 1 ? 1
                     : std::max(Animator::FlatSweepJobs(count),
                                std::min({AnimatorGroupValues(animators) / std::max<size_t>(gAnimatorValuesPerJob, 1),
                                          count, threads * 4}));
    if (jobs <= 1)
    {
        for (Animator* animator : animators)
            function(animator);
        return;
    }
    std::vector<AnimatorJobSlice> slices(jobs);
    AnimatorJobList list(jobs);
    size_t begin = 0;
    for (size_t j = 0; j < jobs; ++j)
    {
        const size_t end = count * (j + 1) / jobs;
        slices[j] = AnimatorJobSlice{function, animators.data() + begin, end - begin};
        list.Add(&AnimatorSliceJobFunc, &slices[j]);
        begin = end;
    }
    list.RunAndWait();
}

float AnimatorGraphDelta(PlayerOutputEntry* entries, size_t count)
{
    if (count == 0 || !entries[0].player)
        return 0.0f;
    const DirectorFrameState& frame = entries[0].player->GetFrameState();
    return float(frame.currentTime - frame.previousTime);
}

// The class bit and the playable's flag in place of a dynamic_cast per
// entry per pass.
Animator* AnimatorOfEntry(const PlayerOutputEntry& entry)
{
    DirectorPlayer* output = entry.output;
    return output && output->IsDerivedFrom(ClassID(Animator)) ? static_cast<Animator*>(output) : nullptr;
}
AnimationPlayable* AnimationPlayableOfEntry(const PlayerOutputEntry& entry)
{
    Playable* playable = entry.playable;
    return playable && !IsPlayerBoundOutput(playable) && playable->IsAnimationPlayable()
               ? static_cast<AnimationPlayable*>(playable)
               : nullptr;
}

bool AnimatorPlaybackDriven(const Animator& animator)
{
    const int mode = animator.GetRecorderMode();
    return mode == Animator::kRecorderPlayback || (mode == Animator::kRecorderRecord && animator.GetSpeed() < 0.0f);
}

// Fires the pending events while the animator stays bound, then empties the
// list (events of a frame with fireEvents off are dropped).
void AnimatorFireEvents(Animator& animator, AnimatorEventList& events)
{
    if (animator.GetFireEvents() && animator.GetSourcePlayable())
    {
        for (size_t i = 0; i < events.size() && animator.IsBound(); ++i)
        {
            const AnimationClipEventInfo& info = events[i];
            if (!info.m_Clip)
                continue;
            const bool backwards = info.m_Speed < 0.0f;
            const float from = backwards ? info.m_Time : info.m_PreviousTime;
            const float to = backwards ? info.m_PreviousTime : info.m_Time;
            const ClipMuscleConstant* constant = info.m_Clip->GetMuscleClip();
            const float start = constant ? constant->m_StartTime : 0.0f;
            const float stop = constant ? constant->m_StopTime : info.m_Clip->GetLength();
            const bool loops = constant && constant->m_LoopTime;
            AnimatorClipInfo clipInfo;
            clipInfo.m_ClipInstanceID = info.m_ClipInstanceID;
            clipInfo.m_Weight = info.m_Weight;
            for (const AnimationEvent& source : info.m_Clip->GetEvents())
            {
                if (!animator.IsBound())
                    break;
                if (!AnimatorEventInWindow(source.time, from, to, start, stop, loops))
                    continue;
                AnimationEvent event = source;
                event.stateSender = nullptr;
                AnimationClip::DeliverEvent(event, animator, nullptr, &info.m_StateInfo, &clipInfo);
            }
        }
    }
    // The list keeps its room for the next frame's events.
    events.clear();
}
} // namespace

size_t SetAnimatorValuesPerJob(size_t values)
{
    const size_t previous = gAnimatorValuesPerJob;
    gAnimatorValuesPerJob = values;
    return previous;
}

bool AnimatorEventInWindow(float eventTime, float from, float to, float start, float stop, bool loops)
{
    // A looping clip that wrapped: the rest of the old cycle, then the new
    // one from its start.
    if (loops && to < from)
        return (eventTime > from && eventTime <= stop) || (eventTime >= start && eventTime <= to);
    if (from == to)
        return eventTime == to;
    return eventTime > from && eventTime <= to;
}

AnimatorDeferDestructionScope::AnimatorDeferDestructionScope() : previous(GetDisableImmediateDestruction())
{
    SetDisableImmediateDestruction(true);
}
AnimatorDeferDestructionScope::~AnimatorDeferDestructionScope()
{
    SetDisableImmediateDestruction(previous);
}

void Animator::GetFrameCallbacks(DirectorFrameCallbackList& callbacks)
{
    GetUpdateCallbacks(callbacks);
}

void Animator::GetUpdateCallbacks(DirectorFrameCallbackList& callbacks)
{
    const AnimatorUpdatePasses passes = GetAnimatorUpdatePasses(m_UpdateMode);
    callbacks.emplace_back(&Animator::UpdatePhaseACallback, passes.phaseA);
    callbacks.emplace_back(&Animator::UpdatePhaseBCallback, passes.phaseB);
}

void Animator::UpdatePhaseACallback(PlayerOutputEntry* entries, size_t count)
{
    BatchUpdate(entries, count, /*phaseA=*/true, /*phaseB=*/false, /*forced=*/false);
}

void Animator::UpdatePhaseBCallback(PlayerOutputEntry* entries, size_t count)
{
    BatchUpdate(entries, count, /*phaseA=*/false, /*phaseB=*/true, /*forced=*/false);
}

float Animator::GetAnimatorDeltaTime(float graphDelta) const
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    const float unscaled = time ? float(time->GetUnscaledDeltaTime()) : graphDelta;
    return GetAnimatorUpdateDelta(m_UpdateMode, Quelt::GameObject::IsWorldPlaying(), unscaled, graphDelta);
}

uint32_t Animator::NextBatchStamp()
{
    // Main thread only; 0 is never a stamp.
    static uint32_t stamp = 0;
    if (++stamp == 0)
        ++stamp;
    return stamp;
}

void Animator::BatchUpdate(PlayerOutputEntry* entries, size_t count, bool phaseA, bool phaseB, bool forced)
{
    const float graphDelta = AnimatorGraphDelta(entries, count);
    if (phaseA)
    {
        // A graph restarted this frame leaves the old one's entry in the
        // pass until the director lets it go: each animator once.
        const uint32_t stamp = NextBatchStamp();
        std::vector<Animator*> work;
        // The ones that sit this frame out; those at work take their
        // deferred step below.
        std::vector<Animator*> entered;
        work.reserve(count);
        for (size_t e = 0; e < count; ++e)
        {
            PlayerOutputEntry& entry = entries[e];
            Animator* animator = AnimatorOfEntry(entry);
            AnimationPlayable* source = AnimationPlayableOfEntry(entry);
            if (!animator || !source || animator->m_BatchStamp == stamp)
                continue;
            animator->m_BatchStamp = stamp;
            animator->m_FlatFrame = false;
            animator->m_RootPassInJob = false;
            animator->BindSourcePlayable(source);
            const bool culled = (!animator->GetEnabled() && !forced) || !animator->Prepare() ||
                                (animator->m_CullingMode == kCullCompletely &&
                                 !animator->m_AvatarState.firstUpdatePending && !animator->m_Visible);
            (culled ? entered : work).push_back(animator);
        }

        // A large batch may step its plain animators on the workers.
        const bool sweepOnWorkers = !forced && IsAnimatorFastPathEnabled() && FlatSweepJobs(work.size()) != 0;
        // The root-motion passes may go with the sweep where none runs a
        // script or applies motion and no animator sitting out steps its
        // state machines (behaviours) before them.
        bool rootPassInJobs = sweepOnWorkers;
        for (Animator* animator : entered)
        {
            const AnimatorControllerPlayable* own = animator->m_ControllerPlayable;
            rootPassInJobs = rootPassInJobs && !(own && own->IsStepDeferred() && own->HasPendingStep());
        }
        for (Animator* animator : work)
        {
            AnimatorAvatarState& state = animator->m_AvatarState;
            if (sweepOnWorkers)
                rootPassInJobs = animator->NoteFastMoveHandler() && rootPassInJobs;
            float delta = animator->GetAnimatorDeltaTime(graphDelta);
            if (AnimatorPlaybackDriven(*animator))
            {
                delta = animator->m_PendingPlaybackDelta;
                animator->m_PendingPlaybackDelta = 0.0f;
            }
            if (state.input)
            {
                state.input->m_DeltaTime = delta;
                state.input->m_LinearVelocityBlending = animator->m_LinearVelocityBlending;
            }
            WaitForJobGroupAndClear(animator->m_JobFence);
            state.matricesValid = false;
        }

        // State machine messages run scripts: destruction waits.
        std::optional<AnimatorDeferDestructionScope> deferStep;
        deferStep.emplace();
        for (Animator* animator : work)
        {
            const bool stepsItself = forced || AnimatorPlaybackDriven(*animator);
            AnimatorControllerPlayable* own = animator->m_ControllerPlayable;
            if (!stepsItself || !own)
                continue;
            const float delta = animator->m_AvatarState.input ? animator->m_AvatarState.input->m_DeltaTime : 0.0f;
            ControllerMemory* runtime = own->GetRuntimeState();
            if (runtime && runtime->m_FirstEval == 0 && (delta != 0.0f || !animator->GetEnabled()))
                runtime->m_FirstEval = 1;
            // A state machine message may destroy the playable.
            StateMachineBehaviourSender::Watch watch(own->GetBehaviourSender());
            own->UpdateStateMachines(delta);
            if (watch.IsAlive() && animator->m_ControllerPlayable == own)
                own->AllocateBindingsRecursive(animator->m_EvaluationContext);
        }

        // Plain animators step here, in one sweep of their flat records; the
        // others whose step the walk left to this batch take the generic one
        // (and their new clip nodes their bindings, which the walk's notice
        // of a changed graph would otherwise give them).
        std::vector<Animator*> flat;
        size_t flatValues = 0;
        auto genericStep = [](Animator* animator, AnimatorControllerPlayable* own, float delta)
        {
            StateMachineBehaviourSender::Watch watch(own->GetBehaviourSender());
            own->UpdateStateMachines(delta);
            if (watch.IsAlive() && animator->m_ControllerPlayable == own)
                own->AllocateBindingsRecursive(animator->m_EvaluationContext);
        };
        const bool swept = sweepOnWorkers && SweepFlatOnWorkers(work, rootPassInJobs);
        for (size_t w = 0; !swept && w < work.size(); ++w)
        {
            Animator* animator = work[w];
            // The records a few animators ahead: the sweep waits on memory.
            if (w + 4 < work.size())
                Animator::PrefetchFastRecord(work[w + 4]);
            AnimatorControllerPlayable* own = animator->m_ControllerPlayable;
            if (!own || !own->IsStepDeferred())
                continue;
            float delta = 0.0f;
            const bool pending = own->TakeDeferredStep(delta);
            const bool stepsItself = forced || AnimatorPlaybackDriven(*animator);
            // Without a step this frame the last one's slots evaluate again.
            if (!stepsItself && (pending ? animator->FastRecordHolds() : animator->FastRecordEvaluable()))
            {
                if (pending)
                    animator->FastStep(delta);
                animator->m_FlatFrame = true;
                // The first job's worth evaluates at once, while the step's
                // records are still in the caches; the rest as a group.
                flatValues += animator->FastRecordValueCount();
                if (flatValues <= gAnimatorValuesPerJob)
                    Animator::FastEvaluateJob(animator);
                else
                    flat.push_back(animator);
                continue;
            }
            animator->HandFastPoseToGraph();
            animator->DropFastRecord();
            own->SetStepDeferred(false);
            if (pending && !stepsItself)
                genericStep(animator, own, delta);
        }
        // Animators that sit this frame out still take the step the walk
        // would have given them (the others took theirs above, and nothing
        // since defers a step anew).
        for (Animator* animator : entered)
        {
            AnimatorControllerPlayable* own = animator->m_ControllerPlayable;
            float delta = 0.0f;
            if (!own || !own->IsStepDeferred() || !own->TakeDeferredStep(delta))
                continue;
            animator->HandFastPoseToGraph();
            animator->DropFastRecord();
            own->SetStepDeferred(false);
            genericStep(animator, own, delta);
            // The walk would have stepped it and heard of the nodes the step
            // connected in this frame; nothing evaluates them before the
            // next walk, so it hears of them now.
            if (animator->m_ControllerPlayable == own && animator->m_SourcePlayable == own && own->HasInputsChanged())
                animator->OnSourcePlayableChanged();
        }

        deferStep.reset();

        std::vector<Animator*> bound;
        bound.reserve(work.size());
        for (Animator* animator : work)
            if (animator->IsBound() && !animator->m_FlatFrame)
                bound.push_back(animator);
        AnimatorRunGroup(bound, &AnimatorEvaluationJobFunc);
        AnimatorRunGroup(flat, &AnimatorFastEvaluateJobFunc);

        {
            AnimatorDeferDestructionScope defer;
            for (Animator* animator : work)
            {
                // A flat record has no events and no behaviours.
                if (!animator->IsBound() || animator->m_FlatFrame)
                    continue;
                AnimatorFireEvents(*animator, animator->m_PendingEvents);
                if (!animator->IsBound())
                    continue;
                DispatchAnimatorStateMessages(animator->GetControllerPlayables(), 1 | 2 | 4,
                                              [animator] { return animator->IsBound(); });
            }
        }

        for (size_t w = 0; w < work.size(); ++w)
        {
            // What the pass reads of the animators a few ahead: the sweep
            // waits on memory.
            if (w + 4 < work.size())
                Animator::PrefetchRootMotionPass(work[w + 4]);
            Animator* animator = work[w];
            if (animator->m_RootPassInJob)
            {
                animator->FinishRootPass();
                continue;
            }
            if (!animator->IsBound())
                continue;
            animator->RootMotionPass();
            // Advancing the stage runs nothing that could change the list.
            for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
                if (playable)
                    playable->AdvanceActivationStage();
        }
        if (!forced && IsAnimatorFastPathEnabled())
            for (Animator* animator : work)
                if (animator->IsBound() && !animator->m_FastRecord)
                    animator->TryBuildFastRecord();
    }

    if (!phaseB)
        return;

    std::vector<Animator*> written;
    std::vector<Animator*> human;
    int32_t layerCount = 0;
    const uint32_t stamp = NextBatchStamp();
    for (size_t e = 0; e < count; ++e)
    {
        Animator* animator = AnimatorOfEntry(entries[e]);
        if (!animator || animator->m_BatchStamp == stamp || (!animator->GetEnabled() && !forced))
            continue;
        animator->m_BatchStamp = stamp;
        if (!animator->IsBound())
            animator->RebuildBindings();
        if (animator->m_Controller.GetInstanceID() != 0)
            animator->CopySpeedToOwnPlayable();
        if (!animator->IsBound() || !animator->m_Visible)
            continue;
        written.push_back(animator);
        AnimatorAvatarState& state = animator->m_AvatarState;
        if (animator->IsHuman())
        {
            human.push_back(animator);
            state.firstIKPass = true;
            state.solve = true;
        }
        state.write = true;
    }

    if (!human.empty())
    {
        // The IK passes go over the largest layer count of every written
        // animator's playables; nothing else reads it.
        for (Animator* animator : written)
            for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
                if (playable)
                    layerCount = std::max(layerCount, playable->GetLayerCount());
        AnimatorRunGroup(human, &AnimatorBodyPrePassJobFunc);
        AnimatorRunGroup(human, &AnimatorSolveJobFunc);
        AnimatorRunGroup(human, &AnimatorWriteJobFunc);
        for (int32_t layer = 0; layer < layerCount; ++layer)
        {
            for (Animator* animator : human)
            {
                bool needsIK = false;
                for (AnimatorControllerPlayable* playable : ControllerPlayableList(animator->GetControllerPlayables()))
                {
                    if (!animator->IsBound())
                        break;
                    const ControllerConstant* constant = playable ? playable->GetControllerConstant() : nullptr;
                    if (constant && playable->IsInitialized() && int32_t(constant->m_LayerCount) > layer &&
                        constant->m_LayerArray[layer]->m_IKPass)
                        needsIK = true;
                }
                if (needsIK)
                {
                    animator->m_Flags |= kIKPass;
                    Quelt::GameObject* go = animator->GetGameObjectPtr();
                    if (go && go->WillHandleMessage(kAnimatorIK))
                    {
                        MessageData data;
                        data.SetInt(layer);
                        go->SendMessageAny(kAnimatorIK, data);
                    }
                    if (animator->IsBound())
                    {
                        AnimatorDeferDestructionScope defer;
                        DispatchAnimatorStateMessages(
                            animator->GetControllerPlayables(), 16, [animator] { return animator->IsBound(); }, layer);
                    }
                    animator->m_Flags &= ~uint32_t(kIKPass);
                }
                AnimatorAvatarState& state = animator->m_AvatarState;
                state.firstIKPass = false;
                state.solve = needsIK;
                state.write = needsIK;
            }
            std::vector<Animator*> stillBound;
            for (Animator* animator : human)
                if (animator->IsBound())
                    stillBound.push_back(animator);
            AnimatorRunGroup(stillBound, &AnimatorSolveJobFunc);
            AnimatorRunGroup(stillBound, &AnimatorWriteJobFunc);
        }
    }

    {
        // A root-only animator's values went with its root-motion pass:
        // nothing for the group.
        std::vector<Animator*> stillBound;
        for (Animator* animator : written)
        {
            if (!animator->IsBound())
                continue;
            if (animator->WriteJobWrites())
                stillBound.push_back(animator);
            else
                animator->m_AvatarState.write = false;
        }
        AnimatorRunGroup(stillBound, &AnimatorWriteJobFunc);
    }

    AnimatorDeferDestructionScope defer;
    for (Animator* animator : written)
    {
        Quelt::GameObject* go = animator->GetGameObjectPtr();
        if (!go || !go->IsActive() || !animator->IsBound() || !animator->HasGenericBindings())
            continue;
        AnimatorControllerState& controller = animator->m_ControllerState;
        const ValueArray* values = animator->m_AvatarState.output && animator->m_AvatarState.output->m_ValueArray
                                       ? animator->m_AvatarState.output->m_ValueArray
                                       : controller.values;
        if (values && controller.writesFloats)
            WriteBoundFloatValues(*controller.genericBindings, *values);
        if (values && controller.writesObjects)
            WriteBoundObjectReferences(*controller.genericBindings, *values);
        if (animator->m_HasTransformHierarchy || animator->m_AvatarState.constant)
            animator->GetComponent<Transform>().SendTransformChangedToModifiedTransforms();
        const float delta = animator->GetAnimatorDeltaTime(graphDelta);
        if (animator->m_Controller.GetInstanceID() != 0 && animator->m_ControllerPlayable &&
            animator->m_RecorderMode == kRecorderRecord && animator->m_Speed >= 0.0f)
            animator->RecordFrame(delta * animator->m_Speed);
        animator->m_AvatarState.firstUpdatePending = animator->m_AvatarState.firstUpdatePending && graphDelta == 0.0f;
    }
}

void Animator::Update(float deltaTime)
{
    Prepare();
    GraphPlayer graph;
    graph.AdvanceTime(deltaTime);
    PlayerOutputEntry entry;
    entry.player = &graph;
    entry.output = this;
    entry.playable = m_SourcePlayable;
    BatchUpdate(&entry, 1, /*phaseA=*/true, /*phaseB=*/true, /*forced=*/true);
}

void Animator::VisibilityCatchUp()
{
    if (!Quelt::GameObject::IsWorldPlaying() || !m_GraphPlayer)
        return;
    TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    const float delta = time ? time->GetDeltaTime() : 0.0f;
    if (delta == 0.0f || !Prepare())
        return;
    const bool phaseA = m_CullingMode == kCullCompletely || m_AvatarState.firstUpdatePending;
    if (phaseA)
    {
        m_AvatarState.firstUpdatePending = true;
        m_AvatarState.matricesValid = false;
    }
    if (!m_ControllerPlayable)
        return;
    m_GraphPlayer->AdvanceTime(delta);
    PlayerOutputEntry entry;
    entry.player = m_GraphPlayer;
    entry.output = this;
    entry.playable = m_ControllerPlayable;
    BatchUpdate(&entry, 1, phaseA, /*phaseB=*/true, /*forced=*/true);
}
