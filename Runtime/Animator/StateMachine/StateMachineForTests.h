#pragma once
// Test helpers of the state machine tests: blend trees, parameters, states,
// transitions and selectors built in a blob allocator that the fixture
// owns, and clips with a given length.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/BlendTree.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace animator::testing
{

template <class T> T* NewIn(AnimationBlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T))) T();
}

template <class T> T* ArrayIn(AnimationBlobAllocator& allocator, const std::vector<T>& v)
{
    if (v.empty())
        return nullptr;
    T* p = static_cast<T*>(allocator.Allocate(sizeof(T) * v.size(), 8));
    for (size_t i = 0; i < v.size(); ++i)
        new (p + i) T(v[i]);
    return p;
}

template <class T>
void PointersIn(AnimationBlobAllocator& allocator, OffsetPtr<OffsetPtr<T>>& array, uint32_t& count,
                const std::vector<T*>& records)
{
    count = uint32_t(records.size());
    if (records.empty())
        return;
    auto* entries = static_cast<OffsetPtr<T>*>(allocator.Allocate(sizeof(OffsetPtr<T>) * records.size(), 8));
    for (size_t i = 0; i < records.size(); ++i)
    {
        new (entries + i) OffsetPtr<T>();
        entries[i].Set(records[i]);
    }
    array.Set(entries);
}

struct ParameterSpec
{
    uint32_t id;
    uint32_t type;
};

// Parameters in the order given, each type numbered from 0.
struct Parameters
{
    Parameters(AnimationBlobAllocator& allocator, const std::vector<ParameterSpec>& specs)
    {
        constant = NewIn<ValueArrayConstant>(allocator);
        std::vector<ValueConstant> values;
        uint32_t counts[16] = {};
        for (const ParameterSpec& s : specs)
        {
            ValueConstant v;
            v.m_ID = s.id;
            v.m_Type = s.type;
            const uint32_t slot = s.type == kTriggerType ? kBoolType : s.type;
            v.m_Index = counts[slot]++;
            values.push_back(v);
        }
        constant->m_Count = uint32_t(values.size());
        constant->m_ValueArray.Set(ArrayIn(allocator, values));
        this->values = CreateValueArray(*constant, allocator);
    }
    const ValueConstant& Find(uint32_t id) const
    {
        return constant->m_ValueArray[uint32_t(ValueArrayConstant::FindValueIndex(constant, id))];
    }
    void SetFloat(uint32_t id, float v) { values->m_FloatValues[Find(id).m_Index] = v; }
    void SetInt(uint32_t id, int32_t v) { values->m_IntValues[Find(id).m_Index] = v; }
    void SetBool(uint32_t id, bool v) { values->m_BoolValues[Find(id).m_Index] = v; }
    bool GetBool(uint32_t id) const { return values->m_BoolValues[Find(id).m_Index]; }

    ValueArrayConstant* constant = nullptr;
    ValueArray* values = nullptr;
};

class TreeBuilder
{
public:
    explicit TreeBuilder(AnimationBlobAllocator& allocator) : m_Allocator(allocator) {}

