/*
 * Resolves a controller's binding set to live objects and later writes evaluated values into them.
 * Binding takes one of two routes: through the scene hierarchy, or through the avatar's skeleton
 * and default pose. Each route works out how many transform bindings to keep, gives values their
 * slots, fills a workspace with defaults and registers a destroy callback on the targets. The
 * write functions depend on the slot numbering chosen at bind time, one running count per value
 * type. Teardown unregisters the callbacks before it frees the memory they point to.
 */
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"

#include "Runtime/Animation/Binding/AvatarTransformBindings.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/TransformPathHash.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace animator
{
namespace
{
constexpr int kBoundTargetsDestroyEvent = 2;
// An absolute tolerance, applied to each component separately and not to the length of the
// difference.
constexpr float kBoundTargetsConstantTolerance = 1e-5f;

// Returns null both for a count of zero and for a failed allocation. Elements are
// value-initialized, so integer and byte arrays start at zero. Teardown hands the memory back
// without running destructors, so types allocated here must not own anything that needs one.
template <class T> T* BoundTargetsAllocate(AnimationAllocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    T* p = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
    for (size_t i = 0; p != nullptr && i < count; ++i)
        new (&p[i]) T();
    return p;
}

// Runs when a bound object sends an event. One object can stand behind several entries in more
// than one list, so the search goes on after the first match. Resetting an entry drops the pointer
// before a later write could use it.
void BoundTargetsOnDestroy(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kBoundTargetsDestroyEvent)
        return;
    ControllerBoundTargets& t = *static_cast<ControllerBoundTargets*>(userData);
    for (BoundGenericProperty* list : {t.transformTargets, t.floatTargets, t.objectTargets})
    {
        // The count is picked by comparing list pointers. Empty lists are all null and may match
        // an earlier branch, which gives zero as well.
        const uint64_t count = list == t.transformTargets ? t.transformTargetCount
                               : list == t.floatTargets   ? t.floatTargetCount
                                                          : t.objectTargetCount;
        for (uint64_t i = 0; i < count; ++i)
            if (list[i].targetObject == sender)
                list[i] = BoundGenericProperty();
    }
}

template <class F> void BoundTargetsForEachTarget(ControllerBoundTargets& t, F&& f)
{
    for (uint64_t i = 0; i < t.transformTargetCount; ++i)
        f(t.transformTargets[i]);
    for (uint64_t i = 0; i < t.floatTargetCount; ++i)
        f(t.floatTargets[i]);
    for (uint64_t i = 0; i < t.objectTargetCount; ++i)
        f(t.objectTargets[i]);
}

// A current value that is not a number counts as different, which keeps its binding. Quaternions
// are compared by component too, so q and -q count as different although they are the same
// rotation; that only keeps a binding that could have been dropped.
bool BoundTargetsDiffer(float current, float constant)
{
    return std::isnan(current) || std::fabs(current - constant) > kBoundTargetsConstantTolerance;
}

bool BoundTargetsIsRect(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(ClassID(RectTransform));
}

// Blended quaternions need not have unit length, so the value is normalized before it reaches a
// transform.
Quaternionf BoundTargetsRotation(const float4& q)
{
    const float4 n = NormalizeQuaternionFast(q);
    return Quaternionf(n.x, n.y, n.z, n.w);
}

// Writes one value into one transform. Only the index that belongs to the target's kind is looked
// at, and a negative or too large index means there is nothing to write, so callers pass -1 for
// the others. The target object must be a non-null Transform. No change notification goes out from
// here; the caller decides when to send it.
void BoundTargetsWriteOne(const ControllerBoundTargets& targets, const BoundGenericProperty& target,
                          const ValueArray& values, int32_t position, int32_t rotation, int32_t scale)
{
    Transform& t = *static_cast<Transform*>(target.targetObject);
    const bool compare = targets.compareOnWrite != 0;
    switch (target.kind)
    {
    case kBindPosition:
        if (position >= 0 && uint32_t(position) < values.m_PositionCount)
        {
            const float4& p = values.m_PositionValues.Get()[position];
            if (compare)
                t.SetLocalPositionOnCompareWithoutNotification(Vector3f(p.x, p.y, p.z));
            else
                t.SetLocalPositionWithoutNotification(Vector3f(p.x, p.y, p.z));
        }
        break;
    // Euler bindings take their slots from the same counter as rotation bindings, so both kinds
    // read the quaternion array.
    case kBindRotation:
    case kBindEuler:
        if (rotation >= 0 && uint32_t(rotation) < values.m_QuaternionCount)
        {
            const Quaternionf q = BoundTargetsRotation(values.m_QuaternionValues.Get()[rotation]);
            if (compare)
                t.SetLocalRotationOnCompareWithoutNotification(q);
            else
                t.SetLocalRotationWithoutNotification(q);
        }
        break;
    case kBindScale:
        if (scale >= 0 && uint32_t(scale) < values.m_ScaleCount)
        {
            const float4& s = values.m_ScaleValues.Get()[scale];
            if (compare)
                t.SetLocalScaleOnCompareWithoutNotification(Vector3f(s.x, s.y, s.z));
            else
            {
                t.SetLocalScaleWithoutNotification(Vector3f(s.x, s.y, s.z));
                t.RecalculateTransformType();
            }
        }
        break;
    default:
        break;
    }
}
// The kept count of an optimized hierarchy: constants against the pose.
int32_t BoundTargetsCountKeptFromPose(const ControllerBindingSet& set, const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* pose = avatar.m_DefaultPose.Get();
    int32_t result = set.firstConstantTransform;
    uint32_t cursor = 0;
    for (uint32_t i = uint32_t(set.firstConstantTransform); i < set.transformBindingCount; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        // Constants are packed back to back, four floats for a rotation and three for the other
        // kinds. The cursor has to move on before a binding can be skipped, or the later bindings
        // would read the wrong constants.
        const uint32_t floats = kind == kBindRotation ? 4 : 3;
        const float* constant = set.constantValues + cursor;
        cursor += floats;
        const int32_t node = skeleton != nullptr ? FindNodeIndex(*skeleton, set.transformBindings[i].path) : -1;
        // A binding with no node, no pose entry or too few constants counts as not differing. It
        // does not raise the result itself, but a later binding that differs still keeps it.
        if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_Count || cursor > set.constantValueCount)
            continue;
        const xform& x = pose->m_X.Get()[node];
        float current[4] = {};
        if (kind == kBindPosition)
            current[0] = x.t.x, current[1] = x.t.y, current[2] = x.t.z;
        else if (kind == kBindRotation)
            current[0] = x.q.x, current[1] = x.q.y, current[2] = x.q.z, current[3] = x.q.w;
        else if (kind == kBindScale)
            current[0] = x.s.x, current[1] = x.s.y, current[2] = x.s.z;
        else
        {
            const float q[4] = {x.q.x, x.q.y, x.q.z, x.q.w};
            QuaternionToEulerApprox(q, current);
        }
        for (uint32_t k = 0; k < floats; ++k)
            if (BoundTargetsDiffer(current[k], constant[k]))
            {
                // The break leaves only the component loop. The outer loop runs on, so the last
                // binding that differs sets the result.
                result = int32_t(i) + 1;
                break;
            }
    }
    return result;
}

