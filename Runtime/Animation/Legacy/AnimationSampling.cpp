// The sampling half of Animation: the states' clip curves gathered into one
// key index, bound to targets, weighted by layer and blended into the
// targets, additive states on top, then the transform change messages.
#include "Runtime/Animation/Legacy/Animation.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Euler curves hold degrees, while EulerToQuaternion is given radians: 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;

// Which list of the clip a curve came from; the bound kind must agree, so a
// float curve never reaches a vector target (or the reverse).
enum CurveSource
{
    kRotationSource,
    kEulerSource,
    kPositionSource,
    kScaleSource,
    kFloatSource,
};

// Curves are stored as void pointers and cast back by the target's kind, so a mismatch let through
// here would read one curve type as another. The default branch also accepts a float curve for
// kTargetUnbound, which is why BindStateCurves tests for that kind separately.
bool SourceFitsKind(CurveSource source, uint32_t kind)
{
    switch (kind)
    {
    case kTargetLocalPosition:
        return source == kPositionSource;
    case kTargetLocalRotation:
        return source == kRotationSource;
    case kTargetLocalScale:
        return source == kScaleSource;
    case kTargetLocalEuler:
        return source == kEulerSource;
    default:
        return source == kFloatSource;
    }
}

// Builds the key for one transform curve and keeps its hash in the curve record through cached.
// The stored hash covers the path and attribute it was computed from, so code that changes the
// path has to set the cache back to 0.
CurveBindingKey TransformKey(const QueltStr& path, const char* attribute, uint32_t& cached)
{
    CurveBindingKey key;
    key.path = path.c_str();
    key.classID = 4;
    key.attribute = attribute;
    // Zero stands for not yet computed. A key whose real hash is 0 is merely hashed again on each
    // visit.
    if (cached == 0)
    {
        ComputeCurveKeyHash(key);
        cached = key.hash;
    }
    key.hash = cached;
    return key;
}

// Works like TransformKey, but class, attribute and script also come from the curve, so a change
// to one of them calls for the cached hash to be cleared too.
CurveBindingKey FloatKey(FloatCurve& curve)
{
    CurveBindingKey key;
    key.path = curve.path.c_str();
    key.classID = curve.classID;
    key.attribute = curve.attribute.c_str();
    key.script = curve.script;
    if (curve.m_CachedKeyHash == 0)
    {
        // The fields above have to be filled in before this call, because the hash is made from
        // the key.
        ComputeCurveKeyHash(key);
        curve.m_CachedKeyHash = key.hash;
    }
    key.hash = curve.m_CachedKeyHash;
    return key;
}

// Visits every curve record of a clip with its key, in the gathering order.
template <class Visit> void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    // Both passes of RebuildBoundCurves come through this function, so a curve gets the same key
    // when it is inserted and when it is looked up. The key count is handed to the visitor and not
    // filtered on, so curves without keys are visited as well.
    for (QuaternionCurve& c : clip.GetRotationCurves())
        visit(TransformKey(c.path, "m_LocalRotation", c.m_CachedKeyHash), kRotationSource, &c.curve,
              c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetEulerCurves())
        visit(TransformKey(c.path, "m_LocalEuler", c.m_CachedKeyHash), kEulerSource, &c.curve, c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetPositionCurves())
        visit(TransformKey(c.path, "m_LocalPosition", c.m_CachedKeyHash), kPositionSource, &c.curve,
              c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetScaleCurves())
        visit(TransformKey(c.path, "m_LocalScale", c.m_CachedKeyHash), kScaleSource, &c.curve, c.curve.GetKeyCount());
    for (FloatCurve& c : clip.GetFloatCurves())
        visit(FloatKey(c), kFloatSource, &c.curve, c.curve.GetKeyCount());
}