    BlendTreeNodeConstant* Leaf(uint32_t clip, float duration = 1.0f, bool mirror = false, float cycleOffset = 0.0f)
    {
        BlendTreeNodeConstant* n = NewIn<BlendTreeNodeConstant>(m_Allocator);
        n->m_ClipID = clip;
        n->m_Duration = duration;
        n->m_Mirror = mirror;
        n->m_CycleOffset = cycleOffset;
        return n;
    }
    BlendTreeNodeConstant* Inner(uint32_t type, std::vector<uint32_t> children, uint32_t x = 0xFFFFFFFFu,
                                 uint32_t y = 0xFFFFFFFFu)
    {
        BlendTreeNodeConstant* n = NewIn<BlendTreeNodeConstant>(m_Allocator);
        n->m_BlendType = type;
        n->m_BlendEventID = x;
        n->m_BlendEventYID = y;
        n->m_ChildCount = uint32_t(children.size());
        n->m_ChildIndices.Set(ArrayIn(m_Allocator, children));
        return n;
    }
    BlendTreeNodeConstant* Node1D(uint32_t parameter, std::vector<uint32_t> children, std::vector<float> thresholds)
    {
        BlendTreeNodeConstant* n = Inner(0, children, parameter);
        Blend1dDataConstant* d = NewIn<Blend1dDataConstant>(m_Allocator);
        d->m_ChildThresholdCount = uint32_t(thresholds.size());
        d->m_ChildThresholdArray.Set(ArrayIn(m_Allocator, thresholds));
        n->m_Blend1dData.Set(d);
        return n;
    }
    // Pair vectors p_j - p_i and inverse squared lengths; every child is a
    // neighbour of every other.
    BlendTreeNodeConstant* Node2D(uint32_t type, uint32_t x, uint32_t y, std::vector<uint32_t> children,
                                  std::vector<Vector2f> positions)
    {
        BlendTreeNodeConstant* n = Inner(type, children, x, y);
        Blend2dDataConstant* d = NewIn<Blend2dDataConstant>(m_Allocator);
        const uint32_t count = uint32_t(positions.size());
        std::vector<float> magnitudes, inverses(count * count, 0.0f);
        std::vector<Vector2f> pairs(count * count);
        std::vector<MotionNeighborList> lists(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            magnitudes.push_back(std::sqrt(positions[i].x * positions[i].x + positions[i].y * positions[i].y));
            std::vector<uint32_t> neighbours;
            for (uint32_t j = 0; j < count; ++j)
            {
                if (j == i)
                    continue;
                neighbours.push_back(j);
                Vector2f v(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                pairs[i + j * count] = v;
                const float l2 = v.x * v.x + v.y * v.y;
                inverses[i + j * count] = l2 > 0.0f ? 1.0f / l2 : 0.0f;
            }
            lists[i].m_NeighborCount = uint32_t(neighbours.size());
            lists[i].m_NeighborArray.Set(ArrayIn(m_Allocator, neighbours));
        }
        d->m_ChildPositionCount = count;
        d->m_ChildPositionArray.Set(ArrayIn(m_Allocator, positions));
        d->m_ChildMagnitudeCount = count;
        d->m_ChildMagnitudeArray.Set(ArrayIn(m_Allocator, magnitudes));
        d->m_ChildPairVectorCount = count * count;
        d->m_ChildPairVectorArray.Set(ArrayIn(m_Allocator, pairs));
        d->m_ChildPairAvgMagInvCount = count * count;
        d->m_ChildPairAvgMagInvArray.Set(ArrayIn(m_Allocator, inverses));
        d->m_ChildNeighborListCount = count;
        // MotionNeighborList holds offset pointers: copy them one by one.
        auto* out = static_cast<MotionNeighborList*>(m_Allocator.Allocate(sizeof(MotionNeighborList) * count, 8));
        for (uint32_t i = 0; i < count; ++i)
        {
            new (out + i) MotionNeighborList();
            out[i].m_NeighborCount = lists[i].m_NeighborCount;
            out[i].m_NeighborArray.Set(lists[i].m_NeighborArray.Get());
        }
        d->m_ChildNeighborListArray.Set(out);
        n->m_Blend2dData.Set(d);
        return n;
    }
    // Freeform directional pairs: (signed angle from p_i to p_j, magnitude
    // difference over the pair's mean magnitude) and that mean's inverse.
    BlendTreeNodeConstant* Node2DPolar(uint32_t x, uint32_t y, std::vector<uint32_t> children,
                                       std::vector<Vector2f> positions)
    {
        BlendTreeNodeConstant* n = Node2D(2, x, y, children, positions);
        Blend2dDataConstant& d = *n->m_Blend2dData;
        const uint32_t count = uint32_t(positions.size());
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = 0; j < count; ++j)
            {
                const Vector2f& a = positions[i];
                const Vector2f& b = positions[j];
                float angle = 0.0f;
                if (!BlendTreeIsOrigin(a) && !BlendTreeIsOrigin(b))
                    angle = a.x * b.y - a.y * b.x < 0.0f ? -AngleBetween2D(a, b) : AngleBetween2D(a, b);
                const float mi = d.m_ChildMagnitudeArray[i], mj = d.m_ChildMagnitudeArray[j];
                const float k = mi + mj > 0.0f ? 2.0f / (mi + mj) : 0.0f;
                d.m_ChildPairVectorArray[i + j * count] = Vector2f(angle, (mj - mi) * k);
                d.m_ChildPairAvgMagInvArray[i + j * count] = k;
            }
        return n;
    }
    BlendTreeNodeConstant* Direct(std::vector<uint32_t> children, std::vector<uint32_t> parameters, bool normalized)
    {
        BlendTreeNodeConstant* n = Inner(4, children);
        BlendDirectDataConstant* d = NewIn<BlendDirectDataConstant>(m_Allocator);
        d->m_ChildBlendEventIDCount = uint32_t(parameters.size());
        d->m_ChildBlendEventIDArray.Set(ArrayIn(m_Allocator, parameters));
        d->m_NormalizedBlendValues = normalized;
        n->m_BlendDirectData.Set(d);
        return n;
    }
    BlendTreeConstant* Tree(const std::vector<BlendTreeNodeConstant*>& nodes)
    {
        BlendTreeConstant* t = NewIn<BlendTreeConstant>(m_Allocator);
        PointersIn(m_Allocator, t->m_NodeArray, t->m_NodeCount, nodes);
        return t;
    }

private:
    AnimationBlobAllocator& m_Allocator;
};