// Writes the bound targets that have a value (the first of targetCount and
// valueCount) through write(target, index), false when nothing changed, and
// awakes each changed object once, when its run of targets ends.
template <class Write>
void BoundTargetsWriteEach(const BoundGenericProperty* targets, uint64_t targetCount, uint64_t valueCount, Write write)
{
    // The awake call waits until a different object changes, so several changed properties on one
    // object cost one call as long as they are neighbours. Changes to A, A, B awake A when B
    // changes and B after the loop; changes to A, B, A awake A twice.
    Object* lastChanged = nullptr;
    for (uint64_t i = 0; i < targetCount && i < valueCount; ++i)
    {
        const BoundGenericProperty& target = targets[i];
        // Kind zero marks an entry that was not resolved. It is passed over but keeps its index,
        // so the entries after it still line up with their values.
        if (target.kind == 0 || !write(target, i))
            continue;
        if (target.targetObject != lastChanged)
        {
            if (lastChanged != nullptr)
                lastChanged->AwakeFromLoad(AwakeFromLoadMode(16));
            lastChanged = target.targetObject;
        }
    }
    // The last run has no following object to end it, so it is finished here.
    if (lastChanged != nullptr)
        lastChanged->AwakeFromLoad(AwakeFromLoadMode(16));
}
} // namespace

// Expects a unit quaternion. It builds only the rotation matrix terms it needs and reads the
// angles for X, Y and Z from them, for a turn about X first, then Y, then Z. For q = (0, 0,
// 0.7071, 0.7071), r10 is 1 and r00 is 0, so out[2] is a quarter turn and the other two are zero.
void QuaternionToEulerApprox(const float q[4], float out[3])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r00 = 1.0f - 2.0f * (y * y + z * z);
    const float r01 = 2.0f * (x * y - w * z);
    const float r10 = 2.0f * (x * y + w * z);
    const float r11 = 1.0f - 2.0f * (x * x + z * z);
    const float r20 = 2.0f * (x * z - w * y);
    const float r21 = 2.0f * (y * z + w * x);
    const float r22 = 1.0f - 2.0f * (x * x + y * y);
    out[1] = -FastAsin(r20);
    // The four terms used below all carry the cosine of the Y angle as a factor. Within about 0.12
    // degrees of a quarter turn they are nearly zero and their ratios lose their meaning, so the
    // other branch takes over.
    if (r20 * r20 < 0.99999595f)
    {
        out[0] = FastAtan2(r21, r22);
        out[2] = FastAtan2(r10, r00);
    }
    else
    {
        // Gimbal lock: the X turn folds into Z.
        out[0] = 0.0f;
        // With X fixed at zero, r01 is minus the sine of Z and r11 its cosine, and neither depends
        // on Y.
        out[2] = FastAtan2(-r01, r11);
    }
}

