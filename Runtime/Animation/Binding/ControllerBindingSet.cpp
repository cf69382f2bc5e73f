/*
 * Merges the curve bindings of a list of clips into one value layout and records, clip by clip,
 * where among its curve floats each value starts. CreateControllerBindingSet merges first, then
 * numbers the values by type, then walks the clips again to fill the maps; both walks advance by
 * BindingFloatCount and match bindings through BindingSetLess, so those two functions define the
 * layout. BuildControllerBindingSet adds the layer masks on top, and the other builders prepare a
 * clip list for one of these two. The set's arrays come from the caller's allocator and go back to
 * it through DestroyControllerBindingSet. The last functions offer building and destroying to
 * controllers as hooks.
 */
#include "Runtime/Animation/Binding/ControllerBindingSet.h"

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Core/Utilities/CRC32.h"

#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace animator
{
namespace
{
// How far the merge has got with a binding. It moves from new to constant or animated, and from
// constant to animated when a clip disagrees; animated is final. After the merge no entry is left
// as new.
enum BindingSetConstantState
{
    kBindingSetNew = 0,
    kBindingSetConstant = 2,
    kBindingSetAnimated = 3,
};

// The merged state of one binding over all clips. The binding and the values come from the first
// clip that has it, so the kind and the number of values fit each other. A valueIndex of -1 after
// the layout step means that the binding got no slot, and the clip maps then pass over it.
struct BindingSetMergeEntry
{
    GenericBinding binding;
    int state = kBindingSetNew;
    std::vector<float> values;
    uint32_t valueType = 0;
    int32_t valueIndex = -1;
};

// Two bindings that are neither less nor greater share one map entry, so this order also decides
// what is merged.
struct BindingSetOrder
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const { return BindingSetLess(a, b); }
};
typedef std::map<GenericBinding, BindingSetMergeEntry, BindingSetOrder> BindingSetMergeMap;

// Folds Euler onto rotation, so that a transform turned by quaternion in one clip and by Euler
// angles in another has a single rotation value.
uint32_t BindingSetRotationKey(uint32_t attribute)
{
    return attribute == kBindEuler ? uint32_t(kBindRotation) : attribute;
}

// Gives null both for a count of zero and for a failed allocation, so a caller that must tell them
// apart has to look at the count. Elements are value-initialised, which leaves plain structs,
// numbers and pointers at zero or null. The alignment is raised to at least 4, as for int16_t,
// whose own is 2.
template <class T> T* BindingSetAllocate(AnimationAllocator& allocator, size_t count, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    void* raw = allocator.Allocate(sizeof(T) * count, alignment < 4 ? 4 : alignment);
    if (raw == nullptr)
        return nullptr;
    T* p = static_cast<T*>(raw);
    for (size_t i = 0; i < count; ++i)
        new (&p[i]) T();
    return p;
}

// An array where -1 means that the clip has no curve for that value. It can't stay at zero, since
// 0 is a valid position: that of the clip's first float.
int16_t* BindingSetIndexArray(AnimationAllocator& allocator, uint32_t count)
{
    int16_t* a = BindingSetAllocate<int16_t>(allocator, count);
    for (uint32_t i = 0; a != nullptr && i < count; ++i)
        a[i] = -1;
    return a;
}

// One index other than -1 among the seven is enough.
bool BindingSetAnimatesMotion(const ClipMuscleConstant* muscle)
{
    for (int i = 0; i < 7; ++i)
        if (muscle->m_IndexArray[i] != -1)
            return true;
    return false;
}
} // namespace

// The stride of both walks over a clip's curve floats. For class 4 a rotation takes 4 floats,
// while position, scale and Euler take 3; everything else takes 1. A wrong count here would shift
// the position of each later binding in the clip.
uint32_t BindingFloatCount(const GenericBinding& binding)
{
    if (binding.classID == 4)
        return binding.attribute == kBindRotation ? 4 : (binding.attribute >= 1 && binding.attribute <= 4 ? 3 : 1);
    return 1;
}