// The kind decides which curve type the pointer is cast to; BindStateCurves has already matched
// the two. With firstKey set, time is ignored and key 0 is read, which needs at least one key.
Quaternionf SampleRotation(const void* curve, uint32_t kind, float time, bool firstKey)
{
    if (kind == kTargetLocalEuler)
    {
        const AnimationCurveVec3& euler = *static_cast<const AnimationCurveVec3*>(curve);
        const Vector3f degrees = firstKey ? euler.GetKey(0).value : euler.EvaluateClamp(time);
        return EulerToQuaternion(degrees * kDegToRad, math::RotationOrder(4));
    }
    const AnimationCurveQuat& rotation = *static_cast<const AnimationCurveQuat*>(curve);
    return firstKey ? rotation.GetKey(0).value : rotation.EvaluateClamp(time);
}

Vector3f SampleVector(const void* curve, float time, bool firstKey)
{
    const AnimationCurveVec3& c = *static_cast<const AnimationCurveVec3*>(curve);
    return firstKey ? c.GetKey(0).value : c.EvaluateClamp(time);
}

// Has no first-key option, because only the additive pass asks for one and it handles transform
// targets alone.
float SampleFloat(const void* curve, float time)
{
    return static_cast<const AnimationCurve*>(curve)->EvaluateClamp(time);
}

bool IsRotation(uint32_t kind)
{
    return kind == kTargetLocalRotation || kind == kTargetLocalEuler;
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    // Weighted sums of quaternions are rarely of unit length: (0, 0, 0, 0.5) is scaled up to (0,
    // 0, 0, 1). A sum close to zero has no usable direction and would divide by almost nothing, so
    // it becomes the identity.
    const float length = Magnitude(q);
    return length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q / length;
}

// The shared test for a state that takes part in blending, used by the fast, the fallback and the
// additive path. Weights of 0.0001 or less count as off.
bool Plays(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > 0.0001f;
}

// Layer groups in list order, then scales from the highest layer down.
void WeightsByLayer(int count, const std::vector<bool>& contributes, const std::vector<float>& stateWeights,
                    const std::vector<int>& layers, float* weights)
{
    // layers[0] is read below, so an empty list has to leave first.
    if (count == 0)
        return;
    std::vector<float> sums(size_t(count), 0.0f);
    std::vector<int> groups(size_t(count), 0);
    int group = 0;
    int previous = layers[0];
    for (int i = 0; i < count; ++i)
    {
        if (contributes[size_t(i)])
        {
            if (layers[size_t(i)] != previous)
                ++group;
            sums[size_t(group)] += stateWeights[size_t(i)];
            groups[size_t(i)] = group;
            weights[i] = stateWeights[size_t(i)];
        }
        else
        {
            // The scaling loop looks up a group for every state, so one that contributes nothing
            // still needs a valid index; its weight stays 0.
            groups[size_t(i)] = group;
            weights[i] = 0.0f;
        }
        previous = layers[size_t(i)];
    }
    std::vector<float> scales(size_t(group) + 1, 0.0f);
    float remaining = 1.0f;
    for (int g = 0; g <= group; ++g)
    {
        const float sum = sums[size_t(g)];
        // Each group takes its share of what the groups before it left over. With sums 0.25 and 1,
        // the first scale is 1 and leaves 0.75, and the second is 0.75 and leaves 0. A sum above 1
        // is scaled back to fit: 2 gives a scale of 0.5, and the clamp leaves nothing for later
        // groups.
        scales[size_t(g)] = remaining / std::max(sum, 1.0f);
        remaining = std::max(0.0f, remaining - remaining * sum);
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] *= scales[size_t(groups[size_t(i)])];
        total += weights[i];
    }
    // Stretches the weights to add up to 1, so a lone state at 0.5 drives its curve in full
    // instead of pulling the target halfway to zero. When the total is almost nothing, all weights
    // become 0 and the division is avoided.
    const float scale = total > 0.0001f ? 1.0f / total : 0.0f;
    for (int i = 0; i < count; ++i)
        weights[i] *= scale;
}
} // namespace

