/*
 * Provides the base node of the animation graph and the helpers that clear, fill and finish an
 * output. By default a node does nothing of its own: most calls simply travel on to the connected
 * animation inputs, and derived nodes override the ones they take part in. Binding goes from
 * parent to inputs, while releasing and destroying go from the inputs up. A flag on each node
 * records changed connections until the next PrepareEvaluation, and HasInputsChanged looks for it
 * in the whole subtree.
 */
#include "Runtime/Animator/Playables/AnimationPlayable.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

// --- Output helpers ---------------------------------------------------------

namespace animator
{

void ResetOutputMotion(const AnimatorEvaluationContext& context, AnimationPlayableOutput& output)
{
    // Motion is in use with root motion or a human, but the poses below only with a human.
    if ((context.m_RootMotion || context.m_IsHuman) && output.m_MotionOutput)
        ResetMotionOutput(*output.m_MotionOutput);
    if (!context.m_IsHuman)
        return;
    if (output.m_HumanPose)
        HumanPoseReset(*output.m_HumanPose);
    if (output.m_HumanPoseBase)
        HumanPoseReset(*output.m_HumanPoseBase);
}

void ClearOutput(const AnimatorEvaluationContext& context, AnimationPlayableOutput& output)
{
    // Only the mask is cleared. The numbers stay in the value array, so a reader has to consult
    // the mask or fill in the defaults.
    if (output.m_ValueArrayMask)
        SetValueArrayMask(*output.m_ValueArrayMask, false);
    ResetOutputMotion(context, output);
}

namespace
{
// Unwritten values take the defaults.
void PlayableFillUnwritten(const ValueArray* defaults, AnimationPlayableOutput& output)
{
    if (!defaults || !output.m_ValueArray || !output.m_ValueArrayMask)
        return;
    ValueArray& v = *output.m_ValueArray;
    const ValueArrayMask& m = *output.m_ValueArrayMask;
    // Generic because the arrays differ in element type. The loop stops at the shorter of the two
    // counts, so a smaller set of defaults is not read past its end. The mask is left alone: a
    // filled value still counts as unwritten for whoever blends this output.
    auto fill = [](auto* values, uint32_t n, const auto* from, uint32_t fromCount, const uint8_t* mask)
    {
        for (uint32_t i = 0; i < n && i < fromCount; ++i)
            if (!mask[i])
                values[i] = from[i];
    };
    fill(v.m_PositionValues.Get(), v.m_PositionCount, defaults->m_PositionValues.Get(), defaults->m_PositionCount,
         m.m_PositionValues.Get());
    fill(v.m_QuaternionValues.Get(), v.m_QuaternionCount, defaults->m_QuaternionValues.Get(),
         defaults->m_QuaternionCount, m.m_QuaternionValues.Get());
    fill(v.m_ScaleValues.Get(), v.m_ScaleCount, defaults->m_ScaleValues.Get(), defaults->m_ScaleCount,
         m.m_ScaleValues.Get());
    fill(v.m_FloatValues.Get(), v.m_FloatCount, defaults->m_FloatValues.Get(), defaults->m_FloatCount,
         m.m_FloatValues.Get());
    fill(v.m_IntValues.Get(), v.m_IntCount, defaults->m_IntValues.Get(), defaults->m_IntCount, m.m_IntValues.Get());
}
} // namespace

void FillUnwrittenFromDefaults(const AnimatorEvaluationContext& context, AnimationPlayableOutput& output)
{
    PlayableFillUnwritten(context.m_DefaultValues, output);
}

void FinishOutput(const AnimatorEvaluationContext& context, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableOutput& output)
{
    // Only written quaternions are normalised, since weighted sums do not keep unit length. The
    // others are replaced by defaults just below.
    if (output.m_ValueArray)
        for (uint32_t i = 0; i < output.m_ValueArray->m_QuaternionCount; ++i)
            if (output.m_ValueArrayMask && output.m_ValueArrayMask->m_QuaternionValues[i])
                output.m_ValueArray->m_QuaternionValues[i] =
                    NormalizeQuaternionFast(output.m_ValueArray->m_QuaternionValues[i]);
    PlayableFillUnwritten(context.m_DefaultValues, output);
    if (!(context.m_RootMotion || context.m_IsHuman) || !output.m_MotionOutput)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    motion.deltaTime = input.m_DeltaTime;
    // The caller's input says the velocities are already rates, so they must not be divided by the
    // time step again.
    if (input.m_VelocityGiven)
        return;
    // Until here the velocities hold the movement over the whole step: 0.1 covered in 0.02 seconds
    // becomes 5 per second. A step of zero has no rate, so both are set to zero instead of
    // dividing by it.
    if (input.m_DeltaTime != 0.0f)
    {
        const float4 step(input.m_DeltaTime, input.m_DeltaTime, input.m_DeltaTime, input.m_DeltaTime);
        motion.velocity = motion.velocity / step;
        motion.angularVelocity = motion.angularVelocity / step;
    }
    else
    {
        motion.velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        motion.angularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}
} // namespace animator

// --- Allocator --------------------------------------------------------------

void* AnimationPlayableAllocator::Allocate(size_t size, size_t alignment)
{
    // Alignment never goes below 16: a request for 8 gets 16, and one for 32 stays 32.
    return QUELT_MALLOC_ALIGNED(kMemAnimation, size, alignment < 16 ? 16 : alignment);
}

void AnimationPlayableAllocator::Deallocate(void* address)
{
    if (address)
        QUELT_FREE(kMemAnimation, address);
}

// --- AnimationPlayable ------------------------------------------------------

AnimationPlayable::AnimationPlayable()
{
    MarkAsAnimationPlayable();
}

AnimationPlayable::AnimationPlayable(ScriptingObjectPtr managed) : Playable(managed)
{
    MarkAsAnimationPlayable();
}

AnimationPlayable::~AnimationPlayable() = default;

void AnimationPlayable::NoteInputsChanged()
{
    DirectorManager::NoteGraphChange();
}

bool AnimationPlayable::SetInputConnection(Playable* source, int index)
{
    // A refused connection leaves the flag untouched, so only real changes are reported.
    if (!Playable::SetInputConnection(source, index))
        return false;
    m_InputsChanged = true;
    return true;
}

void AnimationPlayable::Release()
{
    // Covers this node alone; ReleaseRecursive is what reaches the inputs.
    m_BindingsAllocated = false;
    ReleaseScriptHandle();
}

void AnimationPlayable::AllocateBindings(const animator::AnimatorEvaluationContext&)
{
    m_BindingsAllocated = true;
}

void AnimationPlayable::Evaluate(const animator::AnimatorEvaluationContext& context,
                                 const animator::AnimationPlayableEvaluationInput& input,
                                 animator::AnimationPlayableOutput& output)
{
    // All inputs write into the same output and their weights are not looked at, so where two
    // write the same value the later one wins. Nodes that blend override this.
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->Evaluate(context, input, output);
}

void AnimationPlayable::CollectClips(AnimationClipList& clips)
{
    // Walks depth first in input order, which fixes the order of the collected clips. Unconnected
    // inputs are skipped.
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CollectClips(clips);
}

void AnimationPlayable::PrepareEvaluation(const animator::AnimatorEvaluationContext& context,
                                          animator::AnimationPlayableOutput& output)
{
    // Cleared on every node the walk reaches, not just at the top, because HasInputsChanged would
    // still find a flag left set further down. An override has to keep this up.
    m_InputsChanged = false;
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->PrepareEvaluation(context, output);
}

void AnimationPlayable::CollectAnimationEvents(float weight, animator::AnimationClipEventList& events)
{
    // The weight handed down is the product along the path: 0.5 above 0.5 reaches the clip as
    // 0.25. An input at 0 is still visited, with weight 0.
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CollectAnimationEvents(weight * Playable::GetInputWeight(i), events);
}

void AnimationPlayable::GatherControllerPlayables(ControllerPlayableList& playables)
{
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->GatherControllerPlayables(playables);
}

void AnimationPlayable::CreateBehaviours(Object* animator)
{
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->CreateBehaviours(animator);
}

void AnimationPlayable::DestroyBehaviours()
{
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->DestroyBehaviours();
}

void AnimationPlayable::DeallocateBindings()
{
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->DeallocateBindings();
}

void AnimationPlayable::AddUsers(UserList& users)
{
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->AddUsers(users);
}

bool AnimationPlayable::HasInputsChanged() const
{
    if (m_InputsChanged)
        return true;
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (const AnimationPlayable* p = GetAnimationInput(i))
            if (p->HasInputsChanged())
                return true;
    return false;
}

void AnimationPlayable::SetEventFlags(int32_t) {}

void AnimationPlayable::DestroyRecursive(AnimationAllocator& allocator)
{
    // Inputs go first, because they can only be reached through this node, and Destroy frees it.
    // Nothing may touch the object after that call.
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->DestroyRecursive(allocator);
    Destroy(allocator);
}

void AnimationPlayable::Destroy(AnimationAllocator& allocator)
{
    // The block starts at the most derived object, which a second base of a
    // derived class may place elsewhere than this.
    void* block = dynamic_cast<void*>(this);
    // No neighbour may keep a pointer to a freed node.
    DetachFromGraph();
    // The destructor is virtual, so this runs the most derived one. It is called by hand because
    // the memory belongs to the allocator, which must be the one the node was created from. The
    // block address is taken earlier, as dynamic_cast needs a living object.
    this->~AnimationPlayable();
    allocator.Deallocate(block);
}

bool AnimationPlayable::ConnectPlayable(AnimationPlayable* child, AnimationPlayable* parent, int outputIndex,
                                        int inputIndex)
{
    const bool connected = Playable::Connect(child, parent, outputIndex, inputIndex);
    // Connections made this way do not count as a change, unlike a plain Connect, which leaves the
    // parent marked. Both flags are cleared even if connecting failed, and either node may be null
    // here.
    if (child)
        child->m_InputsChanged = false;
    if (parent)
        parent->m_InputsChanged = false;
    return connected;
}

void AnimationPlayable::DisconnectInput(int index)
{
    Disconnect(index);
    // Disconnecting here is not reported as a change either, which matches ConnectPlayable.
    m_InputsChanged = false;
}

void AnimationPlayable::AllocateBindingsRecursive(const animator::AnimatorEvaluationContext& context)
{
    // The node binds before its inputs, so its own AllocateBindings cannot count on theirs being
    // ready.
    AllocateBindings(context);
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->AllocateBindingsRecursive(context);
}

void AnimationPlayable::ReleaseRecursive()
{
    // The reverse of binding: the inputs are released while this node is still intact.
    for (int i = 0; i < Playable::GetInputCount(); ++i)
        if (AnimationPlayable* p = GetAnimationInput(i))
            p->ReleaseRecursive();
    Release();
}