// Applies the same last-difference rule as the pose version, but against the live transforms. The
// target array needs an entry for each transform binding of the set, and only its object pointers
// are read, since kinds come from the set. A binding with a null target cannot raise the count.
int32_t CountKeptTransformBindings(const ControllerBindingSet& set, const BoundGenericProperty* transformTargets)
{
    int32_t result = set.firstConstantTransform;
    uint32_t cursor = 0;
    // Constant bindings form the tail of the transform bindings, and constantValues starts with
    // the first of them, so the cursor begins at zero here.
    for (uint32_t i = uint32_t(set.firstConstantTransform); i < set.transformBindingCount; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        const uint32_t floats = kind == kBindRotation ? 4 : 3;
        const float* constant = set.constantValues + cursor;
        cursor += floats;
        const Transform* t = static_cast<const Transform*>(transformTargets[i].targetObject);
        if (t == nullptr || cursor > set.constantValueCount)
            continue;
        float current[4] = {};
        if (kind == kBindPosition)
        {
            const Vector3f p = t->GetLocalPosition();
            current[0] = p.x, current[1] = p.y, current[2] = p.z;
        }
        else if (kind == kBindRotation)
        {
            const Quaternionf q = t->GetLocalRotation();
            current[0] = q.x, current[1] = q.y, current[2] = q.z, current[3] = q.w;
        }
        else if (kind == kBindScale)
        {
            const Vector3f s = t->GetLocalScale();
            current[0] = s.x, current[1] = s.y, current[2] = s.z;
        }
        else
        {
            const Vector3f e = QuaternionToEuler(t->GetLocalRotation(), math::kOrderZXY);
            // The factor is 180 divided by pi and turns radians into degrees before the
            // comparison: 1.5708 becomes about 90.
            current[0] = e.x * 57.29578f, current[1] = e.y * 57.29578f, current[2] = e.z * 57.29578f;
        }
        for (uint32_t k = 0; k < floats; ++k)
            if (BoundTargetsDiffer(current[k], constant[k]))
            {
                result = int32_t(i) + 1;
                break;
            }
    }
    return result;
}

