/*
 * Blends the layers of an animator, one input each, into a single output of values, root motion
 * and human pose. Evaluate runs the inputs in index order and lays each result over what the
 * earlier ones left, so the order of the inputs is part of the result. A layer's record supplies
 * its masks, its additive flag and its root-motion override. When layer outputs are kept, each
 * layer has an output of its own that lasts between frames and serves as its reference values;
 * otherwise the layers take turns in one temporary output.
 */
#include "Runtime/Animator/Playables/AnimationLayerMixerPlayable.h"

#include "Runtime/Animator/Evaluation/MotionOutput.h"

using namespace animator;

namespace
{
// The body mask a human layer blends with: the hand bits stay only for the
// hands the avatar's human has.
HumanPoseMask LayerMixerBodyMask(const HumanPoseMask* mask, const AnimatorEvaluationContext& context)
{
    // No mask means the whole body. The bits are cleared in a copy, so the layer's own mask stays
    // as it was set.
    HumanPoseMask m;
    if (mask)
        m = *mask;
    else
        HumanPoseMaskFull(m);
    if (!context.m_HasLeftHand)
        m.Set(HumanPoseMask::kLeftHandBit, false);
    if (!context.m_HasRightHand)
        m.Set(HumanPoseMask::kRightHandBit, false);
    return m;
}

// Weighted blending leaves quaternions that are no longer of unit length. One pass after the last
// layer restores them all.
void LayerMixerNormalizeQuaternions(AnimationPlayableOutput& output)
{
    ValueArray& v = *output.m_ValueArray;
    for (uint32_t i = 0; i < v.m_QuaternionCount; ++i)
        v.m_QuaternionValues[i] = NormalizeQuaternionFast(v.m_QuaternionValues[i]);
}
} // namespace

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable() = default;

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(ScriptingObjectPtr managed) : AnimationPlayable(managed) {}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyLayerOutputs();
}

// Clearing the list keeps a later call, such as the destructor's after Release, from destroying an
// output twice.
void AnimationLayerMixerPlayable::DestroyLayerOutputs()
{
    for (AnimationPlayableOutput* output : m_LayerOutputs)
        DestroyPlayableOutput(output, GetAllocator());
    m_LayerOutputs.clear();
}

void AnimationLayerMixerPlayable::Release()
{
    if (AreBindingsAllocated())
        DestroyLayerOutputs();
    AnimationPlayable::Release();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int index)
{
    if (!AnimationPlayable::SetInputConnection(source, index))
        return false;
    // Records are added but not removed here, so a layer keeps its settings when its input is
    // connected again. Growing can move the records, so a pointer from GetLayerRecord should not
    // be held across a new connection.
    if (m_Layers.size() < size_t(Playable::GetInputCount()))
        m_Layers.resize_initialized(size_t(Playable::GetInputCount()));
    return true;
}

AnimationLayerMixerPlayable::LayerRecord* AnimationLayerMixerPlayable::GetLayerRecord(int index)
{
    return index >= 0 && size_t(index) < m_Layers.size() ? &m_Layers[size_t(index)] : nullptr;
}

const AnimationLayerMixerPlayable::LayerRecord* AnimationLayerMixerPlayable::GetLayerRecord(int index) const
{
    return index >= 0 && size_t(index) < m_Layers.size() ? &m_Layers[size_t(index)] : nullptr;
}

AnimationPlayableOutput* AnimationLayerMixerPlayable::GetLayerOutput(int index) const
{
    return index >= 0 && size_t(index) < m_LayerOutputs.size() ? m_LayerOutputs[size_t(index)] : nullptr;
}

void AnimationLayerMixerPlayable::AllocateBindings(const AnimatorEvaluationContext& context)
{
    if (AreBindingsAllocated())
        return;
    const size_t inputs = size_t(Playable::GetInputCount());
    // Kept outputs are rebuilt only when their number differs from the inputs; otherwise the
    // existing ones are reused.
    if (m_KeepLayerOutputs && m_LayerOutputs.size() != inputs && context.m_ValueConstant)
    {
        DestroyLayerOutputs();
        for (size_t i = 0; i < inputs; ++i)
            m_LayerOutputs.push_back(CreatePlayableOutput(*context.m_ValueConstant, context.m_RootMotion,
                                                          context.m_IsHuman, false, GetAllocator()));
    }
    // Reused outputs still contain values from before. Starting from the defaults gives a layer
    // that holds its values something defined to read in its first frame.
    if (context.m_DefaultValues)
        for (AnimationPlayableOutput* output : m_LayerOutputs)
            if (output && output->m_ValueArray)
                ValueArrayCopy(*context.m_DefaultValues, *output->m_ValueArray);
    SetBindingsAllocated(true);
}