void Animation::ValidateBoundCurves()
{
    // A destroyed target is found by looking its ID up again and comparing addresses, without
    // touching the stored pointer. This has to run before the blend passes, which dereference
    // targetObject.
    for (const BoundCurveTarget& record : m_BoundCurves)
        if (record.targetInstanceID != 0 && Object::IDToPointer(record.targetInstanceID) != record.targetObject)
        {
            FreeBoundCurves();
            m_DirtyMask |= kRebind;
            // The loop must stop here, since the list it walks has just been given up. One lost
            // target causes a full rebind.
            return;
        }
}

// Fills the state's curve array, in which slot i belongs to key i of the index and to record i of
// m_BoundCurves. Slots left null mean that the state does not drive that target, and the blend
// passes test for this.
void Animation::BindStateCurves(const CurveKeyIndex& index, AnimationState& state)
{
    void** curves = state.GetCurves();
    ForEachClipCurve(*state.GetClip(),
                     [&](const CurveBindingKey& key, CurveSource source, void* curve, int keyCount)
                     {
                         // The key of an empty curve is still in the index, but leaving its slot
                         // null keeps the samplers from asking for key 0 of a curve that has none.
                         if (keyCount < 1)
                             return;
                         const int32_t i = index.Find(key);
                         if (i < 0)
                             return;
                         const BoundCurveTarget& record = m_BoundCurves[size_t(i)];
                         const uint32_t kind = record.Kind();
                         if (kind == kTargetUnbound || !SourceFitsKind(source, kind))
                             return;
                         // The range test relies on the four local transform kinds having
                         // consecutive values. Mixing transforms restrict only these; float and
                         // other targets are bound regardless.
                         if (kind >= kTargetLocalPosition && kind <= kTargetLocalEuler &&
                             !state.ShouldMixTransform(*static_cast<Transform*>(record.targetObject)))
                             return;
                         curves[i] = curve;
                     });
}

void Animation::RebuildBoundCurves()
{
    CurveKeyIndex index;
    // Without a root Transform nothing is gathered, yet kRebind is cleared below, so the rebuild
    // is not tried again until the flag is next set.
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        // The keys of all states are collected before any array is allocated, because each state
        // needs one slot for every key, including those it has no curve for.
        for (AnimationState* state : m_AnimationStates)
            if (state->GetClip() != nullptr)
                ForEachClipCurve(*state->GetClip(),
                                 [&index](const CurveBindingKey& key, CurveSource, void*, int) { index.Insert(key); });
        BindCurveKeys(GetTypeTreeBindingCache(), index, *root, m_BoundCurves, m_AffectedTransforms,
                      m_TransformChangeMask);
        for (AnimationState* state : m_AnimationStates)
        {
            // The old arrays are laid out by the previous index, so they are replaced even for a
            // state without a clip.
            state->FreeCurves();
            state->AllocateCurves(index.size());
            if (state->GetClip() != nullptr)
                BindStateCurves(index, *state);
        }
    }
    m_DirtyMask &= ~uint32_t(kRebind);
    // The state masks belong to the old records. A count of 0 makes UpdateActiveStates see a
    // difference and build them again as soon as one state plays.
    m_ActiveStateCount = 0;
}