// The caller owns the result and must free it with DestroyControllerBoundTargets and the same
// allocator. Null comes back when the main block can't be allocated. The workspace stores the
// addresses of the avatar, the controller and the set's constant, so these must outlive the
// result.
ControllerBoundTargets* BindControllerSetHierarchy(const ControllerBindingSet& set, Transform& root,
                                                   const AvatarConstant* avatar, const ControllerConstant* controller,
                                                   bool allowConstantOptimisation, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathHashes(root, kEmptyPathRegister, entries, avatar, true);
    const bool human = AvatarHasHumanSkeleton(avatar);

    // Every transform binding's entry (null: unbound).
    std::vector<const TransformPathEntry*> found(set.transformBindingCount, nullptr);
    // The stored pointers point into entries, so nothing may be added to that array while found is
    // in use.
    for (uint32_t k = 0; k < set.transformBindingCount; ++k)
    {
        const TransformPathEntry* e = FindPathEntry(entries, set.transformBindings[k].path);
        // A transform that maps to a bone of the human skeleton is treated as unbound, so a
        // generic transform curve does not write to it. Its binding still takes up a value slot.
        if (e != nullptr && human && e->skeletonIndex >= 0 &&
            uint32_t(e->skeletonIndex) < avatar->m_HumanSkeletonReverseIndexCount &&
            avatar->m_HumanSkeletonReverseIndexArray.Get()[e->skeletonIndex] != -1)
            e = nullptr;
        found[k] = e;
    }

    int32_t kept = int32_t(set.transformBindingCount);
    bool allDropped = false;
    if (allowConstantOptimisation)
    {
        // The probe carries only object pointers, which is enough for the count. It has to run
        // before the target lists are allocated, because the result sets their size.
        std::vector<BoundGenericProperty> probe(set.transformBindingCount);
        for (uint32_t k = 0; k < set.transformBindingCount; ++k)
            probe[k].targetObject = found[k] != nullptr ? found[k]->transform : nullptr;
        kept = CountKeptTransformBindings(set, probe.data());
        // Also true when the set has no constant transform bindings, since the count starts at
        // firstConstantTransform.
        allDropped = kept == set.firstConstantTransform;
    }
    const uint32_t setValues = set.constant->values != nullptr ? set.constant->values->m_Count : 0;
    // Takes the dropped bindings off the number of values: 20 values with 9 transform bindings, 7
    // of them kept, leave 18. Without values the unsigned subtraction can wrap, but the result is
    // used only where values exist.
    const uint32_t valueCount = setValues - set.transformBindingCount + uint32_t(kept);

    ControllerBoundTargets* t = BoundTargetsAllocate<ControllerBoundTargets>(allocator, 1);
    if (t == nullptr)
        return nullptr;
    t->transformTargetCount = uint64_t(kept);
    t->transformTargets = BoundTargetsAllocate<BoundGenericProperty>(allocator, size_t(kept));
    t->floatTargetCount = set.floatBindingCount;
    t->floatTargets = BoundTargetsAllocate<BoundGenericProperty>(allocator, set.floatBindingCount);
    t->objectTargetCount = set.objectBindingCount;
    t->objectTargets = BoundTargetsAllocate<BoundGenericProperty>(allocator, set.objectBindingCount);
    // An index of -1 means that no binding drives that part of the root.
    t->rootPositionIndex = t->rootRotationIndex = t->rootScaleIndex = -1;
    // One rect transform, either the root or a bound transform, switches the whole set to
    // compare-before-write.
    t->compareOnWrite = BoundTargetsIsRect(&root) ? 1 : 0;
    t->allConstantsDropped = allDropped ? 1 : 0;

    std::vector<int32_t> slots(size_t(kept), -1);
    // A slot is the binding's position among the values of its own type. Position, rotation,
    // position, scale get slots 0, 0, 1, 0.
    int32_t positions = 0, rotations = 0, scales = 0;
    for (int32_t k = 0; k < kept; ++k)
    {
        const uint32_t kind = set.transformBindings[k].kind;
        int32_t* counter = kind == kBindPosition ? &positions : kind == kBindScale ? &scales : &rotations;
        const int32_t slot = (*counter)++;
        slots[size_t(k)] = slot;
        BoundGenericProperty& target = t->transformTargets[k];
        // The kind is stored even when no transform was found, because WriteTransformValues
        // repeats the slot count from the kinds alone. Leaving it out would shift the values of
        // the bindings that follow.
        target.kind = int32_t(kind);
        if (found[size_t(k)] == nullptr)
            continue;
        Transform* transform = found[size_t(k)]->transform;
        target.targetObject = transform;
        t->transformChangeMask |= 3 | (kind == kBindScale ? 8 : 0);
        if (BoundTargetsIsRect(transform))
            t->compareOnWrite = 1;
        // The root's slots are remembered so that it can be written on its own. It also stays in
        // the target list, which is why WriteTransformValues can be told to skip it.
        if (transform == &root)
        {
            if (kind == kBindPosition)
                t->rootPositionIndex = slot;
            else if (kind == kBindScale)
                t->rootScaleIndex = slot;
            else
                t->rootRotationIndex = slot;
        }
    }
    // Float and object bindings look their path up directly, so the human bone filter above does
    // not touch them. One whose path isn't found keeps its default entry, and the index still
    // matches its value.
    for (uint32_t i = 0; i < set.floatBindingCount; ++i)
        if (const TransformPathEntry* e = FindPathEntry(entries, set.floatBindings[i].path))
            ResolveGenericBinding(set.floatBindings[i], *e->transform, t->floatTargets[i]);
    for (uint32_t j = 0; j < set.objectBindingCount; ++j)
        if (const TransformPathEntry* e = FindPathEntry(entries, set.objectBindings[j].path))
            ResolveGenericObjectReference(set.objectBindings[j], *e->transform, t->objectTargets[j]);

    // The workspace.
    BoundSetWorkspace* w = BoundTargetsAllocate<BoundSetWorkspace>(allocator, 1);
    t->workspace = w;
    if (w != nullptr && set.constant->values != nullptr)
    {
        w->valueConstant = CloneValueArrayConstant(*set.constant->values, valueCount, allocator);
        w->defaultValues = w->valueConstant != nullptr ? CreateValueArray(*w->valueConstant, allocator) : nullptr;
        w->avatar = avatar;
        w->controller = controller;
        w->bindingConstant = set.constant;
        const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
        w->nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
        // Each skeleton node has three lanes, for its position, rotation and scale slots, with -1
        // for no value. The scale slot of node 4 is at 4 * 3 + 2 = 14.
        w->nodeValueIndices = BoundTargetsAllocate<int32_t>(allocator, size_t(w->nodeCount) * 3);
        for (uint32_t i = 0; i < w->nodeCount * 3; ++i)
            w->nodeValueIndices[i] = -1;
        for (int32_t k = 0; k < kept && w->nodeValueIndices != nullptr; ++k)
        {
            const TransformPathEntry* e = found[size_t(k)];
            // Bindings left unbound above, human bones among them, keep -1 in the table, as do
            // transforms outside the skeleton.
            if (e == nullptr || e->skeletonIndex < 0 || uint32_t(e->skeletonIndex) >= w->nodeCount)
                continue;
            const uint32_t kind = set.transformBindings[k].kind;
            const int lane = kind == kBindPosition ? 0 : kind == kBindScale ? 2 : 1;
            w->nodeValueIndices[size_t(e->skeletonIndex) * 3 + size_t(lane)] = slots[size_t(k)];
        }
        if (controller != nullptr && controller->m_LayerCount != 0)
        {
            w->layerRootMotion = BoundTargetsAllocate<uint8_t>(allocator, controller->m_LayerCount);
            uint32_t rootMotionHash = 0;
            if (avatar != nullptr && avatar->m_RootMotionBoneIndex >= 0 && skeleton != nullptr &&
                uint32_t(avatar->m_RootMotionBoneIndex) < skeleton->m_Count)
                rootMotionHash = skeleton->m_ID.Get()[avatar->m_RootMotionBoneIndex];
            // Works out whether a layer's mask lets the root motion bone through. A missing or
            // empty mask gives 1. Otherwise the first entry with the bone's path hash decides by
            // having a weight above zero, and a mask without such an entry gives 0.
            for (uint32_t l = 0; l < controller->m_LayerCount; ++l)
            {
                const SkeletonMask* mask = controller->m_LayerArray.IsNull() || controller->m_LayerArray[l].IsNull()
                                               ? nullptr
                                               : controller->m_LayerArray[l]->m_SkeletonMask.Get();
                uint8_t flag = 1;
                if (mask != nullptr && mask->m_Count != 0)
                {
                    flag = 0;
                    for (uint32_t e = 0; e < mask->m_Count; ++e)
                        if (mask->m_Data.Get()[e].m_PathHash == rootMotionHash)
                        {
                            flag = mask->m_Data.Get()[e].m_Weight > 0.0f ? 1 : 0;
                            break;
                        }
                }
                w->layerRootMotion[l] = flag;
            }
        }
    }

    // Cleared when their objects go.
    BoundTargetsForEachTarget(*t,
                              [&](BoundGenericProperty& p)
                              {
                                  // One registration per object is enough, since the callback
                                  // clears each entry that refers to the sender. The check
                                  // includes t, so an object shared with another bound set is
                                  // registered for both.
                                  if (p.targetObject != nullptr && !p.targetObject->HasEvent(&BoundTargetsOnDestroy, t))
                                      p.targetObject->AddEvent(&BoundTargetsOnDestroy, t);
                              });

    // Defaults from the scene.
    if (w != nullptr && w->defaultValues != nullptr)
    {
        // The values the transforms hold at bind time become the defaults. Unbound entries are
        // passed over and keep what CreateValueArray gave them.
        ValueArray& d = *w->defaultValues;
        for (int32_t k = 0; k < kept; ++k)
        {
            const Transform* transform = static_cast<const Transform*>(t->transformTargets[k].targetObject);
            if (transform == nullptr)
                continue;
            const int32_t slot = slots[size_t(k)];
            const uint32_t kind = set.transformBindings[k].kind;
            if (kind == kBindPosition && uint32_t(slot) < d.m_PositionCount)
            {
                const Vector3f p = transform->GetLocalPosition();
                // The fourth component is filler, 0 for positions and 1 for scales; the writers
                // read only x, y and z.
                d.m_PositionValues.Get()[slot] = float4{p.x, p.y, p.z, 0.0f};
            }
            else if (kind == kBindScale && uint32_t(slot) < d.m_ScaleCount)
            {
                const Vector3f s = transform->GetLocalScale();
                d.m_ScaleValues.Get()[slot] = float4{s.x, s.y, s.z, 1.0f};
            }
            else if (uint32_t(slot) < d.m_QuaternionCount)
            {
                const Quaternionf q = transform->GetLocalRotation();
                d.m_QuaternionValues.Get()[slot] = float4{q.x, q.y, q.z, q.w};
            }
        }
        for (uint64_t i = 0; i < t->floatTargetCount && i < d.m_FloatCount; ++i)
            if (t->floatTargets[i].kind != 0)
                d.m_FloatValues.Get()[i] = ReadBoundFloatValue(t->floatTargets[i]);
        // Object references travel in the integer values, one for each object binding.
        for (uint64_t j = 0; j < t->objectTargetCount && j < d.m_IntCount; ++j)
            if (t->objectTargets[j].kind != 0)
                d.m_IntValues.Get()[j] = ReadBoundObjectReference(t->objectTargets[j]);
        // The controller's parameter defaults, where animator curves drive them.
        if (controller != nullptr && !controller->m_Values.IsNull() && !controller->m_DefaultValues.IsNull())
        {
            const ValueArrayConstant& parameters = *controller->m_Values;
            const ValueArray& parameterDefaults = *controller->m_DefaultValues;
            // This has to follow the reads above, because it overwrites some of them. If
            // parameterMapping[2] is 5 and parameter 2 has m_Index 1, float value 5 takes the
            // controller's default float 1. A negative mapping means that no curve drives the
            // parameter, and parameters of other types are passed over.
            for (uint32_t p = 0; p < set.constant->parameterCount && p < parameters.m_Count; ++p)
            {
                const int32_t i = set.constant->parameterMapping[p];
                const ValueConstant& value = parameters.m_ValueArray.Get()[p];
                if (i < 0 || uint32_t(i) >= d.m_FloatCount || value.m_Type != kFloatType ||
                    value.m_Index >= parameterDefaults.m_FloatCount)
                    continue;
                d.m_FloatValues.Get()[i] = parameterDefaults.m_FloatValues.Get()[value.m_Index];
            }
        }
    }
    return t;
}

