#pragma once
// Combines the layers of a controller: input i is layer i's mixer, blended
// over the layers below it with its input weight, as an override or
// additively, restricted by its value mask and (for humans) its body mask.
// A single layer evaluates straight into the output, whatever its weight.
// Keeps one output per layer (the layer's values of the previous frame)
// when keep-layer-outputs is set. Main thread, Evaluate on the evaluating
// thread.

#include "Runtime/Animator/Playables/AnimationPlayable.h"

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerRecord
    {
        bool m_OverrideRootMotion = false;
        bool m_Additive = false;
        const animator::ValueArrayMask* m_ValueMask = nullptr;
        const animator::HumanPoseMask* m_BodyMask = nullptr;
    };

    AnimationLayerMixerPlayable();
    explicit AnimationLayerMixerPlayable(ScriptingObjectPtr managed);
    ~AnimationLayerMixerPlayable() override;

    void Release() override;
    bool IsPrepareFrameInert() const override { return HasNoPrepareCallback(); }
    // On success the layer records grow to the input count.
    bool SetInputConnection(Playable* source, int index) override;
    void AllocateBindings(const animator::AnimatorEvaluationContext& context) override;
    void Evaluate(const animator::AnimatorEvaluationContext& context,
                  const animator::AnimationPlayableEvaluationInput& input,
                  animator::AnimationPlayableOutput& output) override;
    // Null for an index past the layers.
    virtual LayerRecord* GetLayerRecord(int index);
    virtual const LayerRecord* GetLayerRecord(int index) const;

    int GetLayerRecordCount() const { return int(m_Layers.size()); }
    // Layer i's output (its previous frame); null before bindings or
    // without keep-layer-outputs.
    animator::AnimationPlayableOutput* GetLayerOutput(int index) const;
    bool GetKeepLayerOutputs() const { return m_KeepLayerOutputs; }
    void SetKeepLayerOutputs(bool keep) { m_KeepLayerOutputs = keep; }

private:
    void DestroyLayerOutputs();

    dynamic_array<animator::AnimationPlayableOutput*> m_LayerOutputs;
    dynamic_array<LayerRecord> m_Layers;
    bool m_KeepLayerOutputs = true;
};