// A strict ordering, as std::map needs. Transforms compare by kind and path alone, so customType,
// which carries the Euler order, doesn't split a rotation into two entries.
bool BindingSetLess(const GenericBinding& a, const GenericBinding& b)
{
    if (a.classID == 4 && b.classID == 4)
    {
        // Kind comes before path, so the positions stand together, then the rotations, then the
        // scales, each group sorted by path hash.
        const uint32_t ka = BindingSetRotationKey(a.attribute), kb = BindingSetRotationKey(b.attribute);
        if (ka != kb)
            return ka < kb;
        return a.path < b.path;
    }
    // Here at most one side is a transform. Its -1 puts it ahead of the other classes.
    const int32_t ca = a.classID == 4 ? -1 : int32_t(a.classID);
    const int32_t cb = b.classID == 4 ? -1 : int32_t(b.classID);
    if (ca != cb)
        return ca < cb;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return BindingSetRotationKey(a.attribute) < BindingSetRotationKey(b.attribute);
}

// The clips are walked twice: once to learn which values exist and whether they are constant,
// then, with the slots known, to write each clip's map. The layer masks are left null for
// BuildControllerBindingSet to fill. Returns null if the set or its constant can't be allocated.
ControllerBindingSet* CreateControllerBindingSet(const BindingSetClip* clips, size_t clipCount, uint32_t layerCount,
                                                 const ValueArrayConstant* parameters, AnimationAllocator& allocator)
{
    // 1. The merge.
    BindingSetMergeMap merged;
    bool animatesMotion = false;
    for (size_t c = 0; c < clipCount; ++c)
    {
        const ClipMuscleConstant* muscle = clips[c].muscle;
        if (muscle == nullptr || clips[c].bindings == nullptr || muscle->m_Clip.IsNull())
            continue;
        animatesMotion = animatesMotion || BindingSetAnimatesMotion(muscle);
        const Clip& clip = *muscle->m_Clip;
        // A clip's floats are numbered through its streamed curves, then the dense ones, then the
        // constant ones. With 5 streamed and 2 dense curves, float 7 is the first constant.
        const uint32_t constantStart = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
        uint32_t g = 0;
        for (const GenericBinding& binding : clips[c].bindings->genericBindings)
        {
            const uint32_t floats = BindingFloatCount(binding);
            // The lookup creates the entry on first sight. An Euler binding finds the entry made
            // by a rotation of the same path, and the other way round; the binding stored first is
            // the one kept.
            BindingSetMergeEntry& entry = merged[binding];
            if (entry.state == kBindingSetNew && entry.values.empty())
                entry.binding = binding;
            // Constant only if all of the binding's floats lie in the constant data; one that
            // starts before constantStart counts as animated. Other classes are treated as
            // animated even when their curve is constant, so constant values are kept for
            // transforms alone. The sum is done in 64 bits so that it can't wrap.
            const bool constantHere = binding.classID == 4 && g >= constantStart &&
                                      uint64_t(g - constantStart) + floats <= clip.m_ConstantClip.dataSize;
            if (!constantHere)
                entry.state = kBindingSetAnimated;
            else
            {
                const float* values = clip.m_ConstantClip.data.Get() + (g - constantStart);
                // The first clip supplies the values and later ones must match them bit for bit,
                // so 0.0 against -0.0 makes the binding animated. So does a different number of
                // floats, as with a quaternion of 4 against Euler angles of 3. Clips without the
                // binding don't change its state.
                if (entry.state == kBindingSetNew)
                {
                    entry.state = kBindingSetConstant;
                    entry.values.assign(values, values + floats);
                }
                else if (entry.state == kBindingSetConstant &&
                         (entry.values.size() != floats ||
                          std::memcmp(entry.values.data(), values, floats * sizeof(float)) != 0))
                    entry.state = kBindingSetAnimated;
            }
            g += floats;
        }
    }

    // 2. The layout: animated entries, then constant ones, each in order.
    std::vector<BindingSetMergeEntry*> order;
    // Pass 0 takes the animated entries, pass 1 the others, both in map order. The pointers stay
    // valid because map nodes don't move, and the slots written through them are what the clip
    // maps later find in merged.
    for (int pass = 0; pass < 2; ++pass)
        for (BindingSetMergeMap::value_type& e : merged)
            if ((pass == 0) == (e.second.state == kBindingSetAnimated))
                order.push_back(&e.second);
    std::vector<TransformBinding> transforms;
    std::vector<float> constants;
    std::vector<GenericBinding> floatBindings, objectBindings;
    std::vector<ValueConstant> floatValues, integerValues, transformValues;
    uint32_t positions = 0, rotations = 0, scales = 0;
    int32_t firstConstant = 0;
    for (BindingSetMergeEntry* e : order)
    {
        const GenericBinding& b = e->binding;
        ValueConstant value;
        if (b.classID == 4)
        {
            // Each type counts its own slots, so the first position and the first scale both have
            // index 0. Rotation and Euler draw from the same counter. Any other attribute gets no
            // slot and keeps valueIndex -1.
            if (b.attribute == kBindPosition)
                e->valueType = kPositionType, e->valueIndex = int32_t(positions++);
            else if (b.attribute == kBindRotation || b.attribute == kBindEuler)
                e->valueType = kQuaternionType, e->valueIndex = int32_t(rotations++);
            else if (b.attribute == kBindScale)
                e->valueType = kScaleType, e->valueIndex = int32_t(scales++);
            else
                continue;
            transforms.push_back(TransformBinding{b.path, b.attribute});
            // Animated transforms come first, so the last of them leaves firstConstant at their
            // number: 2 animated and 1 constant give 2, and with none animated it stays 0. The
            // constant values are packed without gaps in the order of the transforms from there
            // on, and each transform's kind tells how many floats to read.
            if (e->state == kBindingSetAnimated)
                firstConstant = int32_t(transforms.size());
            else
                constants.insert(constants.end(), e->values.begin(), e->values.end());
            value.m_ID = b.path;
            value.m_Type = e->valueType;
            value.m_Index = uint32_t(e->valueIndex);
            transformValues.push_back(value);
        }
        else if (b.isPPtrCurve)
        {
            // Object reference curves become integer values, whose index is also the place of the
            // binding in objectBindings.
            e->valueType = kIntType;
            e->valueIndex = int32_t(objectBindings.size());
            objectBindings.push_back(b);
            value.m_ID = b.attribute;
            value.m_Type = kIntType;
            value.m_Index = uint32_t(e->valueIndex);
            integerValues.push_back(value);
        }
        else if (!IsAnimatorCurveBinding(b))
        {
            // As with objects, the value's index is the binding's place in floatBindings. Bindings
            // that IsAnimatorCurveBinding accepts don't get here and have no slot.
            e->valueType = kFloatType;
            e->valueIndex = int32_t(floatBindings.size());
            floatBindings.push_back(b);
            value.m_ID = b.attribute;
            value.m_Type = kFloatType;
            value.m_Index = uint32_t(e->valueIndex);
            floatValues.push_back(value);
        }
    }

    // Every set is made as the controllers' animation set bindings.
    ControllerBindingSet* set = BindingSetAllocate<AnimationSetBindings>(allocator, 1, 8);
    ControllerBindingConstant* constant = BindingSetAllocate<ControllerBindingConstant>(allocator, 1, 8);
    // Nothing has been attached to either block yet, so giving both back is all the clean-up
    // needed.
    if (set == nullptr || constant == nullptr)
    {
        allocator.Deallocate(set);
        allocator.Deallocate(constant);
        return nullptr;
    }
    set->floatBindingCount = uint32_t(floatBindings.size());
    // For an empty list the array is null and the copy has nothing to write; the same holds for
    // the arrays below.
    set->floatBindings = BindingSetAllocate<GenericBinding>(allocator, floatBindings.size());
    std::copy(floatBindings.begin(), floatBindings.end(), set->floatBindings);
    set->objectBindingCount = uint32_t(objectBindings.size());
    set->objectBindings = BindingSetAllocate<GenericBinding>(allocator, objectBindings.size());
    std::copy(objectBindings.begin(), objectBindings.end(), set->objectBindings);
    set->firstConstantTransform = firstConstant;
    set->transformBindingCount = uint32_t(transforms.size());
    set->transformBindings = BindingSetAllocate<TransformBinding>(allocator, transforms.size());
    std::copy(transforms.begin(), transforms.end(), set->transformBindings);
    set->constantValueCount = uint32_t(constants.size());
    set->constantValues = BindingSetAllocate<float>(allocator, constants.size());
    std::copy(constants.begin(), constants.end(), set->constantValues);
    set->constant = constant;

    // 4. The value layout: floats, integers, then transforms.
    const uint32_t valueCount = uint32_t(floatValues.size() + integerValues.size() + transformValues.size());
    constant->values = CreateValueArrayConstant(kFloatType, valueCount, allocator);
    if (constant->values != nullptr && valueCount != 0)
    {
        // Each element is overwritten, type included, so the kFloatType passed at creation doesn't
        // last. One float, one integer and two transforms fill places 0, 1, 2 and 3, while m_Index
        // still counts within each type. Floats coming first means that a float's place here
        // equals its index in floatBindings.
        ValueConstant* v = constant->values->m_ValueArray.Get();
        size_t k = 0;
        for (const std::vector<ValueConstant>* list : {&floatValues, &integerValues, &transformValues})
            for (const ValueConstant& value : *list)
                v[k++] = value;
        constant->values->m_Count = valueCount;
    }
    constant->layerCount = layerCount;
    constant->layerMasks = BindingSetAllocate<ValueArrayMask*>(allocator, layerCount, 8);
    constant->positionCount = positions;
    constant->rotationCount = rotations;
    constant->scaleCount = scales;
    constant->floatCount = uint32_t(floatBindings.size());
    constant->integerCount = uint32_t(objectBindings.size());
    constant->animatesMotion = animatesMotion;
    // Searches the values by name hash, so it has to come after they are filled in.
    constant->gravityWeightIndex =
        ValueArrayConstant::FindValueIndex(constant->values, ComputeStringCRC32("GravityWeight"));

    // 3. Per clip mappings.
    constant->clipCount = uint32_t(clipCount);
    constant->clips = BindingSetAllocate<ClipBindingEntry>(allocator, clipCount, 8);
    for (size_t c = 0; c < clipCount; ++c)
    {
        ClipBindingEntry& entry = constant->clips[c];
        entry.clip = clips[c].clip;
        // The arrays are sized by the totals of the whole set, not by the clip's own curves, so
        // one value index works for all clips. Eulers and eulerOrders take the rotation count
        // because they share the rotation slots.
        entry.positions = BindingSetIndexArray(allocator, positions);
        entry.rotations = BindingSetIndexArray(allocator, rotations);
        entry.eulers = BindingSetIndexArray(allocator, rotations);
        entry.eulerOrders = BindingSetIndexArray(allocator, rotations);
        entry.scales = BindingSetIndexArray(allocator, scales);
        entry.floats = BindingSetIndexArray(allocator, constant->floatCount);
        entry.integers = BindingSetIndexArray(allocator, constant->integerCount);
        // Points into the clip's own binding data, which the set doesn't own and which must
        // outlive any use of this entry.
        entry.pptrCurveMapping = clips[c].bindings != nullptr ? &clips[c].bindings->pptrCurveMapping : nullptr;
        // A clip without data keeps its entry, with -1 throughout, so that clip indices still
        // match the caller's list.
        if (clips[c].muscle == nullptr || clips[c].bindings == nullptr)
            continue;
        uint32_t g = 0;
        for (const GenericBinding& binding : clips[c].bindings->genericBindings)
        {
            BindingSetMergeMap::const_iterator found = merged.find(binding);
            const int16_t cursor = int16_t(g);
            // Advanced before the test below, because a binding without a slot still takes up its
            // floats in the clip.
            g += BindingFloatCount(binding);
            if (found == merged.end() || found->second.valueIndex < 0)
                continue;
            const int32_t i = found->second.valueIndex;
            switch (found->second.valueType)
            {
            case kPositionType:
                entry.positions[i] = cursor;
                break;
            case kQuaternionType:
                // The clip's own binding decides here, not the merged one, so each clip records
                // the form it really stores. The order is customType less 10: 14 gives 4.
                if (binding.attribute == kBindEuler)
                {
                    entry.eulers[i] = cursor;
                    entry.eulerOrders[i] = int16_t(int(binding.customType) - 10);
                }
                else
                    entry.rotations[i] = cursor;
                break;
            case kScaleType:
                entry.scales[i] = cursor;
                break;
            case kFloatType:
                entry.floats[i] = cursor;
                break;
            case kIntType:
                entry.integers[i] = cursor;
                break;
            default:
                break;
            }
        }
    }

    // Parameters driven by animator curves of class 95.
    constant->parameterCount = parameters != nullptr ? parameters->m_Count : 0;
    constant->parameterMapping = BindingSetAllocate<int32_t>(allocator, constant->parameterCount);
    for (uint32_t p = 0; p < constant->parameterCount; ++p)
    {
        // Stays -1 for a parameter that no class 95 float binding names; otherwise the first match
        // wins.
        constant->parameterMapping[p] = -1;
        const uint32_t id = parameters->m_ValueArray.Get()[p].m_ID;
        for (uint32_t i = 0; i < set->floatBindingCount; ++i)
            if (set->floatBindings[i].classID == 95 && set->floatBindings[i].attribute == id)
            {
                constant->parameterMapping[p] = int32_t(i);
                break;
            }
    }
    return set;
}