// Transform bindings are matched to skeleton nodes here and get no target list; their values are
// found through nodeValueIndices. Only float and object bindings are tied to scene objects.
// Ownership and lifetimes are as in the hierarchy version, and the avatar's address is kept too.
ControllerBoundTargets* BindControllerSetOptimized(const ControllerBindingSet& set, Transform& root,
                                                   const AvatarConstant& avatar, const ControllerConstant* controller,
                                                   const AvatarTransformBindings& exposed,
                                                   bool allowConstantOptimisation, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathHashes(root, kEmptyPathRegister, entries, &avatar, false);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const bool human = AvatarHasHumanSkeleton(&avatar);

    int32_t kept = int32_t(set.transformBindingCount);
    bool allDropped = false;
    if (allowConstantOptimisation)
    {
        // Skeleton nodes need not have a transform in the scene, so constants are compared with
        // the avatar's default pose.
        kept = BoundTargetsCountKeptFromPose(set, avatar);
        allDropped = kept == set.firstConstantTransform;
    }
    const uint32_t setValues = set.constant->values != nullptr ? set.constant->values->m_Count : 0;
    const uint32_t valueCount = setValues - set.transformBindingCount + uint32_t(kept);

    ControllerBoundTargets* t = BoundTargetsAllocate<ControllerBoundTargets>(allocator, 1);
    if (t == nullptr)
        return nullptr;
    t->floatTargetCount = set.floatBindingCount;
    t->floatTargets = BoundTargetsAllocate<BoundGenericProperty>(allocator, set.floatBindingCount);
    t->objectTargetCount = set.objectBindingCount;
    t->objectTargets = BoundTargetsAllocate<BoundGenericProperty>(allocator, set.objectBindingCount);
    t->rootPositionIndex = t->rootRotationIndex = t->rootScaleIndex = -1;
    t->allConstantsDropped = allDropped ? 1 : 0;

    // Exposed scale flags: nodes named by scale bindings, and what lies
    // below them unless it is a human bone.
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    std::vector<uint8_t> marked(nodes, 0);
    // Runs over the full set, so a scale binding dropped as a constant still marks its node.
    for (uint32_t k = 0; k < set.transformBindingCount && skeleton != nullptr; ++k)
        if (set.transformBindings[k].kind == kBindScale)
        {
            const int32_t n = FindNodeIndex(*skeleton, set.transformBindings[k].path);
            if (n >= 0 && uint32_t(n) < nodes)
                marked[size_t(n)] = 1;
        }
    // One forward pass is enough as long as a parent comes before its children, because the
    // parent's mark is then final. A human bone loses even a mark of its own and stops the spread:
    // in a chain 1 to 4 with 1 scaled and 3 a human bone, the marks are 1, 1, 0, 0. Node 0 keeps
    // what the first loop gave it.
    for (uint32_t n = 1; n < nodes; ++n)
    {
        const bool humanBone = human && n < avatar.m_HumanSkeletonReverseIndexCount &&
                               avatar.m_HumanSkeletonReverseIndexArray.Get()[n] != -1;
        const int32_t parent = skeleton->m_Node.Get()[n].m_ParentId;
        if (humanBone)
            marked[n] = 0;
        else if (parent >= 0 && uint32_t(parent) < nodes && marked[size_t(parent)])
            marked[n] = 1;
    }
    t->exposedScaleFlags = BoundTargetsAllocate<uint8_t>(allocator, exposed.exposedCount);
    for (uint32_t i = 0; i < exposed.exposedCount; ++i)
    {
        const int32_t n = exposed.exposedTransforms[i].nodeIndex;
        // An exposed transform without a valid node gets no flag.
        t->exposedScaleFlags[i] = n >= 0 && uint32_t(n) < nodes ? marked[size_t(n)] : 0;
    }

    // Goes from path to skeleton node and from there to the scene transform that carries that node
    // index. A node with no such transform gives null, and the binding then stays unresolved.
    auto transformOfPath = [&](uint32_t path) -> Transform*
    {
        const int32_t node = skeleton != nullptr ? FindNodeIndex(*skeleton, path) : -1;
        if (node < 0)
            return nullptr;
        for (const TransformPathEntry& e : entries)
            if (e.skeletonIndex == node)
                return e.transform;
        return nullptr;
    };
    for (uint32_t i = 0; i < set.floatBindingCount; ++i)
        if (Transform* target = transformOfPath(set.floatBindings[i].path))
            ResolveGenericBinding(set.floatBindings[i], *target, t->floatTargets[i]);
    for (uint32_t j = 0; j < set.objectBindingCount; ++j)
        if (Transform* target = transformOfPath(set.objectBindings[j].path))
            ResolveGenericObjectReference(set.objectBindings[j], *target, t->objectTargets[j]);

    BoundSetWorkspace* w = BoundTargetsAllocate<BoundSetWorkspace>(allocator, 1);
    t->workspace = w;
    if (w != nullptr && set.constant->values != nullptr)
    {
        w->valueConstant = CloneValueArrayConstant(*set.constant->values, valueCount, allocator);
        w->defaultValues = w->valueConstant != nullptr ? CreateValueArray(*w->valueConstant, allocator) : nullptr;
        w->avatar = &avatar;
        w->controller = controller;
        w->bindingConstant = set.constant;
        w->nodeCount = nodes;
        w->nodeValueIndices = BoundTargetsAllocate<int32_t>(allocator, size_t(nodes) * 3);
        for (uint32_t i = 0; i < nodes * 3; ++i)
            w->nodeValueIndices[i] = -1;
        int32_t positions = 0, rotations = 0, scales = 0;
        for (int32_t k = 0; k < kept; ++k)
        {
            const uint32_t kind = set.transformBindings[k].kind;
            int32_t* counter = kind == kBindPosition ? &positions : kind == kBindScale ? &scales : &rotations;
            // The counter moves before the node is checked, so a binding whose node is missing
            // still uses up its slot and the later slots stay in step with the value arrays.
            const int32_t slot = (*counter)++;
            const int32_t node = skeleton != nullptr ? FindNodeIndex(*skeleton, set.transformBindings[k].path) : -1;
            if (node < 0 || uint32_t(node) >= nodes)
                continue;
            const int lane = kind == kBindPosition ? 0 : kind == kBindScale ? 2 : 1;
            w->nodeValueIndices[size_t(node) * 3 + size_t(lane)] = slot;
        }
        // Defaults from the avatar's default pose.
        const SkeletonPose* pose = avatar.m_DefaultPose.Get();
        if (w->defaultValues != nullptr && pose != nullptr)
        {
            ValueArray& d = *w->defaultValues;
            // Goes by node instead of by binding. The lanes hold the slots, so the three parts of
            // a pose entry can be copied straight to their places.
            for (uint32_t n = 0; n < nodes && n < pose->m_Count && w->nodeValueIndices != nullptr; ++n)
            {
                const xform& x = pose->m_X.Get()[n];
                const int32_t* slots = w->nodeValueIndices + size_t(n) * 3;
                if (slots[0] >= 0 && uint32_t(slots[0]) < d.m_PositionCount)
                    d.m_PositionValues.Get()[slots[0]] = x.t;
                if (slots[1] >= 0 && uint32_t(slots[1]) < d.m_QuaternionCount)
                    d.m_QuaternionValues.Get()[slots[1]] = x.q;
                if (slots[2] >= 0 && uint32_t(slots[2]) < d.m_ScaleCount)
                    d.m_ScaleValues.Get()[slots[2]] = x.s;
            }
            // A pose holds transforms only, so these defaults are read from the live objects.
            for (uint64_t i = 0; i < t->floatTargetCount && i < d.m_FloatCount; ++i)
                if (t->floatTargets[i].kind != 0)
                    d.m_FloatValues.Get()[i] = ReadBoundFloatValue(t->floatTargets[i]);
            for (uint64_t j = 0; j < t->objectTargetCount && j < d.m_IntCount; ++j)
                if (t->objectTargets[j].kind != 0)
                    d.m_IntValues.Get()[j] = ReadBoundObjectReference(t->objectTargets[j]);
        }
    }
    BoundTargetsForEachTarget(*t,
                              [&](BoundGenericProperty& p)
                              {
                                  if (p.targetObject != nullptr && !p.targetObject->HasEvent(&BoundTargetsOnDestroy, t))
                                      p.targetObject->AddEvent(&BoundTargetsOnDestroy, t);
                              });
    return t;
}