// Runs one sampling pass. Binding comes first because the curve slots depend on it, then sorting,
// then the base blend, then the additive states on top of what the base wrote. Messages go out
// last, since the transform setters used on the way send none.
void Animation::SampleInternal()
{
    ValidateBoundCurves();
    if (m_DirtyMask & kRebind)
        RebuildBoundCurves();
    if (m_DirtyMask & kResort)
    {
        std::sort(m_AnimationStates.begin(), m_AnimationStates.end(),
                  [](const AnimationState* a, const AnimationState* b)
                  {
                      // Higher layers come first, as the weighting hands out its share from the
                      // front: layers 0, 2, 1 become 2, 1, 0. Within a layer, names run in
                      // descending strcmp order, and equal names compare as false, as std::sort
                      // requires.
                      if (a->GetLayer() != b->GetLayer())
                          return a->GetLayer() > b->GetLayer();
                      return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
                  });
        m_DirtyMask &= ~uint32_t(kResort);
        // Mask bits refer to positions in the active list, which the sort may have changed.
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    m_Sampling = true;
    // False means that more states play than the fixed list can hold, so the slower path takes
    // over. When the list fits but is empty, neither path runs and the targets keep their values.
    if (!UpdateActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        BlendActiveStates();
    BlendAdditiveStates();
    SendTransformChanges();
    m_Sampling = false;
}

// SampleInternal only queues activations, so this has to be called after it for them to take
// effect.
void Animation::ApplyPendingActivations()
{
    if (m_PendingActivations.empty())
        return;
    // From a copy, touching no member afterwards.
    std::vector<std::pair<int, bool>> pending;
    // The swap empties the member, so an activation queued while the loop runs waits for the next
    // call and does not disturb the list being walked.
    pending.swap(m_PendingActivations);
    for (const std::pair<int, bool>& p : pending)
        if (Quelt::GameObject* go = dynamic_cast<Quelt::GameObject*>(Object::IDToPointer(p.first)))
            go->SetSelfActive(p.second);
}

bool Animation::UpdateActiveStates()
{
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!Plays(*state) || state->GetBlendMode() != 0)
            continue;
        // Reached only when one more state than the limit plays; exactly kMaxActiveStates still
        // fits.
        if (count == kMaxActiveStates)
            return false;
        if (m_ActiveStates[count] != state)
            changed = true;
        m_ActiveStates[count++] = state;
    }
    // The count has to be compared as well: going from A, B to A alone changes no slot that is
    // visited. The masks are rebuilt only on a difference, which spares a walk over all records on
    // a steady frame.
    if (changed || count != m_ActiveStateCount)
    {
        m_ActiveStateCount = count;
        for (size_t r = 0; r < m_BoundCurves.size(); ++r)
        {
            uint32_t mask = 0;
            // Bit i is set when the state in slot i has a curve for this record, so curves in
            // slots 0 and 2 give 1 + 4 = 5. One bit per slot means kMaxActiveStates cannot exceed
            // 32.
            for (int i = 0; i < count; ++i)
                if (m_ActiveStates[i]->GetCurves() != nullptr && m_ActiveStates[i]->GetCurves()[r] != nullptr)
                    mask |= 1u << i;
            m_BoundCurves[r].stateMask = mask;
        }
    }
    return true;
}

void Animation::CalculateBlendWeights(AnimationState* const* states, int count, uint32_t mask, float* weights) const
{
    std::vector<bool> contributes(static_cast<size_t>(count));
    std::vector<float> stateWeights(static_cast<size_t>(count));
    std::vector<int> layers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        contributes[size_t(i)] = (mask & (1u << i)) != 0;
        stateWeights[size_t(i)] = states[i]->GetWeight();
        layers[size_t(i)] = states[i]->GetLayer();
    }
    WeightsByLayer(count, contributes, stateWeights, layers, weights);
}

// The fallback's counterpart to CalculateBlendWeights: with no mask to rely on, it tests each
// state for this one curve. It writes one weight per entry of m_AnimationStates, so the buffer
// must be that long.
void Animation::CalculateBlendWeightsForCurve(size_t curve, float* weights) const
{
    const int count = int(m_AnimationStates.size());
    std::vector<bool> contributes(static_cast<size_t>(count));
    std::vector<float> stateWeights(static_cast<size_t>(count));
    std::vector<int> layers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *m_AnimationStates[size_t(i)];
        contributes[size_t(i)] = Plays(state) && state.GetBlendMode() == 0 && state.GetCurves() != nullptr &&
                                 state.GetCurves()[curve] != nullptr;
        stateWeights[size_t(i)] = state.GetWeight();
        layers[size_t(i)] = state.GetLayer();
    }
    WeightsByLayer(count, contributes, stateWeights, layers, weights);
}