// Without a controller the set gets one layer with all values enabled and no parameters.
ControllerBindingSet* BuildControllerBindingSet(const ControllerConstant* controller, const BindingSetClip* clips,
                                                size_t clipCount, AnimationAllocator& allocator)
{
    const uint32_t layers = controller != nullptr ? controller->m_LayerCount : 1;
    const ValueArrayConstant* parameters = controller != nullptr ? controller->m_Values.Get() : nullptr;
    ControllerBindingSet* set = CreateControllerBindingSet(clips, clipCount, layers, parameters, allocator);
    if (set == nullptr)
        return nullptr;
    ControllerBindingConstant& constant = *set->constant;
    for (uint32_t l = 0; l < layers; ++l)
    {
        // One mask per layer, sized from the value layout, which therefore has to be complete by
        // now. A mask that can't be made stays null in layerMasks.
        ValueArrayMask* mask = constant.values != nullptr ? CreateValueArrayMask(*constant.values, allocator) : nullptr;
        constant.layerMasks[l] = mask;
        if (mask == nullptr)
            continue;
        const SkeletonMask* skeletonMask = nullptr;
        if (controller != nullptr && !controller->m_LayerArray.IsNull() && !controller->m_LayerArray[l].IsNull())
            skeletonMask = controller->m_LayerArray[l]->m_SkeletonMask.Get();
        // A skeleton mask with no elements counts as no mask, so the layer lets everything through
        // instead of nothing.
        const bool masked = skeletonMask != nullptr && skeletonMask->m_Count != 0;
        for (uint32_t v = 0; v < constant.values->m_Count; ++v)
        {
            const ValueConstant& value = constant.values->m_ValueArray.Get()[v];
            bool enabled = true;
            if (masked && value.m_Type != kFloatType)
            {
                // The root has path 0 and passes without being listed. Another transform needs an
                // element with its path hash and a weight above 0: listed at weight 0 or not
                // listed at all, it is blocked.
                enabled = value.m_ID == 0;
                for (uint32_t e = 0; !enabled && e < skeletonMask->m_Count; ++e)
                    enabled = skeletonMask->m_Data.Get()[e].m_Weight > 0.0f &&
                              skeletonMask->m_Data.Get()[e].m_PathHash == value.m_ID;
            }
            const uint8_t flag = enabled ? 1 : 0;
            // The flag goes to the array of the value's type at m_Index, not at v, since v counts
            // over all types.
            switch (value.m_Type)
            {
            case kFloatType:
                mask->m_FloatValues.Get()[value.m_Index] = flag;
                break;
            case kIntType:
                mask->m_IntValues.Get()[value.m_Index] = flag;
                break;
            case kPositionType:
                mask->m_PositionValues.Get()[value.m_Index] = flag;
                break;
            case kQuaternionType:
                mask->m_QuaternionValues.Get()[value.m_Index] = flag;
                break;
            case kScaleType:
                mask->m_ScaleValues.Get()[value.m_Index] = flag;
                break;
            default:
                break;
            }
        }
    }
    return set;
}