void WriteBoundFloatValues(const ControllerBoundTargets& targets, const ValueArray& values)
{
    // The callback returns false when the setter reports no change, which spares the object its
    // awake call.
    BoundTargetsWriteEach(targets.floatTargets, targets.floatTargetCount, values.m_FloatCount,
                          [&](const BoundGenericProperty& target, uint64_t i)
                          {
                              if (!SetBoundFloatValue(target, values.m_FloatValues.Get()[i]))
                                  return false;
                              // Float properties of a rect transform can feed its position, so the
                              // position is marked as changed as well.
                              if (BoundTargetsIsRect(target.targetObject))
                                  static_cast<Transform*>(target.targetObject)->DirtyPositionMaskWithoutNotification();
                              return true;
                          });
}

void WriteBoundObjectReferences(const ControllerBoundTargets& targets, const ValueArray& values)
{
    BoundTargetsWriteEach(targets.objectTargets, targets.objectTargetCount, values.m_IntCount,
                          [&](const BoundGenericProperty& target, uint64_t j)
                          { return WriteBoundObjectReference(target, values.m_IntValues.Get()[j]); });
}

// Writes the bound transforms without sending notifications; SendPendingTransformChanges can
// follow once the writes are done. A null skip leaves out nothing that is bound.
void WriteTransformValues(const ControllerBoundTargets& targets, const ValueArray& values, const Transform* skip)
{
    int32_t positions = 0, rotations = 0, scales = 0;
    for (uint64_t k = 0; k < targets.transformTargetCount; ++k)
    {
        const BoundGenericProperty& target = targets.transformTargets[k];
        // Repeats the slot count made at bind time, so the order of the targets must not change.
        // The counters move before the skip test below, because a target that found no transform,
        // or is skipped, still owns a slot.
        const int32_t p = target.kind == kBindPosition ? positions++ : -1;
        const int32_t s = target.kind == kBindScale ? scales++ : -1;
        const int32_t r = (target.kind == kBindRotation || target.kind == kBindEuler) ? rotations++ : -1;
        if (target.targetObject == nullptr || target.targetObject == skip)
            continue;
        BoundTargetsWriteOne(targets, target, values, p, r, s);
    }
}