void AnimationLayerMixerPlayable::Evaluate(const AnimatorEvaluationContext& context,
                                           const AnimationPlayableEvaluationInput& input,
                                           AnimationPlayableOutput& output)
{
    if (!output.m_ValueArray || !output.m_ValueArrayMask)
        return;
    const bool human = context.m_IsHuman;
    const bool motion = context.m_RootMotion || human;
    const int count = Playable::GetInputCount();
    // layerInput and the loop below index the records without a check, so there must be one for
    // each input before either runs.
    if (m_Layers.size() < size_t(count))
        m_Layers.resize_initialized(size_t(count));

    // The reference values are what the layer produced last time, which lets its clips hold values
    // they don't animate. With several layers, this array is also the one the layer evaluates
    // into.
    auto layerInput = [&](int i)
    {
        AnimationPlayableEvaluationInput li = input;
        const LayerRecord& layer = m_Layers[size_t(i)];
        li.m_Additive = layer.m_Additive;
        if (layer.m_BodyMask)
            li.m_BodyMask = layer.m_BodyMask;
        AnimationPlayableOutput* kept = m_KeepLayerOutputs ? GetLayerOutput(i) : nullptr;
        if (kept)
            li.m_ReferenceValues = kept->m_ValueArray;
        return li;
    };

    // A single layer plays straight into the output at full weight.
    if (count == 1)
    {
        const LayerRecord& layer = m_Layers[0];
        AnimationPlayable* mixer = GetAnimationInput(0);
        if (mixer)
            mixer->Evaluate(context, layerInput(0), output);
        else
            ClearOutput(context, output);
        if (layer.m_ValueMask)
            AndValueArrayMask(*output.m_ValueArrayMask, *layer.m_ValueMask);
        if (human && output.m_HumanPose)
            HumanPoseApplyMask(*output.m_HumanPose,
                               LayerMixerBodyMask(layer.m_BodyMask ? layer.m_BodyMask : input.m_BodyMask, context));
        // The copy is made after masking, so the kept output matches what was delivered. The full
        // body mask is right here because the pose has already been masked.
        if (AnimationPlayableOutput* kept = m_KeepLayerOutputs ? GetLayerOutput(0) : nullptr)
        {
            HumanPoseMask full;
            HumanPoseMaskFull(full);
            CopyPlayableOutput(output, *kept, context.m_RootMotion, human, full);
        }
        return;
    }

    // The mixed output counts as written throughout, even if no layer contributes. The values
    // themselves aren't reset here, so whatever they hold on entry is the base for the first
    // layer.
    SetValueArrayMask(*output.m_ValueArrayMask, true);
    ResetOutputMotion(context, output);
    if (count == 0 || !context.m_ValueConstant)
        return;
    AnimationAllocator& allocator = GetAllocator();
    ValueArrayMask* untouched = CreateValueArrayMask(*context.m_ValueConstant, allocator);
    AnimationPlayableOutput* shared = nullptr;
    if (!untouched)
        return;
    SetValueArrayMask(*untouched, false);
    for (int i = 0; i < count; ++i)
    {
        const float w = Playable::GetInputWeight(i);
        AnimationPlayable* mixer = GetAnimationInput(i);
        // Written as a negated comparison so that a NaN weight is skipped too. A skipped layer
        // isn't evaluated, and its kept output stays as it was.
        if (!mixer || !(w > 0.0f))
            continue;
        // An input without a kept output falls back to the shared one. Reusing it is possible
        // because each layer is blended before the next one overwrites it.
        AnimationPlayableOutput* target = m_KeepLayerOutputs ? GetLayerOutput(i) : nullptr;
        if (!target)
        {
            if (!shared)
                shared = CreatePlayableOutput(*context.m_ValueConstant, context.m_RootMotion, human, false, allocator);
            target = shared;
        }
        if (!target || !target->m_ValueArray || !target->m_ValueArrayMask)
            continue;
        const LayerRecord& layer = m_Layers[size_t(i)];
        mixer->Evaluate(context, layerInput(i), *target);
        if (layer.m_ValueMask)
            AndValueArrayMask(*target->m_ValueArrayMask, *layer.m_ValueMask);
        ValueArrayBlendLayer(*output.m_ValueArray, *target->m_ValueArray, *target->m_ValueArrayMask, w,
                             layer.m_Additive, *output.m_ValueArray, *untouched);
        const HumanPoseMask body = LayerMixerBodyMask(layer.m_BodyMask ? layer.m_BodyMask : input.m_BodyMask, context);
        // Additive layers leave the root motion alone. An overriding layer replaces it in full
        // whatever its weight: at weight 0.3 its values blend by 0.3 but its motion by 1.
        if (!layer.m_Additive && motion && output.m_MotionOutput && target->m_MotionOutput)
            MotionOutputLerp(*output.m_MotionOutput, *target->m_MotionOutput, layer.m_OverrideRootMotion ? 1.0f : w,
                             context.m_RootMotion, human, body);
        if (human && output.m_HumanPose && target->m_HumanPose)
        {
            if (layer.m_Additive)
                HumanPoseBlendAdditive(*output.m_HumanPose, *target->m_HumanPose, w, body);
            else
                HumanPoseBlendOverride(*output.m_HumanPose, *target->m_HumanPose, w, body);
            if (body.Test(HumanPoseMask::kRootBit) && output.m_HumanPoseBase && target->m_HumanPoseBase)
            {
                if (layer.m_Additive)
                    HumanPoseBlendAdditive(*output.m_HumanPoseBase, *target->m_HumanPoseBase, w, body);
                else
                    HumanPoseBlendOverride(*output.m_HumanPoseBase, *target->m_HumanPoseBase, w, body);
            }
        }
    }
    LayerMixerNormalizeQuaternions(output);
    DestroyPlayableOutput(shared, allocator);
    DestroyValueArrayMask(untouched, allocator);
}