ControllerBindingSet* MakeBindingSetForClips(const ControllerConstant* controller, const PPtr<AnimationClip>* clips,
                                             size_t clipCount, AnimationAllocator& allocator)
{
    // Scratch input for the build. The set keeps the clip pointers and pointers into the clips'
    // bindings, but nothing that points into this vector.
    std::vector<BindingSetClip> resolved(clipCount);
    for (size_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        resolved[i].clip = clip;
        if (clip != nullptr)
        {
            resolved[i].muscle = clip->GetMuscleClip();
            resolved[i].bindings = &clip->GetBindingConstant();
        }
    }
    return BuildControllerBindingSet(controller, resolved.data(), clipCount, allocator);
}

// One layer, but its mask stays null, because masks are made in BuildControllerBindingSet, which
// isn't called here.
ControllerBindingSet* MakeBindingSetForClipList(const BindingSetClip* clips, size_t clipCount,
                                                AnimationAllocator& allocator)
{
    return CreateControllerBindingSet(clips, clipCount, 1, nullptr, allocator);
}

// Takes the allocator the set was built with. Inner arrays go before the structs that point to
// them. The clips and their pptrCurveMapping belong to others and are left alone.
void DestroyControllerBindingSet(ControllerBindingSet* set, AnimationAllocator& allocator)
{
    if (set == nullptr)
        return;
    allocator.Deallocate(set->floatBindings);
    allocator.Deallocate(set->objectBindings);
    allocator.Deallocate(set->transformBindings);
    allocator.Deallocate(set->constantValues);
    if (ControllerBindingConstant* constant = set->constant)
    {
        for (uint32_t c = 0; c < constant->clipCount; ++c)
        {
            ClipBindingEntry& e = constant->clips[c];
            for (int16_t* a : {e.positions, e.rotations, e.eulers, e.eulerOrders, e.scales, e.floats, e.integers})
                allocator.Deallocate(a);
        }
        allocator.Deallocate(constant->clips);
        allocator.Deallocate(constant->parameterMapping);
        // Masks may be null, either one by one or as a whole array, depending on which builder
        // made the set.
        for (uint32_t l = 0; l < constant->layerCount && constant->layerMasks != nullptr; ++l)
            if (constant->layerMasks[l] != nullptr)
                DestroyValueArrayMask(constant->layerMasks[l], allocator);
        allocator.Deallocate(constant->layerMasks);
        if (constant->values != nullptr)
            DestroyValueArrayConstant(constant->values, allocator);
        allocator.Deallocate(constant);
    }
    allocator.Deallocate(set);
}

AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant& constant,
                                                 const dynamic_array<AnimationClip*>& clips,
                                                 AnimationAllocator& allocator)
{
    // A null clip keeps its place as an empty entry, so index i in the set is index i in the
    // controller's list.
    std::vector<BindingSetClip> resolved(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        resolved[i].clip = clips[i];
        if (clips[i] != nullptr)
        {
            resolved[i].muscle = clips[i]->GetMuscleClip();
            resolved[i].bindings = &clips[i]->GetBindingConstant();
        }
    }
    // The downcast is valid because CreateControllerBindingSet allocates an AnimationSetBindings
    // and returns it as its base.
    return static_cast<AnimationSetBindings*>(
        BuildControllerBindingSet(&constant, resolved.data(), resolved.size(), allocator));
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, AnimationAllocator& allocator)
{
    DestroyControllerBindingSet(bindings, allocator);
}

namespace
{
// Has static lifetime, as the installed pointer is kept after the call, and its address identifies
// these hooks at removal.
const AnimationSetBindingsHooks kBindingSetHooks = {&CreateAnimationSetBindings, &DestroyAnimationSetBindings};
}

// Replaces whatever hooks were set, without remembering them.
void InstallAnimationSetBindingsHooks()
{
    SetAnimationSetBindingsHooks(&kBindingSetHooks);
}

// Clears the hooks only if they are still these, so a table that was installed later by someone
// else stays in place.
void RemoveAnimationSetBindingsHooks()
{
    if (GetAnimationSetBindingsHooks() == &kBindingSetHooks)
        SetAnimationSetBindingsHooks(nullptr);
}
} // namespace animator