void WriteRootTransformValues(const ControllerBoundTargets& targets, const ValueArray& values, Transform& root,
                              bool skipPositionAndRotation)
{
    // The notification has to come after the writes, as it reports transforms already modified.
    WriteRootTransformValuesWithoutNotification(targets, values, root, skipPositionAndRotation);
    root.SendTransformChangedToModifiedTransforms();
}

void WriteRootTransformValuesWithoutNotification(const ControllerBoundTargets& targets, const ValueArray& values,
                                                 Transform& root, bool skipPositionAndRotation)
{
    // A temporary target pointing at the root lets the shared writer do the work. Parts without a
    // root binding pass -1 and write nothing.
    BoundGenericProperty target;
    target.targetObject = &root;
    if (!skipPositionAndRotation)
    {
        target.kind = kBindPosition;
        BoundTargetsWriteOne(targets, target, values, targets.rootPositionIndex, -1, -1);
        // Stands for Euler bindings too, since rootRotationIndex holds the slot of either kind.
        target.kind = kBindRotation;
        BoundTargetsWriteOne(targets, target, values, -1, targets.rootRotationIndex, -1);
    }
    // Scale is written even when position and rotation are skipped.
    target.kind = kBindScale;
    BoundTargetsWriteOne(targets, target, values, -1, -1, targets.rootScaleIndex);
}

