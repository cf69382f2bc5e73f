#pragma once
// Test helpers of the animation playable tests: a value layout of two
// floats with defaults, clips that drive them (a ramp and constants) in an
// animation set made by hand, and outputs over that layout. One fixture per
// test; everything is freed with it.

#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace animator::testing
{

// Value 0 and value 1 are floats; their defaults are -1 and -2.
class PlayablesTest : public ::testing::Test
{
protected:
    static constexpr float kDefault0 = -1.0f;
    static constexpr float kDefault1 = -2.0f;

    PlayablesTest()
    {
        EnsureObjectModelForTests();
        AnimationClip::InitializeClass();
        m_Layout = CreateValueArrayConstant(kFloatType, 2, m_Heap);
        m_Defaults = CreateValueArray(*m_Layout, m_Heap);
        m_Defaults->m_FloatValues[0] = kDefault0;
        m_Defaults->m_FloatValues[1] = kDefault1;
        m_Context.m_ValueConstant = m_Layout;
        m_Context.m_DefaultValues = m_Defaults;
        m_Context.m_AnimationSet = &m_Set;
        m_Set.floatCount = 2;
        // Playables keep pointers to their entries.
        m_Entries.reserve(16);
    }
    ~PlayablesTest() override
    {
        for (PlayableOutput* o : m_Outputs)
            DestroyPlayableOutput(o, m_Heap);
        DestroyValueArray(m_Defaults, m_Heap);
        DestroyValueArrayConstant(m_Layout, m_Heap);
        for (auto it = m_Clips.rbegin(); it != m_Clips.rend(); ++it)
            DestroySingleObject(*it);
    }

    // A clip of the given length whose curves drive the values named by
    // bound (value index -> curve, -1 for none). Curves: dense rows
    // sampled once per second from 0, then constants.
    AnimationClip* MakeClip(const char* name, float length, const std::vector<std::vector<float>>& rows,
                            const std::vector<float>& constants, std::vector<int16_t> bound, bool loop = false)
    {
        Object* object = Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        AnimationClip* clip = static_cast<AnimationClip*>(object);
        m_Clips.push_back(object);
        clip->SetName(name);
        AnimationBlobAllocator blob;
        ClipMuscleConstant* constant = BuildMuscleConstant(blob, BuildClip(blob, {}, 0, rows, 1.0f, 0.0f, constants));
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = length;
        constant->m_LoopTime = loop;
        clip->SetMuscleClip(constant);
        m_Maps.push_back(std::make_unique<std::vector<int16_t>>(std::move(bound)));
        ClipBindingEntry entry{};
        entry.clip = clip;
        entry.floats = m_Maps.back()->data();
        m_Entries.push_back(entry);
        m_Set.clipCount = uint32_t(m_Entries.size());
        m_Set.clips = m_Entries.data();
        return clip;
    }
    // Value 0 = 10 x seconds over one second.
    AnimationClip* Ramp(bool loop = false) { return MakeClip("Ramp", 1.0f, {{0.0f}, {10.0f}}, {}, {0, -1}, loop); }
    // Value 0 = a; value 1 = b when given.
    AnimationClip* Constant(float a) { return MakeClip("A", 1.0f, {}, {a}, {0, -1}); }
    AnimationClip* Constants(float a, float b) { return MakeClip("B", 1.0f, {}, {a, b}, {0, 1}); }

    PlayableOutput& NewOutput()
    {
        m_Outputs.push_back(CreatePlayableOutput(*m_Layout, false, false, true, m_Heap));
        return *m_Outputs.back();
    }
    static float Value(const PlayableOutput& o, int i) { return o.m_ValueArray->m_FloatValues[uint32_t(i)]; }
    static bool Written(const PlayableOutput& o, int i) { return o.m_ValueArrayMask->m_FloatValues[uint32_t(i)] != 0; }
    static void SetValue(PlayableOutput& o, int i, float v, bool written = true)
    {
        o.m_ValueArray->m_FloatValues[uint32_t(i)] = v;
        o.m_ValueArrayMask->m_FloatValues[uint32_t(i)] = written ? 1 : 0;
    }

    CountingAllocator m_Heap;
    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_Defaults = nullptr;
    ControllerBindingConstant m_Set{};
    AnimatorEvaluationContext m_Context;
    AnimationPlayableEvaluationInput m_Input;
    std::vector<Object*> m_Clips;
    std::vector<std::unique_ptr<std::vector<int16_t>>> m_Maps;
    std::vector<ClipBindingEntry> m_Entries;
    std::vector<PlayableOutput*> m_Outputs;
};
} // namespace animator::testing