void Animation::WriteBlended(BoundCurveTarget& record, int kind, const Vector3f& vector, const Quaternionf& rotation,
                             float value, Object*& remembered)
{
    switch (kind)
    {
    case kTargetLocalRotation:
    case kTargetLocalEuler:
        static_cast<Transform*>(record.targetObject)
            ->SetLocalRotationWithoutNotification(NormalizeOrIdentity(rotation));
        break;
    case kTargetLocalPosition:
        static_cast<Transform*>(record.targetObject)->SetLocalPositionWithoutNotification(vector);
        break;
    case kTargetLocalScale:
    {
        Transform* transform = static_cast<Transform*>(record.targetObject);
        transform->SetLocalScaleWithoutNotification(vector);
        // Each scale write is followed by this call, in the additive pass too; a new place that
        // writes scale needs it as well.
        transform->RecalculateTransformType();
        break;
    }
    case kTargetGameObjectActive:
        // The object is not switched during the blend; the wish is queued for
        // ApplyPendingActivations. Blended values within 0.001 of zero mean inactive, so 0.5
        // activates and 0.0005 does not.
        m_PendingActivations.emplace_back(static_cast<Object*>(record.targetObject)->GetInstanceID(),
                                          value > 0.001f || value < -0.001f);
        break;
    default:
        ApplyFloatToBoundTarget(record, value);
        // Neighbouring records on one object share a single AwakeFromLoad, sent when the next
        // object begins. For the order A, A, B, A, object A gets it twice and B once. The last
        // object is still pending on return, so both blend passes finish it after their loops.
        if ((record.kind == kTargetFloatField || record.kind == kTargetBoolField ||
             record.kind == kTargetGenericBinding) &&
            record.targetObject != remembered)
        {
            if (remembered != nullptr)
                remembered->AwakeFromLoad(kAwakeDefault);
            remembered = record.targetObject;
        }
        break;
    }
}

void Animation::BlendActiveStates()
{
    float weights[kMaxActiveStates];
    uint32_t previousMask = 0;
    bool first = true;
    Object* remembered = nullptr;
    for (BoundCurveTarget& record : m_BoundCurves)
    {
        const uint32_t mask = record.stateMask;
        const uint32_t kind = record.Kind();
        if (mask == 0 || kind == kTargetUnbound)
            continue;
        // The weights depend only on the mask and the active list, so a run of records driven by
        // the same states reuses them.
        if (first || mask != previousMask)
        {
            CalculateBlendWeights(m_ActiveStates, m_ActiveStateCount, mask, weights);
            previousMask = mask;
            first = false;
        }
        const size_t index = size_t(&record - m_BoundCurves.begin());
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
        Vector3f vector(0.0f, 0.0f, 0.0f);
        float value = 0.0f;
        for (int i = 0; i < m_ActiveStateCount; ++i)
        {
            if ((mask & (1u << i)) == 0)
                continue;
            AnimationState& state = *m_ActiveStates[i];
            // Not null, because the mask bit is set only for states with a curve in this slot.
            const void* curve = state.GetCurves()[index];
            const float t = state.GetWrappedTime();
            if (IsRotation(kind))
            {
                Quaternionf q = SampleRotation(curve, kind, t, false);
                // q and -q are the same rotation, but adding them cancels out. With a sum of (0,
                // 0, 0, 0.5) and q = (0, 0, 0, -1) the dot product is -0.5, so q is flipped. The
                // first sample meets a zero sum and keeps its sign.
                if (Dot(rotation, q) < 0.0f)
                    q = -q;
                rotation = rotation + q * weights[i];
            }
            else if (kind == kTargetLocalPosition || kind == kTargetLocalScale)
                vector += SampleVector(curve, t, false) * weights[i];
            else
                value += SampleFloat(curve, t) * weights[i];
        }
        WriteBlended(record, int(kind), vector, rotation, value, remembered);
    }
    if (remembered != nullptr)
        remembered->AwakeFromLoad(kAwakeDefault);
}