// Mirrors the conditions of the root write, so a caller can find out beforehand whether it would
// do anything. With only rootPositionIndex set, the answer is true normally and false when
// position and rotation are skipped.
bool RootHasValuesToWrite(const ControllerBoundTargets& targets, bool skipPositionAndRotation)
{
    return targets.rootScaleIndex != -1 ||
           (!skipPositionAndRotation && (targets.rootPositionIndex != -1 || targets.rootRotationIndex != -1));
}

// Completes a write made through the functions that send no notification.
void SendPendingTransformChanges(Transform& transform)
{
    transform.SendTransformChangedToModifiedTransforms();
}

// Accepts null. The allocator must be the one used for binding.
void DestroyControllerBoundTargets(ControllerBoundTargets* targets, AnimationAllocator& allocator)
{
    if (targets == nullptr)
        return;
    BoundTargetsForEachTarget(*targets,
                              [&](BoundGenericProperty& p)
                              {
                                  // The callbacks hold targets as their user data, so they must go
                                  // before the memory does. An object behind several entries loses
                                  // its registration at the first one, and the check passes over
                                  // the rest.
                                  if (p.targetObject != nullptr &&
                                      p.targetObject->HasEvent(&BoundTargetsOnDestroy, targets))
                                      p.targetObject->RemoveEvent(&BoundTargetsOnDestroy, targets);
                              });
    if (BoundSetWorkspace* w = targets->workspace)
    {
        // The value arrays have their own destroy functions. They must run while the workspace
        // still exists, since it holds the only pointers to them here.
        if (w->defaultValues != nullptr)
            DestroyValueArray(w->defaultValues, allocator);
        if (w->valueConstant != nullptr)
            DestroyValueArrayConstant(w->valueConstant, allocator);
        allocator.Deallocate(w->nodeValueIndices);
        allocator.Deallocate(w->layerRootMotion);
        allocator.Deallocate(w);
    }
    allocator.Deallocate(targets->transformTargets);
    allocator.Deallocate(targets->floatTargets);
    allocator.Deallocate(targets->objectTargets);
    allocator.Deallocate(targets->exposedScaleFlags);
    allocator.Deallocate(targets);
}
} // namespace animator