// Clips with a muscle clip of the given lengths; destroyed with the owner.
class TestClips
{
public:
    TestClips()
    {
        EnsureObjectModelForTests();
        AnimationClip::InitializeClass();
    }
    ~TestClips()
    {
        for (auto it = m_Clips.rbegin(); it != m_Clips.rend(); ++it)
            DestroySingleObject(*it);
    }
    AnimationClip* Make(const char* name, float length)
    {
        Object* object = Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        AnimationClip* clip = static_cast<AnimationClip*>(object);
        m_Clips.push_back(object);
        clip->SetName(name);
        AnimationBlobAllocator allocator;
        ClipMuscleConstant* constant = NewIn<ClipMuscleConstant>(allocator);
        constant->m_Clip.Set(NewIn<Clip>(allocator));
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = length;
        clip->SetMuscleClip(constant);
        m_Table.push_back(clip);
        return clip;
    }
    // Every clip made so far, in order; entries may be nulled by the test.
    StateMachineClipTable Table() { return StateMachineClipTable{m_Table.data(), uint32_t(m_Table.size())}; }
    std::vector<AnimationClip*> m_Table;

private:
    std::vector<Object*> m_Clips;
};

inline ConditionConstant* Condition(AnimationBlobAllocator& allocator, uint32_t mode, uint32_t parameter,
                                    float threshold = 0.0f)
{
    ConditionConstant* c = NewIn<ConditionConstant>(allocator);
    c->m_ConditionMode = mode;
    c->m_EventID = parameter;
    c->m_EventThreshold = threshold;
    return c;
}

struct TransitionSpec
{
    uint32_t destination = 0;
    std::vector<ConditionConstant*> conditions;
    float duration = 0.25f;
    float exitTime = 0.9f;
    bool hasExitTime = false;
    int32_t interruptionSource = 0;
    bool ordered = true;
    bool toSelf = false;
    bool fixed = false;
    float offset = 0.0f;
};

inline TransitionConstant* Transition(AnimationBlobAllocator& allocator, const TransitionSpec& s)
{
    TransitionConstant* t = NewIn<TransitionConstant>(allocator);
    PointersIn(allocator, t->m_ConditionConstantArray, t->m_ConditionConstantCount, s.conditions);
    t->m_DestinationState = s.destination;
    t->m_TransitionDuration = s.duration;
    t->m_TransitionOffset = s.offset;
    t->m_ExitTime = s.exitTime;
    t->m_HasExitTime = s.hasExitTime;
    t->m_HasFixedDuration = s.fixed;
    t->m_InterruptionSource = s.interruptionSource;
    t->m_OrderedInterruption = s.ordered;
    t->m_CanTransitionToSelf = s.toSelf;
    return t;
}

inline SelectorStateConstant* Selector(AnimationBlobAllocator& allocator, bool entry, uint32_t fullPath,
                                       const std::vector<std::pair<uint32_t, std::vector<ConditionConstant*>>>& ts)
{
    SelectorStateConstant* s = NewIn<SelectorStateConstant>(allocator);
    std::vector<SelectorTransitionConstant*> list;
    for (const auto& [destination, conditions] : ts)
    {
        SelectorTransitionConstant* t = NewIn<SelectorTransitionConstant>(allocator);
        t->m_Destination = destination;
        PointersIn(allocator, t->m_ConditionConstantArray, t->m_ConditionConstantCount, conditions);
        list.push_back(t);
    }
    PointersIn(allocator, s->m_TransitionConstantArray, s->m_TransitionConstantCount, list);
    s->m_FullPathID = fullPath;
    s->m_IsEntry = entry;
    return s;
}
} // namespace animator::testing