void Animation::BlendAllStates()
{
    std::vector<float> weights(m_AnimationStates.size());
    Object* remembered = nullptr;
    for (size_t index = 0; index < m_BoundCurves.size(); ++index)
    {
        BoundCurveTarget& record = m_BoundCurves[index];
        const uint32_t kind = record.Kind();
        if (kind == kTargetUnbound)
            continue;
        CalculateBlendWeightsForCurve(index, weights.data());
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
        Vector3f vector(0.0f, 0.0f, 0.0f);
        float value = 0.0f;
        // Stays false when no state drives the record. Writing anyway would set the target to zero
        // or to the identity rotation.
        bool any = false;
        for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        {
            AnimationState& state = *m_AnimationStates[i];
            if (state.GetCurves() == nullptr || state.GetCurves()[index] == nullptr || weights[i] <= 0.0001f)
                continue;
            any = true;
            const void* curve = state.GetCurves()[index];
            const float t = state.GetWrappedTime();
            if (IsRotation(kind))
            {
                Quaternionf q = SampleRotation(curve, kind, t, false);
                if (Dot(rotation, q) < 0.0f)
                    q = -q;
                rotation = rotation + q * weights[i];
            }
            else if (kind == kTargetLocalPosition || kind == kTargetLocalScale)
                vector += SampleVector(curve, t, false) * weights[i];
            else
                value += SampleFloat(curve, t) * weights[i];
        }
        if (any)
            WriteBlended(record, int(kind), vector, rotation, value, remembered);
    }
    if (remembered != nullptr)
        remembered->AwakeFromLoad(kAwakeDefault);
}

// Adds each additive state's change since its first key to what the transform holds now, so it
// must follow the base blend. Targets other than the four transform kinds are left alone.
void Animation::BlendAdditiveStates()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_AnimationStates)
        if (state->GetBlendMode() == 1 && Plays(*state))
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t index = 0; index < m_BoundCurves.size(); ++index)
    {
        BoundCurveTarget& record = m_BoundCurves[index];
        const uint32_t kind = record.Kind();
        if (kind < kTargetLocalPosition || kind > kTargetLocalEuler)
            continue;
        Transform* transform = static_cast<Transform*>(record.targetObject);
        bool any = false;
        if (IsRotation(kind))
        {
            Quaternionf accumulator = transform->GetLocalRotation();
            for (AnimationState* state : additive)
            {
                const void* curve = state->GetCurves() != nullptr ? state->GetCurves()[index] : nullptr;
                if (curve == nullptr)
                    continue;
                // Additive weights are only clamped, not shared out between layers or made to add
                // up to 1, so several states can each apply in full.
                const float weight = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                const Quaternionf q = SampleRotation(curve, kind, state->GetWrappedTime(), false);
                const Quaternionf r = SampleRotation(curve, kind, 0.0f, true);
                // The rotation that leads from the first key r to the sample q, so that r * delta
                // gives q for unit quaternions. It is faded from the identity by weight and
                // multiplied on the right, which applies it in the local frame built up so far.
                const Quaternionf delta = Conjugate(r) * q;
                accumulator = accumulator * QuaternionNlerp(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), delta, weight);
                any = true;
            }
            if (any)
                transform->SetLocalRotationWithoutNotification(NormalizeOrIdentity(accumulator));
        }
        else
        {
            Vector3f value = kind == kTargetLocalPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
            for (AnimationState* state : additive)
            {
                const void* curve = state->GetCurves() != nullptr ? state->GetCurves()[index] : nullptr;
                if (curve == nullptr)
                    continue;
                const float weight = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                // With a position of 5, a sample of 3, a first key of 2 and weight 0.5, the result
                // is 5 + (3 - 2) * 0.5 = 5.5.
                value +=
                    (SampleVector(curve, state->GetWrappedTime(), false) - SampleVector(curve, 0.0f, true)) * weight;
                any = true;
            }
            if (!any)
                continue;
            if (kind == kTargetLocalPosition)
                transform->SetLocalPositionWithoutNotification(value);
            else
            {
                transform->SetLocalScaleWithoutNotification(value);
                transform->RecalculateTransformType();
            }
        }
    }
}

void Animation::SendTransformChanges()
{
    // The same mask goes to each affected transform, whether or not this pass wrote to it, because
    // the list is made when the curves are bound and not while blending.
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? 0x10 : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}
