#pragma once
// The targets of one animator: every transform, float and object-reference
// binding of its controller's binding set resolved on the animated game
// object, the constant transform bindings that equal the current pose
// dropped, the default values read from the scene, and the writes of each
// evaluation's values back into the targets. Records from the animator's
// runtime allocator. Main thread only.

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

#include <cstdint>

class AnimationAllocator;
class Object;
class Transform;

namespace animator
{
struct AvatarConstant;
struct AvatarTransformBindings;
struct ControllerBindingSet;
struct ControllerBindingConstant;
struct ControllerConstant;
struct ValueArray;
struct ValueArrayConstant;

struct BoundSetWorkspace
{
    ValueArrayConstant* valueConstant;
    ValueArray* defaultValues;
    // Per skeleton node: position, rotation and scale value indices.
    int32_t* nodeValueIndices;
    uint32_t nodeCount;
    uint8_t* layerRootMotion;
    const AvatarConstant* avatar;
    const ControllerConstant* controller;
    const ControllerBindingConstant* bindingConstant;
};

struct ControllerBoundTargets
{
    uint64_t transformTargetCount;
    BoundGenericProperty* transformTargets;
    uint64_t floatTargetCount;
    BoundGenericProperty* floatTargets;
    uint64_t objectTargetCount;
    BoundGenericProperty* objectTargets;
    uint8_t* exposedScaleFlags;
    int32_t transformChangeMask;
    uint8_t compareOnWrite;
    BoundSetWorkspace* workspace;
    uint8_t allConstantsDropped;
    int32_t rootPositionIndex;
    int32_t rootRotationIndex;
    int32_t rootScaleIndex;
};

// For animators over a full transform hierarchy. The avatar may be null
// (no skeleton), the controller too (a clip list).
ControllerBoundTargets* BindControllerSetHierarchy(const ControllerBindingSet& set, Transform& root,
                                                   const AvatarConstant* avatar, const ControllerConstant* controller,
                                                   bool allowConstantOptimisation, AnimationAllocator& allocator);
// For optimized hierarchies: no transform targets; the constants are
// compared with the avatar's default pose and defaults read from it.
ControllerBoundTargets* BindControllerSetOptimized(const ControllerBindingSet& set, Transform& root,
                                                   const AvatarConstant& avatar, const ControllerConstant* controller,
                                                   const AvatarTransformBindings& exposed,
                                                   bool allowConstantOptimisation, AnimationAllocator& allocator);
// Euler angles in radians (X, then Y, then Z order) by the fast
// approximations; only the optimized constant test uses it.
void QuaternionToEulerApprox(const float q[4], float out[3]);
// How many transform bindings stay bound: constants equal to the current
// pose (within 1e-5) at the end of the list are dropped.
int32_t CountKeptTransformBindings(const ControllerBindingSet& set, const BoundGenericProperty* transformTargets);

void WriteBoundFloatValues(const ControllerBoundTargets& targets, const ValueArray& values);
void WriteBoundObjectReferences(const ControllerBoundTargets& targets, const ValueArray& values);
void WriteTransformValues(const ControllerBoundTargets& targets, const ValueArray& values, const Transform* skip);
void WriteRootTransformValues(const ControllerBoundTargets& targets, const ValueArray& values, Transform& root,
                              bool skipPositionAndRotation);
// The same writes, their change notice left pending (any thread, for a root
// nothing else touches meanwhile).
void WriteRootTransformValuesWithoutNotification(const ControllerBoundTargets& targets, const ValueArray& values,
                                                 Transform& root, bool skipPositionAndRotation);
bool RootHasValuesToWrite(const ControllerBoundTargets& targets, bool skipPositionAndRotation);
void SendPendingTransformChanges(Transform& transform);
void DestroyControllerBoundTargets(ControllerBoundTargets* targets, AnimationAllocator& allocator);
} // namespace animator
